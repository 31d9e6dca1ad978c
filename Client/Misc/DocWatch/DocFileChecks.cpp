/*
 * Decides whether a document needs a question before it is opened, and gives watched copies their
 * names and change marks. openQuestion combines two tests: what the launch command would start,
 * and what the file itself appears to be. Names shown to the user pass through displayText first,
 * both in the question and in the name of a copy. The functions share no state and can be called
 * in any order.
 */
#include "DocFileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <regex>

#include "DocLauncher.h"
#include "DocumentContent.h"

namespace DocFileChecks {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Tests the MIME type, then the file name's ending, then the first bytes, and stops at the first
// match. Both lists are in lower case, as the inputs are lowered before comparing.
bool isExecutableType(const std::string& path, std::string_view mimeType) {
  static constexpr std::string_view kMimes[] = {
      "application/x-executable",  "application/x-pie-executable", "application/x-sharedlib",
      "application/x-shellscript", "text/x-shellscript",           "application/x-sh",
      "application/x-desktop",     "application/java-archive",     "application/x-java-archive",
      "application/x-java-jnlp-file", "application/x-java",        "application/x-msdownload",
      "application/x-ms-dos-executable", "application/x-dosexec",  "application/x-msdos-program",
      "application/x-ms-ne-executable", "application/x-msi",       "application/x-ms-installer",
      "application/x-ms-shortcut", "application/x-mswinurl",       "application/x-bat",
      "application/x-perl",        "text/x-python",                "text/x-python3",
      "application/x-python-bytecode", "application/x-ruby",       "application/vnd.appimage",
      "application/x-csh",         "text/vbscript",                "application/x-vbscript",
      "application/x-powershell",  "text/x-powershell",            "application/hta",
      "application/x-deb",         "application/x-rpm"};
  const std::string mime = lower(mimeType);
  for (std::string_view m : kMimes)
    if (mime == m) return true;
  static constexpr std::string_view kExtensions[] = {
      ".sh",  ".bash", ".desktop", ".jar", ".jnlp", ".class", ".exe", ".bat", ".cmd", ".com", ".msi",
      ".msp", ".lnk",  ".url",     ".scr", ".pif",  ".cpl",   ".hta", ".wsf", ".vbs", ".vbe",
      ".jse", ".ps1",  ".psm1",    ".py",  ".pyc",  ".pyo",   ".pl",  ".rb",  ".run", ".appimage",
      ".bin", ".elf",  ".csh",     ".ksh", ".zsh"};
  const std::string name = lower(path);
  for (std::string_view e : kExtensions)
    if (endsWith(name, e)) return true;
  // The first two tests need no file. If it cannot be opened, or its last path component is a
  // symbolic link, which O_NOFOLLOW refuses, the answer rests on them alone.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  // The count is tested before the bytes, so a file shorter than a signature does not match it.
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
  // "MZ": a DOS or Windows program, whatever its name says.
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

// Finds the program that really receives the document and returns its bare name if it runs code,
// otherwise an empty string. For env LANG=C nice -n 10 python3.11 x.py, the loop passes env and
// its setting, then nice with its option and number, and returns "python3.11".
std::string codeRunnerOf(const std::vector<std::string>& command) {
  // Programs that start the next one of their arguments.
  static constexpr std::string_view kWrappers[] = {"env", "nice", "nohup", "setsid", "ionice", "stdbuf"};
  static constexpr std::string_view kRunners[] = {
      "sh",          "bash",         "dash",         "zsh",          "ksh",        "mksh",      "csh",
      "tcsh",        "fish",         "ash",          "busybox",      "pwsh",       "powershell", "jexec",
      "mono-sgen",   "dotnet",       "deno",         "bun",          "irb",        "Rscript",   "msiexec",
      "cscript",     "wscript",      "xterm",        "uxterm",       "x-terminal-emulator",     "gnome-terminal",
      "konsole",     "xfce4-terminal", "mate-terminal", "lxterminal", "terminator", "tilix",     "kitty",
      "alacritty",   "foot",         "urxvt",        "rxvt",         "qterminal",  "wezterm",   "st"};
  // Interpreter families whose names carry versions: python3.11, wine64, wine-stable, java-17.
  static const std::regex kFamilies(
      "(python|pypy|perl|ruby|php|lua|luajit|node|nodejs|tclsh|wish|wine|wine64|java|javaw|javaws|mono)"
      "([0-9][0-9.]*)?(-[A-Za-z0-9.]+)?");
  std::size_t at = 0;
  while (at < command.size()) {
    std::string program = command[at];
    // Only the name after the last slash is compared, so /usr/bin/bash counts as bash.
    const std::size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) program.erase(0, slash + 1);
    if (std::find(std::begin(kWrappers), std::end(kWrappers), program) == std::end(kWrappers)) {
      // The family pattern has to match the whole name: python3.11 and java-17 do, pythonista does
      // not.
      if (std::find(std::begin(kRunners), std::end(kRunners), program) != std::end(kRunners) ||
          std::regex_match(program, kFamilies))
        return program;
      return {};
    }
    // Past the wrapper's options, settings and numbers to the program it starts.
    for (++at; at < command.size(); ++at) {
      const std::string& a = command[at];
      if (a.empty() || a[0] == '-' || a.find('=') != std::string::npos ||
          a.find_first_not_of("0123456789") == std::string::npos)
        continue;
      break;
    }
  }
  // Reached when the command is empty or holds nothing but wrappers and their arguments.
  return {};
}

// Returns the question to ask, or an empty string when none is needed. A code-running program
// takes precedence in the wording, even if the document is itself executable.
std::string openQuestion(const LaunchPlan& plan) {
  const std::string runner = codeRunnerOf(plan.command);
  if (runner.empty() && !isExecutableType(plan.path, plan.mimeType)) return {};
  const std::size_t slash = plan.path.find_last_of('/');
  const std::string name = displayText(slash == std::string::npos ? plan.path : plan.path.substr(slash + 1));
  const std::string type = plan.mimeType.empty() ? std::string("of unknown type") : "of type " + displayText(plan.mimeType);
  std::string text = "The document \"" + name + "\" (" + type + ")";
  if (!runner.empty())
    text += " would be opened with " + displayText(runner) + ", which runs the programs and scripts it is given.";
  else
    text += " is a program or script and may run when it is opened.";
  return text + "\nOpen it anyway?";
}

// Copies UTF-8 text byte by byte, leaving out control characters, line breaks among them, and the
// invisible marks that change the direction of text. "a", U+202E, "b" becomes "ab".
std::string displayText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // Past the end this gives 0, which matches none of the ranges, so a sequence cut off at the
    // end is copied as it is.
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    // U+0080 to U+009F (C1 controls) and U+061C (Arabic letter mark).
    if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      ++i;
      continue;
    }
    if (c == 0xD8 && next(1) == 0x9C) {
      ++i;
      continue;
    }
    // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
    if (c == 0xE2 && ((next(1) == 0x80 && (next(2) == 0x8E || next(2) == 0x8F || (next(2) >= 0xAA && next(2) <= 0xAE))) ||
                      (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
      // Two bytes here and one by the loop's own step skip the three-byte sequence.
      i += 2;
      continue;
    }
    out += char(c);
  }
  return out;
}

// Describes a file by time, size and content hash, so that two marks can be compared. A missing
// file, a symbolic link or anything but a regular file leaves mark.exists at its default.
FileMark markOf(const std::string& path) {
  FileMark mark;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return mark;
  struct stat st {};
  // Asking the open descriptor instead of the path means that type, time, size and hash belong to
  // the same file, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return mark;
  }
  mark.exists = true;
  mark.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  mark.size = st.st_size;
  // FNV-1a: a change mark, not a defence.
  std::uint64_t hash = 1469598103934665603ull;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is repeated; otherwise the hash would cover only part of the
    // file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
  }
  ::close(fd);
  mark.hash = hash;
  return mark;
}

// Builds the copy's file name and shortens it to kMaxNameBytes bytes, taking the cut from the stem
// so that the extension survives.
std::string watchedFileName(std::string_view name, std::string_view fileNameText) {
  // The copy's name is the name the user is shown: nothing in it reorders text.
  std::string base = DocumentContent::safeBaseName(displayText(std::string(name) + std::string(fileNameText)));
  if (base.size() <= kMaxNameBytes) return base;
  const std::size_t dot = base.find_last_of('.');
  // An ending counts as an extension if it has at most 16 bytes, dot included, and the dot is not
  // the first character. A name ending in ".pdf" therefore leaves kMaxNameBytes - 4 bytes for the
  // stem.
  std::string ext = dot != std::string::npos && dot > 0 && base.size() - dot <= 16 ? base.substr(dot) : std::string();
  std::string stem = base.substr(0, kMaxNameBytes - ext.size());
  // Never cut a UTF-8 sequence in half.
  while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
  // The loop above removed the continuation bytes, so a lead byte left at the end has lost its
  // character and goes too. A complete multi-byte character at the cut is dropped in the same way,
  // which makes the name a few bytes shorter than the limit.
  if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0xC0) stem.pop_back();
  return stem + ext;
}

// Joins the names with commas, each in quotes and with its inner quotes doubled: a"b and c give
// "a""b","c". names must point to at least count strings; a count of 0 gives an empty text.
std::string quotedCommaText(const std::string* names, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += '"';
    for (char c : names[i]) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

}  // namespace DocFileChecks

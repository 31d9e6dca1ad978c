#include "DocFileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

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

bool isExecutableType(const std::string& path, std::string_view mimeType) {
  static constexpr std::string_view kMimes[] = {
      "application/x-executable",  "application/x-pie-executable", "application/x-sharedlib",
      "application/x-shellscript", "text/x-shellscript",           "application/x-desktop",
      "application/java-archive",  "application/x-java-archive",   "application/x-msdownload",
      "application/x-ms-dos-executable", "application/x-perl",     "text/x-python",
      "text/x-python3",            "application/x-ruby",           "application/vnd.appimage",
      "application/x-csh",         "application/x-deb",            "application/x-rpm"};
  const std::string mime = lower(mimeType);
  for (std::string_view m : kMimes)
    if (mime == m) return true;
  static constexpr std::string_view kExtensions[] = {".sh",  ".bash", ".desktop", ".jar", ".exe", ".bat",
                                                     ".cmd", ".com",  ".py",      ".pl",  ".rb",  ".run",
                                                     ".appimage", ".bin", ".elf",  ".csh", ".ksh", ".zsh"};
  const std::string name = lower(path);
  for (std::string_view e : kExtensions)
    if (endsWith(name, e)) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

FileMark markOf(const std::string& path) {
  FileMark mark;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return mark;
  struct stat st {};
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
  }
  ::close(fd);
  mark.hash = hash;
  return mark;
}

std::string watchedFileName(std::string_view name, std::string_view fileNameText) {
  std::string base = DocumentContent::safeBaseName(std::string(name) + std::string(fileNameText));
  if (base.size() <= kMaxNameBytes) return base;
  const std::size_t dot = base.find_last_of('.');
  std::string ext = dot != std::string::npos && dot > 0 && base.size() - dot <= 16 ? base.substr(dot) : std::string();
  std::string stem = base.substr(0, kMaxNameBytes - ext.size());
  // Never cut a UTF-8 sequence in half.
  while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
  if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0xC0) stem.pop_back();
  return stem + ext;
}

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

/*
 * Parses, edits and rewrites ini text while leaving the lines it does not touch as they were. The
 * document is a list of raw lines and no parsed form is stored, so each lookup runs classify over
 * the lines again. findSection gives a header's index, sectionEnd bounds its lines and findKey
 * searches between them; edits then replace, insert or erase whole lines at those indexes.
 * fromText records the byte-order mark and line end that text puts back, and save writes that text
 * through a temporary file.
 */
#include "Platform/_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <strings.h>

namespace Vexil::Platforms {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A line keeps every byte it had but its line end; a CR left at its end (a
// CRLF line in an LF file, a doubled CR) is blank space to the reader.
std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool equalNoCase(std::string_view a, std::string_view b) {
  // Empty views may hold no pointer at all.
  return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

enum class LineKind { Other, Comment, Section, Entry };

// The views point into the string given to classify, so a Line must not outlive that string or be
// used after it changes.
struct Line {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key
  std::string_view value;  // entry value, trimmed and unquoted
};

Line classify(std::string_view raw) {
  Line line;
  std::string_view s = trim(raw);
  if (s.empty()) return line;
  if (s[0] == ';') {
    line.kind = LineKind::Comment;
  } else if (s[0] == '[') {
    // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
    // name. For "[ab]" close is 3, so two characters are taken from index 1.
    size_t close = s.find(']');
    line.kind = LineKind::Section;
    line.name = trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (size_t eq = s.find('='); eq != std::string_view::npos) {
    // The first '=' splits the line, so a value may contain more of them: "a=b=c" has the key "a"
    // and the value "b=c".
    line.name = trim(s.substr(0, eq));
    // With nothing before the '=' the kind stays Other, so lookups pass over the line while it is
    // still written back.
    if (line.name.empty()) return line;
    line.kind = LineKind::Entry;
    std::string_view v = trim(s.substr(eq + 1));
    // The size test keeps a lone quote from counting as both the opening and the closing one. Only
    // one pair is removed, and blanks inside it stay because trimming came first.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    line.value = v;
  }
  return line;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// write may take only part of the data, so the loop continues from the first unwritten byte.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

IniDocument IniDocument::fromText(std::string_view text) {
  IniDocument doc;
  if (text.substr(0, kBom.size()) == kBom) {
    doc.fBom = true;
    text.remove_prefix(kBom.size());
  }
  size_t nl = text.find('\n');
  // The first line end decides for the whole document; a text without any counts as LF.
  doc.fCrLf = nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r';
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only the document's own line end is taken off: any other CR is part
    // of the line and is written back as it was.
    if (doc.fCrLf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    doc.fLines.emplace_back(line);
    // Only a last line without a line end leaves here. After a final '\n' the text is empty and
    // the loop ends, so "a\nb" and "a\nb\n" both give two lines, and text() ends both with a line
    // end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return doc;
}

bool IniDocument::load(const char* path) {
  *this = IniDocument();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the reason of the failed read is kept across it.
      int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *this = fromText(data);
  return true;
}

std::string IniDocument::text() const {
  std::string out;
  if (fBom) out += kBom;
  const char* eol = fCrLf ? "\r\n" : "\n";
  for (const std::string& line : fLines) {
    out += line;
    out += eol;
  }
  return out;
}

bool IniDocument::save(const char* path) const {
  // Write beside the real file when the name is a symbolic link, so the link stays.
  std::string target = path;
  struct stat st {};
  bool exists = ::lstat(path, &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path, nullptr)) {
      target = real;
      std::free(real);
    }
    // lstat described the link itself; the mode used below must be that of the file it points to.
    exists = ::stat(target.c_str(), &st) == 0;
  }
  // The temporary file lies in the target's own directory because rename cannot move a file across
  // file systems.
  std::string tmp = target + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data is flushed before the rename, so that after a system crash the name does not lead to
  // a file whose contents never reached the disk.
  bool ok = ::fchmod(fd, exists ? (st.st_mode & 07777) : 0600) == 0 && writeAll(fd, text()) &&
            ::fsync(fd) == 0;
  int err = errno;
  // close stands first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), target.c_str()) == 0) return true;
  if (ok) err = errno;
  ::unlink(tmp.c_str());
  errno = err;
  return false;
}

size_t IniDocument::findSection(std::string_view section) const {
  section = trim(section);
  for (size_t i = 0; i < fLines.size(); ++i) {
    Line l = classify(fLines[i]);
    if (l.kind == LineKind::Section && equalNoCase(l.name, section)) return i;
  }
  return npos;
}

// Returns the index just past the section's last line: the next header, or the number of lines for
// the last section.
size_t IniDocument::sectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < fLines.size() && classify(fLines[i]).kind != LineKind::Section) ++i;
  return i;
}

size_t IniDocument::findKey(size_t header, std::string_view key) const {
  key = trim(key);
  size_t end = sectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    Line l = classify(fLines[i]);
    if (l.kind == LineKind::Entry && equalNoCase(l.name, key)) return i;
  }
  return npos;
}

bool IniDocument::read(std::string_view section, std::string_view key, std::string& value) const {
  size_t header = findSection(section);
  if (header == npos) return false;
  size_t i = findKey(header, key);
  if (i == npos) return false;
  value = classify(fLines[i]).value;
  return true;
}

bool IniDocument::write(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  // A key starting with '[' or ';' is refused as well, because classify would read the new line as
  // a header or a comment and the key could not be found again.
  if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key) ||
      hasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key[0] == '[' || key[0] == ';') {
    errno = EINVAL;
    return false;
  }
  std::string entry = std::string(key) + "=" + std::string(value);
  size_t header = findSection(section);
  if (header == npos) {
    // A blank line separates the new section from what precedes it, unless the file is empty or
    // already ends in one.
    if (!fLines.empty() && !trim(fLines.back()).empty()) fLines.emplace_back();
    fLines.push_back("[" + std::string(section) + "]");
    fLines.push_back(std::move(entry));
    return true;
  }
  if (size_t i = findKey(header, key); i != npos) {
    // Keep the key as the file spells it.
    fLines[i] = std::string(classify(fLines[i]).name) + "=" + std::string(value);
    return true;
  }
  // A new key goes after the section's last entry (or its header), ahead of
  // the blank lines and comments that lead into the next section.
  size_t end = sectionEnd(header);
  // With the header at 4, entries at 5 and 6, a blank line at 7 and the next header at 8, the new
  // entry is inserted at 7. A section without entries gets it right below its header.
  size_t insertAt = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (classify(fLines[i]).kind == LineKind::Entry) insertAt = i + 1;
  fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
  return true;
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
  size_t header = findSection(section);
  if (header == npos) return false;
  size_t i = findKey(header, key);
  if (i == npos) return false;
  fLines.erase(fLines.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool IniDocument::removeSection(std::string_view section) {
  size_t header = findSection(section);
  if (header == npos) return false;
  // Everything up to the next header goes, including comments that lead into the next section. A
  // later section of the same name stays and is the one found from then on.
  fLines.erase(fLines.begin() + static_cast<std::ptrdiff_t>(header),
               fLines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
  return true;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section) != npos; }

// A name that heads several sections appears once for each header.
std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> out;
  for (const std::string& raw : fLines) {
    Line l = classify(raw);
    if (l.kind == LineKind::Section) out.emplace_back(l.name);
  }
  return out;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> out;
  size_t header = findSection(section);
  if (header == npos) return out;
  size_t end = sectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    Line l = classify(fLines[i]);
    if (l.kind == LineKind::Entry) out.emplace_back(l.name);
  }
  return out;
}

}  // namespace Vexil::Platforms

/*
 * Deletes the files of a directory tree that match a mask, and parses 32-bit numbers.
 * deleteDirectoryContents splits its pattern into directory and mask, opens the directory and
 * hands the descriptor to clearDirectory, which lists the entries, unlinks the matching files and
 * then calls itself for the subdirectories. Inside the tree, entries are addressed through open
 * directory descriptors, not by full path.
 */
#include "Misc/_fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "Platform/_platform.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace FileUtil {

namespace {

using Vexil::Platforms::Win32Platform;

bool sameNoCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// '*' and '?' glob without regard to case.
bool globNoCase(std::string_view name, std::string_view mask) {
  // After a mismatch the last '*' takes one more character and matching resumes behind it, so only
  // the latest star is remembered. For name "abcb" and mask "*b" the first 'b' matches, 'c' does
  // not, the star grows to "abc" and the last 'b' completes the match.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && sameNoCase(mask[m], name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

struct Entry {
  std::string name;
  bool isDirectory;
};

// Entries of an open directory; symbolic links count as files.
std::vector<Entry> listEntries(int dirFd) {
  std::vector<Entry> entries;
  // closedir() closes the descriptor it was given, so a duplicate is used and dirFd stays open for
  // the caller. Both share one read position: the listing needs a freshly opened dirFd.
  int fd = ::dup(dirFd);
  if (fd < 0) return entries;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return entries;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({std::move(name), S_ISDIR(st.st_mode)});
  }
  ::closedir(dir);
  return entries;
}

void clearDirectory(int dirFd, const std::string& dirPath, std::string_view mask, bool recurse, bool remove) {
  // The listing is complete before the first deletion, so removing entries cannot disturb the
  // reading. Files go before subdirectories, and a subdirectory is removed only after its own
  // contents.
  std::vector<Entry> entries = listEntries(dirFd);
  for (const Entry& e : entries) {
    if (e.isDirectory || !matchesMask(e.name, mask)) continue;
    if (::unlinkat(dirFd, e.name.c_str(), 0) != 0) {
      Vexil::String::String text = Win32Platform::lastErrorText();
      VTRACE(1, "Could not delete file %s, %s", (dirPath + e.name).c_str(), text.c_str());
    }
  }
  if (!recurse) return;
  for (const Entry& e : entries) {
    if (!e.isDirectory) continue;
    // O_NOFOLLOW: an entry swapped for a link since the listing is not entered.
    int sub = ::openat(dirFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    clearDirectory(sub, dirPath + e.name + "/", mask, recurse, remove);
    ::close(sub);
    if (remove) ::unlinkat(dirFd, e.name.c_str(), AT_REMOVEDIR);  // fails while not empty
  }
}

}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
  if (name.empty()) return false;
  if (mask == "*" || mask == "*.*") return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      globNoCase(name, mask.substr(0, mask.size() - 2)))
    return true;
  // Mask "*." becomes "*" for names with no dot: "readme" matches, "readme.txt" does not.
  if (!mask.empty() && mask.back() == '.' && mask != "." && mask != "..")
    return name.find('.') == std::string_view::npos && globNoCase(name, mask.substr(0, mask.size() - 1));
  return globNoCase(name, mask);
}

void deleteDirectoryContents(const Vexil::String::String& pattern, bool recurse, bool remove) {
  std::string dir = Win32Platform::extractFilePath(pattern).c_str();
  std::string mask = Win32Platform::extractFileName(pattern).c_str();
  // A bare mask names the current directory.
  if (dir.empty() || dir.back() != '/') dir = "./";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  clearDirectory(fd, dir, mask, recurse, remove);
  ::close(fd);
  if (remove) {
    if (dir.size() > 1) dir.pop_back();
    ::rmdir(dir.c_str());
  }
}

}  // namespace FileUtil

int32_t toLong(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  // The magnitude is kept positive: the limit is 2147483648 with a minus sign and 2147483647
  // without. Stopping at the first excess keeps value far below the 64-bit range.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t toLong(const Vexil::String::String& text) { return toLong(text.c_str()); }

Vexil::String::String lastWinErrorText() { return Vexil::Platforms::Win32Platform::lastErrorText(); }

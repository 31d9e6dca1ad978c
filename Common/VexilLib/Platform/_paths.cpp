// Path arithmetic of the platform policy. Windows paths arrive in model and
// settings data, so '\' counts as a separator and a drive or share root is
// recognised; every result is written with '/'.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/_platform.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Platforms {

namespace {

using Str = Win32Platform::Str;

bool isSep(char c) { return c == '/' || c == '\\'; }

std::string_view view(const Str& s) { return {s.c_str(), s.length()}; }

Str slashed(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return Str(out);
}

// "C:" at the front. Only there does a colon separate anything: on Linux a
// colon is an ordinary character of a file name.
bool hasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

size_t lastSep(std::string_view p) { return p.find_last_of("/\\"); }

std::string_view filePath(std::string_view p) {
  size_t i = lastSep(p);
  if (i != std::string_view::npos) return p.substr(0, i + 1);
  if (hasDrive(p)) return p.substr(0, 2);
  return p;
}

std::string_view fileName(std::string_view p) {
  size_t i = lastSep(p);
  if (i != std::string_view::npos) return p.substr(i + 1);
  if (hasDrive(p)) return p.substr(2);
  return p;
}

std::string_view root(std::string_view p) {
  if (hasDrive(p)) return p.substr(0, 2);
  if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) {
    size_t serverEnd = p.find_first_of("/\\", 2);
    if (serverEnd == std::string_view::npos) return p;
    size_t shareEnd = p.find_first_of("/\\", serverEnd + 1);
    return shareEnd == std::string_view::npos ? p : p.substr(0, shareEnd);
  }
  return {};
}

// The directory names of a path: each text that a separator ends.
std::vector<std::string_view> directoryNames(std::string_view p) {
  std::vector<std::string_view> names;
  size_t start = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (!isSep(p[i])) continue;
    if (i > start) names.push_back(p.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

int compareNoCaseView(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Folds "." and ".." of an absolute path; ".." at the root stays at the root.
std::string normalise(std::string_view full) {
  std::string_view r = root(full);
  std::string_view rest = full.substr(r.size());
  bool absolute = !rest.empty() && isSep(rest[0]);
  bool trailing = !rest.empty() && isSep(rest.back());
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !isSep(rest[i])) continue;
    std::string_view part = rest.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out(r);
  if (absolute || !r.empty()) out += '/';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += '/';
  return out;
}

}  // namespace

Str Win32Platform::extractFilePath(const Str& path) { return slashed(filePath(view(path))); }

Str Win32Platform::extractFileName(const Str& path) { return slashed(fileName(view(path))); }

Str Win32Platform::extractRoot(const Str& path) { return slashed(root(view(path))); }

Str Win32Platform::extractPathWithoutRoot(const Str& path) {
  std::string_view p = view(path);
  return slashed(filePath(p.substr(root(p).size())));
}

int Win32Platform::compareNoCase(const Str& a, const Str& b) { return compareNoCaseView(view(a), view(b)); }

Str Win32Platform::relativePath(const Str& targetStr, const Str& baseStr) {
  std::string_view target = view(targetStr);
  std::string base(view(baseStr));
  if (base.empty() || !isSep(base.back())) base += '/';
  std::string_view rootT = root(target), rootB = root(base);
  // Windows roots compare without case, like the file system they name; a
  // POSIX root is "/" or nothing, and its names are case-sensitive.
  bool windowsStyle = !rootT.empty() || !rootB.empty();
  if (compareNoCaseView(rootT, rootB) != 0) return slashed(target);
  std::string_view restT = target.substr(rootT.size());
  std::string_view restB = std::string_view(base).substr(rootB.size());
  bool absT = !restT.empty() && isSep(restT[0]), absB = !restB.empty() && isSep(restB[0]);
  if (absT != absB) return slashed(target);

  std::vector<std::string_view> dirsT = directoryNames(filePath(restT));
  std::vector<std::string_view> dirsB = directoryNames(filePath(restB));
  size_t common = 0;
  while (common < dirsT.size() && common < dirsB.size() &&
         (windowsStyle ? compareNoCaseView(dirsT[common], dirsB[common]) == 0
                       : dirsT[common] == dirsB[common]))
    ++common;
  std::string out;
  for (size_t i = common; i < dirsB.size(); ++i) out += "../";
  for (size_t i = common; i < dirsT.size(); ++i) {
    out += dirsT[i];
    out += '/';
  }
  out += fileName(target);
  return slashed(out);
}

Str Win32Platform::changeFileExt(const Str& pathStr, const Str& extension) {
  std::string_view p = view(pathStr);
  for (size_t i = p.size(); i-- > 0;) {
    char c = p[i];
    if (c == '.') return slashed(std::string(p.substr(0, i)) + extension.c_str());
    if (isSep(c) || (i == 1 && hasDrive(p))) break;
  }
  return slashed(std::string(p) + extension.c_str());
}

Str Win32Platform::getFullPathName(const Str& nameStr, const Str& baseStr) {
  // Pure arithmetic on the texts: the current directory is read, never changed,
  // so other threads may rely on it while this runs.
  std::string_view name = view(nameStr);
  if (!root(name).empty() || (!name.empty() && isSep(name[0]))) return slashed(normalise(name));
  std::string full = baseStr.isEmpty() ? std::string(1, '.') : std::string(view(baseStr));
  if (root(full).empty() && !isSep(full[0])) {
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) {
      Str text = lastErrorText();
      VTRACE(1, "GetCurrentDirectory() failed, %s", text.c_str());
      throw Exceptions::VexilLibException(text.c_str());
    }
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    full = cwd + "/" + full;
  }
  full += '/';
  full += name;
  return slashed(normalise(full));
}

Str getFileDir(const Str& path) { return Win32Platform::extractFilePath(path); }

Str getFullPath(const Str& name, const Str& base) { return Win32Platform::getFullPathName(name, base); }

}  // namespace Vexil::Platforms

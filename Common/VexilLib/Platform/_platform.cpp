// Error texts, GUID text, ini files, host resolution, directories, temporary
// files and the program's path. Path arithmetic lives in _paths.cpp.
#include "Platform/_platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/_guid.h"
#include "Platform/_ini.h"
#include "_exceptions.h"
#include "_synchro.h"

namespace Vexil::Platforms {

namespace {

using Str = Win32Platform::Str;

constexpr unsigned kProfileValueMax = 1023;

// Ini edits are read-modify-write of the whole file; one at a time per process.
std::mutex& profileLock() {
  // Built on first use, so an edit made while other statics are still being initialised also finds
  // the lock ready.
  static std::mutex lock;
  return lock;
}

// The name is made absolute once, so load and save in editProfile work on the same file even if
// the current directory changes between them.
std::string profilePath(const Str& file) {
  return Win32Platform::getFullPathName(file, ".").c_str();
}

std::string_view strView(const Str& s) { return {s.c_str(), s.length()}; }

// Runs one edit as load, change and save under the lock, so that two threads editing the same file
// cannot lose each other's result. When `edit` returns false the file is not written.
template <class Edit>
bool editProfile(const Str& file, Edit edit) {
  std::string path = profilePath(file);
  std::lock_guard<std::mutex> guard(profileLock());
  IniDocument doc;
  if (!doc.load(path.c_str())) return false;
  if (!edit(doc)) return false;
  return doc.save(path.c_str());
}

}  // namespace

// Takes errno as it stands, so it must be called before anything else that may change errno.
Str Win32Platform::lastErrorText() { return lastErrorText(errno); }

Str Win32Platform::lastErrorText(int error) {
  char buf[256];
  // The GNU strerror_r: the text may live in buf or in a static table.
  const char* text = ::strerror_r(error, buf, sizeof buf);
  return Str(text) + "\n";
}

Str Win32Platform::uuidToString(const Guid& guid) {
  // 36 characters of text and the terminating NUL.
  char text[37];
  guidToText(guid, text);
  return Str(text);
}

bool Win32Platform::stringToUuid(const Str& text, Guid& guid) { return textToGuid(text.c_str(), guid); }

Str Win32Platform::readProfileString(const Str& file, const Str& section, const Str& key, const Str& def) {
  IniDocument doc;
  std::string value;
  // The default stands unless the file loads and the key is found; the length cut below applies to
  // either.
  Str result = def;
  if (doc.load(profilePath(file).c_str()) && doc.read(strView(section), strView(key), value)) result = Str(value);
  if (result.length() > kProfileValueMax) result = result.substr(0, kProfileValueMax);
  return result;
}

bool Win32Platform::writeProfileString(const Str& file, const Str& section, const Str& key, const Str& value) {
  return editProfile(file, [&](IniDocument& doc) { return doc.write(strView(section), strView(key), strView(value)); });
}

bool Win32Platform::deleteProfileKey(const Str& file, const Str& section, const Str& key) {
  return editProfile(file, [&](IniDocument& doc) { return doc.removeKey(strView(section), strView(key)); });
}

bool Win32Platform::deleteProfileSection(const Str& file, const Str& section) {
  return editProfile(file, [&](IniDocument& doc) { return doc.removeSection(strView(section)); });
}

void Win32Platform::resolveHost(uint32_t& address, const Str& host) {
  address = ::inet_addr(host.c_str());
  if (address != INADDR_NONE) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing an address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  ::freeaddrinfo(found);
}

Str Win32Platform::getModuleFileName() {
  std::string buf(4096, '\0');
  // readlink stores no NUL and returns the number of bytes stored, hence the resize to n. A failed
  // read gives an empty string.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return Str();
  buf.resize(static_cast<size_t>(n));
  return Str(buf);
}

void Win32Platform::forceDirectories(const Str& path) {
  if (path.isEmpty()) return;
  // Results of extractFilePath carry '/', so normalise the separators first.
  std::string p(path.c_str(), path.length());
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.back() == '/') p.pop_back();
  // Nothing to create at a root: "/" (now empty), a drive or a share.
  if (p.empty() || extractRoot(Str(p)).length() == p.size()) return;
  if (::access(p.c_str(), F_OK) == 0) return;
  // For "/data/x/y" this is "/data/x/"; the recursive call drops the final separator. The
  // outermost missing directory is therefore made first, as mkdir creates one level only.
  Str parent = extractFilePath(Str(p));
  if (std::string_view(parent.c_str(), parent.length()) == p) return;  // a bare name is its own parent
  forceDirectories(parent);
  if (::mkdir(p.c_str(), 0700) != 0) {
    struct stat st {};
    // Another thread or process may have made it meanwhile.
    if (errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw Exceptions::VexilLibException("Cannot create directory " + p);
  }
}

Str Win32Platform::createTempFile() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  struct stat st {};
  // 0 stands for a usable directory; a path that exists but is something else is reported as
  // ENOTDIR.
  int err = ::stat(dir.c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
  if (err != 0) {
    throw Exceptions::VexilLibException(std::string("Cannot get temp path: ") + lastErrorText(err).c_str());
  }
  if (dir.back() != '/') dir += '/';
  std::string name = dir + "vexXXXXXX.tmp";
  // The 4 is the length of ".tmp", the part behind the six X's that mkostemps replaces in place.
  // The call creates the file itself, so a name already in use is not taken over.
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    // Fetched before close and unlink, which may change errno.
    Str text = lastErrorText();
    if (fd >= 0) {
      ::close(fd);
      ::unlink(name.c_str());
    }
    throw Exceptions::VexilLibException(std::string("Cannot create temp file: ") + text.c_str());
  }
  ::close(fd);
  // The file stays behind, closed: the caller reopens it by name, as RdTable::convertTo does, and
  // has to delete it.
  return Str(name);
}

Synchro::CondCriticalSectionObject<1>& Win32Platform::directoryLock() {
  static Synchro::CondCriticalSectionObject<1> lock;
  return lock;
}

Str getModulePath() { return Win32Platform::getModuleFileName(); }

}  // namespace Vexil::Platforms

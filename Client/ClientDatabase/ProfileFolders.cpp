/*
 * Turns a login into the path of its profile folder and creates, moves away or deletes that
 * folder. Every path to a user's folder is built from folderNameOf, so the same login reaches the
 * same folder in each operation. The only state is the data folder's path, with the rest read from
 * the file system at each call. Creation reports failure by throwing, while removal and setting
 * aside report it through their return value.
 */
#include "ProfileFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/_platform.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace {

constexpr const char* kProfiles = "profiles";
constexpr const char* kSetAside = "profiles set aside";

// '%' is escaped as well, which keeps the encoding unambiguous: the login "/" becomes "%2F", while
// a login typed as "%2F" becomes "%252F". Bytes from 0x80 up pass unchanged, so UTF-8 names stay
// readable.
bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%'; }

void appendEscaped(std::string& out, unsigned char c) {
  // Exactly enough for '%', two hex digits and the terminating NUL.
  char hex[4];
  std::snprintf(hex, sizeof hex, "%%%02X", c);
  out += hex;
}

// FNV-1a, 64 bits: stable across builds, so a long login finds its folder
// again after an update.
std::uint64_t stableHash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  // Taking the bytes as unsigned keeps those from 0x80 up from being sign-extended into the upper
  // bits of the hash.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Makes one folder 0700; an existing folder is fine.
void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return;
  // Saved at once, because the lstat below may overwrite errno before the message is built.
  const int error = errno;
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder is not accepted as the folder. The
  // mode of an existing folder is left as it is.
  if (error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw Vexil::Exceptions::VexilLibException("Cannot create directory " + path + ": " + std::strerror(error));
}

// Removes everything inside the open folder, links as links. False when
// something stayed.
bool removeContents(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  // The descriptor belongs to this function from the call on: closedir closes it later, and here
  // it must be closed by hand. Callers must not close it again.
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      // A failure is only noted and the loop goes on, so as much as possible is removed even when
      // the result is false.
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // Opened relative to the parent's descriptor and without following links, so an entry
      // swapped for a link after the check above fails to open instead of leading elsewhere.
      const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !removeContents(child)) {
        ok = false;
        continue;
      }
      if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

ProfileFolders::ProfileFolders(std::string dataFolder) : fDataFolder(std::move(dataFolder)) {
  while (fDataFolder.size() > 1 && fDataFolder.back() == '/') fDataFolder.pop_back();
}

std::string ProfileFolders::profilesFolder() const { return fDataFolder + "/" + kProfiles + "/"; }

std::string ProfileFolders::profileFolderOf(std::string_view login) const {
  return profilesFolder() + folderNameOf(login) + "/";
}

std::string ProfileFolders::databasePathOf(std::string_view login) const { return profileFolderOf(login) + "main"; }

std::string ProfileFolders::folderNameOf(std::string_view login) {
  // Cannot clash with another login, since an escape always has two hex digits after its '%'.
  if (login.empty()) return "%";
  std::string name;
  for (std::size_t i = 0; i < login.size(); ++i) {
    const auto c = static_cast<unsigned char>(login[i]);
    // Only a leading dot is escaped: ".bob" becomes "%2Ebob" and "a.b" stays.
    if (needsEscape(c) || (i == 0 && c == '.'))
      appendEscaped(name, c);
    else
      name += static_cast<char>(c);
  }
  // The limit applies to the encoded name, in which one byte may take three characters.
  if (name.size() <= kMaxFolderName) return name;
  // Cut before an escape, never inside one.
  std::size_t cut = kMaxFolderName - 18;
  while (cut > 0 && (name[cut - 1] == '%' || (cut > 1 && name[cut - 2] == '%'))) --cut;
  // The 18 characters kept free are "%#" and 16 hex digits, so 182 + 18 gives at most 200. If an
  // escape starts at index 180, the cut moves from 182 back to 180 and drops it whole.
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stableHash(login)));
  // '#' is not a hex digit, so "%#" never occurs in a name that was not shortened.
  return name.substr(0, cut) + "%#" + hash;
}

void ProfileFolders::createProfileFolder(std::string_view login) const {
  // Parents come first: makeFolder creates a single level and would fail without the data folder.
  Vexil::Platforms::Win32Platform::forceDirectories(Vexil::String::String(fDataFolder.c_str()));
  makeFolder(fDataFolder + "/" + kProfiles);
  makeFolder(fDataFolder + "/" + kProfiles + "/" + folderNameOf(login));
}

std::string ProfileFolders::setProfileFolderAside(std::string_view login) const {
  const std::string name = folderNameOf(login);
  const std::string from = fDataFolder + "/" + kProfiles + "/" + name;
  struct stat st {};
  // A file where the folder belongs goes aside the same way.
  if (::lstat(from.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) return {};
  // Outside profiles/: no login's folder name can meet it there.
  const std::string aside = fDataFolder + "/" + kSetAside;
  try {
    makeFolder(aside);
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    return {};
  }
  for (int n = 1; n < 1000; ++n) {
    // The first attempt uses the bare name, later ones ".2" up to ".999".
    const std::string to = aside + "/" + name + (n == 1 ? std::string() : "." + std::to_string(n));
    if (::lstat(to.c_str(), &st) == 0) continue;
    // A rename moves the whole tree in one step without copying. If it fails, no further names are
    // tried.
    if (::rename(from.c_str(), to.c_str()) != 0) break;
    VTRACE(1, "Profile folder %s set aside as %s", from.c_str(), to.c_str());
    return to;
  }
  VTRACE(1, "Profile folder %s could not be set aside: %s", from.c_str(), std::strerror(errno));
  return {};
}

bool ProfileFolders::removeProfileFolder(std::string_view login) const {
  const std::string name = folderNameOf(login);
  // The encoding never gives these; refuse them all the same.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    VTRACE(1, "Profile folder name refused: %s", name.c_str());
    return false;
  }
  const std::string profiles = fDataFolder + "/" + kProfiles;
  // A link in place of profiles/ itself makes this open fail, and nothing is removed.
  const int profilesFd = ::open(profiles.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (profilesFd < 0) return false;
  bool ok = false;
  const int folderFd = ::openat(profilesFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd >= 0) {
    // The order matters: removing a folder requires it to be empty. removeContents also closes
    // folderFd.
    ok = removeContents(folderFd) && ::unlinkat(profilesFd, name.c_str(), AT_REMOVEDIR) == 0;
  } else if (errno == ENOTDIR || errno == ELOOP) {
    // A link or a file where the folder belongs: removed, never followed.
    ok = ::unlinkat(profilesFd, name.c_str(), 0) == 0;
  }
  ::close(profilesFd);
  return ok;
}

#include "FolderAccess.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ClientProgram {

namespace {

std::string accountName(uid_t uid) {
  passwd entry {};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

PathProblem accessProblem(const std::string& path, PathKind kind, const struct stat& st, int error) {
  const bool folder = kind == PathKind::Folder;
  const std::string what = folder ? "read, written and entered" : "read and written";
  if (error == EROFS)
    return {PathProblem::Kind::Access,
            path + " cannot be written: " + std::strerror(error) +
                ". Mount that file system writable, or set TOLM_HOME to a data folder on a disk that can be "
                "written, then start the program again."};
  const std::string me = accountName(::geteuid());
  const std::string owner = accountName(st.st_uid);
  std::string text = path + " cannot be " + what + " by this account (" + me + "): " + std::strerror(error) +
                     ". It belongs to " + owner + " and has mode " + modeText(st.st_mode) + ".";
  const std::string mode = folder ? "u+rwx" : "u+rw";
  if (st.st_uid != ::geteuid())
    text += " A start of the program under another account leaves its files so: give it back to this account "
            "(as root: chown " + me + " \"" + path + "\") or start the program as " + owner + ".";
  else
    text += " Let this account " + std::string(folder ? "read, write and enter" : "read and write") +
            " it (chmod " + mode + " \"" + path + "\"), then start the program again.";
  return {PathProblem::Kind::Access, text};
}

}  // namespace

PathProblem pathProblem(const std::string& path, PathKind kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const bool folder = kind == PathKind::Folder;
  if (folder && !S_ISDIR(st.st_mode))
    return {PathProblem::Kind::WrongKind, path + " is a file, and a folder belongs there."};
  if (!folder && S_ISDIR(st.st_mode))
    return {PathProblem::Kind::WrongKind, path + " is a folder, and a file belongs there."};
  const int wanted = R_OK | W_OK | (folder ? X_OK : 0);
  if (::faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) == 0) return {};
  const int error = errno;
  if (error != EACCES && error != EPERM && error != EROFS) return {};
  return accessProblem(path, kind, st, error);
}

PathProblem firstPathProblem(const std::vector<std::pair<std::string, PathKind>>& paths) {
  for (const auto& [path, kind] : paths)
    if (PathProblem problem = pathProblem(path, kind)) return problem;
  return {};
}

}  // namespace ClientProgram

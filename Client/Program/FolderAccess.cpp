/*
 * Turns a failed use of a path into a message with advice. A path is checked first for existence,
 * then for its kind, then for the access that kind needs; only a refusal by permission or by a
 * read-only file system becomes an access problem. The words shown and the bits tested come from
 * one table, so the advice matches the test.
 */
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

// An account without a readable entry is shown by number, such as "uid 1234", so the message still
// names an owner.
std::string accountName(uid_t uid) {
  passwd entry {};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

// The mask drops the file type bits: 0100640 gives "0640".
std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

// What the kind needs of the path: the words and the mode bits.
struct Use {
  const char* words;
  const char* verbs;
  const char* mode;
  int access;
};

Use useOf(PathKind kind) {
  switch (kind) {
    case PathKind::File: return {"read and written", "read and write", "u+rw", R_OK | W_OK};
    case PathKind::Folder: return {"read, written and entered", "read, write and enter", "u+rwx", R_OK | W_OK | X_OK};
    case PathKind::FolderRead: return {"read and entered", "read and enter", "u+rx", R_OK | X_OK};
  }
  return {"used", "use", "u+rw", R_OK};
}

PathProblem accessProblem(const std::string& path, PathKind kind, const struct stat& st, int error) {
  const Use use = useOf(kind);
  // Handled before owner and mode, since neither chown nor chmod helps on a read-only file system.
  if (error == EROFS)
    return {PathProblem::Kind::Access,
            path + " cannot be written: " + std::strerror(error) +
                ". Mount that file system writable, or set TOLM_HOME to a data folder on a disk that can be "
                "written, then start the program again."};
  const std::string me = accountName(::geteuid());
  const std::string owner = accountName(st.st_uid);
  std::string text = path + " cannot be " + use.words + " by this account (" + me + "): " + std::strerror(error) +
                     ". It belongs to " + owner + " and has mode " + modeText(st.st_mode) + ".";
  // Only the owner or root may change a mode, so chmod is advised just when the file is this
  // account's own; otherwise the owner must change, or the account that starts the program.
  if (st.st_uid != ::geteuid())
    text += " A start of the program under another account leaves its files so: give it back to this account "
            "(as root: chown " + me + " \"" + path + "\") or start the program as " + owner + ".";
  else
    text += std::string(" Let this account ") + use.verbs + " it (chmod " + use.mode + " \"" + path +
            "\"), then start the program again.";
  return {PathProblem::Kind::Access, text};
}

}  // namespace

PathProblem pathProblem(const std::string& path, PathKind kind) {
  struct stat st {};
  // Any failure of stat ends here, not only a missing path.
  if (::stat(path.c_str(), &st) != 0) return {};
  const bool folder = kind != PathKind::File;
  if (folder && !S_ISDIR(st.st_mode))
    return {PathProblem::Kind::WrongKind, path + " is a file, and a folder belongs there."};
  if (!folder && S_ISDIR(st.st_mode))
    return {PathProblem::Kind::WrongKind, path + " is a folder, and a file belongs there."};
  // AT_EACCESS tests the effective ids, which opening a file goes by and which the message names;
  // without it the real ids would be tested.
  if (::faccessat(AT_FDCWD, path.c_str(), useOf(kind).access, AT_EACCESS) == 0) return {};
  // Kept at once, as the account lookups for the message can overwrite errno.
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

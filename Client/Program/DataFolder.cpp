/*
 * Picks the data folder from the environment and creates folders on demand. The choice takes plain
 * values, apart from the reading of the variables, so it can be run without touching the
 * environment.
 */
#include "DataFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FolderAccess.h"

namespace ClientProgram {

namespace {
// An empty variable counts as unset.
bool set(const char* value) { return value && *value; }
}  // namespace

std::string dataFolderFrom(const char* tolmHome, const char* xdgDataHome, const char* home) {
  if (set(tolmHome)) return tolmHome;
  // XDG says a relative XDG_DATA_HOME is to be ignored.
  if (set(xdgDataHome) && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/tolm";
  if (set(home)) return std::string(home) + "/.local/share/tolm";
  return {};
}

std::string dataFolderFromEnvironment() {
  return dataFolderFrom(std::getenv("TOLM_HOME"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// Parents are made first by recursion: for "/a/b/c" with only "/a" there, "/a/b" is made, then
// "/a/b/c". The slash > 0 test ends the recursion at the root.
bool makeFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolder(path.substr(0, slash))) return false;
  // EEXIST is no failure by itself: another process may have made the folder since the first stat,
  // or a trailing slash let the recursion make it. The second stat confirms that it is a folder.
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

void makeOwnFolder(const std::string& path) {
  // Read and entered: a folder nothing new is made in serves as it is.
  if (const PathProblem problem = pathProblem(path, PathKind::FolderRead)) {
    if (problem.kind == PathProblem::Kind::WrongKind)
      throw DataFolderError(problem.text + " Move that file elsewhere, then start the program again.");
    throw DataFolderError(problem.text);
  }
  if (makeFolder(path)) return;
  // Saved first, because building the message may change errno.
  const int error = errno;
  throw DataFolderError("The folder " + path + " cannot be made: " + std::strerror(error) + ".");
}

}  // namespace ClientProgram

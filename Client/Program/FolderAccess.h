// Why this account cannot use a file or folder of its data folder, in
// words with what to do about it: a start under another account leaves
// files this one may not open, a mode can keep it out, a file system can be
// mounted read-only, and a file can stand where a folder belongs (or the
// other way round).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ClientProgram {

enum class PathKind {
  File,        // read and written
  Folder,      // read, written and entered
  FolderRead,  // read and entered: what is in it is used, nothing new made there
};

struct PathProblem {
  enum class Kind {
    None,
    Access,     // this account may not use it as its kind says
    WrongKind,  // a file where a folder belongs, or a folder where a file belongs
  };
  Kind kind = Kind::None;
  // The path, the system's reason and what to do.
  std::string text;
  explicit operator bool() const { return kind != Kind::None; }
};

// Nothing for a path that is not there: whoever makes it finds out.
PathProblem pathProblem(const std::string& path, PathKind kind);
// The first of the paths that has a problem.
PathProblem firstPathProblem(const std::vector<std::pair<std::string, PathKind>>& paths);

}  // namespace ClientProgram

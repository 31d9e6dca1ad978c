// The project file (".tpj"): a Vsa archive of a small object database named
// "export" whose root (ExternProject) owns a copy of one project. Both ways
// go through a private temporary folder that is removed on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "_exceptions.h"

class Project;

namespace AppLogic {

// The file holds no project database, or its root is not a project's.
class NotAProjectFile : public Vexil::Exceptions::UserExceptionT<int> {
public:
  NotAProjectFile() : UserExceptionT<int>("not a project file") {}
};

// Writes `path` (replacing it) with a copy of the project without its
// assignments, to-do entries and access-right lists; the copy keeps its
// state-model references only inside the file (they become empty there).
void writeProjectFile(Project* project, const std::uint8_t serverUuid[16], const std::string& path);

// Opens the project file in a temporary folder and hands its project to
// `use` while the file's database is open. Archive errors pass on as they
// are; a file without the export database or with another root is
// NotAProjectFile.
void readProjectFile(const std::string& path, const std::function<void(Project* exported)>& use);

}  // namespace AppLogic

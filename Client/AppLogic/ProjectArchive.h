// The project file (".tpj"): a Vsa archive of a small object database named
// "export" whose root (ExternProject) owns a copy of one project. Both ways
// go through a private temporary folder that is removed on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ExportDatabase.h"
#include "_exceptions.h"

class Project;

namespace AppLogic {

// The file holds no project database, or its root is not a project's.
class NotAProjectFile : public Vexil::Exceptions::UserExceptionT<int> {
public:
  NotAProjectFile() : UserExceptionT<int>("not a project file") {}
};

class ProjectFileTooLarge : public Vexil::Exceptions::UserExceptionT<int> {
public:
  ProjectFileTooLarge() : UserExceptionT<int>("The file is larger than a project file can be.") {}
};

// Project files above this size are refused before anything is unpacked: a
// project with its documents' contents, compressed, stays far below it.
constexpr std::uint64_t kMaxProjectFileSize = 1ull << 30;

// Writes `path` (replacing it) with a copy of the project without its
// assignments, to-do entries and access-right lists; the copy keeps its
// state-model references only inside the file (they become empty there).
void writeProjectFile(Project* project, const std::uint8_t serverUuid[16], const std::string& path);

// Opens the project file in a temporary folder and hands its project to
// `use` while the file's database is open. Archive errors pass on as they
// are (an archive that unpacks beyond the limits among them); a file
// without the export database or with another root is NotAProjectFile, one
// above kMaxProjectFileSize ProjectFileTooLarge.
void readProjectFile(const std::string& path, const std::function<void(Project* exported)>& use,
                     const Vexil::Storage::VsaLimits& limits = kExportArchiveLimits);

}  // namespace AppLogic

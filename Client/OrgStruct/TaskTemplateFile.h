// The task-template file (".ttt"): a Vsa archive of a small object database
// named "export" whose root (ExternTaskTemplate) owns a copy of one task
// template. Both ways go through a private temporary folder that is removed
// on every way out; the chosen file is read or written where the user chose.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ExportDatabase.h"
#include "_exceptions.h"

class SyncObjectFolder;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbStorage;
}

namespace OrgStructWindow {

// The file is no task-template file: no export database in it, another root
// (a project file), or larger than a template file can be.
class NotATaskTemplateFile : public Vexil::Exceptions::UserExceptionT<int> {
public:
  NotATaskTemplateFile() : UserExceptionT<int>("The file is not a task template file.") {}
};

// Files above this size are refused before anything is unpacked.
constexpr std::uint64_t kMaxTaskTemplateFileSize = 512ull << 20;

// Writes `path` (replacing it) with a copy of the template without its to-do
// entries and access-right lists.
void writeTaskTemplateFile(TaskTreeNode* task, const std::uint8_t serverUuid[16], const std::string& path);

// The questions of a name clash. Overwrite answers Yes, No or Cancel to
// message 197; NewName asks for another name (false: cancelled).
enum class ClashAnswer { Yes, No, Cancel };
struct ImportQuestions {
  std::function<ClashAnswer(const std::string& name)> overwrite;
  std::function<bool(std::string& name)> newName;
};

// Copies the file's template into `storage` (a new group) and files it at
// the end of `folder`. When the folder's first template with the same name
// (bytes equal) exists, the questions decide: Yes replaces (deletes) it, No
// gives the copy a new name (the old name again asks again), Cancel imports
// nothing. All questions come before the one client transaction block.
// Null when nothing was imported. Archive errors pass on as they are (an
// archive that unpacks beyond the limits among them). A template carries
// its tasks' documents, so it gets the limits of any exported file.
TaskTreeNode* importTaskTemplateFile(const std::string& path, SyncObjectFolder* folder,
                                     Vexil::Odb::OdbStorage* storage, const ImportQuestions& questions,
                                     const Vexil::Storage::VsaLimits& limits = AppLogic::kExportArchiveLimits);

}  // namespace OrgStructWindow

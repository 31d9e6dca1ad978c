/*
 * Writes a task template to a single archive file and reads such a file back into a folder of the
 * model. Export copies the task into a small database in a temporary folder and packs that folder.
 * Import unpacks, opens the database, settles name clashes with the user and then copies the task
 * into the target storage within one transaction block. Both directions rely on temporary objects
 * whose lifetime ends with the function.
 */
#include "TaskTemplateFile.h"

#include <memory>

#include "ClientDatabaseRoot.h"
#include "ExportDatabase.h"
#include "DbAccessRight.h"
#include "DbTask.h"
#include "DbTemplate.h"
#include "DbTodo.h"
#include "InProjCheckoutable.h"
#include "PrivateTempFolder.h"
#include "ProjectModel.h"
#include "_OdbObjectSet.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "Storage/_vsafile.h"

VEXIL_TRACE_GROUP()

namespace OrgStructWindow {

using AppLogic::ExportDatabase;
using AppLogic::isRegularFile;
using AppLogic::kExportName;

namespace {

// An object of another class gives an empty name.
std::string nameOf(const Vexil::Sync::SyncObject* object) {
  auto* named = dynamic_cast<const InProjCheckoutable*>(object);
  return named ? std::string(named->name().c_str()) : std::string();
}

// The index of the folder's first object with exactly that name; -1 none.
int firstNamed(const SyncObjectFolder* folder, const std::string& name) {
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (nameOf(folder->at(i)) == name) return int(i);
  return -1;
}

}  // namespace

void writeTaskTemplateFile(TaskTreeNode* task, const std::uint8_t serverUuid[16], const std::string& path) {
  VTRACE(1, "ExportToolBtnClick()");
  if (!task) return;
  PrivateTempFolder folder("exp");
  {
    // The inner scope closes the database before its folder is packed below.
    ExportDatabase database(folder.file(kExportName));
    Vexil::Odb::OdbStorage* target = database.get();
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      Vexil::Odb::OdbObject::DuplicateParams params;
      params.clearFlags();
      // To-do elements and access right lists are left out of the exported copy.
      params.excludedClasses.insert(TodoElem::classDescriptor.classId());
      params.excludedClasses.insert(AccessRightList::classDescriptor.classId());
      auto* copy = dynamic_cast<TaskTreeNode*>(task->duplicateObjectSet(params, nullptr, target));
      // The root object is created in the target storage beside the copy; import later reaches the
      // task through this root.
      target->setRoot(new (target) ExternTaskTemplate(copy, serverUuid));
    });
    target->commit();
  }
  Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), true);
  archive.setBaseDirectory(Vexil::String::String(folder.path().c_str()));
  archive.addDirectory(Vexil::String::String(folder.path().c_str()));
}

TaskTreeNode* importTaskTemplateFile(const std::string& path, SyncObjectFolder* target,
                                     Vexil::Odb::OdbStorage* storage, const ImportQuestions& questions,
                                     const Vexil::Storage::VsaLimits& limits) {
  VTRACE(1, "ImportToolBtnClick()");
  if (!target || !storage) return nullptr;
  std::uint64_t size = 0;
  if (!isRegularFile(path, &size)) throw Vexil::Exceptions::UserException(("Cannot open file " + path).c_str());
  // Checked before unpacking, so an oversized file costs no further work.
  if (size > kMaxTaskTemplateFileSize) throw NotATaskTemplateFile();
  PrivateTempFolder folder("exp");
  if (!AppLogic::unpackExportFile(path, folder.path(), limits)) throw NotATaskTemplateFile();
  // The exported task lives in this temporary database, so it has to be duplicated into the
  // caller's storage before the function returns.
  ExportDatabase database(folder.file(kExportName));
  auto* root = dynamic_cast<ExternTaskTemplate*>(database.get()->getRoot());
  TaskTreeNode* exported = root ? root->taskTemplate() : nullptr;
  if (!exported) throw NotATaskTemplateFile();

  // The questions first: the block below then only changes the model.
  const std::string name = nameOf(exported);
  std::string newName = name;
  int replace = -1;
  if (const int clash = firstNamed(target, name); clash >= 0) {
    // Without an overwrite callback a clash counts as Cancel, and the import returns null with the
    // model unchanged.
    switch (questions.overwrite ? questions.overwrite(name) : ClashAnswer::Cancel) {
      case ClashAnswer::Yes: replace = clash; break;
      case ClashAnswer::No:
        for (;;) {
          // Each round offers the original name again and goes on until a different one is entered
          // or the user gives up.
          std::string entered = name;
          if (!questions.newName || !questions.newName(entered)) return nullptr;
          if (entered != name) {
            newName = entered;
            break;
          }
        }
        break;
      case ClashAnswer::Cancel: return nullptr;
    }
  }

  TaskTreeNode* copy = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    copy = nullptr;
    auto* group = new (storage) Vexil::Sync::SyncGroupId();
    Vexil::Odb::OdbObject::DuplicateParams params;
    params.clearFlags();
    auto* made = dynamic_cast<TaskTreeNode*>(exported->duplicateObjectSet(params, group, storage));
    // Checked before the target folder is touched.
    if (!made) throw NotATaskTemplateFile();
    // The copy is new and ours: held by the current account, as a template
    // saved from a project is, so it may be renamed and filed.
    made->checkoutInProject(InProjCheckoutable::currentAccountId(), 0, true);
    if (newName != name) made->setName(newName.c_str());
    // The index was found before the block, and nothing has changed the folder since. The new
    // template is appended, so it does not take the old one's position.
    if (replace >= 0) target->removeAt(std::uint32_t(replace), true);
    target->append(made, true);
    copy = made;
  });
  return copy;
}

}  // namespace OrgStructWindow

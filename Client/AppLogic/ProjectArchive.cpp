/*
 * Moves one project between the open database and a single archive file. Writing copies the
 * project into a small object database in a private folder and then packs that folder; reading
 * runs the same steps backwards and lends the project it finds to a callback. Both directions must
 * agree on the file name kExportName and on an ExternProject as the database root.
 */
#include "ProjectArchive.h"

#include <memory>

#include "ClientDatabaseRoot.h"
#include "ExportDatabase.h"
#include "DbAccessRight.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "PrivateTempFolder.h"
#include "_OdbObjectSet.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "Storage/_vsafile.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

void writeProjectFile(Project* project, const std::uint8_t serverUuid[16], const std::string& path) {
  VTRACE(1, "exportProject()");
  PrivateTempFolder folder("exp");
  {
    // The inner scope ends the database object's life before the archive below reads the folder,
    // so the commit must stay inside it.
    ExportDatabase database(folder.file(kExportName));
    Vexil::Odb::OdbStorage* target = database.get();
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      Vexil::Odb::OdbObject::DuplicateParams params;
      params.clearFlags();
      params.excludedClasses.insert(TaskAssignment::classDescriptor.classId());
      params.excludedClasses.insert(TodoElem::classDescriptor.classId());
      params.excludedClasses.insert(AccessRightList::classDescriptor.classId());
      auto* copy = dynamic_cast<Project*>(project->duplicateObjectSet(params, nullptr, target));
      target->setRoot(new (target) ExternProject(copy, serverUuid));
    });
    target->commit();
  }
  Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), true);
  archive.setBaseDirectory(Vexil::String::String(folder.path().c_str()));
  archive.addDirectory(Vexil::String::String(folder.path().c_str()));
}

void readProjectFile(const std::string& path, const std::function<void(Project* exported)>& use,
                     const Vexil::Storage::VsaLimits& limits) {
  VTRACE(1, "importProject()");
  std::uint64_t size = 0;
  if (!isRegularFile(path, &size)) throw Vexil::Exceptions::UserException(("Cannot open file " + path).c_str());
  // Checked before unpacking, so an oversized file costs no disk space; a file of exactly the
  // limit still passes.
  if (size > kMaxProjectFileSize) throw ProjectFileTooLarge();
  PrivateTempFolder folder("exp");
  if (!unpackExportFile(path, folder.path(), limits)) throw NotAProjectFile();
  ExportDatabase database(folder.file(kExportName));
  auto* root = dynamic_cast<ExternProject*>(database.get()->getRoot());
  Project* exported = root ? root->project() : nullptr;
  if (!exported) throw NotAProjectFile();
  // The project belongs to the local database, which goes away on return, so the callback must
  // copy what it wants to keep.
  use(exported);
}

}  // namespace AppLogic

// The client build's document upgrades drop stored contents the server
// holds; they are fetched again when next read.
#ifndef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

#include "DbTaskDocument.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbObject;

// The id is read before the delete and set again after it, so the revision still refers to the
// same stored blob once the loaded copy is gone.
void DocRevision::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  SyncObject::postUpgrade(object, storedVersion);
  auto* self = static_cast<DocRevision*>(object);
  if (storedVersion == 0)
    if (MutableSyncBlob* content = self->fContent.get()) {
      const std::uint32_t id = self->fContent.getId();
      delete content;
      self->fContent.setId(id);
    }
}

void TaskDocument::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* self = static_cast<TaskDocument*>(object);
  upgradeOwnedParts(self, storedVersion);
  // Stored versions 0, 1 and 2 go on from here; a document stored at version 3 keeps its content
  // as it is.
  if (storedVersion > 2) return;
  Vexil::Odb::OdbStorage* store = self->storage();
  // A document that is local only or checked out by the current account keeps its loaded content.
  if (store->isLocalOnly(self->getId()) || self->isCheckedOutByCurrentAccount()) return;
  const std::uint32_t id = self->fContent.getId();
  if (id != 0 && store->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId) {
    delete self->fContent.get();
    self->fContent.setId(id);
  }
}

#endif  // !VEXIL_SERVER_BUILD

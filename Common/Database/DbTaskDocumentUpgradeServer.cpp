// The server build's document upgrades keep every content: a document's
// content moves into a group of its own, with its revisions' contents.
#ifdef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

#include "DbTaskDocument.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbObject;

void DocRevision::postUpgrade(OdbObject*, std::uint32_t) {}

void TaskDocument::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* self = static_cast<TaskDocument*>(object);
  upgradeOwnedParts(self, storedVersion);
  if (storedVersion > 2) return;
  const std::uint32_t g = (new (self->storage()) Vexil::Sync::SyncGroupId())->getId();
  if (MutableSyncBlob* content = self->fContent.get()) content->setGroupId(g);
  for (std::uint32_t i = 0; i < self->fRevisions.size(); ++i) {
    DocRevision* revision = self->fRevisions.at(i);
    if (!revision) continue;
    if (MutableSyncBlob* content = revision->fContent.get()) content->setGroupId(g);
    revision->fDocument = self;
  }
}

#endif  // VEXIL_SERVER_BUILD

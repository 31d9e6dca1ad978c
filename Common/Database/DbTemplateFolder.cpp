// Named folders of synchronised objects (templates, projects): kept apart
// from the document templates, so a build without blob streams can hold
// folders.
#include <cstddef>

#include "DbTemplate.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(SyncObjectFolder, "SyncObjectFolder", "SyncObjPtrVectorBase", SyncObjectFolder::kClassVersion,
                      nullptr, &SyncObjectFolder::postUpgrade, 100, 0)

#define MODEL_ENTRY_TRACE(label) \
  DTRACE_SCOPE();                \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

// ---- SyncObjectFolder ----

SyncObjectFolder::SyncObjectFolder() = default;

SyncObjectFolder::SyncObjectFolder(std::uint32_t g) : SyncObjPtrVector(g) {}

// The cast is unchecked, so source must be a SyncObjectFolder. A new field has to be added here
// and in copyTo.
void SyncObjectFolder::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<SyncObjectFolder*>(source);
  fSubFolders = s->fSubFolders;
  fName = s->fName;
  fParent = s->fParent;
}

void SyncObjectFolder::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<SyncObjectFolder*>(destination);
  d->fSubFolders = fSubFolders;
  d->fName = fName;
  d->fParent = fParent;
}

// Links both ways: this folder lists the child and the child points back to it, so folder must not
// be null. The group is set for the child alone; moveTreeToGroup is what covers a whole subtree.
void SyncObjectFolder::addSubFolder(SyncObjectFolder* folder) {
  beginModify();
  fSubFolders.append(folder);
  markModified();
  folder->beginModify();
  folder->fParent = this;
  folder->markModified();
  folder->setGroupId(groupId());
}

void SyncObjectFolder::removeSubFolder(int index) {
  beginModify();
  fSubFolders.remove(std::uint32_t(index), false);
  markModified();
}

void SyncObjectFolder::setName(const char* text) {
  beginModify();
  // Null is stored as the empty text.
  fName = text ? text : "";
  markModified();
}

void SyncObjectFolder::moveTreeToGroup(std::uint32_t g) {
  MODEL_ENTRY_TRACE("SyncObjectFolder::moveTreeToGroup");
  setGroupId(g);
  for (std::uint32_t i = 0; i < size(); ++i)
    if (SyncObject* object = at(i)) object->setGroupId(g);
  // Goes down depth first and skips null entries. The recursion ends only because no folder may
  // lie inside itself.
  for (std::uint32_t i = 0; i < fSubFolders.size(); ++i)
    if (SyncObjectFolder* sub = fSubFolders.at(i)) sub->moveTreeToGroup(g);
}

// Empties the object vector of each folder in the tree; the folders stay in place with their names
// and links.
void SyncObjectFolder::clearTree() {
  MODEL_ENTRY_TRACE("SyncObjectFolder::clearTree");
  clear();
  for (std::uint32_t i = 0; i < fSubFolders.size(); ++i)
    if (SyncObjectFolder* sub = fSubFolders.at(i)) sub->clearTree();
}

void SyncObjectFolder::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // Only images stored as version 0 need the vector's fixup; later ones are left as they are.
  if (storedVersion != 0) return;
  auto* folder = static_cast<SyncObjectFolder*>(object);
  folder->fSubFolders.fixup();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A moved field stops the build here: 57 - 45 leaves 12 bytes for the vector, 61 - 57 leaves 4 for
// the name.
struct TemplateFolderLayout {
  static_assert(offsetof(SyncObjectFolder, fSubFolders) == 45 && offsetof(SyncObjectFolder, fName) == 57 &&
                offsetof(SyncObjectFolder, fParent) == 61);
};
#pragma GCC diagnostic pop

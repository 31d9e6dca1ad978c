/*
 * Keeps a persistent list of synchronised objects as ids, and gives member wrappers the means to
 * find the object that holds them. Each change to a list runs between beginModify and markModified
 * on the list itself, index checks coming after beginModify. An element that changes group gets
 * its own such bracket, because it is a separate synchronised object. The syncField functions do
 * the same for a plain member, going from its address through the storage to the owner. Lists own
 * their elements from construction on.
 */
#include "_SyncMembers.h"

#include "_Arena.h"
#include "_OdbStorage.h"
#include "_SyncRequire.h"

namespace Vexil::Sync {

using Odb::OdbObject;

ODB_REGISTER_CLASS_EX(SyncObjPtrVectorBase, "SyncObjPtrVectorBase", "SyncObject", 1, nullptr,
                      &SyncObjPtrVectorBase::postUpgrade, Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)

namespace {

// The id vector's count and owner byte, reached through member pointers
// (the vector keeps them protected; the list changes them in place).
struct ItemsAccess : Odb::OdbObjPtrVectorBase {
  // Naming the protected members through the derived struct satisfies access rules, while the
  // resulting pointers have the base's type and so apply to any id vector.
  static constexpr std::uint32_t Odb::OdbObjPtrVectorBase::*size = &ItemsAccess::fSize;
  static constexpr std::uint8_t Odb::OdbObjPtrVectorBase::*owner = &ItemsAccess::fOwner;
};

}  // namespace

OdbObject* syncFieldOwner(const void* address) {
  Odb::OdbStorage* store = Odb::StorageMap::findStorage(address);
  return store ? store->objectOfAddress(address) : nullptr;
}

// An address outside every storage, or one whose object is not a SyncObject, gives null from the
// cast and fails the assertion.
void syncFieldBeginModify(const void* address) {
  auto* owner = dynamic_cast<SyncObject*>(syncFieldOwner(address));
  SYNC_REQUIRE(owner != nullptr, "object");
  owner->beginModify();
}

// Unlike syncFieldBeginModify, an address without a synchronised owner is silently ignored here.
void syncFieldMarkModified(const void* address) {
  if (auto* owner = dynamic_cast<SyncObject*>(syncFieldOwner(address))) owner->markModified();
}

// Only the moved object is bracketed here; the holder's own bracket is left to the caller, as
// SyncPtrVector::append does.
void syncFieldMoveToOwnerGroup(const void* address, SyncObject* object) {
  auto* owner = dynamic_cast<SyncObject*>(syncFieldOwner(address));
  SYNC_REQUIRE(owner != nullptr, "object");
  object->beginModify();
  object->setGroupId(owner->groupId());
  object->markModified();
}

void syncVectorIndexFailed(std::uint32_t, std::uint32_t) { Debug::failAssertion(__FILE__, __LINE__, "index<fSize", ""); }

// ---- SyncObjPtrVectorBase ----

SyncObjPtrVectorBase::SyncObjPtrVectorBase() { fItems.*ItemsAccess::owner = 1; }

SyncObjPtrVectorBase::SyncObjPtrVectorBase(std::uint32_t groupId) : SyncObject(groupId) {
  fItems.*ItemsAccess::owner = 1;
}

void SyncObjPtrVectorBase::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fItems = static_cast<SyncObjPtrVectorBase*>(source)->fItems;
}

void SyncObjPtrVectorBase::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<SyncObjPtrVectorBase*>(destination)->fItems = fItems;
}

SyncObject* SyncObjPtrVectorBase::at(std::uint32_t index) const {
  SYNC_REQUIRE(index < fItems.size(), "index<fSize");
  return static_cast<SyncObject*>(fItems.at(index));
}

std::uint32_t SyncObjPtrVectorBase::idAt(std::uint32_t index) const {
  SYNC_REQUIRE(index < fItems.size(), "index<fSize");
  return fItems.idAt(index).getId();
}

void SyncObjPtrVectorBase::append(SyncObject* object, bool moveToGroup) {
  beginModify();
  // A null object is still appended, as an empty slot; only the group move is skipped for it.
  if (moveToGroup && object) {
    object->beginModify();
    object->setGroupId(groupId());
    object->markModified();
  }
  fItems.append(object);
  markModified();
}

void SyncObjPtrVectorBase::insertAt(std::uint32_t index, SyncObject* object) {
  beginModify();
  // An index equal to the size is accepted and inserts at the end: with 3 elements, 3 passes and 4
  // fails.
  SYNC_REQUIRE(index <= fItems.size(), "index<=fSize");
  fItems.insertAt(index, object);
  markModified();
}

void SyncObjPtrVectorBase::setAt(std::uint32_t index, SyncObject* object) {
  beginModify();
  SYNC_REQUIRE(index < fItems.size(), "index<fSize");
  // Only the stored id is replaced, with 0 for null; nothing here deletes the element that was in
  // the slot, although the list owns its elements.
  fItems.idAt(index).setId(object ? object->getId() : 0);
  markModified();
}

void SyncObjPtrVectorBase::swap(std::uint32_t i, std::uint32_t j) {
  beginModify();
  SYNC_REQUIRE(i < fItems.size(), "index<fSize");
  SYNC_REQUIRE(j < fItems.size(), "index<fSize");
  // Ids are exchanged without loading the objects, so neither element is modified or changes
  // group; equal indices leave the list as it was.
  const std::uint32_t a = fItems.idAt(i).getId();
  fItems.idAt(i).setId(fItems.idAt(j).getId());
  fItems.idAt(j).setId(a);
  markModified();
}

void SyncObjPtrVectorBase::removeAt(std::uint32_t index, bool deleteObject) {
  beginModify();
  SYNC_REQUIRE(index < fItems.size(), "index<fSize");
  fItems.remove(index, deleteObject);
  markModified();
}

void SyncObjPtrVectorBase::remove(SyncObject* object, bool deleteObject) {
  beginModify();
  // Matching is by id, so null looks for the first empty slot. Just the first match goes: from ids
  // 7, 9, 7, removing 7 leaves 9, 7. The list is marked modified even when nothing matched.
  const std::uint32_t id = object ? object->getId() : 0;
  for (std::uint32_t i = 0; i < fItems.size(); ++i)
    if (fItems.idAt(i).getId() == id) {
      fItems.remove(i, deleteObject);
      break;
    }
  markModified();
}

void SyncObjPtrVectorBase::clear() {
  beginModify();
  // Resetting the count bypasses the vector's own removal, which is what keeps the elements alive;
  // the owner byte stays set, so elements added later are owned again.
  fItems.*ItemsAccess::size = 0;
  markModified();
}

void SyncObjPtrVectorBase::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // Lists stored as version 0 get the owner byte that the constructors now set; later versions
  // keep their stored value.
  if (storedVersion == 0) static_cast<SyncObjPtrVectorBase*>(object)->fItems.*ItemsAccess::owner = 1;
}

// The owner is bracketed by hand because listField is a plain pointer without modification hooks.
// The item takes the list's group, which is the owner's group when the list is created here; an
// existing list keeps whatever group it already has.
void appendToOwnedList(SyncObject* item, Odb::OdbObjPtr<SyncObjPtrVectorBase, 1>& listField, SyncObject* owner) {
  owner->beginModify();
  SyncObjPtrVectorBase* list = listField.get();
  if (!list) {
    list = new (owner->storage()) SyncObjPtrVectorBase(owner->groupId());
    listField = list;
  }
  list->append(item, true);
  owner->markModified();
}

}  // namespace Vexil::Sync

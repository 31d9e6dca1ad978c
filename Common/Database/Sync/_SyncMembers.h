// Synchronised member containers. The object database's member types know
// nothing of the modification hooks; these wrappers bracket every change
// with beginModify/markModified of the synchronised object that holds the
// member, found from the member's own address.
//
// SyncObjPtrVectorBase is itself a synchronised object holding one owning
// id vector: the base of the shared lists, folders and state models.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncObject.h"

namespace Vexil::Sync {

// The persistent object whose block holds the address, or null.
Odb::OdbObject* syncFieldOwner(const void* address);
// The owner's beginModify (assertion "object" without an owner).
void syncFieldBeginModify(const void* address);
// The owner's markModified.
void syncFieldMarkModified(const void* address);
// Joins object to the group of the object holding the member at `address`.
void syncFieldMoveToOwnerGroup(const void* address, SyncObject* object);

#pragma pack(push, 1)

template <class T, int owned = 0>
class SyncObjPtr : public Odb::OdbObjPtr<T, owned> {
  using Base = Odb::OdbObjPtr<T, owned>;

public:
  SyncObjPtr() = default;
  explicit SyncObjPtr(Odb::OdbVtblTag tag) : Base(tag) {}
  SyncObjPtr(const SyncObjPtr& source) = default;

  SyncObjPtr& operator=(T* object) {
    syncFieldBeginModify(this);
    Base::operator=(object);
    syncFieldMarkModified(this);
    return *this;
  }
  // The field transfer (visitors).
  SyncObjPtr& operator=(const SyncObjPtr& source) {
    Base::operator=(source);
    return *this;
  }
  // Assertion "fid!=0" for an empty pointer.
  T& operator*() const { return *Base::operator->(); }
};

template <class T, int owned = 0>
class SyncPtrVector : public Odb::OdbPtrVector<T, owned> {
  using Base = Odb::OdbPtrVector<T, owned>;

public:
  SyncPtrVector() = default;
  explicit SyncPtrVector(Odb::OdbVtblTag tag) : Base(tag) {}
  SyncPtrVector& operator=(const SyncPtrVector& source) {
    Base::operator=(source);
    return *this;
  }

  void append(T* object, bool moveToGroup) {
    syncFieldBeginModify(this);
    Base::append(object);
    if (moveToGroup && object) syncFieldMoveToOwnerGroup(this, object);
    syncFieldMarkModified(this);
  }
  void removeAt(std::uint32_t index, bool deleteObject) {
    syncFieldBeginModify(this);
    Base::remove(index, deleteObject);
    syncFieldMarkModified(this);
  }
  void swap(std::uint32_t i, std::uint32_t j) {
    syncFieldBeginModify(this);
    Base::swap(i, j);
    syncFieldMarkModified(this);
  }
  // An owning vector deletes its elements.
  void clear() {
    syncFieldBeginModify(this);
    Base::clear();
    syncFieldMarkModified(this);
  }
};

template <class T>
class SyncVector : public Odb::OdbVector<T> {
  using Base = Odb::OdbVector<T>;

public:
  SyncVector() = default;
  explicit SyncVector(Odb::OdbVtblTag tag) : Base(tag) {}
  SyncVector& operator=(const SyncVector& source) {
    Base::operator=(source);
    return *this;
  }

  std::uint32_t size() const { return Base::size(); }
  const T& get(std::uint32_t index) const { return Base::at(index); }
  // The element to write: the owner is opened and marked before the address
  // is handed out, so the write that follows belongs to the transaction.
  T* modifyAt(std::uint32_t index) {
    this->checkIndex(index);
    syncFieldBeginModify(this);
    syncFieldMarkModified(this);
    return &Base::at(index);
  }

private:
  void checkIndex(std::uint32_t index) const;
};

class SyncObjPtrVectorBase : public SyncObject {
  ODB_DECLARE_CLASS(SyncObjPtrVectorBase)

public:
  SyncObjPtrVectorBase();
  explicit SyncObjPtrVectorBase(std::uint32_t groupId);
  explicit SyncObjPtrVectorBase(Odb::OdbVtblTag tag) : SyncObject(tag), fItems(tag) {}
  // The owning vector deletes its elements, then the object goes.
  ~SyncObjPtrVectorBase() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fItems.size(); }
  SyncObject* at(std::uint32_t index) const;
  std::uint32_t idAt(std::uint32_t index) const;
  void append(SyncObject* object, bool moveToGroup);
  void insertAt(std::uint32_t index, SyncObject* object);
  void setAt(std::uint32_t index, SyncObject* object);
  void swap(std::uint32_t i, std::uint32_t j);
  void removeAt(std::uint32_t index, bool deleteObject);
  void remove(SyncObject* object, bool deleteObject);
  // Empties the list without deleting the elements (they were handed on).
  void clear();
  bool ownsElements() const { return fItems.isOwner(); }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct SyncMembersLayout;
  Odb::OdbObjPtrVector<SyncObject> fItems;
};

template <class T>
class SyncObjPtrVector : public SyncObjPtrVectorBase {
public:
  SyncObjPtrVector() = default;
  explicit SyncObjPtrVector(std::uint32_t groupId) : SyncObjPtrVectorBase(groupId) {}
  explicit SyncObjPtrVector(Odb::OdbVtblTag tag) : SyncObjPtrVectorBase(tag) {}
  ~SyncObjPtrVector() override = default;

  T* at(std::uint32_t index) const { return static_cast<T*>(SyncObjPtrVectorBase::at(index)); }
  T* operator[](std::uint32_t index) const { return at(index); }
  void append(T* object, bool moveToGroup) { SyncObjPtrVectorBase::append(object, moveToGroup); }
  void insertAt(std::uint32_t index, T* object) { SyncObjPtrVectorBase::insertAt(index, object); }
  void setAt(std::uint32_t index, T* object) { SyncObjPtrVectorBase::setAt(index, object); }
  void remove(T* object, bool deleteObject) { SyncObjPtrVectorBase::remove(object, deleteObject); }
  using SyncObjPtrVectorBase::removeAt;
};

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct SyncMembersLayout {
  static constexpr std::size_t items = offsetof(SyncObjPtrVectorBase, fItems);
};
#pragma GCC diagnostic pop

static_assert(sizeof(SyncObjPtr<SyncObject, 1>) == 4);
static_assert(sizeof(SyncPtrVector<SyncObject, 1>) == 12);
static_assert(sizeof(SyncVector<std::uint32_t>) == 12);
static_assert(SyncMembersLayout::items == 32, "items at wire offset 28");
static_assert(sizeof(SyncObjPtrVectorBase) == 45, "41-byte wire image + 4");
static_assert(sizeof(SyncObjPtrVector<SyncObject>) == 45);

// Creates the owner's list on first use (in the owner's group) and appends
// the item to it, moving the item into that group.
void appendToOwnedList(SyncObject* item, Odb::OdbObjPtr<SyncObjPtrVectorBase, 1>& listField, SyncObject* owner);

void syncVectorIndexFailed(std::uint32_t index, std::uint32_t size);

template <class T>
void SyncVector<T>::checkIndex(std::uint32_t index) const {
  if (index >= Base::size()) syncVectorIndexFailed(index, Base::size());
}

}  // namespace Vexil::Sync

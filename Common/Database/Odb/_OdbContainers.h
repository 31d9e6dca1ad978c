// Persistent vectors of object ids, in two families with the same purpose:
//
// - object-pointer vectors (OdbObjPtrVectorBase, 13 bytes packed: capacity,
//   size, owner flag, array of 4-byte object pointers; OdbObjPtrVector<T>;
//   OdbObjPtrSortedVector<T, K> adds an allowDuplicates byte), ownership
//   stored per vector, growth 16, 32, 64 ...;
// - pointer vectors (OdbPtrVectorBase, 12 bytes: capacity, size, array of
//   u32 ids; OdbPtrVectorBaseT<owned>, OdbPtrVector<T, owned>), ownership by
//   template argument, growth 4, 8, 16 ...
//
// The arrays are raw-data blocks of the storage that holds the vector. An
// owning vector deletes its targets when cleared or destroyed. Copy
// assignment is the id-vector transfer of the thread's mode; the plain copy
// mode is refused (two owners must never share targets): copies need an id
// map.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_OdbException.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

namespace Vexil::Odb {

class OdbVectorError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

class OdbPtrVectorError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

#pragma pack(push, 1)

class OdbObjPtrVectorBase {
public:
  using Entry = OdbObjPtr<OdbObject, 0>;

  explicit OdbObjPtrVectorBase(std::uint8_t owner = 0) : fCapacity(0), fSize(0), fOwner(owner) {}
  explicit OdbObjPtrVectorBase(OdbVtblTag tag) : fObjects(tag) {}
  OdbObjPtrVectorBase(const OdbObjPtrVectorBase&) = delete;
  OdbObjPtrVectorBase& operator=(const OdbObjPtrVectorBase& source) {
    transfer(*this, source);
    return *this;
  }
  // Clears (deleting owned targets), then frees the array.
  ~OdbObjPtrVectorBase();

  std::uint32_t size() const { return fSize; }
  std::uint32_t capacity() const { return fCapacity; }
  bool isOwner() const { return fOwner != 0; }

  // The target of entry i, null for id 0.
  OdbObject* at(std::uint32_t index) const;
  Entry& idAt(std::uint32_t index) const;
  void append(OdbObject* object);
  void insertAt(std::uint32_t index, OdbObject* object);
  // Deletes the target first when asked and the entry resolves to one.
  void remove(std::uint32_t index, bool deleteTarget);
  bool remove(OdbObject* object, bool deleteTarget);
  // The first entry resolving to the object, or 0xFFFFFFFF.
  std::uint32_t indexOf(const OdbObject* object) const;
  // An owning vector deletes every target; the array stays.
  void clear();
  void grow();
  // Exactly n slots; OdbVectorError "Could not reallocate vector." when the
  // storage cannot give them (nothing changes then).
  void reallocate(std::uint32_t n);
  // A fresh zeroed array of exactly n ids; the old one goes without
  // deleting targets.
  void setSizeDiscard(std::uint32_t n);

  static void transfer(OdbObjPtrVectorBase& destination, const OdbObjPtrVectorBase& source);

protected:
  Entry* array() const { return fObjects.get(); }
  void checkInvariant() const;

  std::uint32_t fCapacity;
  std::uint32_t fSize;
  std::uint8_t fOwner;
  OdbRawDataPtr<Entry, 0> fObjects;
};

template <class T>
class OdbObjPtrVector : public OdbObjPtrVectorBase {
public:
  explicit OdbObjPtrVector(std::uint8_t owner = 0) : OdbObjPtrVectorBase(owner) {}
  explicit OdbObjPtrVector(OdbVtblTag tag) : OdbObjPtrVectorBase(tag) {}
  OdbObjPtrVector& operator=(const OdbObjPtrVector& source) {
    OdbObjPtrVectorBase::operator=(source);
    return *this;
  }

  T* at(std::uint32_t index) const { return static_cast<T*>(OdbObjPtrVectorBase::at(index)); }
  T* operator[](std::uint32_t index) const { return at(index); }
  void append(T* object) { OdbObjPtrVectorBase::append(object); }
  void insertAt(std::uint32_t index, T* object) { OdbObjPtrVectorBase::insertAt(index, object); }
  std::uint32_t indexOf(const T* object) const { return OdbObjPtrVectorBase::indexOf(object); }
  void remove(std::uint32_t index, bool deleteTarget) { OdbObjPtrVectorBase::remove(index, deleteTarget); }
  bool remove(T* object, bool deleteTarget) { return OdbObjPtrVectorBase::remove(object, deleteTarget); }
};

// The key of a sorted vector's target: T offers `sortKey()` (a K) and
// `compareKey(const K&)` (negative, 0, positive as its key comes before,
// equals or follows the given one).
template <class T, class K>
struct OdbTargetKey {
  static K key(const T& target) { return target.sortKey(); }
  static int compare(const T& target, const K& key) { return target.compareKey(key); }
};

template <class T, class K, class KeyOf = OdbTargetKey<T, K>>
class OdbObjPtrSortedVector : public OdbObjPtrVector<T> {
public:
  explicit OdbObjPtrSortedVector(std::uint8_t owner = 0, std::uint8_t allowDuplicates = 0)
      : OdbObjPtrVector<T>(owner), fAllowDuplicates(allowDuplicates) {}
  explicit OdbObjPtrSortedVector(OdbVtblTag tag) : OdbObjPtrVector<T>(tag) {}
  OdbObjPtrSortedVector& operator=(const OdbObjPtrSortedVector& source) {
    OdbObjPtrVector<T>::operator=(source);
    fAllowDuplicates = source.fAllowDuplicates;
    return *this;
  }

  // The position of a target with the key, or where the key belongs.
  std::uint32_t search(const K& key) const {
    return Containers::sortedPosition(this->size(),
                                      [&](unsigned i) { return KeyOf::compare(*this->at(i), key); });
  }
  T* find(const K& key) const {
    const std::uint32_t p = search(key);
    return p < this->size() && KeyOf::compare(*this->at(p), key) == 0 ? this->at(p) : nullptr;
  }
  // False, and nothing inserted, for a duplicate key unless allowed.
  bool insert(T* object) {
    const K key = KeyOf::key(*object);
    const std::uint32_t p = search(key);
    if (!fAllowDuplicates && p < this->size() && KeyOf::compare(*this->at(p), key) == 0) return false;
    this->insertAt(p, object);
    return true;
  }
  void remove(const K& key, bool deleteTarget) {
    const std::uint32_t p = search(key);
    if (p < this->size() && KeyOf::compare(*this->at(p), key) == 0) OdbObjPtrVector<T>::remove(p, deleteTarget);
  }
  using OdbObjPtrVector<T>::remove;

  bool allowDuplicates() const { return fAllowDuplicates != 0; }

private:
  std::uint8_t fAllowDuplicates;
};

class OdbPtrVectorBase {
public:
  OdbPtrVectorBase() : fCapacity(0), fSize(0) {}
  explicit OdbPtrVectorBase(OdbVtblTag tag) : fObjects(tag) {}
  OdbPtrVectorBase(const OdbPtrVectorBase&) = delete;
  OdbPtrVectorBase& operator=(const OdbPtrVectorBase&) = delete;
  // Frees the array (targets are the owning subclass's business).
  ~OdbPtrVectorBase();

  std::uint32_t size() const { return fSize; }
  std::uint32_t capacity() const { return fCapacity; }

  OdbObject* at(std::uint32_t index) const;
  std::uint32_t idAt(std::uint32_t index) const;
  void append(OdbObject* object);
  void remove(std::uint32_t index, bool deleteTarget);
  bool remove(OdbObject* object, bool deleteTarget);
  std::uint32_t indexOf(const OdbObject* object) const;
  // Shrinking deletes the dropped entries' targets when asked; growing adds
  // zero entries.
  void resize(std::uint32_t n, bool deleteTargets);
  void swap(std::uint32_t i, std::uint32_t j);
  // Exactly n slots (after repairing an inconsistent capacity and array);
  // OdbPtrVectorError "Could not reallocate vector." when the storage
  // cannot give them.
  void reserve(std::uint32_t n);
  void setSizeDiscard(std::uint32_t n);
  // Load-time repair: a capacity without an array or an array without a
  // capacity leaves an empty vector.
  void fixup();
  // This member's bytes are in the object-pointer vector's 13-byte layout:
  // rewrites them in this layout (the owner byte is dropped).
  void convertFromObjPtrVector();

  static void transfer(OdbPtrVectorBase& destination, const OdbPtrVectorBase& source, bool owned);

protected:
  std::uint32_t* array() const { return fObjects.get(); }
  // Deletes the target of every non-zero entry in index order; size 0.
  void deleteTargets();
  // Drops an array held with capacity 0 (not freed: its size is unknown).
  void repairZeroCapacity();

  std::uint32_t fCapacity;
  std::uint32_t fSize;
  OdbRawDataPtr<std::uint32_t, 0> fObjects;
};

template <int owned>
class OdbPtrVectorBaseT : public OdbPtrVectorBase {
  static_assert(owned == 0 || owned == 1);

public:
  OdbPtrVectorBaseT() = default;
  explicit OdbPtrVectorBaseT(OdbVtblTag tag) : OdbPtrVectorBase(tag) {}
  OdbPtrVectorBaseT& operator=(const OdbPtrVectorBaseT& source) {
    transfer(*this, source, owned == 1);
    return *this;
  }
  ~OdbPtrVectorBaseT() {
    if constexpr (owned == 1) clear();
  }

  static constexpr bool isOwning() { return owned == 1; }
  // An owning vector deletes its targets; the array stays.
  void clear() {
    if constexpr (owned == 1)
      deleteTargets();
    else
      fSize = 0;
  }
};

template <class T, int owned = 0>
class OdbPtrVector : public OdbPtrVectorBaseT<owned> {
  using Base = OdbPtrVectorBaseT<owned>;

public:
  OdbPtrVector() = default;
  explicit OdbPtrVector(OdbVtblTag tag) : Base(tag) {}
  OdbPtrVector& operator=(const OdbPtrVector& source) {
    Base::operator=(source);
    return *this;
  }

  T* at(std::uint32_t index) const { return static_cast<T*>(OdbPtrVectorBase::at(index)); }
  T* operator[](std::uint32_t index) const { return at(index); }
  void append(T* object) { OdbPtrVectorBase::append(object); }
  std::uint32_t indexOf(const T* object) const { return OdbPtrVectorBase::indexOf(object); }
  void remove(std::uint32_t index, bool deleteTarget) { OdbPtrVectorBase::remove(index, deleteTarget); }
  bool remove(T* object, bool deleteTarget) { return OdbPtrVectorBase::remove(object, deleteTarget); }
};

#pragma pack(pop)

static_assert(sizeof(OdbObjPtrVectorBase) == 13);
static_assert(sizeof(OdbObjPtrVector<OdbObject>) == 13);
static_assert(sizeof(OdbObjPtrSortedVector<OdbObject, int>) == 14);
static_assert(sizeof(OdbPtrVectorBase) == 12);
static_assert(sizeof(OdbPtrVector<OdbObject, 1>) == 12);

}  // namespace Vexil::Odb

// Object pointers: a 4-byte member of a persistent object that holds the
// target's id, never its address. It resolves through the storage that holds
// the pointer itself (the storage map, by the pointer's own address), so it
// works only inside a storage's mapped memory.
//
// OdbObjPtr<T, 0> is a reference; OdbObjPtr<T, 1> and OdbOwnedObjPtr<T> own
// their target and delete it when they are destroyed.
#pragma once

#include <cstdint>

#include "_OdbClassDef.h"
#include "_movable.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
class OdbObjPtrBase {
public:
  OdbObjPtrBase() : fid(0) {}
  explicit OdbObjPtrBase(OdbVtblTag) {}

  std::uint32_t getId() const { return fid; }
  // Unchecked: clears a link or installs a translated id.
  void setId(std::uint32_t id) { fid = id; }

  // The field transfer of the thread's current mode (_OdbTransfer.h): in the
  // default mode the id is copied; `owned` says whether the destination
  // owns its target (enumeration of owning references).
  static void transfer(OdbObjPtrBase& destination, const OdbObjPtrBase& source, bool owned);

protected:
  // The target, null for id 0; the storage's lookup handles unknown ids.
  OdbObject* getObject() const;
  // fid != 0 asserted.
  OdbObject* requireObject() const;
  // Deletes the target of an owning pointer.
  void deleteTarget() const;
  void assignObject(const OdbObject* object);

  std::uint32_t fid;
};

template <class T, int owned = 0>
class OdbObjPtr : public OdbObjPtrBase {
  static_assert(owned == 0 || owned == 1);

public:
  OdbObjPtr() = default;
  explicit OdbObjPtr(OdbVtblTag tag) : OdbObjPtrBase(tag) {}
  OdbObjPtr(const OdbObjPtr& source) : OdbObjPtrBase() { fid = source.fid; }
  ~OdbObjPtr() {
    if constexpr (owned == 1) deleteTarget();
  }

  T* get() const { return static_cast<T*>(getObject()); }
  operator T*() const { return get(); }
  T* operator->() const { return static_cast<T*>(requireObject()); }

  OdbObjPtr& operator=(T* object) {
    assignObject(object);
    return *this;
  }
  // The field transfer; in the default mode a copy of the id.
  OdbObjPtr& operator=(const OdbObjPtr& source) {
    transfer(*this, source, owned == 1);
    return *this;
  }

  static constexpr bool isOwning() { return owned == 1; }
};

template <class T>
class OdbOwnedObjPtr : public OdbObjPtr<T, 1> {
public:
  OdbOwnedObjPtr() = default;
  explicit OdbOwnedObjPtr(OdbVtblTag tag) : OdbObjPtr<T, 1>(tag) {}
  OdbOwnedObjPtr(const OdbOwnedObjPtr& source) = default;
  using OdbObjPtr<T, 1>::operator=;
  OdbOwnedObjPtr& operator=(const OdbOwnedObjPtr& source) {
    OdbObjPtr<T, 1>::operator=(source);
    return *this;
  }
};
#pragma pack(pop)

static_assert(sizeof(OdbObjPtrBase) == 4);
static_assert(sizeof(OdbObjPtr<OdbObject, 0>) == 4);
static_assert(sizeof(OdbOwnedObjPtr<OdbObject>) == 4);

}  // namespace Vexil::Odb

namespace Vexil {
// An id: valid wherever its bytes are copied (persistent element arrays).
template <class T, int owned>
struct is_bitwise_movable<Odb::OdbObjPtr<T, owned>> : std::true_type {};
template <class T>
struct is_bitwise_movable<Odb::OdbOwnedObjPtr<T>> : std::true_type {};
}  // namespace Vexil

// The persistent record of what client transactions changed and has not yet
// been sent: one set per transaction listing its objects, and per object a
// chain of elements (newest first), one per unsent set the object is in.
#pragma once

#include <cstdint>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

namespace Vexil::Sync {

class SyncObject;

#pragma pack(push, 1)
class ClientTransactionModifiedSet : public Odb::OdbObject {
  ODB_DECLARE_CLASS(ClientTransactionModifiedSet)

public:
  ClientTransactionModifiedSet() = default;
  explicit ClientTransactionModifiedSet(Odb::OdbVtblTag tag) : OdbObject(tag), fObjects(tag) {}
  ~ClientTransactionModifiedSet() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Odb::OdbPtrVector<SyncObject, 0>& objects() { return fObjects; }
  const Odb::OdbPtrVector<SyncObject, 0>& objects() const { return fObjects; }

  // Stored version 0 kept the objects in the 13-byte id-vector layout.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  Odb::OdbPtrVector<SyncObject, 0> fObjects;
};

class ClientTransactionModifiedElem : public Odb::OdbObject {
  ODB_DECLARE_CLASS(ClientTransactionModifiedElem)

public:
  ClientTransactionModifiedElem(ClientTransactionModifiedSet* set, ClientTransactionModifiedElem* previous);
  explicit ClientTransactionModifiedElem(Odb::OdbVtblTag tag) : OdbObject(tag), fSet(tag), fPrevious(tag) {}
  ~ClientTransactionModifiedElem() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  ClientTransactionModifiedSet* set() const { return fSet.get(); }
  std::uint32_t setId() const { return fSet.getId(); }
  ClientTransactionModifiedElem* previous() const { return fPrevious.get(); }
  std::uint32_t previousId() const { return fPrevious.getId(); }

private:
  Odb::OdbObjPtr<ClientTransactionModifiedSet, 0> fSet;
  Odb::OdbObjPtr<ClientTransactionModifiedElem, 0> fPrevious;
};
#pragma pack(pop)

static_assert(sizeof(ClientTransactionModifiedSet) == 24, "20-byte image + 4");
static_assert(sizeof(ClientTransactionModifiedElem) == 20, "16-byte image + 4");

}  // namespace Vexil::Sync

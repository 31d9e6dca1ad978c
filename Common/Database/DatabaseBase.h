// The persistent base of the model classes whose objects are always created
// inside a sync group the creator names: calendars, the project list and
// options, assignment and to-do lists, to-do entries, accounts. It adds no
// field to SyncObject, only its own registered class.
//
// Its blob-holding sibling, the mutable synchronised blob (content travelling
// whole), is declared here when the synchronised blobs exist.
#pragma once

#include <cstdint>

#include "_SyncObject.h"

#pragma pack(push, 1)
class MutableSyncObject : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(MutableSyncObject)

public:
  // In no group (the organisation tree's nodes).
  MutableSyncObject() = default;
  // Created in group g: linked into its chain and marked modified.
  explicit MutableSyncObject(std::uint32_t g) : SyncObject(g) {}
  explicit MutableSyncObject(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~MutableSyncObject() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
};
#pragma pack(pop)

static_assert(sizeof(MutableSyncObject) == 32, "the 28-byte SyncObject image + 4");

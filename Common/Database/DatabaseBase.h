// The persistent base of the model classes whose objects are always created
// inside a sync group the creator names: calendars, the project list and
// options, assignment and to-do lists, to-do entries, accounts. It adds no
// field to SyncObject, only its own registered class.
//
// MutableSyncBlob holds one plain blob of the object database: an opaque
// content that always travels and is copied whole (the piecewise
// synchronised blob is Vexil::Sync::SyncBlob, which this is not). Task
// documents and their revisions own one through OdbObjPtr<MutableSyncBlob,1>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbBlob.h"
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

#pragma pack(push, 1)
class MutableSyncBlob : public MutableSyncObject {
  ODB_DECLARE_CLASS(MutableSyncBlob)

public:
  // Created in group g with a new, empty blob. When no blob can be had the
  // object is not made.
  explicit MutableSyncBlob(std::uint32_t g) : MutableSyncObject(g) {}
  explicit MutableSyncBlob(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fBlob(tag) {}
  // The blob's id and file go with the commit.
  ~MutableSyncBlob() override = default;

  // The SyncObject fields, then the whole blob by the thread's transfer mode
  // (id collected, content streamed as size and bytes, or duplicated).
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Odb::OdbBlob& getBlob() { return fBlob; }
  const Vexil::Odb::OdbBlob& getBlob() const { return fBlob; }

private:
  friend struct MutableSyncBlobLayout;
  Vexil::Odb::OdbBlob fBlob;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct MutableSyncBlobLayout {
  static constexpr std::size_t blob = offsetof(MutableSyncBlob, fBlob);
};
#pragma GCC diagnostic pop
static_assert(MutableSyncBlobLayout::blob == 32, "the blob id at wire offset 28");
static_assert(sizeof(MutableSyncBlob) == 36, "the 32-byte image + 4");

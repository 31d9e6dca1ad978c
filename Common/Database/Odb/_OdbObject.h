// The base of every object that lives in a storage. Its bytes sit in a heap
// block of the storage's mapped data file: the 8-byte dispatch-table pointer
// (not data: reinstalled from the class's prototype whenever the file is
// opened) and the object's id. A derived class's persistent fields follow
// at byte 12. The block header before the object, not the table pointer,
// names the object's class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbClassDef.h"

namespace Vexil::Odb {

class OdbObjectOutStream;
class OdbObjectInStream;
class OdbIdSlotList;
class OdbIdSet;

// Per-object data that is rebuilt, never stored (the storage keeps it by id).
class OdbObjectTransientFieldsBase {
public:
  virtual ~OdbObjectTransientFieldsBase() = default;
};

#pragma pack(push, 1)
class OdbObject {
  ODB_DECLARE_CLASS(OdbObject)

public:
  // The base of each class's own transient fields.
  class TRANSIENT_FIELDS : public OdbObjectTransientFieldsBase {};
  struct DuplicateParams;

  // Runs on the zeroed block the storage allocated: takes the id the
  // storage gave this block.
  OdbObject();
  explicit OdbObject(OdbVtblTag) {}
  OdbObject(const OdbObject&) = delete;
  OdbObject& operator=(const OdbObject&) = delete;

  // Drops the object's transient fields. `delete` reaches it through the
  // class's destroying delete (odbDeleteObject), which may throw a lock error
  // before any destructor runs; hence not noexcept.
  virtual ~OdbObject() noexcept(false);
  // The storage recorded a master (global) id for this local object.
  virtual void onAssignMaster(std::uint32_t id, std::uint32_t masterId);
  // Whether an unreferenced object may be removed (the server's collector).
  virtual bool mayBeRemoved();
  // Field transfer: each class moves its persistent fields, its bases' too.
  virtual void copyFrom(OdbObject* source);
  virtual void copyTo(OdbObject* destination);
  virtual void afterWrite(OdbObjectOutStream& stream);
  virtual void afterRead(OdbObjectInStream& stream);
  virtual int reservedHook();
  // Duplication: before the fields are copied, and after all copies exist.
  virtual void beforeAssign(OdbObject* source);
  virtual void copyAfterAssign(OdbObject* source, void* context);
  // The post-upgrade pass, on every converted object that survived.
  virtual void afterUpgrade();
  // Discards pending modification records.
  virtual bool releasePending();

  std::uint32_t getId() const { return fid; }
  // The descriptor named by the block header, through the storage's mapping.
  const OdbClassDescriptor* getClass() const;
  // True when a proper ancestor of this object's class has the id.
  bool inheritsFrom(std::uint16_t classAppId) const;
  // True for the class itself too.
  bool isKindOf(std::uint16_t classAppId) const;
  void removeTransientFields();
  // The storage that holds this object (null outside every storage).
  OdbStorage* storage() const;

  // Object sets (_OdbObjectSet.h). The addresses of this object's id
  // fields (owning references only when asked).
  void enumReferences(OdbIdSlotList& ids, bool ownedOnly);
  // The non-zero ids of those fields.
  void collectReferencedIds(OdbIdSet& ids, bool ownedOnly);
  // This object's graph: its closure over owning references, widened by the
  // params' followed classes, less its excluded classes.
  void enumObjectsSet(DuplicateParams& params, OdbIdSet& set);
  // Copies the graph into `destination` (which may be this object's own
  // storage); answers the copy of this object, null when its class is
  // excluded. params.idMap receives source id -> copy id.
  OdbObject* duplicateObjectSet(DuplicateParams& params, OdbStorage* destination);

  std::uint32_t fid;
};
#pragma pack(pop)

static_assert(sizeof(OdbObject) == 12, "vptr 8 + id 4");
// The id follows the dispatch-table pointer; streams start at the image.
constexpr std::size_t kOdbObjectIdOffset = 8;
constexpr std::size_t kOdbObjectImageOffset = 12;
static_assert(OdbClassDescriptor::kIdShift == kOdbObjectIdOffset);

// The id stored in an object's bytes (read without a typed access, so it
// also works on blocks whose constructor has not run or has ended).
inline std::uint32_t odbIdOf(const void* body) {
  std::uint32_t id;
  __builtin_memcpy(&id, static_cast<const char*>(body) + kOdbObjectIdOffset, sizeof id);
  return id;
}

namespace OdbObjectDetail {
// The storage notes the block and id it just allocated; the constructor of
// the object built there takes the id from it. (The compiler treats an
// object's bytes as undefined when its constructor starts.) A block whose
// constructor will not run is dropped from the notes.
void notePendingObject(void* body, std::uint32_t id) noexcept;
void dropPendingObject(const void* body) noexcept;
}  // namespace OdbObjectDetail

}  // namespace Vexil::Odb

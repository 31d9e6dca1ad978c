// Synchronised objects: the persistent base of everything the client shares
// with the server, and the object that names a sync group.
//
// A SyncObject belongs to at most one group and, in the client storage, is
// linked into the chain of the objects of that group the client holds. Its
// image (after the 12-byte OdbObject header) is the wire image too:
//   prevSyncId u32, nextSyncId u32, groupId u32, then 8 bytes whose meaning
//   depends on the build (_SyncObjectTail.h).
// A SyncGroupId's own id is the group id; it adds 4 build-specific bytes
// (the client: the id of its ObjectGroupChain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_SyncObjectTail.h"

namespace Vexil::Sync {

class ObjectGroupChain;
class SyncGroupId;

#pragma pack(push, 1)
class SyncObject : public Odb::OdbObject {
  ODB_DECLARE_CLASS(SyncObject)

public:
  SyncObject();
  explicit SyncObject(std::uint32_t groupId);
  explicit SyncObject(Odb::OdbVtblTag tag) : OdbObject(tag), fGroupId(tag) {}
  // Leaves the chain, drops the modification records and tells the
  // transaction manager of the deletion.
  ~SyncObject() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  void afterUpgrade() override;
  bool releasePending() override { return dropModificationElems(); }

  // Leaves the group's chain and deletes the object's modification records,
  // newest first. A group object keeps its records and answers false.
  virtual bool dropModificationElems();
  // Every change of the persistent fields runs between these two.
  virtual void beginModify();
  virtual void markModified();

  std::uint32_t groupId() const { return fGroupId.getId(); }
  SyncGroupId* group() const;
  std::uint32_t getPrevSyncId() const { return fPrevSyncId; }
  std::uint32_t getNextSyncId() const { return fNextSyncId; }
  // Moves the object to the head of g's chain (0: into no group).
  void setGroupId(std::uint32_t g);

  // The account holding an object checked out, 0 when none. Installed by
  // the unit of the checkout-able objects; it reads the object by its class,
  // not through virtual calls, so it also answers inside destructors.
  using CheckoutHolderQuery = std::uint32_t (*)(const SyncObject* object);
  static void setCheckoutHolderQuery(CheckoutHolderQuery query);
  std::uint32_t checkoutHolderId() const;
  // Held by the logged-in account; never while nobody is logged in.
  bool isHeldByCurrentAccount() const;

  // Copies this object and what it owns into a storage (this object's own
  // when none); every copy joins `group` (when given) and is marked modified.
  SyncObject* duplicateObjectSet(OdbObject::DuplicateParams& params, SyncGroupId* group = nullptr,
                                 Odb::OdbStorage* storage = nullptr);

  // The post-upgrade hook (stored class version).
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

  // Chain maintenance (the group chains only).
  void setPrevSyncId(std::uint32_t id) { fPrevSyncId = id; }
  void setNextSyncId(std::uint32_t id) { fNextSyncId = id; }
  // Stores the group id without touching any chain.
  void storeGroupId(std::uint32_t g) { fGroupId.setId(g); }
  // The newest modification record (client build; the server keeps none).
  std::uint32_t modificationElemId() const;
  void setModificationElemId(std::uint32_t id);
  // The low word of the server's change stamp of the version this copy is
  // based on (client build; the server answers 0).
  std::uint32_t baseStampLow() const;
  void setBaseStampLow(std::uint32_t low);
  // The build-specific bytes 20-27 of the image.
  SyncObjectTail& tail() { return fTail; }
  const SyncObjectTail& tail() const { return fTail; }

protected:
  // Maps chain links that hold a master id to the local object's id.
  void mapChainLinks();

private:
  friend struct SyncObjectLayout;

  std::uint32_t fPrevSyncId;
  std::uint32_t fNextSyncId;
  Odb::OdbObjPtr<SyncGroupId, 0> fGroupId;
  SyncObjectTail fTail;
};

class SyncGroupId : public SyncObject {
  ODB_DECLARE_CLASS(SyncGroupId)

public:
  // Creates the group's chain in this object's storage and becomes the
  // first member of its own group.
  SyncGroupId();
  explicit SyncGroupId(Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~SyncGroupId() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  bool dropModificationElems() override { return false; }

  // The group's chain (client build), null when it has none.
  ObjectGroupChain* chain() const;
  // Records the chain's id; answers the chain.
  ObjectGroupChain* update(ObjectGroupChain* chain);
  std::uint32_t chainId() const;

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

  SyncGroupIdTail& groupTail() { return fGroupTail; }
  const SyncGroupIdTail& groupTail() const { return fGroupTail; }

private:
  friend struct SyncObjectLayout;
  SyncGroupIdTail fGroupTail;
};
#pragma pack(pop)

// The image offsets the wire and the storage rely on; the same in both
// builds (the header is 12 bytes: table pointer 8, id 4, so every offset is
// the wire offset + 4). The classes are packed and only their table pointer
// makes them non-standard-layout, so offsetof is exact here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct SyncObjectLayout {
  static constexpr std::size_t kHeader = Odb::kOdbObjectImageOffset;
  static constexpr std::size_t prev = offsetof(SyncObject, fPrevSyncId);
  static constexpr std::size_t next = offsetof(SyncObject, fNextSyncId);
  static constexpr std::size_t group = offsetof(SyncObject, fGroupId);
  static constexpr std::size_t tail = offsetof(SyncObject, fTail);
  static constexpr std::size_t groupTail = offsetof(SyncGroupId, fGroupTail);
};
#pragma GCC diagnostic pop

static_assert(SyncObjectLayout::kHeader == 12);
static_assert(SyncObjectLayout::prev == 12 && SyncObjectLayout::next == 16 && SyncObjectLayout::group == 20);
static_assert(SyncObjectLayout::tail == 24, "build-specific bytes at wire offset 20");
static_assert(sizeof(SyncObject) == 32, "28-byte wire image + 4 for the 64-bit table pointer");
static_assert(SyncObjectLayout::groupTail == 32, "build-specific bytes at wire offset 28");
static_assert(sizeof(SyncGroupId) == 36, "32-byte wire image + 4");

}  // namespace Vexil::Sync

// What the client storage records of the server's groups it holds.
//
// ObjectGroupChain: the doubly linked list (through SyncObject's prev/next
// ids) of the objects of one group present in the storage, with counts.
// ClientCache: the chains of the groups the server knows, the server stamp
// up to which they are current, the stamps of the client's own commits a
// fetch skips, and the restore point of the server data. One per storage,
// under the named root "SYNC_NAMED_ROOT".
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbVector.h"
#include "_SyncTimeStamp.h"
#include "_datetime.h"
#include "Platform/_guid.h"

namespace Vexil::Sync {

class SyncObject;
class SyncGroupId;

// Frees the object with what its members hold outside its block (text and
// array blocks, blob files), running no destructor.
void freeObjectWithMembers(Odb::OdbStorage& storage, Odb::OdbObject* object);

#pragma pack(push, 1)
class ObjectGroupChain : public Odb::OdbObject {
  ODB_DECLARE_CLASS(ObjectGroupChain)

public:
  explicit ObjectGroupChain(SyncGroupId* group);
  explicit ObjectGroupChain(Odb::OdbVtblTag tag) : OdbObject(tag), fGroup(tag) {}
  ~ObjectGroupChain() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Puts the object at the head.
  void addObject(SyncObject* object);
  void removeObject(SyncObject* object);
  // Takes the object out of the chain and frees it with what its members
  // hold, running no destructor: nothing else changes.
  void dropObject(SyncObject* object);
  // Frees every object of the chain (no destructors, no events; their text
  // blocks and blob files go too), then deletes the chain.
  void removeAllObjects();
  // Assertion failure at the first broken rule: the whole chain walked.
  void checkIntegrity(bool checkCheckoutIntegrity) const;
  // The same rules where a transaction changed the chain: the counts, the
  // head, and the links of the objects listed (ids of objects linked in,
  // or of the neighbours an unlinked object left), so a commit costs what
  // it changed, not the chain's length. Ids of objects no longer in this
  // chain are passed over.
  void checkChangedLinks(const std::vector<std::uint32_t>& objectIds) const;
  void touch();

  void incrementCheckoutCount() { ++fCheckoutCount; }
  void decrementCheckoutCount();

  std::uint32_t groupId() const;
  std::uint32_t firstObjectId() const { return fFirstObject; }
  std::int32_t objectCount() const { return fObjectCount; }
  std::int32_t checkoutCount() const { return fCheckoutCount; }
  DateTime::GDateTime lastAccess() const { return DateTime::GDateTime::fromParts(fLastAccessDay, fLastAccessMs); }

private:
  friend struct ClientCacheLayout;
  friend class ChainTestAccess;

  std::int32_t fLastAccessDay;
  std::int32_t fLastAccessMs;
  Odb::OdbObjPtr<SyncGroupId, 0> fGroup;
  std::uint32_t fFirstObject;
  std::int32_t fObjectCount;
  std::int32_t fCheckoutCount;
};

class ClientCache : public Odb::OdbObject {
  ODB_DECLARE_CLASS(ClientCache)

public:
  ClientCache();
  explicit ClientCache(Odb::OdbVtblTag tag)
      : OdbObject(tag), fChains(tag), fSkipTimeStamps(tag) {}
  // Deletes the chains (the owning list), frees the stamps.
  ~ClientCache() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // After a fetch: the new stamp; leading skip entries below it are dropped.
  void setTimeStamp(SyncTimeStamp stamp);
  // After the client's own commit.
  void addSkipTimeStamp(SyncTimeStamp stamp);
  // The server database was restored: every chain listed here goes with all
  // its objects, but those holding the account's check-outs (listed in
  // `kept`); the skip list empties and the stamp is the default again.
  void invalidateAllServerData(std::vector<ObjectGroupChain*>& kept);
  // The group's chain goes with its objects and the group object.
  void removeChainOf(std::uint32_t groupId);
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

  // Appends the group's chain; its index.
  std::uint32_t addChain(SyncGroupId* group);
  std::uint32_t chainCount() const { return fChains.size(); }
  ObjectGroupChain* chainAt(std::uint32_t index) const;
  std::uint32_t groupIdAt(std::uint32_t index) const { return chainAt(index)->groupId(); }

  SyncTimeStamp timeStamp() const { return fTimeStamp; }
  SyncTimeStamp legacySkipTimeStamp() const { return fLegacySkipTimeStamp; }
  void setLegacySkipTimeStamp(SyncTimeStamp stamp) { fLegacySkipTimeStamp = stamp; }
  std::uint32_t skipTimeStampCount() const { return fSkipTimeStamps.size(); }
  SyncTimeStamp skipTimeStampAt(std::uint32_t index) const { return fSkipTimeStamps[index]; }
  bool objectsUpgraded() const { return fObjectsUpgraded != 0; }
  void setObjectsUpgraded(bool on) { fObjectsUpgraded = on ? 1 : 0; }
  Platforms::Guid restorePointUuid() const { return fRestorePointUuid; }
  void setRestorePointUuid(const Platforms::Guid& uuid) { fRestorePointUuid = uuid; }

private:
  friend struct ClientCacheLayout;

  SyncTimeStamp fTimeStamp;
  SyncTimeStamp fLegacySkipTimeStamp;
  Odb::OdbObjPtrVector<ObjectGroupChain> fChains;
  Odb::OdbVector<SyncTimeStamp> fSkipTimeStamps;
  std::uint8_t fObjectsUpgraded;
  Platforms::Guid fRestorePointUuid;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct ClientCacheLayout {
  static constexpr std::size_t chainLastAccess = offsetof(ObjectGroupChain, fLastAccessDay);
  static constexpr std::size_t chainGroup = offsetof(ObjectGroupChain, fGroup);
  static constexpr std::size_t chainFirst = offsetof(ObjectGroupChain, fFirstObject);
  static constexpr std::size_t chainCheckouts = offsetof(ObjectGroupChain, fCheckoutCount);
  static constexpr std::size_t stamp = offsetof(ClientCache, fTimeStamp);
  static constexpr std::size_t chains = offsetof(ClientCache, fChains);
  static constexpr std::size_t skips = offsetof(ClientCache, fSkipTimeStamps);
  static constexpr std::size_t upgraded = offsetof(ClientCache, fObjectsUpgraded);
  static constexpr std::size_t uuid = offsetof(ClientCache, fRestorePointUuid);
};
#pragma GCC diagnostic pop

// Wire/storage offsets + 4 (the 64-bit table pointer).
static_assert(sizeof(ObjectGroupChain) == 36);
static_assert(ClientCacheLayout::chainLastAccess == 12 && ClientCacheLayout::chainGroup == 20 &&
              ClientCacheLayout::chainFirst == 24 && ClientCacheLayout::chainCheckouts == 32);
static_assert(sizeof(ClientCache) == 70);
static_assert(ClientCacheLayout::stamp == 12 && ClientCacheLayout::chains == 28 && ClientCacheLayout::skips == 41 &&
              ClientCacheLayout::upgraded == 53 && ClientCacheLayout::uuid == 54);

}  // namespace Vexil::Sync

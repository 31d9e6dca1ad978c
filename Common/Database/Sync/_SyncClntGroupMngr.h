// The client group manager: keeps the group chains of the client storage
// consistent and quick to reach. It finds, adopts or creates the storage's
// ClientCache when the storage opens or is upgraded, maps group ids to their
// index in the cache's chain list, links objects into and out of chains,
// counts the current account's check-outs per group, stamps the chains of
// groups read since the last commit and checks every changed chain before a
// commit. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "_OdbEvents.h"
#include "_events.h"

namespace Vexil::Odb {
class OdbStorage;
class OdbObject;
}  // namespace Vexil::Odb

namespace Vexil::Sync {

class ClientCache;
class ObjectGroupChain;
class SyncGroupId;
class SyncObject;

// The name under which a client storage keeps its ClientCache.
constexpr const char* SYNC_NAMED_ROOT = "SYNC_NAMED_ROOT";

// Check-out state changes of the current account.
constexpr int CHECKOUT_STATE_CHECKED_OUT = 4097;
constexpr int CHECKOUT_STATE_CHECKED_IN = 4098;
constexpr int CHECKOUT_STATE_UNDONE = 4099;

class SyncClientGroupMngr : public Odb::OdbStorageEventHandler {
public:
  class GetLegacyClientCacheHandler;
  class GetLegacyClientCacheEventBase
      : public EventSupport::SingleEventBase<GetLegacyClientCacheEventBase, GetLegacyClientCacheHandler> {};
  using GetLegacyClientCacheEvent = GetLegacyClientCacheEventBase;
  class GetLegacyClientCacheHandler : public EventSupport::EventHandler<GetLegacyClientCacheEventBase> {
  public:
    // The cache object of a legacy database, or null.
    virtual Odb::OdbObject* getLegacyClientCache() = 0;
  };

  static SyncClientGroupMngr& instance();

  SyncClientGroupMngr() = default;
  ~SyncClientGroupMngr() override = default;

  // Before the storage opens: the manager then sees the open.
  void init(Odb::OdbStorage* storage);
  void shutdown();
  int onOdbSysEvent(Odb::OdbStorage* sender, int code, int nParam, void* pParam) override;
  // Rebuilds the index map and the accessed bits from the cache's chains.
  void reInit();

  ClientCache* getClientCache() const;
  bool hasClientCache() const { return fClientCache != nullptr; }
  Odb::OdbStorage* storage() const { return fStorage; }

  void linkObject(SyncObject* object);
  void unlinkObject(SyncObject* object);
  // A cached object the server no longer has leaves the cache.
  void dropObject(SyncObject* object);
  void createNewGroup(SyncGroupId* group);
  void groupIdAssigned(SyncGroupId* group, std::uint32_t slaveId, std::uint32_t masterId);
  // True when the group is marked as read (a group the cache lists).
  bool groupAccessed(std::uint32_t groupId);
  // Changes whenever marks may have been cleared, a group made or given its
  // master id, or the listed groups replaced, so a caller can remember which
  // groups it already looked up.
  std::uint64_t accessMarksEpoch() const { return fAccessMarksEpoch; }
  void checkoutableStateChange(SyncObject* object, int code);
  void prepareToCommit();
  // The server was restored: the cache's server data goes but the groups
  // holding this account's check-outs, listed in `kept`.
  void onRestoreDetected(std::vector<ObjectGroupChain*>& kept);

  GetLegacyClientCacheEvent& getLegacyClientCacheEvent() { return fGetLegacyClientCacheEvent; }

  // A read of a group the cache does not list: an assertion failure in
  // builds with test hooks, else a log line (a read must not fail).
  void setAssertUnknownGroups(bool on) { fAssertUnknownGroups = on; }

  // Read-only views for diagnostics and tests.
  const std::map<std::uint32_t, std::uint32_t>& groupIdToIndex() const { return fGroupIdToIndex; }
  const std::vector<bool>& accessedGroups() const { return fAccessedGroups; }
  std::size_t modifiedChainCount() const { return fModifiedChains.size(); }

private:
  ObjectGroupChain* chainOf(SyncObject* object) const;
  ClientCache* findOrCreateCache(Odb::OdbStorage* storage, bool askLegacy);
  void noteModified(ObjectGroupChain* chain);
  // The chain is noted, with the object whose links the change set.
  void noteLinked(ObjectGroupChain* chain, std::uint32_t objectId);

  GetLegacyClientCacheEvent fGetLegacyClientCacheEvent;
  std::map<std::uint32_t, std::uint32_t> fGroupIdToIndex;
  std::vector<bool> fAccessedGroups;
  std::uint64_t fAccessMarksEpoch = 0;
  ClientCache* fClientCache = nullptr;
  // Chain ids (objects move only with their storage), each with the
  // objects whose links the transaction set: what the commit checks.
  std::map<std::uint32_t, std::vector<std::uint32_t>> fModifiedChains;
  Odb::OdbStorage* fStorage = nullptr;
#ifdef ODB_TEST_HOOKS
  bool fAssertUnknownGroups = true;
#else
  bool fAssertUnknownGroups = false;
#endif
};

}  // namespace Vexil::Sync

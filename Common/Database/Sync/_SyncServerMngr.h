// The server half of synchronisation: one SyncServerManager per process,
// bound to the master storage. It keeps the stamp counter, gives each
// thread working on the storage a session context, walks the objects of a
// list of groups changed since a client's stamp, takes the objects of an
// incoming client transaction out of their chains and puts them back with
// the transaction's stamp, and checks the group chains: those a transaction
// changed before it commits, and all of them (with repair) at every open.
//
// Server build only.
#pragma once

#ifndef VEXIL_SERVER_BUILD
#error "the synchronisation manager exists in the server build only"
#endif

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "_OdbContext.h"
#include "_OdbEvents.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncRunStarts.h"
#include "_SyncTimeStamp.h"
#include "_events.h"
#include "Platform/_guid.h"

namespace Vexil::Odb {
class OdbStorage;
}

namespace Vexil::Sync {

class ObjectGroup;
class SyncGroupId;
class SyncObject;
class SyncServerDataRoot;
class SyncServerTimeStampData;
class SyncMovesOutLog;

// The name of the named root holding the stamp counter.
inline constexpr const char* kSyncServerRootName = "SYNC_NAMED_ROOT";
// The named root of the moves log (_SyncMovesOutLog.h).
inline constexpr const char* kSyncMovesRootName = "SYNC_MOVES_OUT";

// Stamps ordered as unsigned 64-bit numbers.
struct SyncTimeStampLess {
  bool operator()(const SyncTimeStamp& a, const SyncTimeStamp& b) const { return a.value() < b.value(); }
};
using SyncTimeStampSet = std::set<SyncTimeStamp, SyncTimeStampLess>;

// The synchronisation state of one connection, the user context of its
// thread. It also listens to the thread's commits and rollbacks on the
// master storage: what a transaction recorded ends with it.
class SyncSessionContext : public Odb::OdbUserContext, public Odb::OdbThreadHandler {
public:
  SyncSessionContext();
  ~SyncSessionContext() override;

  int onOdbSysEvent(Odb::OdbStorage* sender, int code, int reserved, Odb::OdbStorage* storage) override;

  // True when a change stamped `stamp` is news to the client: at or above
  // its stamp and not one of the stamps it listed as its own.
  bool isChangedForClient(SyncTimeStamp stamp) const;

  // True for a group the answer sends whole (the client holds none of it).
  bool isFullGroup(std::uint32_t groupId) const { return groupId == fullGroupId || followedGroups.count(groupId); }

  SyncTimeStamp clientTimeStamp;
  // The request handler's set, valid while it answers; may be null.
  const SyncTimeStampSet* skipTimeStamps = nullptr;
  std::uint32_t fullGroupId = 0;
  // Groups sent whole because an object the client holds moved into them.
  std::set<std::uint32_t> followedGroups;
  SyncTimeStamp commitTimeStamp;
  // Ids of the group records the current transaction changed.
  std::set<std::uint32_t> modifiedGroups;
  // A chain change of the transaction could not finish.
  bool chainLeftBroken = false;
  // The stored group of each object the transaction's put took out of its
  // chain: one that comes back into another group has moved.
  std::map<std::uint32_t, std::uint32_t> leftGroups;
};

// One walk over the changed objects of a list of groups.
struct ChangedObjectsIterator {
  std::int32_t index = -1;
  SyncTimeStamp clientTimeStamp;
  // Null entries are passed over; empty once the walk has ended.
  std::vector<SyncGroupId*> groups;
  bool ended = true;
  SyncObject* current = nullptr;
  SyncObject* requested = nullptr;
  std::uint32_t fullGroupId = 0;
  // Objects stamped with one of these are passed over; may be null.
  const SyncTimeStampSet* skipTimeStamps = nullptr;
  // More groups walked from their first object; may be null. Set before
  // firstChangedObject, which leaves it as it is.
  const std::set<std::uint32_t>* followedGroups = nullptr;
  // The walk lets go of no read lock it took: a caller that sends what it
  // returned keeps them until it has (then releases them itself).
  bool keepReadLocks = false;
};

class SyncServerManager : public Odb::OdbStorageEventHandler {
public:
  // Supplies the stamp of a database from before the counter existed.
  class UpgradeLegacyTimeStampEventHandler;
  class UpgradeLegacyTimeStampEventBase
      : public EventSupport::SingleEventBase<UpgradeLegacyTimeStampEventBase, UpgradeLegacyTimeStampEventHandler> {};
  using UpgradeLegacyTimeStampEvent = UpgradeLegacyTimeStampEventBase;
  class UpgradeLegacyTimeStampEventHandler : public EventSupport::EventHandler<UpgradeLegacyTimeStampEventBase> {
  public:
    // INVALID when the database holds none.
    virtual SyncTimeStamp legacyTimeStamp() = 0;
  };

  static SyncServerManager& instance();

  SyncServerManager() = default;
  ~SyncServerManager() override = default;
  SyncServerManager(const SyncServerManager&) = delete;
  SyncServerManager& operator=(const SyncServerManager&) = delete;

  // Before the storage opens: the manager then sees the open.
  void init(Odb::OdbStorage* storage);
  // Forgets the storage (after it closed).
  void shutdown();
  // Whether group bookkeeping applies to objects of this storage.
  bool manages(const Odb::OdbStorage* storage) const { return storage && storage == fStorage; }
  Odb::OdbStorage* storage() const { return fStorage; }

  int onOdbSysEvent(Odb::OdbStorage* sender, int code, int nParam, void* pParam) override;
  UpgradeLegacyTimeStampEvent& upgradeLegacyTimeStampEvent() { return fLegacyEvent; }

  // ---- session contexts ----
  void attachSessionContext();
  void detachSessionContext();
  SyncSessionContext* sessionContext() const;

  // ---- stamps ----
  // The stored counter is a ceiling: no stamp above it was ever given or
  // told. A run starts from it and raises it durably, a reserve at a time,
  // before it gives or tells a stamp above it, so no stop, killed or in
  // order, makes a stamp given or told before it be given again.
  static constexpr std::uint64_t kStampsReserved = 1024;
  // The newest stamp given.
  SyncTimeStamp currentTimeStamp();
  SyncTimeStamp newTimeStamp();
  // The stamp a fetch answers: one above every stamp given.
  SyncTimeStamp answerTimeStamp();
  Platforms::Guid restorePointId() const;
  void markDatabaseRestored(const Platforms::Guid& restorePoint);

  // ---- fetching (request 128) ----
  // Null without groups (the iterator is left as it is).
  SyncObject* firstChangedObject(ChangedObjectsIterator& iterator, SyncGroupId* const* groups, std::int32_t count,
                                 SyncTimeStamp clientTimeStamp, SyncObject* requested, std::uint32_t fullGroupId,
                                 const SyncTimeStampSet* skipTimeStamps = nullptr);
  SyncObject* nextChangedObject(ChangedObjectsIterator& iterator);
  // The newest stamp of the group; FIRST when it is empty.
  SyncTimeStamp groupTimeStamp(SyncGroupId* group);
  // The ids of every object of the group, in chain order. The group object
  // is read-locked by the caller (no member leaves or joins meanwhile);
  // the record and the members are read-locked here, the caller lets go.
  void memberIds(SyncGroupId* group, std::vector<std::uint32_t>& ids);
  // Whether the group holds a change a client with this stamp was not
  // sent: one at or above the stamp that is none of its own. Its own
  // newest change hides nothing below it (a put of objects it locked one
  // by one leaves the group's other changes unsent). The caller holds the
  // group locked: no put changes its chain while it is read. Runs of one
  // stamp are stepped over where their start is known.
  bool hasChangeNotSent(SyncGroupId* group, SyncTimeStamp clientStamp, const SyncTimeStampSet& own);

  // ---- objects that left a group ----
  // A client holding the group it left would otherwise keep its copy: no
  // walk of that group shows it any more. Kept in memory, per group (the
  // newest kMovesKeptPerGroup of each group), and in the database's moves
  // log, which the next open reads back.
  static constexpr std::size_t kMovesKeptPerGroup = 256;
  void noteMovedOut(std::uint32_t fromGroup, std::uint32_t objectId, SyncTimeStamp stamp);
  // The objects that left the group with a stamp at or above `since`. False
  // when moves from that far back are no longer known (older than the log
  // holds, or forgotten): the ids are then those known, and a fetch tells
  // the client the group's members instead.
  bool movedOutSince(std::uint32_t groupId, SyncTimeStamp since, std::vector<std::uint32_t>& ids);

  // ---- receiving (request 129) ----
  // Takes the existing objects among the ids out of their chains.
  void removeObjectsFromGroups(const std::uint32_t* ids, std::uint32_t count);
  // Chains the received objects into their groups, ascending ids per group,
  // all with one stamp.
  void addObjectsToGroups(const std::uint32_t* ids, std::uint32_t count, SyncTimeStamp stamp);
  // Write-locks what adding objects to the group writes besides them: its
  // chain record and the newest object the next run links to. Taken before
  // a put's reply starts, a lock conflict there is still answerable.
  void lockChainEnd(std::uint32_t groupId);
  // The group record id stored for an object id before a client's image
  // overwrites it; 0 for a new object or one that is no group.
  std::uint32_t storedObjectGroupId(std::uint32_t id);
  // After a received group object was stored: an existing group keeps its
  // own record (storedObjectGroupId from before) unless the received value
  // names a live record of this very group; a new group gets a new record
  // unless it names one.
  void settleReceivedGroup(SyncGroupId* group, std::uint32_t storedObjectGroupId);

  // ---- single objects (the synchronised bases) ----
  void removeObject(SyncObject* object);
  void addObject(SyncObject* object, SyncTimeStamp stamp);
  void restampObject(SyncObject* object, SyncTimeStamp stamp);
  // A chain change that could not finish (an object deleted without
  // leaving its chain): the check before the commit then stops it.
  void noteGroupLeftBroken(std::uint32_t groupId);
  // A new group record for the group object; answers its id.
  std::uint32_t createObjectGroup(SyncGroupId* group);

  // ---- integrity ----
  // Asserts every chain the calling thread's transaction changed; empties
  // the set. Runs right before a handler commits.
  void checkModifiedGroupsIntegrity();
  // All groups of the storage; with repair, rebuilds broken groups when no
  // fatal error was found. False: errors left (or a fatal one).
  bool checkGroupsIntegrity(bool quiet, bool repair);

private:
  SyncServerDataRoot* findOrCreateRoot(bool ownTransaction);
  void noteModified(ObjectGroup* group);
  ObjectGroup* writeableGroupOf(std::uint32_t groupId);
  void removeRun(SyncObject* first, SyncObject* last);
  // Makes the stored ceiling durable at `stamp` or above.
  void reserveStamps(std::uint64_t stamp);
  // At the open, in its transaction: the moves log found or made, the moves
  // of an upgrade in this open added, and what it holds remembered.
  void attachMovesLog();
  // Under the moves lock.
  void rememberMove(std::uint32_t fromGroup, std::uint32_t objectId, std::uint64_t stamp);
  // The first member of the record's chain carrying the member's stamp,
  // when a bucket start or a noted run start proves to be it; else null.
  SyncObject* firstOfStamp(ObjectGroup* record, const SyncObject* member);
  // Before the first..last run leaves the record's chain: a noted run
  // start it takes along passes to the member after it.
  void passRunStartOn(ObjectGroup* record, const SyncObject* first, const SyncObject* last);

  Odb::OdbStorage* fStorage = nullptr;
  SyncServerDataRoot* fDataRoot = nullptr;
  SyncServerTimeStampData* fTimeStampData = nullptr;
  UpgradeLegacyTimeStampEvent fLegacyEvent;
  // The context an upgrade attached, deleted once the open is done.
  bool fAttachedForUpgrade = false;
  // The newest stamp given since init, and the stored ceiling known to be
  // durable (under the stamp lock).
  std::uint64_t fIssued = 0;
  std::uint64_t fDurableCeiling = 0;
  // One thread at a time raises the ceiling.
  std::mutex fReserveLock;

  struct MovesOutOfGroup {
    // Moves stamped below this one are not known.
    std::uint64_t knownFrom = 0;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> moves;  // stamp, object id
  };
  SyncRunStarts fRunStarts;
  std::mutex fMovedOutLock;
  std::map<std::uint32_t, MovesOutOfGroup> fMovedOut;
  SyncMovesOutLog* fMovesLog = nullptr;
  // Every move stamped at or above this one was seen by this run.
  std::uint64_t fMovesKnownFrom = ~std::uint64_t(0);
};

}  // namespace Vexil::Sync

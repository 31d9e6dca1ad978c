// The server build's lock manager: read and write locks on single objects of
// one storage for the threads logged in to it. A conflicting request queues
// the thread and waits for its wake-up event (at most its lock wait time);
// before it queues, a wait cycle is looked for and refused. A released
// object goes to its waiters in arrival order (an upgrade goes first). Write
// locks last until the thread's transaction ends (unlockAll); read locks end
// at unlock or there.
//
// The storage's entry points call it inside the storage's section; the
// manager's own lock is the inner one. A waiting thread gives up one level of
// the storage's section while it waits.
#pragma once

#ifdef VEXIL_SERVER_BUILD

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "_OdbException.h"
#include "_OdbThreadLocks.h"
#include "_OdbWriteGrants.h"
#include "_hashtable.h"
#include "_synchro.h"

namespace Vexil::Odb {

class OdbStorage;
class OdbContextStorage;
class OdbThreadContext;
class OdbLockManager;

// Errors of the lock manager and of server transactions.
class OdbLockError : public OdbExceptionBase {
public:
  enum Kind : std::uint8_t {
    kWriteTimeout = 0,
    kReadTimeout = 1,
    kUpgradeRefused = 2,
    kNotInTransaction = 3,
    kDeadlock = 4,
    // A yielding reader's wait given up so that a writer's wait closes no
    // cycle: the reader lets go of what it read and starts again.
    kYielded = 5,
  };
  OdbLockError(std::uint8_t kind, const char* message, std::uint32_t objectId, std::int16_t lid, OdbStorage* storage)
      : OdbExceptionBase(message), fKind(kind), fObjectId(objectId), fLid(lid), fStorage(storage) {}

  std::uint8_t kind() const { return fKind; }
  std::uint32_t objectId() const { return fObjectId; }
  std::int16_t lid() const { return fLid; }
  OdbStorage* storage() const { return fStorage; }

private:
  std::uint8_t fKind;
  std::uint32_t fObjectId;
  std::int16_t fLid;
  OdbStorage* fStorage;
};

// One locked object: bit 15 set = write-locked by the lock id in bits 0-14;
// clear = the number of readers.
struct GlobalLockStructure {
  using Key = std::uint32_t;
  static std::uint32_t hash(Key k) { return k; }
  Key key() const { return fId; }

  std::uint32_t fId = 0;
  std::uint16_t lock = 0;
};

inline constexpr std::uint16_t kWriteLockBit = 0x8000;
inline constexpr std::uint32_t kThreadWriteBit = 0x80000000u;

// The objects one blocked thread waits for (a thread waits for one at a time),
// in the queues of one manager: a thread logged in to several storages may
// wait in any of them, and the same id names another object in each.
class WaitObjectList {
public:
  struct Entry {
    void* element;
    std::uint32_t id;
    std::uint8_t lockType;
  };
  WaitObjectList(std::uint32_t size, const OdbLockManager* manager);
  ~WaitObjectList();
  WaitObjectList(const WaitObjectList&) = delete;
  WaitObjectList& operator=(const WaitObjectList&) = delete;

  void add(void* element, std::uint32_t id, std::uint8_t lockType);
  std::uint32_t count() const { return fCount; }
  const Entry& at(std::uint32_t i) const { return fEntries[i]; }
  const OdbLockManager* manager() const { return fManager; }

private:
  Entry* fEntries;
  std::uint32_t fSize;
  const OdbLockManager* fManager;
  std::uint32_t fCount = 0;
};

// What a thread's transaction records when the manager grants a lock or
// deletes an object; the server transactions install it before any storage
// opens. Without it nothing is recorded.
struct OdbLockRecorder {
  void (*createObject)(OdbContextStorage& storage, OdbThreadContext& thread, std::uint32_t id, int idState) = nullptr;
  void (*firstModify)(OdbContextStorage& storage, OdbThreadContext& thread, std::uint32_t id) = nullptr;
  void (*deleteObject)(OdbContextStorage& storage, OdbThreadContext& thread, std::uint32_t id) = nullptr;
};
void setLockRecorder(const OdbLockRecorder& recorder);
OdbLockRecorder lockRecorder();

// The objects the calling thread holds read-locked (and not write-locked)
// in the storage, any order: what a check read, for its caller to give up.
void readLockedIds(OdbStorage& storage, std::vector<std::uint32_t>& ids);

// The objects the calling thread holds write-locked in the storage, any
// order: what its transaction created, changed or took to change. False
// when the storage keeps no locks (closed, or opened exclusively).
bool writeLockedIds(OdbStorage& storage, std::vector<std::uint32_t>& ids);

// A count that grows whenever a write lock is granted on the object (or on
// another that shares its count): unchanged between two reads, nobody took
// the object for writing in between, so it stands as committed then. 0
// when there is no storage. Reads no lock and enters no section.
std::uint64_t writeGrantsOf(OdbStorage& storage, std::uint32_t id);

// The age of the calling thread's transaction, from nextTransactionTicket
// (0: none). A wait cycle whose transactions all have one gives up the
// youngest of them, not always the one whose wait closes it: a transaction
// run again after a give-up keeps its ticket, so newer ones give way to it
// and it is not given up for ever newer ones.
void setTransactionTicket(std::uint64_t ticket);
std::uint64_t nextTransactionTicket();

// While alive, the calling thread's waits are never the ones given up for
// an older transaction: a destructor cannot fail midway, nor a reply
// without a status say busy.
class KeptWaits {
public:
  KeptWaits();
  ~KeptWaits();
  KeptWaits(const KeptWaits&) = delete;
  KeptWaits& operator=(const KeptWaits&) = delete;
};

// While alive, one of the calling thread's lock marks is set as asked; the
// mark it had comes back after.
class ThreadLockMark {
public:
  ThreadLockMark(std::uint8_t OdbThreadContext::*mark, bool on);
  ~ThreadLockMark();
  ThreadLockMark(const ThreadLockMark&) = delete;
  ThreadLockMark& operator=(const ThreadLockMark&) = delete;

private:
  std::uint8_t OdbThreadContext::*fMark;
  std::uint8_t fBefore;
};

// While alive (and `yields`), the calling thread's read waits give way to
// a writer whose wait would close a cycle through them, as long as the
// thread holds no write lock: the wait fails with OdbLockError::kYielded
// and the reader lets go of what it read and starts again.
class YieldingReader : ThreadLockMark {
public:
  explicit YieldingReader(bool yields);
};

// While alive (and `first`), the calling thread's read waits queue ahead of
// the writers waiting for the object: a fetch that let go of its write
// locks for the writers waiting on them reads without waiting behind every
// writer queued meanwhile.
class ReadsFirst : ThreadLockMark {
public:
  explicit ReadsFirst(bool first);
};

// While alive (and `checking`), the calling thread's reads are a check's,
// which it lets go of once it has judged: a read wait that stands in a
// cycle with a writer gives way (fails with OdbLockError::kYielded) even
// though the thread holds write locks, and the check lets go of what it
// read and judges again. The writer, which would otherwise be given up with
// all it wrote, takes what the check had read.
class CheckingReader : ThreadLockMark {
public:
  explicit CheckingReader(bool checking);
};

class OdbLockManager {
public:
  static constexpr std::uint8_t kRead = 1;
  static constexpr std::uint8_t kWrite = 2;
  static constexpr std::uint32_t kGlobalBuckets = 8111;
  static constexpr std::uint32_t kWaitBuckets = 113;

  struct BlockElement {
    BlockElement* next;
    BlockElement* prev;
    std::uint16_t lid : 10;
    std::uint8_t lockType : 2;
    std::uint8_t upgrade : 1;
  };

  struct ObjectBlockStructure {
    using Key = std::uint32_t;
    static std::uint32_t hash(Key k) { return k; }
    Key key() const { return fId; }
    explicit ObjectBlockStructure(std::uint32_t id) : fId(id) {}

    std::uint32_t fId;
    Heaps::HeapFixed<BlockElement> fPool;
    BlockElement* first = nullptr;
    BlockElement* last = nullptr;
  };

  // storage: whose slot in each thread names the keys; section: the storage
  // section a waiting thread gives up one level of; facade: named in errors.
  OdbLockManager(OdbContextStorage* storage, Synchro::CondCriticalSectionObject<1>* section, OdbStorage* facade);
  ~OdbLockManager();
  OdbLockManager(const OdbLockManager&) = delete;
  OdbLockManager& operator=(const OdbLockManager&) = delete;

  // Throws OdbLockError kReadTimeout or kDeadlock.
  void readLock(std::uint32_t id, OdbThreadContext& thread);
  // 1 granted, 0 refused (only without wait); throws kWriteTimeout,
  // kUpgradeRefused or kDeadlock.
  int writeLock(std::uint32_t id, OdbThreadContext& thread, bool recordCreation, int idState, bool wait);
  void unlock(std::uint32_t id, OdbThreadContext& thread);
  void unlockAll(OdbThreadContext& thread);
  // unlockAll for a commit whose changes are in memory and ordered into the
  // shared write `ticket`, not yet durable: whoever locks one of its
  // write-locked objects from now on owes that write's durability before
  // telling anything (its OdbThreadAtStorage::fDurableNeed).
  void unlockAllOrdered(OdbThreadContext& thread, std::uint64_t ticket);
  // The shared writes up to `ticket` are durable: nothing owes them.
  void durableUpTo(std::uint64_t ticket);
  void unblockAll(OdbThreadContext& thread);
  // Takes the write lock, records the deletion and fails every waiter.
  void lockForDelete(std::uint32_t id, OdbThreadContext& thread);
  // 0 none, 1 read, 2 write (the thread's own lock).
  int lockState(std::uint32_t id, OdbThreadContext& thread);
  // Whether the thread holds a write lock on some object of this storage.
  bool holdsWriteLock(OdbThreadContext& thread);
  // Whether another thread waits for an object this thread holds locked.
  bool holdsOthersUp(OdbThreadContext& thread);
  // The objects the thread holds read-locked (not write-locked), any order.
  void readLockedIds(OdbThreadContext& thread, std::vector<std::uint32_t>& ids);
  // The objects the thread holds write-locked, any order.
  void writeLockedIds(OdbThreadContext& thread, std::vector<std::uint32_t>& ids);
  // What a wait of the thread for the object meets: no cycle; a cycle the
  // thread's request is refused for; or cycles broken by giving up younger
  // waiters, where the thread's wait goes first in its queue. A request
  // that `yields` (a yielding reader's) gives up no other's transaction.
  enum class Cycle { kNone, kRefused, kGoesFirst };
  Cycle detectDeadlock(std::uint32_t id, OdbThreadContext& thread, bool yields = false);

  // Where granted write locks are counted (none: not counted).
  void countWriteGrantsIn(WriteGrantCounts* counts) { fGrantCounts = counts; }

  // For tests and diagnostics: the object's lock word (0 when free), and
  // the lock ids queued for it in queue order.
  std::uint16_t globalLockWord(std::uint32_t id);
  std::uint32_t queuedLids(std::uint32_t id, std::uint16_t* lids, std::uint32_t max);

private:
  // The objects the thread holds write-locked (written) or only read-locked.
  void lockedIds(OdbThreadContext& thread, bool written, std::vector<std::uint32_t>& ids);
  using Guard = Synchro::CondCriticalSectionBlock<1>;

  std::uint8_t slotOf(const OdbThreadContext& thread) const;
  std::uint32_t keyOf(const OdbThreadContext& thread, std::uint32_t id) const;
  ThreadLockStructure* ownEntry(const OdbThreadContext& thread, std::uint32_t id) const;
  GlobalLockStructure* newGlobal(std::uint32_t id, std::uint16_t lock);
  ThreadLockStructure* newOwnEntry(OdbThreadContext& thread, std::uint32_t id, GlobalLockStructure* global,
                                   std::int32_t counter);
  void recordWrite(OdbThreadContext& thread, std::uint32_t id, bool recordCreation, int idState);
  // Whether the thread's wait for the object would close a cycle; the
  // other waiters on it. The waits of `givingWay` count as given up.
  bool cycleThrough(std::uint32_t id, OdbThreadContext& thread, std::vector<OdbThreadContext*>& waiters,
                    const std::vector<OdbThreadContext*>& givingWay);
  // The thread's wait when it waits in this manager's queues, else null.
  const WaitObjectList* waitHere(const OdbThreadContext& thread) const;
  // Whether the thread's read waits give way in a wait cycle: a check's
  // always, a yielding reader's while it holds no write lock.
  bool readsGiveWay(OdbThreadContext& thread);
  bool yieldsToWriters(OdbThreadContext& waiter);
  // Moves the waiter's element to the front of its object's queue.
  void putFirstInQueue(OdbThreadContext& waiter);
  // Gives up a yielding reader's wait (it fails with kYielded), or an
  // outranked waiter's (kDeadlock).
  void cancelWait(OdbThreadContext& waiter, bool outranked = false);
  // The youngest of the cycle's transactions that may give way: the
  // requesting thread itself when any of them has no ticket.
  OdbThreadContext* youngestIn(const std::vector<OdbThreadContext*>& waiters, OdbThreadContext& thread);
  // Calls `visit` for each thread holding the object but `except`; stops
  // and answers true when `visit` does.
  template <class Visit>
  bool anyHolder(std::uint32_t id, const OdbThreadContext* except, Visit&& visit);
  void debugTraceLockThreadList(OdbThreadContext& thread, std::uint32_t id);
  void blockOnObject(std::uint32_t id, std::uint8_t lockType, ThreadLockStructure* own, OdbThreadContext& thread);
  // Leaves one level of the storage section, waits, re-enters; true when
  // the lock was handed over.
  bool waitForGrant(OdbThreadContext& thread);
  void wakeUpWaiters(std::uint32_t id, OdbThreadContext& releaser);
  bool threadReadyForWakeUp(OdbThreadContext& waiter);
  void prepareThreadForWakeUp(OdbThreadContext& waiter);
  // Takes the waiter's elements out of their queues and drops its list.
  void unlinkWaiter(OdbThreadContext& waiter);
  // Releases the thread's own entry on a read-locked object.
  void releaseRead(std::uint32_t id, OdbThreadContext& thread, ThreadLockStructure* own, bool wholeObject);
  // The wait was given up for a writer (kYielded) or for an older
  // transaction (kDeadlock).
  void failIfGivenUp(std::uint32_t id, OdbThreadContext& thread);
  [[noreturn]] void fail(std::uint8_t kind, const char* message, std::uint32_t id, const OdbThreadContext& thread);
  // A lock of `id` granted to the calling thread: the write it owes, for a
  // read lock also as one it read.
  void noteGranted(std::uint32_t id, OdbThreadContext& thread, bool read);

  OdbContextStorage* fStorage;
  Synchro::CondCriticalSectionObject<1>* fSection;
  OdbStorage* fFacade;
  Containers::Hashtable<GlobalLockStructure> fGlobal{kGlobalBuckets,
                                                    Containers::Hashtable<GlobalLockStructure>::Growth::kWithCount};
  Containers::Hashtable<ObjectBlockStructure> fWaits{kWaitBuckets};
  Synchro::CondCriticalSectionObject<1> fLock;
  // Objects let go by a commit not yet durable -> its shared write.
  std::mutex fOrderedLock;
  std::unordered_map<std::uint32_t, std::uint64_t> fReleasedOrdered;
  std::atomic<bool> fAnyReleasedOrdered{false};
  WriteGrantCounts* fGrantCounts = nullptr;
};

}  // namespace Vexil::Odb

#endif

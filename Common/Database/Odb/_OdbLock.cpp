/*
 * Grants, queues and releases shared read locks and exclusive write locks on a storage's object
 * ids. Each held lock has two records: one lock word per object, and an entry in the holding
 * thread's own set that points to it. A request that can't be granted at once is checked for a
 * deadlock, joins the object's queue and sleeps in waitForGrant with the outer section left. A
 * releasing thread takes the lock on a waiter's behalf before it signals, so the woken thread
 * finds the lock already held. fLock guards the lock table and the queues.
 */
#include "_OdbLock.h"

#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "_OdbContext.h"
#include "_OdbCriticalSection.h"
#include "_OdbMulti.h"
#include "_OdbRequire.h"
#include "_OdbThreadAtStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {

// One recorder serves all managers of the process. Its hooks are tested before each call, so any
// of them may be left unset.
OdbLockRecorder gRecorder;

// The diagnostic list of an object's readers stops at the number of lock ids.
constexpr unsigned kMaxChain = OdbContextManager::kLastLid - OdbContextManager::kFirstLid + 1;

WaitObjectList* waitListOf(const OdbThreadContext& thread) { return static_cast<WaitObjectList*>(thread.fWaitList); }

// For lids taken from lock words, queue elements and the log-in list. The context must still
// exist, so a thread has to give up its locks and waits before its context goes.
OdbThreadContext& contextOf(std::uint16_t lid) {
  OdbThreadContext* context = OdbContextManager::instance().findThreadContext(lid);
  ODB_REQUIRE(context != nullptr, "threadContext!=0");
  return *context;
}

}  // namespace

void setLockRecorder(const OdbLockRecorder& recorder) { gRecorder = recorder; }

OdbLockRecorder lockRecorder() { return gRecorder; }

// ---- WaitObjectList ----

WaitObjectList::WaitObjectList(std::uint32_t size, const OdbLockManager* manager)
    : fEntries(new Entry[size]), fSize(size), fManager(manager) {}

// Frees the entry array alone: the queue elements the entries point to belong to the pool of the
// object's queue.
WaitObjectList::~WaitObjectList() { delete[] fEntries; }

// The array has a fixed size and doesn't grow; an entry beyond it fails the requirement before
// anything is written.
void WaitObjectList::add(void* element, std::uint32_t id, std::uint8_t lockType) {
  const std::uint32_t index = fCount;
  ODB_REQUIRE(index < fSize, "index<size");
  fEntries[index] = Entry{element, id, lockType};
  ++fCount;
}

// ---- the manager ----

OdbLockManager::OdbLockManager(OdbContextStorage* storage, Synchro::CondCriticalSectionObject<1>* section,
                               OdbStorage* facade)
    : fStorage(storage), fSection(section), fFacade(facade) {}

OdbLockManager::~OdbLockManager() = default;

// Finds under which of a thread's slots this manager's storage is logged in; 0 means none, since
// real slots start at 1. The slot becomes part of the lock key, so a thread's locks in different
// storages can share one set.
std::uint8_t OdbLockManager::slotOf(const OdbThreadContext& thread) const {
  // The calling thread's current slot; another thread's slot table changes
  // only at its log-in and log-out (its current slot with every call).
  if (&thread == odbThreadContext()) {
    const std::uint8_t current = thread.currStorageId;
    if (current && thread.tasList[current] && thread.tasList[current]->storageImp() == fStorage) return current;
  }
  for (std::uint8_t slot = 1; slot < ODB_MAX_STORAGES_PER_THREAD; ++slot)
    if (thread.tasList[slot] && thread.tasList[slot]->storageImp() == fStorage) return slot;
  return 0;
}

// The slot takes the top 4 bits and the id the lower 28: slot 2 with id 0x123 gives 0x20000123.
// Code that walks a set undoes this with fKey >> 28 and fKey & 0x0FFFFFFF, so ids must stay below
// 0x10000000.
std::uint32_t OdbLockManager::keyOf(const OdbThreadContext& thread, std::uint32_t id) const {
  return std::uint32_t(slotOf(thread)) * 0x10000000u + id;
}

ThreadLockStructure* OdbLockManager::ownEntry(const OdbThreadContext& thread, std::uint32_t id) const {
  return thread.fLocks->find(keyOf(thread, id));
}

// Called with fLock held and only after a lookup found no entry. The first word is 1 for a first
// reader, or the writer's lid with the write bit.
GlobalLockStructure* OdbLockManager::newGlobal(std::uint32_t id, std::uint16_t lock) {
  GlobalLockStructure* global = fGlobal.insertNew(id);
  ODB_REQUIRE(global != nullptr, "globalLock!=0");
  global->fId = id;
  global->lock = lock;
  return global;
}

// The entry keeps a direct pointer to the object's global record, which the release uses without
// another lookup. The global record must therefore keep its address, and must not be removed while
// an entry still points to it.
ThreadLockStructure* OdbLockManager::newOwnEntry(OdbThreadContext& thread, std::uint32_t id,
                                                 GlobalLockStructure* global, std::int32_t counter) {
  const std::uint32_t key = keyOf(thread, id);
  ThreadLockStructure* own = thread.fLocks->insertNew(key);
  ODB_REQUIRE(own != nullptr, "threadLock!=0");
  own->fKey = key;
  own->fGlobal = global;
  own->fCounter = counter;
  return own;
}

// Does not return: callers rely on the throw to end their path, as writeLock does after a
// time-out, where no value is returned.
void OdbLockManager::fail(std::uint8_t kind, const char* message, std::uint32_t id, const OdbThreadContext& thread) {
  throw OdbLockError(kind, message, id, std::int16_t(thread.lid()), fFacade);
}

// Tells a wait given up by detectDeadlock from a plain time-out. The flag is cleared before the
// throw so that the thread's next failed wait isn't blamed on this one. With neither flag set it
// returns and the caller reports a time-out; a wait cancelled by lockForDelete ends that way too.
void OdbLockManager::failIfGivenUp(std::uint32_t id, OdbThreadContext& thread) {
  if (thread.fYielded) {
    thread.fYielded = 0;
    fail(OdbLockError::kYielded, "Read wait given up for a writer", id, thread);
  }
  if (thread.fOutranked) {
    thread.fOutranked = 0;
    fail(OdbLockError::kDeadlock, "Deadlock detected; given up for an older transaction", id, thread);
  }
}

// Runs once per object and holder, when the lock first becomes a write lock: repeated write
// requests return earlier in writeLock. For a thread that had to wait it runs in the releasing
// thread, with the waiter's context passed in.
void OdbLockManager::recordWrite(OdbThreadContext& thread, std::uint32_t id, bool recordCreation, int idState) {
  // Counted before the writer can change anything.
  if (fGrantCounts) fGrantCounts->count(id);
  // The first write lock is where the object's image is taken.
  if (recordCreation) {
    if (gRecorder.createObject) gRecorder.createObject(*fStorage, thread, id, idState);
  } else if (gRecorder.firstModify) {
    gRecorder.firstModify(*fStorage, thread, id);
  }
}

// ---- read locks ----

void OdbLockManager::readLock(std::uint32_t id, OdbThreadContext& thread) {
  const int lid = thread.lid();
  VTRACE(2, "LCK: Thread %d requested read lock on: %X", lid, unsigned(id));
  // The owner's repeated request needs no manager lock.
  if (ThreadLockStructure* own = ownEntry(thread, id)) {
    ++own->fCounter;
    VTRACE(2, "LCK: Thread %d already locked %X", lid, unsigned(id));
    return;
  }
  {
    // Held from the lookup to the queueing below. A holder releasing between the two would find no
    // one to wake, and this thread would then sleep for a lock already free. The calls below take
    // fLock again, so it has to be re-entrant.
    Guard guard(fLock);
    GlobalLockStructure* global = fGlobal.find(id);
    if (!global) {
      newOwnEntry(thread, id, newGlobal(id, 1), 1);
      noteGranted(id, thread, true);
      VTRACE(2, "LCK: locking success! Thread %d -> id%X", lid, unsigned(id));
      return;
    }
    // A read-locked object is shared without a look at its queue, so a new reader passes writers
    // that already wait. Readers therefore queue only behind a write lock.
    if (!(global->lock & kWriteLockBit)) {
      newOwnEntry(thread, id, global, 1);
      ++global->lock;
      noteGranted(id, thread, true);
      VTRACE(2, "LCK: Thread %d granted read lock on: %X in sharing mode.", lid, unsigned(id));
      return;
    }
    VTRACE(1, "LCK: Thread %d can't read lock object: %X (write locked by %d thread). Will block.", lid, unsigned(id),
           int(global->lock & 0x7FFF));
    // A yielding reader that would close a cycle itself lets go instead.
    const bool yields = readsGiveWay(thread);
    // Checked before the thread is queued, so a refusal leaves no queue element to take back.
    const Cycle cycle = detectDeadlock(id, thread, yields);
    if (cycle == Cycle::kRefused) {
      if (yields) fail(OdbLockError::kYielded, "Read wait given up for a writer", id, thread);
      fail(OdbLockError::kDeadlock, "Deadlock detected", id, thread);
    }
    blockOnObject(id, kRead, nullptr, thread);
    if (cycle == Cycle::kGoesFirst) putFirstInQueue(thread);
  }
  // On success the lock word and this thread's entry were already written by the releasing thread,
  // so nothing is taken here.
  if (waitForGrant(thread)) {
    noteGranted(id, thread, true);
    return;
  }
  // After a time-out the thread is still queued and must be taken out, or a later release would
  // hand it a lock it no longer waits for. After a cancelled wait the list is already gone and
  // this does nothing.
  unblockAll(thread);
  failIfGivenUp(id, thread);
  VTRACE(1, "LCK: Thread %d canceled read lock blocking on Object:%X by timeout.", lid, unsigned(id));
  fail(OdbLockError::kReadTimeout, "Read lock blocking timeout", id, thread);
}

// ---- write locks ----

int OdbLockManager::writeLock(std::uint32_t id, OdbThreadContext& thread, bool recordCreation, int idState,
                              bool wait) {
  const int lid = thread.lid();
  VTRACE(2, "LCK: WriteLock Thread %d -> id%X", lid, unsigned(id));
  // Looked up without fLock: others change this thread's set only on its behalf while it waits,
  // and it isn't waiting here.
  ThreadLockStructure* own = ownEntry(thread, id);
  if (own && (own->fCounter & std::int32_t(kThreadWriteBit))) {
    ++own->fCounter;
    VTRACE(2, "LCK: self locked Thread %d -> id%X", lid, unsigned(id));
    return 1;
  }
  {
    Guard guard(fLock);
    GlobalLockStructure* global = fGlobal.find(id);
    if (own) {
      // An upgrade of the thread's own read lock.
      ODB_REQUIRE(global != nullptr, "globalLock!=0");
      // A count of 1 is this thread's own read lock, so no other reader is left and the upgrade
      // can happen in place.
      if (global->lock < 2) {
        global->lock = std::uint16_t(lid | kWriteLockBit);
        // Sets the write bit and counts this request in one addition: a read counter of 1 becomes
        // 0x80000002.
        own->fCounter = std::int32_t(std::uint32_t(own->fCounter) + 0x80000001u);
        recordWrite(thread, id, recordCreation, idState);
        noteGranted(id, thread, false);
        return 1;
      }
      // Without wait the refusal comes before the deadlock check and the queueing, so nothing has
      // changed when 0 is returned. The hand-over depends on this: it must not put the releasing
      // thread to sleep.
      if (!wait) return 0;
      VTRACE(1, "LCK: Thread %d can't upgrade immediately lock object: %X. Will block.", lid, unsigned(id));
      debugTraceLockThreadList(thread, id);
      const Cycle cycle = detectDeadlock(id, thread);
      if (cycle == Cycle::kRefused) fail(OdbLockError::kDeadlock, "Deadlock detected", id, thread);
      // Passing the own entry marks the element as an upgrade, which goes to the front of the
      // queue. The read lock stays held while the thread waits.
      blockOnObject(id, kWrite, own, thread);
      if (cycle == Cycle::kGoesFirst) putFirstInQueue(thread);
    } else if (global) {
      if (!wait) return 0;
      VTRACE(1, "LCK: Thread %d can't write lock immediately object: %X.Will block.", lid, unsigned(id));
      debugTraceLockThreadList(thread, id);
      const Cycle cycle = detectDeadlock(id, thread);
      if (cycle == Cycle::kRefused) fail(OdbLockError::kDeadlock, "Deadlock detected", id, thread);
      blockOnObject(id, kWrite, nullptr, thread);
      if (cycle == Cycle::kGoesFirst) putFirstInQueue(thread);
    } else {
      // No global record means no holder at all, so the lock is new. For lid 5 the word is 0x8005,
      // and the thread's counter starts at 1 with the write bit set.
      newOwnEntry(thread, id, newGlobal(id, std::uint16_t(lid | kWriteLockBit)), std::int32_t(kThreadWriteBit | 1u));
      recordWrite(thread, id, recordCreation, idState);
      noteGranted(id, thread, false);
      return 1;
    }
  }
  if (waitForGrant(thread)) {
    noteGranted(id, thread, false);
    return 1;
  }
  unblockAll(thread);
  failIfGivenUp(id, thread);
  VTRACE(1, "LCK: Thread %d canceled write lock blocking on Object:%X by timeout.", lid, unsigned(id));
  fail(OdbLockError::kWriteTimeout, "Write lock blocking timeout", id, thread);
}

// ---- waiting ----

bool OdbLockManager::waitForGrant(OdbThreadContext& thread) {
  // Called with fLock free and the outer section held. The section is left during the sleep
  // because other threads may need it to reach the release that ends this wait. It is entered
  // again before fLock is taken, which keeps the order section first, fLock second.
  VTRACE_GROUP(csoTraceGroup(), 1, "CSO leave: %p, counter=%d", static_cast<void*>(fSection), fSection->lockCount());
  fSection->leave();
  // The event stays set from a hand-over made before this wait started.
  thread.fEvent->wait(int(thread.fLockWaitTime));
  fSection->enter();
  VTRACE_GROUP(csoTraceGroup(), 1, "CSO enter: %p, counter=%d", static_cast<void*>(fSection), fSection->lockCount());
  // Granted when the releasing thread took the lock for this one: it then
  // dropped the wait list. A time-out or a deletion leaves no grant.
  Guard guard(fLock);
  // The state decides, not the result of the event's wait: a hand-over that arrives just after the
  // time-out but before the guard still counts as a grant. A time-out leaves the wait list in
  // place, and a cancelled wait drops the list but sets fWaitCancelled.
  const bool granted = thread.fWaitList == nullptr && !thread.fWaitCancelled;
  thread.fWaitCancelled = 0;
  return granted;
}

void OdbLockManager::blockOnObject(std::uint32_t id, std::uint8_t lockType, ThreadLockStructure* own,
                                   OdbThreadContext& thread) {
  // Queues the thread under fLock. The order is at most one upgrade at the front, then the other
  // requests as they came, except that a thread with fReadsFirst puts its reads ahead of the
  // writers.
  ObjectBlockStructure* block = fWaits.find(id);
  if (!block) block = fWaits.insertNew(id, id);
  BlockElement* element = block->fPool.alloc();
  element->next = nullptr;
  element->prev = nullptr;
  element->lid = thread.lid() & 0x3FF;
  element->lockType = lockType & 3;
  element->upgrade = own != nullptr;
  if (!block->first) {
    block->first = block->last = element;
  } else if (lockType == kWrite && own) {
    // Two upgrades of one object can't both succeed, since each waits for the other's read lock to
    // go. The second is refused and its element returned to the pool before the throw; the queue
    // and the thread's wait list are still untouched.
    if (block->first->upgrade) {
      const int promised = block->first->lid;
      block->fPool.free(element);
      VTRACE(1, "LCK: Thread %d rejected upgrade lock on Object:%X. Promissed to thread %d", int(thread.lid()),
             unsigned(id), promised);
      fail(OdbLockError::kUpgradeRefused, "Can't upgrade lock", id, thread);
    }
    element->next = block->first;
    block->first->prev = element;
    block->first = element;
  } else if (lockType == kRead && thread.fReadsFirst) {
    // Behind an upgrade and the readers at the front, ahead of the writers.
    BlockElement* after = nullptr;
    // With the queue upgrade, read, write, read the new element goes behind the first read. If a
    // writer is at the front, nothing is passed over and the element becomes the first.
    for (BlockElement* e = block->first; e && (e->upgrade || e->lockType == kRead); e = e->next) after = e;
    element->prev = after;
    element->next = after ? after->next : block->first;
    if (element->next)
      element->next->prev = element;
    else
      block->last = element;
    if (after)
      after->next = element;
    else
      block->first = element;
  } else {
    element->prev = block->last;
    block->last->next = element;
    block->last = element;
  }
  // A hand-over from here on sets the event again.
  thread.fEvent->reset();
  thread.fWaitCancelled = 0;
  // One entry is enough because a thread waits for one object at a time. The list records this
  // manager, so that another storage's manager can tell the wait isn't in its queues.
  if (!thread.fWaitList) thread.fWaitList = new WaitObjectList(1, this);
  waitListOf(thread)->add(element, id, lockType);
}

// ---- deadlocks ----

template <class Visit>
bool OdbLockManager::anyHolder(std::uint32_t id, const OdbThreadContext* except, Visit&& visit) {
  // Visits the threads that hold the object until a visit returns true. A writer is named in the
  // lock word, but readers are only counted there, so they are found by looking for the object in
  // every logged-in thread's set. The caller must hold fLock and the contexts lock for that.
  const GlobalLockStructure* global = fGlobal.find(id);
  if (!global) return false;
  if (global->lock & kWriteLockBit) {
    OdbThreadContext& owner = contextOf(global->lock & 0x7FFF);
    return &owner != except && visit(owner);
  }
  const OdbContextManager& manager = OdbContextManager::instance();
  for (std::uint16_t lid = manager.firstLid(); lid; lid = manager.nextLid(lid)) {
    OdbThreadContext& reader = contextOf(lid);
    if (&reader != except && ownEntry(reader, id) && visit(reader)) return true;
  }
  return false;
}

// The wait-for graph is walked from the object's holders: a cycle when one
// of them, however far along, waits for something this thread holds. Each
// thread is followed once. A waiter's own read lock on the object it waits
// to upgrade is no edge: an upgrade waits only for the other readers.
// A cycle through a yielding reader is broken by giving up that reader's
// wait (it reads again and loses nothing). Any other cycle gives up its
// youngest transaction: this thread's request, or another's wait. Always
// refusing the request that closes the cycle gave up the same transaction
// again and again while newer ones kept closing cycles with it (a
// check-out among a team's bookings on the same groups). Waits are given
// up only once no cycle is left without them: a request refused anyway
// sends none of them back.
OdbLockManager::Cycle OdbLockManager::detectDeadlock(std::uint32_t id, OdbThreadContext& thread, bool yields) {
  // The contexts lock is taken after fLock, here and in debugTraceLockThreadList; the reverse
  // order elsewhere could block both sides.
  Guard guard(fLock);
  Synchro::CondCriticalSectionBlock<1> contexts(OdbContextManager::instance().contextsLock());
  std::vector<OdbThreadContext*> waiters;
  std::vector<OdbThreadContext*> givingWay;
  std::vector<OdbThreadContext*> outranked;
  bool goesFirst = false;
  // Each pass names one more waiter to give way, and the next search ignores that waiter's waits.
  // So every pass removes a cycle and the loop ends.
  while (cycleThrough(id, thread, waiters, givingWay)) {
    const auto yielding = std::find_if(waiters.begin(), waiters.end(),
                                       [this](OdbThreadContext* waiter) { return yieldsToWriters(*waiter); });
    if (yielding != waiters.end()) {
      givingWay.push_back(*yielding);
      continue;
    }
    // A yielding reader asking loses nothing by reading again: no writer's
    // transaction is given up for it, however young.
    OdbThreadContext* youngest = yields ? &thread : youngestIn(waiters, thread);
    if (youngest == &thread) {
      putFirstInQueue(*waiters.front());
      return Cycle::kRefused;
    }
    givingWay.push_back(youngest);
    outranked.push_back(youngest);
    // Whoever waits for the given-up transaction's object takes it next.
    const auto at = std::find(waiters.begin(), waiters.end(), youngest);
    if (at + 1 != waiters.end())
      putFirstInQueue(**(at + 1));
    else
      goesFirst = true;
  }
  // The cancellation runs after the search is over, with fLock held throughout, so the waiters
  // judged above are still queued as they were seen.
  for (OdbThreadContext* waiter : givingWay) {
    const bool older = std::find(outranked.begin(), outranked.end(), waiter) != outranked.end();
    VTRACE(1, "LCK: Thread %d gives up its wait for %s %d", int(waiter->lid()),
           older ? "the older transaction of" : "writer", int(thread.lid()));
    cancelWait(*waiter, older);
  }
  return goesFirst ? Cycle::kGoesFirst : Cycle::kNone;
}

// A higher ticket means a younger transaction. Without a ticket (0) on either side ages can't be
// compared and the asking thread is chosen. Waiters with fKeptWaits are passed over: with ticket
// 10 asking and waiters 12 and 15, the 15 kept, the result is the 12. With waiters 4 and 7 it is
// the asking thread.
OdbThreadContext* OdbLockManager::youngestIn(const std::vector<OdbThreadContext*>& waiters,
                                            OdbThreadContext& thread) {
  OdbThreadContext* youngest = &thread;
  for (OdbThreadContext* waiter : waiters) {
    if (waiter->fTransactionTicket == 0 || thread.fTransactionTicket == 0) return &thread;
    if (!waiter->fKeptWaits && waiter->fTransactionTicket > youngest->fTransactionTicket) youngest = waiter;
  }
  return youngest;
}

// The refused thread's transaction is given up and lets go of the object
// the cycle's nearest waiter waits for: that waiter goes first for it.
// Others queued for the object ahead of it would each take it, meet the
// same waiter's lock and be given up in turn, a convoy of give-ups behind
// one transaction. An upgrade at the front keeps its place.
void OdbLockManager::putFirstInQueue(OdbThreadContext& waiter) {
  const WaitObjectList* list = waitHere(waiter);
  if (!list || list->count() == 0) return;
  ObjectBlockStructure* block = fWaits.find(list->at(0).id);
  auto* element = static_cast<BlockElement*>(list->at(0).element);
  if (!block || block->first == element) return;
  BlockElement* after = block->first->upgrade ? block->first : nullptr;
  if (after && after->next == element) return;
  // The element is neither the first nor right behind the upgrade, as both cases returned above.
  // So it has a predecessor, and there is an element to put it in front of once it is unlinked.
  element->prev->next = element->next;
  if (element->next)
    element->next->prev = element->prev;
  else
    block->last = element->prev;
  BlockElement* before = after ? after->next : block->first;
  element->prev = after;
  element->next = before;
  before->prev = element;
  if (after)
    after->next = element;
  else
    block->first = element;
}

// The waiter leaves the queue at once, so that no release can hand it the lock before it wakes.
// Its flags are set before the event, and failIfGivenUp later turns them into the matching error
// in the waiter's own thread.
void OdbLockManager::cancelWait(OdbThreadContext& waiter, bool outranked) {
  unlinkWaiter(waiter);
  waiter.fWaitCancelled = 1;
  if (outranked)
    waiter.fOutranked = 1;
  else
    waiter.fYielded = 1;
  waiter.fEvent->cancel();
}

// A checking thread's reads give way in any case. A thread with fYieldsToWriters gives way only
// while it has written nothing in this storage, because giving up would then cost it more than a
// repeated read.
bool OdbLockManager::readsGiveWay(OdbThreadContext& thread) {
  return thread.fChecking || (thread.fYieldsToWriters && !holdsWriteLock(thread));
}

// True for a thread queued here whose waits are all reads. The flags and the list are tested
// first, since readsGiveWay may have to walk the thread's whole lock set.
bool OdbLockManager::yieldsToWriters(OdbThreadContext& waiter) {
  const WaitObjectList* list = waitHere(waiter);
  if (!(waiter.fYieldsToWriters || waiter.fChecking) || !list) return false;
  for (std::uint32_t i = 0; i < list->count(); ++i)
    if (list->at(i).lockType != kRead) return false;
  return readsGiveWay(waiter);
}

const WaitObjectList* OdbLockManager::waitHere(const OdbThreadContext& thread) const {
  const WaitObjectList* list = waitListOf(thread);
  return list && list->manager() == this ? list : nullptr;
}

// A depth-first walk with its own stack of (object, waiter) pairs, starting from the request as if
// it were already queued. cameFrom serves twice: it marks the threads already followed, and it
// holds the lid that led to each one, from which the path is read back when a cycle closes.
bool OdbLockManager::cycleThrough(std::uint32_t id, OdbThreadContext& thread,
                                  std::vector<OdbThreadContext*>& waiters,
                                  const std::vector<OdbThreadContext*>& givingWay) {
  constexpr std::uint16_t kNone = 0xFFFF;
  std::array<std::uint16_t, OdbContextManager::kLastLid + 1> cameFrom;
  cameFrom.fill(kNone);
  std::vector<std::pair<std::uint32_t, OdbThreadContext*>> waits{{id, &thread}};
  waiters.clear();
  while (!waits.empty()) {
    const auto [object, waiter] = waits.back();
    waits.pop_back();
    const bool closes = anyHolder(object, waiter, [&](OdbThreadContext& holder) {
      if (&holder == &thread) {
        VTRACE(1, "LCK: DEADLOCK Detected! Object %X locked by current thread", unsigned(object));
        // Back along the waits that led here.
        for (OdbThreadContext* on = waiter; on != &thread; on = &contextOf(cameFrom[on->lid()]))
          waiters.push_back(on);
        return true;
      }
      const std::uint16_t lid = holder.lid();
      if (lid > OdbContextManager::kLastLid || cameFrom[lid] != kNone) return false;
      cameFrom[lid] = waiter->lid();
      // A wait in another storage's queues is that storage's to judge; a
      // reader giving way waits no more.
      const bool givesWay = std::find(givingWay.begin(), givingWay.end(), &holder) != givingWay.end();
      const WaitObjectList* list = givesWay ? nullptr : waitHere(holder);
      for (std::uint32_t i = 0; list && i < list->count(); ++i) {
        VTRACE(2, "LCK: Thread %d blocked on object %X", int(lid), unsigned(list->at(i).id));
        waits.emplace_back(list->at(i).id, &holder);
      }
      return false;
    });
    if (closes) return true;
  }
  return false;
}

void OdbLockManager::debugTraceLockThreadList(OdbThreadContext& thread, std::uint32_t id) {
  // Tested first because the list costs a lookup in every logged-in thread's set.
  if (vexilDbgGroup.getLevel() < 1) return;
  static_cast<void>(thread);
  Synchro::CondCriticalSectionBlock<1> contexts(OdbContextManager::instance().contextsLock());
  const OdbContextManager& manager = OdbContextManager::instance();
  unsigned listed = 0;
  for (std::uint16_t lid = manager.firstLid(); lid && listed < kMaxChain; lid = manager.nextLid(lid)) {
    OdbThreadContext& reader = contextOf(lid);
    if (!ownEntry(reader, id)) continue;
    ++listed;
    VTRACE(1, "LCK: Object %X read locked by thread %d", unsigned(id), int(lid));
  }
}

// ---- releasing ----

void OdbLockManager::releaseRead(std::uint32_t id, OdbThreadContext& thread, ThreadLockStructure* own,
                                 bool wholeObject) {
  // Releases one holder, whether it read or wrote. Pointer and key are copied first, since the
  // entry they come from is removed below.
  GlobalLockStructure* global = own->fGlobal;
  const std::uint32_t key = own->fKey;
  const bool written = (global->lock & kWriteLockBit) != 0;
  if (!written) --global->lock;
  thread.fLocks->remove(key);
  // A writer is the sole holder, and a count of 0 means the last reader has gone. Either way no
  // entry points to the global record any more, and it can be removed before the waiters are
  // looked at.
  if (written || global->lock == 0) {
    const bool removed = fGlobal.remove(id);
    ODB_REQUIRE(removed, "removed");
    if (wholeObject) VTRACE(2, "LCK: %X all locks freed", unsigned(id));
    wakeUpWaiters(id, thread);
  } else if (global->lock == 1) {
    VTRACE(2, "LCK: %X still read locked by one thread. Searching thread for upgrade.", unsigned(id));
    wakeUpWaiters(id, thread);
  }
}

void OdbLockManager::unlock(std::uint32_t id, OdbThreadContext& thread) {
  Guard guard(fLock);
  const int lid = thread.lid();
  VTRACE(2, "LCK: Unlock Thread %d -> id%X", lid, unsigned(id));
  ThreadLockStructure* own = ownEntry(thread, id);
  ODB_REQUIRE_MSG(own != nullptr, "threadLock!=0", "Unlock object that not locked");
  // Write locks are released by unlockAll, not one by one; here the entry and its counter stay as
  // they are.
  if (own->fCounter & std::int32_t(kThreadWriteBit)) {
    VTRACE(1, "LCK: Unlock Thread %d -> id%X ignored because write locked!", lid, unsigned(id));
    return;
  }
  --own->fCounter;
  const GlobalLockStructure* global = own->fGlobal;
  ODB_REQUIRE(!(global->lock & kWriteLockBit) && !(own->fCounter & std::int32_t(kThreadWriteBit)),
              "(globalLock->lock & 0x8000) && (threadLock->counter & 0x80000000) || !(globalLock->lock & 0x8000) && "
              "!(threadLock->counter & 0x80000000)");
  releaseRead(id, thread, own, false);
}

void OdbLockManager::unlockAll(OdbThreadContext& thread) {
  Guard guard(fLock);
  // A thread still queued could be handed a new lock after this walk had passed, and would then
  // keep it.
  ODB_REQUIRE(thread.fWaitList == nullptr, "threadContext->waitObjectList==0");
  VTRACE(2, "LCK: unlockAll(), thread %d", int(thread.lid()));
  const std::uint32_t slot = slotOf(thread);
  ThreadLockSet& locks = *thread.fLocks;
  for (ThreadLockStructure* own = locks.first(); own;) {
    // Fetched before the release, which removes the current entry from the set. The hand-overs
    // made on the way change the waiters' sets, not this one.
    ThreadLockStructure* next = locks.next(own);
    if ((own->fKey >> 28) == slot) {
      const std::uint32_t id = own->fKey & 0x0FFFFFFFu;
      VTRACE(2, "LCK: Unlocking id=%X ...,", unsigned(id));
      const GlobalLockStructure* global = own->fGlobal;
      if (global->lock & kWriteLockBit) {
        ODB_REQUIRE((global->lock - kWriteLockBit) == thread.lid(), "(globalLock->lock - 0x8000)==threadContext->lid()");
      } else {
        VTRACE(2, "LCK: %X was read locked, counter=%d,", unsigned(id), int(own->fCounter));
      }
      releaseRead(id, thread, own, true);
    }
    own = next;
  }
}

// Releases a thread's locks but first lists the objects it wrote under the given ticket, so that
// noteGranted can tell the next holders what they depend on. An object already listed gets the new
// ticket. fOrderedLock is taken inside fLock.
void OdbLockManager::unlockAllOrdered(OdbThreadContext& thread, std::uint64_t ticket) {
  {
    Guard guard(fLock);
    const std::uint32_t slot = slotOf(thread);
    ThreadLockSet& locks = *thread.fLocks;
    std::lock_guard ordered(fOrderedLock);
    // Named before any of them goes: a waiter handed one finds it here.
    for (ThreadLockStructure* own = locks.first(); own; own = locks.next(own))
      if ((own->fKey >> 28) == slot && (own->fGlobal->lock & kWriteLockBit))
        fReleasedOrdered[own->fKey & 0x0FFFFFFFu] = ticket;
    fAnyReleasedOrdered.store(!fReleasedOrdered.empty(), std::memory_order_release);
  }
  unlockAll(thread);
}

// Drops the objects whose ticket is reached: with tickets 5 and 8 listed, a call with 6 removes
// the first and keeps the second. The flag is updated under the same lock, so later grants can
// skip the lookup once the list is empty.
void OdbLockManager::durableUpTo(std::uint64_t ticket) {
  if (!fAnyReleasedOrdered.load(std::memory_order_acquire)) return;
  std::lock_guard ordered(fOrderedLock);
  for (auto it = fReleasedOrdered.begin(); it != fReleasedOrdered.end();)
    it = it->second <= ticket ? fReleasedOrdered.erase(it) : std::next(it);
  fAnyReleasedOrdered.store(!fReleasedOrdered.empty(), std::memory_order_release);
}

// Called at each new grant; if the object is listed, the thread's need at this storage rises to
// the object's ticket. A need of 5 becomes 7 for ticket 7, while a need of 9 stays. Reads are also
// kept one by one with their ids up to kReadOwedKept, and beyond that only their highest ticket is
// kept.
void OdbLockManager::noteGranted(std::uint32_t id, OdbThreadContext& thread, bool read) {
  if (!fAnyReleasedOrdered.load(std::memory_order_acquire)) return;
  std::uint64_t ticket = 0;
  {
    std::lock_guard ordered(fOrderedLock);
    const auto it = fReleasedOrdered.find(id);
    if (it == fReleasedOrdered.end()) return;
    ticket = it->second;
  }
  if (OdbThreadAtStorage* tas = thread.tasAt(slotOf(thread))) {
    if (tas->fDurableNeed < ticket) tas->fDurableNeed = ticket;
    if (!read) return;
    if (tas->fReadOwed.size() < OdbThreadAtStorage::kReadOwedKept)
      tas->fReadOwed.emplace_back(id, ticket);
    else if (tas->fDurableNeedRead < ticket)
      tas->fDurableNeedRead = ticket;
  }
}

// ---- hand-over ----

void OdbLockManager::wakeUpWaiters(std::uint32_t id, OdbThreadContext& releaser) {
  ObjectBlockStructure* block = fWaits.find(id);
  if (!block) return;
  // Hands the object over from the front and stops at the first waiter that can't have it, so no
  // one is passed over. After a writer's release with read, read, write queued, both readers get
  // it, the count is 2 and the writer stays queued.
  for (BlockElement* element = block->first; element;) {
    OdbThreadContext& waiter = contextOf(element->lid);
    ODB_REQUIRE(slotOf(waiter) != 0 && slotOf(releaser) != 0,
                "currentContext->currentStorage() == threadContext->currentStorage()");
    // The queue may go with the hand-over; its next element stays.
    BlockElement* next = element->next;
    if (!threadReadyForWakeUp(waiter)) break;
    VTRACE(1, "LCK: found thread %d for wake up.", int(waiter.lid()));
    // The lock must be taken before the signal, and before the next waiter is judged, because that
    // judgement reads the lock word changed here.
    prepareThreadForWakeUp(waiter);
    waiter.fEvent->signal();
    element = next;
  }
}

// Judges by the lock word as it stands now. An object without a global record is free for either
// kind of request. A write request on a read-locked object passes only if the count is 1 and that
// reader is the waiter itself.
bool OdbLockManager::threadReadyForWakeUp(OdbThreadContext& waiter) {
  const WaitObjectList* list = waitListOf(waiter);
  ODB_REQUIRE(list != nullptr, "threadContext->waitObjectList != 0");
  for (std::uint32_t i = 0; i < list->count(); ++i) {
    const WaitObjectList::Entry& entry = list->at(i);
    const GlobalLockStructure* global = fGlobal.find(entry.id);
    if (!global) continue;
    if (global->lock & kWriteLockBit) return false;
    // A reader shares the object with the readers handed it before; a
    // writer takes it only as its own last reader (an upgrade).
    if (entry.lockType == kRead) continue;
    if (global->lock > 1 || !ownEntry(waiter, entry.id)) return false;
  }
  return true;
}

// Takes a thread out of the queues and deletes its wait list, which for the waiting thread also
// means that the wait is over. A sole element takes the whole queue with it, so the presence of a
// queue in fWaits means that someone is waiting. Does nothing for a thread that isn't waiting.
void OdbLockManager::unlinkWaiter(OdbThreadContext& waiter) {
  WaitObjectList* list = waitListOf(waiter);
  if (!list) return;
  for (std::uint32_t i = 0; i < list->count(); ++i) {
    const WaitObjectList::Entry& entry = list->at(i);
    ObjectBlockStructure* block = fWaits.find(entry.id);
    ODB_REQUIRE(block != nullptr, "blockStructure!=0");
    auto* element = static_cast<BlockElement*>(entry.element);
    if (block->first == block->last) {
      ODB_REQUIRE(block->first == element, "blockStructure->first == blockElem");
      fWaits.remove(entry.id);
      continue;
    }
    if (element->prev) element->prev->next = element->next;
    if (element->next) element->next->prev = element->prev;
    if (block->first == element) block->first = element->next;
    if (block->last == element) block->last = element->prev;
    block->fPool.free(element);
  }
  delete list;
  waiter.fWaitList = nullptr;
}

void OdbLockManager::prepareThreadForWakeUp(OdbThreadContext& waiter) {
  const WaitObjectList* list = waitListOf(waiter);
  // Copied first: the list goes with the unlinking.
  WaitObjectList::Entry entries[1];
  const std::uint32_t n = list->count() < 1 ? list->count() : 1;
  for (std::uint32_t i = 0; i < n; ++i) entries[i] = list->at(i);
  unlinkWaiter(waiter);
  // The lock is taken on the waiter's behalf; a first write records into
  // the waiter's transaction.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (entries[i].lockType == kRead) {
      readLock(entries[i].id, waiter);
    } else {
      // No creation is recorded here, so a new writer that had to wait is recorded through
      // firstModify. The call passes no wait, because it runs in the releasing thread;
      // threadReadyForWakeUp has already made sure that it is granted.
      const int granted = writeLock(entries[i].id, waiter, false, 4, false);
      ODB_REQUIRE(granted == 1, "granted");
    }
  }
}

void OdbLockManager::unblockAll(OdbThreadContext& thread) {
  Guard guard(fLock);
  unlinkWaiter(thread);
}

// ---- deletion and state ----

void OdbLockManager::lockForDelete(std::uint32_t id, OdbThreadContext& thread) {
  // May wait and throw like any other write request, and then nothing is recorded as deleted. Once
  // it returns, the thread holds the object for writing.
  writeLock(id, thread, false, 4, true);
  Guard guard(fLock);
  if (gRecorder.deleteObject) gRecorder.deleteObject(*fStorage, thread, id);
  // Everyone queued for the object fails at once.
  while (ObjectBlockStructure* block = fWaits.find(id)) {
    OdbThreadContext& waiter = contextOf(block->first->lid);
    // Removes the front element each time; with the last one the queue itself goes and the loop
    // ends.
    unlinkWaiter(waiter);
    waiter.fWaitCancelled = 1;
    waiter.fEvent->cancel();
  }
}

// 0 when the thread has no lock on the object, 1 for a read lock and 2 for a write lock.
int OdbLockManager::lockState(std::uint32_t id, OdbThreadContext& thread) {
  Guard guard(fLock);
  const ThreadLockStructure* own = ownEntry(thread, id);
  if (!own) return 0;
  return (own->fCounter & std::int32_t(kThreadWriteBit)) ? 2 : 1;
}

bool OdbLockManager::holdsWriteLock(OdbThreadContext& thread) {
  Guard guard(fLock);
  const std::uint32_t slot = slotOf(thread);
  if (slot == 0 || !thread.fLocks) return false;
  ThreadLockSet& locks = *thread.fLocks;
  for (ThreadLockStructure* own = locks.first(); own; own = locks.next(own))
    if ((own->fKey >> 28) == slot && (own->fCounter & std::int32_t(kThreadWriteBit))) return true;
  return false;
}

// Looks for a queue on any object the thread has locked in this storage. The thread's own queued
// upgrade counts as well, since it waits in the queue of an object it reads.
bool OdbLockManager::holdsOthersUp(OdbThreadContext& thread) {
  Guard guard(fLock);
  const std::uint32_t slot = slotOf(thread);
  if (slot == 0 || !thread.fLocks) return false;
  ThreadLockSet& locks = *thread.fLocks;
  for (ThreadLockStructure* own = locks.first(); own; own = locks.next(own))
    if ((own->fKey >> 28) == slot && fWaits.find(own->fKey & 0x0FFFFFFFu)) return true;
  return false;
}

// The list is cleared first, so a thread without a slot here or without a lock set gives an empty
// result and not the caller's old ids. An upgraded lock counts as written and not as read.
void OdbLockManager::lockedIds(OdbThreadContext& thread, bool written, std::vector<std::uint32_t>& ids) {
  Guard guard(fLock);
  ids.clear();
  const std::uint32_t slot = slotOf(thread);
  if (slot == 0 || !thread.fLocks) return;
  ThreadLockSet& locks = *thread.fLocks;
  for (ThreadLockStructure* own = locks.first(); own; own = locks.next(own))
    if ((own->fKey >> 28) == slot && ((own->fCounter & std::int32_t(kThreadWriteBit)) != 0) == written)
      ids.push_back(own->fKey & 0x0FFFFFFFu);
}

void OdbLockManager::readLockedIds(OdbThreadContext& thread, std::vector<std::uint32_t>& ids) {
  lockedIds(thread, false, ids);
}

void OdbLockManager::writeLockedIds(OdbThreadContext& thread, std::vector<std::uint32_t>& ids) {
  lockedIds(thread, true, ids);
}

// 0 for a free object, the number of readers, or the writer's lid with the top bit: 3 for three
// readers, 0x8005 when thread 5 writes.
std::uint16_t OdbLockManager::globalLockWord(std::uint32_t id) {
  Guard guard(fLock);
  const GlobalLockStructure* global = fGlobal.find(id);
  return global ? global->lock : 0;
}

// Lids come in queue order. The result is the full length of the queue even if it exceeds max:
// with five waiting and max 3, three lids are stored and 5 is returned.
std::uint32_t OdbLockManager::queuedLids(std::uint32_t id, std::uint16_t* lids, std::uint32_t max) {
  Guard guard(fLock);
  const ObjectBlockStructure* block = fWaits.find(id);
  std::uint32_t n = 0;
  for (const BlockElement* e = block ? block->first : nullptr; e; e = e->next) {
    if (n < max) lids[n] = e->lid;
    ++n;
  }
  return n;
}

}  // namespace Vexil::Odb

#endif

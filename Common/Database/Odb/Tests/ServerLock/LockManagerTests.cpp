// The lock manager through the server storage's entry points: shared and
// exclusive locks, queues and hand-over, deadlocks, time-outs, deletion,
// waits without waiting, the exclusive mode and what write locks record.
#include <gtest/gtest.h>

#include <optional>

#include "ServerLockSupport.h"
#include "_OdbContext.h"

using namespace ServerLockTest;

namespace {

constexpr std::uint16_t kWrite = 0x8000;

class Locks : public ::testing::Test {
protected:
  MasterStorage master{4};
  OdbStorage& storage = master.storage();
  std::uint32_t x = master.id(0);
  std::uint32_t y = master.id(1);
};

TEST_F(Locks, ReadersShareAnObject) {
  StorageThread a(storage), b(storage);
  EXPECT_NE(a.call([&] { return storage.getObject(x); }), nullptr);
  EXPECT_NE(b.call([&] { return storage.findObject(x); }), nullptr);
  EXPECT_EQ(master.lockWord(0), 2);
  EXPECT_EQ(a.call([&] { return storage.getLockState(x); }), 3);
  EXPECT_EQ(b.call([&] { return storage.getLockState(x); }), 3);
  // A second read of the same object is counted, one unlock ends it.
  a.call([&] { return storage.getObject(x); });
  a.call([&] { storage.unlock(x); });
  EXPECT_EQ(master.lockWord(0), 1);
  EXPECT_EQ(a.call([&] { return storage.getLockState(x); }), 2);
}

TEST_F(Locks, WriterWaitsForTheLastOfThreeReadersAndIsGrantedAtOnce) {
  StorageThread a(storage), b(storage), c(storage), d(storage, kLongWait);
  for (StorageThread* reader : {&a, &b, &c}) reader->call([&] { return storage.getObject(x); });
  auto written = d.post([&] { return storage.getWriteableObject(x); });
  ASSERT_TRUE(master.waitQueued(0, d.lid()));
  a.call([&] { storage.unlock(x); });
  b.call([&] { storage.commit(); });
  EXPECT_TRUE(isWaiting(written));
  EXPECT_EQ(master.lockWord(0), 1);
  c.call([&] { storage.unlock(x); });
  ASSERT_TRUE(finishes(written));
  EXPECT_NE(written.get(), nullptr);
  EXPECT_EQ(master.lockWord(0), kWrite | d.lid());
  EXPECT_TRUE(master.queue(0).empty());
  // A write lock outlives unlock; it ends with the transaction.
  d.call([&] { storage.unlock(x); });
  EXPECT_EQ(master.lockWord(0), kWrite | d.lid());
  d.call([&] { storage.rollback(); });
  EXPECT_EQ(master.lockWord(0), 0);
}

// Readers queued behind a writer share the object once it lets go: the
// second is not kept waiting for the first reader's transaction.
TEST_F(Locks, ReadersQueuedBehindAWriterAreAllGrantedAtItsRelease) {
  StorageThread owner(storage), a(storage, kLongWait), b(storage, kLongWait);
  owner.call([&] { return storage.getWriteableObject(x); });
  auto first = a.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(master.waitQueued(0, a.lid()));
  auto second = b.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(master.waitQueued(0, b.lid()));
  owner.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(first));
  ASSERT_TRUE(finishes(second));
  EXPECT_EQ(lockErrorOf(first), -1);
  EXPECT_EQ(lockErrorOf(second), -1) << "the second reader waited for the first one's transaction";
  EXPECT_EQ(master.lockWord(0), 2);
  EXPECT_TRUE(master.queue(0).empty());
}

// A reader that reads first queues ahead of a writer waiting already, and
// behind a reader waiting before it: at the holder's release both readers
// are granted and the writer waits for them.
TEST_F(Locks, AReaderThatReadsFirstQueuesAheadOfWaitingWriters) {
  StorageThread owner(storage), reader(storage, kLongWait), writer(storage, kLongWait), first(storage, kLongWait);
  owner.call([&] { return storage.getWriteableObject(x); });
  auto read = reader.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(master.waitQueued(0, reader.lid()));
  auto written = writer.post([&] { return storage.getWriteableObject(x); });
  ASSERT_TRUE(master.waitQueued(0, writer.lid()));
  auto readFirst = first.post([&] {
    Vexil::Odb::ReadsFirst readsFirst(true);
    return storage.getObject(x);
  });
  ASSERT_TRUE(master.waitQueued(0, first.lid()));
  EXPECT_EQ(master.queue(0), (std::vector<std::uint16_t>{reader.lid(), first.lid(), writer.lid()}));
  owner.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(read));
  ASSERT_TRUE(finishes(readFirst));
  EXPECT_TRUE(isWaiting(written));
  reader.call([&] { storage.commit(); });
  first.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(written));
  EXPECT_EQ(master.lockWord(0), kWrite | writer.lid());
}

TEST_F(Locks, TheSecondOfTwoThreadsClosingACycleGetsDeadlockDetected) {
  StorageThread a(storage, kLongWait), b(storage, kLongWait);
  a.call([&] { return storage.getWriteableObject(x); });
  b.call([&] { return storage.getWriteableObject(y); });
  auto first = a.post([&] { return storage.getWriteableObject(y); });
  ASSERT_TRUE(master.waitQueued(1, a.lid()));
  auto second = b.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(finishes(second));
  try {
    second.get();
    ADD_FAILURE() << "no deadlock found";
  } catch (const OdbLockError& e) {
    EXPECT_EQ(e.kind(), OdbLockError::kDeadlock);
    EXPECT_STREQ(e.what(), "Deadlock detected");
    EXPECT_EQ(e.objectId(), x);
    EXPECT_EQ(e.lid(), b.lid());
    EXPECT_EQ(e.storage(), &storage);
  }
  // B was never queued; A keeps waiting until B's transaction ends.
  EXPECT_TRUE(master.queue(0).empty());
  EXPECT_TRUE(isWaiting(first));
  b.call([&] { storage.rollback(); });
  ASSERT_TRUE(finishes(first));
  EXPECT_NE(first.get(), nullptr);
  EXPECT_EQ(master.lockWord(1), kWrite | a.lid());
}

// B's request would close a cycle with A, which waits for B's object behind
// C: B is refused and its transaction given up. A takes B's object next.
// Were C first, it would meet A's lock as B did: one give-up per member
// queued behind the same transaction.
TEST_F(Locks, TheWaiterACycleWasRefusedForGoesFirstForTheRefusedThreadsObject) {
  StorageThread a(storage, kLongWait), b(storage, kLongWait), c(storage, kLongWait);
  a.call([&] { return storage.getWriteableObject(x); });
  b.call([&] { return storage.getWriteableObject(y); });
  auto queuedFirst = c.post([&] { return storage.getWriteableObject(y); });
  ASSERT_TRUE(master.waitQueued(1, c.lid()));
  auto cycleWaiter = a.post([&] { return storage.getObject(y); });
  ASSERT_TRUE(master.waitQueued(1, a.lid()));
  auto refused = b.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(finishes(refused));
  EXPECT_EQ(lockErrorOf(refused), OdbLockError::kDeadlock);
  EXPECT_EQ(master.queue(1), (std::vector<std::uint16_t>{a.lid(), c.lid()}));
  b.call([&] { storage.rollback(); });
  ASSERT_TRUE(finishes(cycleWaiter));
  EXPECT_NE(cycleWaiter.get(), nullptr);
  EXPECT_EQ(master.lockWord(1), 1);
  EXPECT_TRUE(isWaiting(queuedFirst));
  a.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(queuedFirst));
  EXPECT_EQ(master.lockWord(1), kWrite | c.lid());
  c.call([&] { storage.commit(); });
}

// A reader waiting for a writer's object while holding what the writer now
// asks for: a cycle. A yielding reader holding no write lock gives up its
// wait (and, as the fetch does, lets go and reads again), so the writer
// waits for it instead of failing; so does a check's reader, whatever it
// holds (the check lets go of its reads and judges again). Any other
// reader leaves the writer the deadlock.
TEST_F(Locks, AYieldingReaderGivesUpItsWaitSoTheWriterClosesNoCycle) {
  const std::uint32_t z = master.id(2);
  struct Case {
    const char* name;
    bool yields, checks, holdsAWrite, readerGivesWay;
  };
  const Case cases[] = {{"yielding reader", true, false, false, true},
                        {"plain reader", false, false, false, false},
                        {"yielding reader holding a write lock", true, false, true, false},
                        {"a check's reader holding a write lock", false, true, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StorageThread reader(storage, kLongWait), writer(storage, kLongWait);
    writer.call([&] { return storage.getWriteableObject(y); });
    reader.call([&] { return storage.getObject(x); });
    if (k.holdsAWrite) reader.call([&] { return storage.getWriteableObject(z); });
    auto read = reader.post([&] {
      YieldingReader yielding(k.yields);
      CheckingReader checking(k.checks);
      return storage.getObject(y);
    });
    ASSERT_TRUE(master.waitQueued(1, reader.lid()));
    auto write = writer.post([&] { return storage.getWriteableObject(x); });
    if (k.readerGivesWay) {
      EXPECT_EQ(lockErrorOf(read), OdbLockError::kYielded);
      ASSERT_TRUE(master.waitQueued(0, writer.lid()));
      reader.call([&] { storage.unlock(x); });
      ASSERT_TRUE(finishes(write));
      EXPECT_NE(write.get(), nullptr);
      EXPECT_EQ(master.lockWord(0), kWrite | writer.lid());
    } else {
      EXPECT_EQ(lockErrorOf(write), OdbLockError::kDeadlock);
      EXPECT_TRUE(isWaiting(read));
    }
    writer.call([&] { storage.rollback(); });
    if (!k.readerGivesWay) {
      ASSERT_TRUE(finishes(read));
      EXPECT_NE(read.get(), nullptr);
    }
    reader.call([&] { storage.rollback(); });
  }
  // The yielding reader, or a check's holding a write lock, closes the
  // cycle itself: it gives way too.
  for (const bool checks : {false, true}) {
    SCOPED_TRACE(checks ? "a check's reader closes it" : "a yielding reader closes it");
    StorageThread reader(storage, kLongWait), writer(storage, kLongWait);
    writer.call([&] { return storage.getWriteableObject(y); });
    reader.call([&] { return storage.getObject(x); });
    if (checks) reader.call([&] { return storage.getWriteableObject(z); });
    auto write = writer.post([&] { return storage.getWriteableObject(x); });
    ASSERT_TRUE(master.waitQueued(0, writer.lid()));
    auto read = reader.post([&] {
      YieldingReader yielding(!checks);
      CheckingReader checking(checks);
      return storage.getObject(y);
    });
    EXPECT_EQ(lockErrorOf(read), OdbLockError::kYielded);
    reader.call([&] { storage.unlock(x); });
    ASSERT_TRUE(finishes(write));
    EXPECT_NE(write.get(), nullptr);
    writer.call([&] { storage.rollback(); });
    reader.call([&] { storage.rollback(); });
  }
}

// A yielding reader whose own request closes a cycle with a waiting writer
// gives way whatever the ages: it lets go and reads again, where the
// writer's transaction would be given up with everything it wrote.
TEST_F(Locks, AYieldingReaderClosingACycleGivesWayEvenToAYoungerWriter) {
  struct Case {
    const char* name;
    std::uint64_t reader, writer;
  };
  const Case cases[] = {{"older reader", 5, 9}, {"younger reader", 9, 5}, {"no ages", 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StorageThread reader(storage, kLongWait), writer(storage, kLongWait);
    reader.call([&] { setTransactionTicket(k.reader); });
    writer.call([&] { setTransactionTicket(k.writer); });
    writer.call([&] { return storage.getWriteableObject(y); });
    reader.call([&] { return storage.getObject(x); });
    auto write = writer.post([&] { return storage.getWriteableObject(x); });
    ASSERT_TRUE(master.waitQueued(0, writer.lid()));
    auto read = reader.post([&] {
      YieldingReader yielding(true);
      return storage.getObject(y);
    });
    ASSERT_TRUE(finishes(read));
    EXPECT_EQ(lockErrorOf(read), OdbLockError::kYielded);
    EXPECT_TRUE(isWaiting(write));
    reader.call([&] { storage.rollback(); });
    ASSERT_TRUE(finishes(write));
    EXPECT_EQ(lockErrorOf(write), -1);
    writer.call([&] { storage.rollback(); });
    EXPECT_EQ(master.lockWord(0), 0);
    EXPECT_EQ(master.lockWord(1), 0);
  }
}

// The writer's request closes two cycles: one through a yielding reader,
// one through a writer waiting for it. No giving way saves the request, so
// it is refused, and the reader keeps its wait: sent back, it would let go
// of all it read and walk again for nothing.
TEST_F(Locks, AYieldingReaderKeepsItsWaitWhenTheRequestIsRefusedAnyway) {
  const std::uint32_t z = master.id(2);
  // The reader's lock id after the writer's: its cycle is met first.
  StorageThread t(storage, kLongWait), w(storage, kLongWait), reader(storage, kLongWait);
  t.call([&] { return storage.getWriteableObject(y); });
  t.call([&] { return storage.getWriteableObject(z); });
  w.call([&] { return storage.getObject(x); });
  reader.call([&] { return storage.getObject(x); });
  auto writeWaits = w.post([&] { return storage.getWriteableObject(z); });
  ASSERT_TRUE(master.waitQueued(2, w.lid()));
  auto readWaits = reader.post([&] {
    YieldingReader yielding(true);
    return storage.getObject(y);
  });
  ASSERT_TRUE(master.waitQueued(1, reader.lid()));
  auto refused = t.post([&] { return storage.getWriteableObject(x); });
  ASSERT_TRUE(finishes(refused));
  EXPECT_EQ(lockErrorOf(refused), OdbLockError::kDeadlock);
  EXPECT_EQ(master.queue(1), (std::vector<std::uint16_t>{reader.lid()}));
  t.call([&] { storage.rollback(); });
  ASSERT_TRUE(finishes(readWaits));
  EXPECT_EQ(lockErrorOf(readWaits), -1);
  ASSERT_TRUE(finishes(writeWaits));
  EXPECT_EQ(lockErrorOf(writeWaits), -1);
  w.call([&] { storage.rollback(); });
  reader.call([&] { storage.rollback(); });
}

// W holds y and waits for x; R holds x and asks for y: a cycle. Where both
// transactions have an age, the younger gives way, whichever closed the
// cycle. R older: W's wait fails (its transaction is given up) and R, not
// C queued before it, takes y once W lets go. Otherwise R's request is
// refused as always: when R is the younger, when either has no age, and
// when W waits inside a destructor, which cannot fail midway.
TEST_F(Locks, InAWaitCycleTheYoungerTransactionGivesWay) {
  struct Case {
    const char* name;
    std::uint64_t requester, waiter;
    bool waiterInDestructor, waiterGivesWay;
  };
  const Case cases[] = {{"older requester", 5, 9, false, true},
                        {"younger requester", 9, 5, false, false},
                        {"requester without an age", 0, 9, false, false},
                        {"waiter without an age", 5, 0, false, false},
                        {"younger waiter inside a destructor", 5, 9, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StorageThread r(storage, kLongWait), w(storage, kLongWait), c(storage, kLongWait);
    r.call([&] { setTransactionTicket(k.requester); });
    w.call([&] { setTransactionTicket(k.waiter); });
    c.call([&] { setTransactionTicket(1); });
    r.call([&] { return storage.getWriteableObject(x); });
    w.call([&] { return storage.getWriteableObject(y); });
    auto queuedFirst = c.post([&] { return storage.getWriteableObject(y); });
    ASSERT_TRUE(master.waitQueued(1, c.lid()));
    auto waits = w.post([&] {
      std::optional<KeptWaits> inDestructor;
      if (k.waiterInDestructor) inDestructor.emplace();
      return storage.getWriteableObject(x);
    });
    ASSERT_TRUE(master.waitQueued(0, w.lid()));
    auto asks = r.post([&] { return storage.getWriteableObject(y); });
    if (k.waiterGivesWay) {
      ASSERT_TRUE(finishes(waits));
      EXPECT_EQ(lockErrorOf(waits), OdbLockError::kDeadlock);
      EXPECT_TRUE(master.queue(0).empty());
      EXPECT_TRUE(master.waitQueued(1, r.lid()));
      EXPECT_EQ(master.queue(1), (std::vector<std::uint16_t>{r.lid(), c.lid()}));
      EXPECT_TRUE(isWaiting(asks));
      w.call([&] { storage.rollback(); });
      ASSERT_TRUE(finishes(asks));
      EXPECT_EQ(lockErrorOf(asks), -1);
      EXPECT_EQ(master.lockWord(1), kWrite | r.lid());
      EXPECT_TRUE(isWaiting(queuedFirst));
      r.call([&] { storage.rollback(); });
    } else {
      ASSERT_TRUE(finishes(asks));
      EXPECT_EQ(lockErrorOf(asks), OdbLockError::kDeadlock);
      EXPECT_TRUE(isWaiting(waits));
      r.call([&] { storage.rollback(); });
      ASSERT_TRUE(finishes(waits));
      EXPECT_EQ(lockErrorOf(waits), -1);
      w.call([&] { storage.rollback(); });
    }
    ASSERT_TRUE(finishes(queuedFirst));
    EXPECT_EQ(lockErrorOf(queuedFirst), -1);
    c.call([&] { storage.rollback(); });
    EXPECT_EQ(master.lockWord(0), 0);
    EXPECT_EQ(master.lockWord(1), 0);
  }
}

TEST_F(Locks, AWaitPastTheTimeOutFailsAndLeavesTheQueue) {
  struct Case {
    const char* name;
    bool write;
    int kind;
    const char* text;
  };
  const Case cases[] = {{"read", false, OdbLockError::kReadTimeout, "Read lock blocking timeout"},
                        {"write", true, OdbLockError::kWriteTimeout, "Write lock blocking timeout"}};
  StorageThread owner(storage);
  owner.call([&] { return storage.getWriteableObject(x); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageThread waiter(storage, kShortWait);
    auto step = waiter.post([&] { return c.write ? storage.getWriteableObject(x) : storage.getObject(x); });
    ASSERT_TRUE(finishes(step));
    try {
      step.get();
      ADD_FAILURE() << "the wait did not fail";
    } catch (const OdbLockError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_TRUE(master.queue(0).empty());
    EXPECT_EQ(waiter.call([&] { return storage.getLockState(x); }), 2);
    // The section was given back on the way out.
    ASSERT_TRUE(storage.lock().tryEnter());
    storage.lock().leave();
    EXPECT_NE(waiter.call([&] { return storage.getObject(y); }), nullptr);
  }
  EXPECT_EQ(master.lockWord(0), kWrite | owner.lid());
}

TEST_F(Locks, DeletingAnObjectFailsEveryWaiterAtOnce) {
  StorageThread owner(storage), reader(storage, kLongWait), writer(storage, kLongWait);
  auto* item = static_cast<LockItem*>(owner.call([&] { return storage.getWriteableObject(x); }));
  auto read = reader.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(master.waitQueued(0, reader.lid()));
  auto write = writer.post([&] { return storage.getWriteableObject(x); });
  ASSERT_TRUE(master.waitQueued(0, writer.lid()));
  owner.call([&] { delete item; });
  ASSERT_TRUE(finishes(read));
  ASSERT_TRUE(finishes(write));
  EXPECT_EQ(lockErrorOf(read), OdbLockError::kReadTimeout);
  EXPECT_EQ(lockErrorOf(write), OdbLockError::kWriteTimeout);
  EXPECT_TRUE(master.queue(0).empty());
  // Neither was handed the deleted object when the deleter finished.
  owner.call([&] { storage.rollback(); });
  EXPECT_EQ(reader.call([&] { return storage.getLockState(x); }), 2);
  EXPECT_EQ(writer.call([&] { return storage.getLockState(x); }), 2);
}

// Counts what the manager records into transactions.
struct Recorded {
  static inline std::atomic<int> firstModify{0};
  static inline std::atomic<int> created{0};
  static inline std::atomic<int> deleted{0};
};

class RecordingLocks : public Locks {
protected:
  void SetUp() override {
    fInstalled = lockRecorder();
    Recorded::firstModify = Recorded::created = Recorded::deleted = 0;
    OdbLockRecorder recorder;
    recorder.firstModify = [](OdbContextStorage&, OdbThreadContext&, std::uint32_t) { ++Recorded::firstModify; };
    recorder.createObject = [](OdbContextStorage&, OdbThreadContext&, std::uint32_t, int) { ++Recorded::created; };
    recorder.deleteObject = [](OdbContextStorage&, OdbThreadContext&, std::uint32_t) { ++Recorded::deleted; };
    setLockRecorder(recorder);
  }
  // The server transactions' recorder comes back for the next test.
  void TearDown() override { setLockRecorder(fInstalled); }
  OdbLockRecorder fInstalled;
};

TEST_F(RecordingLocks, TryWriteLockAnswersNothingAndRecordsNothingWhenBusy) {
  StorageThread a(storage), b(storage);
  a.call([&] { return storage.getObject(x); });
  EXPECT_EQ(b.call([&] { return storage.getObjectIfWritable(x); }), nullptr);
  EXPECT_EQ(Recorded::firstModify, 0);
  EXPECT_EQ(master.lockWord(0), 1);
  EXPECT_EQ(b.call([&] { return storage.getLockState(x); }), 2);
  EXPECT_TRUE(master.queue(0).empty());
  // A free object is granted at once and its image recorded once.
  EXPECT_NE(b.call([&] { return storage.getObjectIfWritable(y); }), nullptr);
  EXPECT_NE(b.call([&] { return storage.getWriteableObject(y); }), nullptr);
  EXPECT_EQ(Recorded::firstModify, 1);
  EXPECT_EQ(b.call([&] { return storage.getLockState(y); }), 1);
}

TEST_F(RecordingLocks, TheOnlyReaderUpgradesAtOnceBesideAnotherReaderItWaitsForIt) {
  StorageThread a(storage, kLongWait), b(storage);
  a.call([&] { return storage.getObject(x); });
  EXPECT_NE(a.call([&] { return storage.getWriteableObject(x); }), nullptr);
  EXPECT_EQ(Recorded::firstModify, 1);
  EXPECT_EQ(master.lockWord(0), kWrite | a.lid());

  // A reader that waits for nothing is no deadlock: the upgrade waits for
  // it, and its image is taken once granted.
  a.call([&] { return storage.getObject(y); });
  b.call([&] { return storage.getObject(y); });
  auto upgrade = a.post([&] { return storage.getWriteableObject(y); });
  ASSERT_TRUE(master.waitQueued(1, a.lid()));
  EXPECT_EQ(Recorded::firstModify, 1);
  EXPECT_EQ(master.lockWord(1), 2);
  b.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(upgrade));
  EXPECT_NE(upgrade.get(), nullptr);
  EXPECT_EQ(Recorded::firstModify, 2);
  EXPECT_EQ(master.lockWord(1), kWrite | a.lid());
}

TEST_F(Locks, AnUpgradeIsADeadlockOnlyWhenAnotherReaderWaitsForTheUpgrader) {
  const std::uint32_t z = master.id(2);
  // Two readers upgrading the same object: the second closes the cycle and
  // is refused; the first is granted once the second lets go.
  {
    StorageThread a(storage, kLongWait), b(storage, kLongWait);
    a.call([&] { return storage.getObject(y); });
    b.call([&] { return storage.getObject(y); });
    auto first = a.post([&] { return storage.getWriteableObject(y); });
    ASSERT_TRUE(master.waitQueued(1, a.lid()));
    auto second = b.post([&] { return storage.getWriteableObject(y); });
    EXPECT_EQ(lockErrorOf(second), OdbLockError::kDeadlock);
    EXPECT_TRUE(isWaiting(first));
    b.call([&] { storage.rollback(); });
    ASSERT_TRUE(finishes(first));
    EXPECT_NE(first.get(), nullptr);
    a.call([&] { storage.rollback(); });
  }
  // The other reader waits, through a third thread, for what the upgrader
  // holds written: a cycle.
  {
    StorageThread a(storage, kLongWait), b(storage, kLongWait), c(storage, kLongWait);
    a.call([&] { return storage.getWriteableObject(x); });
    c.call([&] { return storage.getWriteableObject(z); });
    a.call([&] { return storage.getObject(y); });
    b.call([&] { return storage.getObject(y); });
    auto cWaits = c.post([&] { return storage.getObject(x); });
    ASSERT_TRUE(master.waitQueued(0, c.lid()));
    auto bWaits = b.post([&] { return storage.getObject(z); });
    ASSERT_TRUE(master.waitQueued(2, b.lid()));
    auto upgrade = a.post([&] { return storage.getWriteableObject(y); });
    EXPECT_EQ(lockErrorOf(upgrade), OdbLockError::kDeadlock);
    EXPECT_EQ(master.lockWord(1), 2);
    a.call([&] { storage.rollback(); });
    ASSERT_TRUE(finishes(cWaits));
    c.call([&] { storage.rollback(); });
    ASSERT_TRUE(finishes(bWaits));
    b.call([&] { storage.rollback(); });
  }
}

TEST_F(RecordingLocks, CreationAndDeletionAreRecordedUnderTheirLocks) {
  StorageThread a(storage);
  auto* item = a.call([&] { return new (&storage) LockItem; });
  EXPECT_EQ(Recorded::created, 1);
  EXPECT_EQ(a.call([&] { return storage.getLockState(item->getId()); }), 1);
  a.call([&] { delete item; });
  EXPECT_EQ(Recorded::deleted, 1);
  EXPECT_EQ(Recorded::firstModify, 0);  // its own creation lock covered it
  a.call([&] { storage.commit(); });
}

// A reader that judged an object under its read lock trusts that judgement
// while the object's write-grant count stands: every way to write it moves
// the count (a write granted at once, after a wait, or without a lock in the
// exclusive mode), and reading it does not.
TEST_F(Locks, EveryWayToWriteAnObjectMovesItsWriteGrantCount) {
  StorageThread reader(storage), writer(storage, kLongWait);
  auto grants = [&] { return writeGrantsOf(storage, x); };
  const std::uint64_t first = grants();
  EXPECT_NE(first, 0u);
  reader.call([&] { return storage.getObject(x); });
  EXPECT_EQ(grants(), first) << "a read moved the count";
  auto waited = writer.post([&] { return storage.getWriteableObject(x); });
  ASSERT_TRUE(master.waitQueued(0, writer.lid()));
  EXPECT_EQ(grants(), first) << "counted before the writer was granted the object";
  reader.call([&] { storage.commit(); });
  ASSERT_TRUE(finishes(waited));
  const std::uint64_t afterWait = grants();
  EXPECT_GT(afterWait, first);
  writer.call([&] { storage.commit(); });
  writer.call([&] { return storage.getWriteableObject(x); });
  const std::uint64_t afterGrant = grants();
  EXPECT_GT(afterGrant, afterWait);
  writer.call([&] { storage.commit(); });
  storage.imp()->setExclusive(true);
  writer.call([&] { return storage.getWriteableObject(x); });
  storage.imp()->setExclusive(false);
  EXPECT_GT(grants(), afterGrant);
  writer.call([&] { storage.commit(); });
}

TEST_F(Locks, TheExclusiveModeBypassesEveryLock) {
  StorageThread owner(storage), other(storage, kLongWait);
  owner.call([&] { return storage.getWriteableObject(x); });
  storage.imp()->setExclusive(true);
  EXPECT_NE(other.call([&] { return storage.getWriteableObject(x); }), nullptr);
  EXPECT_NE(other.call([&] { return storage.getObjectIfWritable(x); }), nullptr);
  EXPECT_NE(other.call([&] { return storage.getObject(y); }), nullptr);
  EXPECT_EQ(other.call([&] { return storage.getLockState(y); }), 1);
  other.call([&] { storage.unlock(x); });
  storage.imp()->setExclusive(false);
  EXPECT_EQ(master.lockWord(0), kWrite | owner.lid());
  EXPECT_EQ(master.lockWord(1), 0);
  EXPECT_EQ(other.call([&] { return storage.getLockState(y); }), 2);
}

TEST_F(Locks, LoggingOutInATransactionReleasesItsLocksToTheWaiters) {
  auto owner = std::make_unique<StorageThread>(storage);
  StorageThread waiter(storage, kLongWait);
  owner->call([&] { return storage.getWriteableObject(x); });
  auto step = waiter.post([&] { return storage.getObject(x); });
  ASSERT_TRUE(master.waitQueued(0, waiter.lid()));
  owner.reset();
  ASSERT_TRUE(finishes(step));
  EXPECT_NE(step.get(), nullptr);
  EXPECT_EQ(master.lockWord(0), 1);
}

TEST_F(Locks, LocksDoNotOutliveTheOpeningOfTheStorage) {
  EXPECT_NE(storage.getWriteableObject(x), nullptr);
  EXPECT_EQ(master.lockWord(0), kWrite | odbThreadContext()->lid());
  ASSERT_EQ(storage.close(), 1);
  ASSERT_TRUE(storage.open());
  StorageThread other(storage);
  EXPECT_NE(other.call([&] { return storage.getObjectIfWritable(x); }), nullptr);
}

}  // namespace

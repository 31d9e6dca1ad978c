// How a transaction ends when it cannot end as planned: a commit that fails
// keeps nothing of its change on either side; a new server session in the
// middle of a transaction starts it over, so that its send goes out under
// its own locks; and a fetched version that replaces committed, unsent
// changes (the object was checked in elsewhere) takes their records with
// it and is reported once the transaction commits.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace TransactionEndTests {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

using TransactionEnd = ProtocolTest;

// The commit's check of the group chains fails: the server's transaction
// and locks are released, the local change is gone, and the next send does
// not carry it.
TEST_F(TransactionEnd, ChainCheckFailureRollsBackBothSides) {
  peer.reply(Wire().u16(0).u16(0));  // the lock, the rollback
  EXPECT_THROW(inBlock([&] {
                 change(aId, 5);
                 // A new member makes the commit check the chain, which no
                 // longer starts at its head.
                 const std::uint32_t added = (new (storage.get()) Thing(gId))->getId();
                 for (std::uint32_t id : {gId, aId, bId, pId, added})
                   static_cast<SyncObject*>(storage->findObject(id))->setPrevSyncId(id);
               }),
               Vexil::Debug::ExAssertFailed);
  EXPECT_EQ(peer.takeRequests(), Wire().bytes(lock133(kG).b).u16(131).b);
  EXPECT_FALSE(manager().isInTransaction());
  EXPECT_TRUE(manager().modifiedObjects().empty());
  EXPECT_TRUE(manager().checkedGroups().empty());
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(chain()->objectCount(), 4);
  chain()->checkIntegrity(true);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);

  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0));
  inBlock([&] { change(bId, 6); });
  EXPECT_EQ(peer.takeRequests(), sentChange(bId, kB));
  EXPECT_EQ(thing(aId)->fValue, 1u);
}

// A transaction that never spoke to the server fails in its local commit:
// nothing of it stays for a later commit to write.
TEST_F(TransactionEnd, FailingLocalOnlyCommitKeepsNothingOfTheChange) {
  FailingCommit failing;
  storage->threadAtStorage()->attach(&failing);
  EXPECT_THROW(inBlock([&] {
                 // Recorded without a lock, as a held object's change is.
                 thing(aId)->fValue = 7;
                 thing(aId)->markModified();
                 failing.armed = true;
               }),
               Vexil::Odb::OdbExceptionBase);
  storage->threadAtStorage()->detach(&failing);
  EXPECT_FALSE(manager().isInTransaction());
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
  EXPECT_TRUE(peer.takeRequests().empty());

  // The next commit writes only its own change.
  inBlock([&] { thing(bId)->fValue = 8; });
  closeStore();
  openStore(&peer);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
  EXPECT_EQ(thing(bId)->fValue, 8u);
}

// The link went down after the group was locked; the next request meets a
// new session, on which the old one's lock does not exist. The transaction
// starts over there and locks again before it sends.
TEST_F(TransactionEnd, NewSessionInsideATransactionRestartsItUnderItsOwnLocks) {
  peer.reply(Wire().u16(0));  // the lock on the first session
  peer.scriptNextConnection(Wire()
                                .u16(0)                   // rollback of the first attempt
                                .u16(0)                   // the lock again
                                .u16(0).stamp(30).u8(0)   // the refresh
                                .u16(0).stamp(31).u16(0)  // the send
                                .u16(0)                   // the commit
                                .b);
  int runs = 0;
  inBlock([&] {
    change(aId, 5);
    if (runs++ == 0) peer.breakLink();
    manager().refresh();
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(peer.connections, 2);
  EXPECT_EQ(peer.takeRequests(), Wire()
                                     .bytes(lock133(kG).b)
                                     .u16(131)
                                     .bytes(lock133(kG).b)
                                     .bytes(fetch128(0, false).b)
                                     .bytes(put129({kG}, {kA}).b)
                                     .object(streamed(thing(aId)))
                                     .u16(130)
                                     .b);
  EXPECT_EQ(thing(aId)->fValue, 5u);
  // Restarted at once: a new session is no busy server.
  EXPECT_EQ(sleeper.totalMs, 0u);
}

// A session that opens at the transaction's first request holds nothing of
// it: no restart.
TEST_F(TransactionEnd, NewSessionAtTheFirstRequestRestartsNothing) {
  peer.breakLink();
  peer.scriptNextConnection(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0).b);
  int runs = 0;
  inBlock([&] {
    ++runs;
    change(aId, 5);
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(peer.connections, 2);
  EXPECT_EQ(peer.takeRequests(), Wire()
                                     .bytes(lock133(kG).b)
                                     .bytes(put129({kG}, {kA}).b)
                                     .object(streamed(thing(aId)))
                                     .u16(130)
                                     .b);
}

// a and b were changed under a held check-out and committed, not sent;
// a was checked in elsewhere, and a refresh brings its version.
TEST_F(TransactionEnd, FetchedVersionReplacingUnsentChangesTakesTheirRecordsAndIsReported) {
  std::uint32_t elemOfA = 0;
  inBlock([&] {
    thing(aId)->fValue = 7;
    thing(aId)->markModified();
    thing(bId)->fValue = 8;
    thing(bId)->markModified();
    elemOfA = thing(aId)->modificationElemId();
  });
  ASSERT_NE(elemOfA, 0u);
  NotKeptRecorder notKept;
  const Bytes checkedIn = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 42; });

  // A fetch that rolls back keeps the changes and reports nothing.
  peer.reply(Wire().u16(0).stamp(30).u8(1).u32(kA).object(checkedIn).u8(0).u16(0xFFFF).u16(0));
  EXPECT_THROW(inBlock([&] { manager().refresh(); }), Manager::Error);
  EXPECT_TRUE(notKept.notices.empty());
  EXPECT_EQ(thing(aId)->fValue, 7u);
  EXPECT_EQ(thing(aId)->modificationElemId(), elemOfA);
  peer.takeRequests();
  // Whatever the test read is no read of the next transaction.
  inBlock([] {});

  peer.reply(Wire().u16(0).stamp(30).u8(1).u32(kA).object(checkedIn).u8(0).u16(0));
  inBlock([&] { manager().refresh(); });
  ASSERT_EQ(notKept.notices.size(), 1u);
  EXPECT_EQ(notKept.notices[0], std::vector<std::uint32_t>{aId});
  EXPECT_EQ(thing(aId)->fValue, 42u);
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
  EXPECT_EQ(storage->findObject(elemOfA), nullptr);
  peer.takeRequests();

  // b's change goes out with the next send, without a: a is no longer this
  // client's to send.
  peer.reply(Wire().u16(0).u16(0).stamp(40).u16(0).u16(0));
  inBlock([&] { change(bId, 9); });
  EXPECT_EQ(peer.takeRequests(), Wire()
                                     .bytes(lock133(kG, 30).b)
                                     .bytes(put129({kG}, {kB}).b)
                                     .object(streamed(thing(bId)))
                                     .u16(130)
                                     .b);
}

}  // namespace TransactionEndTests

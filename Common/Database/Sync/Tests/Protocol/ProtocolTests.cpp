// The client's exchanges with a scripted server, byte by byte: locking a
// group and an object, fetching a changed object, an object deleted on the
// server, a new object sent under an existing parent, a reply the client
// does not understand, a connection lost in the middle of a reply, and a
// restore of the server database.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"
#include "_SyncAbort.h"

SYNC_TEST_REGISTER_CLASSES()

namespace SyncTest {
ODB_REGISTER_CLASS_NAMED(Node, "SyncTestNode", "SyncObject", 0)
}  // namespace SyncTest

using namespace SyncTest;

namespace {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

using Protocol = ProtocolTest;

TEST_F(Protocol, TwoObjectsOfAnUnchangedGroupLockTheGroupOnce) {
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0));
  inBlock([&] {
    change(aId, 5);
    change(bId, 6);
    // The second object is covered by the group lock.
    EXPECT_EQ(manager().modifiedObjects().size(), 1u);
  });
  const Bytes expected = Wire()
                             .bytes(lock133(kG).b)
                             .bytes(put129({kG}, {kA, kB}).b)
                             .object(streamed(thing(aId)))
                             .object(streamed(thing(bId)))
                             .u16(130)
                             .b;
  EXPECT_EQ(peer.takeRequests(), expected);
  EXPECT_EQ(thing(aId)->fValue, 5u);
  ASSERT_EQ(cache()->skipTimeStampCount(), 1u);
  EXPECT_EQ(cache()->skipTimeStampAt(0).value(), 20u);
  // The modification records went with the send.
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
  EXPECT_EQ(thing(bId)->modificationElemId(), 0u);
  EXPECT_TRUE(manager().modifiedObjects().empty());
  EXPECT_TRUE(manager().checkedGroups().empty());
  // The commit tells what it sent (the client keeps its own changes).
  EXPECT_TRUE(recorder.syncEvents == (std::vector<int>{EVC_SYNC_BLOCK_END, EVC_SYNC_CHANGES_SENT}));
}

TEST_F(Protocol, ChangedGroupLocksTheObject) {
  peer.reply(Wire().u16(0xFFFF).u16(0).u16(0).stamp(21).u16(0).u16(0));
  inBlock([&] { change(aId, 5); });
  const Bytes expected = Wire()
                             .bytes(lock133(kG).b)
                             .bytes(lock132(kA).b)
                             .bytes(put129({kG}, {kA}).b)
                             .object(streamed(thing(aId)))
                             .u16(130)
                             .b;
  EXPECT_EQ(peer.takeRequests(), expected);
}

TEST_F(Protocol, ObjectChangedOnTheServerIsFetchedLockedBeforeTheChange) {
  const Bytes fromServer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 77; });
  peer.reply(Wire()
                 .u16(0xFFFF)
                 .u16(0xFFFF)
                 .u16(0)
                 .stamp(30)
                 .u8(1)
                 .u32(kA)
                 .object(fromServer)
                 .u8(0)
                 .u16(0)
                 .stamp(31)
                 .u16(0)
                 .u16(0));
  std::uint32_t seen = 0;
  // A pointer the caller held from before: not a read of this transaction.
  manager().setAccessTracking(false);
  Thing* t = thing(aId);
  manager().setAccessTracking(true);
  inBlock([&] {
    t->beginModify();
    seen = t->fValue;
    t->fValue = seen + 1;
    t->markModified();
  });
  EXPECT_EQ(seen, 77u);
  const Bytes expected = Wire()
                             .bytes(lock133(kG).b)
                             .bytes(lock132(kA).b)
                             .bytes(fetch128(kA, true).b)
                             .bytes(put129({kG}, {kA}).b)
                             .object(streamed(thing(aId)))
                             .u16(130)
                             .b;
  EXPECT_EQ(peer.takeRequests(), expected);
  EXPECT_EQ(thing(aId)->fValue, 78u);
  EXPECT_EQ(cache()->timeStamp().value(), 30u);
  // The replaced object is back in its chain.
  EXPECT_EQ(chain()->objectCount(), 4);
  chain()->checkIntegrity(true);
}

// Looked up only to be changed (an entry appended to a log others append
// to as well): no read of the transaction, so the newer version its lock
// brings is what the change is made on, and the block runs once. The same
// lookup as a read is one the lock's newer version outdates.
TEST_F(Protocol, AnObjectLookedUpOnlyToBeChangedIsNoReadTheLockCanOutdate) {
  inBlock([&] {
    manager().lookUpToChange([&] { return thing(bId); });
    EXPECT_EQ(manager().readObjects().count(bId), 0u);
    EXPECT_TRUE(manager().accessTracking());
    thing(bId);
    EXPECT_EQ(manager().readObjects().count(bId), 1u);
  });
  const Bytes fromServer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 77; });
  peer.reply(Wire()
                 .u16(0xFFFF)  // 133 G: changed
                 .u16(0xFFFF)  // 132 A: changed
                 .u16(0).stamp(30).u8(1).u32(kA).object(fromServer).u8(0)
                 .u16(0).stamp(31).u16(0)  // the put
                 .u16(0));                 // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    Thing* t = manager().lookUpToChange([&] { return thing(aId); });
    t->beginModify();
    t->fValue += 1;
    t->markModified();
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(thing(aId)->fValue, 78u);
}

TEST_F(Protocol, ObjectDeletedOnTheServerCancelsRefreshesAndDropsTheCopy) {
  const std::int32_t cached = chain()->objectCount();
  peer.reply(Wire().u16(0xFFFF).u16(3).u16(0).u16(0).stamp(40).u8(0).u16(0));
  try {
    inBlock([&] { change(aId, 5); });
    FAIL() << "the cancel must reach the caller";
  } catch (const Manager::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), Manager::kObjectDeletedText);
    EXPECT_EQ(e.cancel, 1);
  }
  const Bytes expected = Wire()
                             .bytes(lock133(kG).b)
                             .bytes(lock132(kA).b)
                             .u16(131)
                             .bytes(fetch128(0, false).b)
                             .u16(130)
                             .b;
  EXPECT_EQ(peer.takeRequests(), expected);
  // The refresh after the cancel drops the copy the server no longer has;
  // the rest of the group stays as it was.
  EXPECT_EQ(thing(aId), nullptr);
  EXPECT_EQ(thing(bId)->fValue, 2u);
  EXPECT_EQ(chain()->objectCount(), cached - 1);
  chain()->checkIntegrity(true);
  EXPECT_EQ(cache()->timeStamp().value(), 40u);
  EXPECT_EQ(recorder.syncEvents.front(), EVC_SYNC_AFTER_ROLLBACK);
}

TEST_F(Protocol, ObjectFetchedThatTheServerDeletedIsDropped) {
  peer.reply(Wire().u16(3).u16(0).u16(0).stamp(40).u8(0).u16(0));
  try {
    inBlock([&] { manager().getObjectSync(kA, false); });
    FAIL() << "the cancel must reach the caller";
  } catch (const Manager::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), Manager::kObjectDeletedText);
  }
  const Bytes expected =
      Wire().bytes(fetch128(kA, false).b).u16(131).bytes(fetch128(0, false).b).u16(130).b;
  EXPECT_EQ(peer.takeRequests(), expected);
  EXPECT_EQ(thing(aId), nullptr);
  EXPECT_EQ(thing(bId)->fValue, 2u);
  chain()->checkIntegrity(true);
}

TEST_F(Protocol, NewObjectUnderAnExistingParentTravelsWithItAndGetsItsMasterId) {
  constexpr std::uint32_t kChild = 0x08000500;
  std::uint32_t childId = 0;
  peer.reply(Wire().u16(0));
  inBlock([&] {
    Node* parent = node(pId);
    parent->beginModify();
    auto* child = new (storage.get()) Node(gId);
    childId = child->getId();
    parent->fChild = child;
    parent->markModified();
    // The server's answers, now that the new object's local id is known.
    peer.reply(Wire().u16(0).stamp(50).u16(1).u32(childId).u32(kChild).u16(0).u16(0));
  });
  ASSERT_NE(childId, 0u);
  ASSERT_LT(pId, childId);
  const Bytes header = Wire().bytes(lock133(kG).b).bytes(put129({kG}, {kP, childId}).b).b;
  const Bytes sent = peer.takeRequests();
  ASSERT_GT(sent.size(), header.size() + 2);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), sent.begin()));
  EXPECT_TRUE(std::equal(sent.end() - 2, sent.end(), Wire().u16(130).b.begin()));
  // The parent first, then the new object under its local id.
  const std::string objects(sent.begin() + std::ptrdiff_t(header.size()), sent.end() - 2);
  const std::string parentHead(reinterpret_cast<const char*>(Wire().u32(12).b.data()), 4);
  EXPECT_EQ(objects.find(parentHead + "SyncTestNode" + std::string(reinterpret_cast<const char*>(Wire().u32(kP).b.data()), 4)), 0u);
  EXPECT_NE(objects.find(parentHead + "SyncTestNode" +
                         std::string(reinterpret_cast<const char*>(Wire().u32(childId).b.data()), 4)),
            std::string::npos);
  EXPECT_EQ(storage->getMasterId(childId), kChild);
  EXPECT_EQ(node(pId)->fChild.getId(), childId);
  EXPECT_EQ(node(childId)->modificationElemId(), 0u);
}

TEST_F(Protocol, UnknownReplyCodeRollsBackBothSides) {
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0xFFFE).u16(0));
  try {
    inBlock([&] { change(aId, 5); });
    FAIL() << "the error must reach the caller";
  } catch (const Manager::Error& e) {
    EXPECT_STREQ(e.message(), "Server does not understand protocol.");
  }
  const Bytes sent = peer.takeRequests();
  const Bytes head = Wire().bytes(lock133(kG).b).bytes(put129({kG}, {kA}).b).b;
  ASSERT_GT(sent.size(), head.size() + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), sent.begin()));
  EXPECT_TRUE(std::equal(sent.end() - 2, sent.end(), Wire().u16(131).b.begin()));
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(cache()->skipTimeStampCount(), 0u);
  EXPECT_EQ(recorder.syncEvents, std::vector<int>({EVC_SYNC_BLOCK_END, EVC_SYNC_AFTER_ROLLBACK}));
  EXPECT_FALSE(manager().isInTransaction());
}

TEST_F(Protocol, CommitFailedOnTheServerRollsBackBothSides) {
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0xFFFF).u16(0));
  try {
    inBlock([&] { change(aId, 5); });
    FAIL() << "the error must reach the caller";
  } catch (const Manager::Error& e) {
    EXPECT_STREQ(e.message(), Manager::kNotCommittedText);
  }
  const Bytes sent = peer.takeRequests();
  EXPECT_TRUE(std::equal(sent.end() - 4, sent.end(), Wire().u16(130).u16(131).b.begin()));
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(peer.closes, 0);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
}

TEST_F(Protocol, RollbackAnsweredWithAnErrorClosesTheSocketAndStillRollsBack) {
  // The send is refused; the rollback request gets a bad status.
  peer.reply(Wire().u16(0).u16(0xFFFF).u16(5));
  try {
    inBlock([&] { change(aId, 5); });
    FAIL() << "the error must reach the caller";
  } catch (const Manager::GeneralError& e) {
    EXPECT_STREQ(e.message(), Manager::kGeneralErrorText);
  }
  const Bytes sent = peer.takeRequests();
  EXPECT_TRUE(std::equal(sent.end() - 2, sent.end(), Wire().u16(131).b.begin()));
  EXPECT_EQ(peer.closes, 1);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
}

TEST_F(Protocol, CommitRefusedWithAnUnknownStatusDisconnectsAndRollsBack) {
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(7));
  EXPECT_THROW(inBlock([&] { change(aId, 5); }), Manager::ProtocolError);
  EXPECT_EQ(peer.closes, 1);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
  EXPECT_EQ(cache()->skipTimeStampCount(), 0u);
}

// The server committed, the local storage could not: the local side rolls
// back and views hear of it; the change comes back with the next fetch.
TEST_F(Protocol, LocalCommitFailingAfterTheServersRollsBackAndTellsTheViews) {
  FailingCommit failing;
  storage->threadAtStorage()->attach(&failing);
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0));
  EXPECT_THROW(inBlock([&] {
                 change(aId, 5);
                 failing.armed = true;
               }),
               Vexil::Odb::OdbExceptionBase);
  storage->threadAtStorage()->detach(&failing);
  const Bytes sent = peer.takeRequests();
  // The server was asked to commit, and nothing after.
  EXPECT_TRUE(std::equal(sent.end() - 2, sent.end(), Wire().u16(130).b.begin()));
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(cache()->skipTimeStampCount(), 0u);
  EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
  EXPECT_FALSE(manager().isInTransaction());
}

TEST_F(Protocol, LockedObjectDeletedInTheTransactionSendsOnlyTheCommit) {
  peer.reply(Wire().u16(0).u16(0));
  inBlock([&] {
    change(aId, 5);
    // Marked twice in one transaction: one modification record.
    const std::uint32_t elem = thing(aId)->modificationElemId();
    thing(aId)->markModified();
    EXPECT_EQ(thing(aId)->modificationElemId(), elem);
    delete thing(aId);
  });
  EXPECT_EQ(peer.takeRequests(), Wire().bytes(lock133(kG).b).u16(130).b);
  EXPECT_EQ(storage->findObject(aId), nullptr);
  EXPECT_EQ(chain()->objectCount(), 3);
}

TEST_F(Protocol, ChangesOfAnEarlierUnsentTransactionTravelWithTheNextSend) {
  // Changes recorded without a lock (as a held object's are) stay unsent.
  inBlock([&] {
    thing(aId)->markModified();
    thing(bId)->markModified();
  });
  EXPECT_TRUE(peer.takeRequests().empty());
  ASSERT_NE(thing(bId)->modificationElemId(), 0u);
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0).u16(0));
  inBlock([&] { change(aId, 5); });
  // a's older set brings b along; each is sent once.
  const Bytes expected = Wire()
                             .bytes(lock133(kG).b)
                             .bytes(put129({kG}, {kA, kB}).b)
                             .object(streamed(thing(aId)))
                             .object(streamed(thing(bId)))
                             .u16(130)
                             .b;
  EXPECT_EQ(peer.takeRequests(), expected);
  EXPECT_EQ(thing(bId)->modificationElemId(), 0u);
}

TEST_F(Protocol, ReceivedGroupTheClientDidNotHaveIsRegistered) {
  constexpr std::uint32_t kNewGroup = 0x08000700;
  constexpr std::uint32_t kNewThing = 0x08000701;
  // The server's objects, made and streamed here, then taken back.
  manager().setAccessTracking(false);
  storage->beginTransaction();
  auto* group = new (storage.get()) SyncGroupId;
  storage->assignMaster(group->getId(), kNewGroup);
  auto* member = new (storage.get()) Thing(group->getId());
  member->fValue = 8;
  storage->assignMaster(member->getId(), kNewThing);
  const Bytes groupBytes = streamed(group);
  const Bytes memberBytes = streamed(member);
  storage->rollback();
  SyncClientGroupMngr::instance().reInit();
  manager().setAccessTracking(true);
  ASSERT_EQ(storage->findObject(kNewGroup), nullptr);

  peer.reply(Wire()
                 .u16(0)
                 .stamp(13)
                 .u8(1)
                 .u32(kNewThing)
                 .object(memberBytes)
                 .u8(1)
                 .u32(kNewGroup)
                 .object(groupBytes)
                 .u8(0)
                 .u16(0));
  inBlock([&] { manager().refresh(); });
  auto* received = dynamic_cast<SyncGroupId*>(storage->findObject(kNewGroup));
  ASSERT_NE(received, nullptr);
  ASSERT_NE(received->chain(), nullptr);
  EXPECT_EQ(received->chain()->objectCount(), 2);
  received->chain()->checkIntegrity(true);
  EXPECT_EQ(cache()->chainCount(), 2u);
  EXPECT_EQ(SyncClientGroupMngr::instance().groupIdToIndex().count(received->getId()), 1u);
  EXPECT_EQ(static_cast<Thing*>(storage->findObject(kNewThing))->fValue, 8u);
}

TEST_F(Protocol, ConnectionLostInsideAReplyLeavesNothingAndRetriesAfterAWait) {
  // The server's version of a, cut inside its payload: the image was already
  // applied when the connection went.
  Bytes cut = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 99; });
  cut.resize(cut.size() - 2);
  peer.reply(Wire().u16(0).stamp(60).u8(1).u32(kA).object(cut));
  peer.dropAfterReplies();
  peer.scriptNextConnection(Wire().u16(0).stamp(61).u8(0).u16(0).b);
  inBlock([&] { manager().refresh(); });
  EXPECT_EQ(peer.connections, 2);
  EXPECT_EQ(sleeper.totalMs, 2000u);
  EXPECT_EQ(recorder.waitSeconds, std::vector<int>{2});
  // The dead connection got no rollback request.
  EXPECT_EQ(peer.takeRequests(), Wire().bytes(fetch128(0, false).b).bytes(fetch128(0, false).b).u16(130).b);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(cache()->timeStamp().value(), 61u);
  EXPECT_EQ(chain()->objectCount(), 4);
  chain()->checkIntegrity(true);
}

TEST_F(Protocol, RestoreDropsServerDataAndRecordsTheRestorePoint) {
  const Vexil::Platforms::Guid uuid{0xA1B2C3D4, 0x1111, 0x2222, {9, 8, 7, 6, 5, 4, 3, 2}};
  int runs = 0;
  inBlock([&] {
    if (runs++ == 0) throw Manager::RestoreDetected(uuid);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(peer.takeRequests().empty());
  EXPECT_EQ(storage->findObject(aId), nullptr);
  EXPECT_EQ(storage->findObject(gId), nullptr);
  EXPECT_EQ(cache()->chainCount(), 0u);
  EXPECT_EQ(cache()->timeStamp().value(), SyncTimeStamp::kDefault);
  EXPECT_TRUE(cache()->restorePointUuid() == uuid);
  EXPECT_NE(std::find(recorder.syncEvents.begin(), recorder.syncEvents.end(), EVC_SYNC_RESTORE_DETECTED),
            recorder.syncEvents.end());
  // Nothing read while the data was dropped counts as read by the transaction.
  EXPECT_TRUE(manager().readObjects().empty());
}

TEST_F(Protocol, RefreshWithNothingChangedMovesTheStamp) {
  struct Received : Manager::AfterReceiveHandler {
    void onAfterReceive(const std::vector<OdbObject*>& objects) override {
      ++calls;
      count = objects.size();
    }
    int calls = 0;
    std::size_t count = 99;
  } received;
  manager().afterReceiveEvent().attach(&received);
  peer.reply(Wire().u16(0).stamp(12).u8(0).u16(0));
  inBlock([&] { manager().refresh(); });
  manager().afterReceiveEvent().detach(&received);
  EXPECT_EQ(peer.takeRequests(), Wire().bytes(fetch128(0, false).b).u16(130).b);
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.count, 0u);
  EXPECT_EQ(cache()->timeStamp().value(), 12u);
}

TEST_F(Protocol, ReceivedObjectTheTransactionHadReadRetriesWithARefresh) {
  const Bytes fromServer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 55; });
  peer.reply(Wire().u16(0).stamp(70).u8(1).u32(kA).object(fromServer).u8(0));
  // The retry: rollback 131, then the refresh and the commit.
  peer.reply(Wire().u16(0).u16(0).stamp(71).u8(0).u16(0));
  int runs = 0;
  inBlock([&] {
    if (runs++ == 0) {
      storage->getObject(aId);
      manager().refresh();
    }
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(peer.takeRequests(),
            Wire().bytes(fetch128(0, false).b).u16(131).bytes(fetch128(0, false).b).u16(130).b);
  // The version received in the failed attempt was rolled back.
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(sleeper.totalMs, 0u);
}

// A fetch inside the transaction brings a newer version of an object the
// transaction itself changed: the change is not dropped, the block runs
// again on the server's version, and its commit carries the change.
TEST_F(Protocol, AFetchReplacingAnObjectTheTransactionChangedRunsTheBlockAgain) {
  const Bytes fromServer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 55; });
  // The first run: the group's lock, then the fetch with a's newer version.
  peer.reply(Wire().u16(0).u16(0).stamp(30).u8(1).u32(kA).object(fromServer).u8(0));
  // Again: the rollback, the refresh, a's fetch by id, the group's lock, the
  // put and the commit.
  const Wire refreshed = Wire().u16(0).stamp(31).u8(1).u32(kA).object(fromServer).u8(0);
  peer.reply(Wire().u16(0).bytes(refreshed.b).bytes(refreshed.b).u16(0).u16(0).stamp(32).u16(0).u16(0));
  NotKeptRecorder notKept;
  int runs = 0;
  inBlock([&] {
    // Held from before, as a view holds it: no read of the transaction.
    manager().setAccessTracking(false);
    Thing* t = thing(aId);
    manager().setAccessTracking(true);
    t->beginModify();
    t->fValue += 1;
    t->markModified();
    if (runs++ == 0) manager().refresh();
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(thing(aId)->fValue, 56u);
  EXPECT_TRUE(notKept.notices.empty());
  const Bytes sent = peer.takeRequests();
  const Bytes last = Wire()
                         .bytes(fetch128(kA, false, 31).b)
                         .bytes(lock133(kG, 31).b)
                         .bytes(put129({kG}, {kA}).b)
                         .object(streamed(thing(aId)))
                         .u16(130)
                         .b;
  ASSERT_GE(sent.size(), last.size());
  EXPECT_EQ(Bytes(sent.end() - std::ptrdiff_t(last.size()), sent.end()), last);
}

// Without a connection nothing can be fetched: reading an object the client
// lacks raises, from the no-connection handler or as the user's abort,
// instead of the storage retrying the read for ever.
TEST_F(Protocol, AnAbsentObjectWithoutAConnectionRaisesInsteadOfRetrying) {
  struct Handler : Manager::NoConnectionHandler {
    void onNoConnection() override {
      ++asked;
      if (offline) throw Vexil::Sync::WorkingOffline();
    }
    bool offline = false;
    int asked = 0;
  };
  constexpr std::uint32_t kAbsent = 0x08000099;
  manager().init(storage.get(), nullptr);
  for (const int handlerKind : {0, 1, 2}) {  // none, one that returns, one that is off-line
    SCOPED_TRACE(handlerKind);
    Handler handler;
    handler.offline = handlerKind == 2;
    manager().setNoConnectionHandler(handlerKind ? &handler : nullptr);
    for (const bool insideBlock : {true, false}) {
      SCOPED_TRACE(insideBlock);
      const auto read = [&] {
        if (insideBlock)
          inBlock([&] { storage->getObject(kAbsent); });
        else
          storage->getObject(kAbsent);
      };
      if (handler.offline)
        EXPECT_THROW(read(), Vexil::Sync::WorkingOffline);
      else
        EXPECT_THROW(read(), UserAbort);
    }
    EXPECT_EQ(handler.asked, handlerKind ? 2 : 0);
  }
  manager().setNoConnectionHandler(nullptr);
  EXPECT_EQ(storage->findObject(kAbsent), nullptr);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_TRUE(peer.takeRequests().empty());
}

}  // namespace

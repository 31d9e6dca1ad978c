// Failures of the client's transactions told as they are: a failure of this
// side while a fetch's reply is read ends the connection (the rest of the
// reply is never taken for the next one); unsent changes that a fetch
// replaced are reported when its local commit fails in a way the storage's
// reopen may complete; a commit whose status never came is said to have an
// unknown outcome, after the server's state was fetched.
#include <gtest/gtest.h>

#include <cerrno>

#include "../Protocol/ProtocolFixture.h"
#include "_MapFile.h"
#include "_OdbBlob.h"
#include "_SyncAbort.h"

SYNC_TEST_REGISTER_CLASSES()

namespace SyncTest {
ODB_REGISTER_CLASS_NAMED(Node, "SyncTestNode", "SyncObject", 0)
}  // namespace SyncTest

using namespace SyncTest;

namespace {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

constexpr std::uint32_t kBlob = 0x08000014;

class FailureReporting : public ProtocolTest {
protected:
  void TearDown() override {
    Vexil::Odb::OdbBlobStream::setFailWrites(0);
    Vexil::Odb::MapFile::setFailAfterPageWrites(-1);
    ProtocolTest::TearDown();
  }

  // Changes A to 5 in a block whose commit status never comes: the text of
  // the unknown outcome the block ends with (empty, and a failure, for any
  // other end).
  std::string outcomeUnknownTextOfAChange() {
    try {
      inBlock([&] { change(aId, 5); });
    } catch (const Manager::OutcomeUnknown& e) {
      return e.message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "another failure: " << e.what();
    }
    return {};
  }
};

// A blob's content in a fetch's reply cannot be written here (the disk is
// full): the connection ends, no rollback request reads what is left of the
// reply as its status, and the next change goes out on a new connection.
TEST_F(FailureReporting, AFailureWhileAReplyIsReadEndsTheConnection) {
  std::uint32_t blobId = 0;
  inBlock([&] {
    blobId = (new (storage.get()) BlobThing(gId))->getId();
    storage->assignMaster(blobId, kBlob);
  });
  peer.takeRequests();
  const Bytes withContent = serverVersion(blobId, [](OdbObject* o) {
    Vexil::Odb::OdbBlobStream content(static_cast<BlobThing*>(o)->fBlob);
    const std::string text(3000, 'b');
    content.write(text.data(), int(text.size()));
  });
  peer.reply(Wire().u16(0).stamp(30).u8(1).u32(kBlob).object(withContent).u8(0).u16(0));
  Vexil::Odb::OdbBlobStream::setFailWrites(ENOSPC);
  EXPECT_THROW(inBlock([&] { manager().refresh(); }), Vexil::Odb::OdbExceptionBase);
  Vexil::Odb::OdbBlobStream::setFailWrites(0);
  EXPECT_EQ(peer.closes, 1);
  EXPECT_EQ(peer.takeRequests(), fetch128(0, false).b);

  peer.scriptNextConnection(Wire().u16(0).u16(0).stamp(40).u16(0).u16(0).b);
  inBlock([&] { change(bId, 6); });
  EXPECT_EQ(peer.connections, 2);
  EXPECT_EQ(peer.takeRequests(), sentChange(bId, kB));
  EXPECT_EQ(thing(bId)->fValue, 6u);
}

// a holds a committed, unsent change; a refresh brings the version checked
// in elsewhere, and the local commit fails after its commit point: the
// reopened storage holds the server's version, so the owner is told now.
TEST_F(FailureReporting, UnsentChangesReplacedByAFetchThatMayStandAreReported) {
  inBlock([&] {
    thing(aId)->fValue = 7;
    thing(aId)->markModified();
  });
  const Bytes checkedIn = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 42; });
  NotKeptRecorder notKept;
  peer.reply(Wire().u16(0).stamp(30).u8(1).u32(kA).object(checkedIn).u8(0).u16(0));
  Vexil::Odb::MapFile::setFailAfterPageWrites(0);
  EXPECT_THROW(inBlock([&] { manager().refresh(); }), StorageRefusesCommits);
  Vexil::Odb::MapFile::setFailAfterPageWrites(-1);
  ASSERT_EQ(notKept.notices.size(), 1u);
  EXPECT_EQ(notKept.notices[0], std::vector<std::uint32_t>{aId});

  closeStore();
  openStore(&peer);
  EXPECT_EQ(thing(aId)->fValue, 42u);
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
}

// The link breaks after the commit was asked (the server committed): the
// client says that the outcome is unknown, and the copy it shows is the
// server's, fetched on a new session.
TEST_F(FailureReporting, ALostCommitStatusIsToldAsUnknownAfterTheServersStateIsFetched) {
  const Bytes committed = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 5; });
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0));  // the lock and the put; no commit status
  peer.dropAfterReplies();
  peer.scriptNextConnection(Wire().u16(0).stamp(21).u8(1).u32(kA).object(committed).u8(0).u16(0).b);
  const std::string told = outcomeUnknownTextOfAChange();
  EXPECT_EQ(told, Manager::kOutcomeUnknownText);
  EXPECT_EQ(peer.connections, 2);
  EXPECT_EQ(thing(aId)->fValue, 5u);
  EXPECT_EQ(thing(aId)->modificationElemId(), 0u);
  EXPECT_FALSE(manager().isInTransaction());
}

// A transaction that only read from the server loses its commit status:
// nothing of it can have been kept, so it ends as a broken link, never with
// "whether it saved the change is unknown", and no new session is opened to
// look for a change.
TEST_F(FailureReporting, ALostCommitStatusOfATransactionThatPutNothingIsABrokenLink) {
  peer.reply(Wire().u16(0).stamp(20).u8(0));  // the fetch; no commit status
  peer.dropAfterReplies();
  bool unknown = false;
  bool failed = false;
  try {
    inBlock([&] { manager().refresh(); });
  } catch (const Manager::OutcomeUnknown&) {
    unknown = true;
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_FALSE(unknown);
  EXPECT_TRUE(failed);
  EXPECT_EQ(peer.connections, 1);
  EXPECT_FALSE(manager().isInTransaction());
}

}  // namespace

namespace {

// The link breaks after the commit was asked and no server answers the
// refresh: the client says that the outcome is unknown and that the
// server's state comes once connected, keeps its pre-change copy, and the
// next connection fetches the server's state before its own request.
TEST_F(FailureReporting, ALostCommitStatusWithNoServerToAskOwesTheServersStateToTheNextConnection) {
  const Bytes committed = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 5; });
  peer.reply(Wire().u16(0).u16(0).stamp(20).u16(0));  // the lock and the put; no commit status
  peer.dropAfterReplies();
  const std::string told = outcomeUnknownTextOfAChange();
  EXPECT_EQ(told, Manager::kOutcomeUnknownOfflineText);
  EXPECT_EQ(peer.connections, 1);
  // Looked at as a view would, untracked (a tracked read would make the
  // next fetch of a retry its transaction).
  manager().setAccessTracking(false);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  manager().setAccessTracking(true);
  peer.takeRequests();

  // The server answers again; the user changes b. The new connection's
  // first request is the fetch of every cached group, which brings a's
  // committed version; then b's lock, put and commit.
  peer.scriptNextConnection(
      Wire().u16(0).stamp(21).u8(1).u32(kA).object(committed).u8(0).u16(0).u16(0).stamp(40).u16(0).u16(0).b);
  inBlock([&] { change(bId, 6); });
  EXPECT_EQ(peer.connections, 2);
  const Bytes sent = peer.takeRequests();
  const Bytes fullFetch = Wire().u16(128).u32(0).u8(0).b;
  ASSERT_GE(sent.size(), fullFetch.size());
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + std::ptrdiff_t(fullFetch.size())), fullFetch);
  EXPECT_EQ(thing(aId)->fValue, 5u);
  EXPECT_EQ(thing(bId)->fValue, 6u);
  EXPECT_FALSE(manager().isInTransaction());

  // Owed once: a later connection starts with its own request.
  peer.breakLink();
  peer.scriptNextConnection(Wire().u16(0).u16(0).stamp(41).u16(0).u16(0).b);
  inBlock([&] { change(bId, 7); });
  EXPECT_EQ(peer.connections, 3);
  const Bytes next = peer.takeRequests();
  ASSERT_GE(next.size(), 2u);
  EXPECT_EQ(next[0], 133);
}

}  // namespace

// Peers that go silent inside a request, against the real program: one that
// stops reading a large reply, one that sends the head of a put and never
// the rest, a monitor connection that stops half-way through its log-in,
// and data and monitor connections that send the first byte of a request
// code and never the second (that byte starts the request).
// - While one is silent, the server answers other log-ins and the monitor's
//   ping at once.
// - Past the peer time limit the silent connection ends, with a log line.
// - A stop while one is silent ends in order within the stop's limit.
#include <gtest/gtest.h>

#include "../E2E/DataClient.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"

// Named: the folder's files are compiled as one unit.
namespace SilentPeerTest {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;

constexpr std::uint32_t kBigBlobBytes = 8u << 20;
// The bound of each wait for an answer that must come at once; a wait, not
// a speed figure.
constexpr int kAnswerMs = 1000;
constexpr const char* kTimedOutLine = "its peer kept a request waiting for more than";
constexpr const char* kCutOffLine = "cut off: it had not ended when the stop's time was running out";

struct Seeded {
  std::uint32_t blob = 0, blobGroup = 0;
  // A group of two notifications, alice's and bob's, each may lock.
  std::uint32_t shared = 0;
  std::uint32_t notes[2] = {};
  std::map<std::uint32_t, Bytes> images;
};

// A blob of 8 MiB: a reply far larger than what the sockets between the
// server and a peer that reads nothing can hold.
Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    const std::uint32_t accounts[2] = {addAccount(database, "alice", "a-secret"),
                                       addAccount(database, "bob", "b-secret")};
    auto* shared = new (&storage) Vexil::Sync::SyncGroupId;
    s.shared = shared->getId();
    s.images[s.shared] = imageOf(shared);
    for (int i = 0; i < 2; ++i) {
      auto* note = new (&storage) Notification(s.shared);
      listNotification(storage, accounts[i], note);
      s.notes[i] = note->getId();
      s.images[s.notes[i]] = imageOf(note);
    }
    const SeededDocument blob =
        addDocument(storage, kBigBlobBytes, [](std::uint32_t at) { return std::uint8_t(at * 31 >> 8); }, s.images);
    s.blobGroup = blob.group;
    s.blob = blob.blob;
  }));
  return s;
}

void sendLogIn(Connection& c, const std::string& login, const std::string& password) {
  const std::uint8_t certificate[16] = {};
  c.u16(151).text(login).text(password).raw(certificate, sizeof certificate).u32(0).send();
}

// A new data connection's log-in, answered within the bound (bob's last
// connection may still count as logged in: any answer will do).
bool logInAnsweredAtOnce(std::uint16_t port) {
  Connection c(port);
  sendLogIn(c, "bob", "b-secret");
  return c.read(2, kAnswerMs).size() == 2;
}

bool pingAnsweredAtOnce(Connection& monitor) {
  monitor.u16(kPing).send();
  return monitor.read(2, kAnswerMs) == Bytes{0, 0};
}

enum class Silence { TakesNoReply, SendsHalfAPut, MonitorSendsHalfALogIn, SendsHalfACode, MonitorSendsHalfACode };

struct SilentCase {
  const char* name;
  Silence how;
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<SilentCase>& info) { return info.param.name; }

class SilentPeer : public ::testing::Test {
protected:
  void SetUp() override {
    s = seed(folder.root());
    ASSERT_NE(s.blob, 0u);
    // Each request's start goes to the log: the test sees the server inside it.
    writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }

  // Makes `peer` go silent inside a request; returns once the server is in it.
  void goSilent(Connection& peer, Silence how) {
    if (how == Silence::MonitorSendsHalfALogIn) {
      // The log-in's code and the first two bytes of the user name's length.
      peer.u16(kLogin).u16(5).send();
      return;
    }
    if (how == Silence::MonitorSendsHalfACode) {
      ASSERT_EQ(adminLogin(peer), 0);
      peer.u8(kPing).send();
      return;
    }
    sendLogIn(peer, "alice", "a-secret");
    ASSERT_EQ(peer.readU16(), kDone);
    ASSERT_EQ(peer.read(4 + 32).size(), 36u);
    if (how == Silence::SendsHalfACode) {
      // The low byte of a lock request's code.
      peer.u8(0x83).send();
    } else if (how == Silence::TakesNoReply) {
      peer.shrinkReceiveBuffer(65536);
      // The blob's object, without a lock, against stamp 0: the whole blob
      // comes back. Its status is read, and then nothing.
      peer.u16(128).u32(s.blob).u8(0).u32(0).u32(0).u32(0).u32(0).send();
      ASSERT_EQ(peer.readU16(), kDone);
    } else {
      // The put's code and half its first field, and then nothing.
      peer.u16(129).u16(0).send();
      ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "DSL: processRequest(129)", 1));
    }
  }
  std::unique_ptr<Connection> silentPeer(Silence how) {
    const bool monitor = how == Silence::MonitorSendsHalfALogIn || how == Silence::MonitorSendsHalfACode;
    return std::make_unique<Connection>(monitor ? folder.controlPort() : folder.dataPort());
  }

  // The server started, alice and bob logged in, bob holding the shared
  // group as fetched.
  void startWithAliceAndBob(ServerProcess& server) {
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    alice = std::make_unique<Client>(folder.dataPort(), s.images);
    bob = std::make_unique<Client>(folder.dataPort(), s.images);
    std::uint32_t account = 0;
    ASSERT_EQ(alice->logIn("alice", "a-secret", account), kDone);
    ASSERT_EQ(bob->logIn("bob", "b-secret", account), kDone);
    ASSERT_TRUE(bob->fetch(0, {s.shared}));
  }
  // Alice asks for the big blob (against stamp 0, without its lock: the
  // whole of it comes back) and takes the reply's status, then nothing.
  void aliceTakesNoReply() {
    alice->wire().shrinkReceiveBuffer(65536);
    alice->wire().u16(128).u32(s.blob).u8(0).u32(0).u32(0).u32(0).u32(0).send();
    ASSERT_EQ(alice->wire().readU16(), kDone);
  }

  ServerFolder folder;
  Seeded s;
  std::unique_ptr<Client> alice, bob;
};

class SilentPeerInARequest : public SilentPeer, public ::testing::WithParamInterface<SilentCase> {};

// The peer stays silent; for a second after it went so (two periods of the
// sockets' flush timer several times over), every other log-in and every
// ping of the monitor is answered at once. Then the peer time limit ends
// the silent connection, which the log says.
TEST_P(SilentPeerInARequest, HoldsUpNobodyAndEndsAtThePeerTimeLimit) {
  constexpr int kPeerLimitMs = 4000;
  folder.set("General", "Peer Time Limit", std::to_string(kPeerLimitMs));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Connection monitor(folder.controlPort());
  ASSERT_EQ(adminLogin(monitor), 0);

  const auto peer = silentPeer(GetParam().how);
  goSilent(*peer, GetParam().how);
  ASSERT_FALSE(HasFatalFailure());
  const auto silentSince = Clock::now();
  int rounds = 0;
  for (; rounds < 2000 && Clock::now() - silentSince < std::chrono::milliseconds(1000); ++rounds) {
    ASSERT_TRUE(pingAnsweredAtOnce(monitor)) << "round " << rounds;
    ASSERT_TRUE(logInAnsweredAtOnce(folder.dataPort())) << "round " << rounds;
  }
  EXPECT_TRUE(logLines(log(), kTimedOutLine).empty()) << "ended before the limit";

  // The limit ends the silent connection: it is closed, and logged.
  EXPECT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), kTimedOutLine, 1)) << log();
  EXPECT_TRUE(peer->closedByPeer());
  EXPECT_TRUE(pingAnsweredAtOnce(monitor));
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Peers, SilentPeerInARequest,
                         ::testing::Values(SilentCase{"TakesNoReply", Silence::TakesNoReply},
                                           SilentCase{"SendsHalfAPut", Silence::SendsHalfAPut},
                                           SilentCase{"MonitorSendsHalfALogIn", Silence::MonitorSendsHalfALogIn},
                                           SilentCase{"SendsHalfACode", Silence::SendsHalfACode},
                                           SilentCase{"MonitorSendsHalfACode", Silence::MonitorSendsHalfACode}),
                         caseName);

// A holder of a group's write lock asks for a large reply and takes none
// of it: once another member waits for its group, the holder's connection
// ends at the idle bound, whatever the peer time limit, and the member gets
// the group.
TEST_F(SilentPeer, AHolderThatTakesNoReplyHoldsNobodyUpPastTheIdleBound) {
  folder.set("General", "Idle Lock Time Limit", "1000");
  ServerProcess server;
  startWithAliceAndBob(server);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(alice->fetch(0, {s.shared}));
  ASSERT_EQ(alice->lock(s.shared), kDone);
  aliceTakesNoReply();
  ASSERT_FALSE(HasFatalFailure());

  bob->sendLock(s.shared);
  ASSERT_EQ(bob->wire().read(2, 15000), (Bytes{0, 0})) << log();
  ASSERT_TRUE(bob->put({s.notes[1]}));
  EXPECT_EQ(bob->commit(), kDone);
  EXPECT_EQ(logLines(log(), "stalled inside a request past the idle bound").size(), 1u) << log();
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

// A reader that takes its large reply slowly, or not at all, holds nothing
// another needs: the fetch's read locks go once its reply is built, before
// it is sent, and a writer locks the group it fetched at once.
TEST_F(SilentPeer, AReaderThatTakesNoReplyLeavesTheGroupsItFetchedToWriters) {
  // The stop does not wait long for the reply nobody takes.
  constexpr int kStopLimitMs = 3000;
  folder.set("General", "Stop Time Limit", std::to_string(kStopLimitMs));
  ServerProcess server;
  startWithAliceAndBob(server);
  ASSERT_FALSE(HasFatalFailure());
  aliceTakesNoReply();
  ASSERT_FALSE(HasFatalFailure());

  bob->sendLock(s.blobGroup);
  EXPECT_EQ(bob->wire().read(2, 15000), (Bytes{0, 0})) << log();
  EXPECT_EQ(bob->rollback(), kDone);
  // Alice's reply goes on: its stamp, then the first of the group's objects.
  const Bytes head = alice->wire().read(8 + 1);
  ASSERT_EQ(head.size(), 9u);
  EXPECT_EQ(head[8], 1);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0) << server.stderrText();
}

// A peer that keeps taking its reply is served however long the reply
// takes: alice takes the whole blob's group at 256 KiB every 100 ms (over
// 3 s) under a peer time limit of 500 ms, and gets every byte of it. The
// limit counts a stall of the peer, not the reply's time.
TEST_F(SilentPeer, ASteadySlowReaderGetsItsWholeReplyPastThePeerTimeLimit) {
  constexpr int kPeerLimitMs = 500;
  constexpr std::size_t kStep = 256u << 10;
  folder.set("General", "Peer Time Limit", std::to_string(kPeerLimitMs));
  ServerProcess server;
  startWithAliceAndBob(server);
  ASSERT_FALSE(HasFatalFailure());
  Connection& wire = alice->wire();
  wire.shrinkReceiveBuffer(65536);
  wire.u16(128).u32(0).u8(0).u32(0).u32(0).u32(1).u32(s.blobGroup).u32(0).send();
  // Its status and stamp, each object's marker, id and image, the end.
  std::size_t expected = 2 + 8 + 1;
  for (std::uint32_t id : {s.blobGroup, s.blob}) expected += 1 + 4 + s.images.at(id).size();
  std::size_t got = 0;
  const auto began = Clock::now();
  for (auto due = began; got < expected; due += std::chrono::milliseconds(100)) {
    // The slow link: each step's bytes no sooner than its time.
    while (Clock::now() < due) ::poll(nullptr, 0, int(msLeft(due)) + 1);
    const Bytes step = wire.read(std::min(kStep, expected - got), 15000);
    got += step.size();
    if (step.empty()) break;
  }
  EXPECT_EQ(got, expected) << log();
  EXPECT_GT(Clock::now() - began, std::chrono::milliseconds(6 * kPeerLimitMs));
  EXPECT_TRUE(logLines(log(), kTimedOutLine).empty()) << log();
  // The reply ended where it should: the connection serves the next request.
  wire.u16(0).send();
  EXPECT_EQ(wire.readU32(), 133u);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

// The peer time limit is far off: the stop itself ends the connection
// whose peer takes no reply, and the program exits 0 within the stop's
// limit. (A put that never comes whole: StopUnderLoad.)
TEST_F(SilentPeer, APeerThatTakesNoReplyEndsInOrderWithinTheStopLimit) {
  constexpr int kStopLimitMs = 3000;
  folder.set("General", "Stop Time Limit", std::to_string(kStopLimitMs));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  const auto peer = silentPeer(Silence::TakesNoReply);
  goSilent(*peer, Silence::TakesNoReply);
  ASSERT_FALSE(HasFatalFailure());

  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0) << server.stderrText();
  EXPECT_FALSE(logLines(log(), kCutOffLine).empty()) << log();
  EXPECT_FALSE(logLines(log(), "SRV: All connections ended").empty()) << log();
}

}  // namespace SilentPeerTest

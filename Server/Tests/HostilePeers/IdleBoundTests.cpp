// Write locks kept between requests, against the real program: the idle
// bound counts only what writes or locks, and gives a holder up only once
// another transaction waits for its locks.
// - A holder that keeps talking (request 0 again and again) is given up at
//   the bound all the same; the writer waiting for its group goes through,
//   and the holder's next lock hears "busy".
// - Half a request code holds nobody past the bound either, and the peer
//   time limit ends that connection.
// - A holder nobody waits for (a user thinking over a question) keeps its
//   transaction past the bound and commits.
#include <gtest/gtest.h>

#include <memory>

#include "../E2E/DataClient.h"

// Named: the folder's files are compiled as one unit.
namespace IdleBoundTest {

using namespace ServerTest;

constexpr std::uint16_t kBusy = 0xFFFC;
constexpr int kIdleBoundMs = 1000;
constexpr const char* kGivenUpLine = "kept write locks past the idle bound";
constexpr const char* kThinkingLine = "past the idle bound with write locks that nobody waits for";
constexpr const char* kTimedOutLine = "its peer kept a request waiting for more than";
constexpr const char* kStalledLine = "stalled inside a request past the idle bound";

class IdleBound : public ::testing::Test {
protected:
  // The holder and the writer each list an object of one shared group.
  void SetUp() override {
    ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
      auto* shared = new (&storage) Vexil::Sync::SyncGroupId;
      group = shared->getId();
      images[group] = imageOf(shared);
      for (int i = 0; i < 2; ++i) {
        const std::uint32_t account = addAccount(database, kLogins[i], "secret");
        auto* object = new (&storage) Notification(group);
        listNotification(storage, account, object);
        objects[i] = object->getId();
        images[objects[i]] = imageOf(object);
      }
    }));
    folder.set("General", "Idle Lock Time Limit", std::to_string(kIdleBoundMs));
    // The handler's trace says when a holder is past the bound, and when
    // each request starts.
    writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
  }
  void TearDown() override {
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  }
  void startServer() {
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    for (int i = 0; i < 2; ++i) {
      clients[i] = std::make_unique<Client>(folder.dataPort(), images);
      std::uint32_t account = 0;
      ASSERT_EQ(clients[i]->logIn(kLogins[i], "secret", account), kDone);
      ASSERT_TRUE(clients[i]->fetch(0, {group}));
    }
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }
  Client& holder() { return *clients[0]; }
  Client& writer() { return *clients[1]; }

  static constexpr const char* kLogins[2] = {"holder", "writer"};
  ServerFolder folder;
  ServerProcess server;
  std::uint32_t group = 0;
  std::uint32_t objects[2] = {};
  std::map<std::uint32_t, Bytes> images;
  std::unique_ptr<Client> clients[2];
};

TEST_F(IdleBound, AHolderThatKeepsTalkingIsGivenUpAtTheBoundAndTheWaiterGoesThrough) {
  startServer();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(holder().lock(group), kDone);
  writer().sendLock(group);
  // The holder asks for the version again and again while the writer
  // waits; the writer's answer (or 15 s, well short of the storage's own
  // lock wait) ends it.
  Bytes answer;
  int versions = 0;
  const auto until = Clock::now() + std::chrono::seconds(15);
  while (answer.empty() && Clock::now() < until) {
    holder().wire().u16(0).send();
    ASSERT_TRUE(holder().wire().readU32()) << "version request " << versions;
    ++versions;
    answer = writer().wire().read(2, 100);
  }
  ASSERT_EQ(answer, (Bytes{0, 0})) << "the writer's lock after " << versions << " version requests\n" << log();
  ASSERT_TRUE(writer().put({objects[1]}));
  EXPECT_EQ(writer().commit(), kDone);
  // The holder hears it as busy and runs its transaction again.
  EXPECT_EQ(holder().lock(group), kBusy);
  ASSERT_TRUE(holder().fetch(0, {group}));
  ASSERT_EQ(holder().lock(group, holder().ownStamps()), kDone);
  ASSERT_TRUE(holder().put({objects[0]}));
  EXPECT_EQ(holder().commit(), kDone);
  EXPECT_EQ(logLines(log(), kGivenUpLine).size(), 1u) << log();
}

// One byte of a request code and nothing more: the transaction it holds is
// given up at the bound once the writer waits, and the connection ends at
// the peer time limit.
TEST_F(IdleBound, HalfARequestCodeHoldsNobodyUpAndEndsAtThePeerTimeLimit) {
  folder.set("General", "Peer Time Limit", "3000");
  startServer();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(holder().lock(group), kDone);
  holder().wire().u8(0x83).send();
  writer().sendLock(group);
  ASSERT_EQ(writer().wire().read(2, 15000), (Bytes{0, 0})) << log();
  EXPECT_TRUE(logLines(log(), kTimedOutLine).empty()) << "ended before the peer time limit";
  ASSERT_TRUE(writer().put({objects[1]}));
  EXPECT_EQ(writer().commit(), kDone);
  EXPECT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), kTimedOutLine, 1)) << log();
  EXPECT_TRUE(holder().wire().closedByPeer());
  EXPECT_EQ(logLines(log(), kGivenUpLine).size(), 1u) << log();
}

// A holder stalled inside a request (its code and one byte of the body,
// then nothing) holds nobody past the bound either, whatever the peer time
// limit: once the writer waits, the holder's connection ends and its
// transaction with it.
TEST_F(IdleBound, APartlySentRequestHoldsNobodyUpPastTheBound) {
  startServer();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(holder().lock(group), kDone);
  holder().wire().u16(133).u8(0).send();
  ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "DSL: processRequest(133)", 2)) << log();
  writer().sendLock(group);
  ASSERT_EQ(writer().wire().read(2, 15000), (Bytes{0, 0})) << log();
  ASSERT_TRUE(writer().put({objects[1]}));
  EXPECT_EQ(writer().commit(), kDone);
  EXPECT_TRUE(holder().wire().closedByPeer());
  EXPECT_EQ(logLines(log(), kStalledLine).size(), 1u) << log();
  EXPECT_TRUE(logLines(log(), kTimedOutLine).empty()) << log();
}

// Nobody waits for the group: the holder is past the bound (the trace says
// so) and still commits what it locked.
TEST_F(IdleBound, AHolderNobodyWaitsForKeepsItsTransactionPastTheBound) {
  startServer();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(holder().lock(group), kDone);
  ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), kThinkingLine, 1)) << log();
  ASSERT_TRUE(holder().put({objects[0]}));
  EXPECT_EQ(holder().commit(), kDone);
  EXPECT_TRUE(logLines(log(), kGivenUpLine).empty()) << log();
}

}  // namespace IdleBoundTest

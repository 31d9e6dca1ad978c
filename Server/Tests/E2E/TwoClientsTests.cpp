// Two client processes on the client synchronisation layer against the real
// program: a seeded master database, log-in and the common root, a group
// lock that waits for the other's commit and is refused, changes seen
// across connections, a SIGKILL with a restart on the same folder that
// undoes what was not committed, a 300 KB blob content that travels whole
// and then by one changed piece, and the administrator's stop with its
// history records.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "ClientProcess.h"
#include "DataClient.h"
#include "HistoryManager.h"
#include "PatternSum.h"
#include "_SyncBlob.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncGroupId;

constexpr const char* kRestoredLine = "SRV: Main database restored from its page log: ";

// What the seeding left in the master database.
struct Seeded {
  std::uint32_t alice = 0, bob = 0, commonRoot = 0;
  std::uint32_t g = 0, x = 0, y = 0, z = 0;  // group G and three blob objects in it
  std::uint32_t h = 0, w = 0;                // another group and its object
  std::uint32_t k = 0, d = 0;                // the document's group and its content
};

// The master database with the server build's model and start-up, plus
// the accounts "alice" and "bob" and three groups of synchronised blobs.
Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    s.alice = addAccount(database, "alice", "a-secret");
    s.bob = addAccount(database, "bob", "b-secret");
    s.commonRoot = database.root()->common()->getId();
    s.g = (new (&storage) SyncGroupId)->getId();
    s.h = (new (&storage) SyncGroupId)->getId();
    s.k = (new (&storage) SyncGroupId)->getId();
    const auto blobIn = [&](std::uint32_t group) {
      auto* blob = new (&storage) SyncBlob(group);
      keepSeeded(storage, blob);
      return blob->getId();
    };
    s.x = blobIn(s.g);
    s.y = blobIn(s.g);
    s.z = blobIn(s.g);
    s.w = blobIn(s.h);
    s.d = blobIn(s.k);
  }));
  return s;
}

TEST(TwoClients, LockWaitChangesSeenAcrossAKillAndTheAdministratorsStop) {
  ServerFolder folder;
  const Seeded s = seed(folder.root());
  ASSERT_NE(s.alice, 0u);
  Vexil::Testing::TempDir clients("e2eclients");
  ASSERT_TRUE(clients.ok());
  const std::string X = hexId(s.x), Y = hexId(s.y), Z = hexId(s.z), W = hexId(s.w), D = hexId(s.d);

  // The data handler's requests go to the log: the test sees B's lock
  // request arrive while A's transaction holds the group.
  writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=1\n");
  const std::string logPath = folder.path("tolmsrv9x.log");
  {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    // A clean first start has nothing to restore.
    EXPECT_TRUE(logLines(readFile(logPath), kRestoredLine).empty());

    ClientProcess a, b;
    startClient(a, clients.path("a"), folder.dataPort(), "alice", "a-secret", s.alice);
    startClient(b, clients.path("b"), folder.dataPort(), "bob", "b-secret", s.bob);
    ASSERT_FALSE(HasFatalFailure());

    // Fetching an object brings its whole group: both hold the common root
    // and start from G and H.
    const std::set<std::uint32_t> groupG{s.g, s.x, s.y, s.z}, groupH{s.h, s.w};
    for (ClientProcess* client : {&a, &b}) {
      EXPECT_EQ(client->ask("root"), "OK " + hexId(s.commonRoot));
      const std::string rootFetch = client->ask("fetch " + hexId(s.commonRoot));
      EXPECT_TRUE(answerIds(rootFetch).count(s.commonRoot)) << rootFetch;
      EXPECT_EQ(answerIds(client->ask("fetch " + X)), groupG);
      EXPECT_EQ(answerIds(client->ask("fetch " + W)), groupH);
    }

    // A changes X under its lock of G; B's change of Y asks for G, waits
    // for A's transaction and, G having changed meanwhile, is refused; the
    // layer then locks Y alone, which nobody changed.
    ASSERT_EQ(a.ask("begin"), "OK");
    ASSERT_EQ(a.ask("set " + X + " x-by-alice"), "OK");
    ASSERT_EQ(b.ask("begin"), "OK");
    const std::string lockLine = "DSL: processLockWriteGroup(" + hexId(s.g) + ")";
    ASSERT_TRUE(b.send("set " + Y + " y-by-bob"));
    ASSERT_TRUE(waitForLogLines(logPath, lockLine, 2));
    // No answer while A's transaction holds G (no proof, but no sleep).
    EXPECT_FALSE(b.hasAnswer());
    ASSERT_EQ(a.ask("commit"), "OK");
    EXPECT_EQ(b.readLine(), "OK");
    EXPECT_TRUE(waitForLogLines(logPath, lockLine + ", group is changed", 1));
    EXPECT_EQ(logLines(readFile(logPath), lockLine + ", group is changed").size(), 1u);

    // B fetches and sees X changed, then commits Y.
    const std::string afterX = b.ask("fetch");
    EXPECT_TRUE(answerIds(afterX).count(s.x)) << afterX;
    EXPECT_FALSE(answerIds(afterX).count(s.y)) << afterX;
    EXPECT_EQ(b.ask("get " + X), "OK text=x-by-alice");
    ASSERT_EQ(b.ask("commit"), "OK");
    // A sees Y, and not its own X again.
    const std::string afterY = a.ask("fetch");
    EXPECT_TRUE(answerIds(afterY).count(s.y)) << afterY;
    EXPECT_FALSE(answerIds(afterY).count(s.x)) << afterY;
    EXPECT_FALSE(answerIds(afterY).count(s.z)) << afterY;
    EXPECT_EQ(a.ask("get " + Y), "OK text=y-by-bob");
    EXPECT_EQ(a.ask("get " + X), "OK text=x-by-alice");

    // A puts Z and does not commit; B commits W in the other group; the
    // server dies with A's transaction open.
    ASSERT_EQ(a.ask("begin"), "OK");
    ASSERT_EQ(a.ask("set " + Z + " z-by-alice"), "OK");
    ASSERT_EQ(a.ask("put"), "OK");
    ASSERT_EQ(b.ask("set " + W + " w-by-bob"), "OK");
    server.signal(SIGKILL);
    ASSERT_EQ(server.waitExit(), 128 + SIGKILL);
    // The clients end on the end of their input, the server gone or not.
    a.closeInput();
    b.closeInput();
    EXPECT_EQ(a.waitExit(), 0);
    EXPECT_EQ(b.waitExit(), 0);
  }

  // The restart on the same folder: the open undoes A's put, says so, and
  // the group check at the open finds nothing wrong.
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  {
    ASSERT_TRUE(waitForLogLines(logPath, kRestoredLine, 1)) << readFile(logPath);
    ASSERT_TRUE(waitForLogLines(logPath, "SSM: TOTAL: ", 1)) << readFile(logPath);
    const std::string log = readFile(logPath);
    const auto totals = logLines(log, "SSM: TOTAL: ");
    ASSERT_EQ(totals.size(), 1u) << log;
    EXPECT_NE(totals[0].find("errors=0 (0 fatal)"), std::string::npos) << totals[0];
    const auto restored = logLines(log, kRestoredLine);
    ASSERT_EQ(restored.size(), 1u) << log;
    unsigned undone = 0;
    EXPECT_EQ(std::sscanf(restored[0].substr(restored[0].find("page log: ")).c_str(), "page log: %u", &undone), 1);
    EXPECT_GT(undone, 0u) << restored[0];
  }
  {
    // Fresh clients with empty storages see what was committed, and Z as
    // seeded.
    ClientProcess a, b;
    startClient(a, clients.path("a2"), folder.dataPort(), "alice", "a-secret", s.alice);
    startClient(b, clients.path("b2"), folder.dataPort(), "bob", "b-secret", s.bob);
    ASSERT_FALSE(HasFatalFailure());
    for (ClientProcess* client : {&a, &b}) {
      EXPECT_TRUE(answerIds(client->ask("fetch " + X)).count(s.x));
      EXPECT_TRUE(answerIds(client->ask("fetch " + W)).count(s.w));
      EXPECT_TRUE(answerIds(client->ask("fetch " + D)).count(s.d));
    }
    EXPECT_EQ(a.ask("get " + X), "OK text=x-by-alice");
    EXPECT_EQ(a.ask("get " + Y), "OK text=y-by-bob");
    EXPECT_EQ(a.ask("get " + W), "OK text=w-by-bob");
    EXPECT_EQ(a.ask("get " + Z), "OK text=");

    // A 300 KB content written by A reaches B whole.
    constexpr std::uint32_t kDocumentSize = 300 * 1024;
    const std::string written = patternSum(kDocumentSize, 5);
    ASSERT_EQ(a.ask("fill " + D + " " + std::to_string(kDocumentSize) + " 5"), "OK");
    EXPECT_EQ(a.ask("sum " + D), written);
    const std::string whole = b.ask("fetch");
    EXPECT_EQ(answerIds(whole), std::set<std::uint32_t>{s.d}) << whole;
    EXPECT_GE(std::stoul("0" + answerField(whole, "pieces")), 1u) << whole;
    EXPECT_EQ(b.ask("sum " + D), written);

    // A changes bytes inside one 4 KB block: B's fetch carries one piece.
    ASSERT_EQ(a.ask("poke " + D + " 41000 changed-in-one-block"), "OK");
    const std::string changed = a.ask("sum " + D);
    EXPECT_NE(changed, written);
    const std::string onePiece = b.ask("fetch");
    EXPECT_EQ(answerField(onePiece, "pieces"), "1") << onePiece;
    EXPECT_EQ(answerIds(onePiece), std::set<std::uint32_t>{s.d}) << onePiece;
    EXPECT_EQ(b.ask("sum " + D), changed);

    a.closeInput();
    b.closeInput();
    EXPECT_EQ(a.waitExit(), 0);
    EXPECT_EQ(b.waitExit(), 0);
  }

  Connection control(folder.controlPort());
  ASSERT_TRUE(control.connected());
  EXPECT_EQ(adminLogin(control), 0);
  control.u16(kShutdown).text("Admin").text("").send();
  EXPECT_EQ(control.readU16(), 0);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  // The killed run wrote no records; this run's two data connections
  // wrote one each.
  TolmServer::HistoryManager history(folder.path("history"));
  EXPECT_EQ(history.recentElements(100).size(), 2u);
}

}  // namespace

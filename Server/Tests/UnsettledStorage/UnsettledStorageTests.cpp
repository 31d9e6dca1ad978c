// The real server and its clients on a disk that fails on purpose: a
// preloaded library makes the chosen writes fail with EIO while the test's
// control file names them.
// - The server's page log write fails under a commit: the committing client
//   hears that the server cannot save, and why (nothing kept), the client waiting for the same group never gets
//   the change, the server stops with its failure exit, and its next start
//   holds the value as it was.
// - The log write's sync fails: the client hears that the outcome is
//   unknown, nothing of the change is served, and the next start decides.
// - A page write fails after the commit point: the client hears
//   "committed", the server stops, and its next start holds the commit.
// - A blob file write fails under one client's put while another's change
//   is under way: both hear that the server cannot save, and why; the
//   server stops.
// - The page log is refused at the start: the server says why and what can
//   be done, and keeps it.
// - A client's own storage fails after the commit point: the next change
//   sends nothing and says why, and the storage opened again holds the
//   commit.
// - A rollback whose blob files cannot be written back (on the server or
//   on a client): the storage refuses commits, the server stops, the
//   client says it can no longer save, and the next open restores the
//   committed content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <tuple>

#include "../E2E/ClientProcess.h"
#include "../E2E/DataClient.h"
#include "_SyncAbort.h"
#include "_SyncBlob.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncGroupId;

constexpr int kStopLimitMs = 5000;
constexpr const char* kRefusesCommits = "The main database refuses commits";
// A commit that met the failing disk, with the system's word for it.
constexpr const char* kCannotSave = "ERR The server cannot save: Input/output error";
constexpr const char* kLogLockLine = "DSL: processLockWriteGroup(";
constexpr const char* kFetchLine = "DSL: processGetGroupsAndObject(";

struct Seeded {
  std::uint32_t alice = 0, bob = 0;
  std::uint32_t g = 0, x = 0, y = 0;  // group G and two blob objects in it
  std::uint32_t z = 0;                // a blob object in a group of its own
};

// The end of the path ("/AB/CD/EF") of the blob file under `root` that
// holds `content` (behind the blob's own header): the rule that makes its
// writes fail.
std::string blobFileHolding(const std::string& root, const std::string& content) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(root + "/BLOBS")) {
    const std::string path = entry.path().string();
    const std::string bytes = entry.is_regular_file() ? readFile(path) : std::string();
    if (path.find("/LOG/") == std::string::npos && bytes.find(content) != std::string::npos)
      return path.substr(path.size() - std::string("/AB/CD/EF").size());
  }
  return "(no blob file holds " + content + ")";
}

Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    s.alice = addAccount(database, "alice", "a-secret");
    s.bob = addAccount(database, "bob", "b-secret");
    s.g = (new (&storage) SyncGroupId)->getId();
    for (std::uint32_t* id : {&s.x, &s.y}) {
      auto* blob = new (&storage) SyncBlob(s.g);
      keepSeeded(storage, blob);
      *id = blob->getId();
    }
    auto* own = new (&storage) SyncBlob((new (&storage) SyncGroupId)->getId());
    keepSeeded(storage, own);
    s.z = own->getId();
  }));
  return s;
}

// The failing disk: rules written to the control file strike from then on.
class WriteFaults {
public:
  explicit WriteFaults(std::string control) : fControl(std::move(control)) {}
  void arm(const std::string& rule) const { writeFile(fControl, rule + "\n"); }
  void disarm() const { ::unlink(fControl.c_str()); }
  std::string hits() const { return readFile(fControl + ".hits"); }
  // Starts a program with the library preloaded and given the control file.
  template <class Start>
  bool preloaded(Start&& start) const {
    ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
    ::setenv("TOLM_WRITE_FAULTS", fControl.c_str(), 1);
    const bool started = start();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TOLM_WRITE_FAULTS");
    return started;
  }

private:
  std::string fControl;
};

class UnsettledStorage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(clients.ok());
    s = seed(folder.root());
    ASSERT_NE(s.alice, 0u);
    X = hexId(s.x);
    Y = hexId(s.y);
    folder.set("General", "Stop Time Limit", std::to_string(kStopLimitMs));
    // The data handler's requests go to the log: the test sees a request
    // arrive, and sees that none came.
    writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }
  std::size_t logCount(const char* what) const { return logLines(log(), what).size(); }

  // The server started again, without faults: a new client reads `text`
  // from the blob object; then SIGTERM ends the server in order, within
  // its limit.
  void expectAfterRestart(const std::string& id, const std::string& text, const std::string& clientFolder) {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    ClientProcess c;
    startClient(c, clients.path(clientFolder), folder.dataPort(), "bob", "b-secret", s.bob);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(answerIds(c.ask("fetch " + id)).count(std::uint32_t(std::stoul(id, nullptr, 16))));
    EXPECT_EQ(c.ask("get " + id), "OK text=" + text);
    c.closeInput();
    EXPECT_EQ(c.waitExit(), 0);
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0) << server.stderrText();
  }

  // The server on the failing disk, with A and B logged in and holding X's
  // group.
  void startFailingServer(ServerProcess& server, ClientProcess& a, ClientProcess& b) {
    ASSERT_TRUE(faults.preloaded([&] { return folder.start(server); }));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    startClient(a, clients.path("a"), folder.dataPort(), "alice", "a-secret", s.alice);
    startClient(b, clients.path("b"), folder.dataPort(), "bob", "b-secret", s.bob);
    ASSERT_FALSE(HasFatalFailure());
    const std::set<std::uint32_t> groupG{s.g, s.x, s.y};
    for (ClientProcess* client : {&a, &b}) EXPECT_EQ(answerIds(client->ask("fetch " + X)), groupG);
  }
  // Its storage refuses every commit: the server stops by itself, saying
  // why; the clients end with their input.
  void expectStoppedOnItsOwn(ServerProcess& server, ClientProcess& a, ClientProcess& b) {
    EXPECT_EQ(server.waitExit(), TolmServer::kExitStorageFailed);
    EXPECT_NE(server.stderrText().find(kRefusesCommits), std::string::npos) << server.stderrText();
    a.closeInput();
    b.closeInput();
    EXPECT_EQ(a.waitExit(), 0);
    EXPECT_EQ(b.waitExit(), 0);
  }

  ServerFolder folder;
  Vexil::Testing::TempDir clients{"unsettledclients"};
  WriteFaults faults{clients.path("write-faults")};
  Seeded s;
  std::string X, Y;
};

// A fault of the page log's write under A's commit while B waits for the
// same group: A hears what became of its commit, B is served nothing of
// it, the server stops by itself, and its next start decides.
struct LogFault {
  const char* name;
  const char* rule;
  const char* told;      // the start of A's answer to its commit
  const char* restored;  // X after the restart
};

void PrintTo(const LogFault& f, std::ostream* os) { *os << f.name; }

class UnsettledLog : public UnsettledStorage, public ::testing::WithParamInterface<LogFault> {};

TEST_P(UnsettledLog, TheCommitIsToldAsItIsAndNeverServedBeforeTheRestart) {
  const LogFault& fault = GetParam();
  {
    ServerProcess server;
    ClientProcess a, b;
    startFailingServer(server, a, b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a.ask("set " + X + " before"), "OK");
    EXPECT_TRUE(answerIds(b.ask("fetch")).count(s.x));

    // A changes X and sends it; B, in a transaction of its own, asks for
    // the changes of X's group and waits for A's transaction.
    ASSERT_EQ(a.ask("begin"), "OK");
    ASSERT_EQ(a.ask("set " + X + " 77"), "OK");
    ASSERT_EQ(a.ask("put"), "OK");
    ASSERT_EQ(b.ask("begin"), "OK");
    const std::size_t fetches = logCount(kFetchLine);
    ASSERT_TRUE(b.send("fetch"));
    ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), kFetchLine, fetches + 1));

    faults.arm(fault.rule);
    const std::string committed = a.ask("commit");
    EXPECT_EQ(committed.rfind(fault.told, 0), 0u) << committed;
    EXPECT_NE(faults.hits().find(fault.rule), std::string::npos);
    // B's fetch, served after A's transaction ended, brings nothing of it.
    const std::string served = b.readLine().value_or("(no answer)");
    EXPECT_EQ(served.rfind("OK", 0), 0u) << served;
    EXPECT_FALSE(answerIds(served).count(s.x)) << served;
    EXPECT_EQ(b.ask("get " + X), "OK text=before");
    expectStoppedOnItsOwn(server, a, b);
  }
  faults.disarm();
  expectAfterRestart(X, fault.restored, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnsettledLog,
    ::testing::Values(
        // The records never reached the log: not committed.
        LogFault{"Write", "pwrite /LOGS/CURRENT.LOG", kCannotSave, "before"},
        // Written, not synced: only the next open can tell. Here it finds
        // them (no power was cut), so the commit stands, blob and all.
        LogFault{"Sync", "fdatasync /LOGS/CURRENT.LOG",
                 "ERR The connection to the server broke before the server said", "77"}),
    [](const ::testing::TestParamInfo<LogFault>& info) { return std::string(info.param.name); });

// B has a change of Z under way meanwhile: its put hears why nothing more
// is saved, the data file's write failure named by the system's reason.
TEST_F(UnsettledStorage, APageWriteThatFailsPastTheCommitPointIsCommitted) {
  const std::string Z = hexId(s.z);
  {
    ServerProcess server;
    ClientProcess a, b;
    startFailingServer(server, a, b);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(answerIds(b.ask("fetch " + Z)).count(s.z));
    ASSERT_EQ(a.ask("set " + X + " first"), "OK");
    ASSERT_EQ(b.ask("begin"), "OK");
    ASSERT_EQ(b.ask("set " + Z + " z-after"), "OK");
    // The put makes the transaction's blob log, which commits pages of its
    // own: the fault strikes the commit itself.
    ASSERT_EQ(a.ask("begin"), "OK");
    ASSERT_EQ(a.ask("set " + X + " second"), "OK");
    ASSERT_EQ(a.ask("put"), "OK");
    faults.arm("pwrite /tolm.odb");
    EXPECT_EQ(a.ask("commit"), "OK");
    EXPECT_NE(faults.hits().find("pwrite /tolm.odb"), std::string::npos);
    const std::string put = b.ask("put");
    EXPECT_EQ(put.rfind(kCannotSave, 0), 0u) << put;
    expectStoppedOnItsOwn(server, a, b);
  }
  faults.disarm();
  expectAfterRestart(X, "second", "after");
}

// A's put cannot write X's blob file while B has a change of Z (in another
// group) under way: A hears that the server cannot save and why, and so
// does B when it sends its change, never a connection that is gone; the
// server stops, and its next start holds both as they were.
TEST_F(UnsettledStorage, ATransactionUnderWayWhenAWriteFailsHearsWhyNothingIsSaved) {
  const std::string Z = hexId(s.z);
  {
    ServerProcess server;
    ClientProcess a, b;
    startFailingServer(server, a, b);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(answerIds(b.ask("fetch " + Z)).count(s.z));
    ASSERT_EQ(a.ask("set " + X + " x-before"), "OK");
    ASSERT_EQ(b.ask("set " + Z + " z-before"), "OK");
    for (auto [client, id, text] : {std::tuple{&a, X, "x-after"}, std::tuple{&b, Z, "z-after"}}) {
      ASSERT_EQ(client->ask("begin"), "OK");
      ASSERT_EQ(client->ask("set " + id + " " + text), "OK");
    }
    const std::string blobRule = "pwrite " + blobFileHolding(folder.root(), "x-before");
    faults.arm(blobRule);
    EXPECT_EQ(a.ask("put").rfind(kCannotSave, 0), 0u);
    EXPECT_NE(faults.hits().find(blobRule), std::string::npos) << faults.hits();
    EXPECT_EQ(b.ask("put").rfind(kCannotSave, 0), 0u);
    expectStoppedOnItsOwn(server, a, b);
  }
  faults.disarm();
  expectAfterRestart(X, "x-before", "after");
  expectAfterRestart(Z, "z-before", "again");
}

// A peer sent the head of a put and nothing more when A's commit fails at
// the page log: the storage-failure stop still ends every connection within
// the stop's limit, exits with the failure code and says why.
TEST_F(UnsettledStorage, AStorageFailureStopsInOrderBesideASilentPeer) {
  ServerProcess server;
  ClientProcess a, b;
  startFailingServer(server, a, b);
  ASSERT_FALSE(HasFatalFailure());
  Connection silent(folder.dataPort());
  const std::uint8_t certificate[16] = {};
  silent.u16(151).text("Admin").text("").raw(certificate, sizeof certificate).u32(0).send();
  ASSERT_EQ(silent.readU16(), 0);
  ASSERT_EQ(silent.read(4 + 32).size(), 36u);
  const std::size_t puts = logCount("DSL: processRequest(129)");
  silent.u16(129).u16(0).send();
  ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "DSL: processRequest(129)", puts + 1));

  ASSERT_EQ(a.ask("begin"), "OK");
  ASSERT_EQ(a.ask("set " + X + " 77"), "OK");
  ASSERT_EQ(a.ask("put"), "OK");
  faults.arm("pwrite /LOGS/CURRENT.LOG");
  EXPECT_EQ(a.ask("commit").rfind(kCannotSave, 0), 0u);
  EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), TolmServer::kExitStorageFailed) << server.stderrText();
  const std::string told = server.stderrText();
  EXPECT_NE(told.find("SRV: Stopped because the main database refused commits; start the server again to recover it."),
            std::string::npos)
      << told;
  // Each of the stop's lines is one line, naming the file and the way out.
  for (const std::string& line : logLines(told, kRefusesCommits)) {
    EXPECT_NE(line.find(folder.path("LOGS/CURRENT.LOG")), std::string::npos) << line;
    EXPECT_NE(line.find("free room on its disk or mend it, then start it again: it recovers the database from its "
                        "page log."),
              std::string::npos)
        << line;
  }
  a.closeInput();
  b.closeInput();
  EXPECT_EQ(a.waitExit(), 0);
  EXPECT_EQ(b.waitExit(), 0);
}

// A page log the open refuses (a damaged header with records behind it):
// the server does not start, says why and what can be done, and keeps the
// log as it is.
TEST_F(UnsettledStorage, ARefusedPageLogStopsTheStartAndNamesTheWayOut) {
  const std::string logPath = folder.path("LOGS/CURRENT.LOG");
  writeFile(logPath, std::string(34, '\x5A') + std::string(5000, '\x11'));
  const std::string damaged = readFile(logPath);
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  EXPECT_EQ(server.waitExit(), TolmServer::kExitStartupFailed);
  for (const char* said : {"damaged header", "restore its folder from a backup", "move the log out of its folder"}) {
    EXPECT_NE(server.stderrText().find(said), std::string::npos) << said << " in: " << server.stderrText();
    EXPECT_NE(readFile(folder.path("tolmsrv9x.log")).find(said), std::string::npos) << said;
  }
  EXPECT_EQ(readFile(logPath), damaged);
}

// A data file with two pages overwritten where its class records lie (an
// archive damaged on its way, say): the server does not start, and says
// which file is damaged and why, never a crash.
TEST_F(UnsettledStorage, ADamagedDataFileStopsTheStartAndNamesTheFile) {
  const std::string dataPath = folder.path("tolm.odb");
  std::string data = readFile(dataPath);
  ASSERT_GT(data.size(), 134u);
  std::uint32_t base = 0, classes = 0;
  std::memcpy(&base, data.data(), 4);
  std::memcpy(&classes, data.data() + 114, 4);
  const std::size_t page = std::size_t(classes - base) & ~std::size_t(4095);
  ASSERT_LT(page + 8192, data.size());
  data.replace(page, 8192, std::string(8192, '\xA5'));
  writeFile(dataPath, data);
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  EXPECT_EQ(server.waitExit(), TolmServer::kExitStartupFailed) << server.stderrText();
  const std::string said = "tolm.odb is damaged";
  EXPECT_NE(server.stderrText().find(said), std::string::npos) << server.stderrText();
  EXPECT_NE(log().find(said), std::string::npos) << log();
  EXPECT_TRUE(readFile(dataPath) == data) << "the data file was changed";
}

// The server committed; the client's own commit of it fails after its
// commit point. Its next change sends nothing and says why; the storage
// opened again holds the commit.
TEST_F(UnsettledStorage, AClientStorageThatRefusesCommitsSendsNothingMore) {
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  const std::string told = std::string("ERR ") + Vexil::Sync::StorageRefusesCommits::kText;
  {
    ClientProcess a;
    ASSERT_TRUE(faults.preloaded([&] { return a.start(clients.path("a"), folder.dataPort(), "alice", "a-secret"); }));
    ASSERT_EQ(a.readLine(), "READY " + hexId(s.alice));
    EXPECT_TRUE(answerIds(a.ask("fetch " + X)).count(s.x));
    ASSERT_EQ(a.ask("set " + X + " one"), "OK");
    faults.arm("pwrite /client.odb");
    EXPECT_EQ(a.ask("set " + X + " two"), told);
    EXPECT_NE(faults.hits().find("pwrite /client.odb"), std::string::npos);
    const std::size_t locks = logCount(kLogLockLine);
    EXPECT_EQ(a.ask("set " + Y + " three"), told);
    EXPECT_EQ(logCount(kLogLockLine), locks);
    a.closeInput();
    EXPECT_EQ(a.waitExit(), 0);
  }
  faults.disarm();
  ClientProcess again;
  startClient(again, clients.path("a"), folder.dataPort(), "alice", "a-secret", s.alice);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(again.ask("get " + X), "OK text=two");
  EXPECT_EQ(again.ask("get " + Y), "OK text=");
  again.closeInput();
  EXPECT_EQ(again.waitExit(), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0);
}

// A's rollback cannot write X's blob file back: the server serves
// nothing more and stops; its next start holds what A last committed.
// Rolled back by A, or after A's commit failed at the page log (then A is
// told that the change was not saved: it certainly was not).
struct BlobRollbackFault {
  const char* name;
  const char* verb;
  const char* alsoFailing;  // a rule besides the blob file's
  const char* told;         // the start of A's answer
};

void PrintTo(const BlobRollbackFault& f, std::ostream* os) { *os << f.name; }

class BlobRollback : public UnsettledStorage, public ::testing::WithParamInterface<BlobRollbackFault> {};

TEST_P(BlobRollback, StopsTheServerAndTheRestartRestoresTheCommittedContent) {
  const BlobRollbackFault& fault = GetParam();
  {
    ServerProcess server;
    ClientProcess a, b;
    startFailingServer(server, a, b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a.ask("set " + X + " before"), "OK");
    ASSERT_EQ(a.ask("begin"), "OK");
    ASSERT_EQ(a.ask("set " + X + " after!"), "OK");
    ASSERT_EQ(a.ask("put"), "OK");
    const std::string blobRule = "pwrite " + blobFileHolding(folder.root(), "after!");
    faults.arm(blobRule + fault.alsoFailing);
    const std::string answer = a.ask(fault.verb);
    EXPECT_EQ(answer.rfind(fault.told, 0), 0u) << answer;
    EXPECT_NE(faults.hits().find(blobRule), std::string::npos) << faults.hits();
    expectStoppedOnItsOwn(server, a, b);
  }
  faults.disarm();
  expectAfterRestart(X, "before", "after");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BlobRollback,
    ::testing::Values(BlobRollbackFault{"Rollback", "rollback", "", "OK"},
                      BlobRollbackFault{"FailedCommit", "commit", "\npwrite /LOGS/CURRENT.LOG",
                                        kCannotSave}),
    [](const ::testing::TestParamInfo<BlobRollbackFault>& info) { return std::string(info.param.name); });

// A client whose own rollback cannot complete on its disk says that it can
// no longer save and takes nothing more; opened again, its storage holds
// the last commit, blobs and objects alike, and works on.
class ClientRollback : public UnsettledStorage {
protected:
  void SetUp() override {
    UnsettledStorage::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }
  void TearDown() override {
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0);
  }
  // B on the failing disk, holding X as "before".
  void startFailingB(ClientProcess& b) {
    ASSERT_TRUE(faults.preloaded([&] { return b.start(clients.path("b"), folder.dataPort(), "bob", "b-secret"); }));
    ASSERT_EQ(b.readLine(), "READY " + hexId(s.bob));
    EXPECT_TRUE(answerIds(b.ask("fetch " + X)).count(s.x));
    ASSERT_EQ(b.ask("set " + X + " before"), "OK");
  }
  // B opened again, without faults: X holds `text`, and a change commits.
  void expectBReopened(const std::string& text) {
    ClientProcess again;
    startClient(again, clients.path("b"), folder.dataPort(), "bob", "b-secret", s.bob);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(again.ask("fetch " + X).rfind("OK", 0), 0u);
    EXPECT_EQ(again.ask("get " + X), "OK text=" + text);
    EXPECT_EQ(again.ask("set " + Y + " works"), "OK");
    again.closeInput();
    EXPECT_EQ(again.waitExit(), 0);
  }
  const std::string told = std::string("ERR ") + Vexil::Sync::StorageRefusesCommits::kText;
  ServerProcess server;
};

TEST_F(ClientRollback, AFetchWhoseBlobWriteFailsLeavesTheStorageRefusingUntilReopened) {
  {
    ClientProcess b;
    startFailingB(b);
    ASSERT_FALSE(HasFatalFailure());
    ClientProcess a;
    startClient(a, clients.path("a"), folder.dataPort(), "alice", "a-secret", s.alice);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(answerIds(a.ask("fetch " + X)).count(s.x));
    ASSERT_EQ(a.ask("set " + X + " after!"), "OK");
    a.closeInput();
    EXPECT_EQ(a.waitExit(), 0);

    // The fetch writes X's new content in place and fails; so does its
    // rollback's writing back.
    const std::string rule = "pwrite " + blobFileHolding(clients.path("b"), "before");
    faults.arm(rule);
    EXPECT_EQ(b.ask("fetch " + X), told);
    EXPECT_NE(faults.hits().find(rule), std::string::npos) << faults.hits();
    faults.disarm();
    EXPECT_EQ(b.ask("fetch " + X), told);
    EXPECT_EQ(b.ask("set " + Y + " lost"), told);
    b.closeInput();
    EXPECT_EQ(b.waitExit(), 0);
  }
  expectBReopened("after!");
}

TEST_F(ClientRollback, ARollbackWhoseBlobLogCannotBeEmptiedLeavesTheStorageRefusingUntilReopened) {
  {
    ClientProcess b;
    startFailingB(b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(b.ask("begin"), "OK");
    ASSERT_EQ(b.ask("set " + X + " mine"), "OK");
    faults.arm("fdatasync /BLOBS/LOG/BLOB.LOG");
    EXPECT_EQ(b.ask("rollback"), told);
    EXPECT_NE(faults.hits().find("BLOB.LOG"), std::string::npos) << faults.hits();
    faults.disarm();
    EXPECT_EQ(b.ask("set " + X + " lost"), told);
    b.closeInput();
    EXPECT_EQ(b.waitExit(), 0);
  }
  expectBReopened("before");
}

}  // namespace

// Two clients on the real program: a seeded master database, log-in and
// the common root, a group lock that waits for the other's commit, changes
// seen across connections, a SIGKILL with a restart on the same folder, and
// the administrator's stop with its history records.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "DataClient.h"
#include "HistoryManager.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;

// What the seeding left in the master database: the ids and the images a
// client sends back to change an object.
struct Seeded {
  std::uint32_t alice = 0, bob = 0, commonRoot = 0;
  std::uint32_t g = 0, x = 0, y = 0, z = 0;  // group G and three objects in it
  std::uint32_t h = 0, w = 0;                // another group and its object
  std::map<std::uint32_t, Bytes> images;
};

// The master database with the server build's model and start-up, plus
// the accounts "alice" and "bob" and two groups of notifications.
Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    s.alice = addAccount(database, "alice", "a-secret");
    s.bob = addAccount(database, "bob", "b-secret");
    s.commonRoot = database.root()->common()->getId();
    auto* g = new (&storage) SyncGroupId;
    auto* h = new (&storage) SyncGroupId;
    s.g = g->getId();
    s.h = h->getId();
    Vexil::Odb::OdbObject* made[] = {g, h, new (&storage) Notification(s.g), new (&storage) Notification(s.g),
                                     new (&storage) Notification(s.g), new (&storage) Notification(s.h)};
    s.x = made[2]->getId();
    s.y = made[3]->getId();
    s.z = made[4]->getId();
    s.w = made[5]->getId();
    for (auto* object : made) s.images[object->getId()] = imageOf(object);
  }));
  return s;
}

// The lines of the server's log that hold this text.
std::vector<std::string> logLines(const std::string& log, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// Waits, bounded, until the log holds `count` lines with this text; the
// log file's changes wake the wait.
bool waitForLogLines(const std::string& path, const std::string& what, std::size_t count, int ms = kWaitMs) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, path.c_str(), IN_MODIFY);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  bool found = false;
  for (;;) {
    if (logLines(readFile(path), what).size() >= count) {
      found = true;
      break;
    }
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, msLeft(deadline)) != 1) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return found;
}

TEST(TwoClients, LockWaitChangesSeenAcrossAKillAndTheAdministratorsStop) {
  ServerFolder folder;
  const Seeded s = seed(folder.root());
  ASSERT_NE(s.alice, 0u);

  std::uint64_t before = 0;  // the stamp before any change
  // The data handler's requests go to the log: the test sees B's lock
  // request arrive while A's transaction holds the group.
  writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=1\n");
  {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();

    Client a(folder.dataPort(), s.images), b(folder.dataPort(), s.images);
    ASSERT_TRUE(a.connected() && b.connected());
    std::uint32_t accountA = 0, accountB = 0;
    ASSERT_EQ(a.logIn("alice", "a-secret", accountA), kDone);
    ASSERT_EQ(b.logIn("bob", "b-secret", accountB), kDone);
    EXPECT_EQ(accountA, s.alice);
    EXPECT_EQ(accountB, s.bob);
    EXPECT_EQ(a.commonRoot(), s.commonRoot);
    EXPECT_EQ(b.commonRoot(), s.commonRoot);

    // Both start from the whole of G and of the other group.
    const std::set<std::uint32_t> all{s.g, s.x, s.y, s.z, s.h, s.w};
    EXPECT_EQ(a.fetch(s.x, {s.g, s.h}), all);
    EXPECT_EQ(b.fetch(s.x, {s.g, s.h}), all);
    before = a.stamp();

    // A changes X under its lock; B's lock waits for A's transaction and,
    // G having changed meanwhile, is refused.
    ASSERT_EQ(a.lock(s.g), kDone);
    ASSERT_TRUE(a.put({s.x}));
    char lockLine[64];
    std::snprintf(lockLine, sizeof lockLine, "DSL: processLockWriteGroup(%X)", unsigned(s.g));
    b.sendLock(s.g);
    ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), lockLine, 2));
    // No answer while A's transaction holds G.
    EXPECT_TRUE(b.wire().read(2, 0).empty());
    ASSERT_EQ(a.commit(), kDone);
    EXPECT_EQ(b.wire().readU16(), kFailed);
    // B fetches and sees X changed, then changes Y.
    const auto afterX = b.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(afterX);
    EXPECT_TRUE(afterX->count(s.x));
    EXPECT_FALSE(afterX->count(s.y));
    ASSERT_EQ(b.lock(s.g), kDone);
    ASSERT_TRUE(b.put({s.y}));
    ASSERT_EQ(b.commit(), kDone);
    const auto afterY = a.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(afterY);
    EXPECT_TRUE(afterY->count(s.y));
    EXPECT_FALSE(afterY->count(s.x));
    EXPECT_FALSE(afterY->count(s.z));

    // A puts Z and does not commit; B commits W in the other group; the
    // server dies with both open.
    ASSERT_EQ(a.lock(s.g), kDone);
    ASSERT_TRUE(a.put({s.z}));
    ASSERT_EQ(b.lock(s.h), kDone);
    ASSERT_TRUE(b.put({s.w}));
    ASSERT_EQ(b.commit(), kDone);
    server.signal(SIGKILL);
    ASSERT_EQ(server.waitExit(), 128 + SIGKILL);
  }

  // The restart on the same folder: the storage opens over its page log
  // and the group check at the open finds nothing wrong.
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  {
    const std::string log = readFile(folder.path("tolmsrv9x.log"));
    const auto totals = logLines(log, "SSM: TOTAL: ");
    ASSERT_EQ(totals.size(), 1u) << log;
    EXPECT_NE(totals[0].find("errors=0 (0 fatal)"), std::string::npos) << totals[0];
    Client a(folder.dataPort(), s.images), b(folder.dataPort(), s.images);
    std::uint32_t account = 0;
    ASSERT_EQ(a.logIn("alice", "a-secret", account), kDone);
    ASSERT_EQ(b.logIn("bob", "b-secret", account), kDone);
    a.setStamp(before);
    const auto changed = a.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->count(s.x));
    EXPECT_TRUE(changed->count(s.y));
    EXPECT_TRUE(changed->count(s.w));
    EXPECT_FALSE(changed->count(s.z));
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

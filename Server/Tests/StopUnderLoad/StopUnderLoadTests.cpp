// The real program stopped while its clients keep working: 32 connections
// lock, put and commit in a loop as fast as they can and 4 more send the
// cheapest request in a loop. SIGTERM, SIGINT and the administrator's
// shut-down request each end the program with code 0; every commit a client
// saw answered is in the database afterwards and none that it did not. A
// request that waits on a silent peer is cut off before the stop's time
// limit runs out, and the next open loses nothing committed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "../E2E/DataClient.h"

namespace {

using namespace ServerTest;
using Clock = std::chrono::steady_clock;
using Vexil::Odb::OdbStorage;

constexpr int kWriters = 32;
constexpr int kPingers = 4;
constexpr int kCommitsBeforeTheStop = 5;
constexpr const char* kAdminPassword = "admin-secret";
// Bounds of the waits only; the stop itself takes far less.
constexpr int kExitWaitMs = 60000;

std::string loginOf(int i) { return "busy" + std::to_string(i); }

struct Seeded {
  std::vector<std::uint32_t> groups, objects;
  std::map<std::uint32_t, Bytes> images;
};

Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    auto* accounts = dynamic_cast<Accounts*>(database.root()->accounts());
    accounts->findAccountByLogin("Admin")->setPassword(kAdminPassword);
    for (int i = 0; i < kWriters; ++i) {
      const std::uint32_t account = addAccount(database, loginOf(i).c_str(), "secret");
      auto* group = new (&storage) Vexil::Sync::SyncGroupId;
      auto* object = new (&storage) Notification(group->getId());
      listNotification(storage, account, object);
      s.groups.push_back(group->getId());
      s.objects.push_back(object->getId());
      s.images[group->getId()] = imageOf(group);
      s.images[object->getId()] = imageOf(object);
    }
  }));
  return s;
}

// The last-modified stamp of each object as the master database keeps it
// once opened again (which undoes whatever was left uncommitted).
std::map<std::uint32_t, std::uint64_t> storedStamps(const std::string& dataDir,
                                                    const std::vector<std::uint32_t>& objects) {
  std::map<std::uint32_t, std::uint64_t> stamps;
  OdbStorage storage(Vexil::String::String((dataDir + "/tolm").c_str()), 0x1400000, false, 20);
  Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
  groups.init(&storage);
  if (storage.open()) {
    groups.attachSessionContext();
    storage.beginTransaction();
    for (std::uint32_t id : objects)
      if (auto* object = dynamic_cast<Vexil::Sync::SyncObject*>(storage.findObject(id)))
        stamps[id] = object->tail().lastModified.value();
    EXPECT_TRUE(groups.checkGroupsIntegrity(true, false));
    storage.rollback();
    groups.detachSessionContext();
    storage.close();
  }
  groups.shutdown();
  return stamps;
}

// Counts the clients that are under way; the stop comes once all are.
class StartLine {
public:
  explicit StartLine(int count) : fLeft(count) {}
  void arrive() {
    std::lock_guard<std::mutex> guard(fLock);
    if (--fLeft == 0) fChanged.notify_all();
  }
  bool waitAll() {
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, std::chrono::milliseconds(kExitWaitMs), [this] { return fLeft <= 0; });
  }

private:
  std::mutex fLock;
  std::condition_variable fChanged;
  int fLeft;
};

// One writer: what it saw answered, and the commit it was waiting for when
// its connection ended.
struct Writer {
  std::unique_ptr<Client> client;
  std::uint64_t acknowledged = 0;
  std::uint64_t unanswered = 0;
  int commits = 0;
};

enum class StopBy { Sigterm, Sigint, ControlCommand };

struct StopCase {
  const char* name;
  StopBy by;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class ServerStopUnderLoad : public ::testing::TestWithParam<StopCase> {};

TEST_P(ServerStopUnderLoad, EndsWithCodeZeroAndKeepsExactlyTheAnsweredCommits) {
  ServerFolder folder;
  const Seeded seeded = seed(folder.root());
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  std::vector<Writer> writers(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    Writer& w = writers[std::size_t(i)];
    w.client = std::make_unique<Client>(folder.dataPort(), seeded.images);
    std::uint32_t account = 0;
    ASSERT_TRUE(w.client->connected());
    ASSERT_EQ(w.client->logIn(loginOf(i), "secret", account), kDone);
    ASSERT_TRUE(w.client->fetch(seeded.objects[std::size_t(i)], {seeded.groups[std::size_t(i)]}));
  }
  Connection control(folder.controlPort());
  control.u16(kLogin).text("Admin").text(kAdminPassword).send();
  ASSERT_EQ(control.readU16(), 0);

  StartLine underWay(kWriters + kPingers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      Writer& w = writers[std::size_t(i)];
      Client& c = *w.client;
      const std::uint32_t group = seeded.groups[std::size_t(i)];
      const std::uint32_t object = seeded.objects[std::size_t(i)];
      for (;;) {
        if (c.lock(group, {c.lastOwnStamp()}) != kDone || !c.put({object})) break;
        w.unanswered = c.lastOwnStamp();
        if (c.commit() != kDone) break;
        w.acknowledged = w.unanswered;
        w.unanswered = 0;
        if (++w.commits == kCommitsBeforeTheStop) underWay.arrive();
      }
    });
  }
  std::atomic<int> pings{0};
  for (int i = 0; i < kPingers; ++i) {
    threads.emplace_back([&] {
      Connection c(folder.dataPort());
      for (int n = 0;; ++n) {
        c.u16(0).send();
        if (c.read(4).size() != 4) break;
        ++pings;
        if (n == 0) underWay.arrive();
      }
    });
  }
  const bool allUnderWay = underWay.waitAll();

  const auto stopAsked = Clock::now();
  switch (GetParam().by) {
    case StopBy::Sigterm: server.signal(SIGTERM); break;
    case StopBy::Sigint: server.signal(SIGINT); break;
    case StopBy::ControlCommand: control.u16(kShutdown).text("Admin").text(kAdminPassword).send(); break;
  }
  const std::optional<int> exitCode = server.waitExit(kExitWaitMs);
  const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAsked).count();
  if (!exitCode) server.signal(SIGKILL);  // the clients then end too
  for (auto& t : threads) t.join();
  ASSERT_TRUE(allUnderWay);
  ASSERT_TRUE(exitCode) << "no exit within " << kExitWaitMs << " ms of the stop";
  EXPECT_EQ(*exitCode, 0) << server.stderrText();
  if (GetParam().by == StopBy::ControlCommand) {
    EXPECT_EQ(control.readU16(), 0);
  }

  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  const auto began = logLines(log, "SRV: Stopping: ");
  const auto ended = logLines(log, "SRV: All connections ended, ");
  ASSERT_EQ(began.size(), 1u) << log;
  ASSERT_EQ(ended.size(), 1u) << log;
  EXPECT_LT(log.find(began.front()), log.find(ended.front()));
  int commits = 0;
  for (const Writer& w : writers) commits += w.commits;
  std::printf("[ stop ] %s: exit %lld ms after the stop was asked; %d commits and %d pings before; log: %s\n",
              GetParam().name, static_cast<long long>(stopMs), commits, pings.load(), ended.front().c_str());

  const auto stamps = storedStamps(folder.root(), seeded.objects);
  ASSERT_EQ(stamps.size(), std::size_t(kWriters));
  for (int i = 0; i < kWriters; ++i) {
    const Writer& w = writers[std::size_t(i)];
    const std::uint64_t stored = stamps.at(seeded.objects[std::size_t(i)]);
    EXPECT_GE(w.commits, kCommitsBeforeTheStop) << loginOf(i);
    // A commit either came back answered or was never made.
    EXPECT_EQ(stored, w.acknowledged) << loginOf(i) << " waited for the commit of stamp " << w.unanswered;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, ServerStopUnderLoad,
                         ::testing::Values(StopCase{"SIGTERM", StopBy::Sigterm}, StopCase{"SIGINT", StopBy::Sigint},
                                           StopCase{"control command 19", StopBy::ControlCommand}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           switch (info.param.by) {
                             case StopBy::Sigterm: return std::string("Sigterm");
                             case StopBy::Sigint: return std::string("Sigint");
                             default: return std::string("ControlCommand19");
                           }
                         });

// A put whose fields never come is a request in progress that waits on a
// silent peer: the stop cuts it off before its time limit runs out, and the
// program ends in order with code 0. What was committed before stays.
TEST(ServerStopTimeLimit, ARequestWaitingOnASilentPeerIsCutOffAndTheStopEndsInOrder) {
  ServerFolder folder;
  folder.set("General", "Stop Time Limit", "1000");
  // Each request's start goes to the log: the test sees the server inside the put.
  writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
  const Seeded seeded = seed(folder.root());
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  Client client(folder.dataPort(), seeded.images);
  std::uint32_t account = 0;
  ASSERT_EQ(client.logIn(loginOf(0), "secret", account), kDone);
  ASSERT_TRUE(client.fetch(seeded.objects[0], {seeded.groups[0]}));
  ASSERT_EQ(client.lock(seeded.groups[0]), kDone);
  ASSERT_TRUE(client.put({seeded.objects[0]}));
  ASSERT_EQ(client.commit(), kDone);
  const std::uint64_t committed = client.lastOwnStamp();
  // The put's code and half its first field, and then nothing.
  client.wire().u16(129).u16(0).send();
  ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "DSL: processRequest(129)", 2));
  // Beside it, a connection waiting for its next request.
  Connection idle(folder.dataPort());
  idle.u16(0).send();
  ASSERT_EQ(idle.read(4).size(), 4u);

  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(kExitWaitMs), 0);
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_EQ(logLines(log, "cut off: it had not ended when the stop's time was running out").size(), 1u) << log;
  EXPECT_FALSE(logLines(log, "SRV: All connections ended").empty()) << log;
  EXPECT_EQ(storedStamps(folder.root(), seeded.objects).at(seeded.objects[0]), committed);
}

}  // namespace

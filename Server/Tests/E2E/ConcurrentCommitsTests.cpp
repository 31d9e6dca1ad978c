// Eight connections committing to their own groups at once through the real
// program: every lock, put and commit succeeds, and the storage reopens
// sound with each connection's last commit.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "DataClient.h"

namespace {

using namespace ServerTest;

constexpr int kConnections = 8;
// Commits per connection: 8 x 40 makes 320 in a passing run.
constexpr int kCommits = 40;

std::string loginOf(int i) { return "busy" + std::to_string(i); }

TEST(ConcurrentCommits, EightConnectionsCommitTheirOwnGroupsAtOnce) {
  ServerFolder folder;
  std::vector<std::uint32_t> groups, objects;
  std::map<std::uint32_t, Bytes> images;
  ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
    for (int i = 0; i < kConnections; ++i) {
      const std::uint32_t account = addAccount(database, loginOf(i).c_str(), "secret");
      auto* group = new (&storage) Vexil::Sync::SyncGroupId;
      auto* object = new (&storage) Notification(group->getId());
      listNotification(storage, account, object);
      groups.push_back(group->getId());
      objects.push_back(object->getId());
      // Client::fetch gives up on an id that has no image here, so the group's own object needs
      // one too, though put sends only the notification.
      images[group->getId()] = imageOf(group);
      images[object->getId()] = imageOf(object);
    }
  }));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kConnections; ++i) {
    // Each client keeps a reference to `images`, which therefore has to outlive them; the threads
    // only read it.
    auto client = std::make_unique<Client>(folder.dataPort(), images);
    std::uint32_t account = 0;
    ASSERT_TRUE(client->connected());
    ASSERT_EQ(client->logIn(loginOf(i), "secret", account), kDone);
    ASSERT_TRUE(client->fetch(objects[std::size_t(i)], {groups[std::size_t(i)]}));
    clients.push_back(std::move(client));
  }
  // Counts one arrival per thread, so no thread sends its first lock before all eight are running.
  std::latch start(kConnections);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kConnections; ++i) {
    // `i` is copied because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      Client& client = *clients[std::size_t(i)];
      start.arrive_and_wait();
      for (int n = 0; n < kCommits; ++n) {
        // The client's stamp stays where its one fetch left it, so from the second round on its
        // own last commit is newer. Passing that put's stamp keeps the commit from counting as a
        // foreign change; in the first round it is 0.
        if (client.lock(groups[std::size_t(i)], {client.lastOwnStamp()}) != kDone ||
            !client.put({objects[std::size_t(i)]}) || client.commit() != kDone) {
          // A thread stops at its first failure, so the count is of failed connections, 8 at most.
          ++failures;
          return;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0) << readFile(folder.path("tolmsrv9x.log"));
  EXPECT_TRUE(logLines(readFile(folder.path("tolmsrv9x.log")), "Assertion failed").empty());
  clients.clear();

  // A restart checks the whole storage and every group at the open.
  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0) << server.stderrText();
  ServerProcess again;
  ASSERT_TRUE(folder.start(again));
  ASSERT_TRUE(again.waitReady()) << again.stderrText();
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  const auto totals = logLines(log, "SSM: TOTAL: ");
  ASSERT_FALSE(totals.empty()) << log;
  // The last total is the one checked, should the log also hold one from the first start.
  EXPECT_NE(totals.back().find("errors=0 (0 fatal)"), std::string::npos) << totals.back();
}

}  // namespace

// Two connections lock two shared groups in opposite orders, as a booking
// and a re-planning do: one of them closes a wait cycle. Its transaction is
// given up with all its locks (status 0xFFFC), the other's lock is granted
// at once, and the refused connection stays: it runs its transaction again
// and commits.
#include <gtest/gtest.h>

#include <memory>

#include "DataClient.h"

namespace {

using namespace ServerTest;

constexpr std::uint16_t kBusy = 0xFFFC;

TEST(LockConflict, AWaitCycleGivesOneTransactionUpAndKeepsItsConnection) {
  ServerFolder folder;
  std::uint32_t groups[2] = {};
  std::uint32_t objects[2][2] = {};  // [connection][group]
  std::map<std::uint32_t, Bytes> images;
  ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
    Vexil::Sync::SyncGroupId* shared[2] = {new (&storage) Vexil::Sync::SyncGroupId,
                                           new (&storage) Vexil::Sync::SyncGroupId};
    for (int g = 0; g < 2; ++g) groups[g] = shared[g]->getId();
    for (int c = 0; c < 2; ++c) {
      const std::uint32_t account = addAccount(database, ("cycle" + std::to_string(c)).c_str(), "secret");
      for (int g = 0; g < 2; ++g) {
        auto* object = new (&storage) Notification(groups[g]);
        listNotification(storage, account, object);
        objects[c][g] = object->getId();
      }
    }
    for (int g = 0; g < 2; ++g) images[groups[g]] = imageOf(shared[g]);
    for (auto& own : objects)
      for (std::uint32_t id : own) images[id] = imageOf(storage.findObject(id));
  }));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  std::unique_ptr<Client> clients[2];
  for (int c = 0; c < 2; ++c) {
    clients[c] = std::make_unique<Client>(folder.dataPort(), images);
    std::uint32_t account = 0;
    ASSERT_EQ(clients[c]->logIn("cycle" + std::to_string(c), "secret", account), kDone);
    ASSERT_TRUE(clients[c]->fetch(0, {groups[0], groups[1]}));
  }
  // Each holds one group and asks for the other's.
  ASSERT_EQ(clients[0]->lock(groups[0]), kDone);
  ASSERT_EQ(clients[1]->lock(groups[1]), kDone);
  clients[0]->sendLock(groups[1]);
  clients[1]->sendLock(groups[0]);
  const std::optional<std::uint16_t> answers[2] = {clients[0]->wire().readU16(), clients[1]->wire().readU16()};
  ASSERT_TRUE(answers[0] && answers[1]);
  ASSERT_TRUE((*answers[0] == kBusy && *answers[1] == kDone) || (*answers[0] == kDone && *answers[1] == kBusy))
      << std::hex << *answers[0] << " " << *answers[1];
  Client& winner = *clients[*answers[0] == kDone ? 0 : 1];
  Client& refused = *clients[*answers[0] == kDone ? 1 : 0];
  const int refusedIndex = *answers[0] == kDone ? 1 : 0;

  ASSERT_TRUE(winner.put({objects[1 - refusedIndex][0], objects[1 - refusedIndex][1]}));
  ASSERT_EQ(winner.commit(), kDone);
  // The refused connection goes on: the same work again, from a refresh.
  ASSERT_TRUE(refused.fetch(0, {groups[0], groups[1]}));
  ASSERT_EQ(refused.lock(groups[1]), kDone);
  ASSERT_EQ(refused.lock(groups[0]), kDone);
  ASSERT_TRUE(refused.put({objects[refusedIndex][0], objects[refusedIndex][1]}));
  EXPECT_EQ(refused.commit(), kDone);

  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0);
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_EQ(logLines(log, "the client runs it again").size(), 1u) << log;
  EXPECT_TRUE(logLines(log, "Data connection").empty()) << log;
}

}  // namespace

// A stamp a fetch answers is one the client keeps for its groups: no later
// commit may be stamped below it, whatever ends the server between them. A
// put that is rolled back still took a stamp; the fetch after it answers
// above that stamp; the server is killed or stopped in order; the next
// commit on the group must reach the client that holds the answer.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include "DataClient.h"

namespace {

using namespace ServerTest;

struct Restart {
  const char* name;
  int signal;
  int exitCode;
};

void PrintTo(const Restart& restart, std::ostream* os) { *os << restart.name; }

class StampsAcrossRestarts : public ::testing::TestWithParam<Restart> {};

TEST_P(StampsAcrossRestarts, ACommitAfterTheRestartReachesTheClientThatHoldsTheAnswer) {
  ServerFolder folder;
  std::uint32_t group = 0, note = 0;
  std::map<std::uint32_t, Bytes> images;
  ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
    const std::uint32_t writer = addAccount(database, "writer", "secret");
    addAccount(database, "reader", "secret");
    auto* shared = new (&storage) Vexil::Sync::SyncGroupId;
    auto* object = new (&storage) Notification(shared->getId());
    listNotification(storage, writer, object);
    group = shared->getId();
    note = object->getId();
    images[group] = imageOf(shared);
    images[note] = imageOf(object);
  }));
  std::uint64_t told = 0;
  {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    Client reader(folder.dataPort(), images), writer(folder.dataPort(), images);
    std::uint32_t account = 0;
    ASSERT_EQ(reader.logIn("reader", "secret", account), kDone);
    ASSERT_EQ(writer.logIn("writer", "secret", account), kDone);
    ASSERT_TRUE(reader.fetch(0, {group}));
    ASSERT_TRUE(writer.fetch(0, {group}));
    // The put takes a stamp and is given up.
    ASSERT_EQ(writer.lock(group), kDone);
    ASSERT_TRUE(writer.put({note}));
    ASSERT_EQ(writer.rollback(), kDone);
    // Nothing changed since: the answer lies above the put's stamp.
    const auto changed = reader.fetch(0, {group});
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->empty());
    told = reader.stamp();
    EXPECT_GT(told, writer.lastOwnStamp());
    server.signal(GetParam().signal);
    ASSERT_EQ(server.waitExit(), GetParam().exitCode) << server.stderrText();
  }
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Client writer(folder.dataPort(), images), reader(folder.dataPort(), images);
  std::uint32_t account = 0;
  ASSERT_EQ(writer.logIn("writer", "secret", account), kDone);
  ASSERT_EQ(writer.commitChange(group, {note}), kDone);
  EXPECT_GE(writer.lastOwnStamp(), told);
  // The reader asks from where it was told it stands.
  ASSERT_EQ(reader.logIn("reader", "secret", account), kDone);
  reader.setStamp(told);
  const auto changed = reader.fetch(0, {group});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->count(note)) << "stamp told " << told << ", commit stamped " << writer.lastOwnStamp();
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Stops, StampsAcrossRestarts,
                         ::testing::Values(Restart{"Killed", SIGKILL, 128 + SIGKILL}, Restart{"Stopped", SIGTERM, 0}),
                         [](const ::testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

}  // namespace

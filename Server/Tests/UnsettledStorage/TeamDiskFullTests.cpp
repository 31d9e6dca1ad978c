// The real server under four committing clients when its data folder can
// no longer be written: a small tmpfs that fills up, or an ext4 image that
// the kernel turns read-only. Every put and commit is answered, done or
// with the server's reason ("its disk is full", or the system's word), also
// those of transactions under way when the server begins to stop; the server
// stops in order with its failure exit at the first failed write and says
// why on every line; once the disk is freed (or checked and mounted again)
// its next start holds every acknowledged commit. Mounting needs root: a
// machine that does not allow it skips the test, saying so.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "../E2E/ClientProcess.h"
#include "../E2E/DataClient.h"
#include "../E2E/PatternSum.h"
#include "MountedFolder.h"
#include "_SyncBlob.h"

namespace team_disk_full_tests {

using namespace ServerTest;

constexpr int kClients = 4;
constexpr std::uint32_t kContent = 24576;
constexpr int kRounds = 200;
constexpr int kStopLimitMs = 5000;

struct Member {
  std::string login, password;
  std::uint32_t account = 0, blob = 0;
  std::uint32_t lastSeed = 0;  // of the last acknowledged content; 0: none
};

enum class Failing { DiskFull, ReadOnly };

struct Disk {
  const char* name;
  Failing how;
  const char* told;    // in the failed commit's answer
  const char* reason;  // in every failure line of the server
};

void PrintTo(const Disk& d, std::ostream* os) { *os << d.name; }

class TeamDiskFull : public ::testing::TestWithParam<Disk> {
protected:
  void SetUp() override {
    const std::string why = GetParam().how == Failing::DiskFull
                                ? mount.mountTmpfs(4u << 20)
                                : mount.mountNewExt4(images.path("data.ext4"), 16u << 20);
    if (!why.empty()) GTEST_SKIP() << "Skipped: " << why;
    ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
      for (int i = 0; i < kClients; ++i) {
        Member& m = members[std::size_t(i)];
        m.login = "member" + std::to_string(i);
        m.password = "secret" + std::to_string(i);
        m.account = addAccount(database, m.login.c_str(), m.password.c_str());
        // A group each: the members never wait for one another's locks.
        auto* blob = new (&storage) Vexil::Sync::SyncBlob((new (&storage) Vexil::Sync::SyncGroupId)->getId());
        keepSeeded(storage, blob);
        m.blob = blob->getId();
      }
    }));
    folder.set("General", "Stop Time Limit", std::to_string(kStopLimitMs));
  }

  void startMembers(std::array<ClientProcess, kClients>& clients, const std::string& round) {
    for (int i = 0; i < kClients; ++i) {
      const Member& m = members[std::size_t(i)];
      startClient(clients[std::size_t(i)], clientFolders.path(round + std::to_string(i)), folder.dataPort(), m.login,
                  m.password, m.account);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_TRUE(answerIds(clients[std::size_t(i)].ask("fetch " + hexId(m.blob))).count(m.blob));
    }
  }

  ServerFolder folder;
  MountedFolder mount{folder.root()};
  Vexil::Testing::TempDir images{"teamdiskimages"};
  Vexil::Testing::TempDir clientFolders{"teamdiskclients"};
  std::array<Member, kClients> members;
};

TEST_P(TeamDiskFull, EveryCommitIsAnsweredTheServerStopsSayingWhyAndNothingAcknowledgedIsLost) {
  const Disk& disk = GetParam();
  {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    std::array<ClientProcess, kClients> clients;
    startMembers(clients, "a");
    ASSERT_FALSE(HasFatalFailure());
    if (disk.how == Failing::DiskFull) {
      ASSERT_TRUE(mount.fillLeaving(folder.path("filler"), 256u << 10));
    }

    // Rounds of four transactions at once, until the disk refuses one:
    // each member changes its content (taking its locks), then all four
    // send their changes, then all four commit.
    bool refused = false;
    std::vector<std::string> answers;
    for (int round = 1; round <= kRounds && !refused; ++round) {
      if (disk.how == Failing::ReadOnly && round == 3) {
        ASSERT_EQ(mount.turnReadOnly(), "");
      }
      const auto seedOf = [&](int i) { return std::uint32_t(round * kClients + i); };
      for (int i = 0; i < kClients; ++i) {
        ClientProcess& c = clients[std::size_t(i)];
        ASSERT_EQ(c.ask("begin"), "OK");
        ASSERT_EQ(c.ask("fill " + hexId(members[std::size_t(i)].blob) + " " + std::to_string(kContent) + " " +
                        std::to_string(seedOf(i))),
                  "OK");
      }
      // Each step goes to every member whose transaction is still open,
      // all at once, and then every answer is read.
      std::array<bool, kClients> open;
      open.fill(true);
      for (const std::string step : {"put", "commit"}) {
        for (int i = 0; i < kClients; ++i) {
          if (open[std::size_t(i)]) {
            ASSERT_TRUE(clients[std::size_t(i)].send(step));
          }
        }
        for (int i = 0; i < kClients; ++i) {
          if (!open[std::size_t(i)]) continue;
          const std::string answer = clients[std::size_t(i)].readLine().value_or("(no answer)");
          open[std::size_t(i)] = answer == "OK";
          if (answer != "OK") {
            refused = true;
            answers.push_back(step + ": " + answer);
          } else if (step == "commit") {
            members[std::size_t(i)].lastSeed = seedOf(i);
          }
        }
      }
    }
    ASSERT_TRUE(refused) << "the disk never refused a write";
    for (const std::string& answer : answers) {
      EXPECT_NE(answer.find(": ERR The server cannot save: "), std::string::npos) << answer;
      EXPECT_NE(answer.find(disk.told), std::string::npos) << answer;
    }
    EXPECT_EQ(server.waitExit(kStopLimitMs + 5000), TolmServer::kExitStorageFailed) << server.stderrText();
    const std::string said = server.stderrText();
    EXPECT_NE(said.find(disk.reason), std::string::npos) << said;
    for (const std::string& line : logLines(said, "Database error"))
      EXPECT_NE(line.find(disk.reason), std::string::npos) << line;
    for (ClientProcess& c : clients) {
      c.closeInput();
      EXPECT_EQ(c.waitExit(), 0);
    }
  }

  // The disk freed, or the file system checked and mounted again.
  if (disk.how == Failing::DiskFull) {
    ASSERT_EQ(::unlink(folder.path("filler").c_str()), 0);
  } else {
    ASSERT_EQ(mount.unmount(), "");
    ASSERT_EQ(mount.checkExt4(), "");
    ASSERT_EQ(mount.mountExt4(), "");
  }
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  std::array<ClientProcess, kClients> clients;
  startMembers(clients, "b");
  for (int i = 0; i < kClients; ++i) {
    const Member& m = members[std::size_t(i)];
    if (m.lastSeed) {
      EXPECT_EQ(clients[std::size_t(i)].ask("sum " + hexId(m.blob)), patternSum(kContent, m.lastSeed)) << m.login;
    }
    clients[std::size_t(i)].closeInput();
    EXPECT_EQ(clients[std::size_t(i)].waitExit(), 0);
  }
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(kStopLimitMs + 2000), 0) << server.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Disks, TeamDiskFull,
                         ::testing::Values(Disk{"SmallTmpfs", Failing::DiskFull, "its disk is full",
                                                "No space left on device"},
                                           Disk{"ReadOnlyExt4", Failing::ReadOnly, "Read-only file system",
                                                "Read-only file system"}),
                         [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

}  // namespace team_disk_full_tests

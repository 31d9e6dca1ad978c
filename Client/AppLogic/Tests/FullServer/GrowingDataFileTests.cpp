// A team whose server's data file grows past the mapping it was opened with
// on a small file system that fills meanwhile: every member's change is
// answered done or with the server's reason ("its disk is full"), never as
// a lost connection, also the changes under way when the server stops; the
// server stops with its failure exit, and once room is freed its next start
// holds every change told done. Mounting needs root: a machine that does
// not allow it skips the test, saying so.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TeamOfMembers.h"
#include "UnsettledStorage/MountedFolder.h"

using ServerTest::answerField;

namespace {

constexpr int kMembers = 3;
constexpr int kRounds = 80;
constexpr std::uint64_t kMiB = 1u << 20;
// The server's data file is first mapped at 20 MiB: the disk's room ends
// beyond it.
constexpr std::uint64_t kFirstMapping = 20 * kMiB;
constexpr const char* kNotes = "notes=393216";
// The server's exit once a write of its database failed.
constexpr int kExitStorageFailed = 4;

class GrowingDataFile : public TeamOfMembers {
protected:
  GrowingDataFile() : TeamOfMembers("growingprofiles", kMembers) {}

  void SetUp() override {
    if (const std::string why = mount.mountTmpfs(64 * kMiB); !why.empty()) GTEST_SKIP() << "Skipped: " << why;
    folder.set("General", "Stop Time Limit", "5000");
    ClientsOnServer::SetUp();
    addMembers();
  }

  ServerTest::MountedFolder mount{folder.root()};
};

TEST_F(GrowingDataFile, EveryChangeIsAnsweredWithTheReasonAndNothingToldDoneIsLost) {
  const std::string data = folder.path("tolm.odb");
  std::array<std::vector<std::string>, kMembers> done;
  {
    std::array<ClientProcess, kMembers> members;
    for (int i = 0; i < kMembers; ++i) {
      startMember(members[std::size_t(i)], i, login(i));
      ASSERT_FALSE(HasFatalFailure());
    }
    // The disk keeps room for the data file to grow past its first mapping
    // (and for the page log beside it), and not much more.
    ASSERT_TRUE(mount.fillLeaving(folder.path("filler"), kFirstMapping + 14 * kMiB - fileSize(data)));

    // Rounds of one new task with long notes per member, sent at once,
    // until the disk refuses one.
    std::vector<std::string> refused;
    for (int round = 0; round < kRounds && refused.empty(); ++round) {
      for (int i = 0; i < kMembers; ++i)
        ASSERT_TRUE(members[std::size_t(i)].send("add-task " + roots[std::size_t(i)] + " Part" +
                                                 std::to_string(round) + " " + kNotes));
      for (int i = 0; i < kMembers; ++i) {
        const std::string answer = members[std::size_t(i)].readLine().value_or("(no answer)");
        const std::string task = answerField(answer, "task");
        if (answer.rfind("OK", 0) == 0 && !task.empty())
          done[std::size_t(i)].push_back(task);
        else
          refused.push_back(answer);
      }
    }
    ASSERT_FALSE(refused.empty()) << "the disk never filled; the data file has " << fileSize(data) << " bytes";
    for (const std::string& answer : refused)
      EXPECT_NE(answer.find("The server cannot save: its disk is full"), std::string::npos) << answer;
    EXPECT_EQ(server.waitExit(10000), kExitStorageFailed) << server.stderrText();
    EXPECT_NE(server.stderrText().find("No space left on device"), std::string::npos) << server.stderrText();
    for (ClientProcess& c : members) quit(c);
  }

  // Room freed: the next start holds every task told done.
  ASSERT_EQ(::unlink(folder.path("filler").c_str()), 0);
  ServerTest::ServerProcess again;
  ASSERT_TRUE(folder.start(again));
  ASSERT_TRUE(again.waitReady()) << again.stderrText();
  EXPECT_GT(fileSize(data), kFirstMapping);
  for (int i = 0; i < kMembers; ++i) {
    ClientProcess c;
    startMember(c, i, login(i) + "-again");
    ASSERT_EQ(c.ask("show " + projects[std::size_t(i)]).rfind("OK", 0), 0u);
    const std::string subtasks = c.ask("subtasks " + roots[std::size_t(i)]);
    for (const std::string& task : done[std::size_t(i)]) EXPECT_NE(subtasks.find(task), std::string::npos) << task;
    quit(c);
  }
  again.signal(SIGTERM);
  EXPECT_EQ(again.waitExit(), 0) << again.stderrText();
}

}  // namespace

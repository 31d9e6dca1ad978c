// A process killed inside a server transaction: the next open undoes what
// the transaction changed (objects and blobs) and keeps what was committed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "../ServerTxn/ServerTxnSupport.h"
#include "Tests/Support/CapturingTracer.h"

namespace ServerTxnTest {
namespace {

constexpr char kScenarioVar[] = "ODB_SERVER_CRASH_CHILD";
constexpr char kFolderVar[] = "ODB_SERVER_CRASH_FOLDER";

// Runs this test binary again as a child that plays the scenario; the
// child's exit code, or 128 + the signal that ended it.
int runChild(const std::string& scenario, const std::string& folder) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv(kScenarioVar, scenario.c_str(), 1);
    ::setenv(kFolderVar, folder.c_str(), 1);
    const char* self = "/proc/self/exe";
    ::execl(self, self, "--gtest_filter=ServerCrashChild.Entry", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

const std::vector<char> kCommittedBlob = pattern(3 * 4096 + 100, 1);
const std::vector<char> kChangedBlob = pattern(4 * 4096, 2);

// The child: commits a root item (value 1) linked to a blob item, then in a
// second transaction changes both, creates an item and deletes none; it is
// killed before or right after that transaction's commit.
int playScenario(const std::string& scenario, const std::string& folder) {
  auto storage = openMaster(folder + "/master");
  if (!storage) return 10;
  storage->beginTransaction();
  auto* root = new (storage.get()) TxnItem;
  auto* holder = new (storage.get()) TxnBlobItem;
  root->fValue = 1;
  root->fNext = holder;
  setText(*storage, root, "committed");
  writeAt(holder->fBlob, 0, kCommittedBlob);
  storage->setRoot(root);
  if (storage->commit() != 1) return 11;

  if (scenario == "after-rollback") {
    // Another thread's commit writes the pages this transaction changed,
    // with its images; its rollback then writes nothing of its own.
    storage->beginTransaction();
    root = static_cast<TxnItem*>(storage->getWriteableObject(root->getId()));
    root->fValue = 2;
    setText(*storage, root, "given up");
    {
      StorageThread other(*storage);
      const bool committed = other.call([&] {
        storage->beginTransaction();
        new (storage.get()) TxnItem;
        return storage->commit() == 1;
      });
      if (!committed) return 14;
    }
    if (!storage->rollback()) return 15;
    ::kill(::getpid(), SIGKILL);
    return 13;
  }

  storage->beginTransaction();
  root = static_cast<TxnItem*>(storage->getWriteableObject(root->getId()));
  root->fValue = 2;
  setText(*storage, root, "changed");
  holder = static_cast<TxnBlobItem*>(storage->getWriteableObject(holder->getId()));
  writeAt(holder->fBlob, 0, kChangedBlob);
  auto* fresh = new (storage.get()) TxnItem;
  root->fKeep = 0;
  {
    std::ofstream facts(folder + "/fresh");
    facts << fresh->getId();
  }
  if (scenario == "after-commit" && storage->commit() != 1) return 12;
  ::kill(::getpid(), SIGKILL);
  return 13;
}

TEST(ServerCrashChild, Entry) {
  const char* scenario = std::getenv(kScenarioVar);
  if (!scenario) GTEST_SKIP() << "runs only as a child of the crash tests";
  int code = 3;
  try {
    code = playScenario(scenario, std::getenv(kFolderVar));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child threw: %s\n", e.what());
  }
  std::fflush(nullptr);
  ::_exit(code);
}

class ServerCrash : public ::testing::TestWithParam<bool> {};

TEST_P(ServerCrash, TheNextOpenUndoesTheOpenTransactionAndKeepsCommittedOnes) {
  const bool committed = GetParam();
  Vexil::Testing::TempDir dir{"odbcrash"};
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(runChild(committed ? "after-commit" : "before-commit", dir.path("")), 128 + SIGKILL);
  std::uint32_t freshId = 0;
  std::ifstream(dir.path("fresh")) >> freshId;
  ASSERT_NE(freshId, 0u);

  Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 1);
  auto storage = openMaster(dir.path("master"));
  ASSERT_TRUE(storage);
  bool restoring = false;
  for (const auto& line : tracer.lines) restoring |= line.rfind("Restoring Object", 0) == 0;
  EXPECT_EQ(restoring, !committed);
  // The count the server's start-up logs: one per "Restoring Object" line.
  const auto restoredLines = std::count_if(tracer.lines.begin(), tracer.lines.end(), [](const std::string& line) {
    return line.rfind("Restoring Object", 0) == 0;
  });
  EXPECT_EQ(storage->restoredImageCount(), std::uint32_t(restoredLines));
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  storage->beginTransaction();
  auto* root = static_cast<TxnItem*>(storage->getRoot());
  ASSERT_NE(root, nullptr);
  auto* holder = static_cast<TxnBlobItem*>(root->fNext.get());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(root->fValue, committed ? 2u : 1u);
  EXPECT_EQ(textOf(root), committed ? "changed" : "committed");
  EXPECT_EQ(contentOf(holder->fBlob), committed ? kChangedBlob : kCommittedBlob);
  EXPECT_EQ(storage->checkId(freshId), committed ? isAllocatedId : isFreeId);
  storage->rollback();
  EXPECT_EQ(storage->close(), 1);
}

INSTANTIATE_TEST_SUITE_P(KilledBeforeAndAfterCommit, ServerCrash, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AfterCommit" : "BeforeCommit"; });

// Killed after a rollback that wrote nothing, its changes and images on the
// disk through another thread's commit: the open undoes them.
TEST(ServerCrashAfterRollback, TheNextOpenUndoesWhatTheRollbackDidNotWrite) {
  Vexil::Testing::TempDir dir{"odbcrash"};
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(runChild("after-rollback", dir.path("")), 128 + SIGKILL);
  auto storage = openMaster(dir.path("master"));
  ASSERT_TRUE(storage);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  storage->beginTransaction();
  auto* root = static_cast<TxnItem*>(storage->getRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->fValue, 1u);
  EXPECT_EQ(textOf(root), "committed");
  auto* holder = static_cast<TxnBlobItem*>(root->fNext.get());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(contentOf(holder->fBlob), kCommittedBlob);
  storage->rollback();
  EXPECT_EQ(storage->close(), 1);
}

}  // namespace
}  // namespace ServerTxnTest

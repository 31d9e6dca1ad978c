// Eight storage threads commit at once, so their commits share durable
// writes; the process is killed at a step of such a write. After the
// reopen every commit that returned is there, the one each thread had
// under way is whole or absent, and the heap is sound.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <map>
#include <random>
#include <sstream>

#include "../ServerTxn/ServerTxnSupport.h"
#include "_OdbStorageLog.h"

namespace ServerTxnTest {
namespace {

constexpr char kStepVar[] = "ODB_GROUP_CRASH_STEP";
constexpr char kCountVar[] = "ODB_GROUP_CRASH_COUNT";
constexpr char kFolderVar[] = "ODB_GROUP_CRASH_FOLDER";
constexpr char kKeepVar[] = "ODB_GROUP_CRASH_KEEP";
constexpr int kThreads = 8;
constexpr int kRounds = 40;

// Runs this test binary again as the child that commits until it is
// killed; its exit code, or 128 + the signal that ended it.
// keep: the pages of each file a shared write keeps writable; negative:
// the storage's own choice.
int runChild(int step, int count, const std::string& folder, int keep) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv(kStepVar, std::to_string(step).c_str(), 1);
    ::setenv(kCountVar, std::to_string(count).c_str(), 1);
    ::setenv(kFolderVar, folder.c_str(), 1);
    if (keep >= 0) ::setenv(kKeepVar, std::to_string(keep).c_str(), 1);
    const char* self = "/proc/self/exe";
    ::execl(self, self, "--gtest_filter=GroupCommitChild.Entry", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string threadLog(const std::string& folder, int t) { return folder + "/thread" + std::to_string(t); }
std::string roundText(int t, int r) { return std::to_string(t) + "-" + std::to_string(r); }

// Appends one line; the page cache keeps it when the process is killed.
void note(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

// The child. Each thread owns two items; round r sets both to r and links
// the first to a new item made in that round. A thread notes the new
// item's id before the commit and the round after the commit returned.
int playChild(int step, int count, const std::string& folder) {
  auto storage = openMaster(folder + "/master");
  if (!storage) return 10;
  if (const char* keep = std::getenv(kKeepVar))
    storage->imp()->pageLog().setGroupKeepPages(std::uint32_t(std::atoi(keep)));
  // The files are synced and the log emptied at a checkpoint only: one
  // after every write reaches that step often.
  if (step == OdbPageLog::kGroupAfterSync) storage->imp()->pageLog().setCheckpointBytes(0);
  std::vector<std::uint32_t> own;
  storage->beginTransaction();
  for (int i = 0; i < 2 * kThreads; ++i) {
    own.push_back((new (storage.get()) TxnItem)->getId());
    // Items a page or more apart: a shared write has runs of pages to tear.
    setText(*storage, new (storage.get()) TxnItem, std::string(5000, 'f'));
  }
  if (storage->commit() != 1) return 11;
  {
    std::ofstream seed(folder + "/seed");
    for (std::uint32_t id : own) seed << id << "\n";
  }
  OdbPageLog::setGroupCrashPoint(static_cast<OdbPageLog::GroupCrashStep>(step), count);

  std::vector<std::unique_ptr<StorageThread>> threads;
  for (int t = 0; t < kThreads; ++t) threads.push_back(std::make_unique<StorageThread>(*storage));
  std::latch start(kThreads);
  std::vector<std::future<int>> ends;
  for (int t = 0; t < kThreads; ++t) {
    ends.push_back(threads[std::size_t(t)]->post([&, t] {
      const int fd = ::open(threadLog(folder, t).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) return 1;
      start.arrive_and_wait();
      for (int r = 1; r <= kRounds; ++r) {
        storage->beginTransaction();
        auto* first = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t)]));
        auto* second = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t + 1)]));
        auto* fresh = new (storage.get()) TxnItem;
        fresh->fValue = std::uint32_t(t * 1000 + r);
        setText(*storage, fresh, roundText(t, r));
        first->fValue = std::uint32_t(r);
        first->fNext = fresh;
        second->fValue = std::uint32_t(r);
        note(fd, "pending " + std::to_string(r) + " " + std::to_string(fresh->getId()));
        if (storage->commit() != 1) return 2;
        note(fd, "done " + std::to_string(r));
      }
      ::close(fd);
      return 0;
    }));
  }
  int failed = 0;
  for (auto& end : ends) failed += end.get();
  return failed ? 12 : 0;
}

TEST(GroupCommitChild, Entry) {
  const char* step = std::getenv(kStepVar);
  if (!step) GTEST_SKIP() << "runs only as a child of the group commit crash tests";
  int code = 3;
  try {
    code = playChild(std::atoi(step), std::atoi(std::getenv(kCountVar)), std::getenv(kFolderVar));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child threw: %s\n", e.what());
  }
  std::fflush(nullptr);
  ::_exit(code);
}

// What a thread's notes say: the last round whose commit returned, and the
// round under way (with its new item) when there was one.
struct Notes {
  int done = 0;
  int pending = 0;
  std::map<int, std::uint32_t> made;  // round -> new item
};

Notes readNotes(const std::string& path) {
  Notes notes;
  std::ifstream in(path);
  std::string word;
  int round = 0;
  while (in >> word >> round) {
    if (word == "pending") {
      std::uint32_t id = 0;
      in >> id;
      notes.made[round] = id;
      notes.pending = round;
    } else {
      notes.done = round;
    }
  }
  if (notes.pending == notes.done) notes.pending = 0;
  return notes;
}

struct KillCase {
  OdbPageLog::GroupCrashStep step;
  const char* name;
  int keep = -1;  // see runChild
};

class GroupCommitCrash : public ::testing::TestWithParam<KillCase> {};

TEST_P(GroupCommitCrash, EveryReturnedCommitStaysAndTheOthersAreWholeOrAbsent) {
  // Two kills per step, at the n-th time it is reached (seeded: the same
  // points on every run).
  std::mt19937 random(1234u + unsigned(GetParam().step));
  for (int kill = 0; kill < 2; ++kill) {
    const int count = 1 + int(random() % 30);
    SCOPED_TRACE(std::string(GetParam().name) + " #" + std::to_string(count));
    Vexil::Testing::TempDir dir{"odbgroup"};
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(runChild(GetParam().step, count, dir.path(""), GetParam().keep), 128 + SIGKILL);

    std::vector<std::uint32_t> own;
    {
      std::ifstream seed(dir.path("seed"));
      for (std::uint32_t id = 0; seed >> id;) own.push_back(id);
    }
    ASSERT_EQ(own.size(), std::size_t(2 * kThreads));
    auto storage = openMaster(dir.path("master"));
    ASSERT_TRUE(storage);
    EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
    storage->beginTransaction();
    for (int t = 0; t < kThreads; ++t) {
      SCOPED_TRACE("thread " + std::to_string(t));
      const Notes notes = readNotes(dir.path("thread" + std::to_string(t)));
      const auto* first = static_cast<TxnItem*>(storage->findObject(own[std::size_t(2 * t)]));
      const auto* second = static_cast<TxnItem*>(storage->findObject(own[std::size_t(2 * t + 1)]));
      ASSERT_TRUE(first && second);
      const int value = int(first->fValue);
      // Whole: both items of a round change together.
      EXPECT_EQ(second->fValue, first->fValue);
      // Every returned commit is there; only the one under way may follow.
      EXPECT_GE(value, notes.done);
      EXPECT_LE(value, notes.pending ? notes.pending : notes.done);
      for (const auto& [round, id] : notes.made) {
        const auto* made = static_cast<TxnItem*>(storage->findObject(id));
        if (round > value) {
          EXPECT_EQ(made, nullptr) << "round " << round << " is not committed";
          continue;
        }
        ASSERT_NE(made, nullptr) << "round " << round;
        EXPECT_EQ(made->fValue, std::uint32_t(t * 1000 + round));
        EXPECT_EQ(textOf(made), roundText(t, round));
        if (round == value) {
          EXPECT_EQ(first->fNext.get(), made);
        }
      }
    }
    storage->rollback();
    EXPECT_EQ(storage->close(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KilledInASharedWrite, GroupCommitCrash,
    ::testing::Values(KillCase{OdbPageLog::kGroupBeforeWrite, "BeforeTheWrite"},
                      KillCase{OdbPageLog::kGroupAfterLogSync, "AfterTheLogSync"},
                      KillCase{OdbPageLog::kGroupBetweenPageWrites, "BetweenPageWrites"},
                      KillCase{OdbPageLog::kGroupBeforeSync, "BeforeTheSync"},
                      KillCase{OdbPageLog::kGroupAfterSync, "AfterTheSync"},
                      KillCase{OdbPageLog::kGroupBeforeReplies, "BeforeTheReplies"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two kept pages per file: every write gives kept pages back (read-only
// again, compared again) to make room for the pages it wrote, so records
// are carried, dropped and logged in the same write.
INSTANTIATE_TEST_SUITE_P(
    KilledWithFewKeptPages, GroupCommitCrash,
    ::testing::Values(KillCase{OdbPageLog::kGroupAfterLogSync, "AfterTheLogSync", 2},
                      KillCase{OdbPageLog::kGroupBetweenPageWrites, "BetweenPageWrites", 2},
                      KillCase{OdbPageLog::kGroupBeforeSync, "BeforeTheSync", 2},
                      KillCase{OdbPageLog::kGroupBeforeReplies, "BeforeTheReplies", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ServerTxnTest

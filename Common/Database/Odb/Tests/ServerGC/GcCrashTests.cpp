// A process killed during the collection or its commits: the next open finds
// the objects as they were before the collection or as it left them, never
// between, and every reachable object whole. The blobs nothing refers to go
// in a second commit: killed before it, they are gone once the next start
// has collected. The points are drawn at random (the seed is printed) among
// every step of the collection, beside the commits' own crash points.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>

#include "../ServerTxn/ServerTxnSupport.h"
#include "_OdbServerGC.h"
#include "_OdbStorageLog.h"

namespace ServerTxnTest {
namespace {

constexpr char kPointVar[] = "ODB_GC_CRASH_POINT";
constexpr char kFolderVar[] = "ODB_GC_CRASH_FOLDER";
constexpr int kGarbage = 5;

// A crash point: a step of the collection (> 0), or (< 0) a step of a
// shared page write, at its count-th pass. The blobs' removal writes pages
// before its commit too (a deleted blob's log needs them on disk); those
// writes hold undo images, which the next open applies.
constexpr OdbPageLog::GroupCrashStep kCommitSteps[] = {
    OdbPageLog::kGroupBeforeWrite, OdbPageLog::kGroupAfterLogSync, OdbPageLog::kGroupBetweenPageWrites,
    OdbPageLog::kGroupBeforeSync, OdbPageLog::kGroupBeforeReplies};

int runChild(int point, const std::string& folder, int count = 1) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv(kPointVar, (std::to_string(point) + " " + std::to_string(count)).c_str(), 1);
    ::setenv(kFolderVar, folder.c_str(), 1);
    const char* self = "/proc/self/exe";
    ::execl(self, self, "--gtest_filter=ServerGcCrashChild.Entry", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::vector<char> liveBlob() { return pattern(2 * 4096 + 7, 11); }

// root -> a (text, blob) -> b (text); kGarbage blob items with texts that
// nothing reaches. Their ids and blob files go to "facts".
int playScenario(int point, int count, const std::string& folder) {
  auto storage = openMaster(folder + "/master");
  if (!storage) return 10;
  storage->beginTransaction();
  auto* root = new (storage.get()) TxnItem;
  auto* a = new (storage.get()) TxnBlobItem;
  auto* b = new (storage.get()) TxnItem;
  root->fNext = a;
  a->fNext = b;
  setText(*storage, a, "a");
  setText(*storage, b, "b");
  writeAt(a->fBlob, 0, liveBlob());
  storage->setRoot(root);
  std::ofstream facts(folder + "/facts");
  facts << a->getId() << ' ' << b->getId() << '\n';
  for (int i = 0; i < kGarbage; ++i) {
    auto* g = new (storage.get()) TxnBlobItem;
    setText(*storage, g, "garbage");
    writeAt(g->fBlob, 0, pattern(4096 + std::size_t(i), unsigned(i)));
    facts << g->getId() << ' ' << g->fBlob.getFileName().c_str() << '\n';
  }
  facts.close();
  if (storage->commit() != 1) return 11;
  if (point > 0) GcTestHooks::setCrashStep(point);
  if (point < 0) OdbPageLog::setGroupCrashPoint(OdbPageLog::GroupCrashStep(-point), count);
  storage->GC();
  std::ofstream(folder + "/steps") << GcTestHooks::lastStepCount();
  storage->close();
  return 0;
}

TEST(ServerGcCrashChild, Entry) {
  const char* point = std::getenv(kPointVar);
  if (!point) GTEST_SKIP() << "runs only as a child of the collection's crash tests";
  int code = 3;
  try {
    int step = 0, count = 1;
    std::sscanf(point, "%d %d", &step, &count);
    code = playScenario(step, count, std::getenv(kFolderVar));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child threw: %s\n", e.what());
  }
  std::fflush(nullptr);
  ::_exit(code);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

struct Facts {
  std::uint32_t a = 0, b = 0;
  std::vector<std::pair<std::uint32_t, std::string>> garbage;
};

Facts readFacts(const std::string& folder) {
  Facts facts;
  std::ifstream in(folder + "/facts");
  in >> facts.a >> facts.b;
  std::uint32_t id = 0;
  std::string file;
  while (in >> id >> file) facts.garbage.emplace_back(id, file);
  return facts;
}

// The reachable objects are whole; the garbage is all there or all gone,
// and with it its blob files unless `blobsMayWait`. Answers how many
// garbage objects are left.
int checkState(OdbStorage& storage, const Facts& facts, bool blobsMayWait) {
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(false));
  storage.beginTransaction();
  auto* root = static_cast<TxnItem*>(storage.getRoot());
  EXPECT_NE(root, nullptr);
  auto* a = static_cast<TxnBlobItem*>(storage.findObject(facts.a));
  auto* b = static_cast<TxnItem*>(storage.findObject(facts.b));
  EXPECT_TRUE(root && a && b);
  if (root && a && b) {
    EXPECT_EQ(root->fNext.get(), a);
    EXPECT_EQ(textOf(a), "a");
    EXPECT_EQ(contentOf(a->fBlob), liveBlob());
    EXPECT_EQ(textOf(b), "b");
  }
  int left = 0;
  for (std::size_t i = 0; i < facts.garbage.size(); ++i) {
    const auto& [id, file] = facts.garbage[i];
    if (storage.checkId(id) != isAllocatedId) continue;
    ++left;
    auto* g = static_cast<TxnBlobItem*>(storage.findObject(id));
    EXPECT_EQ(textOf(g), "garbage");
    EXPECT_EQ(contentOf(g->fBlob), pattern(4096 + i, unsigned(i)));
  }
  storage.rollback();
  EXPECT_TRUE(left == 0 || left == kGarbage) << left << " of " << kGarbage << " garbage objects left";
  if (left == 0 && !blobsMayWait) {
    for (const auto& [id, file] : facts.garbage) EXPECT_FALSE(fileExists(file)) << file;
  }
  return left;
}

// Kills the collection at the point; the next open finds the state before
// or after it. Answers false when the child was not killed (the point lies
// beyond the collection); else how many garbage objects the open found.
bool killAndReopen(int point, int count, int& left) {
  SCOPED_TRACE("crash point " + std::to_string(point) + " pass " + std::to_string(count));
  Vexil::Testing::TempDir dir{"odbgccrash"};
  EXPECT_TRUE(dir.ok());
  const int code = runChild(point, dir.path(""), count);
  if (code == 0) return false;
  EXPECT_EQ(code, 128 + SIGKILL);
  const Facts facts = readFacts(dir.path(""));
  EXPECT_EQ(facts.garbage.size(), std::size_t(kGarbage));
  auto storage = openMaster(dir.path("master"));
  EXPECT_TRUE(storage);
  if (!storage) return true;
  left = checkState(*storage, facts, true);
  // The next start collects again, and what is left then is the state after.
  storage->GC();
  EXPECT_EQ(checkState(*storage, facts, false), 0);
  EXPECT_EQ(storage->close(), 1);
  return true;
}

TEST(ServerGcCrash, AKilledCollectionLeavesTheStateBeforeOrAfterIt) {
  Vexil::Testing::TempDir dry{"odbgcdry"};
  ASSERT_TRUE(dry.ok());
  ASSERT_EQ(runChild(0, dry.path("")), 0);
  int steps = 0;
  std::ifstream(dry.path("steps")) >> steps;
  // The marking, each object and raw block freed, the objects' commit, and
  // each blob freed.
  ASSERT_EQ(steps, 2 + 3 * kGarbage);
  const int objectsCommit = 2 + 2 * kGarbage;

  const unsigned seed = std::random_device{}();
  std::printf("crash points drawn with seed %u\n", seed);
  std::mt19937 random(seed);
  // Killed up to the objects' commit: the state before it; after it (in
  // the blobs' removal), the objects are gone.
  std::vector<int> points{1, objectsCommit, objectsCommit + 1, steps};
  std::uniform_int_distribution<int> anyStep(2, steps - 1);
  for (int i = 0; i < 4; ++i) points.push_back(anyStep(random));
  for (const int step : points) {
    int left = -1;
    ASSERT_TRUE(killAndReopen(step, 1, left)) << step;
    EXPECT_EQ(left, step <= objectsCommit ? kGarbage : 0) << "killed at step " << step;
  }
  // Killed in a page write, at every pass: before or after, never between.
  // The objects' commit is written before the blobs' removal writes: the
  // last pass of every step finds the objects gone, and one pass before
  // the first write finds them all there.
  for (const auto commitStep : kCommitSteps) {
    int lastLeft = -1;
    bool allThere = false;
    int count = 1;
    for (int left = -1; count < 10 && killAndReopen(-int(commitStep), count, left); ++count) {
      lastLeft = left;
      allThere = allThere || left == kGarbage;
    }
    EXPECT_LT(count, 10);
    EXPECT_EQ(lastLeft, 0) << "write step " << commitStep;
    if (commitStep == OdbPageLog::kGroupBeforeWrite) {
      EXPECT_TRUE(allThere);
    }
  }
}

}  // namespace
}  // namespace ServerTxnTest

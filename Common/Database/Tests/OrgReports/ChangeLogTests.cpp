// The project change log: appends, packing into chunks, reading entries
// back from chunks and from the active list, groups.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DbLog.h"
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace change_log_tests {

using namespace ModelTest;

namespace {

// Every append sees this one instant, so times read back can be compared exactly, down to the 250
// milliseconds.
GDateTime fixedNow() { return GDateTime(2026, 12, 13, 9, 30, 15, 250); }

// Each test runs on the fixture's storage with the clock pinned to fixedNow(). The clock is a
// global setting, so TearDown() clears it again before the base class takes its own part down.
class ChangeLog : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    Vexil::DateTime::setNowSource(&fixedNow);
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    ModelStoreTest::TearDown();
  }
};

TEST_F(ChangeLog, AppendsPackIntoAChunkAndReadBack) {
  const std::uint32_t g = newGroup();
  auto* log = new (storage.get()) SyncRawLog(g);
  EXPECT_EQ(log->count(), 0u);
  // One entry more than a full chunk: the first 2048 are packed into chunk 0 and entry 2048 stays
  // in the active list.
  for (std::uint32_t i = 0; i < 2049; ++i) {
    // Entry 5 has an empty text, which checks that a zero-length string keeps its place in the
    // chunk and does not shift entry 6.
    const std::string text = i == 5 ? std::string() : "entry " + std::to_string(i);
    // The fields derive from the index, so a mixed-up entry shows: entry 2047 has kind 1, account
    // 100 + 2047 = 2147 and extra 2047.
    log->append(std::int32_t(i % 2), text, 100 + i, std::int32_t(i));
  }
  EXPECT_EQ(log->count(), 2049u);
  ASSERT_EQ(log->chunkCount(), 1u);
  EXPECT_EQ(log->activeCount(), 1u);
  SyncLogBlob* chunk = log->chunkAt(0);
  // The chunk lives in a real group other than the log's, while active entries share the log's
  // group.
  EXPECT_NE(chunk->groupId(), g);
  EXPECT_NE(chunk->groupId(), 0u);
  EXPECT_EQ(log->activeAt(0)->groupId(), g);

  // Index 2047 is the last entry of the chunk and 2048 the first active one, so these two reads
  // cover both sides of the boundary.
  RawLogItem fromChunk = log->getItem(2047);
  EXPECT_EQ(fromChunk.text, "entry 2047");
  EXPECT_EQ(fromChunk.kind, 1);
  EXPECT_EQ(fromChunk.accountId, 2147u);
  EXPECT_EQ(fromChunk.extra, 2047);
  EXPECT_EQ(fromChunk.time, fixedNow());
  RawLogItem fromActive = log->getItem(2048);
  EXPECT_EQ(fromActive.text, "entry 2048");
  EXPECT_EQ(fromActive.accountId, 2148u);
  EXPECT_EQ(fromActive.time, fixedNow());
  EXPECT_EQ(log->getItem(0).text, "entry 0");
  RawLogItem empty = log->getItem(5);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.accountId, 105u);
  EXPECT_EQ(log->getItem(6).text, "entry 6");

  // Committed and reopened, the chunk still reads.
  const std::uint32_t id = log->getId();
  // Pointers from before the reopen must not be used after it, so the log is looked up again by
  // its saved id.
  reopen();
  auto* again = find<SyncRawLog>(id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->count(), 2049u);
  EXPECT_EQ(again->getItem(2047).text, "entry 2047");
  // With 2049 entries the last valid index is 2048; one past it must fail with a message.
  EXPECT_NE(failureOf([&] { again->getItem(2049); }), "");
}

// A chunk is read in memory: nothing is written to the temporary folder,
// and a planted "rawlog" there is neither read nor removed.
TEST_F(ChangeLog, ChunkReadersWriteNoFiles) {
  const std::uint32_t logGroup = newGroup();
  auto* log = new (storage.get()) SyncRawLog(logGroup);
  // Exactly one chunk's worth of entries, so the reads of entries 1000 and 3 below come from the
  // chunk.
  for (std::uint32_t i = 0; i < SyncRawLog::ELEMS_PER_BLOB; ++i) log->append(0, "x" + std::to_string(i), 1);
  ASSERT_EQ(log->chunkCount(), 1u);
  const std::string tmp = dir.path("tmp");
  std::filesystem::create_directories(tmp);
  { std::FILE* f = std::fopen((tmp + "/rawlog").c_str(), "w"); std::fputs("planted", f); std::fclose(f); }
  const char* old = std::getenv("TMPDIR");
  // The value is copied because a later setenv() may invalidate the string getenv() returned. From
  // here on, old only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_EQ(log->getItem(1000).text, "x1000");
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(tmp)) { (void)e; ++entries; }
  // The single entry is the planted file, so the read added nothing and removed nothing.
  EXPECT_EQ(entries, 1u);
  ::setenv("TMPDIR", (tmp + "/missing").c_str(), 1);
  // The temporary folder now named does not exist, and the read must still succeed.
  EXPECT_EQ(log->getItem(3).text, "x3");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST_F(ChangeLog, MoveToGroupLeavesChunksInTheirOwnGroups) {
  const std::uint32_t logGroup = newGroup();
  auto* log = new (storage.get()) SyncRawLog(logGroup);
  // One full chunk plus two active entries, so the move can be checked on both kinds.
  for (std::uint32_t i = 0; i < SyncRawLog::ELEMS_PER_BLOB + 2; ++i) log->append(0, "e", 0);
  const std::uint32_t chunkGroup = log->chunkAt(0)->groupId();
  const std::uint32_t g = newGroup();
  log->moveToGroup(g);
  EXPECT_EQ(log->groupId(), g);
  EXPECT_EQ(log->activeAt(0)->groupId(), g);
  EXPECT_EQ(log->activeAt(1)->groupId(), g);
  EXPECT_EQ(log->chunkAt(0)->groupId(), chunkGroup);

  // Discarding keeps the chunks and deletes the log with its entries.
  const std::uint32_t chunkId = log->chunkAt(0)->getId(), elemId = log->activeAt(0)->getId(), logId = log->getId();
  log->discard();
  EXPECT_EQ(storage->findObject(logId), nullptr);
  EXPECT_EQ(storage->findObject(elemId), nullptr);
  EXPECT_NE(storage->findObject(chunkId), nullptr);
}

}  // namespace

}  // namespace change_log_tests

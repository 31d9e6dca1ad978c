// Transactions through the facade: the thread events around commit and
// rollback, what a rollback restores (pages, id maps, the heap's next-fit
// block), and commits whose writes fail: they throw, and the next open
// yields the last good commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TxnTestSupport.h"
#include "_OdbIdMap.h"
#include "_OdbStorageLog.h"
#include "_OdbThreadAtStorage.h"
#include "_OdbTransaction.h"

using namespace TxnTest;

namespace {

class Transactions : public ::testing::Test {
protected:
  void SetUp() override {
    storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage->open());
  }
  void TearDown() override {
    OdbPageLog::setFailAfterLogWrites(-1);
    OdbPageLog::setFailTruncate(false);
    MapFile::setFailAfterPageWrites(-1);
  }
  TestItem* item(std::uint32_t value) {
    auto* object = new (storage.get()) TestItem;
    object->fValue = value;
    return object;
  }

  TempDir dir;
  std::unique_ptr<OdbStorage> storage;
};

// Records each thread event with what its handler can see at that moment.
struct EventProbe : OdbThreadHandler {
  std::function<std::string()> look;
  std::vector<std::pair<int, std::string>> seen;
  int onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) override {
    seen.emplace_back(code, look());
    return -1;
  }
};

TEST_F(Transactions, EventsFrameCommitAndRollbackAndSeeTheirOutcome) {
  TestItem* kept = item(1);
  ASSERT_EQ(storage->commit(), 1);
  EventProbe probe;
  // The before-images a rollback would restore.
  probe.look = [&] {
    return std::to_string(kept->fValue) + "/" + std::to_string(storage->imp()->pageLog().waitingPages());
  };
  storage->threadAtStorage()->attach(&probe);

  // Two transaction numbers in a row and nothing else changes.
  ASSERT_TRUE(storage->beginTransaction());
  const std::uint32_t tsn = storage->threadAtStorage()->tsn();
  ASSERT_TRUE(storage->beginTransaction());
  EXPECT_EQ(storage->threadAtStorage()->tsn(), tsn + 1);

  kept->fValue = 2;
  EXPECT_EQ(storage->commit(), 1);
  kept->fValue = 3;
  EXPECT_TRUE(storage->rollback());
  // Nothing changed: both still raise their events.
  EXPECT_EQ(storage->commit(), 1);
  EXPECT_TRUE(storage->rollback());

  const std::vector<std::pair<int, std::string>> expected = {
      {EVC_BEFORE_COMMIT, "2/1"},
      {EVC_AFTER_COMMIT, "2/0"},  // the commit is done already
      {EVC_BEFORE_ROLLBACK, "3/1"},
      {EVC_AFTER_ROLLBACK, "2/0"},  // the pages are restored already
      {EVC_BEFORE_COMMIT, "2/0"},
      {EVC_AFTER_COMMIT, "2/0"},
      {EVC_BEFORE_ROLLBACK, "2/0"},
      {EVC_AFTER_ROLLBACK, "2/0"},
  };
  EXPECT_EQ(probe.seen, expected);
  storage->threadAtStorage()->detach(&probe);
}

TEST_F(Transactions, RollbackRestoresPagesIdMapsAndTheNextFitBlock) {
  TestItem* kept = item(1);
  TestItem* doomed = item(2);
  const std::uint32_t doomedId = doomed->getId();
  ASSERT_EQ(storage->commit(), 1);
  const StorageImage committed = StorageImage::of(*storage);
  OdbStorageHeap& heap = storage->imp()->heap();
  OdbStorageHeader* header = storage->imp()->header();
  const std::uint32_t fileSize = header->fileSize;

  // A transaction that writes objects, makes and frees ids, takes big blocks
  // from the free chain and grows the file.
  kept->fValue = 10;
  delete doomed;
  std::vector<std::uint32_t> madeIds;
  for (int i = 0; i < 50; ++i) madeIds.push_back(item(100 + i)->getId());
  for (int i = 0; i < 12; ++i) ASSERT_NE(storage->allocateRawData(3000), nullptr);
  ASSERT_GT(header->fileSize, fileSize);
  ASSERT_NE(StorageImage::of(*storage), committed);

  ASSERT_TRUE(storage->rollback());
  EXPECT_EQ(StorageImage::of(*storage), committed);
  EXPECT_EQ(kept->fValue, 1u);
  EXPECT_EQ(storage->checkId(doomedId), OdbStorage::isAllocatedId);
  EXPECT_EQ(static_cast<TestItem*>(storage->getObject(doomedId))->fValue, 2u);
  for (std::uint32_t id : madeIds) EXPECT_NE(storage->checkId(id), OdbStorage::isAllocatedId) << id;
  // The next-fit block lies in the restored chain, not in a block the
  // transaction had taken.
  BlockHdr* current = heap.currentFreeBlock();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current, header->freeBlockChainHead.get());
  EXPECT_EQ(current->cid, scFreeBlock);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));

  // The id maps hand out the same ids again, and the heap works on.
  EXPECT_EQ(item(7)->getId(), madeIds.front());
  ASSERT_NE(storage->allocateRawData(3000), nullptr);
  EXPECT_EQ(storage->commit(), 1);
  ASSERT_EQ(storage->close(), 1);
  ASSERT_TRUE(storage->open());
  EXPECT_EQ(static_cast<TestItem*>(storage->getObject(madeIds.front()))->fValue, 7u);
}

// An error handler that answers nothing and keeps the codes.
struct ErrorRecorder : OdbErrorHandler {
  std::vector<int> codes;
  int onOdbError(OdbStorage*, int code, const char*, void*) override {
    codes.push_back(code);
    return 0;
  }
};

struct WriteFailure {
  const char* name;
  void (*inject)(OdbStorage& storage);
  int errorCode;
  // The storage refuses commits until it is reopened.
  bool breaksStorage;
  // The failure came after the commit was logged: the next open completes it.
  bool logged;
};

void PrintTo(const WriteFailure& f, std::ostream* os) { *os << f.name; }

class FailedCommits : public Transactions, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(FailedCommits, ThrowAndTheNextOpenYieldsTheLastCommit) {
  const WriteFailure& failure = GetParam();
  TestItem* object = item(1);
  const std::uint32_t id = object->getId();
  ASSERT_EQ(storage->commit(), 1);
  ErrorRecorder errors;
  storage->setErrorHandler(&errors);

  failure.inject(*storage);
  object->fValue = 2;
  TestItem* added = item(3);
  const std::uint32_t addedId = added->getId();
  EXPECT_THROW(storage->commit(), OdbExceptionBase);
  ASSERT_FALSE(errors.codes.empty());
  EXPECT_EQ(errors.codes.back(), failure.errorCode);
  TearDown();  // the writes work again

  if (failure.breaksStorage) {
    errors.codes.clear();
    EXPECT_THROW(storage->commit(), OdbStorageBrokenError);
    EXPECT_EQ(errors.codes, std::vector<int>{ODB_ERR_FILE});
  }
  // The caller's answer to a failed commit: memory as the next open has it.
  storage->rollback();
  EXPECT_EQ(object->fValue, failure.logged ? 2u : 1u);
  if (!failure.breaksStorage) {
    // The storage goes on: a later commit is durable.
    object->fValue = 5;
    EXPECT_EQ(storage->commit(), 1);
  }
  storage->setErrorHandler(nullptr);
  storage->close();

  ASSERT_TRUE(storage->open());
  const std::uint32_t expected = !failure.breaksStorage ? 5u : failure.logged ? 2u : 1u;
  EXPECT_EQ(static_cast<TestItem*>(storage->getObject(id))->fValue, expected);
  EXPECT_EQ(storage->checkId(addedId) == OdbStorage::isAllocatedId, failure.logged);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));
  // A reopened storage commits again.
  static_cast<TestItem*>(storage->getObject(id))->fValue = 6;
  EXPECT_EQ(storage->commit(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    WriteFailures, FailedCommits,
    ::testing::Values(WriteFailure{"PageWrite", [](OdbStorage&) { MapFile::setFailAfterPageWrites(0); },
                                   ODB_ERR_PAGE_WRITE, true, true},
                      WriteFailure{"LaterPageWrite", [](OdbStorage&) { MapFile::setFailAfterPageWrites(1); },
                                   ODB_ERR_PAGE_WRITE, true, true},
                      // Memory is ahead of the files, and the log may hold the commit or not.
                      WriteFailure{"LogWrite", [](OdbStorage&) { OdbPageLog::setFailAfterLogWrites(0); },
                                   ODB_ERR_FILE, true, false},
                      WriteFailure{"LogTruncation",
                                   [](OdbStorage& storage) {
                                     storage.imp()->pageLog().setCheckpointBytes(0);
                                     OdbPageLog::setFailTruncate(true);
                                   },
                                   ODB_ERR_FILE, true, true}),
    [](const ::testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

}  // namespace

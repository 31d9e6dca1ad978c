// An undo image that cannot be applied in the middle of a rollback: the
// storage refuses every further commit, and the next open undoes the whole
// transaction over the last good commit, losing nothing committed before.
#include "ServerTxnSupport.h"
#include "_OdbServerTxn.h"
#include "_OdbTransaction.h"

namespace ServerTxnTest {
namespace {

class UndoFailure : public ServerStorageTest {
protected:
  void TearDown() override {
    failUndoOfImage(0);
    ServerStorageTest::TearDown();
  }
  void reopen() {
    storage->rollbackAll();
    storage->close();
    storage = openMaster(dir.path("master"));
    ASSERT_TRUE(storage);
    storage->beginTransaction();
  }
};

TEST_F(UndoFailure, RefusesCommitsAndTheReopenKeepsEveryEarlierCommit) {
  const std::uint32_t a = committedItem(1, "one");
  const std::uint32_t b = committedItem(2, "two");
  auto* withBlob = new (storage.get()) TxnBlobItem;
  writeAt(withBlob->fBlob, 0, pattern(5000, 1));
  const std::uint32_t e = withBlob->getId();
  commitAndBegin();
  // Ends before the reopen: its thread logs out of the storage it knows.
  auto other = std::make_unique<StorageThread>(*storage);
  // This thread's transaction: a changed, c created, b changed (newest).
  auto* x = static_cast<TxnItem*>(storage->getWriteableObject(a));
  x->fValue = 10;
  setText(*storage, x, "ten");
  const std::uint32_t c = (new (storage.get()) TxnItem)->getId();
  static_cast<TxnItem*>(storage->getWriteableObject(b))->fValue = 20;
  // Another thread commits while it is open: the files now hold its pages
  // and its undo images.
  const std::uint32_t d = other->call([&] {
    storage->beginTransaction();
    auto* y = new (storage.get()) TxnItem;
    y->fValue = 4;
    const std::uint32_t id = y->getId();
    EXPECT_EQ(storage->commit(), 1);
    return id;
  });

  // b's image is undone, c's fails.
  failUndoOfImage(2);
  EXPECT_FALSE(storage->rollback());
  failUndoOfImage(0);
  EXPECT_EQ(storage->imp()->transactionLevel(), -1);
  EXPECT_EQ(item(b)->fValue, 2u);

  // No commit from now on, on any thread, nested or not, and no blob log.
  storage->beginTransaction();
  static_cast<TxnItem*>(storage->getWriteableObject(d))->fValue = 40;
  EXPECT_THROW(storage->commit(), OdbStorageBrokenError);
  EXPECT_TRUE(storage->rollback());
  other->call([&] {
    storage->beginTransaction();
    (new (storage.get()) TxnItem)->fValue = 5;
    storage->beginTransaction();
    EXPECT_THROW(storage->commit(), OdbStorageBrokenError);
    auto* blobItem = static_cast<TxnBlobItem*>(storage->getWriteableObject(e));
    EXPECT_THROW(writeAt(blobItem->fBlob, 0, pattern(100, 2)), OdbStorageBrokenError);
    storage->rollbackAll();
  });
  other.reset();

  reopen();
  ASSERT_EQ(idState(a), isAllocatedId);
  EXPECT_EQ(item(a)->fValue, 1u);
  EXPECT_EQ(textOf(item(a)), "one");
  EXPECT_EQ(item(b)->fValue, 2u);
  EXPECT_NE(idState(c), isAllocatedId);
  ASSERT_EQ(idState(d), isAllocatedId);
  EXPECT_EQ(item(d)->fValue, 4u);
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(item(e))->fBlob), pattern(5000, 1));
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  // The reopened storage commits again.
  static_cast<TxnItem*>(storage->getWriteableObject(d))->fValue = 41;
  EXPECT_EQ(storage->commit(), 1);
  reopen();
  EXPECT_EQ(item(d)->fValue, 41u);
}

// A nested level whose undo fails: the outer level's own rollback still
// runs, and the reopen takes every level back.
TEST_F(UndoFailure, InANestedLevelStillLetsTheOuterLevelsRollBack) {
  const std::uint32_t a = committedItem(1);
  const std::uint32_t b = committedItem(2);
  static_cast<TxnItem*>(storage->getWriteableObject(a))->fValue = 10;
  storage->beginTransaction();
  const std::uint32_t c = (new (storage.get()) TxnItem)->getId();
  static_cast<TxnItem*>(storage->getWriteableObject(b))->fValue = 20;
  failUndoOfImage(1);
  EXPECT_FALSE(storage->rollback());
  EXPECT_EQ(storage->imp()->transactionLevel(), 0);
  EXPECT_THROW(storage->commit(), OdbStorageBrokenError);
  EXPECT_TRUE(storage->rollback());
  EXPECT_EQ(item(a)->fValue, 1u);
  reopen();
  EXPECT_EQ(item(a)->fValue, 1u);
  EXPECT_EQ(item(b)->fValue, 2u);
  EXPECT_NE(idState(c), isAllocatedId);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

}  // namespace
}  // namespace ServerTxnTest

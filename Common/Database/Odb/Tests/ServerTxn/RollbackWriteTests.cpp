// A rollback of objects alone writes nothing of its own: a transaction the
// server gives up costs no sync. The next commit's write carries the undone
// pages; a rollback that restored blob files still writes at once.
#include "ServerTxnSupport.h"

#include "_OdbGroupCommit.h"

namespace ServerTxnTest {
namespace {

using RollbackWrite = ServerStorageTest;

TEST_F(RollbackWrite, AnObjectRollbackWaitsForNoWriteAndTheNextCommitCarriesIt) {
  const std::uint32_t kept = committedItem(1, "kept");
  OdbGroupCommit& writes = storage->imp()->groupCommit();
  const std::uint64_t before = writes.writesDone();

  auto* changed = static_cast<TxnItem*>(storage->getWriteableObject(kept));
  changed->fValue = 2;
  setText(*storage, changed, "given up");
  const std::uint32_t fresh = (new (storage.get()) TxnItem)->getId();
  ASSERT_TRUE(storage->rollback());
  EXPECT_EQ(writes.writesDone(), before);
  EXPECT_EQ(item(kept)->fValue, 1u);
  EXPECT_EQ(idState(fresh), isFreeId);

  storage->beginTransaction();
  const std::uint32_t later = committedItem(3, "later");
  EXPECT_EQ(writes.writesDone(), before + 1);
  storage->rollbackAll();
  storage->close();
  storage = openMaster(dir.path("master"));
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->restoredImageCount(), 0u);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));
  storage->beginTransaction();
  EXPECT_EQ(item(kept)->fValue, 1u);
  EXPECT_EQ(textOf(item(kept)), "kept");
  // The freed id went to the later item.
  EXPECT_EQ(item(later)->fValue, 3u);
  EXPECT_EQ(textOf(item(later)), "later");
}

TEST_F(RollbackWrite, ABlobRollbackIsWrittenAtOnce) {
  auto* holder = new (storage.get()) TxnBlobItem;
  writeAt(holder->fBlob, 0, pattern(4096, 1));
  const std::uint32_t id = holder->getId();
  commitAndBegin();
  OdbGroupCommit& writes = storage->imp()->groupCommit();
  const std::uint64_t before = writes.writesDone();

  holder = static_cast<TxnBlobItem*>(storage->getWriteableObject(id));
  writeAt(holder->fBlob, 0, pattern(4096, 2));
  ASSERT_TRUE(storage->rollback());
  EXPECT_GT(writes.writesDone(), before);
  storage->beginTransaction();
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(storage->findObject(id))->fBlob), pattern(4096, 1));
}

}  // namespace
}  // namespace ServerTxnTest

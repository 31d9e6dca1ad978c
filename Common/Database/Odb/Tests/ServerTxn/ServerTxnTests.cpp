// Server transactions: each thread's undo images, nested levels, and the
// per-transaction blob logs.
#include <sys/stat.h>

#include "ServerTxnSupport.h"
#include "_OdbLock.h"
#include "_OdbThreadAtStorage.h"

namespace ServerTxnTest {
namespace {

// Any failure of stat counts as absent, not just a missing file.
bool fileExists(const Vexil::String::String& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

using ServerTxn = ServerStorageTest;

TEST_F(ServerTxn, ACreatedAndModifiedObjectRolledBackFreesItsId) {
  auto* x = new (storage.get()) TxnItem;
  const std::uint32_t id = x->getId();
  // The object is both new and modified in the same level, so the undo has to end with the id
  // free, not with an earlier image of the object.
  static_cast<TxnItem*>(storage->getWriteableObject(id))->fValue = 5;
  setText(*storage, x, "fresh");
  EXPECT_TRUE(storage->rollback());
  EXPECT_EQ(idState(id), isFreeId);
  // Level -1 means no transaction is open; the outermost one is level 0 and a nested one is level
  // 1.
  EXPECT_EQ(storage->imp()->transactionLevel(), -1);
  EXPECT_FALSE(storage->isInTransaction());
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

TEST_F(ServerTxn, ModifyingTwiceAndRollingBackRestoresTheFirstImage) {
  const std::uint32_t id = committedItem(1, "one");
  auto* x = static_cast<TxnItem*>(storage->getWriteableObject(id));
  x->fValue = 2;
  setText(*storage, x, "two");
  // Asking for write access again in the same level must not replace the image saved by the first
  // request. Otherwise the rollback would bring back 2 and "two" instead of the committed 1 and
  // "one".
  x = static_cast<TxnItem*>(storage->getWriteableObject(id));
  x->fValue = 3;
  setText(*storage, x, "three");
  storage->rollback();
  storage->beginTransaction();
  ASSERT_EQ(idState(id), isAllocatedId);
  EXPECT_EQ(item(id)->fValue, 1u);
  EXPECT_EQ(textOf(item(id)), "one");
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

TEST_F(ServerTxn, ADeletedObjectRolledBackComesBackWithItsIdAndContents) {
  const std::uint32_t other = committedItem(7);
  auto* x = new (storage.get()) TxnItem;
  x->fValue = 9;
  x->fNext = item(other);
  setText(*storage, x, "kept");
  const std::uint32_t id = x->getId();
  commitAndBegin();
  delete storage->getWriteableObject(id);
  // Inside the transaction the id is marked deleted and not yet free, so no other object can take
  // it before the rollback gives it back.
  EXPECT_EQ(idState(id), isDeletedId);
  storage->rollback();
  storage->beginTransaction();
  ASSERT_EQ(idState(id), isAllocatedId);
  EXPECT_EQ(storage->getMasterId(id), id);
  EXPECT_EQ(item(id)->fValue, 9u);
  // The link is compared by id, which shows that the reference came back along with the plain
  // value and the raw text.
  EXPECT_EQ(item(id)->fNext.getId(), other);
  EXPECT_EQ(textOf(item(id)), "kept");
}

TEST_F(ServerTxn, ANestedCommitInsideAnOuterRollbackIsUndoneToo) {
  const std::uint32_t a = committedItem(1);
  const std::uint32_t b = committedItem(2);
  static_cast<TxnItem*>(storage->getWriteableObject(a))->fValue = 10;
  EXPECT_TRUE(storage->beginTransaction());
  EXPECT_EQ(storage->imp()->transactionLevel(), 1);
  EXPECT_TRUE(storage->isInTransaction());
  static_cast<TxnItem*>(storage->getWriteableObject(b))->fValue = 20;
  const std::uint32_t c = (new (storage.get()) TxnItem)->getId();
  // The nested commit only hands its changes to the outer level. The rollback below must therefore
  // undo b, changed at level 1, and free c, created there, as well as undo a.
  EXPECT_EQ(storage->commit(), 1);
  EXPECT_EQ(storage->imp()->transactionLevel(), 0);
  // The thread still holds its locks after the nested commit.
  EXPECT_EQ(storage->getLockState(b), 1);
  storage->rollback();
  storage->beginTransaction();
  EXPECT_EQ(item(a)->fValue, 1u);
  EXPECT_EQ(item(b)->fValue, 2u);
  EXPECT_EQ(idState(c), isFreeId);
}

TEST_F(ServerTxn, ANestedRollbackUndoesOnlyItsOwnLevel) {
  const std::uint32_t a = committedItem(1);
  static_cast<TxnItem*>(storage->getWriteableObject(a))->fValue = 10;
  storage->beginTransaction();
  const std::uint32_t c = (new (storage.get()) TxnItem)->getId();
  storage->rollback();
  EXPECT_EQ(idState(c), isFreeId);
  // The write to a belongs to level 0, so undoing level 1 leaves the 10 in place for the outer
  // commit to keep.
  EXPECT_EQ(item(a)->fValue, 10u);
  EXPECT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  EXPECT_EQ(item(a)->fValue, 10u);
}

TEST_F(ServerTxn, CommitOrRollbackOutsideATransactionIsALockErrorOfKind3) {
  storage->rollback();
  // No transaction is open in either round, because the first round's failed commit does not begin
  // one.
  for (bool commit : {true, false}) {
    try {
      if (commit)
        storage->commit();
      else
        storage->rollback();
      ADD_FAILURE() << "no error";
    } catch (const OdbLockError& e) {
      EXPECT_EQ(e.kind(), OdbLockError::kNotInTransaction);
      // The rollback message starts with a space, and the comparison is exact.
      EXPECT_STREQ(e.what(), commit ? "Can't commit. Not in transaction" : " Can't rollback. Not in transaction");
    }
  }
  storage->beginTransaction();
}

TEST_F(ServerTxn, ABlobChangeOutsideATransactionIsRefused) {
  auto* x = new (storage.get()) TxnBlobItem;
  writeAt(x->fBlob, 0, pattern(100, 1));
  commitAndBegin();
  // Ends the transaction that commitAndBegin has just opened, so the write below runs outside one.
  storage->commit();
  try {
    writeAt(x->fBlob, 0, pattern(100, 2));
    ADD_FAILURE() << "no error";
  } catch (const OdbExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Cannot modify blob out of transaction.");
  }
  storage->beginTransaction();
  // The refused write must have changed no byte: the blob still holds the seed 1 pattern, not the
  // seed 2 one.
  EXPECT_EQ(contentOf(x->fBlob), pattern(100, 1));
}

TEST_F(ServerTxn, LocksEndOnlyWithTheOutermostLevel) {
  const std::uint32_t a = committedItem(1);
  // Destroyed at the end of the test body, before TearDown closes the storage this thread is
  // logged in to.
  StorageThread other(*storage);
  storage->getWriteableObject(a);
  storage->beginTransaction();
  storage->commit();
  // The nested commit has returned this thread to level 0, where it still holds the write lock on
  // a, so the other thread gets null. That thread's own transaction stays open for the second
  // attempt below.
  EXPECT_EQ(other.call([&] {
    storage->beginTransaction();
    return storage->getObjectIfWritable(a);
  }),
            nullptr);
  storage->commit();
  EXPECT_NE(other.call([&] { return storage->getObjectIfWritable(a); }), nullptr);
  storage->beginTransaction();
}

// Blobs: a blob changed in a nested level that rolls back gets its level's
// bytes back, the outer level's change stays and commits.
TEST_F(ServerTxn, ANestedRollbackRestoresOnlyTheBlobRecordsOfItsLevel) {
  auto* x = new (storage.get()) TxnBlobItem;
  const std::uint32_t id = x->getId();
  // Six pages of 4096 bytes, so the nested level can touch the first page, the last page and the
  // space past the end separately.
  const auto original = pattern(6 * 4096, 1);
  writeAt(x->fBlob, 0, original);
  commitAndBegin();
  x = static_cast<TxnBlobItem*>(storage->getWriteableObject(id));
  const auto outer = pattern(4096, 2);
  writeAt(x->fBlob, 0, outer);
  storage->beginTransaction();
  writeAt(x->fBlob, 0, pattern(4096, 3));           // a page the outer level saved
  writeAt(x->fBlob, 5 * 4096, pattern(4096, 4));    // a page only this level saved
  writeAt(x->fBlob, 6 * 4096, pattern(100, 5));     // growth
  storage->rollback();
  auto expected = original;
  // Page 0 must hold the outer level's bytes, not the original ones and not the nested seed 3
  // bytes. Pages 1 to 5 are the original again.
  std::copy(outer.begin(), outer.end(), expected.begin());
  EXPECT_EQ(contentOf(x->fBlob), expected);
  // The nested write had grown the blob to 24676 bytes; the rollback must also bring the size back
  // to 24576.
  EXPECT_EQ(x->fBlob.getSize(), expected.size());
  EXPECT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(item(id))->fBlob), expected);
  // An outer rollback after a nested commit takes both back.
  x = static_cast<TxnBlobItem*>(storage->getWriteableObject(id));
  writeAt(x->fBlob, 0, pattern(4096, 6));
  storage->beginTransaction();
  writeAt(x->fBlob, 0, pattern(4096, 7));
  writeAt(x->fBlob, 4096, pattern(4096, 8));
  storage->commit();
  storage->rollback();
  EXPECT_EQ(contentOf(x->fBlob), expected);
  storage->beginTransaction();
}

TEST_F(ServerTxn, TwoThreadsChangingBlobsWriteTwoLogsAndARollbackRestoresOnlyItsOwn) {
  auto* x = new (storage.get()) TxnBlobItem;
  auto* y = new (storage.get()) TxnBlobItem;
  const std::uint32_t xid = x->getId(), yid = y->getId();
  const auto before = pattern(3 * 4096, 1);
  writeAt(x->fBlob, 0, before);
  writeAt(y->fBlob, 0, before);
  commitAndBegin();
  // Leaves no transaction open on this thread while the two storage threads work on x and y.
  storage->commit();
  StorageThread a(*storage), b(*storage);
  const auto changed = pattern(2 * 4096, 9);
  // Runs on a storage thread and leaves its transaction open. threadAtStorage answers for the
  // calling thread, so the name is that thread's own log. It is returned by value and can still be
  // checked after the transaction has ended.
  auto change = [&](std::uint32_t id) {
    storage->beginTransaction();
    auto* held = static_cast<TxnBlobItem*>(storage->getWriteableObject(id));
    writeAt(held->fBlob, 4096, changed);
    return storage->threadAtStorage()->blobLogFileName;
  };
  const auto logA = a.call([&] { return change(xid); });
  const auto logB = b.call([&] { return change(yid); });
  EXPECT_NE(logA, logB);
  EXPECT_TRUE(fileExists(logA));
  EXPECT_TRUE(fileExists(logB));
  b.call([&] { return storage->rollback(); });
  EXPECT_FALSE(fileExists(logB));
  EXPECT_TRUE(fileExists(logA));
  auto expectedX = before;
  // The 8192 changed bytes start at 4096, so they cover pages 1 and 2 while page 0 keeps its old
  // content.
  std::copy(changed.begin(), changed.end(), expectedX.begin() + 4096);
  // Thread a has not committed yet and must see its own change, untouched by the rollback on b.
  EXPECT_EQ(a.call([&] { return contentOf(static_cast<TxnBlobItem*>(item(xid))->fBlob); }), expectedX);
  EXPECT_EQ(b.call([&] {
    // The rollback ended b's transaction, so this read opens a new one and closes it again.
    storage->beginTransaction();
    auto result = contentOf(static_cast<TxnBlobItem*>(item(yid))->fBlob);
    storage->rollback();
    return result;
  }),
            before);
  EXPECT_EQ(a.call([&] { return storage->commit(); }), 1);
  EXPECT_FALSE(fileExists(logA));
  storage->beginTransaction();
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(item(xid))->fBlob), expectedX);
}

TEST_F(ServerTxn, ADeletedBlobRolledBackKeepsItsFileACommittedOneIsFreed) {
  auto* x = new (storage.get()) TxnBlobItem;
  const std::uint32_t id = x->getId();
  writeAt(x->fBlob, 0, pattern(5000, 3));
  const OdbBlobId blob = x->fBlob.fid;
  // The file name is taken while the blob exists, since the item is gone after the last commit and
  // could not be asked for it.
  const auto file = x->fBlob.getFileName();
  commitAndBegin();
  delete storage->getWriteableObject(id);
  storage->rollback();
  storage->beginTransaction();
  ASSERT_EQ(idState(id), isAllocatedId);
  auto* back = static_cast<TxnBlobItem*>(item(id));
  // The blob id must be the same as before the delete: the rollback brings back the old blob and
  // does not make a copy.
  EXPECT_EQ(back->fBlob.fid, blob);
  EXPECT_EQ(contentOf(back->fBlob), pattern(5000, 3));
  delete storage->getWriteableObject(id);
  EXPECT_TRUE(fileExists(file));  // until the commit
  EXPECT_EQ(storage->commit(), 1);
  EXPECT_FALSE(fileExists(file));
  storage->beginTransaction();
}

}  // namespace
}  // namespace ServerTxnTest

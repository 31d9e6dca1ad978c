// A commit lets its locks go once its changes are ordered into the shared
// write, before that write is durable: another transaction takes its
// objects at once, but tells nothing it read (awaitDurableSeen) until the
// write is durable, and never when the write failed. A transaction that
// took none of those objects is not held.
#include <future>
#include <latch>

#include "ServerTxnSupport.h"

#include "_OdbGroupCommit.h"
#include "_OdbStorageLog.h"
#include "_OdbThreadAtStorage.h"

namespace ServerTxnTest {
namespace {

// Holds the first shared write taken after it is installed until released.
class HeldWrite {
public:
  HeldWrite() { OdbGroupCommit::setBeforeWriteHook(&HeldWrite::hold, this); }
  ~HeldWrite() {
    release();
    OdbGroupCommit::setBeforeWriteHook(nullptr, nullptr);
  }
  void waitUntilUnderWay() { fStarted.wait(); }
  void release() {
    if (!fReleased.exchange(true)) fRelease.set_value();
  }

private:
  static void hold(void* user) {
    auto* self = static_cast<HeldWrite*>(user);
    if (self->fCalls++ != 0) return;
    self->fStarted.count_down();
    self->fGo.wait();
  }
  std::latch fStarted{1};
  std::promise<void> fRelease;
  std::shared_future<void> fGo = fRelease.get_future().share();
  std::atomic<bool> fReleased{false};
  std::atomic<int> fCalls{0};
};

using EarlyRelease = ServerStorageTest;

TEST_F(EarlyRelease, AnotherTransactionTakesTheObjectsAtOnceAndTellsNothingBeforeTheWriteIsDurable) {
  const std::uint32_t x = committedItem(1);
  const std::uint32_t y = committedItem(5);
  StorageThread writer(*storage), reader(*storage), other(*storage);
  HeldWrite held;
  auto committed = writer.post([&] {
    storage->beginTransaction();
    static_cast<TxnItem*>(storage->getWriteableObject(x))->fValue = 2;
    return storage->commit();
  });
  held.waitUntilUnderWay();

  // The write is under way: the lock is free all the same, and the reader
  // owes that write.
  const auto [seen, owes] = reader.call([&] {
    storage->beginTransaction();
    auto* taken = static_cast<TxnItem*>(storage->getObjectIfWritable(x));
    const std::uint64_t need = storage->imp()->threadAtStorage()->fDurableNeed;
    return std::make_pair(taken ? taken->fValue : 0u, !storage->imp()->groupCommit().isDurable(need));
  });
  EXPECT_EQ(seen, 2u);
  EXPECT_TRUE(owes);
  auto told = reader.post([&] {
    storage->awaitDurableSeen();
    return true;
  });
  // Nothing of x: no wait.
  EXPECT_TRUE(other.call([&] {
    storage->beginTransaction();
    static_cast<TxnItem*>(storage->getWriteableObject(y))->fValue = 6;
    storage->awaitDurableSeen();
    return storage->rollback();
  }));
  EXPECT_EQ(told.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(committed.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  held.release();
  EXPECT_TRUE(told.get());
  EXPECT_EQ(committed.get(), 1);
  reader.call([&] { return storage->rollback(); });
  EXPECT_EQ(item(x)->fValue, 2u);
}

// Telling only that a lock or a change is granted, a transaction owes the
// write for what it read and does not hold to write by then; what it holds
// to write its own commit follows.
TEST_F(EarlyRelease, AGrantOwesTheWriteOnlyForWhatItReadAndDoesNotHoldToWrite) {
  const std::uint32_t x = committedItem(1);
  const std::uint32_t y = committedItem(5);
  StorageThread writer(*storage), locker(*storage), upgrader(*storage), reader(*storage);
  HeldWrite held;
  auto committed = writer.post([&] {
    storage->beginTransaction();
    static_cast<TxnItem*>(storage->getWriteableObject(x))->fValue = 2;
    static_cast<TxnItem*>(storage->getWriteableObject(y))->fValue = 6;
    return storage->commit();
  });
  held.waitUntilUnderWay();

  const auto owesForAGrant = [&](StorageThread& thread, auto&& take) {
    return thread.post([&, take] {
      storage->beginTransaction();
      take();
      storage->awaitDurableRead();
      return true;
    });
  };
  auto taken = owesForAGrant(locker, [&] { storage->getWriteableObject(x); });
  auto readThenTaken = owesForAGrant(upgrader, [&] {
    storage->findObject(y);
    storage->getWriteableObject(y);
  });
  // Answered while the write is held (bounded: a wait for it would last).
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_EQ(readThenTaken.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(locker.call([&] {
    return !storage->imp()->groupCommit().isDurable(storage->imp()->threadAtStorage()->fDurableNeed);
  }));
  locker.call([&] { return storage->rollback(); });
  upgrader.call([&] { return storage->rollback(); });

  // Read, not held to write: owed.
  auto readOnly = owesForAGrant(reader, [&] { storage->findObject(x); });
  EXPECT_EQ(readOnly.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  held.release();
  EXPECT_TRUE(readOnly.get());
  EXPECT_EQ(committed.get(), 1);
  reader.call([&] { return storage->rollback(); });
}

TEST_F(EarlyRelease, AFailedWriteIsToldToNobodyWhoSawIt) {
  const std::uint32_t x = committedItem(1);
  StorageThread writer(*storage), reader(*storage);
  HeldWrite held;
  OdbPageLog::setFailAfterLogWrites(0);
  auto committed = writer.post([&] {
    storage->beginTransaction();
    static_cast<TxnItem*>(storage->getWriteableObject(x))->fValue = 2;
    try {
      return storage->commit();
    } catch (const OdbExceptionBase&) {
      return -1;
    }
  });
  held.waitUntilUnderWay();
  ASSERT_TRUE(reader.call([&] {
    storage->beginTransaction();
    return storage->getObjectIfWritable(x) != nullptr;
  }));
  auto told = reader.post([&] {
    try {
      storage->awaitDurableSeen();
      return true;
    } catch (const OdbExceptionBase&) {
      return false;
    }
  });
  held.release();
  EXPECT_FALSE(told.get());
  EXPECT_EQ(committed.get(), -1);
  OdbPageLog::setFailAfterLogWrites(-1);
  reader.call([&] {
    storage->rollbackAll();
    return true;
  });
}

}  // namespace
}  // namespace ServerTxnTest

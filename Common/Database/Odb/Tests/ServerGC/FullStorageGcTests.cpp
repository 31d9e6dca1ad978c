// A storage at the size it may grow to, half of whose objects were cut off
// from its root: the collection frees them with no room of its own, and
// what it freed takes new objects. One that fails half-way has taken
// nothing away.
#include "../ServerTxn/ServerTxnSupport.h"
#include "_OdbServerGC.h"
#include "_OdbStorageFull.h"

namespace ServerTxnTest {
namespace {

constexpr std::uint32_t kLimit = 8u << 20;
constexpr std::uint64_t kRoomLeft = 256u << 10;

class FullStorageGc : public ServerStorageTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), kMaxSize, false,
                                           kLockBudget);
    storage->setSizeLimit(kLimit);
    ASSERT_TRUE(storage->open());
    storage->beginTransaction();
  }
  // A chain from the root, each item with a text, until less than
  // kRoomLeft is left; its ids in chain order.
  std::vector<std::uint32_t> fillChain() {
    auto* root = new (storage.get()) TxnItem;
    storage->setRoot(root);
    std::vector<std::uint32_t> chain{root->getId()};
    TxnItem* last = root;
    Vexil::String::String why;
    while (storage->hasRoomFor(kRoomLeft, why)) {
      for (int i = 0; i < 64; ++i) {
        auto* next = new (storage.get()) TxnItem;
        setText(*storage, next, std::string(2000, char('a' + i % 26)));
        last->fNext = next;
        last = next;
        chain.push_back(next->getId());
      }
      commitAndBegin();
    }
    return chain;
  }
  // New items, each with a text, committed in batches: how many fitted
  // before the storage was full (at most `wanted`).
  std::size_t addLooseItems(std::size_t wanted) {
    std::size_t added = 0;
    try {
      while (added < wanted) {
        for (int i = 0; i < 64 && added < wanted; ++i, ++added)
          setText(*storage, new (storage.get()) TxnItem, std::string(2000, 'z'));
        if (storage->commit() != 1) break;
        storage->beginTransaction();
      }
    } catch (const OdbStorageFullError&) {
      storage->rollback();
      storage->beginTransaction();
    }
    return added;
  }
};

TEST_F(FullStorageGc, CollectsAStorageAtItsLimitAndItsRoomIsUsedAgain) {
  const std::vector<std::uint32_t> chain = fillChain();
  ASSERT_GT(chain.size(), 1000u);
  // Half the chain is cut off: nothing reaches it any more.
  const std::size_t kept = chain.size() / 2;
  item(chain[kept - 1])->fNext = nullptr;
  commitAndBegin();
  storage->commit();

  // Failed after its first object was freed, and after everything but
  // the blobs was freed: the storage is as it was.
  const int garbage = int(chain.size() - kept);
  for (const int failAt : {2, 2 + 2 * garbage}) {
    SCOPED_TRACE("failed at step " + std::to_string(failAt));
    GcTestHooks::setFailStep(failAt);
    EXPECT_THROW(storage->GC(), OdbExceptionBase);
    GcTestHooks::setFailStep(0);
    EXPECT_FALSE(storage->isInTransaction());
    storage->beginTransaction();
    for (std::size_t i = 0; i < chain.size(); ++i) ASSERT_EQ(idState(chain[i]), isAllocatedId) << i;
    EXPECT_EQ(textOf(item(chain.back())).size(), 2000u);
    EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
    storage->rollback();
  }

  try {
    storage->GC();
  } catch (const std::exception& e) {
    FAIL() << "the collection needed room: " << e.what();
  }

  storage->beginTransaction();
  for (std::size_t i = 0; i < chain.size(); ++i)
    ASSERT_EQ(idState(chain[i]), i < kept ? isAllocatedId : isDeletedId) << i;
  EXPECT_EQ(textOf(item(chain[kept - 1])).size(), 2000u);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  // What went takes as much again.
  EXPECT_EQ(addLooseItems(chain.size() - kept), chain.size() - kept);
}

}  // namespace
}  // namespace ServerTxnTest

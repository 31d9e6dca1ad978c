// Deleting an object the thread has not taken for writing: the write lock,
// and with it the undo image, comes before any destructor, whatever the
// pointer's type; a lock held elsewhere makes the delete wait or fail as a
// write would, and a failed delete leaves the object as it was.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServerTxnSupport.h"
#include "_OdbContainers.h"
#include "_OdbContext.h"
#include "_OdbLock.h"
#include "_OdbTransfer.h"

namespace ServerTxnTest {
namespace {

// The lock state each destructor found its object in, newest last.
std::vector<int> gLockStatesSeen;

#pragma pack(push, 1)
// A text and an owning list: its destructors free both.
class TxnNote : public OdbObject {
  ODB_DECLARE_CLASS(TxnNote)

public:
  TxnNote() = default;
  explicit TxnNote(OdbVtblTag tag) : OdbObject(tag), fItems(tag) {}
  ~TxnNote() override { gLockStatesSeen.push_back(storage()->getLockState(getId())); }
  void copyFrom(OdbObject* source) override {
    OdbObject::copyFrom(source);
    auto* s = static_cast<TxnNote*>(source);
    fValue = s->fValue;
    fText = s->fText;
    fItems = s->fItems;
  }
  void copyTo(OdbObject* destination) override {
    OdbObject::copyTo(destination);
    auto* d = static_cast<TxnNote*>(destination);
    d->fValue = fValue;
    d->fText = fText;
    d->fItems = fItems;
  }

  std::uint32_t fValue = 0;
  OdbString fText;
  OdbObjPtrVector<TxnItem> fItems{1};
};

// A subclass with a text of its own, deleted through its base.
class TxnSubNote : public TxnNote {
  ODB_DECLARE_CLASS(TxnSubNote)

public:
  TxnSubNote() = default;
  explicit TxnSubNote(OdbVtblTag tag) : TxnNote(tag) {}
  ~TxnSubNote() override { gLockStatesSeen.push_back(storage()->getLockState(getId())); }
  void copyFrom(OdbObject* source) override {
    TxnNote::copyFrom(source);
    fTitle = static_cast<TxnSubNote*>(source)->fTitle;
  }
  void copyTo(OdbObject* destination) override {
    TxnNote::copyTo(destination);
    static_cast<TxnSubNote*>(destination)->fTitle = fTitle;
  }

  OdbString fTitle;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(TxnNote, OdbObject, 1)
ODB_REGISTER_CLASS(TxnSubNote, TxnNote, 1)

constexpr const char* kText = "a note that outlives a rollback";
constexpr const char* kTitle = "its title";

// What a note holds, read back for comparison.
struct NoteImage {
  std::uint32_t value = 0;
  std::string text;
  std::string title;
  std::vector<std::uint32_t> itemIds;
  std::vector<std::uint32_t> itemValues;
  bool operator==(const NoteImage&) const = default;
};

void PrintTo(const NoteImage& n, std::ostream* os) {
  *os << "{" << n.value << ", \"" << n.text << "\", \"" << n.title << "\", " << n.itemIds.size() << " items}";
}

NoteImage imageOf(TxnNote* note) {
  NoteImage image;
  image.value = note->fValue;
  image.text = note->fText.c_str() ? note->fText.c_str() : "";
  if (note->getClass() == &TxnSubNote::classDescriptor) {
    const char* title = static_cast<TxnSubNote*>(note)->fTitle.c_str();
    image.title = title ? title : "";
  }
  for (std::uint32_t i = 0; i < note->fItems.size(); ++i) {
    image.itemIds.push_back(note->fItems.idAt(i).getId());
    image.itemValues.push_back(static_cast<TxnItem*>(note->fItems.at(i))->fValue);
  }
  return image;
}

class UnlockedDelete : public ServerStorageTest {
protected:
  void SetUp() override {
    ServerStorageTest::SetUp();
    gLockStatesSeen.clear();
  }

  // A committed note (a sub-note when asked) with three listed items; the
  // transaction that follows holds no lock on any of them.
  TxnNote* committedNote(bool sub = false) {
    TxnNote* note = sub ? new (storage.get()) TxnSubNote : new (storage.get()) TxnNote;
    note->fValue = 42;
    note->fText = kText;
    if (sub) static_cast<TxnSubNote*>(note)->fTitle = kTitle;
    for (std::uint32_t v = 1; v <= 3; ++v) {
      auto* x = new (storage.get()) TxnItem;
      x->fValue = v * 10;
      note->fItems.append(x);
    }
    before = imageOf(note);
    commitAndBegin();
    return note;
  }
  TxnNote* note(std::uint32_t id) { return static_cast<TxnNote*>(storage->findObject(id)); }
  // Waits (bounded) until the thread stands in the object's lock queue.
  bool waitQueued(std::uint32_t id, std::uint16_t lid) {
    OdbLockManager& locks = storage->imp()->lockManager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::uint16_t lids[8];
      const std::uint32_t n = locks.queuedLids(id, lids, 8);
      for (std::uint32_t i = 0; i < n && i < 8; ++i)
        if (lids[i] == lid) return true;
      std::this_thread::yield();
    }
    return false;
  }

  NoteImage before;
};

// Every way of reaching an object without its write lock; the destructors
// must find it write-locked, and the rollback must bring back the object and
// its list's items as they were.
TEST_F(UnlockedDelete, ARolledBackDeleteBringsTheObjectBackWhole) {
  struct Case {
    const char* name;
    bool sub;
    void (*remove)(OdbStorage& storage, TxnNote* held);
  };
  const Case cases[] = {
      {"read-locked, through the base class", false,
       [](OdbStorage& s, TxnNote* held) { delete s.getObject(held->getId()); }},
      {"held over from the committed transaction, no lock", false, [](OdbStorage&, TxnNote* held) { delete held; }},
      {"a subclass through its parent's pointer", true, [](OdbStorage&, TxnNote* held) { delete held; }},
      {"a subclass, read-locked, through the base class", true,
       [](OdbStorage& s, TxnNote* held) { delete s.getObject(held->getId()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLockStatesSeen.clear();
    TxnNote* held = committedNote(c.sub);
    const std::uint32_t id = held->getId();
    c.remove(*storage, held);
    EXPECT_EQ(gLockStatesSeen, std::vector<int>(c.sub ? 2 : 1, 1));
    EXPECT_EQ(idState(id), isDeletedId);
    for (std::uint32_t itemId : before.itemIds) EXPECT_EQ(idState(itemId), isDeletedId);
    EXPECT_TRUE(storage->rollback());
    storage->beginTransaction();
    ASSERT_EQ(idState(id), isAllocatedId);
    EXPECT_EQ(imageOf(note(id)), before);
    EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
    commitAndBegin();
  }
}

TEST_F(UnlockedDelete, ACommittedDeleteLeavesNothingBehind) {
  const std::uint32_t id = committedNote(true)->getId();
  delete storage->getObject(id);
  commitAndBegin();
  // Nothing is left to undo.
  EXPECT_TRUE(storage->rollback());
  storage->beginTransaction();
  EXPECT_NE(idState(id), isAllocatedId);
  for (std::uint32_t itemId : before.itemIds) EXPECT_NE(idState(itemId), isAllocatedId);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  // And it stays gone in the file.
  storage->rollbackAll();
  storage->close();
  storage = openMaster(dir.path("master"));
  ASSERT_TRUE(storage);
  storage->beginTransaction();
  EXPECT_NE(idState(id), isAllocatedId);
  for (std::uint32_t itemId : before.itemIds) EXPECT_NE(idState(itemId), isAllocatedId);
}

// The delete waits for the writer's commit and takes its image of what the
// writer committed.
TEST_F(UnlockedDelete, ADeleteWaitsForAnotherThreadsWriteLock) {
  TxnNote* held = committedNote();
  const std::uint32_t id = held->getId();
  StorageThread writer(*storage), deleter(*storage);
  writer.call([&] {
    storage->beginTransaction();
    auto* n = static_cast<TxnNote*>(storage->getWriteableObject(id));
    n->fValue = 43;
    n->fText = "the writer's text";
  });
  auto deleted = deleter.post([&] {
    storage->beginTransaction();
    delete held;
  });
  ASSERT_TRUE(waitQueued(id, deleter.lid()));
  EXPECT_EQ(deleted.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(gLockStatesSeen.empty());
  EXPECT_EQ(writer.call([&] { return storage->commit(); }), 1);
  ASSERT_EQ(deleted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  deleted.get();
  EXPECT_EQ(gLockStatesSeen, std::vector<int>{1});
  EXPECT_EQ(deleter.call([&] { return storage->checkId(id); }), isDeletedId);
  EXPECT_TRUE(deleter.call([&] { return storage->rollback(); }));
  NoteImage expected = before;
  expected.value = 43;
  expected.text = "the writer's text";
  ASSERT_EQ(idState(id), isAllocatedId);
  EXPECT_EQ(imageOf(note(id)), expected);
}

// A delete whose lock fails throws the write's lock error before any
// destructor runs: the object and its items stay as they were.
TEST_F(UnlockedDelete, ADeleteWhoseLockFailsLeavesTheObjectUntouched) {
  struct Case {
    const char* name;
    bool deadlock;
    int kind;
  };
  const Case cases[] = {{"time-out", false, OdbLockError::kWriteTimeout},
                        {"deadlock", true, OdbLockError::kDeadlock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLockStatesSeen.clear();
    TxnNote* held = committedNote();
    const std::uint32_t id = held->getId();
    const std::uint32_t other = committedItem(5);
    StorageThread owner(*storage);
    owner.call([&] {
      storage->beginTransaction();
      storage->getWriteableObject(id);
    });
    std::future<OdbObject*> ownerWaits;
    OdbThreadContext* self = odbThreadContext();
    const std::uint32_t waitTime = self->fLockWaitTime;
    if (c.deadlock) {
      // The owner waits for an object this thread holds.
      storage->getWriteableObject(other);
      ownerWaits = owner.post([&] { return storage->getWriteableObject(other); });
      ASSERT_TRUE(waitQueued(other, owner.lid()));
    } else {
      self->fLockWaitTime = 1;
    }
    try {
      delete held;
      ADD_FAILURE() << "the delete did not fail";
    } catch (const OdbLockError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.objectId(), id);
    }
    self->fLockWaitTime = waitTime;
    EXPECT_TRUE(gLockStatesSeen.empty());
    EXPECT_EQ(idState(id), isAllocatedId);
    EXPECT_TRUE(storage->rollback());
    storage->beginTransaction();
    if (ownerWaits.valid()) {
      ASSERT_EQ(ownerWaits.wait_for(std::chrono::seconds(30)), std::future_status::ready);
      EXPECT_NE(ownerWaits.get(), nullptr);
    }
    EXPECT_TRUE(owner.call([&] { return storage->rollback(); }));
    EXPECT_EQ(imageOf(note(id)), before);
    // With the lock free the delete goes through.
    delete held;
    EXPECT_EQ(idState(id), isDeletedId);
    commitAndBegin();
  }
}

}  // namespace
}  // namespace ServerTxnTest

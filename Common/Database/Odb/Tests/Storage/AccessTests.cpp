// Objects in an open storage: creation and deletion, owning and plain
// pointers, lookups with the error and object-access events, roots and
// named roots, transient fields, model and thread events, rollback, and the
// dispatch-table reinstall at open.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "StorageTestSupport.h"
#include "_OdbIdManager.h"
#include "_OdbIdMap.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageImp.h"
#include "_OdbThreadAtStorage.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace access_tests {

using namespace StorageTest;
using Vexil::Debug::ExAssertFailed;

#pragma pack(push, 1)
// Made from another object: its constructor's argument may make that
// object first, after this one's block was allocated.
class PairedItem : public OdbObject {
  ODB_DECLARE_CLASS(PairedItem)

public:
  // The partner is dereferenced, so it must not be null. The object's own id is read while the
  // constructor runs, which records whether the id was already assigned at that point.
  explicit PairedItem(const TestItem* partner) : fPartner(partner->getId()), fOwnIdAtStart(getId()) {}
  explicit PairedItem(OdbVtblTag tag) : OdbObject(tag) {}

  std::uint32_t fPartner = 0;
  std::uint32_t fOwnIdAtStart = 0;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(PairedItem, OdbObject, 1)

namespace {

class OpenStorage : public ::testing::Test {
protected:
  void SetUp() override {
    storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage->open());
  }
  // Closes and opens the same OdbStorage object. It does not commit, so tests that expect their
  // changes afterwards commit first.
  void reopen() {
    ASSERT_EQ(storage->close(), 1);
    ASSERT_TRUE(storage->open());
  }
  TestItem* item(std::uint32_t value) {
    auto* object = new (storage.get()) TestItem;
    object->fValue = value;
    return object;
  }

  // Declared before the storage and so destroyed after it: the folder outlives the storage whose
  // file it holds.
  TempDir dir;
  std::unique_ptr<OdbStorage> storage;
};

TEST_F(OpenStorage, NewObjectsGetIdsAndAreFoundByThem) {
  TestItem* a = item(1);
  TestSpecialItem* b = new (storage.get()) TestSpecialItem;
  EXPECT_NE(a->getId(), 0u);
  EXPECT_NE(a->getId(), b->getId());
  EXPECT_EQ(storage->getObject(a->getId()), a);
  EXPECT_EQ(storage->checkId(b->getId()), isAllocatedId);
  EXPECT_EQ(storage->toObjectId(b->getId()), b->getId());
  EXPECT_EQ(a->getClass(), &TestItem::classDescriptor);
  // An address in the middle of the object, here inside fLabel, must map back to the start of the
  // object that contains it.
  EXPECT_EQ(storage->objectOfAddress(&b->fLabel[5]), b);
  // The body past the object part starts zeroed.
  EXPECT_EQ(b->fValue, 0u);
  EXPECT_EQ(b->fLabel[19], 0);
}

// The block of the object being made is allocated before its constructor's
// arguments are evaluated; an argument that makes objects of its own (a
// fetch does) must not cost the first one its id.
TEST_F(OpenStorage, AnObjectMadeWhileAnotherWaitsForItsConstructorKeepsItsId) {
  // Compares the id seen inside the constructor with the one seen afterwards, and looks the object
  // up by it. An id lost to the partner would fail at least one of these checks.
  const auto keptItsId = [&](PairedItem* paired, const TestItem* partner) {
    EXPECT_NE(paired->getId(), 0u);
    EXPECT_NE(paired->getId(), partner->getId());
    EXPECT_EQ(paired->fOwnIdAtStart, paired->getId());
    EXPECT_EQ(paired->fPartner, partner->getId());
    EXPECT_EQ(storage->getObject(paired->getId()), paired);
  };
  TestItem* partner = nullptr;
  auto* paired = new (storage.get()) PairedItem(partner = item(1));
  keptItsId(paired, partner);

  // Two deep: the argument makes a pair of its own, whose argument is made
  // while both wait.
  PairedItem* inner = nullptr;
  TestItem* innerPartner = nullptr;
  // Called while the outer pair's block is waiting. It allocates the inner pair's block, makes
  // item 2, builds the inner pair and then makes item 3 as the outer partner. Two blocks are
  // therefore pending while item 2 is made.
  const auto pairThenItem = [&] {
    inner = new (storage.get()) PairedItem(innerPartner = item(2));
    return item(3);
  };
  auto* outer = new (storage.get()) PairedItem(partner = pairThenItem());
  keptItsId(inner, innerPartner);
  keptItsId(outer, partner);
}

TEST_F(OpenStorage, InheritsFromIsStrictAndIsKindOfInclusive) {
  TestSpecialItem* special = new (storage.get()) TestSpecialItem;
  const std::uint16_t own = TestSpecialItem::classDescriptor.classId();
  const std::uint16_t parent = TestItem::classDescriptor.classId();
  // inheritsFrom leaves out the object's own class, while isKindOf below includes it. CountedItem
  // is not among the ancestors, so isKindOf answers false for it.
  EXPECT_FALSE(special->inheritsFrom(own));
  EXPECT_TRUE(special->inheritsFrom(parent));
  EXPECT_TRUE(special->inheritsFrom(OdbObject::classDescriptor.classId()));
  EXPECT_TRUE(special->isKindOf(own));
  EXPECT_TRUE(special->isKindOf(parent));
  EXPECT_FALSE(special->isKindOf(CountedItem::classDescriptor.classId()));
}

TEST_F(OpenStorage, DeletingFreesTheIdAndOwnedTargetsButNotReferences) {
  TestItem* owner = item(1);
  TestItem* owned = item(2);
  TestItem* ownedByOwned = item(3);
  TestItem* referenced = item(4);
  // Ownership runs two deep, owner to owned to ownedByOwned, so the delete has to follow fOwned
  // recursively. fNext is a plain reference, and its target must survive.
  owner->fOwned = owned;
  owned->fOwned = ownedByOwned;
  owner->fNext = referenced;
  // The ids are collected before the delete, because the objects cannot be asked for them
  // afterwards.
  const std::uint32_t ids[] = {owner->getId(), owned->getId(), ownedByOwned->getId()};
  delete owner;
  for (std::uint32_t id : ids) {
    EXPECT_NE(storage->checkId(id), isAllocatedId);
    EXPECT_EQ(storage->findObject(id), nullptr);
  }
  EXPECT_EQ(storage->findObject(referenced->getId()), referenced);
}

TEST_F(OpenStorage, PointersResolveThroughTheirOwnStorage) {
  TestItem* a = item(1);
  TestItem* b = item(2);
  EXPECT_EQ(a->fNext.get(), nullptr);
  // get answers null for an empty pointer, but going through the arrow asserts.
  EXPECT_THROW(static_cast<void>(a->fNext->fValue), ExAssertFailed);
  a->fNext = b;
  EXPECT_EQ(a->fNext.getId(), b->getId());
  EXPECT_EQ(a->fNext->fValue, 2u);
  b->fNext = a->fNext;  // the plain copy of the id
  // The copied id is b's own, so b now points to itself.
  EXPECT_EQ(b->fNext.get(), b);
  a->fNext = nullptr;
  EXPECT_EQ(a->fNext.getId(), 0u);
}

// Gives the queued answers from front to back and then 0 once they run out. The parameter is read
// as illegal-id information only for that error code, since its type depends on the code.
struct ErrorRecorder : OdbStorage::OdbErrorHandler {
  std::vector<int> answers;
  std::vector<int> codes;
  OdbIllegalIdInfo last{};
  int onOdbError(OdbStorage*, int code, const char*, void* param) override {
    codes.push_back(code);
    if (code == ODB_ERR_ILLEGAL_ID) last = *static_cast<OdbIllegalIdInfo*>(param);
    const int answer = answers.empty() ? 0 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
};

TEST_F(OpenStorage, IllegalIdsGoThroughTheErrorHandler) {
  TestItem* doomed = item(1);
  const std::uint32_t id = doomed->getId();
  delete doomed;
  // No handler: a broken invariant.
  EXPECT_THROW(storage->getObject(id), ExAssertFailed);
  EXPECT_THROW(storage->getObject(0), ExAssertFailed);

  ErrorRecorder recorder;
  storage->setErrorHandler(&recorder);
  recorder.answers = {ODB_ANSWER_NULL};
  EXPECT_EQ(storage->getObject(id), nullptr);
  EXPECT_EQ(recorder.last.id, id);
  EXPECT_EQ(recorder.last.state, std::uint32_t(storage->checkId(id)));
  EXPECT_EQ(recorder.last.kind, std::uint32_t(isLocalId));

  recorder.codes.clear();
  // Each retry repeats the lookup, which fails again and asks again. Two retries and the final
  // null make three calls.
  recorder.answers = {ODB_ANSWER_RETRY, ODB_ANSWER_RETRY, ODB_ANSWER_NULL};
  EXPECT_EQ(storage->getObject(id), nullptr);
  EXPECT_EQ(recorder.codes.size(), 3u);

  // findObject answers null without asking.
  recorder.codes.clear();
  EXPECT_EQ(storage->findObject(id), nullptr);
  EXPECT_TRUE(recorder.codes.empty());

  // Taking the handler away brings the assertion back, and it also keeps the storage from holding
  // a pointer to the local recorder after the test.
  storage->setErrorHandler(nullptr);
  EXPECT_THROW(storage->getObject(id), ExAssertFailed);
}

TEST_F(OpenStorage, ObjectAccessHandlerSeesEveryFetch) {
  struct Recorder : OdbStorage::OdbObjectAccessHandler {
    std::vector<OdbObject*> seen;
    int onObjectAccess(OdbStorage*, OdbObject* object) override {
      seen.push_back(object);
      return 0;
    }
  } recorder;
  TestItem* a = item(1);
  storage->setObjectAccessHandler(&recorder);
  storage->getObject(a->getId());
  storage->findObject(a->getId());
  // No object has this id, so the lookup raises no access event and the list holds just the two
  // successful fetches.
  storage->findObject(a->getId() + 100);
  EXPECT_EQ(recorder.seen, (std::vector<OdbObject*>{a, a}));
}

TEST_F(OpenStorage, NamedRootsKeepOnePairPerName) {
  TestItem* a = item(1);
  TestItem* b = item(2);
  storage->setRoot(a);
  EXPECT_EQ(storage->getRoot(), a);
  storage->setNamedRoot("one", a);
  storage->setNamedRoot("two", b);
  // Setting a known name again replaces its object, so "one" now leads to b and not to a.
  storage->setNamedRoot("one", b);
  EXPECT_EQ(storage->getNamedRoot("one"), b);
  EXPECT_EQ(storage->getNamedRoot("two"), b);
  EXPECT_EQ(storage->getNamedRoot("three"), nullptr);
  // A null object for a new name keeps a pair; for a known name removes it.
  storage->setNamedRoot("empty", nullptr);
  EXPECT_EQ(storage->getNamedRoot("empty"), nullptr);
  storage->setNamedRoot("two", nullptr);
  storage->commit();
  reopen();
  // After the reopen the roots are compared by id and not by address.
  EXPECT_EQ(storage->getRoot()->getId(), a->getId());
  EXPECT_EQ(storage->getNamedRoot("one")->getId(), b->getId());
  EXPECT_EQ(storage->getNamedRoot("two"), nullptr);
  // The pair names live in the storage, not in the caller's buffers.
  for (int i = 0; i < 40; ++i) storage->setNamedRoot(("root-" + std::to_string(i)).c_str(), a);
  // Both names were set to the same object. The name strings were temporaries that are gone by
  // now, so the lookup works only on names the storage has copied.
  EXPECT_EQ(storage->getNamedRoot("root-39"), storage->getNamedRoot("root-0"));
}

TEST_F(OpenStorage, TransientFieldsAreKeptByIdAndDeletedWithTheirObject) {
  struct Fields : OdbObjectTransientFieldsBase {
    explicit Fields(int* counter) : deleted(counter) {}
    ~Fields() override { ++*deleted; }
    int* deleted;
  };
  int deleted = 0;
  TestItem* a = item(1);
  auto* first = new Fields(&deleted);
  storage->setTransientFields(a->getId(), first);
  EXPECT_EQ(storage->getTransientFields(a->getId()), first);
  // Setting new fields for the same id deletes the old ones, which makes the count 1. The explicit
  // removal makes it 2, and deleting the object that carries the third set makes it 3.
  storage->setTransientFields(a->getId(), new Fields(&deleted));
  EXPECT_EQ(deleted, 1);
  storage->removeTransientFields(a->getId());
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(storage->getTransientFields(a->getId()), nullptr);
  storage->setTransientFields(a->getId(), new Fields(&deleted));
  delete a;
  EXPECT_EQ(deleted, 3);
}

TEST_F(OpenStorage, ModelEventsStopAtTheFirstAnswer) {
  struct Handler : OdbStorage::OdbEventHandler {
    explicit Handler(int a) : answer(a) {}
    int onOdbEvent(std::uint32_t, int, std::intptr_t, std::intptr_t) override {
      ++calls;
      return answer;
    }
    int answer;
    int calls = 0;
  };
  EXPECT_EQ(storage->raiseEvent(1, 0x1000, 0, 0), 0);
  // An answer of -1 passes the event on, and anything else ends the round, including 0. As
  // raiseEvent also gives 0 with no handlers, the call counts are what show that the second
  // handler stopped it before the third.
  Handler pass(-1), answer(0), late(7);
  storage->addEventHandler(&pass);
  storage->addEventHandler(&answer);
  storage->addEventHandler(&late);
  EXPECT_EQ(storage->raiseEvent(1, 0x1000, 0, 0), 0);
  EXPECT_EQ(pass.calls, 1);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(late.calls, 0);
}

TEST_F(OpenStorage, CommitAndRollbackRaiseThreadEventsInOrder) {
  struct Recorder : OdbThreadHandler {
    std::vector<int> codes;
    int onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) override {
      codes.push_back(code);
      return -1;
    }
  } recorder;
  // Attached to the calling thread's record in the storage, so it sees the events of the commit
  // and rollback made on this thread.
  storage->threadAtStorage()->attach(&recorder);
  EXPECT_EQ(storage->commit(), 1);
  EXPECT_TRUE(storage->rollback());
  EXPECT_EQ(recorder.codes, (std::vector<int>{EVC_BEFORE_COMMIT, EVC_AFTER_COMMIT, EVC_BEFORE_ROLLBACK,
                                              EVC_AFTER_ROLLBACK}));
}

TEST_F(OpenStorage, RollbackRestoresObjectsIdsAndTheHeap) {
  TestItem* kept = item(1);
  storage->commit();
  // Written straight into the object, without asking for write access first; the rollback must
  // still bring back the committed 1.
  kept->fValue = 99;
  TestItem* added = item(2);
  const std::uint32_t addedId = added->getId();
  storage->setNamedRoot("added", added);
  EXPECT_TRUE(storage->rollback());
  EXPECT_EQ(kept->fValue, 1u);
  // The id of the object added after the commit is no longer allocated, and the named root that
  // led to it is gone as well.
  EXPECT_NE(storage->checkId(addedId), isAllocatedId);
  EXPECT_EQ(storage->getNamedRoot("added"), nullptr);
  // The heap works from the restored header.
  TestItem* again = item(3);
  EXPECT_EQ(storage->getObject(again->getId()), again);
  storage->commit();
  reopen();
  EXPECT_EQ(static_cast<TestItem*>(storage->getObject(again->getId()))->fValue, 3u);
}

TEST_F(OpenStorage, TablePointersAreReinstalledAtOpen) {
  TestSpecialItem* special = new (storage.get()) TestSpecialItem;
  TestItem* plain = item(5);
  // The ids are read before the first 8 bytes, where the table pointers are, get overwritten. From
  // there until the reopen no virtual function may be called on either object.
  const std::uint32_t specialId = special->getId(), plainId = plain->getId();
  // A stale table pointer, as another program image would have left it.
  std::memset(static_cast<void*>(special), 0, 8);
  std::memset(static_cast<void*>(plain), 0xAB, 8);
  storage->commit();
  reopen();
  auto* s = static_cast<TestItem*>(storage->getObject(specialId));
  auto* p = static_cast<TestItem*>(storage->getObject(plainId));
  // kind is answered through the table, so 2 and 1 show that each object got the table of its own
  // class and not one shared by both.
  EXPECT_EQ(s->kind(), 2u);
  EXPECT_EQ(p->kind(), 1u);
  EXPECT_EQ(p->fValue, 5u);
  // Opening has already repaired the pointers, so a second pass finds nothing to change and
  // reports 0.
  EXPECT_EQ(storage->imp()->reinstallVirtualTables(), 0u);
  // Objects stay writable through the page log after the reinstall.
  p->fValue = 6;
  storage->commit();
  reopen();
  EXPECT_EQ(static_cast<TestItem*>(storage->getObject(plainId))->fValue, 6u);
}

TEST_F(OpenStorage, ObjectsFromADescriptorGetTheirTableAndAZeroBody) {
  // Creates the object from its class descriptor alone, without naming the type in a new
  // expression. The base OdbObject descriptor is refused with an assertion below.
  OdbObject* made = storage->imp()->createObject(&TestSpecialItem::classDescriptor);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->getId(), 0u);
  EXPECT_EQ(static_cast<TestItem*>(made)->kind(), 2u);
  EXPECT_EQ(static_cast<TestSpecialItem*>(made)->fLabel[0], 0);
  EXPECT_THROW(storage->imp()->createObject(&OdbObject::classDescriptor), ExAssertFailed);
}

TEST(StorageIds, AReservedIdIsTakenByTheObjectMadeForIt) {
  TempDir dir;
  // Passing false here gives a storage whose reserved ids are global, unlike the fixture's
  // storage, whose ids are reported as local.
  OdbStorage master(dir.storagePath(), kMaxSize, false, kLockBudget);
  ASSERT_TRUE(master.open());
  const std::uint32_t id = master.reserveId();
  EXPECT_EQ(master.getIdKind(id), isGlobalId);
  EXPECT_EQ(master.checkId(id), OdbStorage::isReservedId);
  bool created = false;
  // The reserved id has no object yet, so this call makes one under exactly that id and sets
  // created.
  OdbObject* object = master.imp()->getOrCreateObject("TestItem", id, created);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(object->getId(), id);
  EXPECT_EQ(master.getObject(id), object);
  // A second arrival finds the object.
  EXPECT_EQ(master.imp()->getOrCreateObject("TestItem", id, created), object);
  // The second call has to write false itself, since created was still true from the first one.
  EXPECT_FALSE(created);
  EXPECT_FALSE(master.hasMasterId(0));
}

TEST(StorageIds, AnIdThatCannotBeAllocatedFreesItsBlockAndSaysTheStorageIsFull) {
  // A large data file and a local id map that fills first: it cannot grow
  // past one slot.
  TempDir dir;
  OdbStorage storage(dir.storagePath(), 20000000, true, kLockBudget);
  // The limit is set before the storage is opened, so that it already holds when the map is first
  // used.
  storage.imp()->idManager().getLocalMap()->setSizeLimit(1u << 20);
  ASSERT_TRUE(storage.open());
  const std::uint16_t appId = CountedItem::classDescriptor.classId();
  // Counts the successful allocations. The bound in the loop ends the test if the limit never
  // takes effect, and a loop that ends with a null answer instead of the exception is reported as
  // a failure.
  std::uint32_t made = 0;
  try {
    while (storage.allocateObject(appId, sizeof(CountedItem))) ASSERT_LT(++made, 2000000u);
    ADD_FAILURE() << "the local id map grew past its limit";
  } catch (const OdbStorageFullError& e) {
    // The message must name the data file, so that a user can tell which storage is full.
    EXPECT_NE(std::string(e.what()).find(dir.file("store.odb")), std::string::npos) << e.what();
  }
  ASSERT_GT(made, 1000u);
  OdbStorageImp& imp = *storage.imp();
  // Blocks carry the storage's own class number, not the application's, so the number is looked up
  // in the class table through the descriptor. It is 0 if no entry matches.
  const std::uint16_t cid = [&] {
    for (std::uint32_t c = scFirstCid; c < imp.classTable().mappingCount(); ++c)
      if (imp.classTable().descriptorOf(c) == &CountedItem::classDescriptor) return std::uint16_t(c);
    return std::uint16_t(0);
  }();
  std::uint32_t blocks = 0;
  // Walks the whole heap and counts the blocks of this class. If the failed allocation had kept
  // its block, the count would be made + 1.
  for (BlockHdr* bp = imp.heap().firstObject(); bp; bp = imp.heap().nextObject(bp)) blocks += bp->cid == cid;
  EXPECT_EQ(blocks, made);
  // The allocation operator turns the null answer into an exception.
  EXPECT_THROW(new (&storage) CountedItem, OdbExceptionBase);
}

}  // namespace

}  // namespace access_tests

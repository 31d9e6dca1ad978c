// The descriptor registry and the storage class table: renames found through
// their chain and rewritten, newer stored versions refused, parent changes
// accepted only when declared, unknown stored classes kept untouched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "StorageTestSupport.h"
#include "_OdbMetaClass.h"
#include "_OdbStorageDamagedError.h"
#include "_OdbStorageImp.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace class_table_tests {

using namespace StorageTest;
using Vexil::Debug::ExAssertFailed;

namespace ClassTableTest {

#pragma pack(push, 1)
// A persistent class with one field, under a given name.
#define SIMPLE_CLASS(Name, Base)                        \
  class Name : public Base {                            \
    ODB_DECLARE_CLASS(Name)                             \
                                                        \
  public:                                               \
    Name() = default;                                   \
    explicit Name(OdbVtblTag tag) : Base(tag) {}        \
    std::uint32_t f##Name = 0;                          \
  };

// Each class adds one 4-byte field and is packed to 1, so the fields lie back to back and the byte
// offsets the parent-move test writes to can be worked out by hand. A base has to stand before the
// classes derived from it.
SIMPLE_CLASS(RenamedClassWithALongerName, OdbObject)
SIMPLE_CLASS(VersionedItem, OdbObject)
SIMPLE_CLASS(PcBase, OdbObject)
SIMPLE_CLASS(PcOther, OdbObject)
SIMPLE_CLASS(PcChild, PcBase)
SIMPLE_CLASS(PgGrand, OdbObject)
SIMPLE_CLASS(PgMid, PgGrand)
SIMPLE_CLASS(PgMoved, PgGrand)
SIMPLE_CLASS(Orphan, OdbObject)
SIMPLE_CLASS(ResizedItem, OdbObject)
SIMPLE_CLASS(ReversionedItem, OdbObject)
#undef SIMPLE_CLASS
#pragma pack(pop)

ODB_REGISTER_CLASS(RenamedClassWithALongerName, OdbObject, 1)
ODB_REGISTER_CLASS(VersionedItem, OdbObject, 3)
ODB_REGISTER_CLASS(PcBase, OdbObject, 1)
ODB_REGISTER_CLASS(PcOther, OdbObject, 1)
ODB_REGISTER_CLASS(PcChild, PcBase, 1)
ODB_REGISTER_CLASS(PgGrand, OdbObject, 1)
ODB_REGISTER_CLASS(PgMid, PgGrand, 1)
ODB_REGISTER_CLASS(PgMoved, PgGrand, 1)
ODB_REGISTER_CLASS(Orphan, OdbObject, 1)
ODB_REGISTER_CLASS(ResizedItem, OdbObject, 1)
ODB_REGISTER_CLASS(ReversionedItem, OdbObject, 2)

// The class was called RenA, then RenB.
OdbClassRename renameA("RenA", "RenB");
// Each entry is a single step, so a record stored as RenA reaches the program's class only when
// both entries are followed; RenB has no descriptor of its own.
OdbClassRename renameB("RenB", "RenamedClassWithALongerName");
// PgMoved used to sit below PgMid.
OdbParentChange movedParent("PgMoved", "PgMid");

// A record with its neighbour towards the table head. The chain is linked one way, so renameRecord
// is handed the neighbour as well; it stays null when the record is the head itself.
struct Found {
  StorageClassDescriptor* record = nullptr;
  StorageClassDescriptor* newer = nullptr;
};

Found findRecord(OdbStorageClassTable& table, const char* name) {
  Found found;
  // The step stores the neighbour before it advances: in a chain A, B a match on B gives newer =
  // A, and a match on A gives null.
  for (StorageClassDescriptor* r = table.head(); r; found.newer = r, r = table.nextOf(r))
    if (std::strcmp(r->name(), name) == 0) {
      found.record = r;
      return found;
    }
  // By now found.newer holds the last record of the chain, so a miss returns a fresh, empty pair.
  return Found{};
}

// Counts by following the links, independently of the header's classCount, so a record lost or
// added by a rename shows up as a difference.
std::uint32_t chainLength(OdbStorageClassTable& table) {
  std::uint32_t n = 0;
  for (StorageClassDescriptor* r = table.head(); r; r = table.nextOf(r)) ++n;
  return n;
}

// Translates the program's class id into the id this storage gave the class. The two number ranges
// are separate, and parentCid holds the storage's one. The storage must be open.
std::uint16_t cidOf(OdbStorage& storage, const OdbClassDescriptor& d) {
  return storage.imp()->classTable().cidOf(d.classId());
}

// Every storage from make() uses the same path in the test's own folder, so a second open reads
// what prepare() left there.
class ClassTable : public ::testing::Test {
protected:
  std::unique_ptr<OdbStorage> make() {
    return std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
  }
  // Creates the storage, lets `change` edit it while open, commits, closes.
  template <class Change>
  void prepare(Change&& change) {
    auto storage = make();
    ASSERT_TRUE(storage->open());
    // The edit comes before the commit, which carries it to the file; the next open then meets it
    // as stored data.
    change(*storage, storage->imp()->classTable());
    storage->commit();
    ASSERT_EQ(storage->close(), 1);
  }
  TempDir dir;
};

TEST(ClassRegistry, NamesAreUniqueAndIdsFollowRegistration) {
  // No id repeats, each is below count(), and as many descriptors are listed as count() says:
  // together this proves the ids run from 0 to count() - 1 without gaps.
  std::vector<bool> seen(OdbClassDescriptor::count(), false);
  std::uint32_t listed = 0;
  for (OdbClassDescriptor* d = OdbClassDescriptor::first(); d; d = d->next()) {
    ++listed;
    // Were a name registered twice, the lookup could return only one of the two descriptors and
    // this would fail for the other.
    EXPECT_EQ(findClassDescriptor(d->name), d);
    ASSERT_LT(d->classId(), OdbClassDescriptor::count());
    EXPECT_FALSE(seen[d->classId()]) << d->name;
    seen[d->classId()] = true;
  }
  EXPECT_EQ(listed, OdbClassDescriptor::count());
  EXPECT_EQ(findClassDescriptor("NoSuchClass"), nullptr);
  // The System V hash of the bucket, over signed characters.
  EXPECT_EQ(OdbClassDescriptor::bucketOf("a"), 97u);
  // 97 * 16 + 98 = 1650, reduced to bucket 12, so the number of buckets divides 1638.
  EXPECT_EQ(OdbClassDescriptor::bucketOf("ab"), 12u);
  // As a signed character this is -23, or 0xFFFFFFE9, which the hash folds to 0x0FFFFF19. Taken as
  // unsigned 233 it would land in another bucket.
  EXPECT_EQ(OdbClassDescriptor::bucketOf("\xE9"), 19u);
  // A second descriptor of a registered name is refused.
  EXPECT_THROW(OdbClassDescriptor(OdbClassDescriptor::RecordTag{}, "TestItem", 4), ExAssertFailed);
  // The list was counted before the refused constructor ran, so equality shows that the refusal
  // left the count alone.
  EXPECT_EQ(listed, OdbClassDescriptor::count());
}

TEST_F(ClassTable, ARenameChainIsFollowedAndTheRecordRewritten) {
  std::uint32_t id = 0;
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    auto* object = new (&storage) RenamedClassWithALongerName;
    object->fRenamedClassWithALongerName = 42;
    id = object->getId();
    Found found = findRecord(table, "RenamedClassWithALongerName");
    // Makes the table look as if written under the oldest name. The open then has to fit 27
    // characters where 4 stood.
    table.renameRecord(found.record, found.newer, "RenA");
  });
  auto storage = make();
  ASSERT_TRUE(storage->open());
  OdbStorageClassTable& table = storage->imp()->classTable();
  EXPECT_EQ(findRecord(table, "RenA").record, nullptr);
  Found found = findRecord(table, "RenamedClassWithALongerName");
  ASSERT_NE(found.record, nullptr);
  // The old record was rewritten; no second one was added beside it.
  EXPECT_EQ(chainLength(table), storage->imp()->header()->classCount);
  auto* object = storage->getObject(id);
  EXPECT_EQ(object->getClass(), &RenamedClassWithALongerName::classDescriptor);
  EXPECT_EQ(static_cast<RenamedClassWithALongerName*>(object)->fRenamedClassWithALongerName, 42u);
}

TEST_F(ClassTable, RenamingTheNewestRecordMovesTheTableHead) {
  auto storage = make();
  ASSERT_TRUE(storage->open());
  OdbStorageClassTable& table = storage->imp()->classTable();
  StorageClassDescriptor* head = table.head();
  // Copied out, because the name is needed after the record has been renamed and moved.
  const std::string name = head->name();
  const std::uint32_t length = chainLength(table);
  const std::string longName(100, 'x');
  StorageClassDescriptor* renamed = table.renameRecord(head, nullptr, longName.c_str());
  EXPECT_NE(renamed, head);  // the block grew
  EXPECT_EQ(table.head(), renamed);
  EXPECT_EQ(chainLength(table), length);
  // Goes through the returned pointer, since head no longer points to the record. The class has
  // its own name back before the storage is reopened.
  table.renameRecord(renamed, nullptr, name.c_str());
  storage->commit();
  ASSERT_EQ(storage->close(), 1);
  ASSERT_TRUE(storage->open());
  EXPECT_STREQ(storage->imp()->classTable().head()->name(), name.c_str());
}

TEST_F(ClassTable, AStoredVersionNewerThanTheProgramIsRefused) {
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    new (&storage) VersionedItem;
    Found found = findRecord(table, "VersionedItem");
    ASSERT_NE(found.record, nullptr);
    EXPECT_EQ(found.record->classVersion, 3u);
    // The program registers version 3, so the check compares 3 >= 4 and fails.
    found.record->classVersion = 4;
  });
  auto storage = make();
  try {
    storage->open();
    ADD_FAILURE() << "opened";
  } catch (const OdbStorageDamagedError& e) {
    // The failed check, and which storage it refused.
    EXPECT_NE(std::string(e.what()).find("cd->classVersion>=scd->version"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(dir.file("store")), std::string::npos) << e.what();
  }
  EXPECT_FALSE(storage->isOpen());
}

TEST_F(ClassTable, AnUndeclaredParentChangeIsRefused) {
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    new (&storage) PcChild;
    // The program derives PcChild from PcBase, and no OdbParentChange names PcChild.
    findRecord(table, "PcChild").record->parentCid = cidOf(storage, PcOther::classDescriptor);
  });
  auto storage = make();
  try {
    storage->open();
    ADD_FAILURE() << "opened";
  } catch (const OdbExceptionBase& e) {
    EXPECT_STREQ(e.what(), "MCL: Class:<PcChild> has parent in application:<PcBase> and in storage parent:<PcOther>");
  }
  EXPECT_FALSE(storage->isOpen());
}

TEST_F(ClassTable, ADeclaredMoveToAnAncestorIsAcceptedAndRecorded) {
  std::uint32_t id = 0, objectOffset = 0, recordOffset = 0;
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    auto* moved = new (&storage) PgMoved;
    id = moved->getId();
    StorageClassDescriptor* record = findRecord(table, "PgMoved").record;
    record->parentCid = cidOf(storage, PgMid::classDescriptor);
    // Offsets are taken while the storage is open, as the pointers mean nothing after it closes;
    // they serve below as positions in the file.
    objectOffset = storage.imp()->heap().offsetOf(moved);
    recordOffset = storage.imp()->heap().offsetOf(record);
  });
  // The object as the former layout had it: PgMid's field between
  // PgGrand's and its own (one size class, so the block is the same).
  {
    const std::string file = dir.file("store.odb");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The former layout has one more 4-byte field: 24 bytes instead of 20.
    const std::uint32_t oldSize = sizeof(PgMoved) + 4, grand = 5, mid = 6, own = 7;
    ASSERT_EQ(::pwrite(fd, &oldSize, 4, objectOffset - 4), 4);
    ASSERT_EQ(::pwrite(fd, &grand, 4, objectOffset + 12), 4);
    ASSERT_EQ(::pwrite(fd, &mid, 4, objectOffset + 16), 4);
    ASSERT_EQ(::pwrite(fd, &own, 4, objectOffset + 20), 4);
    // The class record must give the old size too, so that the open sees a layout differing from
    // the program's.
    ASSERT_EQ(::pwrite(fd, &oldSize, 4, recordOffset + offsetof(StorageClassDescriptor, size)), 4);
    ::close(fd);
  }
  auto storage = make();
  ASSERT_TRUE(storage->open());
  EXPECT_EQ(findRecord(storage->imp()->classTable(), "PgMoved").record->parentCid,
            cidOf(*storage, PgGrand::classDescriptor));
  auto* moved = static_cast<PgMoved*>(storage->getObject(id));
  EXPECT_EQ(moved->fPgGrand, 5u);
  // In the new layout this field lies at offset 16, where the file held PgMid's 6. Reading 7
  // proves that the object was converted and PgMid's field dropped.
  EXPECT_EQ(moved->fPgMoved, 7u);
}

TEST_F(ClassTable, AStoredClassTheProgramDoesNotKnowIsKeptUntouched) {
  std::uint32_t id = 0;
  std::uint16_t classCount = 0;
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    auto* orphan = new (&storage) Orphan;
    orphan->fOrphan = 11;
    id = orphan->getId();
    Found found = findRecord(table, "Orphan");
    // Neither a descriptor nor a rename entry leads from this name to a class of the program.
    table.renameRecord(found.record, found.newer, "NoSuchClassAnywhere");
    classCount = storage.imp()->header()->classCount;
  });
  auto storage = make();
  ASSERT_TRUE(storage->open());
  OdbObject* object = storage->findObject(id);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(storage->classOf(object), nullptr);
  // The cast is ours alone: the storage knows no class for the object, but its bytes still have
  // Orphan's layout.
  EXPECT_EQ(static_cast<Orphan*>(object)->fOrphan, 11u);
  EXPECT_NE(findRecord(storage->imp()->classTable(), "NoSuchClassAnywhere").record, nullptr);
  // The program's class gets a record of its own again, after the others.
  EXPECT_EQ(storage->imp()->header()->classCount, classCount + 1);
  // Ids are handed out in sequence: with 10 records, scFirstCid to scFirstCid + 9 are taken and
  // the new one gets scFirstCid + 10.
  EXPECT_EQ(cidOf(*storage, Orphan::classDescriptor), scFirstCid + classCount);
}

TEST_F(ClassTable, AnOlderVersionOfTheSameLayoutIsAcceptedAndRecorded) {
  std::uint32_t id = 0;
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    auto* item = new (&storage) ReversionedItem;
    item->fReversionedItem = 5;
    id = item->getId();
    // Only the version differs, 1 stored against 2 registered; the size stays equal, so the
    // object's field must come through unchanged.
    findRecord(table, "ReversionedItem").record->classVersion = 1;
  });
  auto storage = make();
  ASSERT_TRUE(storage->open());
  EXPECT_EQ(findRecord(storage->imp()->classTable(), "ReversionedItem").record->classVersion, 2u);
  EXPECT_EQ(static_cast<ReversionedItem*>(storage->getObject(id))->fReversionedItem, 5u);
}

TEST_F(ClassTable, AChangedSizeIsConvertedAtOpen) {
  prepare([&](OdbStorage& storage, OdbStorageClassTable& table) {
    new (&storage) ResizedItem;
    // Takes the one field off the recorded size while the class version stays equal, so the size
    // alone has to trigger the conversion.
    findRecord(table, "ResizedItem").record->size -= 4;
  });
  auto storage = make();
  ASSERT_TRUE(storage->open());
  EXPECT_EQ(findRecord(storage->imp()->classTable(), "ResizedItem").record->size, sizeof(ResizedItem));
}

}  // namespace ClassTableTest

}  // namespace class_table_tests

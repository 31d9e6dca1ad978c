// Persistent pointer vectors of both families: growth, ownership, index
// checks, the sorted variant, invariant repair and layout conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ContainerTestSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_OdbStorageImp.h"
#include "_assert.h"

using namespace ContainerTest;
using Vexil::Debug::ExAssertFailed;
using Vexil::String::String;

namespace {

#pragma pack(push, 1)
// Sorted by its name text.
class Named : public OdbObject {
  ODB_DECLARE_CLASS(Named)

public:
  Named() = default;
  explicit Named(OdbVtblTag tag) : OdbObject(tag) {}

  String sortKey() const { return String(fName.c_str()); }
  // The sign is that of this name relative to the key: negative when the name sorts first, zero on
  // a match. A lookup by key therefore needs no Named object to compare with.
  int compareKey(const String& key) const { return fName.compare(key.c_str()); }

  OdbString fName;
};

class Directory : public OdbObject {
  ODB_DECLARE_CLASS(Directory)

public:
  Directory() = default;
  // The tag has to be passed on to fByName as well. Naming the member here replaces its default
  // initializer {0, 0}, so this constructor never runs the ordinary vector constructor.
  explicit Directory(OdbVtblTag tag) : OdbObject(tag), fByName(tag) {}

  OdbObjPtrSortedVector<Named, String> fByName{0, 0};
};
#pragma pack(pop)

ODB_REGISTER_CLASS(Named, OdbObject, 1)
ODB_REGISTER_CLASS(Directory, OdbObject, 1)

class PtrVectorTest : public ::testing::Test {
protected:
  // The counter is static and would carry over from one test to the next; the exact counts
  // expected below depend on this reset.
  void SetUp() override { Leaf::destroyed = 0; }
  // Creates the leaf inside the storage, which gives it an id that a vector can hold. Its
  // destruction shows up in Leaf::destroyed.
  Leaf* leaf(std::uint32_t value = 0) {
    auto* l = new (storage.get()) Leaf;
    l->fValue = value;
    return l;
  }
  // Asks the storage which block p belongs to and returns only the size, so that a capacity can be
  // checked against the bytes really reserved.
  std::uint32_t blockSize(const void* p) {
    void* body = nullptr;
    std::uint32_t size = 0;
    storage->imp()->getRawDataBlock(p, body, size);
    return size;
  }
  // The array of a vector: the raw-data offset that ends its bytes.
  template <class V>
  const void* arrayOf(const V& v) {
    // The offset is the last 4 bytes of the packed vector, except in the 14-byte sorted variant,
    // where one more byte follows it. So it lies at 12 - 4 = 8 in a pointer vector, at 13 - 4 = 9
    // in an object-pointer vector and at 14 - 4 - 1 = 9 in a sorted one.
    return reinterpret_cast<const OdbRawDataPtrBase*>(reinterpret_cast<const char*>(&v) + sizeof(V) - 4 -
                                                      (sizeof(V) == 14 ? 1 : 0))
        ->getRaw();
  }

  OpenedStorage storage;
  // Members are initialized in declaration order, so the storage has to stay declared above the
  // holder that is allocated in it.
  Holder* holder = new (storage.get()) Holder;
};

// Both families double when full but start differently: the object-pointer vector at 16 slots, the
// pointer vector at 4. The fifth append therefore takes the latter from 4 to 8 while the former
// still has room, and from the 17th on both have 32.
TEST_F(PtrVectorTest, GrowthSequencesOfBothFamilies) {
  struct Step {
    std::uint32_t appends;
    std::uint32_t objPtrCapacity;
    std::uint32_t ptrCapacity;
  };
  // The append counts are running totals, not increments, and must ascend.
  const Step steps[] = {{1, 16, 4}, {4, 16, 4}, {5, 16, 8}, {16, 16, 16}, {17, 32, 32}, {33, 64, 64}};
  OdbObjPtrVector<OdbObject>& objPtrs = holder->fChildren;
  OdbPtrVector<OdbObject, 0>& ptrs = holder->fLinks;
  std::uint32_t done = 0;
  for (const Step& s : steps) {
    // Since done survives from step to step, going from 5 to 16 adds only 11 entries.
    for (; done < s.appends; ++done) {
      objPtrs.append(nullptr);
      ptrs.append(holder);
    }
    SCOPED_TRACE(s.appends);
    EXPECT_EQ(objPtrs.capacity(), s.objPtrCapacity);
    EXPECT_EQ(ptrs.capacity(), s.ptrCapacity);
    // A slot is a 4-byte id and the array has no header, so the block is exactly capacity * 4
    // bytes.
    EXPECT_EQ(blockSize(arrayOf(objPtrs)), s.objPtrCapacity * 4);
    EXPECT_EQ(blockSize(arrayOf(ptrs)), s.ptrCapacity * 4);
  }
  // Index 32 is the 33rd entry, the one that forced the growth from 32 to 64 slots. A null entry
  // counts as an entry like any other.
  EXPECT_EQ(ptrs.at(32), holder);
  EXPECT_EQ(objPtrs.at(32), nullptr);
}

TEST_F(PtrVectorTest, InsertRemoveAndIndexChecks) {
  OdbObjPtrVector<OdbObject>& v = holder->fChildren;
  Leaf* a = leaf(1);
  Leaf* b = leaf(2);
  v.insertAt(0, a);
  v.insertAt(1, b);  // at the size: appends
  v.insertAt(0, nullptr);
  // The vector now reads {null, a, b}: the insertion at 0 moved both leaves up by one.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v.at(0), nullptr);
  EXPECT_EQ(v.at(2), b);
  EXPECT_EQ(v.idAt(1).getId(), a->getId());
  EXPECT_EQ(v.indexOf(b), 2u);
  // A missing object is reported as the largest 32-bit index, not by an exception.
  EXPECT_EQ(v.indexOf(holder), 0xFFFFFFFFu);
  try {
    // With 3 entries, index 3 would still append; 4 is the first one refused.
    v.insertAt(4, a);
    FAIL() << "no assertion";
  } catch (const ExAssertFailed& e) {
    EXPECT_NE(std::string(e.what()).find("index<=fSize"), std::string::npos);
  }
  // Reading is stricter than inserting: an index equal to the size already fails, which makes
  // index 0 invalid in the empty fLinks.
  EXPECT_THROW(v.at(3), ExAssertFailed);
  EXPECT_THROW(holder->fLinks.at(0), ExAssertFailed);
  // A zero entry goes without deleting anything.
  v.remove(0u, true);
  EXPECT_EQ(Leaf::destroyed, 0);
  // Removal by pointer searches for the entry and returns whether it found one; with true it also
  // deletes the object.
  EXPECT_TRUE(v.remove(a, true));
  EXPECT_EQ(Leaf::destroyed, 1);
  EXPECT_FALSE(v.remove(a, false));
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v.at(0), b);
}

// fLinks doesn't own its targets, so both leaves outlive its clear() and can be appended to
// fChildren, which does. There the clear deletes exactly two objects, skips the null between them
// and keeps the 16-slot array for reuse.
TEST_F(PtrVectorTest, ClearDeletesOnlyForOwners) {
  Leaf* a = leaf();
  Leaf* b = leaf();
  holder->fLinks.append(a);
  holder->fLinks.append(b);
  holder->fLinks.clear();
  EXPECT_EQ(holder->fLinks.size(), 0u);
  EXPECT_EQ(Leaf::destroyed, 0);
  OdbObjPtrVector<OdbObject> plain(0);
  static_cast<void>(plain);
  holder->fChildren.append(a);
  holder->fChildren.append(nullptr);
  holder->fChildren.append(b);
  holder->fChildren.clear();
  EXPECT_EQ(Leaf::destroyed, 2);
  EXPECT_EQ(holder->fChildren.capacity(), 16u);
}

TEST_F(PtrVectorTest, DestroyingAnOwnerDeletesItsTargetsThenFreesTheArrays) {
  // A nested owner: deleting holder has to delete inner, which in turn deletes its own leaf. Hence
  // four leaves are destroyed, three of them direct, and five ids become free.
  Holder* inner = new (storage.get()) Holder;
  std::vector<std::uint32_t> ids{inner->getId()};
  for (int i = 0; i < 3; ++i) {
    Leaf* l = leaf();
    ids.push_back(l->getId());
    holder->fOwnedLinks.append(l);
  }
  Leaf* deep = leaf();
  ids.push_back(deep->getId());
  inner->fChildren.append(deep);
  holder->fChildren.append(inner);
  // The address must be taken while the holder still exists; afterwards it serves only for
  // comparison.
  const void* array = arrayOf(holder->fOwnedLinks);
  EXPECT_EQ(blockSize(array), 16u);
  delete holder;
  EXPECT_EQ(Leaf::destroyed, 4);
  for (std::uint32_t id : ids) EXPECT_FALSE(storage->isAllocated(id)) << id;
  // The 4-slot array went back to the heap (with the leaves' blocks of the
  // same size class).
  std::vector<void*> again;
  // Five requests match the four leaves and the one array, so the order in which the heap hands
  // the blocks out doesn't matter.
  for (int i = 0; i < 5; ++i) again.push_back(storage->allocateRawData(16));
  EXPECT_NE(std::find(again.begin(), again.end(), array), again.end());
}

TEST_F(PtrVectorTest, ResizeSwapAndIndexOfOfPointerVectors) {
  OdbPtrVector<OdbObject, 1>& v = holder->fOwnedLinks;
  for (int i = 0; i < 2048; ++i) v.append(leaf(std::uint32_t(i)));
  // Remembered rather than spelled out, because the test is only about resize(0) leaving it
  // unchanged.
  const std::uint32_t capacity = v.capacity();
  v.swap(0, 2047);
  EXPECT_EQ(static_cast<Leaf*>(v.at(0))->fValue, 2047u);
  EXPECT_EQ(static_cast<Leaf*>(v.at(2047))->fValue, 0u);
  EXPECT_EQ(v.indexOf(v.at(5)), 5u);
  // 2048 equals the size and is therefore one past the last valid index.
  EXPECT_THROW(v.swap(0, 2048), ExAssertFailed);
  // Shrinking with true deletes the entries cut off, here all 2048, but the array stays allocated.
  v.resize(0, true);
  EXPECT_EQ(Leaf::destroyed, 2048);
  EXPECT_EQ(v.capacity(), capacity);
  // Growing by resize fills the new slots with id 0, although the kept array held the ids of
  // deleted leaves before.
  v.resize(3, false);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.idAt(2), 0u);
  v.remove(1u, true);  // a zero entry
  EXPECT_EQ(v.size(), 2u);
}

// A failed growth must leave size, entries and array as they were. This includes setSizeDiscard,
// which is free to drop the contents when it succeeds.
TEST_F(PtrVectorTest, GrowthTheStorageCannotSupplyKeepsTheVector) {
  holder->fChildren.append(holder);
  holder->fLinks.append(holder);
  struct Case {
    const char* name;
    std::function<void()> grow;
    const char* message;
  };
  // 0x40000000 slots of 4 bytes make 2^32 bytes, one more than a 32-bit byte count can express.
  const Case cases[] = {
      {"objptr reallocate", [&] { holder->fChildren.reallocate(0x40000000u); }, "Could not reallocate vector."},
      {"objptr setSizeDiscard", [&] { holder->fChildren.setSizeDiscard(0x40000000u); }, "Could not grow vector"},
      {"ptr reserve", [&] { holder->fLinks.reserve(0x40000000u); }, "Could not reallocate vector."},
      {"ptr setSizeDiscard", [&] { holder->fLinks.setSizeDiscard(0x40000000u); }, "Could not grow vector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.grow();
      ADD_FAILURE() << "no exception";
    } catch (const OdbVectorError& e) {
      // rfind with position 0 is a prefix test. It ties the exception type to the family, so a
      // vector that throws the other family's type fails here.
      EXPECT_EQ(std::string(c.name).rfind("objptr", 0), 0u);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const OdbPtrVectorError& e) {
      EXPECT_EQ(std::string(c.name).rfind("ptr", 0), 0u);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(holder->fChildren.size(), 1u);
  EXPECT_EQ(holder->fChildren.at(0), holder);
  EXPECT_EQ(holder->fLinks.at(0), holder);
}

TEST_F(PtrVectorTest, SortedVectorKeepsNamesInOrder) {
  Directory* dir = new (storage.get()) Directory;
  auto named = [&](const char* name) {
    auto* n = new (storage.get()) Named;
    n->fName = name;
    return n;
  };
  // One byte more than the 13-byte object-pointer vector. The layout is stored, so this size must
  // not change.
  EXPECT_EQ(sizeof(dir->fByName), 14u);
  EXPECT_TRUE(dir->fByName.insert(named("c")));
  EXPECT_TRUE(dir->fByName.insert(named("a")));
  Named* b = named("b");
  EXPECT_TRUE(dir->fByName.insert(b));
  EXPECT_EQ(dir->fByName.at(1), b);
  // A name already present is refused: insert returns false and the size stays at 3.
  EXPECT_FALSE(dir->fByName.insert(named("a")));
  EXPECT_EQ(dir->fByName.size(), 3u);
  EXPECT_EQ(dir->fByName.find(String("c")), dir->fByName.at(2));
  // For a key that is absent, search gives the position where it would be inserted: "bb" belongs
  // between "b" at 1 and "c" at 2.
  EXPECT_EQ(dir->fByName.search(String("bb")), 2u);
  // Removing an unknown key does nothing. Without "a" the remaining order is {b, c}, so b moves to
  // index 0.
  dir->fByName.remove(String("x"), false);
  dir->fByName.remove(String("a"), false);
  EXPECT_EQ(dir->fByName.size(), 2u);
  EXPECT_EQ(dir->fByName.at(0), b);
}

TEST_F(PtrVectorTest, FixupAndRepairEmptyInconsistentVectors) {
  Vexil::Testing::CapturingTracer tracer({"_OdbContainers"});
  // Overlays the 12 bytes of a pointer vector, which lets the test write states that its methods
  // don't produce. Packing keeps the fields at offsets 0, 4 and 8.
  struct __attribute__((packed)) Raw {
    std::uint32_t capacity, size, offset;
  };
  auto* raw = reinterpret_cast<Raw*>(&holder->fLinks);
  *raw = Raw{5, 3, 0};
  // Five slots and three entries are claimed without an array; fixup resets both counts and traces
  // the old values in a single line.
  holder->fLinks.fixup();
  EXPECT_EQ(holder->fLinks.capacity(), 0u);
  EXPECT_EQ(holder->fLinks.size(), 0u);
  ASSERT_EQ(tracer.lines.size(), 1u);
  EXPECT_EQ(tracer.lines[0].rfind("CONT: fixing OdbPtrVector at ", 0), 0u);
  EXPECT_NE(tracer.lines[0].find("fCapacity=5, fObjects.shift=00000000h"), std::string::npos);

  // Growth repairs a capacity without an array, and an array without a
  // capacity (dropped, not freed).
  *raw = Raw{4, 4, 0};
  holder->fLinks.append(holder);
  EXPECT_TRUE(tracer.has("VEC: fCapacity && !fObjects"));
  // The four claimed entries had no array behind them, so the count restarts and the appended
  // holder is the only one.
  EXPECT_EQ(holder->fLinks.size(), 1u);
  // Now the opposite case: array and size stay, only the capacity is gone. The append gets a new
  // 4-slot array and keeps counting from the old size, so the lost entry 0 reads as zero and the
  // holder lands at 1.
  raw->capacity = 0;
  holder->fLinks.append(holder);
  EXPECT_TRUE(tracer.has("VEC: !fCapacity && fObjects"));
  EXPECT_EQ(holder->fLinks.capacity(), 4u);
  ASSERT_EQ(holder->fLinks.size(), 2u);
  EXPECT_EQ(holder->fLinks.idAt(0), 0u);  // its array was dropped
  EXPECT_EQ(holder->fLinks.idAt(1), holder->getId());
}

TEST_F(PtrVectorTest, ConvertFromTheObjectPointerLayout) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&holder->fLinks);
  holder->fChildren.append(holder);
  holder->fChildren.append(holder);
  const void* array = arrayOf(holder->fChildren);
  // The 13 bytes of the object-pointer vector, placed where the pointer
  // vector is (an upgrade hook finds them so).
  unsigned char old[13];
  std::memcpy(old, &holder->fChildren, 13);
  // Twelve bytes fill fLinks completely: capacity, size, the flag byte and three bytes of the
  // offset. The offset's last byte belongs at bytes[12], already outside the vector.
  std::memcpy(bytes, old, 12);
  holder->fPlain = 0;
  // This byte belongs to whatever follows fLinks in the holder, so it is lent for the conversion
  // and put back right after.
  unsigned char save = bytes[12];
  bytes[12] = old[12];
  // The conversion drops the byte at 8 and moves the offset from 9 to 8. Counts and array remain
  // the same; nothing is copied to a new block.
  holder->fLinks.convertFromObjPtrVector();
  bytes[12] = save;
  EXPECT_EQ(holder->fLinks.capacity(), 16u);
  EXPECT_EQ(holder->fLinks.size(), 2u);
  EXPECT_EQ(arrayOf(holder->fLinks), array);
  EXPECT_EQ(holder->fLinks.at(1), holder);
  // An empty old vector converts to all zeros.
  const unsigned char empty[13] = {0, 0, 0, 0, 7, 0, 0, 0, 1, 0x10, 0, 0, 0};
  // The capacity is 0 while the size says 7 and the offset isn't zero; neither leftover may
  // survive the conversion.
  std::memcpy(bytes, empty, 12);
  save = bytes[12];
  bytes[12] = empty[12];
  holder->fLinks.convertFromObjPtrVector();
  bytes[12] = save;
  EXPECT_EQ(holder->fLinks.size(), 0u);
  EXPECT_EQ(arrayOf(holder->fLinks), nullptr);
  // Both vectors named the same array: detach the converted one.
  std::memset(bytes, 0, 12);
}

}  // namespace

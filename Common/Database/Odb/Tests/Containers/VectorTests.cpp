// Persistent vectors: growth through the raw allocator, placement in the
// holder's storage, setSizeDiscard, the sorted variants and the layout the
// transfers rely on.
#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "_OdbStorageImp.h"
#include "_assert.h"
#include "_datetime.h"

using namespace ContainerTest;
using Vexil::DateTime::GDateTime;
using Vexil::Debug::ExAssertFailed;

namespace {

#pragma pack(push, 1)
// An element of the old-style sorted vector: keyed by its date.
struct Day {
  GDateTime date;
  std::uint32_t hours;
  GDateTime key() const { return date; }
  // Orders by date alone and returns -1, 0 or 1; hours play no part, so two Days of the same date
  // count as duplicates whatever their hours.
  int compare(const GDateTime& d) const { return date < d ? -1 : date == d ? 0 : 1; }
};

class VectorHolder : public OdbObject {
  ODB_DECLARE_CLASS(VectorHolder)

public:
  VectorHolder() = default;
  // Hands the tag to both vectors as well as the base; a vector left out of this list would be
  // default-constructed instead.
  explicit VectorHolder(OdbVtblTag tag) : OdbObject(tag), fDates(tag), fDays(tag) {}

  OdbSortedVector<GDateTime, GDateTime> fDates;
  OdbSortedVectorOld<Day, GDateTime> fDays;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(VectorHolder, OdbObject, 1)

class VectorTest : public ::testing::Test {
protected:
  // Asks the storage for the raw block that p belongs to and returns its size in bytes, to be
  // compared with capacity times element size.
  std::uint32_t blockSize(const void* p) {
    void* body = nullptr;
    std::uint32_t size = 0;
    storage->imp()->getRawDataBlock(p, body, size);
    return size;
  }

  OpenedStorage storage;
  Holder* holder = new (storage.get()) Holder;
};

TEST_F(VectorTest, GrowsOneTwoFourEightInTheHoldersStorage) {
  OdbVector<std::uint32_t>& v = holder->fNumbers;
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(v.data(), nullptr);
  std::vector<std::uint32_t> capacities;
  for (std::uint32_t i = 0; i < 5; ++i) {
    v.append(i * 10);
    capacities.push_back(v.capacity());
    if (i == 0) {
      EXPECT_EQ(blockSize(v.data()), 4u);
    }
  }
  // The capacity doubles only when the array is full: the fourth append fits in 4, and the fifth
  // raises it to 8.
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(storage->objectOfAddress(&v), holder);
  // Eight elements of 4 bytes each.
  EXPECT_EQ(blockSize(v.data()), 32u);
  EXPECT_EQ(v[4], 40u);
  // The bound is the size, 5, not the capacity, 8: a slot that is allocated but unused is still
  // out of range.
  EXPECT_THROW(v.at(5), ExAssertFailed);
  // The vector's bytes are {capacity, size, array offset}.
  const auto& layout = OdbVectorDetail::layoutOf<std::uint32_t>(v);
  EXPECT_EQ(layout.fCapacity, 8u);
  EXPECT_EQ(layout.fSize, 5u);
  EXPECT_EQ(layout.fData.getRaw(), v.data());
}

TEST_F(VectorTest, SetSizeDiscardGivesAFreshZeroedArrayAndDestroysOldElements) {
  OdbVector<Cell>& cells = holder->fCells;
  cells.setSizeDiscard(3);
  ASSERT_EQ(cells.size(), 3u);
  // The capacity is exactly what was asked for, without the rounding to 4 that growth by append
  // would give.
  EXPECT_EQ(cells.capacity(), 3u);
  EXPECT_EQ(cells[2].value, 0u);
  EXPECT_EQ(rawDataOf(cells[2].text).offset(), 0u);

  // Fifteen characters and the terminator take 16 bytes, and the text starts 8 bytes into its
  // block, so the block is 24 bytes. The allocation at the end asks for that size to get the same
  // block back.
  cells[1].text = "frees its block";
  const char* text = cells[1].text.c_str();
  cells.setSizeDiscard(0);
  EXPECT_EQ(cells.size(), 0u);
  EXPECT_EQ(cells.capacity(), 0u);
  EXPECT_EQ(cells.data(), nullptr);
  // The element's text block was released with the element.
  EXPECT_EQ(storage->allocateRawData(24), text - 8);
}

TEST_F(VectorTest, SetSizeDiscardThatCannotGrowLeavesTheVectorUnchanged) {
  OdbVector<std::uint32_t>& v = holder->fNumbers;
  v.append(7);
  try {
    // 0x40000000 elements of 4 bytes come to 2^32 bytes, one more than a 32-bit size can hold.
    v.setSizeDiscard(0x40000000u);
    FAIL() << "no exception";
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Could not grow vector");
  }
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], 7u);
}

TEST(VectorSmallStorage, SetSizeDiscardWithoutSpaceKeepsTheArrayWhenItFits) {
  OpenedStorage storage(true, 1 << 20, 1 << 20);
  Holder* holder = new (storage.get()) Holder;
  OdbVector<Cell>& cells = holder->fCells;
  cells.setSizeDiscard(8);
  cells[0].text = "x";
  const Cell* array = cells.data();
  exhaustStorage(*storage);
  // No fresh array can be had now, but four elements fit in the eight already there, so the old
  // array is reused and its capacity stays 8.
  cells.setSizeDiscard(4);
  EXPECT_EQ(cells.data(), array);
  EXPECT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells.capacity(), 8u);
  // Reusing the array still discards the contents: the text "x" is gone, as it would be in a fresh
  // array.
  EXPECT_EQ(rawDataOf(cells[0].text).offset(), 0u);
  // Nine elements exceed the capacity of 8, so there is no array to fall back on.
  EXPECT_THROW(cells.setSizeDiscard(9), Vexil::Exceptions::ExceptionBase);
}

TEST_F(VectorTest, SortedDatesRefuseDuplicatesAndSearchFindsInsertionPoints) {
  VectorHolder* h = new (storage.get()) VectorHolder;
  const GDateTime d1(2024, 1, 1), d2(2024, 1, 2), d3(2024, 1, 3);
  EXPECT_EQ(h->fDates.search(d2), 0u);
  EXPECT_TRUE(h->fDates.insert(d3));
  EXPECT_TRUE(h->fDates.insert(d1));
  EXPECT_FALSE(h->fDates.insert(d1));
  EXPECT_EQ(h->fDates.size(), 2u);
  // With d1 and d3 stored, d2 would go between them, at index 1. That slot holds d3, so a search
  // result alone does not prove a match; find returns null for d2.
  EXPECT_EQ(h->fDates.search(d2), 1u);
  EXPECT_EQ(h->fDates.find(d2), nullptr);
  ASSERT_NE(h->fDates.find(d3), nullptr);
  // Removing an absent key changes nothing, although search gives it a valid index.
  h->fDates.remove(d2);
  EXPECT_EQ(h->fDates.size(), 2u);
  h->fDates.remove(d1);
  EXPECT_EQ(h->fDates.size(), 1u);
  EXPECT_EQ(h->fDates[0], d3);
}

TEST_F(VectorTest, OldSortedVectorUsesKeyAndCompare) {
  VectorHolder* h = new (storage.get()) VectorHolder;
  const GDateTime d1(2024, 5, 1), d2(2024, 5, 2), d3(2024, 5, 3);
  EXPECT_TRUE(h->fDays.insert(Day{d3, 8}));
  EXPECT_TRUE(h->fDays.insert(Day{d1, 4}));
  // Same date, other hours: the insert is refused and does not overwrite, so the entry found below
  // still has 4 hours.
  EXPECT_FALSE(h->fDays.insert(Day{d1, 6}));
  EXPECT_EQ(h->fDays.search(d2), 1u);
  EXPECT_TRUE(h->fDays.insert(Day{d2, 2}));
  ASSERT_EQ(h->fDays.size(), 3u);
  EXPECT_EQ(h->fDays[1].hours, 2u);
  EXPECT_EQ(h->fDays.find(d1)->hours, 4u);
  h->fDays.remove(GDateTime(2024, 6, 1));
  EXPECT_EQ(h->fDays.size(), 3u);
  // An order broken behind the vector's back is caught by the next change.
  std::swap(h->fDays[0], h->fDays[2]);
  try {
    h->fDays.remove(d2);
    FAIL() << "no assertion";
  } catch (const ExAssertFailed& e) {
    // The swap leaves d3, d2, d1. Comparing d3 with d2's key gives 1, which breaks the rule that
    // neighbours are strictly ascending.
    EXPECT_NE(std::string(e.what()).find("objects[i].compare(objects[i+1].key())<0"), std::string::npos);
  }
}

TEST_F(VectorTest, ElementsWithStringsCopyMemberWise) {
  holder->fCells.append(Cell{1, {}, {}});
  holder->fCells[0].text = "one";
  Holder* other = new (storage.get()) Holder;
  // The target starts with an element and text of its own, so the assignment has to replace
  // contents and not just fill an empty vector.
  other->fCells.append(Cell{9, {}, {}});
  other->fCells[0].text = "old";
  other->fCells = holder->fCells;
  ASSERT_EQ(other->fCells.size(), 1u);
  EXPECT_EQ(other->fCells[0].value, 1u);
  EXPECT_STREQ(other->fCells[0].text.c_str(), "one");
  // Each copy must own its text block and its array; with shared ones, a change or release through
  // one holder would reach the other.
  EXPECT_NE(other->fCells[0].text.c_str(), holder->fCells[0].text.c_str());
  EXPECT_NE(other->fCells.data(), holder->fCells.data());
}

}  // namespace

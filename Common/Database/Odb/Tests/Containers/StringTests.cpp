// Raw-data pointers, the raw allocator and persistent strings: offsets from
// the storage base, block layout and capacities, assignment, comparison and
// which member frees its block.
#include <gtest/gtest.h>

#include <cstring>

#include "ContainerTestSupport.h"
#include "_Arena.h"
#include "_OdbStorageImp.h"

using namespace ContainerTest;

namespace {

class StringTest : public ::testing::Test {
protected:
  // Takes a pointer into the block, not only to its start: the tests pass c_str(), which lies 8
  // bytes in, and still get the size of the whole block.
  std::uint32_t blockSize(const void* p) {
    void* body = nullptr;
    std::uint32_t size = 0;
    storage->imp()->getRawDataBlock(p, body, size);
    return size;
  }

  OpenedStorage storage;
  // Declared after the storage, because it is allocated in it.
  Holder* holder = new (storage.get()) Holder;
};

TEST_F(StringTest, RawPointerHoldsTheOffsetFromTheStorageBase) {
  // The bytes of fPlain are used as a raw pointer because the pointer itself has to lie in the
  // storage: what it holds is a distance from that storage's base, not an address.
  auto* p = reinterpret_cast<OdbRawDataPtr<char>*>(&holder->fPlain);
  EXPECT_EQ(p->get(), nullptr);
  char* block = static_cast<char*>(storage->allocateRawData(10));
  p->set(block + 3);
  const char* base = static_cast<const char*>(StorageMap::entryOf(holder)->base);
  EXPECT_EQ(p->offset(), std::uint32_t(block + 3 - base));
  EXPECT_EQ(p->get(), block + 3);
  // Offset 0 stands for null, so no block can be addressed at the base itself.
  p->set(nullptr);
  EXPECT_EQ(p->offset(), 0u);
  EXPECT_EQ(p->get(), nullptr);
  storage->freeRawData(block);
}

TEST_F(StringTest, CapacitiesRoundToFourKPlusThree) {
  struct Case {
    const char* text;
    std::uint32_t capacity;
    std::uint32_t block;
  };
  // The capacity is length | 3 and the block adds 9 bytes, 8 of header and 1 for the NUL. For
  // "abcde" that is 5 | 3 = 7 and 7 + 9 = 16; "abcdefgh" gives 11 and 20.
  const Case cases[] = {{"", 3, 12}, {"abcd", 7, 16}, {"abcde", 7, 16}, {"abcdefgh", 11, 20}};
  for (const Case& c : cases) {
    holder->fText = c.text;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(holder->fText.length(), std::strlen(c.text));
    EXPECT_EQ(holder->fText.capacity(), c.capacity);
    EXPECT_EQ(blockSize(holder->fText.c_str()), c.block);
    EXPECT_STREQ(holder->fText.c_str(), c.text);
    // The text begins 8 bytes into its block: {length, capacity, text, NUL}.
    std::uint32_t header[2];
    std::memcpy(header, holder->fText.c_str() - 8, 8);
    EXPECT_EQ(header[0], std::strlen(c.text));
    EXPECT_EQ(header[1], c.capacity);
  }
}

TEST_F(StringTest, NullAssignmentFreesTheBlockAndCompareIsSigned) {
  holder->fText = "abc";
  EXPECT_EQ(holder->fText.compare("abc"), 0);
  EXPECT_LT(holder->fText.compare("abd"), 0);
  EXPECT_GT(holder->fText.compare("ab"), 0);
  EXPECT_LT(holder->fText.compare("abcd"), 0);
  EXPECT_GT(holder->fText.compare("ab\x80"), 0);  // 'c' > (signed) 0x80

  const char* old = holder->fText.c_str();
  holder->fText = static_cast<const char*>(nullptr);
  // Null is a state without a block; length and compare must still work on it.
  EXPECT_EQ(rawDataOf(holder->fText).offset(), 0u);
  EXPECT_EQ(holder->fText.length(), 0u);
  EXPECT_EQ(holder->fText.compare(""), 0);
  // The old block went back to the heap: the next block of its size reuses it.
  void* again = storage->allocateRawData(12);
  // The text starts 8 bytes into the block, so the block address is old - 8. "abc" has capacity 3
  // and thus took 12 bytes, the size requested here.
  EXPECT_EQ(again, old - 8);
}

TEST_F(StringTest, AssigningFromItsOwnTextAndFromAnotherString) {
  holder->fText = "hello world";
  // The source lies inside the block being replaced, so the text has to be copied before that
  // block is freed.
  holder->fText = holder->fText.c_str() + 6;
  EXPECT_STREQ(holder->fText.c_str(), "world");
  Holder* other = new (storage.get()) Holder;
  other->fText = holder->fText;
  EXPECT_STREQ(other->fText.c_str(), "world");
  EXPECT_NE(other->fText.c_str(), holder->fText.c_str());
  other->fText = other->fText;  // a self-copy keeps the text
  EXPECT_STREQ(other->fText.c_str(), "world");
}

TEST_F(StringTest, DestroyingTheHolderFreesStringsNotRawPointers) {
  holder->fText = "abc";
  const char* text = holder->fText.c_str();
  char* raw = static_cast<char*>(storage->allocateRawData(12));
  {
    // A raw pointer member releases nothing.
    auto* p = new (&holder->fPlain) OdbRawDataPtr<char>(raw);
    p->~OdbRawDataPtr<char>();
  }
  // Still allocated after the pointer's destructor ran.
  EXPECT_EQ(blockSize(raw), 12u);
  delete holder;
  // Only the string's block was freed, so the next 12-byte request gets that one and not raw.
  EXPECT_EQ(storage->allocateRawData(12), text - 8);
}

TEST_F(StringTest, AllocatorAnswersNullOutsideStoragesAndForZeroBytes) {
  // The first argument is an address that selects the storage to allocate from. A stack address
  // belongs to none, and reallocating null gives no address to look up, so both answer null
  // instead of throwing.
  OdbRawAllocator<char> alloc;
  int onStack = 0;
  EXPECT_EQ(alloc.allocate(&onStack, 16), nullptr);
  EXPECT_EQ(alloc.allocate(holder, 0), nullptr);
  EXPECT_EQ(alloc.reallocate(nullptr, 16), nullptr);
  void* p = alloc.allocate(holder, 16);
  ASSERT_NE(p, nullptr);
  // New memory arrives zeroed; the last of the 16 bytes is checked.
  EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0);
  alloc.deallocate(p);
  alloc.deallocate(nullptr);
}

}  // namespace

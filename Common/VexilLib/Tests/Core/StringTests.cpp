/*
 * Checks the string class with its two storage schemes, one sharing reference-counted blocks and
 * one giving each string its own. A recording allocator logs block sizes and counts live blocks,
 * which lets the tests see when a block is shared, copied or grown. The fixture clears that log
 * before a test and expects no live block after it. The tests cover construction, copy-on-write,
 * appending, formatting, substrings and comparison, and the last one uses the common string type
 * without the recorder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "_string.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace string_tests {

using namespace Vexil::String;
using ::testing::StrEq;

namespace {

// Heap allocator that records every block size, to check block layouts.
struct AllocLog {
  // Static state shared by all instances of the allocator, so sizes from different strings appear
  // in one list in the order of allocation.
  static inline std::vector<std::size_t> sizes;
  static inline int live = 0;
  // Call it while no recorded block is alive; a block freed after the reset would drive the count
  // below zero.
  static void reset() {
    sizes.clear();
    live = 0;
  }
};

// The logged size is the whole block in bytes, including header and terminator, not the text
// length.
template <class T>
struct RecordingAllocator {
  using pointer = Vexil::Allocator::PlainPtr<T>;
  static constexpr bool kOwnerIndependent = true;
  void* allocate(const void*, std::size_t bytes) {
    AllocLog::sizes.push_back(bytes);
    ++AllocLog::live;
    return std::malloc(bytes);
  }
  void deallocate(void* p) {
    // Releasing a null pointer is allowed and must not change the count.
    if (p) --AllocLog::live;
    std::free(p);
  }
  // A resized block is still one block, so the live count stays. The new size is not logged, so
  // the size list shows calls to allocate alone.
  void* reallocate(void* p, std::size_t bytes) { return std::realloc(p, bytes); }
};

using Scheme = RefCntStrScheme<char, RecordingAllocator<char>>;
using RecString = BasicStringT<char, Scheme>;
using SimpleString = BasicStringT<char, SimpleStrScheme<char, RecordingAllocator<char>>>;

// A null string has no block and hence no header to read, so zero length with zero capacity is
// reported as 0 holders.
int refCount(const RecString& s) { return s.length() || s.capacity() ? Scheme::header(s.c_str())->refCount : 0; }

constexpr unsigned kAll = std::numeric_limits<unsigned>::max();

class StringTest : public ::testing::Test {
protected:
  void SetUp() override { AllocLog::reset(); }
  // Runs after the test body has ended and its local strings are gone, so a count other than zero
  // means an unbalanced allocation.
  void TearDown() override { EXPECT_EQ(AllocLog::live, 0) << "leaked or double-freed blocks"; }
};

TEST_F(StringTest, StringIsOnePointerAndBitwiseMovable) {
  static_assert(sizeof(String) == sizeof(void*));
  static_assert(Vexil::is_bitwise_movable_v<String>);
  static_assert(!Vexil::is_bitwise_movable_v<std::string>);
}

// Capacities round up to one less than a multiple of four: length 4 gives 7 and length 8 gives 11.
// A block takes capacity + 13 bytes, so capacity 7 needs 20. Empty text still gets a block, but a
// null pointer does not.
struct CapacityCase {
  const char* text;
  unsigned length, capacity;
  std::size_t blockBytes;  // 0: no block
};

TEST_F(StringTest, CapacityAndBlockTable) {
  const CapacityCase cases[] = {
      {nullptr, 0, 0, 0},     {"", 0, 3, 16},          {"abc", 3, 3, 16},
      {"abcd", 4, 7, 20},     {"abcde", 5, 7, 20},     {"abcdefgh", 8, 11, 24},
      {"abcdefghijk", 11, 11, 24},
  };
  for (const auto& c : cases) {
    // Clears the sizes of the previous row, so that exactly one entry is expected for this one.
    // The inner scope ends the string before the live count is read.
    AllocLog::reset();
    {
      RecString s(c.text);
      SCOPED_TRACE(c.text ? c.text : "(null)");
      EXPECT_EQ(s.length(), c.length);
      EXPECT_EQ(s.capacity(), c.capacity);
      EXPECT_THAT(s.c_str(), StrEq(c.text ? c.text : ""));
      if (c.blockBytes == 0) {
        EXPECT_TRUE(AllocLog::sizes.empty());
      } else {
        // Fatal on mismatch, because the next line reads the first entry.
        ASSERT_EQ(AllocLog::sizes.size(), 1u);
        EXPECT_EQ(AllocLog::sizes[0], c.blockBytes);
        const auto* h = Scheme::header(s.c_str());
        EXPECT_EQ(h->refCount, 1);
        EXPECT_EQ(h->length, c.length);
        EXPECT_EQ(h->capacity, c.capacity);
        EXPECT_EQ(s.c_str()[c.length], '\0');
      }
    }
    EXPECT_EQ(AllocLog::live, 0);
  }
}

TEST_F(StringTest, ConstructionFromBuffersViewsAndStdStrings) {
  const char buf[] = {'x', 'y', 'z'};  // not terminated
  // The length limits the read, so the missing terminator does not matter.
  RecString fromBuf(buf, 2);
  EXPECT_THAT(fromBuf.c_str(), StrEq("xy"));
  EXPECT_EQ(fromBuf.capacity(), 3u);
  // A null pointer wins over the given length and yields a string without a block.
  EXPECT_EQ(RecString(nullptr, 5).capacity(), 0u);

  EXPECT_EQ(RecString(std::string_view()).capacity(), 0u);  // empty view gives null
  EXPECT_EQ(RecString(std::string()).capacity(), 0u);
  // The explicit length keeps the NUL and the character behind it; the conversions both ways must
  // preserve them.
  const std::string withNul("a\0b", 3);
  RecString s(withNul);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(toStdString(s), withNul);
  EXPECT_EQ(toStdString(RecString()), "");

  RecString assigned;
  assigned = std::string_view("view");
  EXPECT_THAT(assigned.c_str(), StrEq("view"));
  assigned = std::string("std");
  EXPECT_THAT(assigned.c_str(), StrEq("std"));
  assigned = static_cast<const char*>(nullptr);
  EXPECT_EQ(assigned.capacity(), 0u);
}

TEST_F(StringTest, CopiesShareTheBlockUntilTheLastOneGoes) {
  RecString a("hello");
  {
    RecString b(a);
    RecString c;
    c = b;
    // Equal text pointers prove that the block is shared, and the single logged size that nothing
    // was copied.
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(c.c_str(), a.c_str());
    EXPECT_EQ(refCount(a), 3);
    EXPECT_EQ(AllocLog::sizes.size(), 1u);
  }
  // The two inner strings have given up their shares, but the block lives on for the remaining
  // holder.
  EXPECT_EQ(refCount(a), 1);
  RecString& alias = a;
  a = alias;  // self-assignment keeps the block
  EXPECT_EQ(refCount(a), 1);
  EXPECT_THAT(a.c_str(), StrEq("hello"));

  RecString moved(std::move(a));
  EXPECT_THAT(moved.c_str(), StrEq("hello"));
  EXPECT_EQ(refCount(moved), 1);
}

TEST_F(StringTest, AppendToSharedBlockCopiesOnWrite) {
  RecString a("hello");
  RecString b(a);
  // Forgets the first allocation, so the check below sees those of the append alone.
  AllocLog::sizes.clear();
  b.append(" w", 2);
  EXPECT_THAT(a.c_str(), StrEq("hello"));
  EXPECT_THAT(b.c_str(), StrEq("hello w"));
  EXPECT_EQ(refCount(a), 1);
  EXPECT_EQ(refCount(b), 1);
  // The private copy is exactly the length (5 + 13), then the rounded block.
  EXPECT_EQ(AllocLog::sizes, (std::vector<std::size_t>{18, 20}));
  EXPECT_EQ(b.capacity(), 7u);
}

TEST_F(StringTest, AppendGrowsToRoundedCapacityWithoutDoubling) {
  RecString s("");
  std::vector<unsigned> capacities;
  // Length 4 no longer fits into capacity 3 and moves to 7, length 8 to 11. Growth is by four at a
  // time, so long runs of short appends reallocate often unless reserve() is used.
  for (int i = 0; i < 12; ++i) capacities.push_back(s.append("x", 1).capacity());
  EXPECT_EQ(capacities, (std::vector<unsigned>{3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15}));
  EXPECT_EQ(s.length(), 12u);
  EXPECT_THAT(s.c_str(), StrEq("xxxxxxxxxxxx"));

  RecString null;
  null.append("", 0);  // the copy-on-write step gives a null string a block of capacity 0
  EXPECT_EQ(null.capacity(), 0u);
  EXPECT_EQ(AllocLog::sizes.back(), 13u);
}

TEST_F(StringTest, AppendOfOwnTextIsSafe) {
  RecString s("abc");  // capacity 3: every append below reallocates
  // The source lies in the block that the append replaces, so its text must be read before that
  // block is released.
  s.append(s.c_str(), s.length());
  EXPECT_THAT(s.c_str(), StrEq("abcabc"));
  s.append(s.c_str() + 1, 2);
  EXPECT_THAT(s.c_str(), StrEq("abcabcbc"));

  RecString shared("xyz");
  RecString other(shared);
  // Here the old block survives because the other string holds it, and that string must keep its
  // three characters.
  shared.append(shared.c_str(), 3);
  EXPECT_THAT(shared.c_str(), StrEq("xyzxyz"));
  EXPECT_THAT(other.c_str(), StrEq("xyz"));

  RecString roomy("ab");
  roomy.reserve(20);
  roomy.append(roomy.c_str(), 2);  // in place, source and target adjoin
  EXPECT_THAT(roomy.c_str(), StrEq("abab"));

  RecString tail("hello");
  // The new text starts inside the string's own block, so releasing first would lose it.
  tail = tail.c_str() + 2;  // assigning from its own text
  EXPECT_THAT(tail.c_str(), StrEq("llo"));
}

TEST_F(StringTest, ReserveAlwaysReallocatesAndClampsToLength) {
  RecString s("hello");
  const char* before = s.c_str();
  // A request below the length is raised to it: 2 becomes 5, which rounds to 7.
  s.reserve(2);
  EXPECT_EQ(s.capacity(), 7u);
  EXPECT_THAT(s.c_str(), StrEq("hello"));
  // The capacity was already 7, yet the text moved. Pointers from c_str() must not be kept across
  // reserve().
  EXPECT_NE(s.c_str(), before);
  s.reserve(20);
  EXPECT_EQ(s.capacity(), 23u);
  EXPECT_EQ(s.length(), 5u);
  EXPECT_THAT(s.c_str(), StrEq("hello"));
}

TEST_F(StringTest, FormatGrowsBeyondTheGivenCapacity) {
  RecString s;
  s.format(12, "%d", -12345);
  EXPECT_THAT(s.c_str(), StrEq("-12345"));
  // The length is that of the formatted text, while the capacity comes from the requested 12,
  // rounded to 15.
  EXPECT_EQ(s.length(), 6u);
  EXPECT_EQ(s.capacity(), 15u);

  const std::string longText(200, 'q');
  s.format(2, "<%s>", longText.c_str());  // the cap is only a minimum
  EXPECT_EQ(s.length(), 202u);
  EXPECT_EQ(toStdString(s), "<" + longText + ">");
  EXPECT_GE(s.capacity(), 202u);

  RecString roomy;
  roomy.format(40, "%d", 7);
  EXPECT_EQ(roomy.capacity(), 43u);
  EXPECT_THAT(roomy.c_str(), StrEq("7"));

  RecString shared("unchanged");
  RecString copy(shared);
  // Formatting into a shared block must detach first, or the other holder would change too.
  copy.format(4, "%s-%u", "n", 5u);
  EXPECT_THAT(copy.c_str(), StrEq("n-5"));
  EXPECT_THAT(shared.c_str(), StrEq("unchanged"));
}

struct SubstrCase {
  unsigned pos, count;
  const char* expected;
};

TEST_F(StringTest, SubstrTable) {
  const RecString s("hello");
  // A start beyond the end gives an empty string, and the count is cut to what is left. With kAll,
  // adding position and count would wrap: 2 + 4294967295 is 1 in 32 bits.
  const SubstrCase cases[] = {
      {2, kAll, "llo"}, {1, 2, "el"}, {0, 0, ""}, {0, kAll, "hello"},
      {5, 3, ""},       {9, 1, ""},   {kAll, kAll, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "," << c.count);
    RecString sub = s.substr(c.pos, c.count);
    EXPECT_THAT(sub.c_str(), StrEq(c.expected));
    EXPECT_EQ(sub.length(), std::strlen(c.expected));
  }
  EXPECT_EQ(RecString().substr(0, kAll).length(), 0u);
}

struct CStrCompareCase {
  std::string text;  // may hold a NUL
  const char* other;
  // The exact value is compared, not just its sign.
  int expected;
};

TEST_F(StringTest, CompareWithCStringTable) {
  // At a differing character the result is the signed difference, so a against c gives -2. With a
  // NUL inside the text, the remaining length counts: for four characters with the NUL at index 1
  // it is 4 - 1 - 1 = 2.
  const CStrCompareCase cases[] = {
      {"ab", "abc", -1},
      {"abcd", "abc", 1},
      {"ab", "ab", 0},
      {std::string("a\0b", 3), "a", 1},    // embedded NUL: length - i - 1
      {std::string("a\0bc", 4), "a", 2},
      {"", "", 0},
      {"", "a", -1},
      {"b", "a", 1},
      {"a", "c", -2},
      {"\x80", "a", -128 - 'a'},          // characters are signed here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Going through a string_view keeps the length, while a plain C string would end at the
    // embedded NUL.
    EXPECT_EQ(RecString(std::string_view(c.text)).compare(c.other), c.expected);
  }
  EXPECT_EQ(RecString().compare(""), 0);
  EXPECT_EQ(RecString().compare("x"), -1);
  // A null pointer compares like an empty text, so any character makes the string greater.
  EXPECT_EQ(RecString("x").compare(static_cast<const char*>(nullptr)), 1);
}

TEST_F(StringTest, CompareBetweenStringsIsUnsignedThenLength) {
  EXPECT_EQ(RecString("ab").compare(RecString("abc")), -1);
  // With equal beginnings the result is the difference in length, 4 - 2 = 2.
  EXPECT_EQ(RecString("abcd").compare(RecString("ab")), 2);
  EXPECT_EQ(RecString("ab").compare(RecString("ab")), 0);
  // Byte 0x80 counts as 128 here and as -128 against a C string, so the two overloads order such
  // text differently. Do not mix them when sorting.
  EXPECT_GT(RecString("\x80").compare(RecString("a")), 0);  // unsigned bytes
  EXPECT_LT(RecString("\x80").compare("a"), 0);             // signed against a C string
  EXPECT_LT(RecString("abc").compare(RecString("abd")), 0);
  EXPECT_EQ(RecString().compare(RecString()), 0);
  EXPECT_EQ(RecString().compare(RecString("")), 0);
  EXPECT_EQ(RecString(std::string("a\0", 2)).compare(RecString("a")), 1);

  // Two holders of one block compare equal at once, even on the text's bytes.
  RecString a("same");
  RecString b(a);
  const_cast<char*>(a.c_str())[0] = '\0';
  EXPECT_EQ(a.compare(b), 0);
}

TEST_F(StringTest, ComparisonOperatorsAndIsEmpty) {
  const RecString a("apple"), b("banana");
  EXPECT_TRUE(a == RecString("apple"));
  EXPECT_TRUE(a == "apple");
  EXPECT_TRUE("apple" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a != "apples");
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  // A null string and one with an empty block differ in capacity but both count as empty.
  EXPECT_TRUE(RecString().isEmpty());
  EXPECT_TRUE(RecString("").isEmpty());
  EXPECT_FALSE(a.isEmpty());
}

TEST_F(StringTest, ConcatenationLeavesOperandsUnchanged) {
  const RecString left("foo"), right("bar");
  EXPECT_THAT((left + right).c_str(), StrEq("foobar"));
  EXPECT_THAT((left + "baz").c_str(), StrEq("foobaz"));
  EXPECT_THAT(("baz" + right).c_str(), StrEq("bazbar"));
  EXPECT_THAT(left.c_str(), StrEq("foo"));
  EXPECT_THAT(right.c_str(), StrEq("bar"));
  // The temporaries are gone by now, so each operand is again the sole holder of its block.
  EXPECT_EQ(refCount(left), 1);
  EXPECT_EQ(refCount(right), 1);

  // A null right operand appends nothing: the result shares the left block.
  RecString same = left + RecString();
  EXPECT_EQ(same.c_str(), left.c_str());
  // With two null operands the result needs no block at all.
  EXPECT_EQ((RecString() + RecString()).capacity(), 0u);
}

TEST_F(StringTest, SimpleSchemeNeverShares) {
  {
    SimpleString a("hello");
    EXPECT_EQ(AllocLog::sizes, (std::vector<std::size_t>{16}));  // capacity 7 + 9
    // A copy gets its own block at once, so appending to it needs no detach step.
    SimpleString b(a);
    EXPECT_NE(b.c_str(), a.c_str());
    b.append("!", 1);
    EXPECT_THAT(a.c_str(), StrEq("hello"));
    EXPECT_THAT(b.c_str(), StrEq("hello!"));
    a = b;
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_THAT(a.c_str(), StrEq("hello!"));
    a = a.c_str() + 3;
    EXPECT_THAT(a.c_str(), StrEq("lo!"));
    EXPECT_EQ(a.compare("lo!"), 0);
  }
  // The strings have left their scope, which shows that both blocks were released separately.
  EXPECT_EQ(AllocLog::live, 0);
}

TEST(StringAlias, TheCommonStringWorksOnTheHeap) {
  String s("count: ");
  // The formatted temporary lives until the end of the full statement, so it can be read while the
  // sum is built and assigned back to s.
  s = s + String().format(12, "%d", 42);
  EXPECT_EQ(s, "count: 42");
  EXPECT_EQ(toStdString(s), "count: 42");
}

}  // namespace

}  // namespace string_tests

/*
 * Checks the vector templates for growth, shifting, copying, moving, ownership of targets, sorted
 * order and failed allocation. Container assertions surface as exceptions whose text names the
 * broken condition. Element types that count their objects reveal missed or repeated destruction,
 * and an arena allocator that poisons released blocks reveals reads from an old array. These
 * counters are static and shared between tests, so a test that checks one first resets it or notes
 * its starting value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "_assert.h"
#include "_string.h"
#include "_vector.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace vector_tests {

using namespace Vexil::Containers;
using Vexil::Debug::ExAssertFailed;
using Vexil::Exceptions::ExceptionBase;
using Vexil::is_bitwise_movable_v;
using Vexil::String::String;
using ::testing::HasSubstr;

namespace {

// Element that counts live objects; it holds no pointer to itself.
struct Tracked {
  static inline int live = 0;
  int value;
  // Constructors add one and the destructor takes one off, while a bitwise move runs neither. The
  // count therefore stays right only if the container does not destroy the elements left behind in
  // the old array. Assignment changes no count, as no object begins or ends.
  Tracked(int v = 0) : value(v) { ++live; }
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --live; }
  bool operator==(const Tracked& o) const { return value == o.value; }
};

// Allocator over a small arena whose holder is a 4-byte offset, as a
// persistent allocator's is. It cannot resize in place, and it poisons freed
// blocks so that a read from a released array shows.
struct Arena {
  alignas(16) static inline unsigned char bytes[1 << 16];
  // Moves forward only: released space is not handed out again, so the poison in it stays. Tests
  // in one process share these 65,536 bytes.
  static inline std::uint32_t used = 16;  // offset 0 is null
  static inline int live = 0;
  static inline int failAfter = -1;  // allocations left before failing; -1 never
};

// Keeps a distance from the start of the arena instead of an address, which makes the holder 4
// bytes wide. Since blocks start at 16 or higher, 0 is free to mean null.
template <class T>
class ArenaPtr {
public:
  T* get() const { return fOffset ? reinterpret_cast<T*>(Arena::bytes + fOffset) : nullptr; }
  void set(T* p) {
    fOffset = p ? std::uint32_t(reinterpret_cast<unsigned char*>(p) - Arena::bytes) : 0;
  }

private:
  std::uint32_t fOffset = 0;
};

template <class T>
struct ArenaAllocator {
  using pointer = ArenaPtr<T>;
  // Puts a 16-byte header with the size before the block and returns the address behind it. Header
  // and body are rounded up to a multiple of 16, which keeps blocks aligned: for n = 20, 51 with
  // the low four bits cleared is 48. Null means failure, either forced or because the arena is
  // full.
  void* allocate(const void*, std::size_t n) {
    // At 0 each allocation fails until a test changes the value. A positive value counts down, so
    // 2 lets two allocations through; -1 passes both checks.
    if (Arena::failAfter == 0) return nullptr;
    if (Arena::failAfter > 0) --Arena::failAfter;
    const std::uint32_t total = std::uint32_t((n + 16 + 15) & ~std::size_t(15));
    if (Arena::used + total > sizeof Arena::bytes) return nullptr;
    unsigned char* block = Arena::bytes + Arena::used;
    std::memcpy(block, &n, sizeof n);
    Arena::used += total;
    ++Arena::live;
    return block + 16;
  }
  void deallocate(void* p) {
    if (!p) return;
    auto* body = static_cast<unsigned char*>(p);
    std::size_t n;
    // The size comes from the header written by allocate, as the caller passes just the pointer.
    std::memcpy(&n, body - 16, sizeof n);
    std::memset(body, 0xDD, n);
    --Arena::live;
  }
  // Null reports that the array cannot be resized where it is, so growth must allocate a new
  // block, move the elements and release the old one.
  void* reallocate(void*, std::size_t) { return nullptr; }
};

template <class T>
using ArenaVector = VectorT<T, ArenaAllocator<T>>;

std::vector<unsigned> values(const Vector<unsigned>& v) {
  std::vector<unsigned> out;
  for (unsigned i = 0; i < v.size(); ++i) out.push_back(v[i]);
  return out;
}

// Turns an expected assertion into text that can be searched. When f returns normally, the fixed
// answer contains none of the expected conditions, so the caller's check fails. Exceptions of
// other types pass through.
std::string assertionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ExAssertFailed& e) {
    return e.what();
  }
  return "no assertion";
}

}  // namespace

}  // namespace vector_tests

// A specialisation cannot be declared from inside an unrelated namespace, so vector_tests is
// closed here and reopened below. It must also come before the first use of the trait for Tracked.
template <>
struct Vexil::is_bitwise_movable<vector_tests::Tracked> : std::true_type {};

namespace vector_tests {

namespace {

// Decided at compile time; the running test has nothing left to do. Standard library types are
// refused because their objects may point into themselves, as a short std::string does in some
// implementations.
TEST(VectorTraits, OnlyBitwiseMovableElements) {
  static_assert(is_bitwise_movable_v<int>);
  static_assert(is_bitwise_movable_v<int*>);
  static_assert(is_bitwise_movable_v<String>);
  static_assert(is_bitwise_movable_v<Vector<String>>);
  static_assert(!is_bitwise_movable_v<std::string>);
  static_assert(!is_bitwise_movable_v<std::function<void()>>);
  static_assert(!is_bitwise_movable_v<std::vector<int>>);
}

TEST(Vector, SizedConstructionValueInitialises) {
  Vector<unsigned int> v(3);
  EXPECT_EQ(v.size(), 3u);
  // A sized vector gets exactly the requested capacity, 3, and not the next power of two.
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(values(v), (std::vector<unsigned>{0, 0, 0}));
  VectorPtr<int> p(2);
  EXPECT_EQ(p[0], nullptr);
  EXPECT_EQ(p[1], nullptr);
  Vector<int> empty;
  EXPECT_EQ(empty.capacity(), 0u);
}

// A full array doubles, with 0 going to 1 first. The ninth element finds 8 places taken, hence the
// final 16.
TEST(Vector, GrowthDoublesFromOne) {
  Vector<unsigned> v;
  std::vector<unsigned> caps;
  for (unsigned i = 0; i < 9; ++i) {
    v.pushBack(i);
    caps.push_back(v.capacity());
  }
  EXPECT_EQ(caps, (std::vector<unsigned>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(values(v), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  v.add(9);
  v.append(10);
  EXPECT_EQ(v.size(), 11u);
}

// An index must be below the size, whereas an insert position may equal it. The failed calls must
// leave the size at 2. The const reference is there to reach the const overload of at.
TEST(Vector, PositionsOutsideFailTheirAssertion) {
  Vector<int> v;
  v.pushBack(1);
  v.pushBack(2);
  const Vector<int>& cv = v;
  EXPECT_THAT(assertionText([&] { v.at(2); }), HasSubstr("Assertion failed: index<fSize,"));
  EXPECT_THAT(assertionText([&] { cv.at(2); }), HasSubstr("index<fSize"));
  EXPECT_THAT(assertionText([&] { v[5]; }), HasSubstr("index<fSize"));
  EXPECT_THAT(assertionText([&] { v.removeAt(2); }), HasSubstr("index<fSize"));
  EXPECT_THAT(assertionText([&] { v.insertAt(3, 9); }),
              HasSubstr("Assertion failed: index<=fSize,"));
  EXPECT_EQ(v.size(), 2u);
  v.insertAt(v.size(), 3);  // at the end: appends
  EXPECT_EQ(v[2], 3);
  EXPECT_THAT(assertionText([] { VectorPtr<int> p; p.at(0); }), HasSubstr("index<fSize"));
}

TEST(Vector, InsertAndRemoveShiftElements) {
  Vector<unsigned> v;
  for (unsigned i : {1u, 3u, 4u}) v.pushBack(i);
  v.insertAt(1, 2);
  v.insertAt(0, 0);
  EXPECT_EQ(values(v), (std::vector<unsigned>{0, 1, 2, 3, 4}));
  // Positions refer to the vector as it is after the previous call: 0 1 2 3 4 becomes 1 2 3 4,
  // then 1 2 3, then 1 3.
  v.removeAt(0);
  v.removeAt(3);
  v.removeAt(1);
  EXPECT_EQ(values(v), (std::vector<unsigned>{1, 3}));
  EXPECT_EQ(v.indexOf(3), 1u);
  // The largest 32-bit unsigned value means that the element was not found.
  EXPECT_EQ(v.indexOf(7), 4294967295u);
}

// After each step the number of live objects must equal the vector's size. The temporary passed to
// pushBack adds one and takes it off again, so 4 becomes 5.
TEST(Vector, ElementsAreDestroyedExactlyOnce) {
  Tracked::live = 0;
  {
    Vector<Tracked> v(4);
    EXPECT_EQ(Tracked::live, 4);
    v.pushBack(Tracked(7));  // grows: moved bitwise, not copied
    EXPECT_EQ(Tracked::live, 5);
    v.removeAt(1);
    EXPECT_EQ(Tracked::live, 4);
    v.resize(2);
    EXPECT_EQ(Tracked::live, 2);
    v.resize(6);
    EXPECT_EQ(Tracked::live, 6);
    const unsigned cap = v.capacity();
    v.clear();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(v.capacity(), cap);  // clear keeps the array
    // Leaves one element in the reused array, so the end of the block tests the vector's
    // destructor with something to destroy.
    v.pushBack(Tracked(1));
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Asking for 5 gives 5 and not 8. A smaller request or a resize within the capacity leaves the
// array alone.
TEST(Vector, ReserveIsExactAndNeverShrinks) {
  Vector<int> v;
  v.reserve(5);
  EXPECT_EQ(v.capacity(), 5u);
  v.reserve(3);
  EXPECT_EQ(v.capacity(), 5u);
  v.resize(2);
  EXPECT_EQ(v.capacity(), 5u);
  EXPECT_EQ(v.size(), 2u);
}

TEST(Vector, CopyGetsExactlyTheSourceSize) {
  Vector<unsigned> src;
  for (unsigned i : {5u, 6u, 7u}) src.pushBack(i);
  Vector<unsigned> target;
  // Gives the target a larger array than it needs, to show that assignment replaces it: the
  // capacity drops from 16 to the source's 3.
  target.reserve(16);
  target.pushBack(1);
  target = src;
  EXPECT_EQ(target.capacity(), 3u);
  EXPECT_EQ(values(target), values(src));

  Vector<unsigned> copy(src);
  EXPECT_EQ(copy.capacity(), 3u);
  EXPECT_EQ(values(copy), values(src));

  target = Vector<unsigned>();
  EXPECT_EQ(target.capacity(), 0u);  // an empty source leaves no array
  EXPECT_EQ(target.size(), 0u);
}

TEST(Vector, SelfAssignmentKeepsTheElements) {
  Vector<String> v;
  v.pushBack("one");
  v.pushBack("two");
  // Going through a reference avoids compiler warnings about self-assignment. An assignment that
  // released its own array before reading the source would lose both strings here.
  Vector<String>& alias = v;
  v = alias;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "one");
  EXPECT_EQ(v[1], "two");
  v = std::move(alias);
  EXPECT_EQ(v.size(), 2u);
}

// Equal c_str() addresses show that the elements share one text block with s. Ten elements are
// then destroyed, and the block must survive because s still uses it.
TEST(Vector, StringElementsShareWithTheirOriginals) {
  String s("shared text");
  {
    Vector<String> v;
    for (int i = 0; i < 5; ++i) v.pushBack(s);
    Vector<String> w(v);
    EXPECT_EQ(w[4].c_str(), s.c_str());
  }
  String copy(s);
  EXPECT_EQ(copy.c_str(), s.c_str());  // block still alive and consistent
  EXPECT_EQ(s, "shared text");
}

TEST(Vector, MoveHandsOverTheArray) {
  Vector<int> a;
  a.pushBack(1);
  Vector<int> b(std::move(a));
  EXPECT_EQ(b.size(), 1u);
  // Reading the source after the move is intended: it must be empty and without an array, so that
  // the array has a single owner.
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 0u);
}

// Each argument refers to an element of the vector itself. When growth releases the old array, a
// late read through that reference would find poison instead of 11.
TEST(Vector, OwnElementAddedWhileGrowingIsCopiedSafely) {
  ArenaVector<Tracked> v;  // the arena poisons released arrays
  v.pushBack(Tracked(11));
  v.pushBack(v[0]);  // capacity 1 -> 2: the array moves
  v.pushBack(v[1]);  // 2 -> 4
  // There is room for a fourth element, so the array stays, but the argument moves from index 2 to
  // 3 during the shift.
  v.insertAt(0, v[2]);
  v.insertAt(4, v[0]);  // 4 -> 8
  v.insertAt(1, v[1]);  // the argument itself shifts up
  ASSERT_EQ(v.size(), 6u);
  for (unsigned i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].value, 11) << i;
}

TEST(Vector, OffsetHolderAllocator) {
  // The 4-byte holder leaves 8 bytes for the vector's other members; an ordinary 8-byte pointer
  // would not fit this size.
  static_assert(sizeof(ArenaVector<std::uint32_t>) == 12);
  const int liveBefore = Arena::live;
  {
    ArenaVector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 5; ++i) v.pushBack(i * 10);
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(Arena::live, liveBefore + 1);  // every smaller array was released
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(v[i], i * 10);
    ArenaVector<std::uint32_t> w;
    w = v;
    EXPECT_EQ(w.capacity(), 5u);
    EXPECT_EQ(w[4], 40u);
    ArenaVector<std::uint32_t> moved(std::move(w));  // copies: the block stays with its owner
    EXPECT_EQ(moved[4], 40u);
  }
  EXPECT_EQ(Arena::live, liveBefore);

  using ArenaString =
      Vexil::String::BasicStringT<char, Vexil::String::SimpleStrScheme<char, ArenaAllocator<char>>>;
  static_assert(sizeof(ArenaString) == 4);
  {
    ArenaString s("persistent");
    s.append(" text", 5);
    EXPECT_EQ(s.compare("persistent text"), 0);
    ArenaString t(s);
    // With this scheme a copy gets its own block, unlike the String elements tested above, which
    // share theirs.
    EXPECT_NE(t.c_str(), s.c_str());
    ArenaString u(std::move(s));
    EXPECT_EQ(u.compare("persistent text"), 0);
  }
  EXPECT_EQ(Arena::live, liveBefore);
}

// Two elements fill the capacity of 2, so the third push must allocate, and that is refused. The
// exception has to leave size, capacity and elements as they were.
TEST(Vector, FailedGrowthKeepsTheVector) {
  ArenaVector<std::uint32_t> v;
  v.pushBack(1);
  v.pushBack(2);
  Arena::failAfter = 0;
  try {
    v.pushBack(3);
    ADD_FAILURE() << "no exception";
  } catch (const ExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Could not grow vector");
  }
  EXPECT_THROW(v.reserve(100), ExceptionBase);
  // The setting is static, so it is restored at once; otherwise later arena tests would fail to
  // allocate.
  Arena::failAfter = -1;
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v.capacity(), 2u);
  EXPECT_EQ(v[0], 1u);
  EXPECT_EQ(v[1], 2u);
}

// Counts deletions per target.
struct Target {
  static inline std::vector<int> deleted;
  int id;
  explicit Target(int i) : id(i) {}
  virtual ~Target() { deleted.push_back(id); }
};
struct DerivedTarget : Target {
  using Target::Target;
  // Records the negative id before the base destructor records the positive one, so deleting
  // DerivedTarget(2) leaves -2, 2. A lone 2 would mean that the derived destructor was skipped.
  ~DerivedTarget() override { deleted.push_back(-id); }
};

// Null entries are passed over. If the moved-from vector kept its pointers, the ids would be
// recorded twice.
TEST(VectorPtr, OwnerDeletesEachNonNullTargetOnce) {
  Target::deleted.clear();
  {
    VectorPtr<Target, 1> v;
    v.pushBack(new Target(1));
    v.pushBack(nullptr);
    v.pushBack(new DerivedTarget(2));
    v.pushBack(nullptr);
    v.pushBack(new Target(3));
    VectorPtr<Target, 1> moved(std::move(v));  // the move hands over ownership
  }
  EXPECT_EQ(Target::deleted, (std::vector<int>{1, -2, 2, 3}));  // derived through the virtual destructor

  Target::deleted.clear();
  VectorPtr<Target, 1> v;
  v.pushBack(new Target(4));
  v.pushBack(new Target(5));
  v.pushBack(new Target(6));
  v.removeAt(1);
  EXPECT_EQ(Target::deleted, (std::vector<int>{5}));
  EXPECT_EQ(v.size(), 2u);
  v.clear();
  EXPECT_EQ(Target::deleted, (std::vector<int>{5, 4, 6}));
  EXPECT_EQ(v.size(), 0u);
  // Copying an owning vector is ruled out at compile time, as two owners would delete the same
  // targets.
  static_assert(!std::is_copy_constructible_v<VectorPtr<Target, 1>>);
  static_assert(std::is_copy_constructible_v<VectorPtr<Target, 0>>);
}

TEST(VectorPtr, PlainVectorDeletesNothing) {
  Target::deleted.clear();
  // These objects live on the stack and must not be deleted. Their own destructors run at the end
  // of the test, after the list has been checked.
  Target a(1), b(2);
  {
    VectorPtr<Target> v;
    v.pushBack(&a);
    v.pushBack(&b);
    VectorPtr<Target> copy(v);
    copy.removeAt(0);
    v.clear();
  }
  EXPECT_TRUE(Target::deleted.empty());
}

// search returns the position of a key or the place where it would go: 0 in an empty vector, and 1
// for 20 between 10 and 30. Removing an absent key changes nothing.
TEST(VectorSorted, InsertSearchRemove) {
  VectorSortedT<int, int> v;
  EXPECT_EQ(v.search(5), 0u);
  EXPECT_TRUE(v.insert(30));
  EXPECT_TRUE(v.insert(10));
  EXPECT_EQ(v.search(20), 1u);
  EXPECT_TRUE(v.insert(20));
  EXPECT_FALSE(v.insert(20));  // duplicate key refused
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], 20);
  EXPECT_EQ(v[2], 30);
  ASSERT_NE(v.find(30), nullptr);
  EXPECT_EQ(*v.find(30), 30);
  EXPECT_EQ(v.find(25), nullptr);
  v.remove(25);
  EXPECT_EQ(v.size(), 3u);
  v.remove(10);
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], 20);

  // The third argument permits equal keys. checkOrder must then accept the pair; a failed check
  // would throw and fail the test.
  VectorSortedT<int, int, 1> dup;
  EXPECT_TRUE(dup.insert(1));
  EXPECT_TRUE(dup.insert(1));
  EXPECT_EQ(dup.size(), 2u);
  dup.checkOrder();
}

// pushBack adds at the end without sorting, so two equal values break the strict order that holds
// when duplicates are not allowed. The expected text is the condition as spelled in the container,
// so renaming a variable there changes it.
TEST(VectorSorted, CheckOrderNamesItsExpression) {
  VectorSortedT<int, int> v;
  v.pushBack(2);
  v.pushBack(2);
  EXPECT_THAT(assertionText([&] { v.checkOrder(); }),
              HasSubstr("allowDuplicates ? objects[i] <= objects[i+1] : objects[i] < objects[i+1]"));
}

}  // namespace

}  // namespace vector_tests

// The standard and translated id map layouts: bytes, id hand-out before and
// after growth, states, free lists, validation and the range iterators.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "IdMapTestSupport.h"
#include "_OdbIdIterator.h"
#include "_OdbIdMap.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace flat_map_tests {

using namespace Vexil::Odb;
using IdMapTest::CapturingTracer;
using IdMapTest::TempDir;

namespace {

// The tests below that pass this as the size limit are the ones that run the map into its upper
// bound.
constexpr std::uint32_t kMaxSize = 0x100000;

// Zero is never a usable id, so current() returning 0 marks the end. The iterator is left
// exhausted, so a second pass needs a new one.
std::vector<std::uint32_t> drain(OdbIdIterator& it) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = it.current(); id; id = it.current()) {
    ids.push_back(id);
    it.next();
  }
  return ids;
}

// Copying through memcpy reads the field without requiring alignment or breaking the aliasing
// rules. The offset counts bytes from the start of the file, header included.
std::uint32_t u32At(const void* base, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, 4);
  return v;
}

// Creates a new map file in dir. Declare the TempDir before this object: locals are destroyed in
// reverse order, so the map goes before the directory that holds its file.
struct StandardMap {
  // sizeLimit: the size the file may grow to; 0 for the default.
  explicit StandardMap(const TempDir& dir, std::uint32_t firstId = ODB_GLOBAL_FIRST_ID, std::uint32_t sizeLimit = 0)
      : map(dir.str("s.gim"), firstId, 8, kMaxSize) {
    // The limit is set while the file is still closed, so it is already in place when open and
    // create run.
    if (sizeLimit) map.getMapFile()->setSizeLimit(sizeLimit);
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow. A failed open therefore does not stop the test.
    EXPECT_TRUE(map.open());
    EXPECT_TRUE(map.create());
  }
  OdbIdMapStandard map;
};

// Same set-up for the layout with 8-byte entries, an address followed by a master id. Its ids
// start at the local first id, so an id equals its entry index.
struct TranslatedMap {
  // sizeLimit: the size the file may grow to; 0 for the default.
  explicit TranslatedMap(const TempDir& dir, std::uint32_t sizeLimit = 0)
      : map(dir.str("t.lim"), ODB_LOCAL_FIRST_ID, 8, kMaxSize) {
    if (sizeLimit) map.getMapFile()->setSizeLimit(sizeLimit);
    EXPECT_TRUE(map.open());
    EXPECT_TRUE(map.create());
  }
  OdbIdMapTranslated map;
};

}  // namespace

TEST(StandardMap, NewFileLayout) {
  TempDir dir;
  StandardMap s(dir);
  const char* h = s.map.headerBytes();
  // One page holds the 68-byte header and (4096 - 68) / 4 = 1007 entries, indexes 0 to 1006.
  EXPECT_EQ(s.map.getSize(), 4096u);
  // The text has 15 characters, and the comparison covers 16 bytes so that the terminating zero is
  // checked too.
  EXPECT_EQ(std::memcmp(h + 8, "ODB ID MAP FILE\0", 16), 0);
  EXPECT_EQ(u32At(h, 24), 2u);  // version
  EXPECT_EQ(u32At(h, 28), 1u);  // firstAvailId
  EXPECT_EQ(u32At(h, 32), 0u);  // standard
  EXPECT_EQ(u32At(h, 68), 0u);  // entry 0 unused
  // A free entry stores 0x80000000 plus the index of the next free entry, so entry 1 leads to
  // entry 2.
  EXPECT_EQ(u32At(h, 68 + 4), 0x80000002u);
  EXPECT_EQ(u32At(h, 68 + 4 * 1005), 0x80000000u + 1006);
  EXPECT_EQ(u32At(h, 68 + 4 * 1006), 0x80000000u);  // end of the list
  EXPECT_EQ(s.map.lastId(), ODB_GLOBAL_FIRST_ID + 1006);
  EXPECT_TRUE(s.map.validate());
}

TEST(StandardMap, HandsOutIdsBeforeAndAfterGrowth) {
  TempDir dir;
  StandardMap s(dir);
  // 0x3EE is 1006, so this loop uses up every entry of the first page. ASSERT stops at the first
  // wrong id, since all later ones would be wrong too.
  for (std::uint32_t expected = 0x08000001; expected <= 0x080003EE; ++expected) {
    ASSERT_EQ(s.map.allocate(expected), expected);
  }
  EXPECT_EQ(s.map.getSize(), 4096u);
  // Index 0 is never handed out, so 0 in firstAvailId can stand for an empty free list.
  EXPECT_EQ(s.map.header()->firstAvailId, 0u);
  EXPECT_EQ(s.map.allocate(7), 0x080003EFu);  // index 1007: the first of the grown page
  // The file grows by one page on the allocation that finds the list empty, not on the one that
  // takes the last entry. Two pages hold (8192 - 68) / 4 = 2031 entries, so the last index is
  // 2030.
  EXPECT_EQ(s.map.getSize(), 8192u);
  EXPECT_EQ(s.map.lastId(), ODB_GLOBAL_FIRST_ID + 2030);
  EXPECT_EQ(s.map.allocate(7), 0x080003F0u);
  EXPECT_EQ(s.map.map(0x080003EF), 7u);
}

TEST(StandardMap, ReleasedIdComesBackDeletedNever) {
  TempDir dir;
  StandardMap s(dir);
  const std::uint32_t id = s.map.allocate(100);
  EXPECT_EQ(id, 0x08000001u);
  // A released entry goes back on the free list and is the next one handed out. A deleted or
  // reserved entry stays off the list, so its id is not given to another object.
  s.map.release(id);
  EXPECT_EQ(s.map.checkId(id), isFreeId);
  EXPECT_EQ(s.map.allocate(200), id);
  s.map.markDeleted(id);
  EXPECT_EQ(s.map.checkId(id), isDeletedId);
  // map() returns the raw entry. For a deleted id that is the id with the top bit set: 0x08000001
  // becomes 0x88000001.
  EXPECT_EQ(s.map.map(id), 0x88000001u);
  EXPECT_EQ(s.map.allocate(300), 0x08000002u);
  s.map.markReserved(id);
  EXPECT_EQ(s.map.checkId(id), isReservedId);
  EXPECT_EQ(s.map.allocate(400), 0x08000003u);
}

TEST(StandardMap, CheckIdStates) {
  TempDir dir;
  StandardMap s(dir);
  const std::uint32_t allocated = s.map.allocate(0x1234);
  // An entry that holds address 0 counts as reserved, so allocating with 0 is a way to reserve an
  // id.
  const std::uint32_t reserved = s.map.allocate(0);
  // The raw value is neither an address, a free link nor a deletion mark. It also overwrites the
  // free link of entry 16, so the list cannot be followed past that entry and nothing may be
  // allocated after this.
  s.map.setMap(0x08000010, 0x90000000);
  struct Case {
    std::uint32_t id;
    int state;
  } cases[] = {
      {ODB_GLOBAL_FIRST_ID, isInvalidId},      // the first id itself
      {0, isInvalidId},
      {allocated, isAllocatedId},
      {reserved, isReservedId},
      {0x08000005, isFreeId},
      {0x08000010, isInvalidId},               // malformed entry
      {s.map.lastId(), isFreeId},
      {s.map.lastId() + 1, isInvalidId},       // beyond the entries
      {0x0FFFFFFF, isInvalidId},
      {0x10000000, isInvalidId},
  };
  for (const Case& c : cases) EXPECT_EQ(s.map.checkId(c.id), c.state) << std::hex << c.id;
}

TEST(StandardMap, MarkDeletedOfAFreeIdAsserts) {
  TempDir dir;
  StandardMap s(dir);
  // A free entry is still a link in the free list. Marking it would overwrite that link, so an id
  // has to be handed out before it can be marked.
  EXPECT_THROW(s.map.markDeleted(0x08000001), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(s.map.markReserved(0x08000001), Vexil::Debug::ExAssertFailed);
}

TEST(StandardMap, FullMappingHandsOutNoId) {
  TempDir dir;
  StandardMap s(dir, ODB_GLOBAL_FIRST_ID, kMaxSize);
  // The tracer must exist before the loop, because the message comes from the last, failing
  // allocation.
  CapturingTracer tracer({"_OdbIdMap"});
  std::uint32_t handedOut = 0;
  while (s.map.allocate(1)) ++handedOut;
  EXPECT_EQ(s.map.getSize(), s.map.getMapFile()->getMappedSize());
  // Entry 0 is not handed out, so the count of ids equals the last index and not the number of
  // entries.
  EXPECT_EQ(handedOut, s.map.lastId() - ODB_GLOBAL_FIRST_ID);
  EXPECT_EQ(s.map.header()->firstAvailId, 0u);
  EXPECT_TRUE(tracer.has("Can't grow base file 4096"));
}

TEST(StandardMap, ReopenGivesTheSameMap) {
  TempDir dir;
  std::uint32_t a, b;
  {
    StandardMap s(dir);
    // With the two allocations that follow, 1502 ids are in use. That exceeds the 1006 of the
    // first page, so the reopened file has two pages.
    for (int i = 0; i < 1500; ++i) s.map.allocate(0x100 + i);
    a = s.map.allocate(0x42);
    b = s.map.allocate(0x43);
    s.map.markDeleted(b);
    // This id becomes the head of the free list, ahead of index 1503, and the order has to survive
    // the reopening.
    s.map.release(0x08000003);
    ASSERT_TRUE(s.map.getMapFile()->flush());
  }
  // There is no create() here: the map must come entirely from what the first one left on disk.
  OdbIdMapStandard map(dir.str("s.gim"), ODB_GLOBAL_FIRST_ID, 8, kMaxSize);
  ASSERT_TRUE(map.open());
  EXPECT_TRUE(map.validate());
  EXPECT_EQ(map.getSize(), 8192u);
  EXPECT_EQ(map.map(a), 0x42u);
  EXPECT_EQ(map.checkId(b), isDeletedId);
  EXPECT_EQ(map.allocate(9), 0x08000003u);  // the released id first
  EXPECT_EQ(map.allocate(9), b + 1);
}

TEST(StandardMap, RangeIterators) {
  TempDir dir;
  StandardMap s(dir);
  const char* h = s.map.headerBytes();
  {
    // One page: the first range stops at the last id.
    OdbStandartMapIdIterator it(&s.map, h, h + 4096);
    const auto ids = drain(it);
    // The range covers 1007 entries, but index 0 is skipped.
    ASSERT_EQ(ids.size(), 1006u);
    EXPECT_EQ(ids.front(), ODB_GLOBAL_FIRST_ID + 1);
    EXPECT_EQ(ids.back(), ODB_GLOBAL_FIRST_ID + 1006);
  }
  // The first 1006 calls empty the first page and the last one forces the growth. The pointer h is
  // used again afterwards, so the mapping must not move when the file grows.
  for (int i = 0; i < 1007; ++i) s.map.allocate(1);
  ASSERT_EQ(s.map.getSize(), 8192u);
  // from and to are byte offsets in the file, first and last are entry indexes. An entry belongs
  // to a range if it begins after from and no later than to, so adjoining ranges share no entry.
  // In the range 100 to 104, entry 8 begins at 68 + 32 = 100 and is left out, while entry 9 begins
  // at 104 and is listed.
  struct Range {
    std::uint32_t from, to, first, last;
  } ranges[] = {
      {0, 4096, 1, 1007},  // entry 1007 begins at offset 4096 and counts here
      {4096, 8192, 1008, 2030},
      {0, 68, 1, 0},       // the header alone: nothing
      {100, 104, 9, 9},    // the entry beginning at the end address
  };
  for (const Range& r : ranges) {
    OdbStandartMapIdIterator it(&s.map, h + r.from, h + r.to);
    const auto ids = drain(it);
    // A last below first marks an empty range. It has to be left here, because front() and back()
    // are undefined on an empty vector.
    if (r.last < r.first) {
      EXPECT_TRUE(ids.empty()) << r.from;
      continue;
    }
    ASSERT_EQ(ids.size(), r.last - r.first + 1) << r.from;
    EXPECT_EQ(ids.front(), ODB_GLOBAL_FIRST_ID + r.first);
    EXPECT_EQ(ids.back(), ODB_GLOBAL_FIRST_ID + r.last);
  }
  // The start must lie inside the file, so its end address is refused as a start although it is
  // accepted as an end. One byte more is refused as an end as well.
  EXPECT_THROW(OdbStandartMapIdIterator(&s.map, h + 8192, h + 8192), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(OdbStandartMapIdIterator(&s.map, h, h + 8193), Vexil::Debug::ExAssertFailed);
}

// Each case changes one header byte of a sound map. Version 1 still passes, because older maps
// must open before they can be converted.
TEST(IdMapValidation, RefusesDamagedHeaders) {
  struct Case {
    const char* what;
    void (*damage)(char* header);
    bool valid;
    const char* line;
  } cases[] = {
      {"sound", [](char*) {}, true, nullptr},
      {"version 1", [](char* h) { h[24] = 1; }, true, nullptr},
      {"version 3", [](char* h) { h[24] = 3; }, false, "Invalid version of Id Map %s "},
      {"signature", [](char* h) { h[10] = 'X'; }, false, "Invalid signature of Id Map %s "},
      {"base address", [](char* h) { h[0] = 0x10; }, false, "Invalid header of Id Map file %s "},
      {"size field", [](char* h) { h[5] = 0x20; }, false, "Invalid header of Id Map file %s "},
  };
  for (const Case& c : cases) {
    // Every case gets its own directory and map, so damage does not carry over to the next one.
    TempDir dir;
    StandardMap s(dir);
    CapturingTracer tracer({"_OdbIdMap"});
    // The bytes are changed in the mapped header itself, so validate() sees them without a flush.
    c.damage(s.map.headerBytes());
    EXPECT_EQ(s.map.validate(), c.valid) << c.what;
    if (c.line) {
      std::string expected = c.line;
      // The expected line is kept as a format string and the path is filled in here, as each case
      // has another directory.
      expected.replace(expected.find("%s"), 2, dir.path("s.gim"));
      EXPECT_TRUE(tracer.has(expected)) << c.what;
    }
  }
}

TEST(IdMapValidation, EmptyFileIsTooShort) {
  TempDir dir;
  CapturingTracer tracer({"_OdbIdMap"});
  OdbIdMapStandard map(dir.str("e.gim"), ODB_GLOBAL_FIRST_ID, 8, kMaxSize);
  // Opening a new path succeeds and leaves a file of 0 bytes. Without create() there is no header,
  // so the size is what validate() reports.
  ASSERT_TRUE(map.open());
  EXPECT_EQ(map.getSize(), 0u);
  EXPECT_FALSE(map.validate());
  EXPECT_TRUE(tracer.has("Invalid size of Id Map " + dir.path("e.gim") + " "));
}

TEST(TranslatedMap, HandsOutLocalIdsBeforeAndAfterGrowth) {
  TempDir dir;
  TranslatedMap t(dir);
  const char* h = t.map.headerBytes();
  EXPECT_EQ(u32At(h, 32), 3u);
  // (4096 - 68) / 8 is 503 with 4 bytes left over. Entry 503 begins at 68 + 8 * 503 = 4092 and
  // crosses the page boundary, so it becomes usable only after growth.
  EXPECT_EQ(t.map.entryCount(), 503u);
  EXPECT_EQ(u32At(h, 68 + 8 * 502), 0x80000000u);
  for (std::uint32_t id = 1; id <= 502; ++id) ASSERT_EQ(t.map.allocate(id * 16), id);
  EXPECT_EQ(t.map.getSize(), 4096u);
  EXPECT_EQ(t.map.allocate(5), 503u);
  EXPECT_EQ(t.map.getSize(), 8192u);
  EXPECT_EQ(t.map.entryCount(), 1015u);
  // The grown entries are listed in ascending order.
  EXPECT_EQ(t.map.allocate(5), 504u);
  EXPECT_EQ(u32At(h, 68 + 8 * 1014), 0x80000000u);
  EXPECT_EQ(t.map.map(502), 502u * 16);
}

TEST(TranslatedMap, MasterIds) {
  TempDir dir;
  TranslatedMap t(dir);
  const std::uint32_t id = t.map.allocate(0x500);
  EXPECT_EQ(t.map.getMaster(id), 0u);
  // The master id sits beside the address, so deleting the entry keeps the link while releasing it
  // clears the link. Otherwise the next owner of the id would inherit the old master.
  t.map.setMaster(id, 0x08000010);
  EXPECT_EQ(t.map.getMaster(id), 0x08000010u);
  t.map.markDeleted(id);
  EXPECT_EQ(t.map.checkId(id), isDeletedId);
  EXPECT_EQ(t.map.getMaster(id), 0x08000010u);  // kept
  // Reading the master of an index out of range gives 0, whereas map() on index 0 throws.
  EXPECT_EQ(t.map.getMaster(0), 0u);
  EXPECT_EQ(t.map.getMaster(t.map.lastId() + 1), 0u);
  EXPECT_THROW(t.map.setMaster(id + 1, 0x08000011), Vexil::Debug::ExAssertFailed);  // a free entry
  EXPECT_THROW(t.map.map(0), Vexil::Debug::ExAssertFailed);
  t.map.release(id);
  EXPECT_EQ(t.map.getMaster(id), 0u);
  EXPECT_EQ(t.map.allocate(1), id);
}

TEST(TranslatedMap, EnsureSizeLinksNewEntries) {
  TempDir dir;
  TranslatedMap t(dir, kMaxSize);
  EXPECT_TRUE(t.map.ensureSize(502));  // fits already
  EXPECT_EQ(t.map.getSize(), 4096u);
  // 68 + 8 * 1501 is 12076 bytes, which rounds up to three pages. The entries gained beyond 1500
  // are usable too.
  EXPECT_TRUE(t.map.ensureSize(1500));
  EXPECT_EQ(t.map.getSize(), 12288u);  // 68 + 8 x 1501 bytes, whole pages
  EXPECT_GE(t.map.lastId(), 1500u);
  // The new entries go in front of the old list: ids 1 to 502 are still free, yet 503 is now
  // first.
  EXPECT_EQ(t.map.header()->firstAvailId, 503u);
  // Entry 200000 would lie about 1.6 million bytes into the file, past the limit of 1048576. The
  // refused call leaves the size as it was.
  EXPECT_FALSE(t.map.ensureSize(200000));  // beyond the size limit
  EXPECT_EQ(t.map.getSize(), 12288u);
}

TEST(TranslatedMap, RebuildFreeList) {
  TempDir dir;
  TranslatedMap t(dir);
  // Using up all 502 ids empties the free list, so afterwards it holds just the entries released
  // below.
  for (std::uint32_t id = 1; id <= 502; ++id) t.map.allocate(0x1000 + id);
  t.map.release(4);
  t.map.release(2);
  t.map.release(1);
  t.map.markDeleted(5);
  t.map.setMap(6, 0);  // reserved
  t.map.setMap(7, 0x90000000);
  t.map.setMaster(6, 0x08000100);
  struct Case {
    bool freeDeleted, freeReserved;
    std::vector<std::uint32_t> list;
  } cases[] = {
      {false, false, {1, 2, 4}},
      {true, false, {1, 2, 4, 5}},
      {true, true, {1, 2, 4, 5, 6}},
  };
  // The cases share one map and build on each other: id 5, freed by the second case, is still free
  // in the third. Their order matters.
  for (const Case& c : cases) {
    ASSERT_TRUE(t.map.rebuildFreeList(c.freeDeleted, c.freeReserved));
    std::vector<std::uint32_t> list;
    // Subtracting 0x80000000 from a free entry gives the next index, and the last entry gives 0,
    // which ends the loop.
    for (std::uint32_t i = t.map.header()->firstAvailId; i; i = t.map.map(i) - 0x80000000) list.push_back(i);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(t.map.map(3), 0x1003u);
    // The malformed entry is neither deleted nor reserved, so no combination of the flags puts it
    // on the list.
    EXPECT_EQ(t.map.map(7), 0x90000000u);
  }
  // Freeing the reserved entry also removed the master id it was given above.
  EXPECT_EQ(t.map.getMaster(6), 0u);
}

TEST(TranslatedMap, RangeIterator) {
  TempDir dir;
  TranslatedMap t(dir);
  const char* h = t.map.headerBytes();
  OdbTranslatedMapIdIterator all(&t.map, h, h + 4096);
  const auto ids = drain(all);
  ASSERT_EQ(ids.size(), 502u);
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 502u);
  // The start lies in the middle of entry 10, so entry 11 is the first to begin after it. Entry 20
  // begins exactly at the end address and is included.
  OdbTranslatedMapIdIterator part(&t.map, h + 68 + 8 * 10 + 4, h + 68 + 8 * 20);
  EXPECT_EQ(drain(part), (std::vector<std::uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));

  OdbLocalIdIterator local(&t.map);
  EXPECT_EQ(drain(local).size(), 502u);
}

}  // namespace flat_map_tests

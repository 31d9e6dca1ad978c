// A mapped file past its first mapping: the mapping grows in place into the
// free arena slots after it, up to the file's size limit; grown pages are
// written and tracked like the others; the arena places growable files with
// room after them.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "_MapFile.h"

using namespace Vexil::Odb;

namespace map_file_growth_tests {

constexpr std::uint32_t kPage = 4096;
constexpr std::uint32_t kSlot = VIRTUAL_ALLOCATION_GRANULARITY;

// Counts first writes; runs inside the fault handler, so it only counts.
class CountingHandler : public MapFile::WriteAccessHandler {
public:
  bool onWriteAccess(MapFile*, void*, void*, std::uint32_t) override {
    ++faults;
    return true;
  }
  int faults = 0;
};

class MapFileGrowth : public ::testing::Test {
protected:
  void SetUp() override {
    fPath = fDir.file("data.odb");
    fFile = std::make_unique<MapFile>(Vexil::String::String(fPath.c_str()), 0, kSlot);
    fFile->setSizeLimit(8 * kSlot);
    fFile->setWriteAccessHandler(&fHandler);
    ASSERT_TRUE(fFile->open());
  }
  char* base() const { return static_cast<char*>(fFile->getBase()); }
  bool fileEqualsMemory() const {
    const auto bytes = OdbTest::readFile(fPath);
    return bytes.size() == fFile->getSize() && std::memcmp(bytes.data(), base(), bytes.size()) == 0;
  }

  OdbTest::TempDir fDir;
  std::string fPath;
  CountingHandler fHandler;
  std::unique_ptr<MapFile> fFile;
};


TEST_F(MapFileGrowth, GrowsInPlacePastItsFirstMappingUpToItsLimit) {
  char* const start = base();
  ASSERT_EQ(fFile->getMappedSize(), kSlot);
  ASSERT_TRUE(fFile->setSize(3 * kSlot + 1));
  EXPECT_EQ(base(), start);
  EXPECT_EQ(fFile->getSize(), 3 * kSlot + kPage);
  EXPECT_EQ(fFile->getMappedSize(), 4 * kSlot);

  // Grown pages are written by the next flush, then tracked as any page.
  std::memset(start + 2 * kSlot, 'g', kPage);
  std::memset(start + 3 * kSlot, 'h', kPage);
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory());
  fHandler.faults = 0;
  start[3 * kSlot + 7] = 'x';
  EXPECT_EQ(fHandler.faults, 1);
  EXPECT_TRUE(fFile->isDirtyPage(3 * kSlot / kPage));
  ASSERT_TRUE(fFile->flush());
  EXPECT_TRUE(fileEqualsMemory());

  // Up to the limit, not a page further.
  ASSERT_TRUE(fFile->setSize(8 * kSlot));
  EXPECT_EQ(fFile->getMappedSize(), 8 * kSlot);
  EXPECT_EQ(fFile->growthRoom(), 0u);
  EXPECT_FALSE(fFile->setSize(8 * kSlot + kPage));
  EXPECT_EQ(fFile->takeGrowthRefusal(), MapFile::kAtSizeLimit);
  EXPECT_EQ(fFile->takeGrowthRefusal(), MapFile::kGrowthAllowed);
  EXPECT_FALSE(fFile->growTo(std::uint64_t(1) << 32));
  EXPECT_EQ(fFile->getSize(), 8 * kSlot);
  EXPECT_EQ(base(), start);
  ASSERT_TRUE(fFile->flush());

  // Opened again, it is mapped whole.
  ASSERT_TRUE(fFile->close());
  ASSERT_TRUE(fFile->open()) << fFile->lastError();
  EXPECT_EQ(fFile->getSize(), 8 * kSlot);
  EXPECT_EQ(fFile->getMappedSize(), 8 * kSlot);
  EXPECT_EQ(base()[3 * kSlot + 7], 'x');
}

TEST_F(MapFileGrowth, StopsWhereAnotherRangeBeginsAndGoesOnOnceItIsGone) {
  ASSERT_TRUE(fFile->setSize(kSlot / 2));
  const ArenaAddr end = Arena::toAddr(base()) + fFile->getMappedSize();
  ASSERT_TRUE(Arena::slotsFree(end, kSlot)) << "placed without room after it";
  ASSERT_EQ(Arena::reserveSlots(end, kSlot), end);
  EXPECT_EQ(fFile->growthRoom(), kSlot / 2);
  EXPECT_FALSE(fFile->setSize(kSlot + kPage));
  EXPECT_EQ(fFile->takeGrowthRefusal(), MapFile::kNoAddressSpace);
  EXPECT_EQ(fFile->getSize(), kSlot / 2);
  EXPECT_EQ(fFile->getMappedSize(), kSlot);
  Arena::releaseSlots(end, kSlot);
  EXPECT_TRUE(fFile->setSize(kSlot + kPage));
  EXPECT_EQ(fFile->getMappedSize(), 2 * kSlot);
}

TEST(ArenaPlacement, GrowableRangesKeepRoomAfterThemAndTheirRecordedPlace) {
  const std::uint64_t kRoom = std::uint64_t(256) << 20;
  const ArenaAddr data = Arena::placeSlots(0, kSlot, 8);
  const ArenaAddr map = Arena::placeSlots(0, kSlot, 1);
  ASSERT_NE(data, 0u);
  ASSERT_NE(map, 0u);
  EXPECT_GE(Arena::freeAfter(data + kSlot), kRoom);
  EXPECT_GE(Arena::freeAfter(map + kSlot), kRoom / 8);
  // The place right after another range leaves that one no room: not taken.
  const ArenaAddr squeezed = Arena::placeSlots(data + kSlot, kSlot, 1);
  EXPECT_NE(squeezed, data + kSlot);
  Arena::releaseSlots(squeezed, kSlot);
  // A file opened again in the same arena goes back where it was.
  Arena::releaseSlots(map, kSlot);
  EXPECT_EQ(Arena::placeSlots(map, kSlot, 1), map);
  Arena::releaseSlots(map, kSlot);
  Arena::releaseSlots(data, kSlot);
}

}  // namespace map_file_growth_tests

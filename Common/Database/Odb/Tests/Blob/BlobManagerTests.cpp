// Blob ids, their folders and the blob map: the cell numbering, the paths,
// allocation and release through the free chains, growth of the cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "BlobTestSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_assert.h"

using namespace BlobTest;

namespace {

// Checks how blob ids are numbered, turned into paths, handed out and released. Ids are cells of a
// cube numbered shell by shell, called surfaces in the map, so a growing cube keeps the numbers it
// already gave out. The BlobIds tests need no storage, since they use static conversions. The
// BlobMap tests create and delete holders in a real storage and compare the map with the files on
// disk.
TEST(BlobIds, FirstCellsInOrder) {
  // Index 0 is the cell that stands for no blob. Indices 1 to 7 complete the cube of width 2, and
  // index 8 opens the next shell at (2,0,0).
  const OdbBlobId expected[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1},
                                {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {2, 0, 0}};
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(OdbBlobManager::index2id(i), expected[i]) << i;
    EXPECT_EQ(OdbBlobManager::id2index(expected[i]), i) << i;
  }
}

TEST(BlobIds, IndexRoundTripsOverTheWholeCube) {
  for (std::uint32_t w = 1; w <= 255; ++w) {
    // Each width adds the indices from cube(w - 1) up to cube(w). With all coordinates below w, no
    // id of a shell lies outside the cube of that width.
    for (std::uint32_t i = OdbBlobManager::cube(w - 1); i < OdbBlobManager::cube(w); ++i) {
      const OdbBlobId id = OdbBlobManager::index2id(i);
      ASSERT_LT(std::max({id.dir1, id.dir2, id.file}), w) << i;
      ASSERT_EQ(OdbBlobManager::id2index(id), i);
    }
  }
}

TEST(BlobIds, NumberAndPath) {
  const OdbBlobId id{0x01, 0x00, 0x1F};
  EXPECT_EQ(id.toUInt(), 0x01001Fu);
  EXPECT_TRUE(id.allocated());
  EXPECT_FALSE(OdbBlobId{}.allocated());
  // Each byte becomes two letters, high half first, with A for 0 and P for 15: 0x1F gives BP and
  // 0xFE gives PO.
  EXPECT_STREQ(OdbBlobManager::relativeBlobPath(id).c_str(), "AB/AA/BP");
  EXPECT_STREQ(OdbBlobManager::relativeBlobPath(OdbBlobId{0xFE, 0x10, 0x00}).c_str(), "PO/BA/AA");
}

}  // namespace

namespace {

class BlobMap : public BlobStorageTest {};

TEST_F(BlobMap, FirstBlobOfANewStorage) {
  EXPECT_EQ(manager().width(), 0);
  BlobHolder* h = holder();
  EXPECT_EQ(h->fBlob.getId(), (OdbBlobId{1, 0, 0}));
  EXPECT_EQ(h->fBlob.getSize(), 0u);
  // The width goes from 0 straight to 2, because a cube of width 1 holds just the unusable cell 0.
  EXPECT_EQ(manager().width(), 2);
  EXPECT_EQ(manager().firstFreeSurface(), 1);
  const std::string file = dir.file("BLOBS/AB/AA/AA");
  EXPECT_STREQ(h->fBlob.getFileName().c_str(), file.c_str());
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir.file("BLOBS/AB/AA")).permissions() & fs::perms::all, fs::perms::owner_all);
  storage->commit();
}

TEST_F(BlobMap, SurfacesFillInIndexOrderAndTheCubeGrowsByOne) {
  std::vector<BlobHolder*> holders;
  for (std::uint32_t i = 1; i <= 7; ++i) {
    holders.push_back(holder());
    EXPECT_EQ(holders.back()->fBlob.getId(), OdbBlobManager::index2id(i));
  }
  // Zero means that no surface has a free cell. The seven usable cells of width 2 are taken, so
  // the eighth blob has to widen the cube.
  EXPECT_EQ(manager().firstFreeSurface(), 0);
  EXPECT_EQ(manager().surface(1).usedBlobsCount, 7u);
  BlobHolder* eighth = holder();
  EXPECT_EQ(eighth->fBlob.getId(), (OdbBlobId{2, 0, 0}));
  EXPECT_EQ(manager().width(), 3);
  EXPECT_EQ(manager().firstFreeSurface(), 2);
  storage->commit();
  EXPECT_EQ(manager().checkBlobsIntegrity(true, true), 0);

  // A freed id of surface 1 is the next one handed out, and surface 1 is
  // used again before surface 2.
  delete holders[1];  // (1,1,0)
  // The id and the file are released by the commit, not by the delete itself.
  storage->commit();
  EXPECT_EQ(manager().firstFreeSurface(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("BLOBS/AB/AB/AA")));
  EXPECT_EQ(holder()->fBlob.getId(), (OdbBlobId{1, 1, 0}));
  EXPECT_EQ(manager().firstFreeSurface(), 2);
  storage->commit();
  EXPECT_EQ(manager().checkBlobsIntegrity(true, true), 0);
}

TEST_F(BlobMap, TheWidthLimitRefusesAllocation) {
  // A control block that claims a full cube of width 255 (the surface table
  // is the only part growth looks at before the limit).
  BlobControlBlockImage& cb = storage->imp()->header()->blobControlBlock;
  // The table has 255 entries of 8 bytes. With no free surface the allocation must try to grow,
  // and it meets the limit before it needs the map cells that this block lacks.
  void* surfaces = storage->allocateRawData(255 * 8);
  cb.blobArray.set(storage->allocateRawData(8));
  cb.surfaceChains.set(surfaces);
  cb.width = 255;
  cb.firstFreeSurface = 0;
  try {
    holder();
    FAIL() << "allocation succeeded";
  } catch (const OdbExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Can't allocate more blobs. Limit exceed.");
  }
  // The invented control block lives in storage pages, so the rollback removes it. It must not be
  // committed.
  storage->rollback();
  EXPECT_EQ(manager().width(), 0);
}

TEST_F(BlobMap, TheFullCheckComparesEveryFileWithTheMap) {
  BlobHolder* a = holder();
  BlobHolder* b = holder();
  writeAt(a->fBlob, 0, pattern(100, 1));
  storage->commit();
  EXPECT_EQ(manager().checkBlobsIntegrity(true, true), 0);

  // Behind the map's back: a file of another size and a stray file.
  std::filesystem::resize_file(b->fBlob.getFileName().c_str(), 5);
  { std::ofstream stray(dir.file("BLOBS/AB/AA/AB")); }
  Vexil::Testing::CapturingTracer tracer({"_OdbBlobManager"});
  // Two mismatches are counted, one for each file. The first is b at (1,1,0), whose number
  // 0x010100 appears in the trace as 10100. The stray file's path belongs to (1,0,1), which was
  // not handed out.
  EXPECT_EQ(manager().checkBlobsIntegrity(true, true), 2);
  EXPECT_TRUE(tracer.hasLineStarting("CHK: Blob (id=10100) size=0 not corresponding with file size=5."));
  EXPECT_TRUE(tracer.hasLineStarting("CHK: Find unnecessary blob file " + dir.file("BLOBS/AB/AA/AB")));
  // The commit's check looks only at blobs the transaction changed.
  EXPECT_EQ(manager().checkBlobsIntegrity(true, false), 0);
  // Switched off, nothing is checked.
  storage->imp()->setBlobIntegrityChecks(false);
  EXPECT_EQ(manager().checkBlobsIntegrity(false, true), 0);
}

TEST_F(BlobMap, ACommitOverAChangedBlobWhoseFileDisagreesFails) {
  BlobHolder* a = holder();
  storage->commit();
  writeAt(a->fBlob, 0, pattern(10, 1));
  std::filesystem::resize_file(a->fBlob.getFileName().c_str(), 3);
  // The map says 10 bytes and the file has 3. The commit fails early enough that the rollback can
  // still return both to the committed size of 0.
  EXPECT_THROW(storage->commit(), Vexil::Debug::ExAssertFailed);
  storage->rollback();
  EXPECT_EQ(a->fBlob.getSize(), 0u);
  EXPECT_EQ(std::filesystem::file_size(a->fBlob.getFileName().c_str()), 0u);
}

}  // namespace

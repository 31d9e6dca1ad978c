/*
 * Exercises the heap inside a mapped storage file: allocating, freeing, resizing, finding blocks,
 * moving the page map and reopening at another base. The fixture opens a fresh file and writes its
 * header, then the tests change the heap through alloc, release and reallocateBlock. After most
 * changes checkHeap reads the whole file again from its block headers and compares that with the
 * page map, the free chain and the piece chains. Errors the heap reports arrive in raise, whose
 * answer decides how the failing call ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "TestSupport.h"
#include "_MapFile.h"
#include "_OdbException.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageHeap.h"
#include "_assert.h"

using namespace Vexil::Odb;
using Vexil::Debug::ExAssertFailed;

namespace heap_tests {

// Owns the file and the heap on it. A test that calls openFile again must then create the header
// or attach to the existing one before it uses the heap.
class HeapTest : public ::testing::Test {
protected:
  void SetUp() override {
    openFile(4u << 20);
    ASSERT_TRUE(fHeap->createHeader(true));
  }

  // sizeLimit: the size the file may grow to; 0 for the default.
  void openFile(std::uint32_t maxFileSize, std::uint32_t sizeLimit = 0) {
    // The heap was built on the old file, so it goes before that file is replaced.
    fHeap.reset();
    fFile = std::make_unique<MapFile>(Vexil::String::String(fDir.file("heap.odb")), 0, maxFileSize);
    if (sizeLimit) fFile->setSizeLimit(sizeLimit);
    ASSERT_TRUE(fFile->open());
    fHeap = std::make_unique<OdbStorageHeap>(*fFile);
    fHeap->setErrorRaiser(this, &HeapTest::raise);
  }
  // Keeps the code and message for the test to compare. With an answer of 1 the failing call gives
  // up and returns; with 0 it ends in ExAssertFailed.
  static int raise(void* user, int code, const char* message) {
    auto* self = static_cast<HeapTest*>(user);
    self->fCodes.push_back(code);
    self->fMessages.push_back(message);
    return self->fAnswer;
  }

  OdbStorageHeader* header() const { return fHeap->header(); }
  char* base() const { return reinterpret_cast<char*>(fHeap->header()); }
  std::uint32_t offsetOf(const void* p) const { return fHeap->offsetOf(p); }
  BlockHdr* at(std::uint32_t offset) const { return reinterpret_cast<BlockHdr*>(base() + offset); }
  // A block comes from allocateBlock still marked scFreeBlock. The class id set here makes it
  // count as used in walk and checkHeap. Null is passed through, as for a request of 0 bytes.
  BlockHdr* alloc(std::uint32_t n) {
    BlockHdr* bp = fHeap->allocateBlock(n);
    if (bp) bp->cid = scRawDataCid;
    return bp;
  }
  void release(BlockHdr* bp) { fHeap->freeHeapBlock(OdbStorageHeap::body(bp)); }

  using WalkEntry = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>;
  // Entries hold offsets instead of pointers, so lists taken before and after a move of the base
  // can be compared.
  std::vector<WalkEntry> walk() {
    std::vector<WalkEntry> blocks;
    for (BlockHdr* bp = fHeap->firstObject(); bp; bp = fHeap->nextObject(bp))
      blocks.emplace_back(offsetOf(bp), bp->cid, bp->size);
    return blocks;
  }

  // The chain is a ring linked by file offsets, so the walk ends when it is back at the head; a
  // single block links to itself. The cap on the length ends the walk if damage keeps it from
  // returning to the head.
  std::vector<std::uint32_t> freeChain() {
    std::vector<std::uint32_t> chain;
    BlockHdr* head = header()->freeBlockChainHead.get();
    if (!head) return chain;
    auto* fb = reinterpret_cast<FreeBlockHdr*>(head);
    do {
      chain.push_back(offsetOf(fb));
      auto* next = reinterpret_cast<FreeBlockHdr*>(base() + fb->next);
      EXPECT_EQ(next->prev, offsetOf(fb));
      fb = next;
    } while (reinterpret_cast<BlockHdr*>(fb) != head && chain.size() < 100000);
    return chain;
  }

  // Every rule of the heap: block sizes tile the file, page-map bits mark
  // exactly the continuation pages, free big blocks are never adjacent and
  // form the address-ordered chain, the roving block is in the chain.
  void checkHeap() {
    std::vector<std::uint32_t> freeBig;
    std::uint32_t offset = ODB_STORAGE_HEADER_RESERVE_SIZE;
    bool previousFreeBig = false;
    while (offset < header()->fileSize) {
      BlockHdr* bp = at(offset);
      const std::uint32_t g = OdbStorageHeap::grossSize(bp);
      // 16 bytes is the smallest class. The check also guarantees progress, since a size of 0
      // would keep the loop at one offset.
      ASSERT_GE(g, 16u) << "at " << offset;
      const std::uint32_t page = offset / heapPageSize;
      EXPECT_FALSE(fHeap->isContinuationPage(page)) << "first page marked at " << offset;
      if (g > 256) {
        ASSERT_EQ(offset % heapPageSize, 0u);
        // The first page of a block stays unmarked. A 1536-byte block, for example, has its second
        // and third pages marked.
        for (std::uint32_t p = 1; p < g / heapPageSize; ++p)
          EXPECT_TRUE(fHeap->isContinuationPage(page + p)) << "block " << offset << " page " << p;
        const bool isFree = bp->cid == scFreeBlock;
        if (isFree) {
          EXPECT_FALSE(previousFreeBig) << "adjacent free blocks at " << offset;
          freeBig.push_back(offset);
        }
        previousFreeBig = isFree;
        offset += g;
      } else {
        previousFreeBig = false;
        const std::uint32_t pageEnd = (page + 1) * heapPageSize;
        // Pieces of one size fill a page, and the step skips the slack when no further piece fits.
        // With 24-byte pieces the one at 480 is the last: 480 + 48 is past 512, so the walk goes
        // to the next page.
        offset = offset + 2 * g > pageEnd ? pageEnd : offset + g;
      }
    }
    // Landing exactly on the file size shows that the blocks leave no gap and do not overrun the
    // end.
    ASSERT_EQ(offset, header()->fileSize);
    const auto chain = freeChain();
    // The file was walked by rising offset, so equality proves both that no free block is absent
    // from the chain and that the chain is in address order.
    EXPECT_EQ(chain, freeBig);
    if (chain.empty()) {
      EXPECT_EQ(fHeap->currentFreeBlock(), nullptr);
      EXPECT_FALSE(header()->freeBlockChainTrail);
    } else {
      EXPECT_EQ(offsetOf(header()->freeBlockChainTrail.get()), chain.back());
      EXPECT_NE(std::find(chain.begin(), chain.end(), offsetOf(fHeap->currentFreeBlock())), chain.end());
    }
    for (int c = 0; c < kPieceChainCount; ++c) {
      std::uint32_t steps = 0;
      // Unlike the ring of big blocks, a piece chain ends at a next of 0. The step limit stops a
      // chain that loops.
      for (BlockHdr* piece = header()->pieceChains[c].get(); piece && steps < 10000; ++steps) {
        EXPECT_EQ(piece->cid, scFreeBlock);
        // A free piece stores its gross size, while a used one stores the requested size.
        EXPECT_EQ(OdbStorageHeap::grossSize(piece), piece->size);
        const std::uint32_t next = reinterpret_cast<FreeBlockHdr*>(piece)->next;
        piece = next ? at(next) : nullptr;
      }
    }
  }

  // Members are destroyed in reverse order: the heap first, then the mapped file, and the folder
  // last.
  OdbTest::TempDir fDir;
  std::unique_ptr<MapFile> fFile;
  std::unique_ptr<OdbStorageHeap> fHeap;
  std::vector<int> fCodes;
  std::vector<std::string> fMessages;
  int fAnswer = 1;
};

}  // namespace heap_tests
using namespace heap_tests;

TEST_F(HeapTest, NewDataFileHasHeaderPageMapAndOneFreeBlock) {
  // The flush writes the mapped pages out, so the size is checked on the file itself.
  ASSERT_TRUE(fFile->flush());
  EXPECT_EQ(OdbTest::readFile(fDir.file("heap.odb")).size(), 20480u);
  const OdbStorageHeader* h = header();
  EXPECT_EQ(h->fileSize, 20480u);
  EXPECT_EQ(h->baseAddress, Arena::toAddr(h));
  EXPECT_EQ(std::memcmp(h->Signature, "\x12\x34ODB_SIGNATURE", 16), 0);
  EXPECT_EQ(h->formatVersion, kOdbFormatVersion);
  EXPECT_EQ(h->reserved26, 1);
  EXPECT_EQ(h->reserved28, 1u);
  EXPECT_EQ(h->slave, 1u);
  EXPECT_EQ(h->blobLogFlag, 1);
  EXPECT_TRUE(fHeap->checkHeader());

  // The map's block starts at 512 and its body follows an 8-byte header. 504 + 8 fills exactly one
  // 512-byte page.
  EXPECT_EQ(offsetOf(h->pageMap.get()), 520u);
  EXPECT_EQ(at(512)->cid, scPageMapCid);
  EXPECT_EQ(at(512)->size, 504u);
  EXPECT_EQ(offsetOf(h->freeBlockChainHead.get()), 1024u);
  EXPECT_EQ(h->freeBlockChainTrail.fAddr, h->freeBlockChainHead.fAddr);
  EXPECT_EQ(fHeap->currentFreeBlock(), at(1024));
  EXPECT_EQ(at(1024)->cid, scFreeBlock);
  // A free block's size includes its header: 20480 - 1024 = 19456.
  EXPECT_EQ(at(1024)->size, 19456u);
  EXPECT_EQ(walk(), (std::vector<WalkEntry>{{512, scPageMapCid, 504}}));
  checkHeap();
}

// The gross size is the payload plus the 8-byte header, rounded up to a class. So 160 gives 168
// exactly and 161 jumps to 256. Above 256 whole pages are used: 249 + 8 = 257 takes 512 bytes, and
// 1017 + 8 = 1025 takes 1536.
TEST_F(HeapTest, RequestSizesLandInTheirClasses) {
  const struct {
    std::uint32_t payload;
    std::uint32_t gross;
  } cases[] = {{1, 16},   {8, 16},    {9, 24},    {16, 24},   {88, 96},    {120, 128},  {160, 168},
               {161, 256}, {248, 256}, {249, 512}, {504, 512}, {505, 1024}, {1017, 1536}, {5000, 5120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    BlockHdr* bp = alloc(c.payload);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->size, c.payload);
    EXPECT_EQ(OdbStorageHeap::grossSize(bp), c.gross);
    EXPECT_EQ(OdbStorageHeap::grossSizeFor(c.payload), c.gross);
    if (c.gross > 256) {
      EXPECT_EQ(offsetOf(bp) % heapPageSize, 0u);
    }
    auto* last = static_cast<char*>(OdbStorageHeap::body(bp)) + c.payload - 1;
    EXPECT_EQ(fHeap->findBlock(last), bp);
    checkHeap();
  }
  // Pieces of one class are carved from one page and handed out in order.
  BlockHdr* a = alloc(30);
  BlockHdr* b = alloc(30);
  // 30 + 8 = 38 rounds up to the 40-byte class.
  EXPECT_EQ(offsetOf(b), offsetOf(a) + 40);
  EXPECT_EQ(fHeap->allocateBlock(0), nullptr);
}

TEST_F(HeapTest, FreeingMergesWithFreeNeighboursAndMovesTheTrail) {
  BlockHdr* a = alloc(1000);
  BlockHdr* b = alloc(1000);
  BlockHdr* c = alloc(1000);
  BlockHdr* d = alloc(1000);
  const std::uint32_t aOffset = offsetOf(a);
  release(a);
  release(c);
  checkHeap();
  // Each block takes 1024 bytes. The entries are a, c and the trail; b and d, still in use, keep
  // them apart.
  EXPECT_EQ(freeChain().size(), 3u);
  release(b);
  checkHeap();
  EXPECT_EQ(fHeap->currentFreeBlock(), at(aOffset));
  // Freeing b closes the gap, so a, b and c become one block of 3 * 1024 bytes.
  EXPECT_EQ(at(aOffset)->size, 3072u);
  EXPECT_EQ(freeChain().size(), 2u);

  release(d);  // joins the merged block and the trail behind it
  checkHeap();
  EXPECT_EQ(freeChain(), std::vector<std::uint32_t>{aOffset});
  EXPECT_EQ(header()->freeBlockChainTrail.get(), at(aOffset));
  EXPECT_EQ(at(aOffset)->size, header()->fileSize - aOffset);
}

TEST_F(HeapTest, FreeingABlockInsideAFreeBlockRaisesCodeOne) {
  BlockHdr* a = alloc(1000);
  BlockHdr* b = alloc(1000);
  alloc(1000);
  release(a);
  const std::uint32_t aSize = a->size;
  // a's real size is 1024. With 2048 it reaches over b, which is what the release has to notice.
  a->size = aSize + 1024;  // damage: the free block now claims b
  release(b);
  ASSERT_EQ(fCodes, std::vector<int>{1});
  EXPECT_EQ(fMessages[0], "Illegal pointer! Block already included in another free block");
  EXPECT_EQ(b->cid, scRawDataCid);  // the free was abandoned
  // The size is repaired before checkHeap, whose walk would otherwise step over b.
  a->size = aSize;
  checkHeap();
  fAnswer = 0;
  a->size = aSize + 1024;
  EXPECT_THROW(release(b), ExAssertFailed);
  a->size = aSize;
}

TEST_F(HeapTest, ReallocateCases) {
  // Same gross size: kept, the grown bytes cleared.
  BlockHdr* same = alloc(300);
  // Fills the whole 504-byte capacity, past the 300 bytes requested, so that any byte the resize
  // fails to clear shows up.
  std::memset(OdbStorageHeap::body(same), 0xEE, 504);
  EXPECT_EQ(fHeap->reallocateBlock(same, 400), same);
  EXPECT_EQ(same->size, 400u);
  auto* bytes = static_cast<unsigned char*>(OdbStorageHeap::body(same));
  EXPECT_EQ(bytes[299], 0xEE);
  for (int i = 300; i < 400; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // Shrinking a big block keeps it and frees the tail.
  BlockHdr* big = alloc(2000);
  alloc(10);  // a used page after it, so the tail stays apart
  EXPECT_EQ(fHeap->reallocateBlock(big, 700), big);
  // 2000 takes 2048 bytes and 700 takes 1024, so the second half becomes the free tail.
  EXPECT_EQ(OdbStorageHeap::grossSize(big), 1024u);
  EXPECT_EQ(at(offsetOf(big) + 1024)->cid, scFreeBlock);
  EXPECT_EQ(at(offsetOf(big) + 1024)->size, 1024u);
  checkHeap();

  // A small piece always moves to another class, keeping cid and content.
  BlockHdr* piece = alloc(10);
  std::memcpy(OdbStorageHeap::body(piece), "0123456789", 10);
  BlockHdr* moved = fHeap->reallocateBlock(piece, 40);
  EXPECT_NE(moved, piece);
  EXPECT_EQ(moved->cid, scRawDataCid);
  EXPECT_EQ(std::memcmp(OdbStorageHeap::body(moved), "0123456789", 10), 0);
  // The old piece was of the 24-byte class (10 + 8 = 18), and once freed it heads that class's
  // chain.
  EXPECT_EQ(header()->pieceChains[OdbStorageHeap::chainNoFor(24)].get(), piece);
  checkHeap();

  // n = 0 frees; a null block gives a zeroed new one.
  EXPECT_EQ(fHeap->reallocateBlock(moved, 0), nullptr);
  BlockHdr* fresh = fHeap->reallocateBlock(nullptr, 64);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->cid, scFreeBlock);  // the caller gives it its class
  fresh->cid = scRawDataCid;
  EXPECT_EQ(static_cast<unsigned char*>(OdbStorageHeap::body(fresh))[63], 0);
  EXPECT_THROW(fHeap->reallocateBlock(at(offsetOf(big) + 1024), 50), ExAssertFailed);  // a free block
  checkHeap();
}

TEST_F(HeapTest, ReallocateGrowsInPlaceIntoAFreeNeighbour) {
  BlockHdr* a = alloc(1000);
  BlockHdr* b = alloc(1000);
  BlockHdr* c = alloc(2000);
  BlockHdr* d = alloc(1000);
  // Keeps d apart from the trail, so d stays a free block of its own.
  alloc(1000);
  release(b);
  release(d);
  const auto chainBefore = freeChain().size();
  // Exactly the neighbour's size: the neighbour leaves the chain.
  EXPECT_EQ(fHeap->reallocateBlock(a, 2000), a);
  // a needs 2048 bytes for 2000, which is its own 1024 plus all of b.
  EXPECT_EQ(freeChain().size(), chainBefore - 1);
  checkHeap();
  // Part of the neighbour: the rest stays in the chain.
  EXPECT_EQ(fHeap->reallocateBlock(c, 2500), c);
  EXPECT_EQ(freeChain().size(), chainBefore - 1);
  EXPECT_EQ(at(offsetOf(c) + 2560)->cid, scFreeBlock);
  // c grows from 2048 to 2560 bytes and takes 512 of d's 1024. The chain keeps its length because
  // the rest of d takes d's place.
  EXPECT_EQ(at(offsetOf(c) + 2560)->size, 512u);
  checkHeap();
  // A used neighbour: the block moves.
  BlockHdr* e = fHeap->reallocateBlock(a, 5000);
  EXPECT_NE(e, a);
  checkHeap();
}

// A free piece carries the same class id as a free big block, so the id alone does not show that a
// neighbour can be absorbed. Growing to 510 would need the whole next page, which is divided into
// 32 pieces of 16 bytes.
TEST_F(HeapTest, ReallocateNeverGrowsIntoAFreePiece) {
  BlockHdr* a = alloc(300);  // one heap page
  BlockHdr* piece = alloc(1);  // the next page becomes 16-byte pieces
  ASSERT_EQ(offsetOf(piece), offsetOf(a) + 512);
  release(piece);  // a free piece (cid 0, size 16) right after a
  BlockHdr* grown = fHeap->reallocateBlock(a, 510);
  EXPECT_NE(grown, a);
  EXPECT_EQ(piece->cid, scFreeBlock);
  EXPECT_EQ(piece->size, 16u);
  EXPECT_EQ(header()->pieceChains[0].get(), piece);
  checkHeap();
}

TEST_F(HeapTest, ReallocateThatCannotGrowSaysTheFileIsFull) {
  openFile(1u << 20, 1u << 20);
  ASSERT_TRUE(fHeap->createHeader(false));
  BlockHdr* a = alloc(1000);
  // One size is twice the file's limit and the other lies below it; both must be refused.
  for (std::uint32_t size : {2u << 20, (1u << 20) - 4096}) {
    try {
      fHeap->reallocateBlock(a, size);
      FAIL() << "no exception";
    } catch (const OdbStorageFullError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(fDir.file("heap.odb") + " is full"), std::string::npos) << text;
    }
  }
  // Here a lack of room is told by null, where reallocateBlock throws.
  EXPECT_EQ(fHeap->allocateBlock(2u << 20), nullptr);
  // A failed resize leaves the block and its recorded size as they were.
  EXPECT_EQ(a->size, 1000u);
  checkHeap();
}

TEST_F(HeapTest, FindBlockResolvesAnyAddressAndRefusesBadOnes) {
  BlockHdr* object = alloc(4000);
  auto* body = static_cast<char*>(OdbStorageHeap::body(object));
  // The block spans eight pages. Body offset 511 already lies on the second one because of the
  // 8-byte header, so the search has to go back over continuation pages to the start.
  for (std::uint32_t i : {0u, 511u, 512u, 2048u, 3999u}) EXPECT_EQ(fHeap->findBlock(body + i), object) << i;

  BlockHdr* piece = alloc(16);  // 24-byte class: 21 pieces, 8 bytes of slack
  char* pageStart = base() + offsetOf(piece) / heapPageSize * heapPageSize;
  // Offset 483 lies inside the last of the 21 pieces, which starts at 480. Offset 506 below is
  // past 504, where the pieces end.
  EXPECT_EQ(fHeap->findBlock(pageStart + 24 * 20 + 3), at(offsetOf(pageStart) + 24 * 20));
  EXPECT_EQ(fHeap->findBlock(pageStart + 506), nullptr);
  EXPECT_EQ(fCodes, std::vector<int>{2});
  EXPECT_EQ(fMessages.back(), "Illegal pointer. Slack of disintegrated page");

  EXPECT_EQ(fHeap->findObjectHeader(header()->pageMap.get()), nullptr);
  EXPECT_EQ(fHeap->findObjectHeader(fHeap->currentFreeBlock()), nullptr);
  // The page map and the free block are no objects, and the two lookups add two more reports.
  EXPECT_EQ(fCodes.size(), 3u);
  // Offset 100 is inside the file header, and this throws even though the answer is still 1.
  EXPECT_THROW(fHeap->findBlock(base() + 100), ExAssertFailed);
  fAnswer = 0;
  EXPECT_THROW(fHeap->findBlock(pageStart + 506), ExAssertFailed);
}

TEST_F(HeapTest, GrowthPastThePageMapMovesIt) {
  openFile(16u << 20);
  ASSERT_TRUE(fHeap->createHeader(true));
  BlockHdr* small = alloc(100);
  // The first map's 504 bytes hold at most 4032 page bits, enough for 2,064,384 bytes. A block of
  // 3 MiB therefore needs a larger map.
  BlockHdr* huge = alloc(3u << 20);
  ASSERT_NE(huge, nullptr);
  EXPECT_GT(fHeap->pageMapCapacity(), OdbStorageHeap::calculatePageMapSize(header()->fileSize));
  EXPECT_NE(offsetOf(header()->pageMap.get()), 520u);
  EXPECT_EQ(at(512)->cid, scFreeBlock);  // the old map went back to the heap
  // 1.5 MiB into the body, some 3072 pages from the block's start, so the lookup depends on the
  // marks in the moved map.
  auto* middle = static_cast<char*>(OdbStorageHeap::body(huge)) + (3u << 19);
  EXPECT_EQ(fHeap->findBlock(middle), huge);
  EXPECT_EQ(fHeap->findBlock(OdbStorageHeap::body(small)), small);
  checkHeap();
}

TEST_F(HeapTest, ReopenAtAnOccupiedBaseRelocatesAndWalksTheSame) {
  BlockHdr* root = alloc(200);
  header()->systemRoot.set(OdbStorageHeap::body(root));
  // Offsets are remembered because pointers into the mapping are no longer valid after the close.
  const std::uint32_t rootOffset = offsetOf(OdbStorageHeap::body(root));
  std::vector<BlockHdr*> kept;
  for (std::uint32_t n : {1u, 40u, 300u, 2000u, 17u, 700u}) kept.push_back(alloc(n));
  release(kept[1]);
  release(kept[3]);
  checkHeap();
  const auto walkBefore = walk();
  // The next free 16-byte piece. The first small allocation after the reopen must return this one,
  // which shows that the piece chains survived the move.
  const std::uint32_t nextPiece = offsetOf(header()->pieceChains[0].get());
  const ArenaAddr oldBase = header()->baseAddress;
  const std::uint32_t mapped = fFile->getMappedSize();
  ASSERT_TRUE(fFile->flush());
  ASSERT_TRUE(fFile->close());

  // Taking the old range forces the file to be mapped at another base.
  ASSERT_EQ(Arena::reserveSlots(oldBase, mapped), oldBase);
  openFile(4u << 20);
  fHeap->attach();
  EXPECT_NE(Arena::toAddr(header()), oldBase);
  EXPECT_TRUE(fHeap->checkHeader());
  // The header still carries the old base. It has to be relocated before its pointers are followed
  // by the walk and the allocations below.
  fHeap->relocateHeader();
  EXPECT_EQ(header()->baseAddress, Arena::toAddr(header()));
  EXPECT_EQ(walk(), walkBefore);
  EXPECT_EQ(offsetOf(header()->systemRoot.get()), rootOffset);
  checkHeap();
  EXPECT_EQ(offsetOf(alloc(1)), nextPiece);
  alloc(3000);
  checkHeap();
  // The arena outlives this test, so the blocking range is given back.
  Arena::releaseSlots(oldBase, mapped);
}

TEST_F(HeapTest, HeaderChecksRefuseOtherFormats) {
  EXPECT_TRUE(fHeap->checkHeader());
  header()->formatVersion = 4;
  EXPECT_FALSE(fHeap->checkHeader());
  // A version above the current one is refused like one below it, so the check asks for equality
  // and not for a minimum.
  header()->formatVersion = 6;
  EXPECT_FALSE(fHeap->checkHeader());
  // Restored so that the signature alone causes the last refusal.
  header()->formatVersion = kOdbFormatVersion;
  header()->Signature[3] = 'X';
  EXPECT_FALSE(fHeap->checkHeader());
}

TEST_F(HeapTest, DamagedFreeChainWalkIsBounded) {
  BlockHdr* a = alloc(1000);
  BlockHdr* b = alloc(1000);
  BlockHdr* c = alloc(1000);
  BlockHdr* d = alloc(1000);
  alloc(1000);
  release(c);
  release(a);  // the roving block is now a, below d
  (void)b;
  auto* fc = reinterpret_cast<FreeBlockHdr*>(c);
  // The chain is ordered by address, and d belongs behind c. With c linked to itself, a search for
  // d's place that starts at a never gets past c, so the release has to stop with an exception
  // instead of looping.
  fc->next = offsetOf(c);  // damage: c links to itself
  EXPECT_THROW(release(d), ExAssertFailed);
}

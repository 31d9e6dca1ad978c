/*
 * Walks an open storage's data file and id maps, tracing and counting the faults it meets and
 * repairing none. The full check goes from the guarded null buffer and the header to the chains of
 * free pieces, the blocks in address order, the id maps and at last the blob map. The order
 * matters: the chain lengths and the header's chain ends are what the block walk is compared with.
 * Errors gather in fErrors and readable summaries in fFindings. Blocks are checked towards the id
 * map and id entries back towards the blocks, so a broken link shows from either side.
 */
#include "_OdbCheck.h"

#include <cstring>
#include <memory>

#include "_Arena.h"
#include "_MapFile.h"
#include "_OdbBlobManager.h"
#include "_OdbIdIterator.h"
#include "_OdbIdManager.h"
#include "_OdbMetaClass.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"
#include "_debug.h"

// The checks trace in the storage implementation's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}

namespace Vexil::Odb {

namespace {

constexpr char kNullHeader[] = "N U L L  B U F F E R  H E A D E R";
constexpr char kNullFooter[] = "N U L L  B U F F E R  F O O T E R";

// The trace calls print addresses with %p from a plain void pointer, so constness is dropped for
// printing only.
void* ptr(const void* p) { return const_cast<void*>(p); }

}  // namespace

// ---- entry points of the storage ----

bool OdbStorageImp::checkStorageIntegrity(bool quiet) {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::checkStorageIntegrity(bool )");
  return OdbStorageChecker(*this).full(quiet);
}

bool OdbStorageImp::checkStorageIntegrityFast() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::checkStorageIntegrityFast()");
  // Kept pages that were written join the modified-page sets first: the
  // check must see every changed page. Pages a shared write keeps stay
  // kept: the sets count them once they differ from their images.
  if (!fPageLog->groupKeepPages()) fPageLog->settleKeptPages();
  return OdbStorageChecker(*this).fast();
}

// ---- the checker ----

OdbStorageChecker::OdbStorageChecker(OdbStorageImp& storage)
    : fStorage(storage),
      fBase(reinterpret_cast<char*>(storage.header())),
      fFileSize(storage.header() ? storage.header()->fileSize : 0) {
  // The initialisers run before this requirement, which is why the one for fFileSize tests the
  // header for null itself.
  ODB_REQUIRE(fBase != nullptr, "storageHeader");
  // A damaged size must not lead the walks outside the mapping.
  if (fFileSize > storage.baseFile().getMappedSize()) fFileSize = storage.baseFile().getMappedSize();
}

// A half-open range: with a classCount of 3 the object classes are scFirstCid to scFirstCid + 2.
// Lower ids belong to the storage's own blocks.
bool OdbStorageChecker::isObjectCid(std::uint32_t cid) const {
  return cid >= scFirstCid && cid < scFirstCid + std::uint32_t(fStorage.header()->classCount);
}

bool OdbStorageChecker::isContinuationPage(std::uint32_t page) const {
  // Without a page map no page counts as a continuation, and the heap is not asked.
  return fStorage.header()->pageMap && fStorage.heap().isContinuationPage(page);
}

// Finds the header of the block whose bytes include the offset, or null when the headers there
// make no sense. checkIdEntry uses it to tell whether an id leads to the start of a body or into
// the middle of something else.
BlockHdr* OdbStorageChecker::blockCovering(std::uint32_t offset) const {
  if (!validOffset(offset)) return nullptr;
  std::uint32_t page = offset / heapPageSize;
  if (isContinuationPage(page)) {
    while (page > 1 && isContinuationPage(page)) --page;
    // A block over several pages begins at a page start, so the first page before the run of
    // continuation pages holds its header. The gross size must still reach the offset, or the
    // offset lies beyond the block.
    auto* first = reinterpret_cast<BlockHdr*>(at(page * heapPageSize));
    const std::uint32_t gross = OdbStorageHeap::grossSize(first);
    if (first->size > fFileSize || std::uint64_t(page) * heapPageSize + gross <= offset) return nullptr;
    return first;
  }
  auto* first = reinterpret_cast<BlockHdr*>(at(page * heapPageSize));
  if (first->size > fFileSize) return nullptr;
  const std::uint32_t gross = OdbStorageHeap::grossSize(first);
  // A block above the small limit starts its page and has it to itself; an offset past its end is
  // in no block.
  if (gross > kSmallPieceLimit) return std::uint64_t(page) * heapPageSize + gross > offset ? first : nullptr;
  if (gross < 16) return nullptr;
  // A page of small blocks is cut into pieces of one class, so the first header gives the piece
  // size for the whole page. With c = 48 and an offset of 100 within the page, start is 100 - 4 =
  // 96.
  const std::uint32_t c = OdbStorageHeap::classSizeFor(gross);
  const std::uint32_t within = offset % heapPageSize;
  const std::uint32_t start = within - within % c;
  // What is left at the end of a page when c does not divide it is no piece.
  if (start + c > heapPageSize) return nullptr;
  return reinterpret_cast<BlockHdr*>(at(page * heapPageSize + start));
}

bool OdbStorageChecker::checkNullBuffer() {
  const char* middle = static_cast<const char*>(OdbStorageImp::nullBuffer());
  // One guard text ends right before the buffer and the other begins right after it, closing zeros
  // included. A changed guard shows that memory next to the buffer was overwritten.
  if (middle && std::memcmp(middle - sizeof kNullHeader, kNullHeader, sizeof kNullHeader) == 0 &&
      std::memcmp(middle + OdbStorageImp::nullBufferSize(), kNullFooter, sizeof kNullFooter) == 0)
    return true;
  VTRACE(1, "CHK: nullBuf corrupted!");
  return false;
}

int OdbStorageChecker::checkHeaderIntegrity() {
  OdbStorageHeader* h = fStorage.header();
  // A header the heap rejects ends this check with one error, since the chain fields read below
  // would mean nothing.
  if (!fStorage.heap().checkHeader()) return 1;
  int n = 0;
  std::uint32_t identity[2];
  OdbStorageImp::programIdentity(identity);
  if (std::memcmp(h->timeStamp, identity, sizeof identity) != 0) {
    VTRACE(1, "CHK: Header timestamp invalid");
    ++n;
  }
  const ArenaAddr base = Arena::toAddr(fBase);
  // A null reference is accepted as an empty chain. The address below base is tested separately
  // because the 64-bit difference would wrap to a huge offset. Chain ends must lie on a page
  // start, as free big blocks are made of whole pages.
  auto badRef = [&](ArenaAddr ref) {
    const std::uint64_t offset = std::uint64_t(ref) - base;
    return ref != 0 && (ref < base || !validOffset(offset) || offset % heapPageSize != 0);
  };
  if (badRef(h->freeBlockChainHead.fAddr)) {
    VTRACE(1, "CHK: Free block Chain HEAD is invalid %p", ptr(h->freeBlockChainHead.get()));
    ++n;
  }
  if (badRef(h->freeBlockChainTrail.fAddr)) {
    VTRACE(1, "CHK: Free block Chain TRAIL is invalid %p", ptr(h->freeBlockChainTrail.get()));
    ++n;
  }
  const bool head = h->freeBlockChainHead.fAddr != 0;
  const bool trail = h->freeBlockChainTrail.fAddr != 0;
  const bool current = fStorage.heap().currentFreeBlock() != nullptr;
  // Head, trail and the heap's current free block are either all set or all null; a mix means that
  // an update of the chain was left half done or a field was damaged.
  if (!((head && trail && current) || (!head && !trail && !current))) {
    VTRACE(1, "CHK: Free chain fields incorrect: head:%p trail:%p current:%p!", ptr(h->freeBlockChainHead.get()),
           ptr(h->freeBlockChainTrail.get()), ptr(fStorage.heap().currentFreeBlock()));
    ++n;
  }
  return n;
}

// Sorts the block by class id: the storage's own kinds are compared with the header or their own
// layout, objects with their class descriptor and the id map. Returns the number of errors. Free
// blocks are handled by the callers and must not be passed in.
int OdbStorageChecker::checkUsedBlock(BlockHdr* bp) {
  OdbStorageHeader* h = fStorage.header();
  void* body = OdbStorageHeap::body(bp);
  const std::uint32_t cid = bp->cid;
  switch (cid) {
    case scClassRecordCid: {
      auto* record = static_cast<StorageClassDescriptor*>(body);
      // The name takes what remains after 34 bytes, and strnlen is held to that room so that a
      // name without its closing zero is not read past the block. A block of 64 bytes leaves 30,
      // enough for 29 characters and the zero: 29 + 35 = 64.
      const std::uint32_t room = bp->size > sizeof(StorageClassDescriptor) ? bp->size - 34 : 0;
      const std::size_t nameLength = room ? strnlen(record->name(), room) : 0;
      const bool named = nameLength < room;
      if ((record->next != 0 && !validOffset(record->next)) || (record->idShift != 0 && record->idShift != 8) ||
          !named || bp->size < nameLength + 35) {
        VTRACE(1, "CHK: Invalid class descriptor object %p: next=%d size=%d idShift=%d classVersion=%d name=%s",
               body, int(record->next), int(bp->size), int(record->idShift), int(record->classVersion),
               named ? record->name() : "");
        return 1;
      }
      return 0;
    }
    // There is one page map, so a block of this class id other than the one the header names is a
    // stray.
    case scPageMapCid:
      if (body != h->pageMap.get()) {
        VTRACE(1, "CHK: Find object with page map CID: %p ->cid != pageMap %p ", body, ptr(h->pageMap.get()));
        return 1;
      }
      return 0;
    case scRawDataCid: return 0;
    case scBlobMapCid:
      // Two blocks may carry this class id, the size array and the surface table of the blob
      // manager.
      if (body != h->blobControlBlock.blobArray.get() && body != h->blobControlBlock.surfaceChains.get()) {
        VTRACE(1, "CHK: Find object with blob map CID: %p ->cid != blobMap ", body);
        return 1;
      }
      return 0;
    default: break;
  }
  if (cid == scReleasedCid || cid >= scFirstCid + std::uint32_t(h->classCount)) {
    VTRACE(1, "CHK: Invalid class id of block %p ->cid %d ", static_cast<void*>(bp), int(cid));
    return 1;
  }
  OdbStorageClassTable& table = fStorage.classTable();
  // The id is compared with the mapping count before the lookup. A class without a descriptor
  // gives a warning and no error, because the size and id rules below come from the descriptor.
  const OdbClassDescriptor* d = cid < table.mappingCount() ? table.descriptorOf(cid) : nullptr;
  if (!d) {
    VTRACE(2, "CHK: Warning! Can't find description of object: %p ->cid %d ", static_cast<void*>(bp), int(cid));
    return 0;
  }
  int n = 0;
  if (bp->size != d->size) {
    VTRACE(1, "CHK: Invalid size of object (%p ->cid %d ->name %s) size=%d ", static_cast<void*>(bp), int(cid),
           d->name, int(bp->size));
    ++n;
  }
  // The size test makes sure that the four bytes of the id lie within the body before odbIdOf
  // reads them.
  if (!d->haveId() || bp->size < kOdbObjectIdOffset + 4) return n;
  const std::uint32_t id = odbIdOf(body);
  OdbIdManager& ids = fStorage.idManager();
  // mapId is asked further down only for an id that is allocated; for others there is no place to
  // compare.
  if (OdbIdManager::getIdKind(id) == isNotAnId || ids.checkId(id) != isAllocatedId) {
    VTRACE(1, "CHK: Object ID not allocated (%p ->cid %d ->id %d ->name %s) size=%d ", static_cast<void*>(bp),
           int(cid), int(id), d->name, int(bp->size));
    return n + 1;
  }
  const std::uint32_t offset = ids.mapId(id);
  // The map holds the offset of the body, not of the block header, so the comparison is with body.
  if (at(offset) != body) {
    VTRACE(1, "CHK: Missmatch object:%p ID:%X and MapID reference:%p (CID:%d Name:%s size:%d)", body, unsigned(id),
           static_cast<void*>(at(offset)), int(cid), d->name, int(bp->size));
    ++n;
  }
  return n;
}

// Checks the pieces of one page, whose common size comes from the first block. Free pieces are
// ticked off against the chain counters; used ones go to checkUsedBlock. Returns the errors of the
// page.
int OdbStorageChecker::checkPiecePage(char* page) {
  int n = 0;
  const std::uint32_t c = OdbStorageHeap::classSizeFor(OdbStorageHeap::grossSize(reinterpret_cast<BlockHdr*>(page)));
  const int chain = OdbStorageHeap::chainNoFor(c);
  for (std::uint32_t k = 0; (k + 1) * c <= heapPageSize; ++k) {
    auto* bp = reinterpret_cast<BlockHdr*>(page + k * c);
    if (bp->cid == scFreeBlock) {
      auto* fb = reinterpret_cast<FreeBlockHdr*>(bp);
      if (fb->size != c) {
        VTRACE(1, "CHK: Invalid size of free block %p ->size %d ", static_cast<void*>(bp), int(fb->size));
        ++n;
      }
      // full() loads these counters with the chain lengths, so they end at 0 when chains and pages
      // agree. A chain of 3 with 2 free pieces found leaves 1, which full() reports. The range
      // test keeps a damaged size from choosing a counter.
      if (fb->size >= 16 && fb->size <= kSmallPieceLimit) --fPieceCounters[OdbStorageHeap::chainNoFor(fb->size)];
      if (fb->next != 0 && (fb->next < 512 || fb->next > fFileSize)) {
        VTRACE(1, "CHK: Illegal next of free Block:%p ->next %d", static_cast<void*>(bp), int(fb->next));
        ++n;
      }
      // Chains of pieces are linked forward only, so prev has to stay 0 here, unlike in a free big
      // block.
      if (fb->prev != 0) {
        VTRACE(1, "CHK: Illegal prev (Must be NULL) of free Block:%p ->next %d", static_cast<void*>(bp),
               int(fb->next));
        ++n;
      }
      continue;
    }
    // A damaged size near the 32-bit limit would wrap to a small sum. The addition is done in 64
    // bits and capped, so the gross > c test below catches it.
    const std::uint32_t gross = bp->size + std::uint64_t(sizeof(BlockHdr)) > 0xFFFFFFFFu
                                    ? 0xFFFFFFFFu
                                    : bp->size + std::uint32_t(sizeof(BlockHdr));
    // A block belongs in the smallest class that holds it. If the classes were 32 and 48, a gross
    // size of 30 in a page of 48-byte pieces would be wrong. Sizes up to 8 are exempt.
    const bool fitsSmaller = bp->size > 8 && chain > 0 && gross <= kPieceClassSize[chain - 1];
    if (bp->size == 0 || fitsSmaller || gross > c) {
      VTRACE(1, "CHK: Invalid size of used block %p ->size %d ", static_cast<void*>(bp), int(bp->size));
      // The first used piece with a bad size ends the check of this page.
      return n + 1;
    }
    n += checkUsedBlock(bp);
  }
  return n;
}

// The first page of a big block must be unmarked in the page map and the following ones marked as
// continuations, which is what blockCovering relies on to walk back to the header.
int OdbStorageChecker::checkBigBlockPages(BlockHdr* bp) {
  if (!fStorage.header()->pageMap) return 0;
  int n = 0;
  const std::uint32_t offset = offsetOf(bp);
  const std::uint32_t first = offset / heapPageSize;
  if (isContinuationPage(first)) {
    VTRACE(1, "CHK: Page Map corrupted start page in used block: %p incorrect marked", static_cast<void*>(bp));
    ++n;
  }
  // The end is cut at the file size, so a damaged size does not lead the loop to pages past the
  // file. A block of three pages starting at page 2 ends where page 5 begins; taking end - 1 gives
  // last = 4, so pages 3 and 4 must be marked.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(offset) + OdbStorageHeap::grossSize(bp), fFileSize);
  const auto last = static_cast<std::uint32_t>((end - 1) / heapPageSize);
  for (std::uint32_t page = first + 1; page <= last; ++page) {
    if (!isContinuationPage(page)) {
      VTRACE(1, "CHK: Page Map corrupted. Page:%d incorrect marked", int(page));
      ++n;
    }
  }
  return n;
}

// Follows one chain from its head and hands back the number of pieces seen. The head in the header
// is an arena address while the links in the pieces are offsets from the file's base, hence the
// conversion before the walk. An empty chain gives 0 pieces and no error.
int OdbStorageChecker::checkPieceChain(int chainNo, int& pieces) {
  ODB_REQUIRE(chainNo >= 0 && chainNo < kPieceChainCount, "chainNo>=0 && chainNo<13");
  const std::uint32_t c = kPieceClassSize[chainNo];
  OdbStorageHeader* h = fStorage.header();
  int n = 0;
  pieces = 0;
  const ArenaAddr base = Arena::toAddr(fBase);
  const ArenaAddr head = h->pieceChains[chainNo].fAddr;
  if (head && (head < base || !validOffset(std::uint64_t(head) - base))) {
    VTRACE(1, "CHK: Invalid Next pointer in free block %p size (%d) next %pfound in %d sized piecies chain",
           static_cast<void*>(fBase), 0, ptr(h->pieceChains[chainNo].get()), int(c));
    return 1;
  }
  // A chain that loops back on itself is cut after as many steps as the
  // file could hold pieces.
  const std::uint32_t limit = fFileSize / 16 + 1;
  std::uint32_t offset = head ? head - base : 0;
  while (offset) {
    auto* fb = reinterpret_cast<FreeBlockHdr*>(at(offset));
    if (++pieces > int(limit)) {
      VTRACE(1, "CHK: Chain of %d sized piecies loops at %p", int(c), static_cast<void*>(fb));
      return n + 1;
    }
    if (fb->cid != scFreeBlock) {
      VTRACE(1, "CHK: Invalid CID of free block %p CID (%d) found in %d sized piecies chain", static_cast<void*>(fb),
             int(fb->cid), int(c));
      ++n;
    }
    if (fb->size != c) {
      VTRACE(1, "CHK: Invalid size of free block %p size (%d) found in %d sized piecies chain",
             static_cast<void*>(fb), int(fb->size), int(c));
      ++n;
    }
    if (fb->reserved != 0) {
      VTRACE(1, "CHK: Block(%p)->reserved!=0", static_cast<void*>(fb));
      ++n;
    }
    // A wrong class id, size or reserved field is counted and the walk goes on, but a link outside
    // the file leaves nowhere to go.
    if (fb->next != 0 && !validOffset(fb->next)) {
      VTRACE(1, "CHK: Invalid Next pointer in free block %p size (%d) next %pfound in %d sized piecies chain",
             static_cast<void*>(fb), int(fb->size), static_cast<void*>(at(fb->next)), int(c));
      return n + 1;
    }
    offset = fb->next;
  }
  return n;
}

// Checks a free big block through its two neighbours alone, so it needs no walk from the head. The
// chain is a ring: a single free block must name itself as both prev and next.
int OdbStorageChecker::checkFreeBigBlockFast(BlockHdr* bp, bool& stop) {
  int n = 0;
  auto* fb = reinterpret_cast<FreeBlockHdr*>(bp);
  const std::uint32_t offset = offsetOf(bp);
  if (!fStorage.header()->freeBlockChainHead) {
    VTRACE(1, "CHK: Find lost free block:%p ->size %d ", static_cast<void*>(bp), int(fb->size));
    ++n;
  }
  if (fb->size % heapPageSize != 0) {
    VTRACE(1, "CHK: Invalid size of Free block: %p ->size = %d ", static_cast<void*>(bp), int(fb->size));
    ++n;
    // The scan steps by this size, and a step that is not whole pages would land inside some other
    // block.
    stop = true;
  }
  auto linkOk = [&](std::uint32_t link) { return validOffset(link) && link % heapPageSize == 0; };
  if (!linkOk(fb->prev)) {
    VTRACE(1, "CHK: Invalid prev offset of Free block: %p ->prev = %d ", static_cast<void*>(bp), int(fb->prev));
    ++n;
  } else {
    auto* prev = reinterpret_cast<FreeBlockHdr*>(at(fb->prev));
    // Links must agree both ways: the block before has to name this one as its next.
    if (prev->cid != scFreeBlock || prev->next != offset) {
      VTRACE(1, "CHK: Free block (%p)->prev(%p) point to invalid block", static_cast<void*>(bp),
             static_cast<void*>(prev));
      ++n;
    }
  }
  if (!linkOk(fb->next)) {
    VTRACE(1, "CHK: Invalid next offset of Free block: %p ->next = %d ", static_cast<void*>(bp), int(fb->next));
    ++n;
  } else {
    auto* next = reinterpret_cast<FreeBlockHdr*>(at(fb->next));
    if (next->cid != scFreeBlock || next->prev != offset) {
      VTRACE(1, "CHK: Free block (%p)->next(%p) point to invalid block", static_cast<void*>(bp),
             static_cast<void*>(next));
      ++n;
    }
  }
  if (stop) ++n;
  return n;
}

// Goes from block to block by their sizes and adds errors to fErrors. False means that the next
// block could not be found, not merely that errors were seen. A page of small pieces is one step
// and adds 1 to blocks.
bool OdbStorageChecker::scanBlocks(std::uint32_t from, std::uint32_t end, Scan mode, std::uint32_t& blocks) {
  const bool full = mode == Scan::kFull;
  std::uint32_t offset = from;
  while (offset < end) {
    if (std::uint64_t(offset) + sizeof(FreeBlockHdr) > fFileSize) {
      VTRACE(1, "CHK: Invalid address of block %p", static_cast<void*>(at(offset)));
      ++fErrors;
      return false;
    }
    auto* bp = reinterpret_cast<BlockHdr*>(at(offset));
    ++blocks;
    // Tested before the size is used as a step. The lower limit of 16 bytes is the smallest piece,
    // so the walk cannot stand still on a zero size.
    if (bp->size > fFileSize - 512 || OdbStorageHeap::grossSize(bp) < 16) {
      VTRACE(1, "CHK: Invalid size of block %p CID:%d ->size %d ", static_cast<void*>(bp), int(bp->cid),
             int(bp->size));
      ++fErrors;
      return false;
    }
    if (bp->reserved != 0) {
      VTRACE(1, "CHK: Block(%p)->reserved!=0", static_cast<void*>(bp));
      ++fErrors;
    }
    const std::uint32_t gross = OdbStorageHeap::grossSize(bp);
    std::uint32_t step = 0;
    // checkPiecePage deals with the whole page at once, so the walk goes on at the next page
    // start.
    if (gross <= kSmallPieceLimit) {
      const std::uint32_t pageStart = offset - offset % heapPageSize;
      fErrors += checkPiecePage(at(pageStart));
      if (isContinuationPage(pageStart / heapPageSize))
        VTRACE(1, "CHK: Page Map incorrect. Page No%d (address:%p) mark as big object", int(pageStart / heapPageSize),
               static_cast<void*>(at(pageStart)));
      offset = pageStart + heapPageSize;
      continue;
    }
    if (bp->cid == scFreeBlock) {
      auto* fb = reinterpret_cast<FreeBlockHdr*>(bp);
      fFreeBytes += fb->size;
      ++fFreeBlocks;
      if (!full) {
        bool stop = false;
        fErrors += checkFreeBigBlockFast(bp, stop);
        fErrors += checkBigBlockPages(bp);
        if (stop) return false;
        step = fb->size;
      } else {
        if (!fStorage.header()->freeBlockChainHead) {
          VTRACE(1, "CHK: Find lost free block:%p ->size %d ", static_cast<void*>(bp), int(fb->size));
          ++fErrors;
        }
        // The walk runs in address order and so must the chain, which makes fExpected the next
        // free block due. With a chain of pages 2, 5 and 9, meeting page 4 after page 2 is a lost
        // block, and meeting page 9 straight after page 2 means that page 5 was not found free.
        if (fFollowing && offset > fExpected) {
          VTRACE(1, "CHK: Free chain is damaged! Estimated free block (at address %p) not found. Current Free Block: %p",
                 static_cast<void*>(at(fExpected)), static_cast<void*>(bp));
          ++fErrors;
          // Once the chain is broken, further comparisons would only repeat the same fault.
          // Following ends, while the blocks themselves are still walked.
          fFollowing = false;
        } else if (fFollowing && offset < fExpected) {
          VTRACE(1, "CHK: Find lost free block:%p ->size %d ", static_cast<void*>(bp), int(fb->size));
          ++fErrors;
          fFollowing = false;
        } else if (fFollowing && fb->prev != fExpectedPrev) {
          VTRACE(1, "CHK: Free block: prev%p != prevFreeBlock %p ", static_cast<void*>(at(fb->prev)),
                 static_cast<void*>(at(fExpectedPrev)));
          ++fErrors;
          fFollowing = false;
        }
        if (fb->size % heapPageSize == 0) {
          step = fb->size;
        } else {
          VTRACE(1, "CHK: Invalid size of Free block: %p ->size = %d ", static_cast<void*>(bp), int(fb->size));
          ++fErrors;
        }
        if (fFollowing && fb->next % heapPageSize != 0) {
          VTRACE(1, "CHK: Invalid next offset of Free block: %p ->next = %d ", static_cast<void*>(bp), int(fb->next));
          ++fErrors;
          fFollowing = false;
        }
        if (!step) {
          // Only forward: a link back would scan the same blocks again.
          if (fb->next != 0 && fb->next > offset && fb->next % heapPageSize == 0 && validOffset(fb->next)) {
            VTRACE(1, "CHK: Trying continue from next  free object : %p", static_cast<void*>(at(fb->next)));
            offset = fb->next;
            continue;
          }
          ++fErrors;
          return false;
        }
        if (fFollowing) {
          // This block becomes the expected prev of the one it links to. The last block links back
          // to the head, so a free block found after it has a higher offset than expected and is
          // reported.
          fExpectedPrev = offset;
          fExpected = fb->next;
          const auto* next = validOffset(fb->next) ? reinterpret_cast<BlockHdr*>(at(fb->next)) : nullptr;
          if (!next || next->cid != scFreeBlock) {
            VTRACE(1, "CHK: Invalid next offset of Free block: %p ->next = %d ", static_cast<void*>(bp),
                   int(fb->next));
            ++fErrors;
            fFollowing = false;
          }
        }
        fErrors += checkBigBlockPages(bp);
      }
    } else {
      // A used block larger than a page needs continuation marks, and without a page map there is
      // nowhere to keep them.
      if (bp->size > heapPageSize && !fStorage.header()->pageMap) {
        VTRACE(1, "CHK: Find large object:%p ->size = %d, PAGE MAP == NULL", static_cast<void*>(bp), int(bp->size));
        ++fErrors;
        return false;
      }
      step = gross;
      fErrors += checkUsedBlock(bp);
      fErrors += checkBigBlockPages(bp);
    }
    // The sum is formed in 64 bits so that a large step cannot wrap round to an earlier block. Big
    // blocks and piece pages start on a page, so an uneven result means a wrong size.
    const std::uint64_t next = std::uint64_t(offset) + step;
    if (next % heapPageSize != 0 || (!full && (next < 512 || next > fFileSize))) {
      if (full)
        VTRACE(1, "CHK: Invalid address of block %p ->size %d ", static_cast<void*>(bp), int(bp->size));
      else
        VTRACE(1, "CHK: Invalid address of block %p", static_cast<void*>(bp));
      ++fErrors;
      return false;
    }
    offset = static_cast<std::uint32_t>(next);
  }
  return true;
}

// ---- id maps ----

int OdbStorageChecker::checkIdEntry(std::uint32_t id, bool global, BlockHdr*& object) {
  // Has three outcomes: 1 with a null object for a bad entry, 0 with null for an id that is not
  // allocated, and 0 with the block for a sound one. Callers must test both before they read the
  // object.
  object = nullptr;
  OdbIdManager& ids = fStorage.idManager();
  const int state = ids.checkId(id);
  if (state == isInvalidId) {
    VTRACE(1, "CHK: Invalid Id:%X in id map.Value:%X", unsigned(id), 0u);
    return 1;
  }
  if (state != isAllocatedId) return 0;
  const std::uint32_t offset = ids.mapId(id);
  // The map stores the offset of an object's body, which is a multiple of 8.
  if (offset % 8 != 0 || !validOffset(offset)) {
    VTRACE(1, "CHK: Invalid entry in id map.id:%X -> %X", unsigned(id), unsigned(offset));
    return 1;
  }
  BlockHdr* bp = blockCovering(offset);
  // The offset must come right after the block's header; one that falls further inside the block
  // points into the middle of an object.
  if (!bp || reinterpret_cast<char*>(bp) + sizeof(BlockHdr) != at(offset)) {
    if (global)
      VTRACE(1, "CHK: Global id map entry(%X) point to wrong address:%p, that occuped by block:%p Cid:%d sz:%d",
             unsigned(id), static_cast<void*>(at(offset)), static_cast<void*>(bp), bp ? int(bp->cid) : 0,
             bp ? int(bp->size) : 0);
    else
      VTRACE(1, "CHK: Id map entry(%X) point to wrong address:%p, that occuped by block:%p Cid:%d sz:%d",
             unsigned(id), static_cast<void*>(at(offset)), static_cast<void*>(bp), bp ? int(bp->cid) : 0,
             bp ? int(bp->size) : 0);
    return 1;
  }
  // Besides the class this assures room for the id, so the callers may apply odbIdOf to the block
  // they get.
  if (!isObjectCid(bp->cid) || bp->size < kOdbObjectIdOffset + 4) {
    VTRACE(1, "CHK: Illegal Id map entry: id:%X adr:%X Cid:%d sz:%d adr->fId:%X", unsigned(id), unsigned(offset),
           int(bp->cid), int(bp->size), 0u);
    return 1;
  }
  object = bp;
  return 0;
}

// A local id with a master id stands for the same object, so both must map to one offset.
// withObject makes the messages show the id stored in the object and requires that the id's offset
// has been checked; the result does not depend on it. aliased may be null.
int OdbStorageChecker::checkLocalAlias(std::uint32_t id, bool withObject, int* aliased) {
  OdbIdManager& ids = fStorage.idManager();
  const std::uint32_t master = ids.getMasterId(id);
  if (!master || master == id) return 0;
  if (aliased) ++*aliased;
  const std::uint32_t offset = ids.mapId(id);
  const std::uint32_t fid = withObject ? odbIdOf(at(offset)) : 0;
  if (ids.checkId(master) != isAllocatedId) {
    if (withObject)
      VTRACE(1, "CHK: Local Id:%08X adr:%X has alias Id:%08X that not allocated. Object->fid:%08X", unsigned(id),
             unsigned(offset), unsigned(master), unsigned(fid));
    else
      VTRACE(1, "CHK: Local Id:%08X has alias Id:%08X that not allocated.", unsigned(id), unsigned(master));
    return 1;
  }
  const std::uint32_t masterOffset = ids.mapId(master);
  if (masterOffset != offset) {
    if (withObject)
      VTRACE(1, "CHK: Local Id:%X adr:%X not equal with Global Id:%08X adr:%08X. Object->fid:%08X", unsigned(id),
             unsigned(offset), unsigned(master), unsigned(masterOffset), unsigned(fid));
    else
      VTRACE(1, "CHK: Local Id:%X adr:%X not equal with Global Id:%08X adr:%08X.", unsigned(id), unsigned(offset),
             unsigned(master), unsigned(masterOffset));
    return 1;
  }
  return 0;
}

int OdbStorageChecker::checkIdMap(bool quiet) {
  OdbIdManager& ids = fStorage.idManager();
  int n = 0;
  int counts[5] = {};
  // The counts only feed the summary lines, which quiet leaves out.
  auto countState = [&](std::uint32_t id) {
    // Quiet also spares a second checkId for the ids walked.
    if (quiet) return;
    const int state = ids.checkId(id);
    if (state >= 0 && state < 5) ++counts[state];
  };
  if (!fStorage.isSlave()) {
    auto& master = static_cast<OdbIdManagerMaster&>(ids);
    const std::uint32_t last = master.getLastId();
    std::uint32_t total = 0;
    // The test for a nonzero id ends the loop if the last id is the largest 32-bit value and the
    // increment wraps.
    for (std::uint32_t id = master.getFirstId() + 1; id && id <= last; ++id) {
      ++total;
      countState(id);
      BlockHdr* bp = nullptr;
      if (checkIdEntry(id, false, bp)) {
        ++n;
        continue;
      }
      if (!bp) continue;
      const std::uint32_t fid = odbIdOf(OdbStorageHeap::body(bp));
      // checkUsedBlock asks whether an object's id leads to the object; here the entry is followed
      // the other way, and the object must carry the very id that led to it.
      if (fid != id || OdbIdManager::getIdKind(id) != isGlobalId) {
        VTRACE(1, "CHK: Illegal Id map entry: id:%X adr:%X Cid:%d sz:%d adr->fId:%X", unsigned(id),
               unsigned(offsetOf(OdbStorageHeap::body(bp))), int(bp->cid), int(bp->size), unsigned(fid));
        ++n;
      }
    }
    if (!quiet)
      VTRACE(1, "CHK: Id Map: totalId=%d allocatedId=%d deletedId=%d reservedId=%d", int(total),
             counts[isAllocatedId], counts[isDeletedId], counts[isReservedId]);
    return n;
  }

  auto& slave = static_cast<OdbIdManagerSlave&>(ids);
  // A slave has two maps, global and local. The global tree is checked before the iterators go
  // over the entries of either.
  n += slave.checkGlobalTree();
  {
    int total = 0, aliased = 0;
    std::unique_ptr<OdbIdIterator> it(slave.newLocalIdIterator());
    for (std::uint32_t id = it->current(); id; it->next(), id = it->current()) {
      ++total;
      countState(id);
      BlockHdr* bp = nullptr;
      if (checkIdEntry(id, false, bp)) {
        ++n;
        continue;
      }
      if (!bp) continue;
      const std::uint32_t fid = odbIdOf(OdbStorageHeap::body(bp));
      if (fid != id) {
        VTRACE(1, "CHK: Illegal Id map entry: id:%08X adr:%X Cid:%d sz:%d adr->fId:%08X", unsigned(id),
               unsigned(offsetOf(OdbStorageHeap::body(bp))), int(bp->cid), int(bp->size), unsigned(fid));
        ++n;
      }
      // Reached only with a sound entry, so reading the object's id inside is allowed.
      n += checkLocalAlias(id, true, quiet ? nullptr : &aliased);
    }
    if (!quiet)
      VTRACE(1, "CHK: Id Map Local: totalId=%d allocatedId=%d deletedId=%d reservedId=%d aliasedId=%d", total,
             counts[isAllocatedId], counts[isDeletedId], counts[isReservedId], aliased);
  }
  {
    int total = 0;
    for (int& c : counts) c = 0;
    std::unique_ptr<OdbIdIterator> it(slave.newGlobalIdIterator());
    for (std::uint32_t gid = it->current(); gid; it->next(), gid = it->current()) {
      ++total;
      countState(gid);
      BlockHdr* bp = nullptr;
      if (checkIdEntry(gid, true, bp)) {
        ++n;
        continue;
      }
      if (!bp) continue;
      const std::uint32_t fid = odbIdOf(OdbStorageHeap::body(bp));
      // An object may still carry its local id after it got a global one. If local id L has master
      // G, the entry of G leads to an object that stores L, which is right because getMasterId(L)
      // gives G.
      const bool carries = fid == gid || (OdbIdManager::getIdKind(fid) == isLocalId && ids.getMasterId(fid) == gid);
      if (!carries) {
        VTRACE(1,
               "CHK: Illegal global id map entry: global id:%08X -> object(adr:%p cid:%d sz:%d adr->fId:%08X) local "
               "map alias %08X",
               unsigned(gid), OdbStorageHeap::body(bp), int(bp->cid), int(bp->size), unsigned(fid),
               unsigned(OdbIdManager::getIdKind(fid) == isLocalId ? ids.getMasterId(fid) : 0));
        ++n;
      }
    }
    if (!quiet)
      VTRACE(1, "CHK: Id Map Global: totalId=%d allocatedId=%d deletedId=%d reservedId=%d", total,
             counts[isAllocatedId], counts[isDeletedId], counts[isReservedId]);
  }
  return n;
}

// Looks only at entries on id map pages marked as modified, so its cost follows the size of the
// change. It checks that entries lead to objects and that aliases agree, and does not compare the
// stored ids.
int OdbStorageChecker::checkChangedIdPages() {
  OdbPageLog& log = fStorage.pageLog();
  OdbIdManager& ids = fStorage.idManager();
  int n = 0;
  for (auto fileId : {OdbPageLog::kGlobalIdMap, OdbPageLog::kLocalIdMap}) {
    MapFile* file = log.file(fileId);
    if (!file || !file->getBase()) continue;
    const BitSet& pages = log.modifiedPages(fileId);
    const std::uint32_t pageSize = file->getPageSize();
    const char* base = static_cast<const char*>(file->getBase());
    const bool local = fileId == OdbPageLog::kLocalIdMap;
    for (std::uint32_t a = pages.firstSet(); a != BitSet::npos;) {
      // Neighbouring pages are taken as one run from a up to but not including b: with pages 3, 4,
      // 5 and 9 set the runs are 3 to 6 and 9 to 10. No clear bit after a means that the run goes
      // to the end of the file.
      const std::uint32_t b = pages.nextClear(a);
      const std::uint64_t end = b == BitSet::npos ? file->getSize() : std::uint64_t(b) * pageSize;
      const std::uint64_t start = std::uint64_t(a) * pageSize;
      if (start < file->getSize()) {
        std::unique_ptr<OdbIdIterator> it(
            ids.newRangeIterator(base + start, base + std::min<std::uint64_t>(end, file->getSize())));
        for (std::uint32_t id = it->current(); id; it->next(), id = it->current()) {
          BlockHdr* bp = nullptr;
          const int found = checkIdEntry(id, fStorage.isSlave() && !local, bp);
          n += found;
          // checkIdEntry also returns 0 for ids that are not allocated, and those have no offset
          // to compare, so the state is asked again.
          if (!found && local && ids.checkId(id) == isAllocatedId) n += checkLocalAlias(id, false);
        }
      }
      if (b == BitSet::npos) break;
      a = pages.nextSet(b);
    }
  }
  return n;
}

// ---- the two checks ----

bool OdbStorageChecker::full(bool quiet) {
  if (!quiet) VTRACE(1, "CHK: Performing storage %s integrity check...", fStorage.dataFilePath().c_str());
  // lastly reported findings are dropped first, so the list describes this run alone.
  fFindings.clear();
  const std::string dataFile = fStorage.dataFilePath().c_str();
  if (!checkNullBuffer()) {
    fFindings.push_back("the program's own memory (not a file)");
    return false;
  }
  // Assigned, not added, which starts the count anew; the later steps add to it.
  fErrors = checkHeaderIntegrity();
  int idMapErrors = fStorage.idManager().validate() ? 0 : 1;

  std::uint32_t pieceTotal = 0;
  std::uint64_t pieceBytes = 0;
  for (int chainNo = 0; chainNo < kPieceChainCount; ++chainNo) {
    int pieces = 0;
    fErrors += checkPieceChain(chainNo, pieces);
    // Has to be set before scanBlocks, which counts these down as it finds the free pieces.
    fPieceCounters[chainNo] = pieces;
    if (!quiet) VTRACE(1, "CHK: total %d free pieces of %d size", pieces, int(kPieceClassSize[chainNo]));
    pieceTotal += std::uint32_t(pieces);
    pieceBytes += std::uint64_t(pieces) * kPieceClassSize[chainNo];
  }
  if (!quiet) VTRACE(1, "CHK: ----- %d free pieces total %d size -----", int(pieceTotal), int(pieceBytes));

  OdbStorageHeader* h = fStorage.header();
  const ArenaAddr base = Arena::toAddr(fBase);
  fFollowing = h->freeBlockChainHead.fAddr != 0;
  fExpected = fFollowing ? h->freeBlockChainHead.fAddr - base : 0;
  // In the ring the head's prev is the last block, so the trail is what the first free block must
  // name.
  fExpectedPrev = h->freeBlockChainTrail.fAddr ? h->freeBlockChainTrail.fAddr - base : 0;

  std::uint32_t blocks = 0;
  // When the walk breaks off, the piece counters are incomplete and comparing them would report
  // faults that are not there, so the check ends here.
  if (!scanBlocks(ODB_STORAGE_HEADER_RESERVE_SIZE, fFileSize, Scan::kFull, blocks)) {
    VTRACE(1, "CHK: Can't continue checking... ");
    fFindings.push_back(dataFile + ": its blocks cannot be walked to the end");
    return false;
  }
  for (int chainNo = 0; chainNo < kPieceChainCount; ++chainNo) {
    if (fPieceCounters[chainNo] == 0) continue;
    VTRACE(1, "CHK: Count of free piecies (size %d) in chain above of actual found piecies to %d.",
           int(kPieceClassSize[chainNo]), fPieceCounters[chainNo]);
    ++fErrors;
  }
  // A block whose id does not lead back to it may be the map's fault as
  // much as the block's: both files are named.
  std::string maps = fStorage.globalIdMapPath().c_str();
  if (fStorage.isSlave() && !fStorage.localIdMapPath().isEmpty())
    maps += " or " + std::string(fStorage.localIdMapPath().c_str());
  if (fErrors)
    fFindings.push_back(dataFile + " (or its id map " + maps + "): " + std::to_string(fErrors) +
                        " faults in its blocks, chains and their ids");
  // An id-map entry that leads nowhere is a fault of the map (or of the
  // block it names, which the walk above has counted).
  idMapErrors += checkIdMap(quiet);
  if (idMapErrors) fFindings.push_back(maps + ": " + std::to_string(idMapErrors) + " faults in the id map");
  // Added after the finding on blocks was written, so the two findings give separate numbers.
  fErrors += idMapErrors;
  if (fErrors || !quiet) {
    VTRACE(1, "CHK: Total free space %d in %d block's", int(fFreeBytes + pieceBytes), int(fFreeBlocks + pieceTotal));
    VTRACE(1, "CHK: Storage integrity check completed: scanned %d blocks, found %d errors", int(blocks), fErrors);
  }
  // The blob map against the blob files (nothing while the storage's blob
  // checks are off).
  if (OdbBlobManager* blobs = fStorage.blobManager()) {
    fErrors += blobs->checkBlobsIntegrity(true, true);
    fFindings.insert(fFindings.end(), blobs->lastCheckFindings().begin(), blobs->lastCheckFindings().end());
  }
  // The earlier steps leave a finding when they count errors. Errors without one therefore come
  // from the blob check and concern the map itself rather than a blob file.
  if (fErrors && fFindings.empty()) fFindings.push_back(dataFile + ": its blob map");
  return fErrors == 0;
}

// The fast check: _OdbCheckChanged.cpp.

}  // namespace Vexil::Odb

/*
 * Hands out and takes back blocks inside the mapped data file. Big blocks are whole pages, kept
 * when free in a circular, address-ordered, doubly linked chain; small ones are pieces cut from a
 * single page, kept in one singly linked chain per size class. Allocation tries these chains first
 * and grows the file only when they fail. A bitmap, the page map, marks the pages that continue a
 * block, so an inner address leads back to its header. createHeader or attach must come before
 * other calls, and relocateHeader before references are followed when the file is mapped at a new
 * address. Chain links are file offsets, while the header holds arena addresses.
 */
#include "_OdbStorageHeap.h"

#include <cstring>

#include "_MapFile.h"
#include "_OdbException.h"
#include "_OdbStorageFull.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {

const char kSignature[16] = {0x12, 0x34, 'O', 'D', 'B', '_', 'S', 'I', 'G', 'N', 'A', 'T', 'U', 'R', 'E', 0};

// Indexed by (gross + 7) / 8, 1 to 32.
const std::uint8_t kChainNo[33] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 10, 10, 10,
                                   11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};

// The file grows in steps of 16 KB, so a run of small requests does not extend it each time.
constexpr std::uint32_t kGrowQuantum = 0x4000;

// Works for a unit that is no power of two; roundUp(0x4001, 0x4000) gives 0x8000. The sum value +
// unit - 1 must fit in 32 bits.
std::uint32_t roundUp(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

OdbStorageHeap::OdbStorageHeap(MapFile& baseFile) : fBaseFile(baseFile) {}

// Valid only for gross sizes up to 256, the end of the table. A gross size of 100 gives index 107
// / 8 = 13 and so chain 10.
int OdbStorageHeap::chainNoFor(std::uint32_t gross) { return kChainNo[(gross + 7) / 8]; }
std::uint32_t OdbStorageHeap::classSizeFor(std::uint32_t gross) { return kPieceClassSize[chainNoFor(gross)]; }

// Turns a body size into the bytes the block really occupies: its class size when small, else
// whole pages. Two body sizes with the same result can share a block, which reallocateBlock relies
// on.
std::uint32_t OdbStorageHeap::grossSizeFor(std::uint32_t n) {
  const std::uint32_t g = n + sizeof(BlockHdr);
  return g <= kSmallPieceLimit ? classSizeFor(g) : roundUp(g, heapPageSize);
}

// The size field has two meanings: a free block stores its gross size, a used one the body size
// that was asked for. Read sizes through here wherever the block may be either.
std::uint32_t OdbStorageHeap::grossSize(const BlockHdr* block) {
  return block->cid == scFreeBlock ? block->size : grossSizeFor(block->size);
}

std::uint32_t OdbStorageHeap::offsetOf(const void* p) const {
  return static_cast<std::uint32_t>(static_cast<const char*>(p) - base());
}

// Without a raiser the answer is 0, which callers treat as not handled: they go on to their
// assertion. A nonzero answer lets them give up the operation quietly.
int OdbStorageHeap::raiseError(int code, const char* message) {
  VTRACE(1, "%s", message);
  return fErrorRaiser ? fErrorRaiser(fErrorUser, code, message) : 0;
}

// ---- header ----------------------------------------------------------------

bool OdbStorageHeap::createHeader(bool slave) {
  if (!fBaseFile.setSize(ODB_STORAGE_HEADER_RESERVE_SIZE)) {
    VTRACE(1, "Can't set file size %d", static_cast<int>(ODB_STORAGE_HEADER_RESERVE_SIZE));
    return false;
  }
  // The header pointer is taken only after the resize, when the header area exists in the mapping.
  fStorageHeader = static_cast<OdbStorageHeader*>(fBaseFile.getBase());
  std::memset(fStorageHeader, 0, sizeof(OdbStorageHeader));
  fStorageHeader->fileSize = ODB_STORAGE_HEADER_RESERVE_SIZE;
  fStorageHeader->baseAddress = Arena::toAddr(fStorageHeader);
  std::memcpy(fStorageHeader->Signature, kSignature, sizeof kSignature);
  fStorageHeader->formatVersion = kOdbFormatVersion;
  fStorageHeader->reserved26 = 1;
  fStorageHeader->reserved28 = 1;
  fStorageHeader->slave = slave ? 1 : 0;
  fStorageHeader->blobLogFlag = 1;
  VTRACE(1, "Create new data file. Size %d", static_cast<int>(ODB_STORAGE_HEADER_RESERVE_SIZE));
  fCurrentFreeBlock = nullptr;
  // The chain is still empty here, so making the page map also grows the file for the first time.
  return initPageMap();
}

// Picks up the header after the file is mapped. The search position lives in memory only and
// restarts at the chain head; an unmapped file leaves both pointers null.
void OdbStorageHeap::attach() {
  fStorageHeader = static_cast<OdbStorageHeader*>(fBaseFile.getBase());
  fCurrentFreeBlock = fStorageHeader ? head() : nullptr;
}

bool OdbStorageHeap::checkHeader() const {
  VEXIL_ASSERT(fStorageHeader, "storageHeader && storageHeader->Signature");
  if (!fBaseFile.isValidHeader()) {
    VTRACE(1, "Invalid Database Map File Header");
    return false;
  }
  if (std::strncmp(fStorageHeader->Signature, kSignature, sizeof kSignature) != 0) {
    VTRACE(1, "Invalid Database File Signature");
    return false;
  }
  if (fStorageHeader->formatVersion > kOdbFormatVersion) {
    VTRACE(1, "Invalid Database Format Version:%d", fStorageHeader->formatVersion);
    return false;
  }
  if (fStorageHeader->formatVersion < kOdbFormatVersion) {
    // Older formats come from the 32-bit program: their references are
    // native addresses and their objects have the other layout.
    VTRACE(1, "Database Format Version %d is not supported by this program", fStorageHeader->formatVersion);
    return false;
  }
  return true;
}

// Shifts the header's references by the distance the mapping moved. Links inside free blocks are
// offsets and need no change.
void OdbStorageHeap::relocateHeader() {
  OdbStorageHeader* h = fStorageHeader;
  const ArenaAddr now = Arena::toAddr(h);
  if (h->baseAddress == now) return;
  // Unsigned wrap makes a move downwards work as well: from 0x10000000 to 0x08000000 the delta is
  // 0xF8000000, and 0x10001000 becomes 0x08001000.
  const std::uint32_t delta = now - h->baseAddress;  // modulo 2^32, as the references
  auto move = [delta](std::uint32_t& ref) {
    // A zero reference means none and must stay zero, or it would turn into a bogus address.
    if (ref) ref += delta;
  };
  move(h->freeBlockChainHead.fAddr);
  move(h->freeBlockChainTrail.fAddr);
  for (auto& chain : h->pieceChains) move(chain.fAddr);
  move(h->pageMap.fAddr);
  move(h->systemRoot.fAddr);
  move(h->classTableHead.fAddr);
  move(h->reserved118.fAddr);
  move(h->blobControlBlock.blobArray.fAddr);
  move(h->blobControlBlock.surfaceChains.fAddr);
  VTRACE(1, "Data file relocated from 0x%08X to 0x%08X", h->baseAddress, now);
  h->baseAddress = now;
  // attach read the head before it was shifted, so the search position is taken anew.
  fCurrentFreeBlock = head();
}

// ---- page map ----------------------------------------------------------------

std::uint32_t OdbStorageHeap::pageMapCapacity() const {
  // The capacity in bytes is the body size of the map's own block; each byte covers eight pages,
  // so page 13 is bit 5 of byte 1.
  std::uint8_t* map = fStorageHeader->pageMap.get();
  return map ? reinterpret_cast<BlockHdr*>(map - sizeof(BlockHdr))->size : 0;
}

bool OdbStorageHeap::isContinuationPage(std::uint32_t page) const {
  std::uint8_t* map = fStorageHeader->pageMap.get();
  // Pages beyond the map count as block starts, which also ends findBlock's walk backwards.
  if (!map || page / 8 >= pageMapCapacity()) return false;
  return (map[page / 8] & (1u << (page % 8))) != 0;
}

void OdbStorageHeap::setPageBit(std::uint32_t page, bool on) {
  std::uint8_t* map = fStorageHeader->pageMap.get();
  if (!map) return;
  VEXIL_ASSERT(page / 8 < pageMapCapacity(), "Page Map Corrupted");
  const auto bit = static_cast<std::uint8_t>(1u << (page % 8));
  if (on) {
    if (!(map[page / 8] & bit)) map[page / 8] |= bit;  // no write (and no fault) when already set
  } else if (map[page / 8] & bit) {
    map[page / 8] &= static_cast<std::uint8_t>(~bit);
  }
}

// Marks the second to the last page and leaves the first alone: a three-page block at page 10 sets
// bits 11 and 12. It clears nothing, so a page that becomes a block start needs its bit cleared
// separately.
void OdbStorageHeap::markContinuationPages(BlockHdr* block) {
  if (!fStorageHeader->pageMap) return;
  const std::uint32_t first = offsetOf(block) / heapPageSize;
  const std::uint32_t pages = grossSize(block) / heapPageSize;
  for (std::uint32_t i = 1; i < pages; ++i) setPageBit(first + i, true);
}

// Creates the first page map in a single page. A one-page block has no continuation pages, so it
// can be allocated before there is a map to record them.
bool OdbStorageHeap::initPageMap() {
  VEXIL_ASSERT(!fStorageHeader->pageMap, "storageHeader->pageMap == 0");
  VEXIL_ASSERT(calculatePageMapSize(fStorageHeader->fileSize + heapPageSize) < heapPageSize - sizeof(BlockHdr),
               "Can't init Page Map (storage already very big (>2M), can't alloc page map greater than heapPage)");
  BlockHdr* bp = allocateFromFreeChain(heapPageSize);
  if (!bp) {
    if (!growHeap(heapPageSize)) return false;
    bp = allocateFromFreeChain(heapPageSize);
    VEXIL_ASSERT(bp, "It's realy impossible!");
  }
  bp->cid = scPageMapCid;
  bp->reserved = 0;
  bp->size = heapPageSize - sizeof(BlockHdr);
  std::memset(body(bp), 0, bp->size);
  fStorageHeader->pageMap.set(body(bp));
  // Growth before this point could mark nothing, so the pages of free blocks already in the heap
  // are recorded now.
  return upgradePageMap();
}

bool OdbStorageHeap::upgradePageMap() {
  const std::uint32_t end = fStorageHeader->fileSize;
  const std::uint32_t cidLimit = fStorageHeader->classCount + scFirstCid;
  // Only free blocks need marking: allocateBlock creates the map before it hands out a block
  // larger than a page, so without a map no used block spans pages.
  for (std::uint32_t offset = ODB_STORAGE_HEADER_RESERVE_SIZE; offset < end;) {
    auto* bp = reinterpret_cast<BlockHdr*>(base() + offset);
    const bool freeBig = bp->cid == scFreeBlock && bp->size > heapPageSize;
    if (bp->cid >= cidLimit || bp->size == 0 || bp->size >= end || (freeBig && bp->size % heapPageSize)) {
      VTRACE(1, "OdbStorageImp::upgradePageMap() error in heap.");
      return false;
    }
    if (freeBig) markContinuationPages(bp);
    offset = stepFrom(bp);
  }
  return true;
}

// ---- growth ------------------------------------------------------------------

bool OdbStorageHeap::growHeap(std::uint32_t request) {
  OdbStorageHeader* h = fStorageHeader;
  const std::uint32_t a = roundUp(request, kGrowQuantum);
  std::uint32_t b = 0;
  if (h->pageMap) {
    const std::uint32_t need = calculatePageMapSize(h->fileSize + a);
    if (pageMapCapacity() < need) b = roundUp(2 * need, kGrowQuantum);
  }
  const std::uint32_t oldEnd = h->fileSize;  // grow writes the new size over it
  // The mapping grows with the file; past the file's size limit, or with
  // no room in the arena after it, the file cannot: the file keeps why.
  if (!fBaseFile.grow(a + b)) {
    VTRACE(1, "Can't grow base file %ld", static_cast<long>(a));
    return false;
  }
  h->fileSize = fBaseFile.getSize();
  // Measured from the file's real new size, so whatever the file gained is accounted for.
  const std::uint32_t delta = h->fileSize - oldEnd;

  BlockHdr* tr = trail();
  // With no free block at all, the new one is linked to itself both ways and becomes head and
  // trail.
  if (!head()) {
    FreeBlockHdr* nb = at(oldEnd);
    *nb = FreeBlockHdr{scFreeBlock, 0, delta, oldEnd, oldEnd};
    setHead(asBlock(nb));
    setTrail(asBlock(nb));
    fCurrentFreeBlock = asBlock(nb);
  } else if (offsetOf(tr) + tr->size == oldEnd) {
    // The last free block touches the old end, so it simply gets longer. Two adjacent free blocks
    // are not left in the chain.
    tr->size += delta;
    fCurrentFreeBlock = tr;
  } else {
    // The new block has the highest offset, so placing it behind the trail keeps the chain in
    // address order; its next link closes the circle to the head.
    BlockHdr* hd = head();
    FreeBlockHdr* nb = at(oldEnd);
    *nb = FreeBlockHdr{scFreeBlock, 0, delta, offsetOf(hd), offsetOf(tr)};
    asFree(tr)->next = oldEnd;
    asFree(hd)->prev = oldEnd;
    setTrail(asBlock(nb));
    fCurrentFreeBlock = asBlock(nb);
  }
  BlockHdr* grown = fCurrentFreeBlock;

  if (b > 0) {
    // The page map moves to the end of the grown block, at twice its need.
    grown->size -= b;
    auto* mapBlock = reinterpret_cast<BlockHdr*>(reinterpret_cast<char*>(grown) + grown->size);
    mapBlock->cid = scPageMapCid;
    mapBlock->reserved = 0;
    mapBlock->size = b - sizeof(BlockHdr);
    std::uint8_t* oldMap = h->pageMap.get();
    auto* oldBlock = reinterpret_cast<BlockHdr*>(oldMap - sizeof(BlockHdr));
    const std::uint32_t keep = std::min(oldBlock->size, mapBlock->size);
    std::memcpy(body(mapBlock), oldMap, keep);
    std::memset(static_cast<char*>(body(mapBlock)) + keep, 0, mapBlock->size - keep);
    // The switch must come before the marking below, since setPageBit writes through this
    // reference and the old map may not cover the new pages.
    h->pageMap.set(body(mapBlock));
    markContinuationPages(mapBlock);
    markContinuationPages(grown);
    oldBlock->cid = scReleasedCid;
    // The old map is freed last, after its bits are copied and the new map can take the changes
    // that merging makes.
    freeBigBlock(oldBlock);
  } else {
    markContinuationPages(grown);
  }
  return true;
}

// ---- free chain --------------------------------------------------------------

std::uint64_t OdbStorageHeap::freeBytes() const {
  BlockHdr* first = head();
  std::uint64_t total = 0;
  std::uint32_t steps = 0;
  for (FreeBlockHdr* b = asFree(first); b; b = at(b->next)) {
    total += b->size;
    if (asBlock(at(b->next)) == first || ++steps >= walkLimit()) break;
  }
  return total;
}

// Takes a block out of the circular chain without touching page bits, which remain the caller's
// business. The search position moves to the successor, so it cannot keep pointing at a block that
// is leaving.
void OdbStorageHeap::unlinkFree(BlockHdr* block) {
  FreeBlockHdr* fb = asFree(block);
  if (at(fb->next) == fb) {
    VEXIL_ASSERT(at(fb->prev) == fb, "Free chain is damaged");
    setHead(nullptr);
    setTrail(nullptr);
    fCurrentFreeBlock = nullptr;
    return;
  }
  FreeBlockHdr* next = at(fb->next);
  FreeBlockHdr* prev = at(fb->prev);
  prev->next = fb->next;
  next->prev = fb->prev;
  fCurrentFreeBlock = asBlock(next);
  if (head() == block) setHead(asBlock(next));
  if (trail() == block) setTrail(asBlock(prev));
}

// Gives the remainder its former owner's place in the chain. It starts higher but still before the
// successor, so address order holds. The caller fills in the remainder's cid, reserved and size;
// only links are written here.
void OdbStorageHeap::replaceInChain(BlockHdr* block, BlockHdr* rem) {
  FreeBlockHdr* fb = asFree(block);
  FreeBlockHdr* fr = asFree(rem);
  const std::uint32_t remOffset = offsetOf(rem);
  if (at(fb->next) == fb) {
    fr->next = fr->prev = remOffset;
  } else {
    fr->next = fb->next;
    fr->prev = fb->prev;
    at(fb->prev)->next = remOffset;
    at(fb->next)->prev = remOffset;
  }
  fCurrentFreeBlock = rem;
  if (head() == block) setHead(rem);
  if (trail() == block) setTrail(rem);
}

// Searches first-fit around the circle, starting where the last operation left off, and stops once
// it is back at the start. It expects a class size or a big gross size, and returns null when no
// block is large enough.
BlockHdr* OdbStorageHeap::allocateFromFreeChain(std::uint32_t a) {
  if (!fCurrentFreeBlock) return nullptr;
  BlockHdr* bp = fCurrentFreeBlock;
  std::uint32_t steps = 0;
  for (;;) {
    VEXIL_ASSERT(bp->cid == scFreeBlock && bp->reserved == 0, "bp->cid==scFreeBlock && bp->reserved==0");
    VEXIL_ASSERT(bp->size > 0 && bp->size % heapPageSize == 0, "bp->size>0 && bp->size%heapPageSize==0");
    FreeBlockHdr* next = at(asFree(bp)->next);
    VEXIL_ASSERT(next && next->prev == offsetOf(bp), "bp->next->prev==bp");
    if (bp->size >= a || asBlock(next) == fCurrentFreeBlock) break;
    VEXIL_ASSERT(++steps < walkLimit(), "Free chain is damaged");
    bp = asBlock(next);
  }
  if (bp->size < a) return nullptr;

  // Even a small request takes a whole page. The low end is handed out and the rest stays free.
  const std::uint32_t b = roundUp(a, heapPageSize);
  if (bp->size == b) {
    // An exact fit needs no page bits changed: the pages were already marked as one block.
    unlinkFree(bp);
  } else {
    auto* rem = reinterpret_cast<BlockHdr*>(reinterpret_cast<char*>(bp) + b);
    rem->cid = scFreeBlock;
    rem->reserved = 0;
    rem->size = bp->size - b;
    replaceInChain(bp, rem);
    // The remainder now begins a block. Were its first page still marked, findBlock would walk
    // back into the block just handed out.
    clearFirstPage(rem);
  }
  if (a <= kSmallPieceLimit) {
    // The rest of the page becomes free pieces of this class.
    const int chain = chainNoFor(a);
    // The first piece goes to the caller, hence the minus one. Bytes left over when the class size
    // does not divide the page remain unused.
    const std::uint32_t count = heapPageSize / a - 1;
    const std::uint32_t first = offsetOf(bp) + a;
    for (std::uint32_t i = 0; i < count; ++i) {
      FreeBlockHdr* piece = at(first + i * a);
      const std::uint32_t next = i + 1 < count ? first + (i + 1) * a
                                               : (fStorageHeader->pieceChains[chain] ? offsetOf(fStorageHeader->pieceChains[chain].get()) : 0);
      *piece = FreeBlockHdr{scFreeBlock, 0, a, next, 0};
    }
    if (count) fStorageHeader->pieceChains[chain].set(at(first));
  }
  // The block leaves with its gross size and a cid that still reads as free; allocateBlock then
  // stores the body size.
  bp->size = a;
  return bp;
}

// ---- allocation --------------------------------------------------------------

BlockHdr* OdbStorageHeap::allocateBlock(std::uint32_t n) {
  if (n == 0) return nullptr;
  if (n > fBaseFile.getSizeLimit()) {
    // Cannot fit (and n + 8 cannot wrap below): the file refuses to grow
    // for it, which keeps why.
    fBaseFile.growTo(std::uint64_t(fBaseFile.getSize()) + n + sizeof(BlockHdr));
    return nullptr;
  }
  OdbStorageHeader* h = fStorageHeader;
  const std::uint32_t g = n + sizeof(BlockHdr);
  std::uint32_t request = g;
  if (g <= kSmallPieceLimit) {
    const int chain = chainNoFor(g);
    request = kPieceClassSize[chain];
    if (BlockHdr* piece = h->pieceChains[chain].get()) {
      VEXIL_ASSERT(piece->size == request, "bp->size==allocableSize");
      // Pops the first piece; a link of 0 ends the chain.
      const std::uint32_t next = asFree(piece)->next;
      h->pieceChains[chain].set(next ? at(next) : nullptr);
      piece->size = n;
      piece->reserved = 0;
      return piece;
    }
  } else if (!h->pageMap && g > heapPageSize) {
    if (!initPageMap()) return nullptr;
  }
  BlockHdr* bp = allocateFromFreeChain(request);
  if (!bp) {
    // A successful growth adds at least the request in one free block, so the second search has to
    // succeed.
    if (!growHeap(request)) return nullptr;
    bp = allocateFromFreeChain(request);
    VEXIL_ASSERT(bp, "Object Allocation Error! Insufficient storage space!");
  }
  bp->size = n;
  bp->reserved = 0;
  return bp;
}

BlockHdr* OdbStorageHeap::allocateRawData(std::uint32_t n) {
  BlockHdr* bp = allocateBlock(n);
  if (!bp) return nullptr;
  bp->cid = scRawDataCid;
  std::memset(body(bp), 0, n);
  return bp;
}

// Accepts an address anywhere inside the block, since the lookup finds its header. Big blocks go
// back to the chain by address; a piece is pushed onto the front of its class chain and its page
// stays divided.
void OdbStorageHeap::freeHeapBlock(void* bodyPtr) {
  if (!bodyPtr) return;
  BlockHdr* bp = findObjectHeader(bodyPtr);
  if (!bp) return;
  if (bp->size + sizeof(BlockHdr) > kSmallPieceLimit) {
    freeBigBlock(bp);
    return;
  }
  // The free piece must store the full class size, because grossSize reads it so and allocateBlock
  // checks it when the piece is reused.
  const std::uint32_t cs = classSizeFor(bp->size + sizeof(BlockHdr));
  const int chain = chainNoFor(cs);
  BlockHdr* former = fStorageHeader->pieceChains[chain].get();
  *asFree(bp) = FreeBlockHdr{scFreeBlock, 0, cs, former ? offsetOf(former) : 0, 0};
  fStorageHeader->pieceChains[chain].set(bp);
}

// Finds the last free block below the target, which must lie between head and trail. It starts
// from whichever known block is nearer on the target's side: with the current block at 0x50000,
// the trail at 0x90000 and the target at 0x80000, it walks back from the trail.
BlockHdr* OdbStorageHeap::findPredecessor(BlockHdr* block) {
  const char* target = reinterpret_cast<const char*>(block);
  auto dist = [target](const BlockHdr* x) {
    const char* p = reinterpret_cast<const char*>(x);
    return static_cast<std::uint32_t>((p > target ? p - target : target - p) / 16);
  };
  BlockHdr* cur = fCurrentFreeBlock;
  BlockHdr* from;
  bool forward;
  if (reinterpret_cast<char*>(cur) < target) {
    forward = dist(cur) < dist(trail());
    from = forward ? cur : trail();
  } else {
    forward = dist(head()) < dist(cur);
    from = forward ? head() : cur;
  }
  std::uint32_t steps = 0;
  FreeBlockHdr* p = asFree(from);
  if (forward) {
    while (reinterpret_cast<char*>(at(p->next)) < target) {
      VEXIL_ASSERT(++steps < walkLimit(), "Free chain is damaged");
      p = at(p->next);
    }
  } else {
    while (reinterpret_cast<char*>(p) > target) {
      VEXIL_ASSERT(++steps < walkLimit(), "Free chain is damaged");
      p = at(p->prev);
      VEXIL_ASSERT(asBlock(p) != block, "Block is already in the free chain");
    }
  }
  return asBlock(p);
}

// Returns a block of whole pages to its place by address and joins it with free neighbours that
// touch it. Its first bytes are overwritten with the chain links, so the content is lost.
void OdbStorageHeap::freeBigBlock(BlockHdr* block) {
  OdbStorageHeader* h = fStorageHeader;
  VEXIL_ASSERT(h->freeBlockChainHead.fAddr <= h->freeBlockChainTrail.fAddr,
               "storageHeader->freeBlockChainHead<=storageHeader->freeBlockChainTrail");
  VEXIL_ASSERT(block != fCurrentFreeBlock && block != head(),
               "block!=currentFreeBlock && block!=storageHeader->freeBlockChainHead");
  VEXIL_ASSERT(block != trail(), "block!=storageHeader->freeBlockChainTrail");
  VEXIL_ASSERT(block->reserved == 0, "block->reserved==0");

  const std::uint32_t size = roundUp(grossSize(block), heapPageSize);
  FreeBlockHdr* fb = asFree(block);
  const std::uint32_t offset = offsetOf(block);

  // An empty chain has no position to search, and findPredecessor needs both ends to exist.
  if (!head()) {
    VEXIL_ASSERT(!trail(), "storageHeader->freeBlockChainTrail==0");
    *fb = FreeBlockHdr{scFreeBlock, 0, size, offset, offset};
    setHead(block);
    setTrail(block);
    fCurrentFreeBlock = block;
    return;
  }

  BlockHdr* hd = head();
  BlockHdr* tr = trail();
  // Beyond either end the neighbours are known: trail before it and head after it, because the
  // chain is circular.
  if (block < hd || block > tr) {
    *fb = FreeBlockHdr{block->cid, 0, size, offsetOf(hd), offsetOf(tr)};
    asFree(tr)->next = offset;
    asFree(hd)->prev = offset;
    if (block < hd)
      setHead(block);
    else
      setTrail(block);
  } else {
    BlockHdr* pred = findPredecessor(block);
    if (reinterpret_cast<char*>(pred) + pred->size > reinterpret_cast<char*>(block)) {
      static const char kInside[] = "Illegal pointer! Block already included in another free block";
      // A nonzero answer leaves the block unfreed; nothing in the chain has been changed yet.
      if (raiseError(1, kInside)) return;
      VEXIL_ASSERT(false, kInside);
    }
    FreeBlockHdr* succ = at(asFree(pred)->next);
    VEXIL_ASSERT(pred < block && block < asBlock(succ), "Free block inserted in wrong position");
    *fb = FreeBlockHdr{block->cid, 0, size, offsetOf(succ), offsetOf(pred)};
    asFree(pred)->next = offset;
    succ->prev = offset;
  }

  // Merge with the successor, then with the predecessor.
  FreeBlockHdr* succ = at(fb->next);
  // The address test also rules out joining across the ends, as the trail's successor is the head
  // at a lower address. A 0x1000-byte block at 0x8000 with a 0x3000-byte successor at 0x9000
  // becomes 0x4000 bytes.
  if (succ != fb && reinterpret_cast<char*>(fb) + fb->size == reinterpret_cast<char*>(succ)) {
    fb->size += succ->size;
    fb->next = succ->next;
    at(succ->next)->prev = offset;
    if (trail() == asBlock(succ)) setTrail(block);
    // The page where the absorbed block began now continues a larger block.
    setPageBit(offsetOf(succ) / heapPageSize, true);
  }
  FreeBlockHdr* pred = at(fb->prev);
  if (pred != fb && reinterpret_cast<char*>(pred) + pred->size == reinterpret_cast<char*>(fb)) {
    pred->size += fb->size;
    pred->next = fb->next;
    at(fb->next)->prev = offsetOf(pred);
    // The head needs no such check: a block that merges with a lower neighbour cannot be the head.
    if (trail() == block) setTrail(asBlock(pred));
    setPageBit(offset / heapPageSize, true);
    block = asBlock(pred);
  }
  // The search position may have pointed at the absorbed successor, so it is set to the block that
  // survived.
  fCurrentFreeBlock = block;
  block->cid = scFreeBlock;
}

// Does not return. A growth refusal is reported first because its text tells the user what to do;
// the plain message covers failures for which the file kept no reason.
void OdbStorageHeap::throwOutOfSpace() {
  throwIfRefusedGrowth(fBaseFile.getFileName(), {&fBaseFile});
  throw OdbExceptionBase("Out of storage space.");
}

// Changes the body size, in place where it can, and zeroes bytes that are added. The result may be
// another block, so the old pointer must not be used afterwards. Size 0 frees the block and
// returns null; a null block allocates a new one, whose cid is left unset.
BlockHdr* OdbStorageHeap::reallocateBlock(BlockHdr* block, std::uint32_t n) {
  if (n == 0) {
    if (block) freeHeapBlock(body(block));
    return nullptr;
  }
  if (!block) {
    BlockHdr* bp = allocateBlock(n);
    if (!bp) throwOutOfSpace();
    std::memset(body(bp), 0, n);
    return bp;
  }
  if (n == block->size) return block;
  if (block->cid == scFreeBlock) VEXIL_ASSERT(false, "Can't reallocate free block!");

  const std::uint32_t oldSize = block->size;
  const std::uint32_t og = grossSize(block);
  const std::uint32_t ng = grossSizeFor(n);
  char* bytes = reinterpret_cast<char*>(block);
  if (og == ng) {
    if (n > oldSize) std::memset(bytes + sizeof(BlockHdr) + oldSize, 0, n - oldSize);
    block->size = n;
    return block;
  }

  // Only a free big block can be grown into: a free piece has cid 0 too.
  const std::uint32_t nextOffset = offsetOf(block) + og;
  BlockHdr* next = nextOffset < fStorageHeader->fileSize ? reinterpret_cast<BlockHdr*>(bytes + og) : nullptr;
  // The 64-bit sum keeps two large sizes from wrapping.
  const bool nextUsable = next && next->cid == scFreeBlock && next->size > kSmallPieceLimit &&
                          std::uint64_t(next->size) + og - sizeof(BlockHdr) >= n;
  // Pieces cannot be resized across classes or turned into pages, so these cases move the content,
  // as does growth without room behind the block.
  if (og <= kSmallPieceLimit || ng <= kSmallPieceLimit || (og < ng && !nextUsable)) {
    BlockHdr* nb = allocateBlock(n);
    // Throws while the old block is still untouched; it is freed only after the copy.
    if (!nb) throwOutOfSpace();
    nb->cid = block->cid;
    std::memcpy(body(nb), body(block), std::min(oldSize, n));
    if (n > oldSize) std::memset(static_cast<char*>(body(nb)) + oldSize, 0, n - oldSize);
    freeHeapBlock(body(block));
    return nb;
  }

  if (og > ng) {
    auto* tail = reinterpret_cast<BlockHdr*>(bytes + ng);
    tail->cid = scReleasedCid;
    tail->reserved = 0;
    // Stored as a body size because the cid is not free: grossSize adds the header again and
    // arrives at og - ng.
    tail->size = og - ng - sizeof(BlockHdr);
    block->size = n;
    clearFirstPage(tail);
    freeBigBlock(tail);
    return block;
  }

  // Grow in place into the free neighbour.
  const std::uint32_t take = ng - og;
  if (next->size == take) {
    unlinkFree(next);
  } else {
    auto* rem = reinterpret_cast<BlockHdr*>(reinterpret_cast<char*>(next) + take);
    rem->cid = scFreeBlock;
    rem->reserved = 0;
    rem->size = next->size - take;
    // The neighbour's links are read here, before the clearing below overwrites its header.
    replaceInChain(next, rem);
    clearFirstPage(rem);
  }
  VEXIL_ASSERT(fStorageHeader->pageMap, "storageHeader->pageMap!=0");
  std::memset(bytes + sizeof(BlockHdr) + oldSize, 0, n - oldSize);
  const std::uint32_t firstTaken = nextOffset / heapPageSize;
  // Starts with the neighbour's first page, which was a block start until now.
  for (std::uint32_t i = 0; i < take / heapPageSize; ++i) setPageBit(firstTaken + i, true);
  block->size = n;
  return block;
}

// ---- lookup and walk -----------------------------------------------------------

BlockHdr* OdbStorageHeap::findBlock(const void* address) {
  static const char kOutOfRange[] = "Illegal pointer. Out of storage heap range";
  const char* a = static_cast<const char*>(address);
  if (a < base() + ODB_STORAGE_HEADER_RESERVE_SIZE || a >= base() + fStorageHeader->fileSize) {
    raiseError(2, kOutOfRange);
    VEXIL_ASSERT(false, kOutOfRange);
  }
  const std::uint32_t offset = offsetOf(a);
  std::uint32_t page = offset / heapPageSize;
  if (fStorageHeader->pageMap && isContinuationPage(page)) {
    while (isContinuationPage(page)) {
      --page;
      VEXIL_ASSERT(page != 0, "Page Map Corrupted");
    }
    return reinterpret_cast<BlockHdr*>(base() + page * heapPageSize);
  }
  char* pageStart = base() + page * heapPageSize;
  auto* first = reinterpret_cast<BlockHdr*>(pageStart);
  // Pieces on one page share a class, so the first header, used or free, gives the size for the
  // whole page.
  const std::uint32_t g = grossSize(first);
  if (g > kSmallPieceLimit) {
    VEXIL_ASSERT(g <= heapPageSize || fStorageHeader->pageMap, "Page Map Corrupted");
    return first;
  }
  const std::uint32_t cs = classSizeFor(g);
  const std::uint32_t within = static_cast<std::uint32_t>(a - pageStart);
  // With 48-byte pieces, an address 130 bytes into the page belongs to the piece at 96.
  const std::uint32_t pieceStart = within - within % cs;
  if (pieceStart + cs > heapPageSize) {
    static const char kSlack[] = "Illegal pointer. Slack of disintegrated page";
    if (raiseError(2, kSlack)) return nullptr;
    VEXIL_ASSERT(false, kSlack);
  }
  return reinterpret_cast<BlockHdr*>(pageStart + pieceStart);
}

// Adds to findBlock the refusal of blocks that are no one's object: free ones and the page map.
// Null comes back when the error handler answered nonzero, so callers must test for it.
BlockHdr* OdbStorageHeap::findObjectHeader(const void* address) {
  BlockHdr* bp = findBlock(address);
  if (bp && (bp->cid == scFreeBlock || bp->cid == scPageMapCid)) {
    static const char kRefused[] = "Illegal pointer. Someone trying get pageMap or freeBlock Header ! How he want it use?";
    if (raiseError(2, kRefused)) return nullptr;
    VEXIL_ASSERT(false, kRefused);
  }
  return bp;
}

// Gives the offset of the next header, whether the block is used or free.
std::uint32_t OdbStorageHeap::stepFrom(const BlockHdr* block) const {
  const std::uint32_t offset = offsetOf(block);
  const std::uint32_t g = grossSize(block);
  if (g <= kSmallPieceLimit) {
    const std::uint32_t pageEnd = (offset / heapPageSize + 1) * heapPageSize;
    // The next piece must fit completely. With 48-byte pieces and 32 bytes left behind this one,
    // the walk goes on at the next page.
    if (offset + 2 * g > pageEnd) return pageEnd;
  }
  return offset + g;
}

// Checks a header before the walk trusts its size. A free block of size 0 would make stepFrom
// return the same offset for ever.
void OdbStorageHeap::checkWalkBlock(const BlockHdr* bp) const {
  VEXIL_ASSERT(bp->cid < fStorageHeader->classCount + scFirstCid && bp->size < fBaseFile.getSize() && bp->size,
               "bp->cid<storageHeader->classCount + scFirstCid && bp->size<baseFile->getSize() && bp->size");
}

// Walks the heap in address order and skips free blocks and pieces only, so raw data and the page
// map are returned as well. Null means there is no used block.
BlockHdr* OdbStorageHeap::firstObject() {
  const std::uint32_t end = fStorageHeader->fileSize;
  for (std::uint32_t offset = ODB_STORAGE_HEADER_RESERVE_SIZE; offset < end;) {
    auto* bp = reinterpret_cast<BlockHdr*>(base() + offset);
    checkWalkBlock(bp);
    if (bp->cid != scFreeBlock) return bp;
    offset = stepFrom(bp);
  }
  return nullptr;
}

BlockHdr* OdbStorageHeap::nextObject(BlockHdr* block) {
  const std::uint32_t end = fStorageHeader->fileSize;
  // Steps by the given block's own header, which must therefore still be intact when this is
  // called.
  for (std::uint32_t offset = stepFrom(block); offset < end;) {
    auto* bp = reinterpret_cast<BlockHdr*>(base() + offset);
    checkWalkBlock(bp);
    if (bp->cid != scFreeBlock) return bp;
    offset = stepFrom(bp);
  }
  return nullptr;
}

}  // namespace Vexil::Odb

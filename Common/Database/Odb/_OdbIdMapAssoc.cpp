/*
 * Stores id entries in a B-tree inside the mapped file, keyed by the id minus the map's first id;
 * an id without a key is free. Behind the header block the file is divided into 512-byte blocks
 * numbered from 1, each holding one tree node or waiting on a free list whose head is in the
 * header. Inserting a new key first reserves enough blocks, growing the file if needed, and then
 * changes the tree. Nodes refer to each other by file offset. A separate read-only walk checks the
 * tree and the free list together.
 */
#include "_OdbIdMapAssoc.h"

#include <cstring>
#include <string>
#include <vector>

#include "_OdbIdTree.h"
#include "_OdbRequire.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {
constexpr std::uint32_t kBlocksPerStep = OdbIdMapBase::kGrowStep / OdbIdMapAssociated::kBlockSize;
}

OdbIdMapAssociated::~OdbIdMapAssociated() { close(); }

bool OdbIdMapAssociated::open() {
  if (!OdbIdMapBase::open()) return false;
  // Block 0 holds the header, so node blocks begin one block into the file.
  firstBlock = headerBytes() + kBlockSize;
  return true;
}

bool OdbIdMapAssociated::close() {
  firstBlock = nullptr;
  return OdbIdMapBase::close();
}

bool OdbIdMapAssociated::create() {
  if (!createHeader(ODB_MAP_ASSOCIATED)) return false;
  resetForConversion();
  return true;
}

// Empties the map whatever the file held before: the blocks all go on the free list and the tree
// loses its root.
void OdbIdMapAssociated::resetForConversion() {
  OdbIdMapAssocHeader* h = assocHeader();
  h->common.mapType = ODB_MAP_ASSOCIATED;
  h->common.firstAvailId = 0;
  std::memset(headerBytes() + 80, 0, kBlockSize - 80);
  // Set again because createHeader may have opened the file through the base class's open, which
  // leaves firstBlock alone.
  firstBlock = headerBytes() + kBlockSize;
  const std::uint32_t blocks = blockCount();
  linkFreeBlocks(1, blocks + 1, 0);
  h->firstFreeBlock = blocks ? 1 : 0;
  h->treeRoot = 0;
  h->treeCount = 0;
}

void OdbIdMapAssociated::upgradeFormat() {
  setCurrentFormatVer();
  fileHeader->mapType = ODB_MAP_ASSOCIATED;
}

// ---- blocks ----

void* OdbIdMapAssociated::block(std::uint32_t num) const {
  ODB_REQUIRE(num && std::uint64_t(num) * kBlockSize + sizeof(OdbIdMapAssocHeader) <= getSize(),
              "num && num*512 + sizeof(MapHeader) <= file.getSize()");
  return headerBytes() + std::size_t(num) * kBlockSize;
}

// The link lies right behind the block's header, where a node would start, so it is valid only
// while the block is free.
std::uint32_t OdbIdMapAssociated::nextFreeOf(std::uint32_t n) const {
  std::uint32_t next;
  std::memcpy(&next, static_cast<char*>(block(n)) + sizeof(OdbIdBlockHeader), sizeof next);
  return next;
}

void OdbIdMapAssociated::setNextFree(std::uint32_t n, std::uint32_t next) {
  std::memcpy(static_cast<char*>(block(n)) + sizeof(OdbIdBlockHeader), &next, sizeof next);
}

void OdbIdMapAssociated::linkFreeBlocks(std::uint32_t from, std::uint32_t to, std::uint32_t tail) {
  for (std::uint32_t b = from; b < to; ++b) {
    auto* hdr = static_cast<OdbIdBlockHeader*>(block(b));
    hdr->x = 0;
    hdr->pad = 0;
    setNextFree(b, b + 1 < to ? b + 1 : tail);
  }
}

bool OdbIdMapAssociated::growBlocks(std::uint32_t blocks) {
  // Rounds up to whole steps of 4096 / 512 = 8 blocks, so a request for 9 adds 16.
  const std::uint32_t pages = (blocks + kBlocksPerStep - 1) / kBlocksPerStep;
  // The tail of the free list: the new blocks go after the old ones.
  std::uint32_t tail = 0;
  // The step limit ends the walk even when damaged links run in a circle.
  for (std::uint32_t b = assocHeader()->firstFreeBlock, steps = 0; b && steps <= blockCount(); ++steps) {
    tail = b;
    b = nextFreeOf(b);
  }
  const std::uint32_t oldCount = blockCount();
  if (!growFile(pages * kGrowStep)) return false;
  const std::uint32_t newCount = blockCount();
  // Numbering starts at 1, so the first new block is oldCount + 1. It goes behind the old tail, or
  // becomes the head if the list was empty.
  linkFreeBlocks(oldCount + 1, newCount + 1, 0);
  if (tail)
    setNextFree(tail, oldCount + 1);
  else
    assocHeader()->firstFreeBlock = oldCount + 1;
  return true;
}

bool OdbIdMapAssociated::reserveBlocks(std::uint32_t n) {
  std::uint32_t count = 0;
  // Counts no further than n. With one block listed and three wanted, growBlocks(2) is called and
  // adds a full step of 8.
  for (std::uint32_t b = assocHeader()->firstFreeBlock; b && count < n && count <= blockCount(); b = nextFreeOf(b))
    ++count;
  if (count >= n) return true;
  if (growBlocks(n - count)) return true;
  VTRACE(1, "Can't grow map file %s", getFileName().c_str());
  return false;
}

void* OdbIdMapAssociated::allocateNode(std::uint32_t size) {
  ODB_REQUIRE(size <= (kBlockSize - sizeof(OdbIdBlockHeader)) && firstBlock,
              "size<=(512 - sizeof(BlockHeader)) && firstBlock");
  OdbIdMapAssocHeader* h = assocHeader();
  if (h->firstFreeBlock == 0 && !growBlocks(1)) {
    VTRACE(1, "Can't grow map file %s", getFileName().c_str());
    return nullptr;
  }
  const std::uint32_t n = h->firstFreeBlock;
  auto* hdr = static_cast<OdbIdBlockHeader*>(block(n));
  // Read the link before handing out the node, since the caller's data will overwrite it. The
  // node's bytes are not cleared.
  h->firstFreeBlock = nextFreeOf(n);
  hdr->x = 1;
  hdr->pad = 0;
  return reinterpret_cast<char*>(hdr) + sizeof(OdbIdBlockHeader);
}

void OdbIdMapAssociated::freeNode(void* node) {
  auto* hdr = reinterpret_cast<OdbIdBlockHeader*>(static_cast<char*>(node) - sizeof(OdbIdBlockHeader));
  // A node freed twice is caught here, because the first call set x to 0.
  ODB_REQUIRE(hdr->x == 1 && hdr->pad == 0, "hdr->x == 1 && hdr->pad==0");
  char* blockAddress = reinterpret_cast<char*>(hdr);
  ODB_REQUIRE(blockAddress && firstBlock && blockAddress >= firstBlock, "block && block>=firstBlock");
  const std::uint64_t offset = std::uint64_t(blockAddress - firstBlock);
  ODB_REQUIRE(offset + sizeof(OdbIdMapAssocHeader) <= getSize() && offset % kBlockSize == 0,
              "offset + sizeof(MapHeader) <= file.getSize() && offset%512 == 0");
  // firstBlock is block 1, so an offset of 1024 from it means block 3.
  const auto n = static_cast<std::uint32_t>(offset / kBlockSize + 1);
  hdr->x = 0;
  setNextFree(n, assocHeader()->firstFreeBlock);
  assocHeader()->firstFreeBlock = n;
}

// Offsets count from the start of the file, so they hold wherever it is mapped. Zero can stand for
// null because the header lies there.
std::uint32_t OdbIdMapAssociated::nodeToOffset(const void* node) const {
  return node ? static_cast<std::uint32_t>(static_cast<const char*>(node) - headerBytes()) : 0;
}

void* OdbIdMapAssociated::offsetToNode(std::uint32_t offset) const {
  return offset ? headerBytes() + offset : nullptr;
}

// Collects the blocks the free list reaches, stopping at a repeat or a number out of range, then
// marks as used each block that looks free but was not reached. Such a block is given up for
// reuse, and the list itself is not changed.
bool OdbIdMapAssociated::repairBlockList() {
  const std::uint32_t blocks = blockCount();
  std::vector<bool> listed(std::size_t(blocks) + 1, false);
  std::uint32_t steps = 0;
  for (std::uint32_t b = assocHeader()->firstFreeBlock; b && b <= blocks && !listed[b] && steps <= blocks;
       b = nextFreeOf(b), ++steps)
    listed[b] = true;
  for (std::uint32_t b = 1; b <= blocks; ++b) {
    auto* hdr = static_cast<OdbIdBlockHeader*>(block(b));
    if (hdr->x == 0 && !listed[b]) hdr->x = 1;
  }
  return true;
}

// ---- the tree ----

std::uint32_t OdbIdMapAssociated::treeDepth() const {
  // Following first children gives the full depth because the leaves lie on one level. No root
  // gives 0 and an empty root 1; a root above leaves gives 2, for which insertValue reserves 3
  // blocks.
  std::uint32_t depth = 0;
  for (std::uint32_t r = assocHeader()->treeRoot; r;) {
    ++depth;
    const auto* n = static_cast<const IdMapBtreeNode*>(offsetToNode(r));
    if (n->elemCount == 0) break;
    r = n->children()[0];
  }
  return depth;
}

bool OdbIdMapAssociated::insertValue(std::uint32_t index, std::uint32_t value) {
  IdMapTreeView tree(this);
  if (tree.contains(index)) {
    tree.insertOrAssign(index, value);
    return true;
  }
  // A split takes at most one node per level and a new root: have them all
  // before the tree is touched, so a full disk never leaves half a split.
  if (!reserveBlocks(treeDepth() + 1)) return false;
  tree.insert(index, value);
  return true;
}

std::uint32_t OdbIdMapAssociated::associate(std::uint32_t id, std::uint32_t value) {
  ODB_REQUIRE(id > firstId && id < firstId + ODB_ID_RANGE_SIZE, "_id>firstId && _id<firstId+0x08000000");
  const int state = checkId(id);
  ODB_REQUIRE(state == isFreeId || state == isDeletedId || state == isReservedId,
              "state==isFreeId || state==isDeletedId || state==isReservedId");
  return insertValue(id - firstId, value) ? id : 0;
}

void OdbIdMapAssociated::markDeleted(std::uint32_t id) {
  ODB_REQUIRE(checkId(id) == isAllocatedId, "checkId(_id) == isAllocatedId");
  // The key stays in the tree, since removing it would make the id read as free. It already
  // exists, so no block needs to be reserved.
  IdMapTreeView(this).insertOrAssign(id - firstId, IdMapEntry::kDeleted + (id - firstId));
}

int OdbIdMapAssociated::checkId(std::uint32_t id) const {
  // Values from firstId + 0x08000000 up are no ids either.
  if (id <= firstId || id - firstId >= ODB_ID_RANGE_SIZE) return isInvalidId;
  unsigned value;
  if (!IdMapTreeView(this).find(id - firstId, value)) return isFreeId;
  if (value == 0) return isReservedId;
  if (value < IdMapEntry::kFree) return isAllocatedId;
  // Free links are never stored in this tree, so a value from 0x80000000 through 0x88000000 is
  // malformed here.
  if (value > IdMapEntry::kDeleted && value < IdMapEntry::kInvalid) return isDeletedId;
  ODB_REQUIRE_MSG(false, "false", "ERROR");
  return isInvalidId;
}

// Gives 0 both for an absent key and for a reserved id; checkId tells them apart.
std::uint32_t OdbIdMapAssociated::map(std::uint32_t id) const {
  unsigned value;
  return IdMapTreeView(this).find(id - firstId, value) ? value : 0;
}

// Skips the state check that associate makes, so an allocated id can get a new value. False means
// the file could not grow.
bool OdbIdMapAssociated::setMap(std::uint32_t id, std::uint32_t value) { return insertValue(id - firstId, value); }

// ---- the structure as the file holds it ----

namespace {

// Walks the tree and the free list of a map read from a file, trusting
// nothing they hold: every reference is checked before it is followed, and
// every block is visited once at most.
class IdTreeWalk {
public:
  explicit IdTreeWalk(const OdbIdMapAssociated& map) : fMap(map), fSeen(std::size_t(map.blockCount()) + 1, false) {}

  // Returns an empty string when no fault is found. The tree goes first, so its blocks are already
  // marked as seen when the free list is followed.
  std::string run() {
    const OdbIdMapAssocHeader* h = fMap.assocHeader();
    std::uint32_t keys = 0;
    if (h->treeRoot) {
      int leafDepth = -1;
      if (!node(h->treeRoot, 0, true, nullptr, nullptr, leafDepth, keys)) return fFault;
    }
    if (keys != h->treeCount)
      return "its tree holds " + std::to_string(keys) + " keys where its header counts " +
             std::to_string(h->treeCount);
    std::uint32_t steps = 0;
    for (std::uint32_t b = h->firstFreeBlock; b; ++steps) {
      if (b > fMap.blockCount()) return "its free list names block " + std::to_string(b) + ", beyond the file";
      if (OdbIdMapAssociated::isBlockInUse(fMap.block(b)) || fSeen[b])
        return "its free list names block " + std::to_string(b) + ", which the tree uses or the list names twice";
      // Marking each block as it is passed makes a circular list end at its first repeat.
      fSeen[b] = true;
      std::memcpy(&b, static_cast<const char*>(fMap.block(b)) + sizeof(OdbIdBlockHeader), sizeof b);
    }
    return {};
  }

private:
  static constexpr int kMaxDepth = 32;

  bool fail(std::string what) {
    fFault = std::move(what);
    return false;
  }

  // The node at `offset`, with keys above *low and below *high.
  bool node(std::uint32_t offset, int depth, bool isRoot, const std::uint32_t* low, const std::uint32_t* high,
            int& leafDepth, std::uint32_t& keys) {
    const std::string at = "its tree's node at offset " + std::to_string(offset);
    // The offset is tested before anything is read through it. Block 2's node, for example, lies
    // at 1024 plus the size of a block header. The lower bound also keeps the subtraction from
    // wrapping.
    if (offset < OdbIdMapAssociated::kBlockSize + sizeof(OdbIdBlockHeader) ||
        (offset - sizeof(OdbIdBlockHeader)) % OdbIdMapAssociated::kBlockSize != 0)
      return fail(at + " is not at a block's node");
    const std::uint32_t block = (offset - sizeof(OdbIdBlockHeader)) / OdbIdMapAssociated::kBlockSize;
    if (block > fMap.blockCount()) return fail(at + " lies beyond the file");
    if (!OdbIdMapAssociated::isBlockInUse(fMap.block(block))) return fail(at + " is in a free block");
    if (fSeen[block]) return fail(at + " is reached twice");
    if (depth > kMaxDepth) return fail(at + " lies deeper than any tree of the map's ids");
    fSeen[block] = true;
    const auto* n = static_cast<const IdMapBtreeNode*>(fMap.offsetToNode(offset));
    const unsigned count = n->elemCount;
    // Must come before the keys are read, or a damaged count would lead past the node. The root
    // alone may be less than half full.
    if (count > IdMapBtreeNode::MaxElems || (!isRoot && count < IdMapBtreeNode::MaxElems / 2))
      return fail(at + " holds " + std::to_string(count) + " keys");
    const auto* elems = n->elems();
    for (unsigned i = 0; i < count; ++i) {
      const std::uint32_t key = elems[i].key;
      // Strict order also rules out duplicate keys. The limits come from keys higher in the tree,
      // and a null limit leaves that side open.
      if ((i > 0 && elems[i - 1].key >= key) || (low && key <= *low) || (high && key >= *high))
        return fail(at + " has its keys out of order");
    }
    // Inner nodes hold entries of their own, so their keys count towards the total as well.
    keys += count;
    if (count == 0 || std::uint32_t(n->children()[0]) == 0) {
      // The first leaf reached sets the depth that the others must match; treeDepth depends on
      // this.
      if (leafDepth < 0) leafDepth = depth;
      return leafDepth == depth ? true : fail(at + " is a leaf at another depth than the others");
    }
    for (unsigned i = 0; i <= count; ++i) {
      const std::uint32_t child = n->children()[i];
      if (child == 0) return fail(at + " lacks a child");
      // With keys 10 and 20, the three children must hold keys below 10, between 10 and 20, and
      // above 20. The outermost children inherit this node's own limits, so the 0 used as a filler
      // is never passed on.
      const std::uint32_t below = i > 0 ? std::uint32_t(elems[i - 1].key) : 0;
      const std::uint32_t above = i < count ? std::uint32_t(elems[i].key) : 0;
      if (!node(child, depth + 1, false, i > 0 ? &below : low, i < count ? &above : high, leafDepth, keys))
        return false;
    }
    return true;
  }

  const OdbIdMapAssociated& fMap;
  // Indexed by block number, with slot 0 unused, and shared by the tree and free list walks so
  // that a block in both is noticed.
  std::vector<bool> fSeen;
  std::string fFault;
};

}  // namespace

std::string OdbIdMapAssociated::structureFault() const {
  // The walk reads the header straight away, so a closed map has to be answered before it starts.
  if (!fileHeader) return "it is not open";
  return IdTreeWalk(*this).run();
}

bool OdbIdMapAssociated::checkTree() const {
  const std::string fault = structureFault();
  if (fault.empty()) return true;
  VTRACE(1, "CHK: The id map %s is damaged: %s", getFileName().c_str(), fault.c_str());
  return false;
}

}  // namespace Vexil::Odb

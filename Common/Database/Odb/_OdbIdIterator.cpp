/*
 * Turns an address range of a map file, or a whole map, into a run of ids. The flat iterators do
 * their arithmetic once, in the constructor, and then only count an index; the associated one goes
 * from block to block and reads the keys of the tree node in each block in use. The whole-map
 * iterators count ids up to the last one or follow the tree. An iterator stands on its first id
 * once built, so a caller reads current(), stops at 0 and otherwise calls next(). The associated
 * and whole-map iterators read the map in place, so it must outlive them.
 */
#include "_OdbIdIterator.h"

#include "_OdbIdMap.h"
#include "_OdbIdMapAssoc.h"
#include "_OdbIdTree.h"
#include "_OdbRequire.h"

namespace Vexil::Odb {

namespace {
// The index of the entry that holds the byte at `address` plus one: an entry
// that begins exactly there counts with the range that ends there.
std::uint32_t flatIndex(const char* header, const char* address, std::uint32_t entrySize) {
  // With 8-byte entries, offsets 16 to 23 past the header all give 3, as (16 + 8) / 8. Both ends
  // of a range go through the same sum, so ranges that meet at an address neither repeat an id nor
  // skip one. The result is at least 1, which keeps index 0, the map's first id itself, out of the
  // walk.
  const char* entries = header + OdbIdMapBase::kHeaderSize;
  if (address <= entries) return 1;
  return static_cast<std::uint32_t>((address - entries + entrySize) / entrySize);
}
}  // namespace

OdbFlatMapIdIterator::OdbFlatMapIdIterator(const char* fileHeader, std::uint32_t size, std::uint32_t entrySize,
                                           std::uint32_t firstId, std::uint32_t lastId, const void* _startAddress,
                                           const void* _endAddress)
    : fFirstId(firstId) {
  const char* s = static_cast<const char*>(_startAddress);
  const char* e = static_cast<const char*>(_endAddress);
  ODB_REQUIRE(s >= fileHeader && s < fileHeader + size,
              "(char *)_startAddress >= (char *)fileHeader && (char *)_startAddress < ((char *)fileHeader + "
              "_idMap->getMapFile()->getSize())");
  // The end is exclusive and may equal the end of the file; the start must lie inside it.
  ODB_REQUIRE(e >= fileHeader && e <= fileHeader + size,
              "(char *)_endAddress >= (char *)fileHeader && (char *)_endAddress <= ((char *)fileHeader + "
              "_idMap->getMapFile()->getSize())");
  fIndex = flatIndex(fileHeader, s, entrySize);
  fEndIndex = flatIndex(fileHeader, e, entrySize);
  // The file can have room past the last id. With first id 0x08000000 and last id 0x08000005 the
  // end index is cut to 6, so the walk stops after index 5.
  if (fEndIndex > lastId - firstId + 1) fEndIndex = lastId - firstId + 1;
}

OdbStandartMapIdIterator::OdbStandartMapIdIterator(const OdbIdMapStandard* idMap, const void* start,
                                                   const void* end)
    : OdbFlatMapIdIterator(idMap->headerBytes(), idMap->getSize(), idMap->entrySize(), idMap->getFirstId(),
                           idMap->lastId(), start, end) {}

OdbTranslatedMapIdIterator::OdbTranslatedMapIdIterator(const OdbIdMapTranslated* idMap, const void* start,
                                                       const void* end)
    : OdbFlatMapIdIterator(idMap->headerBytes(), idMap->getSize(), idMap->entrySize(), idMap->getFirstId(),
                           idMap->lastId(), start, end) {}

// ---- associated ----

OdbAssociatedMapIdIterator::OdbAssociatedMapIdIterator(const OdbIdMapAssociated* idMap, const void* _startAddress,
                                                       const void* _endAddress)
    : fMap(idMap), fFirstId(idMap->getFirstId()) {
  const char* fileHeader = idMap->headerBytes();
  const std::uint32_t size = idMap->getSize();
  const char* s = static_cast<const char*>(_startAddress);
  const char* e = static_cast<const char*>(_endAddress);
  ODB_REQUIRE(s >= fileHeader && s < fileHeader + size,
              "(char *)_startAddress >= (char *)fileHeader && (char *)_startAddress < ((char *)fileHeader + "
              "idMap->getMapFile()->getSize())");
  ODB_REQUIRE(e >= fileHeader && e <= fileHeader + size,
              "(char *)_endAddress >= (char *)fileHeader && (char *)_endAddress <= ((char *)fileHeader + "
              "idMap->getMapFile()->getSize())");
  const char* first = idMap->getFirstBlock();
  constexpr std::uint32_t kBlock = OdbIdMapAssociated::kBlockSize;
  // Block numbers start at 1. The start rounds down and the end rounds up, so a block that is only
  // partly in the range is walked whole: an end one byte into the second block gives 3, and blocks
  // 1 and 2 are read.
  fBlock = s > first ? static_cast<std::uint32_t>((s - first) / kBlock + 1) : 1;
  fEndBlock = e > first ? static_cast<std::uint32_t>((e - first + kBlock - 1) / kBlock + 1) : 1;
  next();
}

void OdbAssociatedMapIdIterator::next() {
  // A live cursor first uses up its node; only then is the next block in use looked for. The
  // constructor calls this with no cursor, which goes straight to the search.
  if (fNode) {
    ++fPos;
    if (fPos < static_cast<const IdMapBtreeNode*>(fNode)->elemCount) return;
    fNode = nullptr;
  }
  while (fBlock < fEndBlock) {
    const char* block = static_cast<const char*>(fMap->block(fBlock));
    ++fBlock;
    if (OdbIdMapAssociated::isBlockInUse(block)) {
      fNode = block + sizeof(OdbIdBlockHeader);
      fPos = 0;
      return;
    }
  }
}

std::uint32_t OdbAssociatedMapIdIterator::current() {
  const auto* node = static_cast<const IdMapBtreeNode*>(fNode);
  if (!node || fPos >= node->elemCount) return 0;
  // Tree keys are relative to the map's first id: key 5 over 0x08000000 is id 0x08000005.
  return fFirstId + node->elems()[fPos].key;
}

// ---- whole maps ----

OdbLocalIdIterator::OdbLocalIdIterator(const OdbIdMapTranslated* idMap)
    : fId(idMap->getFirstId() + 1), fMap(idMap) {}

// The last id is asked for on each call, so ids added at the end during a walk are still reached.
std::uint32_t OdbLocalIdIterator::current() { return fId <= fMap->lastId() ? fId : 0; }

// The iterator is built from the tree view, so the view must stay declared before it.
struct OdbGlobalIdIterator::Walk {
  explicit Walk(const OdbIdMapAssociated* map) : tree(map), it(tree) {}
  IdMapTreeView tree;
  IdMapBtree::Iterator it;
};

OdbGlobalIdIterator::OdbGlobalIdIterator(const OdbIdMapAssociated* idMap)
    : fWalk(std::make_unique<Walk>(idMap)), fFirstId(idMap->getFirstId()) {}

// Defined here because the unique_ptr needs the complete Walk to delete it.
OdbGlobalIdIterator::~OdbGlobalIdIterator() = default;

std::uint32_t OdbGlobalIdIterator::current() {
  return fWalk->it.atEnd() ? 0 : fFirstId + fWalk->it.current().key;
}

void OdbGlobalIdIterator::next() { fWalk->it.next(); }

}  // namespace Vexil::Odb

// The associated id map: a slave's global ids in a B-tree of order 21 kept
// inside the file. The file is a 512-byte header block (common header, first
// free block at 68, tree root at 72, key count at 76) followed by 512-byte
// blocks {u8 in use, u8 pad, 510-byte node}; a free block holds the number of
// the next free block at offset 2. Node references are file offsets (block
// x 512 + 2), so the file is valid wherever it is mapped.
//
// Keys are indexes (id - first id), values entry values. Keys are never
// removed: a deleted id keeps its key with a deleted value.
#pragma once

#include <cstdint>
#include <string>

#include "_OdbIdMap.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
struct OdbIdMapAssocHeader {
  OdbIdMapHeader common;
  std::uint32_t firstFreeBlock;  // 0: the list is empty
  std::uint32_t treeRoot;        // file offset of the root node, 0 empty
  std::uint32_t treeCount;       // keys in the tree
  std::uint8_t reserved[432];
};
// The 2 bytes in front of every block's node.
struct OdbIdBlockHeader {
  std::uint8_t x;    // 1 in use, 0 free
  std::uint8_t pad;  // 0
};
#pragma pack(pop)
static_assert(sizeof(OdbIdMapAssocHeader) == 512);
static_assert(offsetof(OdbIdMapAssocHeader, firstFreeBlock) == 68);
static_assert(offsetof(OdbIdMapAssocHeader, treeRoot) == 72);
static_assert(offsetof(OdbIdMapAssocHeader, treeCount) == 76);

class OdbIdMapAssociated : public OdbIdMapBase {
public:
  static constexpr std::uint32_t kBlockSize = 512;
  static constexpr std::uint32_t kNodeSize = 510;
  static constexpr std::uint32_t kOrder = 21;

  OdbIdMapAssociated(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
                     std::uint32_t maxSize)
      : OdbIdMapBase(fileName, firstId, maxLockedPages, maxSize) {}
  ~OdbIdMapAssociated();

  bool create();
  bool open();
  bool close();
  // Makes the open file an empty associated map in place.
  void resetForConversion();

  // Gives a free, deleted or reserved id the value; the id, or 0 when the
  // tree needed a node and the file could not grow (the tree is unchanged).
  std::uint32_t associate(std::uint32_t id, std::uint32_t value);
  void markDeleted(std::uint32_t id);
  int checkId(std::uint32_t id) const;
  // The value, 0 when the id is absent.
  std::uint32_t map(std::uint32_t id) const;
  // Inserts or replaces without checks; false as associate's 0.
  bool setMap(std::uint32_t id, std::uint32_t value);
  void upgradeFormat();

  // The node store: 510-byte nodes in the file's blocks.
  void* allocateNode(std::uint32_t size);
  void freeNode(void* node);
  void* block(std::uint32_t n) const;
  std::uint32_t nodeToOffset(const void* node) const;
  void* offsetToNode(std::uint32_t offset) const;

  // Marks in use every block that is neither in use nor on the free list.
  bool repairBlockList();
  // What is wrong with the tree or the free list as the file holds them
  // (every reference out of range, a node reached twice, keys out of order
  // or uncounted, a free block in use); empty when they are sound. Reads
  // nothing outside the file.
  std::string structureFault() const;
  // True when structureFault() finds nothing; a fault is traced.
  bool checkTree() const;

  std::uint32_t blockCount() const { return getSize() > kBlockSize ? (getSize() - kBlockSize) / kBlockSize : 0; }
  char* getFirstBlock() const { return firstBlock; }
  OdbIdMapAssocHeader* assocHeader() const { return reinterpret_cast<OdbIdMapAssocHeader*>(fileHeader); }
  std::uint32_t treeSize() const { return fileHeader ? assocHeader()->treeCount : 0; }
  // Levels of the tree, 0 when empty.
  std::uint32_t treeDepth() const;
  static bool isBlockInUse(const void* block) { return static_cast<const OdbIdBlockHeader*>(block)->x == 1; }

private:
  std::uint32_t nextFreeOf(std::uint32_t block) const;
  void setNextFree(std::uint32_t block, std::uint32_t next);
  // Links blocks [from, to) in ascending order, the last one to `tail`.
  void linkFreeBlocks(std::uint32_t from, std::uint32_t to, std::uint32_t tail);
  // Grows the file by whole pages to hold at least `blocks` more blocks and
  // puts the new blocks at the end of the free list.
  bool growBlocks(std::uint32_t blocks);
  // At least n blocks on the free list, growing the file when short.
  bool reserveBlocks(std::uint32_t n);
  bool insertValue(std::uint32_t index, std::uint32_t value);

  char* firstBlock = nullptr;
};

}  // namespace Vexil::Odb

// The storage's integrity checks. The full check walks the whole heap, every
// size-class chain and every id-map entry; the fast check looks only at the
// pages the current transaction changed (data file and id maps) and at what
// links them to the rest: measured against the pages' committed images, it
// finds whatever the full check would find on those pages, so commit runs
// it alone. Both count what they find, describe each finding in a "CHK:"
// trace line of the storage implementation's trace group and repair
// nothing.
//
// OdbStorageImp::checkStorageIntegrity and checkStorageIntegrityFast are the
// entry points; a checker lives for one check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vexil::Odb {

class OdbStorageImp;
class CommittedPages;
struct BlockHdr;

class OdbStorageChecker {
public:
  explicit OdbStorageChecker(OdbStorageImp& storage);
  OdbStorageChecker(const OdbStorageChecker&) = delete;
  OdbStorageChecker& operator=(const OdbStorageChecker&) = delete;

  // Quiet leaves out the progress and summary lines, not the errors.
  bool full(bool quiet);
  bool fast();
  int errors() const { return fErrors; }
  // After a full check that failed: each file found wrong, with what was
  // wrong, so that a refusal can name them.
  const std::vector<std::string>& findings() const { return fFindings; }

#ifdef ODB_TEST_HOOKS
  // Called by the fast check once it has counted the links of the chain
  // heads, before the links of the changed pages; null: none.
  using ChainHeadsObserver = void (*)(void* user);
  static void setChainHeadsObserver(ChainHeadsObserver observer, void* user) noexcept;
#endif

private:
  enum class Scan { kFull, kFast };

  bool checkNullBuffer();
  int checkHeaderIntegrity();
  int checkUsedBlock(BlockHdr* block);
  int checkPiecePage(char* page);
  int checkBigBlockPages(BlockHdr* block);
  int checkPieceChain(int chainNo, int& pieces);
  // Scans blocks from `from` up to `end` (offsets); false when the scan had
  // to stop before `end`.
  bool scanBlocks(std::uint32_t from, std::uint32_t end, Scan mode, std::uint32_t& blocks);
  int checkFreeBigBlockFast(BlockHdr* block, bool& stop);
  int checkIdMap(bool quiet);
  int checkChangedIdPages();
  // The changed data pages against their committed images: the chains of
  // free pieces and free big blocks around them, the ids of the objects
  // that were on them, the page-map bits they changed (_OdbCheckChanged.cpp).
  int checkChangedHeap();
  // A free piece of `size` bytes starts at the offset.
  bool isFreePieceAt(std::uint32_t offset, std::uint32_t size) const;
  // A free big block starts at the offset.
  bool isFreeBigBlockAt(std::uint32_t offset) const;
  // An allocated id leads to an object block that carries it.
  int checkIdLeadsToItsObject(std::uint32_t id);
  // The checks of one allocated or invalid id-map entry; `global`: the
  // entry is in a slave's global map.
  int checkIdEntry(std::uint32_t id, bool global, BlockHdr*& object);
  // `aliased`, when given, counts the ids that have a master.
  int checkLocalAlias(std::uint32_t id, bool withObject, int* aliased = nullptr);

  // The block that covers a heap offset, found without assertions or error
  // events; null when the page does not say.
  BlockHdr* blockCovering(std::uint32_t offset) const;
  bool validOffset(std::uint64_t offset) const { return offset >= 512 && offset < fFileSize; }
  bool isContinuationPage(std::uint32_t page) const;
  char* at(std::uint32_t offset) const { return fBase + offset; }
  std::uint32_t offsetOf(const void* p) const {
    return static_cast<std::uint32_t>(static_cast<const char*>(p) - fBase);
  }
  bool isObjectCid(std::uint32_t cid) const;

  OdbStorageImp& fStorage;
  // The changed data pages and their committed images, while the fast
  // check runs.
  const CommittedPages* fCommitted = nullptr;
  char* fBase;
  std::uint32_t fFileSize;
  int fErrors = 0;
  std::vector<std::string> fFindings;
  // Full check: pieces of each size-class chain not yet found in pages.
  int fPieceCounters[13] = {};
  // Free space seen: chain pieces and free big blocks.
  std::uint64_t fFreeBytes = 0;
  std::uint32_t fFreeBlocks = 0;
  // Following the big free chain (full check).
  bool fFollowing = false;
  std::uint32_t fExpected = 0;
  std::uint32_t fExpectedPrev = 0;
};

}  // namespace Vexil::Odb

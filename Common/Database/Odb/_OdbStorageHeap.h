// The data file's header and object heap. The first 512 bytes of the file
// hold the storage header; from offset 512 to the header's fileSize lie the
// heap blocks: small pieces of 13 size classes carved from 512-byte heap
// pages, and big blocks (whole heap pages) with an address-ordered circular
// free chain. A page map marks the continuation pages of big blocks, so the
// block of any address is found without a walk.
//
// Header references are arena addresses; free-chain links are offsets from
// the file's base. Nothing persistent holds a native pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_Arena.h"

namespace Vexil::Odb {

class MapFile;

constexpr std::uint32_t ODB_STORAGE_HEADER_RESERVE_SIZE = 512;
constexpr std::uint32_t heapPageSize = 512;
constexpr std::uint16_t kOdbFormatVersion = 5;
constexpr int kPieceChainCount = 13;
// Gross sizes of the small pieces, by chain; a larger piece takes whole heap
// pages.
inline constexpr std::uint32_t kPieceClassSize[kPieceChainCount] = {16, 24, 32, 40, 48, 56, 64,
                                                                   72, 80, 96, 128, 168, 256};
inline constexpr std::uint32_t kSmallPieceLimit = 256;

// Block class ids.
constexpr std::uint16_t scFreeBlock = 0;
constexpr std::uint16_t scClassRecordCid = 1;
constexpr std::uint16_t scPageMapCid = 2;
constexpr std::uint16_t scReleasedCid = 3;  // between cutting and freeing
constexpr std::uint16_t scRawDataCid = 4;
constexpr std::uint16_t scBlobMapCid = 5;
constexpr std::uint16_t scFirstCid = 32;

#pragma pack(push, 1)
struct BlockHdr {
  std::uint16_t cid;
  std::uint16_t reserved;
  std::uint32_t size;  // used: payload; free: gross (header included)
};

struct FreeBlockHdr {
  std::uint16_t cid;
  std::uint16_t reserved;
  std::uint32_t size;
  std::uint32_t next;  // offsets from the base address, 0 = none
  std::uint32_t prev;
};

// The blob manager's anchor inside the header (11 bytes at offset 123).
struct BlobControlBlockImage {
  ARef<void> blobArray;
  std::uint16_t width;
  ARef<void> surfaceChains;
  std::uint8_t firstFreeSurface;
};

struct OdbStorageHeader {
  ArenaAddr baseAddress;
  std::uint32_t fileSize;
  char Signature[16];
  std::uint16_t formatVersion;
  std::uint16_t reserved26;
  std::uint32_t reserved28;
  std::uint32_t timeStamp[2];
  std::uint32_t slave;
  ARef<BlockHdr> freeBlockChainHead;
  ARef<BlockHdr> freeBlockChainTrail;
  ARef<BlockHdr> pieceChains[kPieceChainCount];
  ARef<std::uint8_t> pageMap;
  ARef<void> systemRoot;
  std::uint16_t classCount;
  ARef<void> classTableHead;
  ARef<void> reserved118;
  std::uint8_t blobLogFlag;
  BlobControlBlockImage blobControlBlock;
};
#pragma pack(pop)

static_assert(sizeof(BlockHdr) == 8);
static_assert(sizeof(FreeBlockHdr) == 16);
static_assert(sizeof(BlobControlBlockImage) == 11);
static_assert(sizeof(OdbStorageHeader) == 134);
static_assert(offsetof(OdbStorageHeader, Signature) == 8);
static_assert(offsetof(OdbStorageHeader, formatVersion) == 24);
static_assert(offsetof(OdbStorageHeader, timeStamp) == 32);
static_assert(offsetof(OdbStorageHeader, slave) == 40);
static_assert(offsetof(OdbStorageHeader, freeBlockChainHead) == 44);
static_assert(offsetof(OdbStorageHeader, pieceChains) == 52);
static_assert(offsetof(OdbStorageHeader, pageMap) == 104);
static_assert(offsetof(OdbStorageHeader, systemRoot) == 108);
static_assert(offsetof(OdbStorageHeader, classCount) == 112);
static_assert(offsetof(OdbStorageHeader, classTableHead) == 114);
static_assert(offsetof(OdbStorageHeader, reserved118) == 118);
static_assert(offsetof(OdbStorageHeader, blobLogFlag) == 122);
static_assert(offsetof(OdbStorageHeader, blobControlBlock) == 123);

// The heap of one data file. The storage owns it and serialises the calls.
class OdbStorageHeap {
public:
  // The storage's error event: code 1 or 2 with its message; the handler's
  // answer (0 when there is none) decides whether the caller asserts.
  using ErrorRaiser = int (*)(void* user, int code, const char* message);

  explicit OdbStorageHeap(MapFile& baseFile);
  OdbStorageHeap(const OdbStorageHeap&) = delete;
  OdbStorageHeap& operator=(const OdbStorageHeap&) = delete;

  void setErrorRaiser(void* user, ErrorRaiser raiser) {
    fErrorUser = user;
    fErrorRaiser = raiser;
  }

  // A new data file (the mapped file shorter than the header reserve).
  bool createHeader(bool slave);
  // An existing data file just opened: the header at the file's base.
  void attach();
  bool checkHeader() const;
  // Moves every header reference by (new base - recorded base).
  void relocateHeader();

  OdbStorageHeader* header() const noexcept { return fStorageHeader; }
  BlockHdr* currentFreeBlock() const noexcept { return fCurrentFreeBlock; }

  // The block's cid is still 0: the caller sets it and clears the body.
  BlockHdr* allocateBlock(std::uint32_t n);
  // A zeroed raw-data block.
  BlockHdr* allocateRawData(std::uint32_t n);
  void freeHeapBlock(void* body);
  // Throws OdbExceptionBase "Out of storage space." when a block is needed
  // and the heap cannot give one, OdbStorageFullError when the file could
  // not grow for it.
  BlockHdr* reallocateBlock(BlockHdr* block, std::uint32_t n);
  [[noreturn]] void throwOutOfSpace();
  BlockHdr* findBlock(const void* address);
  BlockHdr* findObjectHeader(const void* address);
  BlockHdr* firstObject();
  BlockHdr* nextObject(BlockHdr* block);
  bool initPageMap();
  bool upgradePageMap();
  bool growHeap(std::uint32_t request);
  // Bytes of the free big blocks (a walk of the free chain).
  std::uint64_t freeBytes() const;

  static std::uint32_t calculatePageMapSize(std::uint32_t fileSize) { return (fileSize + 4095) >> 12; }
  // The gross size of a block as every walk counts it.
  static std::uint32_t grossSize(const BlockHdr* block);
  // The gross size a payload of n bytes takes.
  static std::uint32_t grossSizeFor(std::uint32_t n);
  // Size class of a gross size of at most 256.
  static int chainNoFor(std::uint32_t gross);
  static std::uint32_t classSizeFor(std::uint32_t gross);
  static void* body(BlockHdr* block) { return reinterpret_cast<char*>(block) + sizeof(BlockHdr); }

  // Offset of an address from the file's base.
  std::uint32_t offsetOf(const void* p) const;
  bool isContinuationPage(std::uint32_t page) const;
  std::uint32_t pageMapCapacity() const;

private:
  char* base() const { return reinterpret_cast<char*>(fStorageHeader); }
  FreeBlockHdr* at(std::uint32_t offset) const {
    return offset ? reinterpret_cast<FreeBlockHdr*>(base() + offset) : nullptr;
  }
  static FreeBlockHdr* asFree(BlockHdr* b) { return reinterpret_cast<FreeBlockHdr*>(b); }
  static BlockHdr* asBlock(FreeBlockHdr* b) { return reinterpret_cast<BlockHdr*>(b); }
  BlockHdr* head() const { return fStorageHeader->freeBlockChainHead.get(); }
  BlockHdr* trail() const { return fStorageHeader->freeBlockChainTrail.get(); }
  void setHead(BlockHdr* b) { fStorageHeader->freeBlockChainHead.set(b); }
  void setTrail(BlockHdr* b) { fStorageHeader->freeBlockChainTrail.set(b); }
  std::uint32_t walkLimit() const { return fStorageHeader->fileSize / 16 + 2; }

  BlockHdr* allocateFromFreeChain(std::uint32_t a);
  void freeBigBlock(BlockHdr* block);
  // Takes a whole free block out of the chain.
  void unlinkFree(BlockHdr* block);
  // Puts `rem` in the place of `block` in the chain.
  void replaceInChain(BlockHdr* block, BlockHdr* rem);
  BlockHdr* findPredecessor(BlockHdr* block);
  std::uint32_t stepFrom(const BlockHdr* block) const;
  void checkWalkBlock(const BlockHdr* block) const;

  void setPageBit(std::uint32_t page, bool on);
  void markContinuationPages(BlockHdr* block);
  void clearFirstPage(BlockHdr* block) { setPageBit(offsetOf(block) / heapPageSize, false); }
  int raiseError(int code, const char* message);

  MapFile& fBaseFile;
  OdbStorageHeader* fStorageHeader = nullptr;
  BlockHdr* fCurrentFreeBlock = nullptr;
  void* fErrorUser = nullptr;
  ErrorRaiser fErrorRaiser = nullptr;
};

}  // namespace Vexil::Odb

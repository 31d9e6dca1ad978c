/*
 * Checks a mapped data file by first walking its blocks from the end of the header area and
 * marking where each one starts, then testing the header's references and linked lists against
 * those marks. A reference passes only if it names the body of a marked block of the expected
 * class. The walk must therefore come before any call of blockOfRef, and the file size must be
 * settled before the walk. All faults end in fail, which throws, so later steps can rely on the
 * earlier ones.
 */
#include "_OdbOpenCheck.h"

#include <cstring>

#include "_Arena.h"
#include "_MapFile.h"
#include "_OdbMetaClass.h"
#include "_OdbStorageDamagedError.h"
#include "_OdbStorageImp.h"
#include "_debug.h"

// The checks trace in the storage implementation's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}

namespace Vexil::Odb {

namespace {

// Where the server build's undo image keeps its link to the next older
// image (a base offset).
constexpr std::size_t kOlderImageAt = 0;

// Where the walk goes from `block` (the heap's own step: small pieces do not
// straddle a page).
std::uint32_t stepFrom(std::uint32_t offset, std::uint32_t gross) {
  // A small block is followed at once by the next only if another of the same size still fits in
  // the page. With a small gross of 48 and 80 bytes left from offset to the page end, 96 > 80 and
  // the walk jumps to the next page; with 96 bytes left it goes on at offset + 48.
  if (gross <= kSmallPieceLimit) {
    const std::uint32_t pageEnd = (offset / heapPageSize + 1) * heapPageSize;
    if (std::uint64_t(offset) + 2 * gross > pageEnd) return pageEnd;
  }
  return offset + gross;
}

}  // namespace

OdbOpenStructureCheck::OdbOpenStructureCheck(OdbStorageImp& storage)
    : fStorage(storage), fHeader(storage.header()), fBase(reinterpret_cast<char*>(storage.header())) {}

// Never returns, and the checks depend on that: the code after a failed test would read what the
// test just refused.
void OdbOpenStructureCheck::fail(const std::string& what) const {
  String::String text;
  text.format(0, "The data file %s is damaged: %s. Restore the storage's folder from a backup.",
              fStorage.dataFilePath().c_str(), what.c_str());
  VTRACE(1, "%s", text.c_str());
  throw OdbStorageDamagedError(text.c_str());
}

void OdbOpenStructureCheck::run() {
  // Every read below stays inside the file's bytes: a mapping past the end
  // of its file faults.
  const std::uint64_t onDisk = fStorage.baseFile().getSize();
  if (fHeader->fileSize < ODB_STORAGE_HEADER_RESERVE_SIZE || fHeader->fileSize > onDisk)
    fail("its header gives a size of " + std::to_string(fHeader->fileSize) + " bytes, the file has " +
         std::to_string(onDisk));
  fFileSize = fHeader->fileSize;
  walkBlocks();
  checkClassChain();
  if (fHeader->pageMap) blockOfRef(fHeader->pageMap.fAddr, scPageMapCid, "the page map");
  if (fHeader->systemRoot) blockOfRef(fHeader->systemRoot.fAddr, scFirstCid, "the system root");
  // These two references name a block's header, while blockOfRef expects its body, hence the added
  // header size.
  for (const auto* ref : {&fHeader->freeBlockChainHead, &fHeader->freeBlockChainTrail})
    if (*ref) blockOfRef(ref->fAddr + std::uint32_t(sizeof(BlockHdr)), scFreeBlock, "the free block chain");
  const BlobControlBlockImage& blobs = fHeader->blobControlBlock;
  if (blobs.blobArray) {
    const BlockHdr* array = blockAt(blockOfRef(blobs.blobArray.fAddr, scBlobMapCid, "the blob map"));
    // The map has width cubed entries of 4 bytes and the surfaces have 8 bytes per width step: a
    // width of 10 needs blocks of exactly 4000 and 80 bytes.
    const std::uint64_t w = blobs.width;
    if (array->size != w * w * w * 4) fail("the blob map's size does not match its width");
  }
  if (blobs.surfaceChains) {
    const BlockHdr* chains = blockAt(blockOfRef(blobs.surfaceChains.fAddr, scBlobMapCid, "the blob surfaces"));
    if (chains->size != std::uint64_t(blobs.width) * 8) fail("the blob surfaces do not match the blob map's width");
  }
  checkImageList();
}

// Does no check of its own; the offset must have room for a block header inside the file.
const BlockHdr* OdbOpenStructureCheck::blockAt(std::uint32_t offset) const {
  return reinterpret_cast<const BlockHdr*>(fBase + offset);
}

void OdbOpenStructureCheck::walkBlocks() {
  fBlockStarts.assign(fFileSize / 8 + 1, false);
  // Object classes are numbered from scFirstCid, so with 5 classes the first number refused is
  // scFirstCid + 5.
  const std::uint32_t lastCid = scFirstCid + std::uint32_t(fHeader->classCount);
  std::uint32_t offset = ODB_STORAGE_HEADER_RESERVE_SIZE;
  while (offset < fFileSize) {
    // The header must fit before its fields are read. The subtraction cannot wrap, because the
    // loop runs only while offset < fFileSize.
    if (offset % 8 != 0 || fFileSize - offset < sizeof(BlockHdr))
      fail("a block at offset " + std::to_string(offset) + " lies out of place");
    const BlockHdr* bp = blockAt(offset);
    if (bp->size == 0 || (bp->cid != scFreeBlock && bp->cid >= lastCid))
      fail("the block at offset " + std::to_string(offset) + " has class " + std::to_string(bp->cid) + " and size " +
           std::to_string(bp->size));
    const std::uint32_t gross = OdbStorageHeap::grossSize(bp);
    if (gross < sizeof(BlockHdr) || gross > fFileSize - offset)
      fail("the block at offset " + std::to_string(offset) + " reaches past the end of the file");
    fBlockStarts[offset / 8] = true;
    const std::uint32_t next = stepFrom(offset, gross);
    // A page end computed near the top of the 32-bit range can wrap to a low value; without this
    // test the walk could start over and never end.
    if (next <= offset) fail("the blocks do not follow each other at offset " + std::to_string(offset));
    offset = next;
  }
}

std::uint32_t OdbOpenStructureCheck::blockOfRef(std::uint32_t ref, std::uint16_t cid, const char* what) const {
  const std::uint32_t body = ref - Arena::toAddr(fBase);  // modulo 2^32, as the references
  const std::uint32_t offset = body - std::uint32_t(sizeof(BlockHdr));
  // The order of the tests matters. The lower bound rules out a wrapped offset, and the upper
  // bound keeps the index inside fBlockStarts. A reference a little below the base wraps to a huge
  // body offset and fails the upper bound.
  if (body < ODB_STORAGE_HEADER_RESERVE_SIZE + sizeof(BlockHdr) || body >= fFileSize || offset % 8 != 0 ||
      !fBlockStarts[offset / 8])
    fail(std::string(what) + " lies outside the file's blocks");
  const std::uint16_t found = blockAt(offset)->cid;
  if (cid == scFirstCid ? found < scFirstCid : found != cid)
    fail(std::string(what) + " names a block of class " + std::to_string(found));
  return offset;
}

void OdbOpenStructureCheck::checkClassChain() {
  const std::uint32_t count = fHeader->classCount;
  std::uint32_t seen = 0;
  std::uint32_t ref = fHeader->classTableHead.fAddr;
  while (ref) {
    // Stops a chain that loops back on itself, since it would pass the class count sooner or
    // later.
    if (++seen > count) fail("its class records outnumber the class count " + std::to_string(count));
    const BlockHdr* block = blockAt(blockOfRef(ref, scClassRecordCid, "a class record"));
    const auto* record = reinterpret_cast<const StorageClassDescriptor*>(block + 1);
    // The name must end inside its block. strnlen returns its limit when it finds no terminator,
    // so with 8 bytes after the descriptor a name of 7 characters passes and one of 8 is refused.
    if (block->size <= sizeof(StorageClassDescriptor) ||
        ::strnlen(record->name(), block->size - sizeof(StorageClassDescriptor)) >=
            block->size - sizeof(StorageClassDescriptor))
      fail("a class record has no name");
    // The chain holds base offsets.
    ref = record->next ? Arena::toAddr(fBase) + record->next : 0;
  }
  if (seen != count)
    fail("it has " + std::to_string(seen) + " class records for a class count of " + std::to_string(count));
}

void OdbOpenStructureCheck::checkImageList() {
  // Only the server build's transactions leave images; a client file has
  // none. The list runs from the newest through `older` base offsets.
  std::uint32_t ref = fHeader->reserved118.fAddr;
  std::uint64_t steps = 0;
  while (ref) {
    // Bounds a list that loops: a file of 65536 bytes allows 4096 steps. Accepted images have at
    // least 20 bytes each, so a list without repeats stays below the limit.
    if (++steps > fFileSize / 16) fail("its list of undo images does not end");
    const BlockHdr* block = blockAt(blockOfRef(ref, scRawDataCid, "an undo image"));
    if (block->size < 20) fail("an undo image is too short");
    std::uint32_t older = 0;
    std::memcpy(&older, reinterpret_cast<const char*>(block + 1) + kOlderImageAt, sizeof older);
    ref = older ? Arena::toAddr(fBase) + older : 0;
  }
}

}  // namespace Vexil::Odb

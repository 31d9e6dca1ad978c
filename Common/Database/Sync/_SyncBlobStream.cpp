// The stream over a synchronised blob in the client build's file layout.
#ifndef VEXIL_SERVER_BUILD

#include "_SyncBlobStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "_OdbStorage.h"
#include "_SyncBlobClientLayout.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync {

namespace Layout = ClientBlobLayout;
using SyncBlobFormat::MAX_DATA_SIZE;
using SyncBlobFormat::kBlockSize;

namespace {

// Change marks are packed eight to a byte, lowest bit first: bit 13 is bit 5 of byte 1.
bool testBit(const std::uint8_t* map, std::uint32_t bit) { return (map[bit / 8] >> (bit % 8)) & 1; }
void setBit(std::uint8_t* map, std::uint32_t bit) { map[bit / 8] |= std::uint8_t(1u << (bit % 8)); }

}  // namespace

// Counts the data bytes a piece covers. Block 0 holds 512 fewer than the others, so blocks 0 and 1
// together give 2 * kBlockSize - 512. The last block may be partly filled, hence the cut at
// totalDataSize.
std::uint32_t SyncBlobStream::FindModifiedPiece::size() const {
  // Must come first: for an empty piece at block 0 the unsigned subtraction of 512 below would
  // wrap to a huge number.
  if (blockCount == 0) return 0;
  const std::uint64_t start = pos();
  if (start >= totalDataSize) return 0;
  std::uint64_t bytes = std::uint64_t(blockCount) * kBlockSize - (startBlock == 0 ? 512 : 0);
  return std::uint32_t(std::min<std::uint64_t>(bytes, totalDataSize - start));
}

// ---- life cycle ----

SyncBlobStream::SyncBlobStream(SyncBlob* syncBlob) : fReadOnly(false) {
  initStream(syncBlob);
  SYBLB_TRACE(2, "SYBLB: new SyncBlobStream this=%p blob=%06X", static_cast<void*>(this), unsigned(blobId().toUInt()));
}

SyncBlobStream::SyncBlobStream(const SyncBlob* syncBlob) : fReadOnly(true) {
  // The shared info writes through the blob's own file; this stream refuses
  // writes itself.
  initStream(const_cast<SyncBlob*>(syncBlob));
  SYBLB_TRACE(2, "SYBLB: new READONLY SyncBlobStream this=%p blob=%06X", static_cast<void*>(this),
              unsigned(blobId().toUInt()));
}

// Writes out what is still pending in the shared info, then gives up its hold on the info and
// detaches from the event producer. The traces call blobId(), which reads the info, so they must
// stay ahead of freeBlobInfo.
SyncBlobStream::~SyncBlobStream() {
  if (fBlobInfo) {
    // Pending bookkeeping of an info that lost its file belongs to a rolled
    // back transaction: it is written nowhere.
    if (isValid()) {
      try {
        beforeCommit();
      } catch (const std::exception& e) {
        // A destructor cannot throw: the storage's error handler hears of it.
        String::String text;
        text.format(0, "SyncBlobStream: blob %06X: %s", unsigned(blobId().toUInt()), e.what());
        SYBLB_TRACE(1, "SYBLB: delete SyncBlobStream this=%p %s", static_cast<void*>(this), text.c_str());
        // raiseError may itself throw, and an exception leaving a destructor would end the
        // program.
        try {
          if (Odb::OdbStorage* storage = fBlobInfo->syncBlob->storage())
            storage->raiseError(Odb::ODB_ERR_BLOB, text.c_str());
        } catch (...) {
          SYBLB_TRACE(1, "SYBLB: the error handler failed on it");
        }
      }
    }
    SYBLB_TRACE(2, "SYBLB: delete SyncBlobStream this=%p blob=%06X", static_cast<void*>(this),
                unsigned(blobId().toUInt()));
    fManager->freeBlobInfo(fBlobInfo);
  }
  if (fProducer) fProducer->detach(this);
}

// Connects the stream to the info that the streams of one blob share. The storage lock is held
// throughout, so that two streams opened at once cannot both install a manager or both load the
// header.
void SyncBlobStream::initStream(SyncBlob* syncBlob) {
  Odb::OdbStorage* storage = syncBlob->storage();
  SYNC_REQUIRE(storage != nullptr, "storage");
  std::lock_guard guard(storage->lock());
  // The cast yields null for an empty slot and also for a component of another type; in both cases
  // a new manager is put into slot 0.
  auto* manager = dynamic_cast<SyncBlobStreamManager*>(storage->externalComponent(0));
  if (!manager) {
    manager = new SyncBlobStreamManager;
    storage->setExternalComponent(0, manager);
    SYBLB_TRACE(2, "SYBLB: new External Component SyncBlobStreamManager");
  }
  fManager = manager;
  fBlobInfo = manager->getBlobInfo(syncBlob);
  try {
    fProducer = storage->threadAtStorage();
    SYNC_REQUIRE(fProducer != nullptr, "threadAtStorage");
    fProducer->attach(this);
    fDataPos = 0;
    // The first stream of a blob loads the header and later ones find it in the info. A non-null
    // hdr therefore means that it was read and checked, which is why a failed load resets it.
    if (!fBlobInfo->hdr) {
      fBlobInfo->hdr = std::make_unique<std::uint8_t[]>(SyncBlobFormat::kHeaderSize);
      try {
        retrieveHdr();
      } catch (...) {
        // The next stream reads it again.
        fBlobInfo->hdr.reset();
        throw;
      }
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the attachment and
    // the hold on the info must be undone here.
    if (fProducer) fProducer->detach(this);
    fProducer = nullptr;
    manager->freeBlobInfo(fBlobInfo);
    fBlobInfo = nullptr;
    throw;
  }
  SYBLB_TRACE(2, "SYBLB: initStream this=%p blob=%06X", static_cast<void*>(this), unsigned(blobId().toUInt()));
}

// Gives a default id when there is no info.
Odb::OdbBlobId SyncBlobStream::blobId() const { return fBlobInfo ? fBlobInfo->blobId : Odb::OdbBlobId{}; }

void SyncBlobStream::requireValid(const char* text) const {
  if (!isValid()) throw SyncBlobInvalid(text);
}

void SyncBlobStream::requireWritable(const char* text) const {
  if (fReadOnly) throw SyncBlobError(text);
}

// ---- file access ----

bool SyncBlobStream::positionFile(std::int64_t p) {
  // The underlying seek takes an int, so a position above 0x7FFFFFFF is refused before the cast
  // could change it. Failure is a false result; the callers decide what to throw.
  return p >= 0 && p <= 0x7FFFFFFF && fBlobInfo->stream->seek(int(p), 0) == p;
}

std::int64_t SyncBlobStream::fileSize() const { return fBlobInfo->syncBlob->getBlob().getSize(); }

void SyncBlobStream::extendFile(std::int64_t p) {
  // The gap reads as zeros and SL blocks in it as blocks without marks; the
  // file stays sparse.
  fBlobInfo->stream->setSize(int(p));
}

// Fills the shared header buffer, which must already be allocated. An empty file is given a fresh
// header that is written at once; otherwise the header is read and checked against the file's
// length.
void SyncBlobStream::retrieveHdr() {
  SYNC_REQUIRE(fBlobInfo != nullptr && fBlobInfo->hdr != nullptr, "blobInfo!=0 && blobInfo->hdr!=0");
  std::uint8_t* hdr = fBlobInfo->hdr.get();
  if (fileSize() == 0) {
    SyncBlobFormat::initHeader(hdr, SyncBlobFormat::kClientKind);
    writeHdr();
    return;
  }
  if (!positionFile(0)) throw SyncBlobError("SyncBlob::_read can't seek 0");
  std::uint32_t got = 0;
  // A read may deliver fewer bytes than asked for, so it is repeated until the header is complete
  // or nothing more comes.
  while (got < SyncBlobFormat::kHeaderSize) {
    const int r = fBlobInfo->stream->read(hdr + got, int(SyncBlobFormat::kHeaderSize - got));
    if (r <= 0) break;
    got += std::uint32_t(r);
  }
  if (got < SyncBlobFormat::kHeaderSize) throw SyncBlobError("SyncBlob::Can't read SyncBlob file header");
  if (!SyncBlobFormat::headerIsValid(hdr)) throw SyncBlobError("SyncBlob::Invalid file or file header is corrupt");
  // The file must end exactly where its data size says. writeInt and chsizeInt therefore have to
  // keep the length of the file and the size in the header in step.
  if (Layout::dataPosToFilePos(SyncBlobFormat::dataSize(hdr)) != fileSize())
    throw SyncBlobError("SyncBlob::Invalid file size or file header is corrupt");
}

// Seals the header buffer and writes it whole. It leaves hdrModified alone: callers clear the flag
// afterwards, so a write that throws leaves the header pending.
void SyncBlobStream::writeHdr() {
  std::uint8_t* hdr = fBlobInfo->hdr.get();
  SyncBlobFormat::sealHeader(hdr);
  if (!positionFile(0) || fBlobInfo->stream->write(hdr, int(SyncBlobFormat::kHeaderSize)) != int(SyncBlobFormat::kHeaderSize))
    throw SyncBlobError("Can't write file");
}

// The size comes from the header in memory, so it includes changes that have not yet reached the
// file. Without a loaded header it is 0.
std::uint32_t SyncBlobStream::dataSize() const {
  return fBlobInfo && fBlobInfo->hdr ? SyncBlobFormat::dataSize(fBlobInfo->hdr.get()) : 0;
}

// ---- reading and writing ----

int SyncBlobStream::read(void* buffer, int count) { return count <= 0 ? 0 : int(_read(buffer, std::uint32_t(count))); }

int SyncBlobStream::write(const void* data, int count) {
  return count <= 0 ? 0 : int(_write(data, std::uint32_t(count)));
}

int SyncBlobStream::seek(int offset, int origin) { return int(seekData(std::uint32_t(offset), origin)); }

// This is the number of data bytes, not the length of the file, which also holds the header and
// the SL blocks.
int SyncBlobStream::getSize() {
  requireValid("SyncBlob::Seek - Invalid blob stream.");
  return int(dataSize());
}

// Moves the data position and returns it. A target of MAX_DATA_SIZE or more is ignored, and the
// caller gets the old position back. A target past the end of the data is accepted: a read there
// returns 0, and a write fills the gap.
std::uint32_t SyncBlobStream::seekData(std::uint32_t position, int origin) {
  requireValid("SyncBlob::Seek - Invalid blob stream.");
  // The sum is formed in 64 bits so that it cannot wrap round to a small, seemingly valid
  // position.
  std::uint64_t target;
  switch (origin) {
    case 0:
      target = position;
      break;
    case 1:
      target = std::uint64_t(fDataPos) + position;
      break;
    case 2:
      target = std::uint64_t(dataSize()) + position;
      break;
    default:
      throw SyncBlobError("SyncBlob::seek Invalid SeekMode");
  }
  if (target < MAX_DATA_SIZE) fDataPos = std::uint32_t(target);
  return fDataPos;
}

// Reads from the data position, cut to what is left: with 1000 bytes of data and the position at
// 900, a request for 200 returns 100. Once the cut is made, anything short of that number throws,
// and the position keeps the advance made so far.
std::uint32_t SyncBlobStream::_read(void* buffer, std::uint32_t size) {
  requireValid("SyncBlobStream::_read. Invalid blob stream.");
  const std::uint32_t total = dataSize();
  if (size == 0 || fDataPos >= total) return 0;
  size = std::min(size, total - fDataPos);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < size) {
    if (!positionFile(Layout::dataPosToFilePos(fDataPos))) throw SyncBlobError("SyncBlob::_read can't seek");
    // Data is interrupted by SL blocks in the file. Each read stops before the next one, and the
    // next round computes the file position afresh, which steps over it.
    const std::uint32_t n = std::min(size - done, Layout::bytesToNextSysBlock(fDataPos));
    const int r = n ? fBlobInfo->stream->read(out + done, int(n)) : 0;
    if (r <= 0) throw SyncBlobError("SyncBlob::_read can't read data");
    fDataPos += std::uint32_t(r);
    done += std::uint32_t(r);
  }
  return size;
}

// Writes data without setting change marks, which is left to _write. It returns the number of
// bytes written, which is less than size when the underlying stream stops accepting them.
std::uint32_t SyncBlobStream::writeInt(const void* buffer, std::uint32_t size) {
  requireValid("SyncBlobStream::writeInt. Invalid blob stream.");
  requireWritable("SyncBlobStream::writeInt. Write permission denied.");
  SYNC_REQUIRE(size && std::uint64_t(fDataPos) + size <= MAX_DATA_SIZE, "size && dataPos + size <= MAX_DATA_SIZE");
  fBlobInfo->hdrModified = true;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t written = 0;
  while (written < size) {
    const std::int64_t filePos = Layout::dataPosToFilePos(fDataPos);
    // The position may lie beyond the end of the file, after a seek past the data or when an SL
    // block comes between. The file is first lengthened up to the position.
    if (fileSize() < filePos) {
      extendFile(filePos);
      SYNC_REQUIRE(filePos <= fileSize(), "filePos <= blobInfo->syncBlob->getBlob().size()");
    }
    if (!positionFile(filePos)) throw SyncBlobError("SyncBlob::_write can't seek");
    const std::uint32_t n = std::min(size - written, Layout::bytesToNextSysBlock(fDataPos));
    const int w = n ? fBlobInfo->stream->write(in + written, int(n)) : 0;
    if (w <= 0) break;
    fDataPos += std::uint32_t(w);
    written += std::uint32_t(w);
  }
  // The data size grows only when the write ends beyond it. With 1000 bytes of data, 50 bytes
  // written at 100 leave it at 1000, while 50 written at 980 make it 1030.
  if (fDataPos > dataSize()) SyncBlobFormat::setDataSize(fBlobInfo->hdr.get(), fDataPos);
  return written;
}

// Announces a change to the blob once until the next commit or rollback clears the flag. The flag
// is in the shared info, so it covers all streams of the blob. It is set last, so that a failed
// beginModify is tried again by the next change.
void SyncBlobStream::beginChange() {
  if (fBlobInfo->modifyBegun) return;
  fBlobInfo->syncBlob->beginModify();
  fBlobInfo->syncBlob->markModified();
  fBlobInfo->modifyBegun = true;
}

std::uint32_t SyncBlobStream::_write(const void* buffer, std::uint32_t size) {
  requireValid("SyncBlobStream::_write. Invalid blob stream.");
  if (fDataPos >= MAX_DATA_SIZE) return 0;
  // A write that would pass the limit is shortened: 100 bytes at MAX_DATA_SIZE - 10 become 10.
  size = std::uint32_t(std::min<std::uint64_t>(size, MAX_DATA_SIZE - fDataPos));
  if (size == 0) return 0;
  beginChange();
  const std::uint32_t start = fDataPos;
  // The data goes first because it lengthens the file, and getSLSysBlock throws for an SL block
  // the file does not fully hold.
  const std::uint32_t n = writeInt(buffer, size);
  if (n == 0) return 0;
  // Taken from the last byte written, not from the position after it, so a write that ends exactly
  // on a block border does not mark the following block. After a short write only the blocks
  // reached are marked.
  const std::uint32_t last = SyncBlobFormat::blockOf(std::uint64_t(start) + n - 1);
  for (std::uint32_t b = SyncBlobFormat::blockOf(start); b <= last; ++b) markBlockModified(b);
  return n;
}

void SyncBlobStream::chsize(std::uint32_t size) {
  requireValid("SyncBlobStream::chsizeInt. Invalid blob stream.");
  beginChange();
  chsizeInt(size);
}

// Sets the data size and the length of the file together. A request for the current size returns
// early and leaves the header unmodified.
void SyncBlobStream::chsizeInt(std::uint32_t size) {
  requireValid("SyncBlobStream::chsizeInt. Invalid blob stream.");
  requireWritable("SyncBlobStream::chsizeInt. Write permission denied.");
  if (size > MAX_DATA_SIZE) throw SyncBlobError("SyncBlobStream::chsizeInt. Size exceeds the largest data size.");
  if (size == dataSize()) return;
  const std::int64_t newFileSize = Layout::dataPosToFilePos(size);
  if (fileSize() < newFileSize) {
    extendFile(newFileSize);
    SYNC_REQUIRE(newFileSize == fileSize(), "newFileSize == blobInfo->syncBlob->getBlob().size()");
  } else {
    // Cached SL blocks the file no longer holds must never be written back:
    // that would lengthen the file behind its header's back.
    for (auto& entry : fBlobInfo->slCache)
      if (entry.buf && Layout::slSysBlockFilePos(entry.blockNum) >= newFileSize) {
        entry.buf.reset();
        entry.dirty = false;
      }
    fBlobInfo->stream->setSize(int(newFileSize));
  }
  SyncBlobFormat::setDataSize(fBlobInfo->hdr.get(), size);
  // After shrinking, the position may not stay behind the new end, or the next write would open a
  // gap.
  if (fDataPos > size) fDataPos = size;
  fBlobInfo->hdrModified = true;
}

// ---- change marks ----

void SyncBlobStream::markBlockModified(std::uint32_t block) {
  // The first kHeaderBlocks blocks have their marks in the header; the marks of later blocks are
  // in SL blocks.
  if (block < Layout::kHeaderBlocks) {
    setBit(fBlobInfo->hdr.get() + SyncBlobFormat::kBookkeepingOffset, block);
    fBlobInfo->hdrModified = true;
    return;
  }
  // Block kHeaderBlocks + kBlocksPerSysBlock + 3, for example, gives k = 1 and bit 3.
  const std::uint32_t c = block - Layout::kHeaderBlocks;
  const std::uint32_t k = c / Layout::kBlocksPerSysBlock;
  // This call must precede setSLSysBlockModified, which requires block k to be in its cache slot
  // already. No other SL block may be loaded before the bit is set, as that could replace the
  // contents of buf.
  std::uint8_t* buf = getSLSysBlock(k);
  setSLSysBlockModified(k);
  setBit(buf, c % Layout::kBlocksPerSysBlock);
}

bool SyncBlobStream::isBlockModified(std::uint32_t block) {
  requireValid("SyncBlob. Invalid blob stream.");
  if (block < Layout::kHeaderBlocks) return testBit(fBlobInfo->hdr.get() + SyncBlobFormat::kBookkeepingOffset, block);
  const std::uint32_t c = block - Layout::kHeaderBlocks;
  return testBit(getSLSysBlock(c / Layout::kBlocksPerSysBlock), c % Layout::kBlocksPerSysBlock);
}

// Finds the first bit with the wanted value at or after startBit and returns words * 32 if there
// is none. From bit 5 it tests bits 5 to 31 singly, then goes on by whole words from bit 32.
std::uint32_t SyncBlobStream::findBit(const std::uint8_t* map, std::uint32_t words, std::uint32_t startBit, bool wanted) {
  const std::uint32_t total = words * 32;
  std::uint32_t bit = startBit;
  for (; bit < total && bit % 32 != 0; ++bit)
    if (testBit(map, bit) == wanted) return bit;
  // A word equal to this value holds no wanted bit and is skipped in one comparison: all zeros
  // when looking for a set bit, all ones when looking for a clear one.
  const std::uint32_t nothing = wanted ? 0u : 0xFFFFFFFFu;
  for (; bit < total; bit += 32) {
    const std::uint32_t word = SyncBlobFormat::getU32(map + bit / 8);
    if (word == nothing) continue;
    for (std::uint32_t i = 0; i < 32; ++i)
      if (bool((word >> i) & 1) == wanted) return bit + i;
  }
  return total;
}

// Moves block on to the next one whose mark equals wanted, first through the header's bitmap and
// then through the SL blocks. On false, block has been changed too and is of no use to the caller.
bool SyncBlobStream::findNextPiece(FindModifiedPiece&, std::uint32_t& block, bool wanted) {
  requireValid("SyncBlob. Invalid blob stream.");
  const std::uint32_t n = SyncBlobFormat::blockCount(dataSize());
  if (block < Layout::kHeaderBlocks) {
    const std::uint32_t words = (std::min(n, Layout::kHeaderBlocks) + 31) / 32;
    block = findBit(fBlobInfo->hdr.get() + SyncBlobFormat::kBookkeepingOffset, words, block, wanted);
    // The bitmap is searched in whole words, so a hit may lie beyond the last data block; such a
    // hit does not count.
    if (block < Layout::kHeaderBlocks && block < n) return true;
  }
  while (block < n) {
    const std::uint32_t c = block - Layout::kHeaderBlocks;
    const std::uint32_t k = c / Layout::kBlocksPerSysBlock;
    const std::uint32_t bit = findBit(getSLSysBlock(k), Layout::kSysBlockWords, c % Layout::kBlocksPerSysBlock, wanted);
    if (bit < Layout::kBlocksPerSysBlock) {
      block = Layout::kHeaderBlocks + k * Layout::kBlocksPerSysBlock + bit;
      return block < n;
    }
    // Nothing was found in this SL block, so the search continues at the first bit of the next.
    block = Layout::kHeaderBlocks + (k + 1) * Layout::kBlocksPerSysBlock;
  }
  return false;
}

bool SyncBlobStream::findFirstModifiedPiece(FindModifiedPiece& fmp) {
  requireValid("SyncBlob. Invalid blob stream.");
  if (fBlobInfo->hdrModified) {
    writeHdr();
    fBlobInfo->hdrModified = false;
  }
  // The search for the next piece starts at startBlock + blockCount, so an empty piece at 0 makes
  // it begin with block 0.
  fmp = FindModifiedPiece{0, 0, dataSize()};
  return findNextModifiedPiece(fmp);
}

// Finds a run of marked blocks: the next set mark starts it and the next clear one ends it. With
// marks on blocks 3, 4, 5 and 9 of 12, the pieces are 3 to 5 and then 9 alone. When nothing is
// left, fmp stays as it was.
bool SyncBlobStream::findNextModifiedPiece(FindModifiedPiece& fmp) {
  requireValid("SyncBlob. Invalid blob stream.");
  std::uint32_t block = fmp.startBlock + fmp.blockCount;
  if (!findNextPiece(fmp, block, true)) return false;
  const std::uint32_t start = block;
  // If no clear mark follows, the run extends to the last data block.
  const std::uint32_t end = findNextPiece(fmp, block, false) ? block : SyncBlobFormat::blockCount(dataSize());
  fmp.startBlock = start;
  fmp.blockCount = end - start;
  return true;
}

// Clears the marks in the header and in the SL blocks and writes both to the file at once, without
// waiting for beforeCommit.
void SyncBlobStream::resetAllModified() {
  requireValid("SyncBlob. Invalid blob stream.");
  std::memset(fBlobInfo->hdr.get() + SyncBlobFormat::kBookkeepingOffset, 0, Layout::kHeaderBitmapBytes);
  fBlobInfo->hdrModified = true;
  const std::int64_t size = fileSize();
  if (size >= Layout::kFirstSysBlockPos) {
    // The SL blocks that begin before the end of the file.
    const std::int64_t count = (size + 0x7300FFF) / Layout::kSysBlockStride;
    for (std::uint32_t k = 0; k < count; ++k) {
      // Loading block k may push another out of its cache slot. That one is dirty by then and is
      // written first, so the loop can cover more SL blocks than the cache has entries.
      std::memset(getSLSysBlock(k), 0, kBlockSize);
      setSLSysBlockModified(k);
    }
  }
  writeHdr();
  flushAllSLSysBlocks();
  // Cleared last: if one of the writes throws, the header stays pending for the next beforeCommit.
  fBlobInfo->hdrModified = false;
}

// ---- SL system blocks ----

void SyncBlobStream::writeSysBlock(const SyncBlobInfo::SlCacheEntry& entry) {
  if (!positionFile(Layout::slSysBlockFilePos(entry.blockNum)) ||
      fBlobInfo->stream->write(entry.buf.get(), int(kBlockSize)) != int(kBlockSize))
    throw SyncBlobError("Can't write file");
}

// Returns SL block k through a cache with one possible slot per block: k and k + kSlCacheEntries
// displace each other. The pointer belongs to the cache and holds block k only until that slot is
// reloaded or dropped.
std::uint8_t* SyncBlobStream::getSLSysBlock(std::uint32_t k) {
  auto& entry = fBlobInfo->slCache[k % SyncBlobInfo::kSlCacheEntries];
  if (entry.buf && entry.blockNum == k) return entry.buf.get();
  // Marks not yet saved must reach the file before the buffer is reused. If that write throws, the
  // slot keeps its old block and stays dirty.
  if (entry.buf && entry.dirty) {
    writeSysBlock(entry);
    entry.dirty = false;
  }
  if (!entry.buf) entry.buf = std::make_unique<std::uint8_t[]>(kBlockSize);
  SYNC_REQUIRE(entry.buf != nullptr, "blobInfo->slCache[index].buf!=0");
  std::uint32_t got = 0;
  if (positionFile(Layout::slSysBlockFilePos(k))) {
    while (got < kBlockSize) {
      const int r = fBlobInfo->stream->read(entry.buf.get() + got, int(kBlockSize - got));
      if (r <= 0) break;
      got += std::uint32_t(r);
    }
  }
  // A partly filled buffer is dropped. Otherwise the slot would still carry its old block number
  // over foreign contents, and a later request for that number would be answered with them.
  if (got < kBlockSize) {
    entry.buf.reset();
    throw SyncBlobError("Can't read file");
  }
  entry.blockNum = k;
  entry.dirty = false;
  return entry.buf.get();
}

// Marks the cached block for writing. It must follow getSLSysBlock(k) directly enough that the
// slot still holds k.
void SyncBlobStream::setSLSysBlockModified(std::uint32_t k) {
  auto& entry = fBlobInfo->slCache[k % SyncBlobInfo::kSlCacheEntries];
  SYNC_REQUIRE(entry.buf && entry.blockNum == k,
               "blobInfo->slCache[index].buf && blobInfo->slCache[index].blockNum == block");
  entry.dirty = true;
}

void SyncBlobStream::flushAllSLSysBlocks() {
  for (auto& entry : fBlobInfo->slCache)
    if (entry.buf && entry.dirty) {
      writeSysBlock(entry);
      entry.dirty = false;
    }
}

// Drops the cached marks without saving them, so the next access reads them from the file again.
void SyncBlobStream::discardAllSLSysBlocks() {
  for (auto& entry : fBlobInfo->slCache) {
    entry.buf.reset();
    entry.dirty = false;
  }
}

// ---- transactions ----

void SyncBlobStream::beforeCommit() {
  SYBLB_TRACE(2, "SYBLB: BEFORE_COMMIT this=%p blobInfo=%p blob=%06X", static_cast<void*>(this),
              static_cast<void*>(fBlobInfo), unsigned(blobId().toUInt()));
  if (fBlobInfo->hdrModified) {
    writeHdr();
    fBlobInfo->hdrModified = false;
  }
  flushAllSLSysBlocks();
  // The next change has to announce itself to the blob again through beginChange.
  fBlobInfo->modifyBegun = false;
}

void SyncBlobStream::afterRollback() {
  SYBLB_TRACE(2, "SYBLB: AFTER_ROLLBACK this=%p blobInfo=%p blob=%06X", static_cast<void*>(this),
              static_cast<void*>(fBlobInfo), unsigned(blobId().toUInt()));
  // The cached SL blocks and the flags describe changes that were undone. They go before the
  // header is read again, so that even if this read throws, nothing of them can be written later.
  discardAllSLSysBlocks();
  fBlobInfo->hdrModified = false;
  fBlobInfo->modifyBegun = false;
  retrieveHdr();
}

// Ties the shared state to the storage's transactions. An exception from beforeCommit passes on to
// the caller, while one from afterRollback is handled here. The result is -1 for each code.
int SyncBlobStream::onOdbSysEvent(Odb::OdbStorage*, int code, int, Odb::OdbStorage*) {
  if (!isValid()) return -1;
  switch (code) {
    case Odb::EVC_BEFORE_COMMIT:
      beforeCommit();
      break;
    case Odb::EVC_BEFORE_ROLLBACK:
      // An info that carries the producer's current tsn is removed before the rollback, not reread
      // after it.
      if (fProducer->tsn() == fBlobInfo->tsn) {
        SYBLB_TRACE(2, "SYBLB: BEFORE_ROLLBACK delete blobStream this=%p blobInfo=%p blob=%06X",
                    static_cast<void*>(this), static_cast<void*>(fBlobInfo), unsigned(blobId().toUInt()));
        fManager->removeBlobInfo(fBlobInfo->blobId);
      }
      break;
    case Odb::EVC_AFTER_ROLLBACK:
      try {
        afterRollback();
      } catch (const std::exception& e) {
        // A rollback must finish: a header that cannot be read again leaves
        // the streams of the blob without a file.
        SYBLB_TRACE(1, "SYBLB: AFTER_ROLLBACK blob=%06X cannot read its header: %s", unsigned(blobId().toUInt()),
                    e.what());
        fManager->removeBlobInfo(fBlobInfo->blobId);
      }
      break;
    default:
      break;
  }
  return -1;
}

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD

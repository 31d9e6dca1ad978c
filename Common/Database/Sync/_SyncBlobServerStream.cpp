// The server build of the synchronised blob stream and its per-storage
// table of shared blob states (_SyncBlobServerLayout.h).
#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <cstring>

#include "_OdbStorage.h"
#include "_SyncBlobServerLayout.h"
#include "_SyncBlobStream.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync {

namespace Layout = ServerBlobLayout;
using SyncBlobFormat::kBlockSize;
using SyncBlobFormat::kHeaderSize;

namespace {

// A slot that was never stamped reads as 0, since new headers and new system blocks start zeroed.
constexpr std::uint64_t kInvalidStamp = 0;

// Copied bytewise because the slots lie in plain byte buffers. The slots are 8 bytes apart, so
// SyncTimeStamp has to stay 8 bytes of plain data.
SyncTimeStamp stampAt(const std::uint8_t* p) {
  SyncTimeStamp s;
  std::memcpy(&s, p, sizeof s);
  return s;
}
void putStamp(std::uint8_t* p, SyncTimeStamp s) { std::memcpy(p, &s, sizeof s); }

// Valid for blocks 0 to 51 only: slot 51 starts at 96 + 408 = 504 and ends exactly at the header's
// 512 bytes.
std::uint8_t* headerSlot(std::uint8_t* hdr, std::uint32_t block) {
  return hdr + SyncBlobFormat::kBookkeepingOffset + 8 * block;
}

}  // namespace

// ---- the manager ----

SyncBlobStreamManager::~SyncBlobStreamManager() {
  // Entries are deleted whatever their reference count, so the streams that point to them must be
  // gone by now.
  std::lock_guard guard(fLock);
  for (auto& entry : fInfos) delete entry.second;
  fInfos.clear();
}

// Streams on the same blob id share one info, and with it the file stream, header, caches and
// pending changes. Each call adds a reference that freeBlobInfo must give back.
SyncBlobInfo* SyncBlobStreamManager::getBlobInfo(SyncBlob* syncBlob) {
  std::lock_guard guard(fLock);
  const std::uint32_t key = syncBlob->getBlob().getId().toUInt();
  // This refers to the slot inside the table, so it must not be used once the entry is erased. The
  // failure path below therefore throws straight after the erase.
  SyncBlobInfo*& info = fInfos[key];
  if (!info) {
    auto made = std::make_unique<SyncBlobInfo>();
    made->stream = std::make_unique<Odb::OdbBlobStream>(syncBlob->getBlob());
    if (!made->stream->isValid()) {
      fInfos.erase(key);
      throw SyncBlobInvalid("SyncBlob. Invalid blob stream.");
    }
    made->syncBlob = syncBlob;
    made->blobId = syncBlob->getBlob().getId();
    info = made.release();
  }
  ++info->refCount;
  return info;
}

void SyncBlobStreamManager::freeBlobInfo(SyncBlobInfo* info) {
  std::lock_guard guard(fLock);
  SYNC_REQUIRE(info != nullptr && info->refCount > 0, "blobInfo->refCount>0");
  const std::uint32_t key = info->blobId.toUInt();
  if (--info->refCount > 0) {
    SYBLB_TRACE(2, "SYBLB: freeBlobInfo syncBlobInfo=%p id=%06X referenceCount=%d", static_cast<void*>(info),
                unsigned(key), int(info->refCount));
    return;
  }
  SYBLB_TRACE(2, "SYBLB: freeBlobInfo syncBlobInfo=%p id=%06X DELETING", static_cast<void*>(info), unsigned(key));
  auto it = fInfos.find(key);
  // The entry is removed only if it still holds this very info; another one under the same id
  // stays.
  if (it != fInfos.end() && it->second == info) fInfos.erase(it);
  delete info;
}

std::uint32_t SyncBlobStreamManager::infoCount() {
  std::lock_guard guard(fLock);
  return std::uint32_t(fInfos.size());
}

// ---- the stream ----

std::uint32_t SyncBlobStream::FindModifiedPiece::size() const {
  // The end is the start of the block behind the piece, cut to the data size. With block 1, count
  // 2 and 10000 data bytes, 3 * 4096 - 512 = 11776 becomes 10000.
  const std::uint64_t start = pos();
  std::uint64_t end = std::uint64_t(block + count) * kBlockSize - 512;
  if (end > dataSize) end = dataSize;
  return end > start ? std::uint32_t(end - start) : 0;
}

SyncBlobStream::SyncBlobStream(SyncBlob* syncBlob) : fReadOnly(false) { initStream(syncBlob); }

SyncBlobStream::SyncBlobStream(const SyncBlob* syncBlob) : fReadOnly(true) {
  initStream(const_cast<SyncBlob*>(syncBlob));
}

SyncBlobStream::~SyncBlobStream() {
  // The last stream of a blob takes its shared state along: what it changed
  // is stamped now, with the stamp of the transaction it ran in.
  if (fBlobInfo && isValid() && fBlobInfo->refCount == 1) {
    // An exception must not leave the destructor, so a failure is traced and reported to the
    // storage, and the reference is still released below.
    try {
      beforeCommit();
    } catch (const std::exception& e) {
      SYBLB_TRACE(1, "SYBLB: delete SyncBlobStream this=%p blob=%06X: %s", static_cast<void*>(this),
                  unsigned(fBlobInfo->blobId.toUInt()), e.what());
      try {
        if (Odb::OdbStorage* storage = fBlobInfo->syncBlob->storage()) storage->raiseError(Odb::ODB_ERR_BLOB, e.what());
      } catch (...) {
      }
    }
  }
  if (fBlobInfo) fManager->freeBlobInfo(fBlobInfo);
  if (fProducer) fProducer->detach(this);
}

void SyncBlobStream::initStream(SyncBlob* syncBlob) {
  Odb::OdbStorage* storage = syncBlob->storage();
  SYNC_REQUIRE(storage != nullptr, "storage");
  // This also happens for a read-only stream, and an empty file then gets a header. Callers that
  // must leave the object untouched test the blob id before they open a stream.
  if (!syncBlob->getBlob().getId().allocated()) syncBlob->getBlob().allocate();
  // Held over the lookup and the creation, so that two threads opening their first streams cannot
  // each install a manager.
  std::lock_guard guard(storage->lock());
  auto* manager = dynamic_cast<SyncBlobStreamManager*>(storage->externalComponent(0));
  if (!manager) {
    manager = new SyncBlobStreamManager;
    storage->setExternalComponent(0, manager);
    SYBLB_TRACE(2, "SYBLB: new External Component SyncBlobStreamManager");
  }
  fManager = manager;
  fBlobInfo = manager->getBlobInfo(syncBlob);
  try {
    // Taken inside the try block so that it is released before the handler runs: freeBlobInfo may
    // delete the info together with this lock.
    std::lock_guard blobGuard(fBlobInfo->lock);
    fProducer = storage->threadAtStorage();
    if (fProducer) fProducer->attach(this);
    // Only the first stream of a blob loads the header; later ones share it, including stamps and
    // a data size not yet written to the file.
    if (!fBlobInfo->hdr) {
      fBlobInfo->hdr = std::make_unique<std::uint8_t[]>(kHeaderSize);
      retrieveHdr();
    }
  } catch (...) {
    if (fProducer) fProducer->detach(this);
    fProducer = nullptr;
    manager->freeBlobInfo(fBlobInfo);
    fBlobInfo = nullptr;
    throw;
  }
}

void SyncBlobStream::requireValid(const char* text) const {
  if (!isValid()) throw SyncBlobInvalid(text);
}

bool SyncBlobStream::positionFile(std::int64_t p) {
  // The file stream takes an int, so positions above 0x7FFFFFFF are refused before the cast could
  // change them.
  return p >= 0 && p <= 0x7FFFFFFF && fBlobInfo->stream->seek(int(p), 0) == p;
}

std::int64_t SyncBlobStream::fileSize() const { return fBlobInfo->syncBlob->getBlob().getSize(); }

// Loads the header into the shared buffer, or creates one for an empty file. A file of 1 to 511
// bytes is an error, as is a wrong signature or checksum.
void SyncBlobStream::retrieveHdr() {
  std::uint8_t* hdr = fBlobInfo->hdr.get();
  if (fileSize() == 0) {
    // A fresh header: every stamp slot 0, server kind; its blocks are
    // stamped when the first change commits.
    SyncBlobFormat::initHeader(hdr, SyncBlobFormat::kServerKind);
    writeHdr();
    return;
  }
  if (!positionFile(0)) throw SyncBlobError("SyncBlob::_read can't seek 0");
  std::uint32_t got = 0;
  while (got < kHeaderSize) {
    const int r = fBlobInfo->stream->read(hdr + got, int(kHeaderSize - got));
    if (r <= 0) break;
    got += std::uint32_t(r);
  }
  if (got < kHeaderSize) throw SyncBlobError("Can't read file");
  if (!SyncBlobFormat::headerIsValid(hdr)) throw SyncBlobError("SyncBlob::Invalid file or file header is corrupt");
}

void SyncBlobStream::writeHdr() {
  std::uint8_t* hdr = fBlobInfo->hdr.get();
  // Sealed on each write, because a new stamp or data size changes the sum of the header's words.
  SyncBlobFormat::sealHeader(hdr);
  if (!positionFile(0) || fBlobInfo->stream->write(hdr, int(kHeaderSize)) != int(kHeaderSize))
    throw SyncBlobError("Can't write file");
}

std::uint32_t SyncBlobStream::dataSize() const {
  return fBlobInfo && fBlobInfo->hdr ? SyncBlobFormat::dataSize(fBlobInfo->hdr.get()) : 0;
}

// ---- reading and writing ----

int SyncBlobStream::read(void* buffer, int count) { return count <= 0 ? 0 : int(_read(buffer, std::uint32_t(count))); }
// Zero and negative counts stop here; as an unsigned number, -1 would ask for 4294967295 bytes.
int SyncBlobStream::write(const void* data, int count) {
  return count <= 0 ? 0 : int(_write(data, std::uint32_t(count)));
}
int SyncBlobStream::seek(int offset, int origin) { return int(seekData(std::uint32_t(offset), origin)); }
int SyncBlobStream::getSize() {
  requireValid("SyncBlob. Invalid blob stream.");
  return int(dataSize());
}

// Origin 1 counts from the current position, origin 2 from the data size, both with a signed
// offset. A target below 0 wraps to a huge 64-bit number, fails the limit test and leaves the
// position as it was: from 100, a step of -200 returns 100. Positions beyond the data size are
// accepted, up to kMaxDataSize.
std::uint32_t SyncBlobStream::seekData(std::uint32_t position, int origin) {
  requireValid("SyncBlob. Invalid blob stream.");
  std::uint64_t target = position;
  if (origin == 1) target = std::uint64_t(fDataPos) + std::int32_t(position);
  if (origin == 2) target = std::uint64_t(dataSize()) + std::int32_t(position);
  if (target <= Layout::kMaxDataSize) fDataPos = std::uint32_t(target);
  return fDataPos;
}

std::uint32_t SyncBlobStream::_read(void* buffer, std::uint32_t size) {
  requireValid("SyncBlobStream::_read. Invalid blob stream.");
  // The position of the underlying file stream is shared by the blob's streams, so seek and read
  // must happen under one lock.
  std::lock_guard guard(fBlobInfo->lock);
  const std::uint32_t total = dataSize();
  if (size == 0 || fDataPos >= total) return 0;
  // A result shorter than asked means the end of the data; copyContent ends its loop on that.
  size = std::min(size, total - fDataPos);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < size) {
    if (!positionFile(Layout::dataPosToFilePos(fDataPos))) throw SyncBlobError("SyncBlob::_read can't seek");
    const std::uint32_t n = std::min(size - done, Layout::bytesToNextSysBlock(fDataPos));
    const int r = fBlobInfo->stream->read(out + done, int(n));
    // The range was already cut to the data size, so running out of bytes here means the file is
    // shorter than its header says, which is an error and no normal end.
    if (r <= 0) throw SyncBlobError("SyncBlob::_read can't read data");
    fDataPos += std::uint32_t(r);
    done += std::uint32_t(r);
  }
  return size;
}

// Takes file positions, the end exclusive: 4000 to 8200 records file blocks 0, 1 and 2. It has to
// run before the file changes, because the first call since the last stamping keeps the old file
// size for recreateModifyMap.
void SyncBlobStream::noteChange(std::int64_t fromPos, std::int64_t toPos) {
  SyncBlobInfo& info = *fBlobInfo;
  if (!info.pending) {
    info.pending = true;
    info.sizeBeforeChange = fileSize();
    info.changedFileBlocks.clear();
  }
  for (std::int64_t b = fromPos / kBlockSize; b <= (toPos - 1) / kBlockSize; ++b)
    info.changedFileBlocks.insert(std::uint32_t(b));
}

std::uint32_t SyncBlobStream::_write(const void* buffer, std::uint32_t size) {
  requireValid("SyncBlobStream::_write. Invalid blob stream.");
  if (fReadOnly) throw SyncBlobError("SyncBlobStream::_write. Write permission denied.");
  std::lock_guard guard(fBlobInfo->lock);
  if (fDataPos >= Layout::kMaxDataSize) return 0;
  // A write across the limit is cut and returns the smaller count, so callers have to compare it
  // with what they asked for.
  size = std::uint32_t(std::min<std::uint64_t>(size, Layout::kMaxDataSize - fDataPos));
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < size) {
    const std::int64_t p = Layout::dataPosToFilePos(fDataPos);
    // Each round stops in front of the next system block. Writing 1000 bytes at data position
    // 212000 puts 480 at file position 212512, up to SL block 0, and the other 520 at 0x35000
    // behind it.
    const std::uint32_t n = std::min(size - done, Layout::bytesToNextSysBlock(fDataPos));
    noteChange(p, p + n);
    // A seek may have gone past the end of the file. The gap is not noted as changed here;
    // recreateModifyMap stamps it through the growth of the file.
    if (fileSize() < p) fBlobInfo->stream->setSize(int(p));
    if (!positionFile(p) || fBlobInfo->stream->write(in + done, int(n)) != int(n))
      throw SyncBlobError("Can't write file");
    fDataPos += n;
    done += n;
  }
  // Changed in memory only; stampPending writes the header later, together with the stamps.
  if (fDataPos > dataSize()) SyncBlobFormat::setDataSize(fBlobInfo->hdr.get(), fDataPos);
  return size;
}

void SyncBlobStream::chsize(std::uint32_t size) {
  requireValid("SyncBlobStream::chsize. Invalid blob stream.");
  if (fReadOnly) throw SyncBlobError("SyncBlobStream::chsize. Write permission denied.");
  std::lock_guard guard(fBlobInfo->lock);
  size = std::min(size, Layout::kMaxDataSize);
  if (size == dataSize()) return;
  // Size 0 gives file size 512, so the header always stays.
  const std::int64_t newFileSize = Layout::dataPosToFilePos(size);
  // Covers the bytes added or cut off. Going from 10000 to 5000 data bytes moves the file's end
  // from 10512 to 5512 and notes blocks 1 and 2; block 2 is gone when the stamps are set, so only
  // block 1 gets one.
  noteChange(std::min(newFileSize, fileSize()), std::max(newFileSize, fileSize()));
  if (newFileSize < fileSize()) {
    // Cached system blocks the file no longer holds are never written back.
    for (auto& e : fBlobInfo->slCache)
      if (e.buf && Layout::slFilePos(e.blockNum) >= newFileSize) e = SyncBlobInfo::CacheEntry{};
    for (auto& e : fBlobInfo->tlCache)
      if (e.buf && Layout::tlFilePos(e.blockNum) >= newFileSize) e = SyncBlobInfo::CacheEntry{};
  }
  fBlobInfo->stream->setSize(int(newFileSize));
  SyncBlobFormat::setDataSize(fBlobInfo->hdr.get(), size);
}

// ---- system blocks ----

std::uint8_t* SyncBlobStream::cached(SyncBlobInfo::CacheEntry* cache, int slots, std::uint32_t n, std::int64_t pos) {
  // A block has exactly one possible slot, so loading another block of the same slot replaces it.
  // The returned pointer holds only until then, and a change must be flagged as modified before
  // the next load.
  SyncBlobInfo::CacheEntry& e = cache[n % std::uint32_t(slots)];
  if (e.buf && e.blockNum == n) return e.buf.get();
  // The evicted block goes to its own place, worked out from its number; pos belongs to the block
  // about to be loaded.
  if (e.buf && e.modified) writeBack(e, cache == fBlobInfo->slCache ? Layout::slFilePos(e.blockNum)
                                                                    : Layout::tlFilePos(e.blockNum));
  if (!e.buf) e.buf = std::make_unique<std::uint8_t[]>(kBlockSize);
  std::memset(e.buf.get(), 0, kBlockSize);
  // A block beyond the file's end (or in a sparse hole) reads as zeros.
  if (pos < fileSize()) {
    if (!positionFile(pos)) throw SyncBlobError("Can't read file");
    std::uint32_t got = 0;
    const std::uint32_t want = std::uint32_t(std::min<std::int64_t>(kBlockSize, fileSize() - pos));
    while (got < want) {
      const int r = fBlobInfo->stream->read(e.buf.get() + got, int(want - got));
      if (r <= 0) throw SyncBlobError("Can't read file");
      got += std::uint32_t(r);
    }
  }
  e.blockNum = n;
  e.modified = false;
  return e.buf.get();
}

void SyncBlobStream::writeBack(SyncBlobInfo::CacheEntry& e, std::int64_t pos) {
  // The file may end before this system block, for instance when its stamps were only built in
  // memory.
  if (fileSize() < pos + kBlockSize) fBlobInfo->stream->setSize(int(pos + kBlockSize));
  if (!positionFile(pos) || fBlobInfo->stream->write(e.buf.get(), int(kBlockSize)) != int(kBlockSize))
    throw SyncBlobError("Can't write file");
  e.modified = false;
}

std::uint8_t* SyncBlobStream::getSLSysBlock(std::uint32_t s) {
  return cached(fBlobInfo->slCache, SyncBlobInfo::kSlCacheEntries, s, Layout::slFilePos(s));
}
void SyncBlobStream::setSLSysBlockModified(std::uint32_t s) {
  SyncBlobInfo::CacheEntry& e = fBlobInfo->slCache[s % SyncBlobInfo::kSlCacheEntries];
  // The block must still be in its slot, otherwise the flag would land on another block and the
  // new stamp would be lost.
  SYNC_REQUIRE(e.buf && e.blockNum == s, "blobInfo->slCache[index].buf && blobInfo->slCache[index].blockNum == block");
  e.modified = true;
}
void SyncBlobStream::flushAllSLSysBlocks() {
  for (auto& e : fBlobInfo->slCache)
    if (e.buf && e.modified) writeBack(e, Layout::slFilePos(e.blockNum));
}
void SyncBlobStream::discardAllSLSysBlocks() {
  for (auto& e : fBlobInfo->slCache) e = SyncBlobInfo::CacheEntry{};
}
std::uint8_t* SyncBlobStream::getTLSysBlock(std::uint32_t t) {
  return cached(fBlobInfo->tlCache, SyncBlobInfo::kTlCacheEntries, t, Layout::tlFilePos(t));
}
void SyncBlobStream::setTLSysBlockModified(std::uint32_t t) {
  SyncBlobInfo::CacheEntry& e = fBlobInfo->tlCache[t % SyncBlobInfo::kTlCacheEntries];
  SYNC_REQUIRE(e.buf && e.blockNum == t, "blobInfo->tlCache[index].buf && blobInfo->tlCache[index].blockNum == block");
  e.modified = true;
}
void SyncBlobStream::flushAllTLSysBlocks() {
  for (auto& e : fBlobInfo->tlCache)
    if (e.buf && e.modified) writeBack(e, Layout::tlFilePos(e.blockNum));
}
void SyncBlobStream::discardAllTLSysBlocks() {
  for (auto& e : fBlobInfo->tlCache) e = SyncBlobInfo::CacheEntry{};
}

// ---- stamps ----

void SyncBlobStream::markModified(std::uint32_t fileStartBlock, std::uint32_t count) {
  SYBLB_TRACE(2, "SyncBlobStream::markModified(this=%p,uint32 fileStartBlock=%d,uint32 count=%d)",
              static_cast<void*>(this), int(fileStartBlock), int(count));
  for (std::uint32_t b = fileStartBlock; b < fileStartBlock + count; ++b) {
    // System blocks give -1 and are passed over; they hold stamps and have none of their own.
    const std::int64_t k = Layout::fileBlockToDataBlock(b);
    if (k >= 0) markBlockModified(std::uint32_t(k));
  }
}

// Stamps one data block on each level that covers it. Block 600 is entry 36 of SL block 1, at byte
// 288, and SL block 1 is entry 1 of TL block 0, at byte 8. Header slots change in memory only, so
// writeHdr has to follow.
void SyncBlobStream::markBlockModified(std::uint32_t k) {
  SyncSessionContext* session = SyncServerManager::instance().sessionContext();
  // Inside a session the changes carry its commit stamp; without one, the object's own last
  // modification stamp is used.
  const SyncTimeStamp stamp = session ? session->commitTimeStamp : fBlobInfo->syncBlob->tail().lastModified;
  if (k < Layout::kHeaderStamps) {
    putStamp(headerSlot(fBlobInfo->hdr.get(), k), stamp);
    return;
  }
  const std::uint32_t s = Layout::slOf(k);
  putStamp(getSLSysBlock(s) + 8 * Layout::slEntryOf(k), stamp);
  setSLSysBlockModified(s);
  // Up to this size the data ends before TL block 0, and writing that block would lengthen the
  // file for nothing.
  if (dataSize() > Layout::kFirstTlData) {
    const std::uint32_t t = Layout::tlOf(s);
    putStamp(getTLSysBlock(t) + 8 * Layout::tlEntryOf(s), stamp);
    setTLSysBlockModified(t);
  }
}

void SyncBlobStream::recreateModifyMap() {
  SyncBlobInfo& info = *fBlobInfo;
  const std::int64_t size = fileSize();
  // Noted blocks from this count on were cut off again by a later shrink and get no stamp.
  const std::uint32_t fileBlocks = std::uint32_t((size + kBlockSize - 1) / kBlockSize);
  for (std::uint32_t b : info.changedFileBlocks)
    if (b < fileBlocks) markModified(b, 1);
  if (size > info.sizeBeforeChange) {
    // Starts at the block that held the old last byte. If the file grew from 10000 to 20000 bytes,
    // blocks 2, 3 and 4 are stamped. This also reaches gaps that no write touched, which the piece
    // search would otherwise reject for their stamp of 0.
    const std::uint32_t from = std::uint32_t(std::max<std::int64_t>(info.sizeBeforeChange - 1, 0) / kBlockSize);
    markModified(from, fileBlocks - from);
  }
}

// The header is written after the map, as the map changes its slots, and pending is cleared last:
// if a step throws, the changes stay noted and the next call stamps them again.
void SyncBlobStream::stampPending() {
  if (!fBlobInfo->pending) return;
  recreateModifyMap();
  writeHdr();
  fBlobInfo->pending = false;
  fBlobInfo->changedFileBlocks.clear();
}

SyncTimeStamp SyncBlobStream::blockStamp(std::uint32_t k) {
  std::lock_guard guard(fBlobInfo->lock);
  if (k < Layout::kHeaderStamps) return stampAt(headerSlot(fBlobInfo->hdr.get(), k));
  return stampAt(getSLSysBlock(Layout::slOf(k)) + 8 * Layout::slEntryOf(k));
}

SyncTimeStamp SyncBlobStream::tlStamp(std::uint32_t s) {
  std::lock_guard guard(fBlobInfo->lock);
  return stampAt(getTLSysBlock(Layout::tlOf(s)) + 8 * Layout::tlEntryOf(s));
}

// ---- transactions ----

void SyncBlobStream::beforeCommit() {
  if (!isValid()) return;
  std::lock_guard guard(fBlobInfo->lock);
  // Stamping marks cached system blocks as modified, so it has to come before the two flushes.
  stampPending();
  flushAllSLSysBlocks();
  flushAllTLSysBlocks();
}

void SyncBlobStream::afterRollback() {
  if (!isValid()) return;
  std::lock_guard guard(fBlobInfo->lock);
  // Dropped without being written, since their stamps belong to the transaction that was undone.
  // The header is then read again, which brings back the data size and the header stamps of the
  // file.
  discardAllSLSysBlocks();
  discardAllTLSysBlocks();
  fBlobInfo->pending = false;
  fBlobInfo->changedFileBlocks.clear();
  retrieveHdr();
}

int SyncBlobStream::onOdbSysEvent(Odb::OdbStorage*, int code, int, Odb::OdbStorage*) {
  if (!isValid()) return -1;
  if (code == Odb::EVC_BEFORE_COMMIT) beforeCommit();
  if (code == Odb::EVC_AFTER_ROLLBACK) afterRollback();
  return -1;
}

// ---- changed pieces ----

bool SyncBlobStream::qualifies(const FindModifiedPiece& fmp, SyncTimeStamp stamp) const {
  // A stamp equal to the searched one counts as changed. Stamps in the skip set are left out,
  // however new they are.
  return !(stamp < fmp.stamp) && !(fmp.skip && fmp.skip->count(stamp));
}

// Changes made between two search steps have no stamps yet, so the search stops with an error
// where it could miss them.
void SyncBlobStream::requireStamped() const {
  if (fBlobInfo->pending) throw SyncBlobError("SyncBlob Stream Error: Blob modified while reading modified pieces");
}

bool SyncBlobStream::findFirstModifiedPiece(FindModifiedPiece& fmp, SyncTimeStamp stamp,
                                            const SyncTimeStampSet* skip) {
  requireValid("SyncBlob. Invalid blob stream.");
  std::lock_guard guard(fBlobInfo->lock);
  // Own changes need their stamps first, or requireStamped would refuse the search. The data size
  // is then kept in fmp and bounds all later steps.
  stampPending();
  fmp = FindModifiedPiece{};
  fmp.stamp = stamp;
  fmp.dataSize = dataSize();
  fmp.skip = skip;
  return findNextModifiedPiece(fmp);
}

// Finds the next unbroken run of changed blocks behind the previous piece. With blocks 3, 4, 5 and
// 9 changed, the first piece is block 3 with count 3, and the next search starts at 6 and gives
// block 9 with count 1. findFirstModifiedPiece calls this while holding the lock, so the lock must
// be recursive.
bool SyncBlobStream::findNextModifiedPiece(FindModifiedPiece& fmp) {
  std::lock_guard guard(fBlobInfo->lock);
  std::uint32_t block = fmp.block + fmp.count;
  if (!findAboveNextTimeStamp(fmp, block)) return false;
  fmp.block = block;
  std::uint32_t end = block + 1;
  // The result is not needed: end is either the first block that does not qualify or the block
  // count.
  findBelowNextTimeStamp(fmp, end);
  fmp.count = end - block;
  return true;
}

// One piece covers the whole content and no stamps are compared. The search that follows starts at
// the block count, so no second piece comes. Empty content gives false but still sets the data
// size, which the caller sends.
bool SyncBlobStream::getFull(FindModifiedPiece& fmp) {
  requireValid("SyncBlob. Invalid blob stream.");
  std::lock_guard guard(fBlobInfo->lock);
  fmp = FindModifiedPiece{};
  fmp.stamp = SyncTimeStamp::of(SyncTimeStamp::kDefault);
  fmp.dataSize = dataSize();
  fmp.count = SyncBlobFormat::blockCount(fmp.dataSize);
  return fmp.dataSize != 0;
}

bool SyncBlobStream::findAboveNextTimeStamp(FindModifiedPiece& fmp, std::uint32_t& block) {
  requireStamped();
  const std::uint32_t blocks = SyncBlobFormat::blockCount(fmp.dataSize);
  while (block < blocks) {
    if (block < Layout::kHeaderStamps) {
      const SyncTimeStamp s = stampAt(headerSlot(fBlobInfo->hdr.get(), block));
      SYNC_REQUIRE(s.value() != kInvalidStamp,
                   "blobInfo->hdr->timeStamp[currBlock]!=SyncTimeStamp(SyncTimeStamp::INVALID)");
      if (qualifies(fmp, s)) return true;
      ++block;
      continue;
    }
    const std::uint32_t sl = Layout::slOf(block);
    if (fmp.dataSize > Layout::kFirstTlData) {
      // The TL level skips a whole SL block whose newest stamp is older. An
      // entry not yet kept (the blob grew past the TL threshold after the
      // SL block was last written) is tested block by block.
      const SyncTimeStamp newest = stampAt(getTLSysBlock(Layout::tlOf(sl)) + 8 * Layout::tlEntryOf(sl));
      if (newest.value() != kInvalidStamp && newest < fmp.stamp) {
        // Goes to the first block of the next SL block: from block 700, in SL block 1, to 52 + 2 *
        // 512 = 1076. The loop condition stops it if that lies past the end.
        block = Layout::kHeaderStamps + (sl + 1) * Layout::kStampsPerSysBlock;
        continue;
      }
    }
    // Fetched again in each round, since block may have moved on to another SL block.
    const std::uint8_t* entries = getSLSysBlock(sl);
    const SyncTimeStamp s = stampAt(entries + 8 * Layout::slEntryOf(block));
    SYNC_REQUIRE(s.value() != kInvalidStamp, "sl[i]!=SyncTimeStamp(SyncTimeStamp::INVALID)");
    if (qualifies(fmp, s)) return true;
    ++block;
  }
  return false;
}

// Moves block to the first one that does not qualify and returns false if the run reaches the end
// of the data. The TL level is no help here: its newest stamp does not tell whether all blocks
// below it are that new.
bool SyncBlobStream::findBelowNextTimeStamp(FindModifiedPiece& fmp, std::uint32_t& block) {
  requireStamped();
  const std::uint32_t blocks = SyncBlobFormat::blockCount(fmp.dataSize);
  for (; block < blocks; ++block) {
    const SyncTimeStamp s = block < Layout::kHeaderStamps
                                ? stampAt(headerSlot(fBlobInfo->hdr.get(), block))
                                : stampAt(getSLSysBlock(Layout::slOf(block)) + 8 * Layout::slEntryOf(block));
    if (!qualifies(fmp, s)) return true;
  }
  return false;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

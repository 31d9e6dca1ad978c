// The stream over a synchronised blob's content, the client build's layout
// (_SyncBlobClientLayout.h). All streams open on one blob share one
// SyncBlobInfo: the blob's open file, its header and a cache of four SL
// system blocks, kept by the storage's SyncBlobStreamManager (the storage's
// external component 0, created by the first stream).
//
// Writers (_write, chsize) mark the 4 KB blocks they change and tell the
// SyncBlob of its first change in each transaction; writeInt and chsizeInt
// change the content without marks (received pieces). The header and the SL
// blocks reach the file before every commit and when a stream closes; a
// rollback drops the cached SL blocks and reads the header again, and drops
// the file of an info made in the rolled-back transaction.
#pragma once

#ifndef VEXIL_SERVER_BUILD

#include <cstdint>
#include <memory>

#include "_OdbBlob.h"
#include "_OdbEvents.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncBlob.h"
#include "_SyncBlobFormat.h"
#include "_btree.h"
#include "_streams.h"

namespace Vexil::Sync {

// The shared state of one blob with open streams.
struct SyncBlobInfo {
  static constexpr int kSlCacheEntries = 4;
  struct SlCacheEntry {
    std::uint32_t blockNum = 0;
    std::unique_ptr<std::uint8_t[]> buf;
    bool dirty = false;
  };

  // The blob's file; none once a rollback dropped it.
  std::unique_ptr<Odb::OdbBlobStream> stream;
  // The object the info was made for. Not read once the file is dropped:
  // the rollback may have taken the object away too.
  SyncBlob* syncBlob = nullptr;
  Odb::OdbBlobId blobId;
  bool hdrModified = false;
  bool modifyBegun = false;
  // The header as in the file; none until the first stream reads it.
  std::unique_ptr<std::uint8_t[]> hdr;
  SlCacheEntry slCache[kSlCacheEntries];
  // The creating thread's transaction when the info was made.
  std::uint32_t tsn = 0;
  std::uint32_t refCount = 0;
};

class SyncBlobStreamManager : public Odb::OdbExternalComponent {
public:
  SyncBlobStreamManager() = default;
  // Closes the files of the infos left, writing nothing.
  ~SyncBlobStreamManager() override;
  SyncBlobStreamManager(const SyncBlobStreamManager&) = delete;
  SyncBlobStreamManager& operator=(const SyncBlobStreamManager&) = delete;

  // The blob's info (made and its file opened when none exists), its
  // reference count raised.
  SyncBlobInfo* getBlobInfo(SyncBlob* syncBlob);
  // Lowers the count; the last user deletes the info and closes its file.
  void freeBlobInfo(SyncBlobInfo* info);
  // Closes the blob's file and takes its info out of the map; the info stays
  // with its streams. False when the blob has no info.
  bool removeBlobInfo(Odb::OdbBlobId id);

  std::uint32_t infoCount() const { return fInfos.size(); }
  // The blob's info in the map, null when none.
  SyncBlobInfo* findInfo(Odb::OdbBlobId id) const;

private:
  Containers::Map<std::uint32_t, SyncBlobInfo*> fInfos;
};

class SyncBlobStream : public Streams::SizedStream, public Odb::OdbThreadHandler {
public:
  // The cursor of the search for changed pieces.
  struct FindModifiedPiece {
    std::uint32_t startBlock = 0;
    std::uint32_t blockCount = 0;
    std::uint32_t totalDataSize = 0;
    // The piece: its first data offset and its length.
    std::uint32_t pos() const { return SyncBlobFormat::blockStart(startBlock); }
    std::uint32_t size() const;
  };

  // A writable stream.
  explicit SyncBlobStream(SyncBlob* syncBlob);
  // A read-only stream.
  explicit SyncBlobStream(const SyncBlob* syncBlob);
  // Writes the pending header and SL blocks (unless a rollback dropped the
  // file) and releases the shared info.
  ~SyncBlobStream() override;
  SyncBlobStream(const SyncBlobStream&) = delete;
  SyncBlobStream& operator=(const SyncBlobStream&) = delete;

  // ---- the stream interface (data offsets) ----
  int read(void* buffer, int count) override;
  int write(const void* data, int count) override;
  // Positions are unsigned 32-bit: a target at or beyond MAX_DATA_SIZE,
  // e.g. a backward relative move, leaves the position as it is.
  int seek(int offset, int origin) override;
  // The data size.
  int getSize() override;
  void setSize(int size) override { chsize(std::uint32_t(size)); }

  std::uint32_t _read(void* buffer, std::uint32_t size);
  // Marks the blocks written; the first change of a transaction is
  // reported to the SyncBlob.
  std::uint32_t _write(const void* buffer, std::uint32_t size);
  // Writes without marks.
  std::uint32_t writeInt(const void* buffer, std::uint32_t size);
  std::uint32_t seekData(std::uint32_t position, int origin);
  void chsize(std::uint32_t size);
  // Changes the data size without marks.
  void chsizeInt(std::uint32_t size);
  std::uint32_t dataSize() const;
  std::uint32_t position() const { return fDataPos; }

  // ---- change marks ----
  void markBlockModified(std::uint32_t block);
  bool isBlockModified(std::uint32_t block);
  bool findFirstModifiedPiece(FindModifiedPiece& fmp);
  bool findNextModifiedPiece(FindModifiedPiece& fmp);
  // Clears every mark and writes the header and the SL blocks.
  void resetAllModified();
  // The first block at or after `block` whose mark is `wanted`, below the
  // block count of the data size; moves `block` to it.
  bool findNextPiece(FindModifiedPiece& fmp, std::uint32_t& block, bool wanted);
  // The first bit at or after `startBit` with the wanted value in `words`
  // little-endian 32-bit words; words * 32 when there is none.
  static std::uint32_t findBit(const std::uint8_t* map, std::uint32_t words, std::uint32_t startBit, bool wanted);

  // ---- header and SL blocks ----
  std::uint8_t* getSLSysBlock(std::uint32_t k);
  void setSLSysBlockModified(std::uint32_t k);
  void flushAllSLSysBlocks();
  void discardAllSLSysBlocks();
  void retrieveHdr();
  void writeHdr();

  // ---- transactions ----
  void beforeCommit();
  void afterRollback();
  int onOdbSysEvent(Odb::OdbStorage* sender, int code, int reserved, Odb::OdbStorage* storage) override;

  // The stream has an info whose file is open.
  bool isValid() const { return fBlobInfo && fBlobInfo->stream; }
  SyncBlobInfo* blobInfo() const { return fBlobInfo; }
  SyncBlobStreamManager* manager() const { return fManager; }

private:
  void initStream(SyncBlob* syncBlob);
  void requireValid(const char* text) const;
  void requireWritable(const char* text) const;
  // Reports the first change of the transaction to the SyncBlob.
  void beginChange();
  // Positions the blob file at p; false when it reached another position.
  bool positionFile(std::int64_t p);
  std::int64_t fileSize() const;
  // Grows the file with zero bytes up to p (sparse).
  void extendFile(std::int64_t p);
  void writeSysBlock(const SyncBlobInfo::SlCacheEntry& entry);
  Odb::OdbBlobId blobId() const;

  std::uint32_t fDataPos = 0;
  SyncBlobInfo* fBlobInfo = nullptr;
  SyncBlobStreamManager* fManager = nullptr;
  Odb::OdbThreadAtStorage* fProducer = nullptr;
  bool fReadOnly;
};

}  // namespace Vexil::Sync

#else  // VEXIL_SERVER_BUILD

// The server build's stream (_SyncBlobServerLayout.h): every data block
// carries the stamp of the transaction that last changed it, so one master
// file answers a client at any stamp. Writing only records which file
// blocks changed; the stamps are written before the commit (and before a
// search for changed pieces). All streams of one blob share one
// SyncBlobInfo, guarded by its own lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "_OdbBlob.h"
#include "_OdbEvents.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncBlob.h"
#include "_SyncBlobFormat.h"
#include "_SyncServerMngr.h"
#include "_SyncTimeStamp.h"
#include "_streams.h"

namespace Vexil::Sync {

struct SyncBlobInfo {
  static constexpr int kSlCacheEntries = 8;
  static constexpr int kTlCacheEntries = 2;
  struct CacheEntry {
    std::uint32_t blockNum = 0;
    std::unique_ptr<std::uint8_t[]> buf;
    bool modified = false;
  };

  std::unique_ptr<Odb::OdbBlobStream> stream;
  SyncBlob* syncBlob = nullptr;
  Odb::OdbBlobId blobId;
  std::unique_ptr<std::uint8_t[]> hdr;
  CacheEntry slCache[kSlCacheEntries];
  CacheEntry tlCache[kTlCacheEntries];
  // Changes not yet stamped: the file blocks written and the file's size
  // before the first of them.
  bool pending = false;
  std::set<std::uint32_t> changedFileBlocks;
  std::int64_t sizeBeforeChange = 0;
  std::uint32_t refCount = 0;
  std::recursive_mutex lock;
};

class SyncBlobStreamManager : public Odb::OdbExternalComponent {
public:
  SyncBlobStreamManager() = default;
  ~SyncBlobStreamManager() override;
  SyncBlobStreamManager(const SyncBlobStreamManager&) = delete;
  SyncBlobStreamManager& operator=(const SyncBlobStreamManager&) = delete;

  SyncBlobInfo* getBlobInfo(SyncBlob* syncBlob);
  void freeBlobInfo(SyncBlobInfo* info);
  std::uint32_t infoCount();

private:
  std::mutex fLock;
  std::map<std::uint32_t, SyncBlobInfo*> fInfos;
};

class SyncBlobStream : public Streams::SizedStream, public Odb::OdbThreadHandler {
public:
  struct FindModifiedPiece {
    SyncTimeStamp stamp;
    std::uint32_t block = 0;
    std::uint32_t count = 0;
    std::uint32_t dataSize = 0;
    const SyncTimeStampSet* skip = nullptr;
    // The piece: its first data position and its length.
    std::uint32_t pos() const { return SyncBlobFormat::blockStart(block); }
    std::uint32_t size() const;
  };

  explicit SyncBlobStream(SyncBlob* syncBlob);
  explicit SyncBlobStream(const SyncBlob* syncBlob);
  ~SyncBlobStream() override;
  SyncBlobStream(const SyncBlobStream&) = delete;
  SyncBlobStream& operator=(const SyncBlobStream&) = delete;

  int read(void* buffer, int count) override;
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override;
  int getSize() override;
  void setSize(int size) override { chsize(std::uint32_t(size)); }

  std::uint32_t _read(void* buffer, std::uint32_t size);
  // Cut at the largest data size.
  std::uint32_t _write(const void* buffer, std::uint32_t size);
  std::uint32_t seekData(std::uint32_t position, int origin);
  void chsize(std::uint32_t size);
  std::uint32_t dataSize() const;
  std::uint32_t position() const { return fDataPos; }

  // ---- stamps ----
  void markModified(std::uint32_t fileStartBlock, std::uint32_t count);
  void markBlockModified(std::uint32_t block);
  void recreateModifyMap();
  SyncTimeStamp blockStamp(std::uint32_t block);
  // The stamp the TL level keeps for SL block s (none while the blob is small).
  SyncTimeStamp tlStamp(std::uint32_t s);

  // ---- changed pieces ----
  bool findFirstModifiedPiece(FindModifiedPiece& fmp, SyncTimeStamp stamp, const SyncTimeStampSet* skip);
  bool findNextModifiedPiece(FindModifiedPiece& fmp);
  bool getFull(FindModifiedPiece& fmp);
  bool findAboveNextTimeStamp(FindModifiedPiece& fmp, std::uint32_t& block);
  bool findBelowNextTimeStamp(FindModifiedPiece& fmp, std::uint32_t& block);

  // ---- header, SL and TL blocks ----
  std::uint8_t* getSLSysBlock(std::uint32_t s);
  void setSLSysBlockModified(std::uint32_t s);
  void flushAllSLSysBlocks();
  void discardAllSLSysBlocks();
  std::uint8_t* getTLSysBlock(std::uint32_t t);
  void setTLSysBlockModified(std::uint32_t t);
  void flushAllTLSysBlocks();
  void discardAllTLSysBlocks();
  void retrieveHdr();
  void writeHdr();

  // ---- transactions ----
  void beforeCommit();
  void afterRollback();
  int onOdbSysEvent(Odb::OdbStorage* sender, int code, int reserved, Odb::OdbStorage* storage) override;

  bool isValid() const { return fBlobInfo && fBlobInfo->stream; }
  SyncBlobInfo* blobInfo() const { return fBlobInfo; }

private:
  void initStream(SyncBlob* syncBlob);
  void requireValid(const char* text) const;
  bool positionFile(std::int64_t p);
  std::int64_t fileSize() const;
  void noteChange(std::int64_t fromPos, std::int64_t toPos);
  void stampPending();
  std::uint8_t* cached(SyncBlobInfo::CacheEntry* cache, int slots, std::uint32_t n, std::int64_t pos);
  void writeBack(SyncBlobInfo::CacheEntry& entry, std::int64_t pos);
  bool qualifies(const FindModifiedPiece& fmp, SyncTimeStamp stamp) const;
  void requireStamped() const;

  std::uint32_t fDataPos = 0;
  SyncBlobInfo* fBlobInfo = nullptr;
  SyncBlobStreamManager* fManager = nullptr;
  Odb::OdbThreadAtStorage* fProducer = nullptr;
  bool fReadOnly;
};

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD

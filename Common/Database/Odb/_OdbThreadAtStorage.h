// A thread's state on one storage: its transaction serial number, its blob
// log file and the blobs its current transaction changed or deleted. It is
// also where the thread's commit and rollback events come from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "_OdbContext.h"
#include "_btree.h"
#include "_events.h"
#include "_hashtable.h"
#include "_string.h"

namespace Vexil::Odb {

// Which pages of a blob already have their old bytes in the blob log: one bit
// per 4096-byte page of the blob as it was at the transaction's first change.
// Up to 0x20000 bytes the bits sit in the word itself (page k is bit k % 8
// of byte k / 8, little-endian); above it in an array of size / 32768 + 1.
class BlobModifyStruct {
public:
  static constexpr std::uint32_t kInlineLimit = 0x20000;
  static constexpr std::uint32_t kPageSize = 4096;

  BlobModifyStruct() = default;
  ~BlobModifyStruct() { freeBits(); }
  BlobModifyStruct(const BlobModifyStruct&) = delete;
  BlobModifyStruct& operator=(const BlobModifyStruct&) = delete;

  void reset(std::uint32_t size);
  // Pages at or beyond the page count need no old bytes: saved.
  bool isSaved(std::uint32_t page) const;
  void markSaved(std::uint32_t page);

  // Runs of saved pages, in page order: a run is `count` pages from
  // `first`. blockSize is always 4096.
  struct Run {
    std::uint32_t current = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t blockSize = kPageSize;
  };
  bool firstRun(Run& run) const;
  bool nextRun(Run& run) const;

  std::uint32_t size() const { return fSize; }
  std::uint32_t pageCount() const { return static_cast<std::uint32_t>((std::uint64_t(fSize) + kPageSize - 1) / kPageSize); }
  bool bitsInline() const { return fSize <= kInlineLimit; }
  static std::uint32_t arrayBytes(std::uint32_t size) { return size / 32768 + 1; }

private:
  void freeBits();
  const std::uint8_t* bits() const { return bitsInline() ? reinterpret_cast<const std::uint8_t*>(&fWord) : fArray; }

  union {
    std::uint32_t fWord = 0;
    std::uint8_t* fArray;
  };
  std::uint32_t fSize = 0;
};

class OdbThreadHandler;
class OdbServerTransaction;

class OdbThreadEventBase : public EventSupport::MultiEventBase<OdbThreadHandler, OdbThreadEventBase> {};

// Users of thread events implement this.
class OdbThreadHandler : public EventSupport::MultiEventHandler<OdbThreadEventBase, OdbThreadHandler> {
public:
  // -1: not handled; anything else ends the round.
  virtual int onOdbSysEvent(OdbStorage* sender, int code, int reserved, OdbStorage* storage) = 0;
};

// Thread event codes.
constexpr int EVC_BEFORE_COMMIT = 1;
constexpr int EVC_AFTER_COMMIT = 2;
constexpr int EVC_BEFORE_ROLLBACK = 3;
constexpr int EVC_AFTER_ROLLBACK = 4;
// The server's outermost commit is on disk and still holds its locks: what
// others may only learn of once it stands is published here.
constexpr int EVC_COMMIT_STANDS = 5;

class OdbThreadEventProducer : public OdbThreadEventBase {
public:
  using OdbThreadHandler = Odb::OdbThreadHandler;
  using OdbThreadEventBase = Odb::OdbThreadEventBase;
  using OdbThreadEvent = Odb::OdbThreadEventBase;

  // Asks the handlers in attach order; the first answer other than -1 ends
  // the round and is returned; 0 when nobody answered.
  int raise(OdbStorage* storage, int code) {
    const int answer = raiseUntilAnswered(
        [&](OdbThreadHandler& h) { return h.onOdbSysEvent(storage, code, 0, storage); });
    return answer == -1 ? 0 : answer;
  }
};

class OdbThreadAtStorage : public OdbThreadEventProducer {
public:
  // A blob deleted in the current transaction: the blob id as a number.
  struct DeletedBlobStruct {
    using Key = std::uint32_t;
    static std::uint32_t hash(Key k) { return k; }
    Key key() const { return id; }
    std::uint32_t id;
  };
  static constexpr std::uint32_t kDeletedBlobBuckets = 113;

  OdbThreadAtStorage(OdbContextStorage* storageImp, OdbThreadContext* context);
  // Closes the blob log (the file stays on disk) and drops the blob sets.
  ~OdbThreadAtStorage();
  OdbThreadAtStorage(const OdbThreadAtStorage&) = delete;
  OdbThreadAtStorage& operator=(const OdbThreadAtStorage&) = delete;

  OdbContextStorage* storageImp() const { return fStorageImp; }
  OdbThreadContext* context() const { return fContext; }
  std::uint32_t tsn() const { return fTsn; }
  void setTsn(std::uint32_t tsn) { fTsn = tsn; }
  std::uint32_t nextBlobLogSeqNo() { return ++fBlobLogSeqNo; }

  bool hasBlobLogData() const;
  // The open blob log file (a descriptor), opening it anew first if needed.
  // Throws OdbBlobError after the storage's error event saw code 6.
  int getBlobLogFile();
  // True when an open blob log was emptied, false when none is open;
  // OdbBlobError when it could not be cut.
  bool truncateBlobLog();
  void clearModifiedBlobs();

  OdbContextStorage* fStorageImp;
  OdbThreadContext* fContext;
  std::uint32_t fTsn = 0;
  int fBlobLogFile = -1;
  String::String blobLogFileName;
  std::uint32_t fBlobLogSeqNo = 0;
  // Keyed by the blob id as a number.
  Containers::Map<std::uint32_t, BlobModifyStruct*> modifiedBlobs;
  Containers::Hashtable<DeletedBlobStruct> fDeletedBlobs{kDeletedBlobBuckets};
#ifdef VEXIL_SERVER_BUILD
  // The server transaction of the thread on this storage (_OdbServerTxn.h).
  OdbServerTransaction* fServerTxn = nullptr;
  // The shared write that must be durable before this thread tells anyone
  // what it read: the latest of the commits, their locks let go before
  // their writes were durable, whose objects it locked since (0: none).
  std::uint64_t fDurableNeed = 0;
  // What of fDurableNeed the thread owes for objects it read, by object
  // while few (past kReadOwedKept, as one need). Telling only that a lock or
  // a put is granted, it does not owe what it read of an object it holds to
  // write by then: a change there would have refused the lock, and its own
  // commit is written after the one it owes.
  static constexpr std::size_t kReadOwedKept = 32;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> fReadOwed;
  std::uint64_t fDurableNeedRead = 0;
#endif
};

}  // namespace Vexil::Odb

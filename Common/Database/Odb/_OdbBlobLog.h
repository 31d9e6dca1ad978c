// Blob transactions and the blob log. Blob files live outside the data file,
// so each thread that changes blobs keeps a log of its own (BLOBS/LOG/
// BLOB.LOG, UPGRADE.LOG while the storage finishes its open): before the
// first change of a page of a blob in a transaction the old bytes of that
// page are appended, and so are the creation of a blob and the size of a
// changed blob at the transaction's start. A rollback replays the log, and
// so does the open after a crash.
//
// Commit: the blob-commit byte of the header (offset 122) goes to 0, the
// pages are committed, the log is emptied, the byte goes back to 1 and the
// pages are committed again. Recovery replays a log only when the byte in
// the recovered header is not 0, that is when its transaction did not reach
// the data commit. The client build writes blob files without a sync each
// and syncs every file the transaction changed before that data commit.
//
// Log record (little-endian, no padding): u8 action (0 NewCreated, 1
// ModifiedData, 2 OrigSize), 3-byte blob id, u8 0, u32 pos, u32 size, u32
// seqNo, size data bytes for ModifiedData, u32 checksum (seed 0x1234FCDE
// plus the dword sum of everything before it). The log is written through:
// a record is on disk when the call returns.
#pragma once

#include <cstdint>

#include "_OdbBlob.h"

namespace Vexil::Odb {

class OdbStorageImp;
class OdbThreadAtStorage;
class OdbThreadContext;

#pragma pack(push, 1)
struct OdbBlobLogRecordHeader {
  std::uint8_t action;
  OdbBlobId id;
  std::uint8_t reserved;
  std::uint32_t pos;
  std::uint32_t size;
  std::uint32_t seqNo;
};
#pragma pack(pop)
static_assert(sizeof(OdbBlobLogRecordHeader) == 17);

enum OdbBlobLogAction : std::uint8_t { blaNewCreated = 0, blaModifiedData = 1, blaOrigSize = 2 };

constexpr std::uint32_t kBlobLogChecksumSeed = 0x1234FCDE;
constexpr std::uint32_t kBlobPageSize = 4096;

// The blob part of one thread's transactions; its thread context owns it.
// Every call names the storage whose blobs change: the state it works on is
// the thread's state on that storage.
class OdbThreadTransaction {
public:
  explicit OdbThreadTransaction(OdbThreadContext* context) : fContext(context) {}
  OdbThreadTransaction(const OdbThreadTransaction&) = delete;
  OdbThreadTransaction& operator=(const OdbThreadTransaction&) = delete;

  // The calling thread's transaction (asserts a thread context).
  static OdbThreadTransaction& current();
  OdbThreadContext* context() const { return fContext; }

  // Logs the old bytes of [pos, pos + size) that lie inside the blob's size
  // at the transaction's start, each 4096-byte page once per transaction.
  void modifyBlob(OdbStorageImp& storage, OdbBlobId id, std::uint32_t pos, std::uint32_t size);
  // Logs the whole content and remembers the blob for the commit.
  void deleteBlob(OdbStorageImp& storage, OdbBlobId id);
  void blobCreated(OdbStorageImp& storage, OdbBlobId id);
  // The thread's log file on the storage, created on first use.
  int openBlobLog(OdbStorageImp& storage);
  bool isBlobModified(OdbStorageImp& storage, OdbBlobId id) const;
#ifndef VEXIL_SERVER_BUILD
  // Makes the files of the blobs the transaction changed durable; the
  // commit calls it before its data commit. Raises and throws OdbBlobError
  // when a sync fails.
  void syncChangedBlobs(OdbStorageImp& storage);
#endif
  // Rollback: replays the log (unless told not to). Commit: frees the
  // deleted blobs. Both drop the transaction's blob sets.
  void endTransaction(OdbStorageImp& storage, bool rollback, bool replay = true);

  // The commit could not empty the log of a transaction whose data is
  // committed: the log is closed and deleted so that nothing replays it.
  // True when the file is gone.
  static bool abandonCommittedLog(OdbThreadAtStorage& tas);

  // ---- replay ----
  // Replays the records of a log from its start, first to last; stops at a
  // bad sequence number, a bad checksum or a partial record. The number of
  // records replayed. `from`: the file offset of the first record to replay.
  // newestFirst: the valid records are applied last to first, so that of
  // several images of one page the oldest wins (the server's nested levels
  // each save the pages they change). The files it wrote are durable when
  // it returns: only then may the caller empty the log.
  static int restoreAllBlobs(OdbStorageImp& storage, int logFile, std::uint64_t from = 0, bool newestFirst = false);
  // The open's recovery: UPGRADE.LOG, then BLOB.LOG, each only when the
  // header's blob-commit byte says its transaction did not commit.
  static void recoverBlobLog(OdbStorageImp& storage);

#ifdef ODB_TEST_HOOKS
  // Where the commit may end the process (_exit(kCrashExitCode)).
  enum class CrashPoint { kNone, kAfterDataCommit, kAfterLogCut };
  static constexpr int kCrashExitCode = 88;
  static void setCrashPoint(CrashPoint point) noexcept;
  static void crashPoint(CrashPoint point) noexcept;
  // The emptying of a blob log fails with EIO while set.
  static void setFailLogCut(bool fail) noexcept;
  static bool failLogCut() noexcept;
#endif

private:
  OdbThreadAtStorage& tasOf(OdbStorageImp& storage) const;
  // The thread's log on the storage; a new log's folder entry is made
  // durable before the first record is written.
  static int logFileOf(OdbThreadAtStorage& tas);
  static constexpr std::size_t kShortRecordSize = sizeof(OdbBlobLogRecordHeader) + 4;
  // A record without data (NewCreated, OrigSize), checksum included.
  static std::size_t shortRecord(unsigned char (&record)[kShortRecordSize], OdbBlobLogAction action, OdbBlobId id,
                                 std::uint32_t size, std::uint32_t seqNo);
  // Writes one ModifiedData record of [pos, pos + size) of the open blob
  // file, after the `aheadSize` bytes of records at `ahead` (written first,
  // in the same write); size is first cut to what the file holds.
  void blobToLog(OdbStorageImp& storage, OdbBlobId id, int blobFile, std::uint32_t seqNo, int logFile,
                 std::uint32_t pos, std::uint32_t size, const unsigned char* ahead = nullptr,
                 std::size_t aheadSize = 0);
  void writeCreatedRecord(OdbStorageImp& storage, OdbThreadAtStorage& tas, OdbBlobId id);

  OdbThreadContext* fContext;
};

#ifdef ODB_TEST_HOOKS
#define ODB_BLOB_CRASH_POINT(point) ::Vexil::Odb::OdbThreadTransaction::crashPoint(point)
#else
#define ODB_BLOB_CRASH_POINT(point) ((void)0)
#endif

}  // namespace Vexil::Odb

// The page log (LOGS/CURRENT.LOG) that makes a storage's commits atomic and
// durable. It holds two kinds of records:
// - before-images: before the first write to a page of a storage file after
//   a commit, the page's image is queued (for the pages a map file keeps
//   writable across a commit it is the bytes that commit copied, so a store
//   of another thread after the copy goes with the next commit; it is
//   dropped again at the next one when the page was not changed); a full
//   batch goes to the log. Rollback copies them back into memory. Recovery
//   never needs them: no page reaches its file before its commit is logged.
// - commit images: commit copies every changed page, appends the copies with
//   the last one marked as the commit's end and syncs the log once. That sync
//   is the commit point. The pages then go to their files unsynced; a
//   checkpoint (the log past its size limit, close) syncs the files and
//   empties the log, so many commits share one sync of the data.
// Recovery at open (_OdbLogRecovery.cpp) writes the pages of every complete
// commit into the files in log order, syncs them and empties the log;
// records after the last commit end (a torn tail, an unfinished commit) are
// ignored. Every emptying of the log starts a new round: its number is in
// the header and in every record's CRC-32C, so no record an earlier round
// left behind can pass for one of this round. Logs of the earlier formats
// (0x0200: word-sum checksums, no rounds; 0x0100: before-images only) are
// recovered by their own rules.
//
// The storage owns one OdbPageLog and attaches its map files to it (file id
// 0 data file, 1 local id map, 2 global id map). onWriteAccess runs inside
// the SIGSEGV handler: it only copies into preallocated buffers, writes with
// pwrite and sets bits; its failures are kept and reported at the next call
// (reportPendingError) or commit.
//
// Before-images wait in memory and go to the log in one write when the batch
// is full or at a log flush.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "_BitSet.h"
#include "_MapFile.h"
#include "_binfile.h"
#include "_string.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
struct OdbLogHeader {
  std::uint16_t headerSize;  // 34; records start here (30 in the earlier formats, which end before `round`)
  char signature[22];        // 0x12 0x34 "ODB_TRANS_SIGNATURE" 0
  std::uint16_t version;     // 0x0300; 0x0200: word sums, no rounds; 0x0100: before-images only
  std::uint32_t pageSize;
  std::uint32_t round;       // this round of the log, a part of every record's checksum
};
// A record is this head, the page image, then a u32 checksum: CRC-32C of
// the header's round (4 bytes), the head and the page.
struct OdbLogRecordHead {
  std::uint32_t fileId;  // a before-image's: the file id; a commit image's: with kCommitImage (and kCommitEnd)
  std::uint32_t offset;  // page offset in its file
  std::uint32_t seqNo;   // consecutive within one log
};
#pragma pack(pop)
static_assert(sizeof(OdbLogHeader) == 34);
static_assert(sizeof(OdbLogRecordHead) == 12);

class OdbPageLog : public MapFile::WriteAccessHandler {
public:
  enum FileId : std::uint32_t { kDataFile = 0, kLocalIdMap = 1, kGlobalIdMap = 2, kFileCount = 3 };

  static constexpr std::uint32_t kHeaderSize = 34;
  static constexpr std::uint16_t kLogVersion = 0x0300;
  // The earlier formats: a 30-byte header without round, records summed
  // as 32-bit words; 0x0100 held before-images only.
  static constexpr std::uint32_t kEarlierHeaderSize = 30;
  static constexpr std::uint16_t kWordSumLogVersion = 0x0200;
  static constexpr std::uint16_t kBeforeImageLogVersion = 0x0100;
  // Flags of a record's file id.
  static constexpr std::uint32_t kCommitImage = 0x10000u;
  static constexpr std::uint32_t kCommitEnd = 0x20000u;
  // The first record of a log written again from its start; its sequence
  // number follows the last one of the round before.
  static constexpr std::uint32_t kLogRestart = 0x40000u;
  // The log size past which a commit ends with a checkpoint.
  static constexpr std::uint32_t kDefaultCheckpointBytes = 8u << 20;
  // The word sum's start value in the earlier formats.
  static constexpr std::uint32_t kChecksumSeed = 0xABCD1234u;
  static constexpr std::uint32_t kDefaultSpillPages = 256;
  // Records gathered before one log write.
  static constexpr std::uint32_t kDefaultBatchPages = 128;
  // Error codes of the storage error event.
  static constexpr int kErrorPageWrite = 4;
  static constexpr int kErrorLogWrite = 9;

  // Raises the storage error event; the answer is the handler's.
  using ErrorCallback = int (*)(void* user, int code, const String::String& message);

  // Paths of the files recovery writes into; an empty path: no such file.
  struct RecoveryFiles {
    String::String data;
    String::String localIdMap;  // a slave storage's only
    String::String globalIdMap;
  };

  // spillPages: records kept beyond a full batch while the log cannot be
  // written.
  OdbPageLog(const String::String& logFileName, std::uint32_t pageSize,
             std::uint32_t spillPages = kDefaultSpillPages, std::uint32_t batchPages = kDefaultBatchPages);
  ~OdbPageLog() override;
  OdbPageLog(const OdbPageLog&) = delete;
  OdbPageLog& operator=(const OdbPageLog&) = delete;

  // Open step of the storage: runs recovery when the log exists (false:
  // OdbExceptionBase "Can't recover storage", followed by the reason when
  // there is one), else creates the log and its folder ("Can't create log
  // file"); a look-up that fails otherwise than with ENOENT fails the open.
  // Must run before the files are mapped. The log is left holding only the
  // header of a new round, synced. A read error of the log, a header that
  // is damaged or of a newer program (see judgeHeader) and a missing file
  // fail the open and leave the log as it is: only a record's checksum or
  // number ends the reading.
  void openLog(const RecoveryFiles& files);
  // The log on disk starts with a valid record (or cannot be read): it
  // holds what some storage committed, so the storage exists whatever its
  // files show.
  bool holdsRecords() const;
  void closeLog();
  // Syncs the attached files and empties the log, when no before-image of
  // the transaction under way is in it (else only the sync). False (errno
  // set): the log keeps its commits, which the next open writes again.
  // keepFile: the log keeps its size and starts again behind a restart
  // record (while no bigger than twice the checkpoint size); else it is cut
  // back to its header.
  bool checkpoint(bool keepFile = false);
  void setCheckpointBytes(std::uint32_t bytes) noexcept { fCheckpointBytes = bytes; }
  bool isOpen() const { return fLog.isOpen(); }

  // Shadows the open map file's pages under the given id and becomes its
  // write-access handler; its modified-page set covers its whole mapped
  // range. Null detaches.
  void attach(FileId id, MapFile* file);
  MapFile* file(FileId id) const { return fFiles[id]; }
  // Kept pages count once they differ from their images.
  BitSet& modifiedPages(FileId id) {
    markWrittenKeptPages(id);
    return fModified[id];
  }
  const BitSet& modifiedPages(FileId id) const { return fModified[id]; }

  void setErrorCallback(void* user, ErrorCallback callback) {
    fErrorUser = user;
    fErrorCallback = callback;
  }

  // The fault-handler path (async-signal-safe).
  bool onWriteAccess(MapFile* sender, void* address, void* page, std::uint32_t pageSize) override;

  // Writes the waiting records and syncs the log.
  bool flushLogBuffer();
  // The changed pages copied (read-only and clean, but for the kept ones),
  // their images and the commit end appended to the log and synced (the
  // commit point), the pages written to their files unsynced, the waiting
  // before-images dropped; a checkpoint when the log passed its limit.
  // Throws OdbExceptionBase after raising the error event when any step
  // fails or the storage is broken (a failure after the commit point too:
  // the commit is then durable and the next open completes it); true.
  bool commitStorage();
  // Ends the keeping of the map files' kept pages (see MapFile::setKeepPages):
  // a page that still equals the before-image taken after the last commit
  // loses that record and is protected again; a written one keeps it and
  // joins the modified-page set. Commit does it first; the storage does it
  // before its commit check, which must see every changed page. Throws like
  // commitStorage when a protection change fails.
  void settleKeptPages();
  // One shared write of many commits (the server build's group commit):
  // every file's changed pages as of one moment.
  struct GroupWrite {
    MapFile::PageCopy pages[kFileCount];
  };
  // Takes what the next shared write carries, with the storage's section
  // held so that memory holds whole operations: the changed pages (made
  // read-only and clean, but for the kept ones, see setGroupKeepPages; a
  // kept page that still equals its image is neither copied nor logged);
  // the waiting before-images are dropped (but the kept pages') and the
  // modified-page sets start anew. Until writeGroup ends, first writes only
  // queue their records, so nothing else writes the log meanwhile. Throws
  // like commitStorage.
  void takeGroupWrite(GroupWrite& into);
  // How far a commit write that failed got.
  enum class CommitFailure {
    kNone,         // it did not fail
    kNotLogged,    // the log write failed: no recovery finds this commit whole
    kMayBeLogged,  // written but not synced: the next open may find it whole
    kLogged,       // past the commit point (page writes or the checkpoint failed)
  };
  // Runs without the section, one at a time: the pages' images to the log
  // and synced (the commit point), pages to their files, a checkpoint when
  // the log passed its limit; the same order as commitStorage. On failure
  // (code and message set) the storage is broken, and the next open
  // recovers the last complete write.
  CommitFailure writeGroup(const GroupWrite& write, int& code, String::String& message);
  bool isGroupWriting() const noexcept { return fGroupWriting.load(std::memory_order_acquire); }
  // Shared writes keep up to n pages of each file writable for the next
  // write (0, the default: none); their images are taken from the bytes a
  // write copies, and a full batch leaves them waiting.
  void setGroupKeepPages(std::uint32_t n) noexcept { fGroupKeepPages = n; }
  std::uint32_t groupKeepPages() const noexcept { return fGroupKeepPages; }
  // Writes the logged images back into memory and discards the changes.
  bool rollbackStorage();
  bool recover(const RecoveryFiles& files);
  // Why the last recovery failed, when a read of the log failed.
  const String::String& recoveryError() const noexcept { return fRecoveryError; }

  // Traces and raises what the fault handler kept (error code 9).
  void reportPendingError();

  bool inRollback() const noexcept { return fInRollback.load(std::memory_order_acquire); }
  // A log write failed; the images wait in memory until one succeeds.
  bool isLogBroken() const noexcept { return fLogBroken.load(std::memory_order_acquire); }
  // The system error of the first write of the log that failed; 0 while none.
  int writeFailure() const noexcept { return fWriteFailure.load(std::memory_order_acquire); }
  // Before-images in memory that the log's next write takes: not those of kept
  // pages that still equal their images.
  std::uint32_t waitingPages() noexcept;
  // Calls f(page offset, image) for each before-image of the file still in
  // memory, under the log's lock: f must not write mapped pages.
  template <class F>
  void forEachWaitingImage(FileId id, F&& f) {
    lock();
    for (std::uint32_t i = 0; i < fWaitCount; ++i) {
      const unsigned char* record = waitingRecord(i);
      OdbLogRecordHead head;
      __builtin_memcpy(&head, record, sizeof head);
      if (head.fileId == id) f(head.offset, record + sizeof head);
    }
    unlock();
  }
  // Commits are refused until the storage is closed and reopened: the log
  // on disk no longer matches memory (failed truncation or page writes, or
  // a rollback stopped by a bad record).
  bool isStorageBroken() const noexcept { return fStorageBroken; }
  // Memory can no longer be brought back to a state the files and the log
  // agree on (an undo that could not be applied): commits are refused, and
  // the next open recovers the last good commit.
  void markStorageBroken() noexcept { fStorageBroken = true; }
  // The last commit failed once its log write had begun: the log may hold
  // it whole (it does once its sync returned, the commit point), so nothing
  // of it may be taken back in this process. The storage is broken; the
  // next open's recovery completes the commit or finds none of it.
  bool commitUnsettled() const noexcept { return fCommitUnsettled; }
  // Open: nothing in rollback, nothing broken.
  void resetState();
  std::uint32_t logEnd() const noexcept { return fLogEnd; }
  std::uint32_t pageSize() const noexcept { return fPageSize; }
  const String::String& fileName() const { return fLog.fileName(); }

#ifdef ODB_TEST_HOOKS
  // Log writes (each write of waiting records, with or without the header)
  // fail with EIO after n more successful writes; negative: never.
  static void setFailAfterLogWrites(int n) noexcept;
  // Truncation fails with EIO while set.
  static void setFailTruncate(bool fail) noexcept;
  // The process ends with _exit(kCrashExitCode) when commit reaches the step
  // for the count-th time (count 1: the first time).
  enum CrashStep {
    kCrashNone = 0,
    kCrashAfterLogFlush,    // log on disk, no page written
    kCrashAfterFileFlush,   // after the count-th map file's pages are on disk
    kCrashOnFlushFailure,   // a map file's page write failed (see MapFile's hook)
    kCrashBeforeTruncate,   // every page written, no checkpoint yet
    kCrashAfterTruncate,    // the commit is complete
    kCrashInCheckpoint,     // the files synced, the log not yet emptied
    kCrashInRecovery,       // recovery wrote the count-th page
    kCrashBeforeLogWrite,   // the changed pages copied, nothing of them logged
    kCrashAfterRecoverySync,  // recovery wrote and synced the files, the log still full
  };
  static constexpr int kCrashExitCode = 86;
  static void setCrashPoint(CrashStep step, int count = 1) noexcept;
  // The crash points kill the process with SIGKILL instead of _exit.
  static void setCrashByKill(bool kill) noexcept;
  static void crashPoint(CrashStep step) noexcept;
  // Called by commit after its page writes, before the kept pages' images
  // are taken (where another thread's store may come); null: none.
  static void setAfterPageWritesHook(void (*hook)(void* user), void* user) noexcept;
  // Reads of the log that cover this byte fail with EIO; negative: none.
  static void setFailLogReadAt(std::int64_t offset) noexcept;
  // The next look-up of whether the log exists fails with this error (0:
  // none).
  static void setFailLogLookup(int error) noexcept;
  // Steps of a shared write (writeGroup) where the process kills itself
  // with SIGKILL, the count-th time the step is reached.
  enum GroupCrashStep {
    kGroupCrashNone = 0,
    kGroupBeforeWrite,       // taken, nothing written
    kGroupAfterLogSync,      // records on disk, no page written
    kGroupBetweenPageWrites, // after one run of pages, before the next
    kGroupBeforeSync,        // every page written, no checkpoint yet
    kGroupAfterSync,         // a checkpoint's pages synced, the log still full
    kGroupBeforeReplies,     // the write is complete, no commit told
  };
  static void setGroupCrashPoint(GroupCrashStep step, int count = 1) noexcept;
  static void groupCrashPoint(GroupCrashStep step) noexcept;
#endif

private:
  enum PendingStage { kNoError = 0, kHeaderWrite = 1, kRecordWrite = 2, kUnknownSender = 3, kPageOutOfRange = 4 };

  bool openLogFile();
  // 0 when the log file exists, else why its look-up failed (ENOENT: it
  // does not).
  int lookUpLog() const;
  int fileIdOf(const MapFile* sender) const noexcept;
  void fillRecord(unsigned char* record, std::uint32_t fileId, std::uint32_t offset, const void* page) noexcept;
  unsigned char* waitingRecord(std::uint32_t i) const noexcept {
    return fWaiting + kHeaderSize + std::size_t(i) * fRecordSize;
  }
  // The waiting records (and the header, when the log has none) in one
  // write at the log's end; caller holds the lock.
  bool writeWaiting(std::uint32_t& errorStage, int& error) noexcept;
  bool writeAt(const void* data, std::uint32_t size, std::uint32_t at, int& error) noexcept;
  // After a commit: the before-images of the files' kept pages become the
  // first waiting records; a page without room is protected instead.
  void takeKeptImages();
  // A waiting record of a kept page whose bytes still equal its image.
  bool keptUnchanged(const unsigned char* record) const noexcept;
  void releaseAllKept() noexcept;
  void markWrittenKeptPages(FileId id) noexcept;
  void keepPendingError(int stage, int error) noexcept;
  void noteWriteFailure(int error) noexcept;
  bool restoreRecord(const unsigned char* record, std::uint32_t& pages);
  // The log back to the current header alone, synced; caller holds the lock
  // or runs alone.
  bool resetLogFile();
  // resetLogFile at the end of recovery; its failure becomes fRecoveryError.
  bool emptyRecoveredLog();
  // Makes the file at least `end` long in steps of zeros: records written
  // over them later change no size, which makes their sync cheaper.
  void growLog(std::uint32_t end) noexcept;
  // The log written again from its start, behind a restart record, synced.
  bool restartLog();
  // The message of the last failed checkpoint (fCheckpointError: which step).
  String::String checkpointFailure(int error) const;
  // Appends the copies' pages as one commit and syncs the log: the commit
  // point. False (code and message set) when the write or the sync failed.
  bool logCommit(const MapFile::PageCopy (&pages)[kFileCount], int& code, String::String& message);
  // The checksum of a record of the current format in the given round.
  std::uint32_t recordChecksum(const unsigned char* record, std::uint32_t round) const noexcept;
  bool checkRecord(const unsigned char* record, const OdbLogHeader& header, std::uint32_t expectedSeqNo,
                   bool first) const;
  // How a read of the log ended.
  enum class LogRead { kWhole, kEnd, kFailed };
  // The bytes at `at`: kEnd when they would pass the file's end (size);
  // kFailed (fRecoveryError set) when the read failed before it.
  LogRead readLogAt(int fd, std::uint32_t at, void* into, std::uint32_t size, std::uint32_t fileSize);
  // Recovery of the earliest log: its before-images back into the files.
  bool recoverBeforeImages(BinFiles::DiskFile (&targets)[kFileCount], const OdbLogHeader& header);
  // Where a log of commit images holds complete commits ([from, to) each,
  // in log order); present: the files the storage has. False: a read
  // failed (fRecoveryError set).
  struct CommitExtent {
    std::uint32_t from, to;
  };
  bool findCommits(const OdbLogHeader& header, const bool (&present)[kFileCount], std::vector<CommitExtent>& commits);
  // The pages of those commits into the files.
  bool writeCommits(BinFiles::DiskFile (&targets)[kFileCount], const std::vector<CommitExtent>& commits);
  // Opens the files recovery writes into; false with fRecoveryError set
  // (which file, what the log holds for it, what the user can do).
  bool openRecoveryTargets(const RecoveryFiles& files, BinFiles::DiskFile (&targets)[kFileCount], int commits);
  // The header's first bytes (the earlier formats' whole header) read:
  // the bytes this format's header has.
  static std::uint32_t headerSizeOf(const OdbLogHeader& header) noexcept;
  // What a log's header (its first 30 bytes read) says of the log.
  enum class HeaderVerdict {
    kReadable,        // a known format for this page size
    kHoldsNoCommit,   // unreadable, in a file too short for any record
    kNeverSynced,     // lost: an earlier format's, whose header went out unsynced
    kRefused,         // damaged, or of a newer program or another page size
  };
  // why: the reason of a refusal, naming the log.
  HeaderVerdict judgeHeader(int fd, const OdbLogHeader& header, std::uint32_t fileSize, String::String& why) const;
  // The log's first record read as one of the earlier formats' (word sums,
  // after a 30-byte header) passes.
  bool earlierFormatRecordFirst(int fd, std::uint32_t fileSize) const;
  // The words of a commit refused because an earlier failure broke the storage.
  String::String brokenText() const;
  [[noreturn]] void failCommit(int code, const String::String& message);
  // A commit the log may hold (its sync failed), or holds (a step after
  // the commit point failed): OdbCommitUnsettledError.
  [[noreturn]] void failUnsettledCommit(int code, const String::String& message);
  void raiseError(int code, const String::String& message);
  String::String dataFileName() const;
  void lock() noexcept;
  void unlock() noexcept;

  BinFiles::DiskFile fLog;
  std::uint32_t fPageSize;
  std::uint32_t fRecordSize;
  OdbLogHeader fHeader{};
  unsigned char* fReadBuffer;
  // The log header, then whole records not yet written, in log order.
  unsigned char* fWaiting;
  std::size_t fWaitingBytes;
  std::uint32_t fBatchPages;
  std::uint32_t fWaitCapacity;  // batch and spill
  std::uint32_t fWaitCount = 0;
  // The first waiting records that are kept pages' images taken after the
  // last commit.
  std::uint32_t fKeptWaiting = 0;
  std::uint32_t fGroupKeepPages = 0;
  std::uint32_t fSeqNo = 0;
  // The log's round: every emptying of the log starts the next.
  std::uint32_t fRound = 0;
  String::String fRecoveryError;
  // The last recovery refused the log's header (fRecoveryError says why).
  bool fLogRefused = false;
  std::uint32_t fLogEnd = 0;  // where the next record goes
  std::uint32_t fLogAllocated = 0;  // the file's size
  // Where the before-images of the transaction under way begin.
  std::uint32_t fTxnStart = 0;
  std::uint32_t fTxnSeqNo = 0;  // the sequence number there
  // Where the last commit write that failed began (0: none since the last
  // rollback): its remains are no before-images.
  std::uint32_t fFailedCommitAt = 0;
  // That write reached the log but its sync failed: the log may hold it.
  bool fCommitSyncFailed = false;
  std::uint32_t fCheckpointBytes = kDefaultCheckpointBytes;
  int fCheckpointError = 0;
  MapFile::PageCopy fCommitCopy[kFileCount];
  std::vector<unsigned char> fCommitRecords;
  MapFile* fFiles[kFileCount] = {nullptr, nullptr, nullptr};
  BitSet fModified[kFileCount];
  // settleKeptPages' work, kept between commits: the kept pages found
  // unchanged.
  BitSet fUnchanged[kFileCount];
  std::atomic<bool> fInRollback{false};
  std::atomic<bool> fLogBroken{false};
  std::atomic<int> fWriteFailure{0};
  std::atomic<bool> fStorageBroken{false};
  bool fCommitUnsettled = false;
  // A shared write is under way: the fault path keeps records in memory.
  std::atomic<bool> fGroupWriting{false};
  std::atomic_flag fBusy = ATOMIC_FLAG_INIT;
  void* fErrorUser = nullptr;
  ErrorCallback fErrorCallback = nullptr;

  std::atomic<int> fPendingStage{kNoError};
  int fPendingErrno = 0;
};

}  // namespace Vexil::Odb

/*
 * Keeps an undo log for blob files, so that changes to them can be taken back by a rollback or
 * after a crash. modifyBlob, deleteBlob and blobCreated append records before the blob's file
 * changes, and restoreAllBlobs reads them back and restores the old bytes and sizes. The state of
 * a transaction lies in the thread's OdbThreadAtStorage: the log descriptor, the sequence numbers
 * and the lists of modified and deleted blobs. endTransaction replays on request, empties those
 * lists and frees deleted ids on commit, while recoverBlobLog deals with the logs found in a
 * storage's folder.
 */
#include "_OdbBlobLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/_platform.h"
#include "_OdbBlobManager.h"
#include "_OdbContext.h"
#include "_OdbEvents.h"
#include "_OdbRequire.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_OdbThreadAtStorage.h"
#include "_debug.h"

#ifdef VEXIL_SERVER_BUILD
#include "_OdbServerTxn.h"
#endif
#include "_streams.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;
using Streams::addDwordChecksum;

// Headers and checksums are copied to the log as they lie in memory, so the machine's byte order
// becomes the file's.
static_assert(std::endian::native == std::endian::little, "the blob log is little-endian");

namespace {

// The room for one piece of a record in blobToLog. Records before it and the closing checksum get
// extra space on top.
constexpr std::uint32_t kLogBufferSize = 16384;

OdbThreadTransaction* createTransaction(OdbThreadContext* context) { return new OdbThreadTransaction(context); }
void destroyTransaction(OdbThreadTransaction* transaction) { delete transaction; }

// Every thread context gets its blob transaction from here.
[[maybe_unused]] const bool gHooksInstalled = [] {
  // Runs while this file's static objects are initialized; the constant exists only to make that
  // happen.
  OdbThreadContext::setTransactionHooks({&createTransaction, &destroyTransaction});
  return true;
}();

#ifdef ODB_TEST_HOOKS
std::atomic<int> gCrashPoint{0};
std::atomic<bool> gFailLogCut{false};
#endif

// Closes a descriptor when the scope ends.
class FileGuard {
public:
  // Takes over the descriptor, so the caller must not close it. It may be negative after a failed
  // open, which users test through get().
  explicit FileGuard(int fd) : fFd(fd) {}
  ~FileGuard() { BlobFiles::closeFile(fFd); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  int get() const { return fFd; }

private:
  int fFd;
};

const char* actionName(std::uint8_t action) {
  switch (action) {
    case blaNewCreated: return "NewCreated";
    case blaModifiedData: return "ModifiedData";
    case blaOrigSize: return "OrigSize";
    default: return "UNKNOWN";
  }
}

// The system's text of an error, without the line break the platform's
// text ends in (it stands inside sentences).
String::String systemText(int error) {
  std::string text = Win32Platform::lastErrorText(error).c_str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return String::String(text.c_str());
}

// Reads up to n bytes at pos (fewer only at the end); -1 on failure.
std::int64_t readAt(int fd, void* buffer, std::size_t n, std::uint64_t pos) {
  // pread leaves the descriptor's own position alone. The log depends on that, because writeLog
  // appends at this position. Short reads are continued, so a count below n means the end of the
  // file.
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buffer) + done, n - done, off_t(pos + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += std::size_t(r);
  }
  return std::int64_t(done);
}

// Appends to the log at its position. A failure goes to the storage's error
// handler with the message; when `retry` is set, its answer 2 tries the bytes
// not yet written again, anything else raises OdbBlobError.
void writeLog(OdbStorageImp& storage, int fd, const void* data, std::size_t n, const String::String& message,
              bool retry) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    // Moving p and n together makes a retry resume in the right place: if 60 of 100 bytes went out
    // before an error, answer 2 writes the other 40 and repeats none.
    if (w > 0) {
      p += w;
      n -= std::size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    // Nothing written is a file that cannot grow.
    const int error = w < 0 ? errno : ENOSPC;
    storage.noteWriteFailure(error);
    const String::String told = message + ": " + systemText(error);
    VTRACE(1, "%s", told.c_str());
    const int answer = storage.raiseError(ODB_ERR_BLOB, told.c_str());
    if (retry && answer == 2) continue;
    throw OdbBlobError(told.c_str());
  }
}

// The handler is told, but its answer is not used: callers can rely on this never returning.
[[noreturn]] void fail(OdbStorageImp& storage, const String::String& message) {
  VTRACE(1, "%s", message.c_str());
  storage.raiseError(ODB_ERR_BLOB, message.c_str());
  throw OdbBlobError(message.c_str());
}

// Opens a blob file for the replay, creating it (and its folders) when
// missing. Its writes are made durable once the replay is done, before its
// caller may empty the log (syncReplayed).
int openForReplay(OdbStorageImp& storage, OdbBlobId id, const String::String& name) {
  int fd = BlobFiles::openFile(name.c_str(), O_RDWR);
  if (fd < 0 && errno == ENOENT) {
    const String::String folder = storage.blobManager()->blobDirName(id.dir1, id.dir2);
    if (BlobFiles::makeFolders(folder)) fd = BlobFiles::openFile(name.c_str(), O_RDWR | O_CREAT);
    if (fd >= 0) BlobFiles::syncFolder(folder);
  }
  if (fd < 0) {
    const int error = errno;
    storage.noteWriteFailure(error);
    String::String message;
    message.format(0, "Cannot open blob file %s, System error: %s", name.c_str(), systemText(error).c_str());
    fail(storage, message);
  }
  return fd;
}

// The checksum of a record at `pos` and, for ModifiedData, that the log
// holds all of it.
bool checkRecordIntegrity(int logFile, std::uint64_t pos, std::int64_t logSize, const OdbBlobLogRecordHeader& h) {
  // The sum and phase are carried from call to call, so the record is summed as one run of bytes.
  // That is needed because blobToLog cuts it into different pieces than the 4096 used here.
  unsigned phase = 0;
  std::uint32_t sum = addDwordChecksum(&h, sizeof h, kBlobLogChecksumSeed, phase);
  std::uint64_t at = pos + sizeof h;
  // Only ModifiedData has bytes after its header. In an OrigSize record the same field is the
  // blob's old size, and reading it as a length would skip far past the record.
  const std::uint64_t dataSize = h.action == blaModifiedData ? h.size : 0;
  // Compared before any data is read: a record with 8192 data bytes needs its header, those 8192
  // and 4 more for the checksum within the log.
  if (std::uint64_t(logSize) < at + dataSize + 4) {
    VTRACE(2, "OdbThreadTransaction::checkRecordIntegrity: Partial record");
    return false;
  }
  char piece[4096];
  for (std::uint64_t left = dataSize; left > 0;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof piece));
    const std::int64_t r = readAt(logFile, piece, n, at);
    if (r <= 0) return false;
    sum = addDwordChecksum(piece, unsigned(r), sum, phase);
    at += std::uint64_t(r);
    left -= std::uint64_t(r);
  }
  std::uint32_t stored = 0;
  if (readAt(logFile, &stored, 4, at) != 4) return false;
  return stored == sum;
}

void recoverBlobBody(OdbStorageImp& storage, OdbBlobId id, const OdbBlobLogRecordHeader& h, int logFile,
                     std::uint64_t dataPos, std::int64_t logSize) {
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::recoverBlobBody(blobId=%X,poss=%ui,size=%ui)", unsigned(id.toUInt()), unsigned(h.pos),
         unsigned(h.size));
  // The log's size was measured once by the caller; a record reaching past it is refused before
  // the blob's file is opened.
  if (std::uint64_t(logSize) < dataPos + h.size) fail(storage, "OTT: recoverBlobBody - Blob Log file damaged.");
  const String::String name = storage.blobManager()->blobFileName(id);
  VTRACE(1, "Recovering blob file (pos=%d sz=%d) %s", int(h.pos), int(h.size), name.c_str());
  FileGuard blob(openForReplay(storage, id, name));
  char piece[4096];
  for (std::uint32_t done = 0; done < h.size;) {
    // A record of 10000 bytes is put back in pieces of 4096, 4096 and 1808, each written
    // completely before the next is read.
    const std::size_t n = std::min<std::size_t>(h.size - done, sizeof piece);
    if (readAt(logFile, piece, n, dataPos + done) != std::int64_t(n)) {
      const int error = errno;
      String::String message;
      message.format(0, "Cannot read blob log file %s for blob %06X: %s",
                     (storage.blobFolder() + "LOG/").c_str(), unsigned(id.toUInt()), systemText(error).c_str());
      fail(storage, message);
    }
    std::size_t written = 0;
    while (written < n) {
      const ssize_t w = ::pwrite(blob.get(), piece + written, n - written, off_t(h.pos) + done + off_t(written));
      if (w > 0) {
        written += std::size_t(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      const int error = w < 0 ? errno : ENOSPC;
      storage.noteWriteFailure(error);
      String::String message;
      message.format(0, "Cannot write blob file %s, blobId=%X: %s", name.c_str(), unsigned(id.toUInt()),
                     systemText(error).c_str());
      VTRACE(1, "%s", message.c_str());
      // Answer 2 goes on with the inner loop, which still knows how much of this piece is written.
      if (storage.raiseError(ODB_ERR_BLOB, message.c_str()) == 2) continue;
      throw OdbBlobError(message.c_str());
    }
    done += std::uint32_t(n);
  }
  // Only makes sure that the record's last four bytes can be read. The value was already compared
  // by checkRecordIntegrity before the record was applied.
  std::uint32_t checksum = 0;
  if (readAt(logFile, &checksum, 4, dataPos + h.size) != 4) {
    const int error = errno;
    String::String message;
    message.format(0, "Blob Log file damaged. Can't recover blob %s => System error: %s", name.c_str(),
                   systemText(error).c_str());
    fail(storage, message);
  }
}

// Changes the file alone, not the blob map. For a blob cut from 10000 to 2000 bytes, ftruncate
// brings back the length with zeros, and the blob's ModifiedData records supply the lost bytes.
void setBlobFileSize(OdbStorageImp& storage, OdbBlobId id, std::uint32_t size) {
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::setBlobSize(blobId=%X,size=%ui)", unsigned(id.toUInt()), unsigned(size));
  const String::String name = storage.blobManager()->blobFileName(id);
  FileGuard blob(openForReplay(storage, id, name));
  if (::ftruncate(blob.get(), off_t(size)) != 0) {
    const int error = errno;
    storage.noteWriteFailure(error);
    String::String message;
    message.format(0, "Cannot change blob file %s size to %d, System error: %s", name.c_str(), int(size),
                   systemText(error).c_str());
    fail(storage, message);
  }
}

// Makes what was written to the blob's file durable; raises and throws
// when that fails. A missing file counts as done when `missingIsDone`.
void syncBlobFile(OdbStorageImp& storage, std::uint32_t id, bool missingIsDone) {
  const String::String name = storage.blobManager()->blobFileName(OdbBlobId::fromUInt(id));
  // A read-only descriptor is enough: fdatasync flushes the file's data, including what was
  // written through other descriptors.
  FileGuard blob(BlobFiles::openFile(name.c_str(), O_RDONLY));
  // Must follow the open directly, while errno still belongs to it. At commit a missing file is an
  // error; after a replay it may be a blob whose creation was undone.
  if (blob.get() < 0 && errno == ENOENT && missingIsDone) return;
  if (blob.get() >= 0 && ::fdatasync(blob.get()) == 0) return;
  const int error = errno;
  storage.noteWriteFailure(error);
  String::String message;
  message.format(0, "Cannot write blob file %s, blobId=%X: %s", name.c_str(), unsigned(id),
                 systemText(error).c_str());
  fail(storage, message);
}

// Makes the files a replay wrote durable, one sync each; a file a later
// record removed is skipped.
void syncReplayed(OdbStorageImp& storage, const std::set<std::uint32_t>& ids) {
  // The set holds each id once, so a blob with many records is still synced a single time.
  for (const std::uint32_t id : ids) syncBlobFile(storage, id, true);
}

}  // namespace

// ---- the calling thread's transaction ----

OdbThreadTransaction& OdbThreadTransaction::current() {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  // Made on first use and kept in the context, so later calls on the same thread get the same
  // object.
  if (!context->fTransaction) context->fTransaction = createTransaction(context);
  return *context->fTransaction;
}

OdbThreadAtStorage& OdbThreadTransaction::tasOf(OdbStorageImp& storage) const {
  OdbThreadAtStorage* tas = fContext->tasOfStorage(storage.storageId());
  ODB_REQUIRE(tas != nullptr, "tas!=0");
  return *tas;
}

int OdbThreadTransaction::logFileOf(OdbThreadAtStorage& tas) {
  return tas.getBlobLogFile();
}

int OdbThreadTransaction::openBlobLog(OdbStorageImp& storage) { return logFileOf(tasOf(storage)); }

// For a log whose transaction has committed, so nothing is replayed. True means that no log is
// left, which includes there having been none; false means that the file could not be removed.
bool OdbThreadTransaction::abandonCommittedLog(OdbThreadAtStorage& tas) {
  if (tas.fBlobLogFile < 0) return true;
  ::close(tas.fBlobLogFile);
  tas.fBlobLogFile = -1;
  // The name is copied before the member is cleared, since unlink still needs it. After a failed
  // unlink the thread's state no longer refers to the log either.
  const String::String name = tas.blobLogFileName;
  tas.blobLogFileName = String::String();
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) return false;
  const std::string text = name.c_str();
  // Takes the path up to its last slash, so "a/LOG/BLOB.LOG" gives "a/LOG/". Syncing that folder
  // makes the removal itself durable, so a crash does not bring the committed log back.
  BlobFiles::syncFolder(String::String(text.substr(0, text.find_last_of('/') + 1)));
  return true;
}

// Also true for blobs created in this transaction, as blobCreated enters them in the same list. A
// thread without state for the storage gets false and not a failed requirement.
bool OdbThreadTransaction::isBlobModified(OdbStorageImp& storage, OdbBlobId id) const {
  const OdbThreadAtStorage* tas = fContext->tasOfStorage(storage.storageId());
  return tas && tas->modifiedBlobs.contains(id.toUInt());
}

// ---- writing the log ----

std::size_t OdbThreadTransaction::shortRecord(unsigned char (&record)[kShortRecordSize], OdbBlobLogAction action,
                                              OdbBlobId id, std::uint32_t size, std::uint32_t seqNo) {
  // Builds a record that is all header and no data, with its position at 0.
  OdbBlobLogRecordHeader h{std::uint8_t(action), id, 0, 0, size, seqNo};
  std::memset(record, 0, sizeof record);
  std::memcpy(record, &h, sizeof h);
  unsigned phase = 0;
  // The checksum field is still zero and is summed too, while checkRecordIntegrity sums the header
  // alone. The two agree only as long as zero bytes leave the sum unchanged, so the memset above
  // must stay.
  const std::uint32_t sum = addDwordChecksum(record, sizeof record, kBlobLogChecksumSeed, phase);
  std::memcpy(record + sizeof h, &sum, 4);
  return sizeof record;
}

void OdbThreadTransaction::writeCreatedRecord(OdbStorageImp& storage, OdbThreadAtStorage& tas, OdbBlobId id) {
  const int logFile = logFileOf(tas);
  unsigned char record[kShortRecordSize];
  const std::uint32_t seqNo = tas.nextBlobLogSeqNo();
  shortRecord(record, blaNewCreated, id, 0, seqNo);
  VTRACE(2, "BlobLog (poss:%ld) new created rec: id=%06X seqNo:=%d", long(::lseek(logFile, 0, SEEK_CUR)),
         unsigned(id.toUInt()), int(seqNo));
  String::String message;
  message.format(0, "Cannot record history for blobId=%X", unsigned(id.toUInt()));
  try {
    // No retry here: whatever the handler answers, a failed write ends the call. The error is
    // passed on as the base OdbExceptionBase.
    writeLog(storage, logFile, record, sizeof record, message, false);
  } catch (const OdbBlobError& failure) {
    throw OdbExceptionBase(failure.what());
  }
}

// Writes one ModifiedData record. `ahead` holds finished records with lower sequence numbers that
// must reach the log first, and they share the first write.
void OdbThreadTransaction::blobToLog(OdbStorageImp& storage, OdbBlobId id, int blobFile, std::uint32_t seqNo,
                                     int logFile, std::uint32_t pos, std::uint32_t size, const unsigned char* ahead,
                                     std::size_t aheadSize) {
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::blobToLog(blobId=%X, pos=%d, size=%d", unsigned(id.toUInt()), int(pos), int(size));
  // The record never claims more bytes than the file holds: a replay stops
  // at a record whose data falls short, and every later record is lost.
  const std::int64_t fileSize = BlobFiles::fileSize(blobFile);
  if (fileSize >= 0 && std::int64_t(pos) + size > fileSize) {
    // With 4096 bytes asked for at 8192 and a file of 9000, the record is cut to 808. When the
    // file ends before `pos`, the record states 0 bytes.
    const std::uint32_t present = fileSize > std::int64_t(pos) ? std::uint32_t(fileSize - pos) : 0;
    VTRACE(1, "BLB: blob %06X holds %d bytes less than its map says at pos=%d", unsigned(id.toUInt()),
           int(size - present), int(pos));
    size = present;
  }
  VTRACE(2, "BlobLog (poss:%ld) modify rec: id=%06X pos=%d size=%d seqNo:=%d", long(::lseek(logFile, 0, SEEK_CUR)),
         unsigned(id.toUInt()), int(pos), int(size), int(seqNo));
  const OdbBlobLogRecordHeader h{blaModifiedData, id, 0, pos, size, seqNo};
  String::String message;
  message.format(0, "Cannot write blob log file, blobId=%X", unsigned(id.toUInt()));
  // Every write through the log is a sync of its own: the records before
  // this one, its header, its data and its checksum go out in as few
  // writes as the buffer takes (one for a record of a page).
  std::unique_ptr<char[]> buffer(new char[aheadSize + kLogBufferSize + 4]);
  if (aheadSize) std::memcpy(buffer.get(), ahead, aheadSize);
  std::memcpy(buffer.get() + aheadSize, &h, sizeof h);
  // The records ahead carry their own checksums, so this record's sum starts at its header.
  std::size_t summedFrom = aheadSize;
  std::size_t filled = aheadSize + sizeof h;
  std::uint32_t left = size;
  std::uint64_t at = pos;
  std::uint32_t sum = kBlobLogChecksumSeed;
  unsigned phase = 0;
  bool firstRead = true;
  // The body runs at least once, because a record of 0 bytes still needs its header and checksum
  // in the log.
  do {
    // In the first round the header takes part of the room, so fewer data bytes fit than in later
    // rounds, which start at the front of the buffer.
    const std::size_t want = std::min<std::size_t>(left, aheadSize + kLogBufferSize - filled);
    const std::int64_t got = readAt(blobFile, buffer.get() + filled, want, at);
    if (got < 0) {
      const int error = errno;
      // The records before this one stand whatever became of it.
      if (firstRead && aheadSize) writeLog(storage, logFile, ahead, aheadSize, message, true);
      String::String text;
      if (firstRead)
        text.format(0, "Cannot read blob %06X at pos=%u: %s", unsigned(id.toUInt()), unsigned(at),
                    systemText(error).c_str());
      else
        text.format(0, "Cannot read blob %06X: %s", unsigned(id.toUInt()), systemText(error).c_str());
      fail(storage, text);
    }
    if (std::size_t(got) < want) {
      // Shrunk since it was measured: the record keeps its stated size.
      VTRACE(1, "BLB: blob %06X ended %d bytes early", unsigned(id.toUInt()), int(want - std::size_t(got)));
      // The header's size is already fixed, so the missing bytes must be filled or the checksum
      // would land where data is expected. The zeros are summed like data.
      std::memset(buffer.get() + filled + got, 0, want - std::size_t(got));
    }
    std::size_t n = filled + want;
    sum = addDwordChecksum(buffer.get() + summedFrom, unsigned(n - summedFrom), sum, phase);
    left -= std::uint32_t(want);
    at += want;
    if (left == 0) {
      std::memcpy(buffer.get() + n, &sum, 4);
      n += 4;
    }
    writeLog(storage, logFile, buffer.get(), n, message, true);
    // From here on the buffer holds nothing but data, and the whole of it is summed.
    filled = 0;
    summedFrom = 0;
    firstRead = false;
  } while (left > 0);
}

// ---- the transaction's changes ----

void OdbThreadTransaction::modifyBlob(OdbStorageImp& storage, OdbBlobId id, std::uint32_t pos, std::uint32_t size) {
  // Must return before the caller changes the blob's file. The first change of a blob in a
  // transaction logs its starting size, and each page of the starting content is logged at most
  // once, however often it is rewritten.
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::modifyBlob(blobId=%X, pos=%du, size=%du)", unsigned(id.toUInt()), int(pos),
         int(size));
  OdbThreadAtStorage& tas = tasOf(storage);
#ifdef VEXIL_SERVER_BUILD
  requireBlobTransaction(storage, tas, "Cannot modify blob out of transaction.");
#else
  storage.refuseBlobChangeWhileBroken();
#endif
  // The size at the transaction's start, logged with the first before-image
  // when this call writes one: a single write (one sync) for both.
  unsigned char origSize[kShortRecordSize];
  std::size_t origSizeBytes = 0;
  BlobModifyStruct* bm = nullptr;
  // An entry means that the starting size is already logged or that the blob was created in this
  // transaction. Its size() stays the starting size, even when the blob grows or shrinks later.
  if (BlobModifyStruct** found = tas.modifiedBlobs.lookup(id.toUInt())) {
    bm = *found;
  } else {
    auto fresh = std::make_unique<BlobModifyStruct>();
    fresh->reset(storage.blobManager()->getBlobSize(id));
    bm = fresh.get();
#ifdef VEXIL_SERVER_BUILD
    // The blob map is not undone with the pages here: its entry is.
    recordBlobImage(storage, tas, aModifyBlobControlInfo, id.toUInt());
#endif
    // Opening the log comes before the entry is made: if it fails, the blob is not listed and the
    // new structure is freed by its owner.
    const int logFile = logFileOf(tas);
    tas.modifiedBlobs.insert(id.toUInt(), bm);
    // Released only after the insert, so an insert that throws still leaves an owner to free it.
    fresh.release();
    // The number is taken now but the record is written later. It must be the next one in the log,
    // because a replay stops at a gap in the numbers; hence every way out below writes it first.
    const std::uint32_t seqNo = tas.nextBlobLogSeqNo();
    origSizeBytes = shortRecord(origSize, blaOrigSize, id, bm->size(), seqNo);
    VTRACE(2, "BlobLog (poss:%ld) original size: id=%06X size=%d seqNo:=%d", long(::lseek(logFile, 0, SEEK_CUR)),
           unsigned(id.toUInt()), int(bm->size()), int(seqNo));
  }
  // Written before this call returns or fails: a later change of the blob
  // in this transaction takes it as logged.
  auto writeOrigSize = [&] {
    if (!origSizeBytes) return;
    String::String message;
    message.format(0, "Cannot write blob history file, blobId=%X", unsigned(id.toUInt()));
    // Cleared before the write, so the record goes out at most once.
    origSizeBytes = 0;
    writeLog(storage, logFileOf(tas), origSize, sizeof origSize, message, true);
  };
  // For a blob created in this transaction this is 0, so the next test returns at once: its
  // content needs no before-images, as undoing it removes the file.
  const std::uint32_t o = bm->size();
  // Only the starting content gets before-images, page by page. A change
  // past its end but in its last page saves that page as well: a later
  // change there (a header rewritten after its data grew) needs no record.
  std::uint32_t first = pos / kBlobPageSize;
  // A count of 0 comes from a growing file and needs the old size only. A change that begins in a
  // page after the starting content has no old bytes to save.
  if (size == 0 || std::uint64_t(first) * kBlobPageSize >= o) return writeOrigSize();
  // The sum is made in 64 bits, so the count 0xFFFFFFFF from deleteBlob does not wrap and simply
  // ends at the starting size.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(pos) + size, o);
  // With pages of P bytes and a starting size of 2.5P, a change from 0.5P to 1.7P covers pages 0
  // and 1. One at 2.7P lies past the old end but in page 2, so that page is saved.
  const std::uint32_t last = end > pos ? std::uint32_t((end - 1) / kBlobPageSize) : first;
  while (first <= last && bm->isSaved(first)) ++first;
  if (first > last) return writeOrigSize();

  const String::String name = storage.blobManager()->blobFileName(id);
  FileGuard blob(BlobFiles::openFile(name.c_str(), O_RDONLY));
  if (blob.get() < 0) {
    const int error = errno;
    // The blob is already listed as modified, so its size record has to reach the log even though
    // this call is about to fail.
    writeOrigSize();
    String::String message;
    message.format(0, "Cannot open blob file %s: %s", name.c_str(), systemText(error).c_str());
    fail(storage, message);
  }
  const int logFile = logFileOf(tas);
  // Neighbouring unsaved pages share one record to keep the writes few. With pages 0 to 5 wanted
  // and page 2 saved before, it writes two records, for 0 to 1 and 3 to 5.
  while (first <= last) {
    std::uint32_t runEnd = first;
    while (runEnd <= last && !bm->isSaved(runEnd)) {
      bm->markSaved(runEnd);
      ++runEnd;
    }
    const std::uint64_t from = std::uint64_t(first) * kBlobPageSize;
    // The last page is cut at the starting size: bytes after it did not exist when the transaction
    // began.
    const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t(runEnd) * kBlobPageSize, o);
    // Only the first run carries the size record, which has the lower sequence number and
    // therefore goes in front.
    const std::size_t ahead = origSizeBytes;
    origSizeBytes = 0;
    blobToLog(storage, id, blob.get(), tas.nextBlobLogSeqNo(), logFile, std::uint32_t(from), std::uint32_t(to - from),
              ahead ? origSize : nullptr, ahead);
    first = runEnd;
    while (first <= last && bm->isSaved(first)) ++first;
  }
}

// Frees nothing yet: the whole starting content is logged and the id is put on a list.
// endTransaction frees it on commit and drops it from the list on rollback, so the blob remains.
void OdbThreadTransaction::deleteBlob(OdbStorageImp& storage, OdbBlobId id) {
#ifdef VEXIL_SERVER_BUILD
  requireBlobTransaction(storage, tasOf(storage), "Cannot delete blob out of transaction.");
#endif
  // Logged first: a blob whose content could not be saved is not freed.
  modifyBlob(storage, id, 0, 0xFFFFFFFFu);
  OdbThreadAtStorage& tas = tasOf(storage);
#ifdef VEXIL_SERVER_BUILD
  recordBlobImage(storage, tas, aDeleteBlob, id.toUInt());
#endif
  // A second delete of the same blob adds no entry, so its id is freed once.
  if (!tas.fDeletedBlobs.find(id.toUInt())) tas.fDeletedBlobs.insertNew(id.toUInt())->id = id.toUInt();
}

void OdbThreadTransaction::blobCreated(OdbStorageImp& storage, OdbBlobId id) {
  OdbThreadAtStorage& tas = tasOf(storage);
#ifndef VEXIL_SERVER_BUILD
  storage.refuseBlobChangeWhileBroken();
#endif
  // An existing entry would hold another starting size and saved pages, which the new one with
  // size 0 must not replace.
  ODB_REQUIRE(!tas.modifiedBlobs.contains(id.toUInt()), "!tas->modifiedBlobs.exists(blobId)");
#ifdef VEXIL_SERVER_BUILD
  recordBlobImage(storage, tas, aCreateBlob, id.toUInt());
#endif
  auto fresh = std::make_unique<BlobModifyStruct>();
  // Starting size 0 makes modifyBlob skip before-images for everything written to this blob during
  // the transaction.
  fresh->reset(0);
  tas.modifiedBlobs.insert(id.toUInt(), fresh.get());
  fresh.release();
  // On replay this record leads to undoCreateBlobFile, so no earlier content has to be stored for
  // the blob.
  writeCreatedRecord(storage, tas, id);
}

#ifndef VEXIL_SERVER_BUILD
// Has to run before the data commit: after it the before-images are no longer used, so the new
// blob bytes must already be durable. A failure throws and names the blob.
void OdbThreadTransaction::syncChangedBlobs(OdbStorageImp& storage) {
  OdbThreadAtStorage& tas = tasOf(storage);
  for (const auto& e : tas.modifiedBlobs) {
    // A blob deleted in the transaction leaves with its commit.
    if (!tas.fDeletedBlobs.find(e.key)) syncBlobFile(storage, e.key, false);
  }
}
#endif

// On rollback without `replay` the lists are just dropped and the files stay as they are. The log
// is neither cut nor closed here.
void OdbThreadTransaction::endTransaction(OdbStorageImp& storage, bool rollback, bool replay) {
  OdbThreadAtStorage& tas = tasOf(storage);
  // Comes before the lists are cleared and uses the descriptor that the transaction wrote through;
  // readAt does not disturb its position.
  if (rollback && replay && tas.hasBlobLogData()) restoreAllBlobs(storage, tas.fBlobLogFile);
  tas.clearModifiedBlobs();
  if (!rollback) {
    // Ids are given back only here, after a commit. Until then a rollback can still return the
    // blob to its owner under the same id.
    for (auto* d = tas.fDeletedBlobs.first(); d; d = tas.fDeletedBlobs.next(d))
      storage.blobManager()->freeBlobId(OdbBlobId::fromUInt(d->id));
  }
  tas.fDeletedBlobs.clear();
}

// ---- replay ----

int OdbThreadTransaction::restoreAllBlobs(OdbStorageImp& storage, int logFile, std::uint64_t from,
                                          bool newestFirst) {
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::restoreAllBlobs()");
  // Measured once, and every record is checked against this size before it is applied.
  const std::int64_t logSize = BlobFiles::fileSize(logFile);
  std::uint64_t pos = from;
  std::uint32_t lastSeqNo = 0;
  int replayed = 0;
  struct Pending {
    OdbBlobLogRecordHeader h;
    std::uint64_t dataPos;
  };
  // Filled only for newestFirst. All records are then checked before the first is applied, and
  // they are undone in reverse. In log order a blob's size comes back before its bytes; in reverse
  // the bytes are written first and the size is set last.
  std::vector<Pending> pending;
  // Collects the blobs whose files were written, so that they can be synced together at the end.
  std::set<std::uint32_t> written;
  auto apply = [&](const OdbBlobLogRecordHeader& h, std::uint64_t dataPos) {
    switch (h.action) {
      case blaNewCreated:
        storage.blobManager()->undoCreateBlobFile(h.id);
        break;
      case blaModifiedData:
        written.insert(h.id.toUInt());
        recoverBlobBody(storage, h.id, h, logFile, dataPos, logSize);
        break;
      case blaOrigSize:
        written.insert(h.id.toUInt());
        setBlobFileSize(storage, h.id, h.size);
        break;
      default:
        ODB_REQUIRE_MSG(false, "0", "restoreAllBlobs: Blob Log File Corrupted!");
    }
  };
  for (;;) {
    OdbBlobLogRecordHeader h{};
    // Too few bytes for a header is the normal end of the log, not an error.
    if (readAt(logFile, &h, sizeof h, pos) != std::int64_t(sizeof h)) break;
    VTRACE(2, "Recover. Blob history file record: BlobId:%06X action:%d (%s) seqNo:%d", unsigned(h.id.toUInt()),
           int(h.action), actionName(h.action), int(h.seqNo));
    // The first record may have any number, and each later one must follow the last. Numbers 7, 8
    // and 10 replay two records and stop at 10.
    if (replayed && h.seqNo != lastSeqNo + 1) {
      VTRACE(1, "restoreAllBlobs: bad seqNo = %d in blob log rec. End of Blob Log.", int(h.seqNo));
      break;
    }
    // A record that was only partly written when the process died fails here, before any of it can
    // reach a blob file.
    if (!checkRecordIntegrity(logFile, pos, logSize, h)) {
      VTRACE(1, "Recover. Invalid checkSum of record.");
      break;
    }
    const std::uint64_t dataPos = pos + sizeof h;
    if (newestFirst)
      pending.push_back(Pending{h, dataPos});
    else
      apply(h, dataPos);
    // Steps over the header, the data if this kind has any, and the 4 checksum bytes.
    pos = dataPos + (h.action == blaModifiedData ? h.size : 0) + 4;
    lastSeqNo = h.seqNo;
    ++replayed;
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) apply(it->h, it->dataPos);
  // The caller may drop the log once this returns, so the restored bytes must be durable first.
  syncReplayed(storage, written);
  return replayed;
}

void OdbThreadTransaction::recoverBlobLog(OdbStorageImp& storage) {
  const String::String folder = storage.blobFolder() + "LOG/";
  // A flag other than 0 means that the logs belong to a transaction that did not commit and must
  // be undone; 0 means that it committed and the logs are only to be removed.
  const bool uncommitted = storage.header()->blobLogFlag != 0;
  for (const char* name : {"UPGRADE.LOG", "BLOB.LOG"}) {
    const String::String path = folder + name;
    FileGuard log(BlobFiles::openFile(path.c_str(), O_RDONLY));
    // Either log may be absent, and an empty one holds nothing to replay.
    if (log.get() < 0) continue;
    if (!uncommitted || BlobFiles::fileSize(log.get()) <= 0) continue;
    if (name[0] == 'U') VTRACE(1, "Found blob log file created in post upgrade time.");
    restoreAllBlobs(storage, log.get());
  }
  // After a replay the logs and the flag are left as they are, so a recovery that is cut short
  // finds both again. Writing the same old bytes twice does no harm.
  if (uncommitted) return;
  // The transaction of these logs committed. They go before the byte is
  // back at 1: a later crash inside a transaction must find it at 1, and
  // must never replay a committed transaction's log.
  for (const char* name : {"UPGRADE.LOG", "BLOB.LOG"}) ::unlink((folder + name).c_str());
  // The removal has to be durable before the flag changes; otherwise a crash could leave the
  // committed logs in place beside a flag that calls for a replay.
  BlobFiles::syncFolder(folder);
  storage.header()->blobLogFlag = 1;
}

#ifdef ODB_TEST_HOOKS
void OdbThreadTransaction::setCrashPoint(CrashPoint point) noexcept { gCrashPoint.store(int(point)); }

void OdbThreadTransaction::crashPoint(CrashPoint point) noexcept {
  // _exit ends the process without running destructors or exit handlers, so the files stay as a
  // crash at this point would leave them.
  if (gCrashPoint.load() == int(point)) ::_exit(kCrashExitCode);
}

void OdbThreadTransaction::setFailLogCut(bool fail) noexcept { gFailLogCut.store(fail); }
bool OdbThreadTransaction::failLogCut() noexcept { return gFailLogCut.load(); }
#endif

}  // namespace Vexil::Odb

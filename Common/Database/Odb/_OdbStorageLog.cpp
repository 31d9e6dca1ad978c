#include "_OdbStorageLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Platform/_platform.h"
#include "_Crc32c.h"
#include "_OdbBlobManager.h"
#include "_OdbException.h"
#include "_OdbTransaction.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

const char kLogSignature[22] = {0x12, 0x34, 'O', 'D', 'B', '_', 'T', 'R', 'A', 'N', 'S',
                             '_',  'S',  'I', 'G', 'N', 'A', 'T', 'U', 'R', 'E', 0};

// The first round of a log: unrelated to any other log's, so that records
// of a log that was deleted and made again cannot pass either.
std::uint32_t firstRound() noexcept {
  std::uint32_t round = 0;
  if (::getrandom(&round, sizeof round, GRND_NONBLOCK) != ssize_t(sizeof round)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    round = std::uint32_t(now.tv_nsec) ^ std::uint32_t(now.tv_sec) ^ (std::uint32_t(::getpid()) << 16);
  }
  return round;
}

#ifdef ODB_TEST_HOOKS
std::atomic<int> gFailAfterLogWrites{-1};
std::atomic<bool> gFailTruncate{false};
std::atomic<int> gCrashStep{0};
std::atomic<int> gCrashCount{0};
std::atomic<bool> gCrashByKill{false};
std::atomic<int> gGroupCrashStep{0};
std::atomic<int> gGroupCrashCount{0};
std::atomic<int> gFailLogLookup{0};
void (*gAfterPageWritesHook)(void*) = nullptr;
void* gAfterPageWritesUser = nullptr;

void crashPoint(int step) noexcept {
  if (gCrashStep.load() != step || gCrashCount.fetch_sub(1) != 1) return;
  if (gCrashByKill.load()) ::kill(::getpid(), SIGKILL);
  ::_exit(OdbPageLog::kCrashExitCode);
}
#define ODB_LOG_CRASH_POINT(step) crashPoint(OdbPageLog::step)
#else
#define ODB_LOG_CRASH_POINT(step) ((void)0)
#endif

String::String errorText(int error) { return Win32Platform::lastErrorText(error); }

// fsync of a folder, so a name created in it survives a crash.
void syncFolder(const char* path) {
  if (!BlobFiles::syncFolder(String::String(path))) VTRACE(1, "LOG: Can't sync folder %s", path);
}

std::string parentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

unsigned char* allocateBuffer(std::size_t size) {
  // Anonymous pages: untouched spill slots cost nothing.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<unsigned char*>(p);
}

}  // namespace

#ifdef ODB_TEST_HOOKS
void OdbPageLog::setFailAfterLogWrites(int n) noexcept { gFailAfterLogWrites.store(n); }
void OdbPageLog::setFailTruncate(bool fail) noexcept { gFailTruncate.store(fail); }
void OdbPageLog::setCrashPoint(CrashStep step, int count) noexcept {
  gCrashCount.store(count);
  gCrashStep.store(step);
}
void OdbPageLog::setCrashByKill(bool kill) noexcept { gCrashByKill.store(kill); }
void OdbPageLog::setFailLogLookup(int error) noexcept { gFailLogLookup.store(error); }
void OdbPageLog::crashPoint(CrashStep step) noexcept { Odb::crashPoint(step); }
void OdbPageLog::setAfterPageWritesHook(void (*hook)(void* user), void* user) noexcept {
  gAfterPageWritesHook = hook;
  gAfterPageWritesUser = user;
}
void OdbPageLog::setGroupCrashPoint(GroupCrashStep step, int count) noexcept {
  gGroupCrashCount.store(count);
  gGroupCrashStep.store(step);
}
void OdbPageLog::groupCrashPoint(GroupCrashStep step) noexcept {
  if (gGroupCrashStep.load() != step || gGroupCrashCount.fetch_sub(1) != 1) return;
  ::kill(::getpid(), SIGKILL);
}
#define ODB_GROUP_CRASH_POINT(step) groupCrashPoint(step)
#else
#define ODB_GROUP_CRASH_POINT(step) ((void)0)
#endif

OdbPageLog::OdbPageLog(const String::String& logFileName, std::uint32_t pageSize, std::uint32_t spillPages,
                       std::uint32_t batchPages)
    : fLog(logFileName, BinFiles::kGenericReadWrite, BinFiles::kOpenAlways, BinFiles::kShareRead),
      fPageSize(pageSize),
      fRecordSize(pageSize + 16),
      fBatchPages(batchPages ? batchPages : 1),
      fWaitCapacity(fBatchPages + spillPages) {
  VEXIL_ASSERT(pageSize % 4 == 0 && pageSize > 0, "LOG: page size must be a multiple of 4");
  fHeader.headerSize = kHeaderSize;
  std::memcpy(fHeader.signature, kLogSignature, sizeof kLogSignature);
  fHeader.version = kLogVersion;
  fHeader.pageSize = pageSize;
  fRound = firstRound();
  fHeader.round = fRound;
  fReadBuffer = new unsigned char[fRecordSize]();
  fWaitingBytes = kHeaderSize + std::size_t(fRecordSize) * fWaitCapacity;
  fWaiting = allocateBuffer(fWaitingBytes);
  std::memcpy(fWaiting, &fHeader, kHeaderSize);
}

OdbPageLog::~OdbPageLog() {
  for (std::uint32_t id = 0; id < kFileCount; ++id) attach(static_cast<FileId>(id), nullptr);
  fLog.close();
  delete[] fReadBuffer;
  ::munmap(fWaiting, fWaitingBytes);
}

void OdbPageLog::resetState() {
  fInRollback.store(false);
  fLogBroken.store(false);
  fStorageBroken = false;
  fCommitUnsettled = false;
  fFailedCommitAt = 0;
  fCommitSyncFailed = false;
  fGroupWriting.store(false);
  fWaitCount = 0;
  fKeptWaiting = 0;
  fPendingStage.store(kNoError);
}

void OdbPageLog::attach(FileId id, MapFile* file) {
  VEXIL_ASSERT(id < kFileCount, "LOG: invalid file id");
  MapFile* old = fFiles[id];
  if (old && old != file && old->writeAccessEvent().isHandledBy(this)) old->setWriteAccessHandler(nullptr);
  fFiles[id] = file;
  if (!file) {
    fModified[id].resize(0, 0);
    fModified[id].clearAll();
    return;
  }
  VEXIL_ASSERT(file->getPageSize() == fPageSize, "LOG: map file page size differs from the log's");
  // The whole range the file may grow to: pages grown while open never
  // overflow the set, and the set never moves under the fault handler.
  const std::uint32_t pages = file->pageSpan();
  fModified[id].resize(0, pages ? pages - 1 : 0);
  fModified[id].clearAll();
  file->setWriteAccessHandler(this);
}

bool OdbPageLog::openLogFile() {
  const std::string name(fLog.fileName().c_str());
  const std::string folder = parentOf(name);
  // Every new folder level is synced in its parent.
  if (!BlobFiles::makeFolders(String::String(folder))) {
    VTRACE(1, "LOG: Cannot create directory %s: %s", folder.c_str(), errorText(errno).c_str());
    return false;
  }
  const bool existed = ::access(name.c_str(), F_OK) == 0;
  if (!fLog.open()) return false;
  if (!existed) syncFolder(folder.c_str());
  const int size = fLog.size();
  if (size < 0) {
    fLog.close();
    return false;
  }
  fLogEnd = static_cast<std::uint32_t>(size);
  fLogAllocated = fLogEnd;
  return true;
}

int OdbPageLog::lookUpLog() const {
#ifdef ODB_TEST_HOOKS
  if (const int error = gFailLogLookup.exchange(0)) return error;
#endif
  return ::access(fLog.fileName().c_str(), F_OK) == 0 ? 0 : errno;
}

void OdbPageLog::openLog(const RecoveryFiles& files) {
  resetState();
  const int lookup = lookUpLog();
  if (lookup != 0 && lookup != ENOENT) {
    // Not knowing whether the log is there is no reason to make a new one:
    // it may hold every commit since the last checkpoint.
    String::String text;
    text.format(0, "Can't open storage: can't look up its page log %s: %s", fLog.fileName().c_str(),
                errorText(lookup).c_str());
    VTRACE(1, "LOG: %s", text.c_str());
    throw OdbExceptionBase(text.c_str());
  }
  if (lookup == 0) {
    if (!recover(files)) {
      // A read error keeps the log for a later open; say which file failed.
      const std::string text = std::string("Can't recover storage: ") + fRecoveryError.c_str();
      if (fLogRefused) throw OdbLogRefusedError(text);
      if (!fRecoveryError.isEmpty()) throw OdbExceptionBase(text);
      throw OdbExceptionBase("Can't recover storage");
    }
    return;
  }
  if (!openLogFile() || !resetLogFile()) {
    VTRACE(1, "LOG: Can't create log file %s: %s", fLog.fileName().c_str(), errorText(errno).c_str());
    throw OdbExceptionBase("Can't create log file");
  }
}

void OdbPageLog::closeLog() { fLog.close(); }

String::String OdbPageLog::dataFileName() const {
  return fFiles[kDataFile] ? fFiles[kDataFile]->getFileName() : String::String();
}

void OdbPageLog::lock() noexcept {
  while (fBusy.test_and_set(std::memory_order_acquire)) {
  }
}

void OdbPageLog::unlock() noexcept { fBusy.clear(std::memory_order_release); }

// ---- Fault-handler path: no allocation, tracing, exceptions or events. ----

int OdbPageLog::fileIdOf(const MapFile* sender) const noexcept {
  for (std::uint32_t id = 0; id < kFileCount; ++id)
    if (sender && fFiles[id] == sender) return static_cast<int>(id);
  return -1;
}

// The sequence number and checksum are stamped when the record goes to the
// log: records of kept pages may leave the queue before that.
void OdbPageLog::fillRecord(unsigned char* record, std::uint32_t fileId, std::uint32_t offset,
                            const void* page) noexcept {
  OdbLogRecordHead head{fileId, offset, 0};
  std::memcpy(record, &head, sizeof head);
  std::memcpy(record + sizeof head, page, fPageSize);
}

bool OdbPageLog::writeAt(const void* data, std::uint32_t size, std::uint32_t at, int& error) noexcept {
#ifdef ODB_TEST_HOOKS
  const int allowed = gFailAfterLogWrites.load();
  if (allowed == 0) {
    error = EIO;
    return false;
  }
  if (allowed > 0) gFailAfterLogWrites.store(allowed - 1);
#endif
  const int fd = fLog.handle();
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(at) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool OdbPageLog::writeWaiting(std::uint32_t& errorStage, int& error) noexcept {
  if (fWaitCount == 0) return true;
  // A log without its header gets it with its first records.
  const bool withHeader = fLogEnd < kHeaderSize;
  const std::uint32_t at = withHeader ? 0 : fLogEnd;
  const std::uint32_t size = (withHeader ? kHeaderSize : 0) + fWaitCount * fRecordSize;
  for (std::uint32_t i = 0; i < fWaitCount; ++i) {
    unsigned char* record = waitingRecord(i);
    const std::uint32_t seqNo = fSeqNo + i;  // consecutive in the log, even after a failed write
    std::memcpy(record + offsetof(OdbLogRecordHead, seqNo), &seqNo, sizeof seqNo);
    const std::uint32_t sum = recordChecksum(record, fRound);
    std::memcpy(record + fPageSize + 12, &sum, sizeof sum);
  }
  if (!writeAt(withHeader ? fWaiting : waitingRecord(0), size, at, error)) {
    errorStage = withHeader ? kHeaderWrite : kRecordWrite;
    return false;
  }
  fSeqNo += fWaitCount;
  fLogEnd = at + size;
  fWaitCount = 0;
  fKeptWaiting = 0;
  fLogBroken.store(false, std::memory_order_release);
  return true;
}

void OdbPageLog::noteWriteFailure(int error) noexcept {
  int none = 0;
  if (error) fWriteFailure.compare_exchange_strong(none, error, std::memory_order_acq_rel);
}

void OdbPageLog::keepPendingError(int stage, int error) noexcept {
  if (stage == kRecordWrite || stage == kHeaderWrite) noteWriteFailure(error);
  // The first failure is the one reported.
  if (fPendingStage.load(std::memory_order_relaxed) != kNoError) return;
  fPendingErrno = error;
  fPendingStage.store(stage, std::memory_order_release);
}

bool OdbPageLog::onWriteAccess(MapFile* sender, void*, void* page, std::uint32_t) {
  const int id = fileIdOf(sender);
  if (id < 0) {
    keepPendingError(kUnknownSender, 0);
    return false;
  }
  // Pages written back by a rollback are not logged again.
  if (fInRollback.load(std::memory_order_acquire)) return true;

  const auto offset =
      static_cast<std::uint32_t>(static_cast<const char*>(page) - static_cast<const char*>(sender->getBase()));
  lock();
  for (;;) {
    // A full batch goes to the log. While the log cannot be written the
    // records stay in memory, in order, up to the spill's room beyond the
    // batch; commit writes them or fails. During a shared write they wait
    // too: the log must hold that write's records alone until it is cut.
    if (fWaitCount - (fGroupKeepPages ? fKeptWaiting : 0) >= fBatchPages && !fLogBroken.load(std::memory_order_relaxed) &&
        !fGroupWriting.load(std::memory_order_acquire)) {
      std::uint32_t stage = kNoError;
      int error = 0;
      if (!writeWaiting(stage, error)) {
        fLogBroken.store(true, std::memory_order_release);
        keepPendingError(static_cast<int>(stage), error);
      }
    }
    if (fWaitCount < fWaitCapacity || !fGroupWriting.load(std::memory_order_acquire)) break;
    // No room until the shared write ends (it needs nothing this thread holds).
    unlock();
    const timespec pause{0, 100000};
    ::nanosleep(&pause, nullptr);
    lock();
  }
  if (fWaitCount >= fWaitCapacity) {
    // No place left for a before-image: going on would make the
    // transaction impossible to undo.
    static const char kMessage[] = "ODB: page log cannot be written and its spill area is full; aborting\n";
    ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
    ::abort();
  }
  fillRecord(waitingRecord(fWaitCount), static_cast<std::uint32_t>(id), offset, page);
  ++fWaitCount;
  bool held = sender->lockPage(page);
  // The page reaches its file only through the map file's flush, after the
  // log flush at commit; a refusal to hold it means the log goes out now.
  if (!held) {
    std::uint32_t stage = kNoError;
    int error = 0;
    if (!writeWaiting(stage, error)) {
      fLogBroken.store(true, std::memory_order_release);
      keepPendingError(static_cast<int>(stage), error);
    } else if (::fdatasync(fLog.handle()) != 0) {
      keepPendingError(kRecordWrite, errno);
    }
  }
  unlock();

  BitSet& pages = fModified[id];
  const std::uint32_t index = offset / fPageSize;
  if (pages.inRange(index))
    pages.set(index);
  else
    keepPendingError(kPageOutOfRange, 0);
  return true;
}

// ---- Ordinary code from here on. ----

void OdbPageLog::raiseError(int code, const String::String& message) {
  if (fErrorCallback) fErrorCallback(fErrorUser, code, message);
}

void OdbPageLog::reportPendingError() {
  const int stage = fPendingStage.load(std::memory_order_acquire);
  if (stage == kNoError) return;
  const int error = fPendingErrno;
  fPendingStage.store(kNoError, std::memory_order_release);
  switch (stage) {
    case kHeaderWrite: {
      const String::String message =
          String::String("Can't write the header of log file ") + fLog.fileName() + ". " + errorText(error);
      VTRACE(1, "LOG: %s", message.c_str());
      raiseError(kErrorLogWrite, message);
      break;
    }
    case kRecordWrite: {
      const String::String message =
          String::String("Can't write to log file ") + fLog.fileName() + ". " + errorText(error);
      VTRACE(1, "LOG: %s", message.c_str());
      raiseError(kErrorLogWrite, message);
      break;
    }
    case kUnknownSender: VTRACE(1, "LOG: onWriteAccess unknown sender"); break;
    default: VTRACE(1, "LOG: onWriteAccess page beyond the modified-page set"); break;
  }
}

bool OdbPageLog::flushLogBuffer() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::flushLogBuffer()");
  lock();
  std::uint32_t stage = kNoError;
  int error = 0;
  const bool written = writeWaiting(stage, error);
  if (!written) fLogBroken.store(true, std::memory_order_release);
  unlock();
  if (!written) {
    noteWriteFailure(error);
    errno = error;
    VTRACE(1, "LOG: Log file write failed: %s", errorText(error).c_str());
    return false;
  }
  if (!fLog.flush()) {
    VTRACE(1, "LOG: BinFile flush failed: %s", errorText(errno).c_str());
    return false;
  }
  bool ok = true;
  for (MapFile* file : fFiles)
    if (file && !file->unlockAllPages()) ok = false;
  return ok;
}

namespace {
// What follows a failed commit, for whoever reads its words.
constexpr char kNotSaved[] = "The change was not saved: open the storage again once the disk is mended or has room.";
constexpr char kSettledAtTheNextOpen[] =
    "Nothing committed is lost: open the storage again once the disk is mended or has room.";

// The failure's words (the system's reason ends them with a line break),
// then what follows.
String::String withWayOut(const String::String& failure, const char* wayOut) {
  std::string text = failure.c_str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!text.empty() && text.back() != '.') text += '.';
  return String::String((text + " " + wayOut).c_str());
}
}  // namespace

void OdbPageLog::failCommit(int code, const String::String& message) {
  VTRACE(1, "LOG: Commit failed: %s", message.c_str());
  raiseError(code, message);
  throw OdbExceptionBase(std::string(message.c_str()));
}

void OdbPageLog::failUnsettledCommit(int code, const String::String& message) {
  VTRACE(1, "LOG: Commit failed; the next open completes it or finds none of it: %s", message.c_str());
  raiseError(code, message);
  throw OdbCommitUnsettledError(std::string(message.c_str()));
}

bool OdbPageLog::keptUnchanged(const unsigned char* record) const noexcept {
  OdbLogRecordHead head;
  std::memcpy(&head, record, sizeof head);
  const MapFile* file = head.fileId < kFileCount ? fFiles[head.fileId] : nullptr;
  return file && file->isKeptPage(head.offset / fPageSize) &&
         std::memcmp(static_cast<const char*>(file->getBase()) + head.offset, record + sizeof head, fPageSize) == 0;
}

std::uint32_t OdbPageLog::waitingPages() noexcept {
  lock();
  std::uint32_t n = fWaitCount;
  for (std::uint32_t i = 0; i < fKeptWaiting; ++i)
    if (keptUnchanged(waitingRecord(i))) --n;
  unlock();
  return n;
}

void OdbPageLog::markWrittenKeptPages(FileId id) noexcept {
  MapFile* file = fFiles[id];
  if (!file || !file->hasKeptPages()) return;
  BitSet& modified = fModified[id];
  lock();
  if (fKeptWaiting == 0) {
    // Their images went to the log with a batch: count them all.
    file->forEachKeptPage([&](std::uint32_t page) {
      if (modified.inRange(page)) modified.set(page);
    });
  } else {
    for (std::uint32_t i = 0; i < fKeptWaiting; ++i) {
      const unsigned char* record = waitingRecord(i);
      OdbLogRecordHead head;
      std::memcpy(&head, record, sizeof head);
      const std::uint32_t page = head.offset / fPageSize;
      if (head.fileId == id && !keptUnchanged(record) && modified.inRange(page)) modified.set(page);
    }
  }
  unlock();
}

void OdbPageLog::releaseAllKept() noexcept {
  for (MapFile* file : fFiles)
    if (file && file->hasKeptPages()) file->releaseKeptPages(nullptr);
}

void OdbPageLog::settleKeptPages() {
  bool any = false;
  for (MapFile* file : fFiles) any = any || (file && file->hasKeptPages());
  if (!any) return;
  BitSet (&unchanged)[kFileCount] = fUnchanged;
  // Empty again: the last call's marks (it may have ended early).
  for (BitSet& pages : unchanged)
    for (std::uint32_t i = pages.firstSet(); i != BitSet::npos; i = pages.nextSet(i)) pages.clear(i);
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    if (!fFiles[id]) continue;
    const std::uint32_t last = std::max(fFiles[id]->pageSpan(), 1u) - 1;
    if (unchanged[id].minValue() != 0 || unchanged[id].maxValue() != last) unchanged[id].resize(0, last);
  }
  lock();
  // The images go to the log all together with a batch: then the files,
  // which hold the committed bytes until this commit writes them, tell
  // which pages are unchanged.
  const bool imagesWaiting = fKeptWaiting > 0;
  // Unchanged pages lose their records; the rest move up in order.
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < fWaitCount; ++i) {
    const unsigned char* record = waitingRecord(i);
    if (i < fKeptWaiting && keptUnchanged(record)) {
      OdbLogRecordHead head;
      std::memcpy(&head, record, sizeof head);
      unchanged[head.fileId].set(head.offset / fPageSize);
      continue;
    }
    if (kept != i) std::memcpy(waitingRecord(kept), record, fRecordSize);
    ++kept;
  }
  fWaitCount = kept;
  fKeptWaiting = 0;
  unlock();
  std::vector<char> committed(imagesWaiting ? 0 : fPageSize);
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    if (!file || !file->hasKeptPages()) continue;
    if (!imagesWaiting)
      file->forEachKeptPage([&](std::uint32_t page) {
        const std::uint64_t offset = std::uint64_t(page) * fPageSize;
        if (file->readFlushed(offset, committed.data(), fPageSize) &&
            std::memcmp(static_cast<const char*>(file->getBase()) + offset, committed.data(), fPageSize) == 0)
          unchanged[id].set(page);
      });
    file->forEachKeptPage([&](std::uint32_t page) {
      if (!unchanged[id].test(page) && fModified[id].inRange(page)) fModified[id].set(page);
    });
    if (!file->releaseKeptPages(&unchanged[id])) {
      // The unchanged pages stay writable without records: only a reopen
      // brings memory and files back in line.
      fStorageBroken = true;
      failCommit(kErrorPageWrite, String::String("Can't protect pages of ") + file->getFileName() + ". " +
                                      errorText(file->lastError()));
    }
  }
}

void OdbPageLog::takeKeptImages() {
  lock();
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    if (!file || !file->hasKeptPages()) continue;
    // The images are the bytes this commit copied, logged and wrote, never
    // live memory: a store another thread made since the copy then differs
    // from its image and goes with the next commit. Every kept page was
    // copied by this commit (nothing is carried outside a shared write).
    const MapFile::PageCopy& copy = fCommitCopy[id];
    bool room = copy.kept.size() == file->keptPageCount();
    for (const MapFile::PageCopy::Kept& kept : copy.kept) {
      room = room && fWaitCount < fBatchPages;
      if (!room) break;
      fillRecord(waitingRecord(fWaitCount), id, kept.page * fPageSize, copy.bytes.data() + kept.at);
      ++fWaitCount;
      ++fKeptWaiting;
    }
    if (!room) {
      // Keeping is only a shortcut: give the pages back to the fault path.
      unlock();
      file->releaseKeptPages(nullptr);
      lock();
    }
  }
  unlock();
}

namespace {

// Every attached file's first writes wait while a commit runs. Another
// thread's first write between a file's page writes and the clearing of the
// modified-page sets would drop out of those sets, and its before-image,
// written with a full batch before the log is cut, would be cut with it.
class FirstWritesHeld {
public:
  explicit FirstWritesHeld(MapFile* const (&files)[OdbPageLog::kFileCount]) : fFiles(files) {
    for (MapFile* file : fFiles)
      if (file) file->holdFirstWrites();
  }
  ~FirstWritesHeld() {
    for (std::uint32_t i = OdbPageLog::kFileCount; i-- > 0;)
      if (fFiles[i]) fFiles[i]->releaseFirstWrites();
  }
  FirstWritesHeld(const FirstWritesHeld&) = delete;
  FirstWritesHeld& operator=(const FirstWritesHeld&) = delete;

private:
  MapFile* const (&fFiles)[OdbPageLog::kFileCount];
};

}  // namespace

bool OdbPageLog::logCommit(const MapFile::PageCopy (&pages)[kFileCount], int& code, String::String& message) {
  std::uint32_t count = 0;
  for (const MapFile::PageCopy& copy : pages)
    for (std::size_t run = 0; run < copy.runCount(); ++run) count += copy.runs[2 * run + 1];
  if (count == 0) return true;
  lock();
  fCommitRecords.resize(std::size_t(count) * fRecordSize);
  std::uint32_t seqNo = fSeqNo;
  unsigned char* record = fCommitRecords.data();
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    const MapFile::PageCopy& copy = pages[id];
    const char* bytes = copy.bytes.data();
    for (std::size_t run = 0; run < copy.runCount(); ++run)
      for (std::uint32_t i = 0; i < copy.runs[2 * run + 1]; ++i, bytes += fPageSize, record += fRecordSize) {
        const bool last = seqNo + 1 == fSeqNo + count;
        const OdbLogRecordHead head{id | kCommitImage | (last ? kCommitEnd : 0u),
                                    (copy.runs[2 * run] + i) * fPageSize, seqNo++};
        std::memcpy(record, &head, sizeof head);
        std::memcpy(record + sizeof head, bytes, fPageSize);
        const std::uint32_t sum = recordChecksum(record, fRound);
        std::memcpy(record + fPageSize + 12, &sum, sizeof sum);
      }
  }
  const std::uint32_t at = fLogEnd;
  int error = 0;
  growLog(at + std::uint32_t(fCommitRecords.size()));
  const bool written = writeAt(fCommitRecords.data(), std::uint32_t(fCommitRecords.size()), at, error);
  // Numbers and room stay taken even after a failed write: nothing written
  // later may line up with the remains of this one.
  fSeqNo = seqNo;
  fLogEnd = at + std::uint32_t(fCommitRecords.size());
  unlock();
  if (!written) {
    noteWriteFailure(error);
    fFailedCommitAt = at;
    code = kErrorLogWrite;
    message = String::String("Can't write to log file ") + fLog.fileName() + ". " + errorText(error);
    return false;
  }
  if (!fLog.flush()) {
    const int syncError = errno;
    noteWriteFailure(syncError);
    fFailedCommitAt = at;
    fCommitSyncFailed = true;
    code = kErrorLogWrite;
    message = String::String("Can't sync log file ") + fLog.fileName() + ". " + errorText(syncError);
    return false;
  }
  return true;
}

void OdbPageLog::growLog(std::uint32_t end) noexcept {
  if (end <= fLogAllocated) return;
  // Zeros: never a valid record, so they end the log as its end would. The
  // commit's sync makes them durable with its records.
  constexpr std::uint32_t kStep = 1u << 20;
  const std::uint32_t from = std::max(end, fLogAllocated);
  const std::uint32_t to = (end + kStep - 1) / kStep * kStep;
  if (to <= from) return;
  static const std::vector<unsigned char> zeros(kStep, 0);
  std::uint32_t done = from;
  while (done < to) {
    const ssize_t n = ::pwrite(fLog.handle(), zeros.data(), std::min<std::uint32_t>(to - done, kStep), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // only a shortcut: the records extend the file themselves
    done += std::uint32_t(n);
  }
  fLogAllocated = to;
}

bool OdbPageLog::commitStorage() {
  const FirstWritesHeld held(fFiles);
  reportPendingError();
  if (fStorageBroken)
    failCommit(kErrorLogWrite,
               "Can't commit storage: its page log no longer matches its files. Close and reopen the storage.");
  settleKeptPages();
  // The pages as of now, read-only and clean but for the kept ones: the log
  // and the files get the same bytes.
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    fCommitCopy[id].clear();
    if (file && !file->copyDirtyPages(fCommitCopy[id], file->keepPages())) {
      fStorageBroken = true;
      releaseAllKept();
      failCommit(kErrorPageWrite, String::String("Can't protect pages of ") + file->getFileName() + ". " +
                                      errorText(file->lastError()));
    }
  }
  ODB_LOG_CRASH_POINT(kCrashBeforeLogWrite);
  int code = 0;
  String::String message;
  if (!logCommit(fCommitCopy, code, message)) {
    // Memory holds pages the files lack and the log may or may not hold:
    // only the next open settles it (the commit whole, or not at all).
    fLogBroken.store(true, std::memory_order_release);
    fStorageBroken = true;
    fCommitUnsettled = true;
    releaseAllKept();
    if (fCommitSyncFailed) failUnsettledCommit(code, withWayOut(message, kSettledAtTheNextOpen));
    failCommit(code, withWayOut(message, kNotSaved));
  }
  ODB_LOG_CRASH_POINT(kCrashAfterLogFlush);
  // Committed: the transaction's before-images served their purpose, and
  // memory holds what the next open recovers even if a step below fails.
  lock();
  fWaitCount = 0;
  fKeptWaiting = 0;
  fTxnStart = fLogEnd;
  fTxnSeqNo = fSeqNo;
  fLogBroken.store(false, std::memory_order_release);
  unlock();
  for (BitSet& pages : fModified) pages.clearAll();
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    if (!file) continue;
    const MapFile::PageCopy& copy = fCommitCopy[id];
    for (std::size_t run = 0; run < copy.runCount(); ++run) {
      if (file->writeCopyRun(copy, run, /*askToRetry=*/true)) continue;
      ODB_LOG_CRASH_POINT(kCrashOnFlushFailure);
      // The commit is in the log: the next open writes it again.
      noteWriteFailure(file->lastError());
      fStorageBroken = true;
      fCommitUnsettled = true;
      releaseAllKept();
      failUnsettledCommit(kErrorPageWrite,
                          withWayOut(String::String("Can't write to file ") + file->getFileName() + ". " +
                                         errorText(file->lastError()),
                                     kSettledAtTheNextOpen));
    }
    ODB_LOG_CRASH_POINT(kCrashAfterFileFlush);
  }
  VTRACE(2, "LOG: Database Commited (%s)", dataFileName().c_str());
  ODB_LOG_CRASH_POINT(kCrashBeforeTruncate);
  if (fLogEnd >= fCheckpointBytes && !checkpoint(/*keepFile=*/true)) {
    // The files' pages may not be on disk: refuse more until the next open
    // writes them again from the log.
    const int error = errno;
    fStorageBroken = true;
    fCommitUnsettled = true;
    releaseAllKept();
    failUnsettledCommit(fCheckpointError, withWayOut(checkpointFailure(error), kSettledAtTheNextOpen));
  }
  ODB_LOG_CRASH_POINT(kCrashAfterTruncate);
#ifdef ODB_TEST_HOOKS
  if (gAfterPageWritesHook) gAfterPageWritesHook(gAfterPageWritesUser);
#endif
  takeKeptImages();
  return true;
}

bool OdbPageLog::checkpoint(bool keepFile) {
  fCheckpointError = kErrorPageWrite;
  for (MapFile* file : fFiles)
    if (file && file->isOpen() && !file->syncFile()) {
      noteWriteFailure(file->lastError());
      errno = file->lastError();
      return false;
    }
  fCheckpointError = kErrorLogWrite;
  ODB_LOG_CRASH_POINT(kCrashInCheckpoint);
  ODB_GROUP_CRASH_POINT(kGroupAfterSync);
  lock();
  // A rollback still needs the before-images of the transaction under way.
  // A log in use keeps its file: records written over blocks the file has
  // cost no allocation, and its sync no change of size.
  const bool reuse = keepFile && fLogEnd <= 2 * fCheckpointBytes && fSeqNo < 0xF0000000u;
  const bool ok = fLogEnd != fTxnStart || fLogEnd <= kHeaderSize || (reuse ? restartLog() : resetLogFile());
  const int error = errno;
  if (!ok) noteWriteFailure(error);
  unlock();
  errno = error;
  return ok;
}

bool OdbPageLog::restartLog() {
  // The numbers go on from the last record: whatever an earlier round left
  // behind the new records breaks their sequence.
  fCommitRecords.assign(fRecordSize, 0);
  const OdbLogRecordHead head{kLogRestart, 0, fSeqNo};
  std::memcpy(fCommitRecords.data(), &head, sizeof head);
  const std::uint32_t sum = recordChecksum(fCommitRecords.data(), fRound);
  std::memcpy(fCommitRecords.data() + fPageSize + 12, &sum, sizeof sum);
  int error = 0;
  bool ok = writeAt(fCommitRecords.data(), fRecordSize, kHeaderSize, error);
  if (!ok) errno = error;
#ifdef ODB_TEST_HOOKS
  if (ok && gFailTruncate.load()) {
    errno = EIO;
    ok = false;
  }
#endif
  ok = ok && ::fdatasync(fLog.handle()) == 0;
  if (!ok) {
    VTRACE(1, "LOG: File:%s restart failed. %s", fLog.fileName().c_str(), errorText(errno).c_str());
    return false;
  }
  fLogEnd = kHeaderSize + fRecordSize;
  ++fSeqNo;
  fTxnStart = fLogEnd;
  fTxnSeqNo = fSeqNo;
  return true;
}

String::String OdbPageLog::checkpointFailure(int error) const {
  return (fCheckpointError == kErrorLogWrite ? String::String("Can't truncate log file ") + fLog.fileName()
                                             : String::String("Can't sync the files of ") + dataFileName()) +
         ". " + errorText(error);
}

std::uint32_t OdbPageLog::recordChecksum(const unsigned char* record, std::uint32_t round) const noexcept {
  return crc32c(crc32c(0, &round, sizeof round), record, fPageSize + sizeof(OdbLogRecordHead));
}

bool OdbPageLog::resetLogFile() {
  // A new round: records of the one before, wherever a crash leaves them,
  // no longer pass.
  ++fRound;
  fHeader.round = fRound;
  std::memcpy(fWaiting, &fHeader, kHeaderSize);
  // A short write (a full disk) goes on for the rest, whose failure tells why.
  std::uint32_t done = 0;
  while (done < kHeaderSize) {
    const ssize_t n = ::pwrite(fLog.handle(), reinterpret_cast<const char*>(&fHeader) + done, kHeaderSize - done,
                               off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    done += std::uint32_t(n);
  }
  bool ok = done == kHeaderSize;
#ifdef ODB_TEST_HOOKS
  if (ok && gFailTruncate.load()) {
    errno = EIO;
    ok = false;
  }
#endif
  ok = ok && ::ftruncate(fLog.handle(), off_t(kHeaderSize)) == 0 && ::fdatasync(fLog.handle()) == 0;
  if (!ok) {
    // Callers tell errno's reason.
    const int error = errno;
    VTRACE(1, "LOG: File:%s truncate failed. %s", fLog.fileName().c_str(), errorText(error).c_str());
    errno = error;
    return false;
  }
  fLogEnd = kHeaderSize;
  fLogAllocated = kHeaderSize;
  fTxnStart = kHeaderSize;
  fSeqNo = 0;
  fTxnSeqNo = 0;
  VTRACE(2, "LOG: Log file %s emptied.", fLog.fileName().c_str());
  return true;
}

void OdbPageLog::takeGroupWrite(GroupWrite& into) {
  const FirstWritesHeld held(fFiles);
  reportPendingError();
  if (fStorageBroken)
    failCommit(kErrorLogWrite,
               "Can't commit storage: its page log no longer matches its files. Close and reopen the storage.");
  if (!fGroupKeepPages) settleKeptPages();
  // The first waiting records are the kept pages' images, the bytes the
  // last write put on the files (unless a full batch wrote them to the log:
  // then every kept page is written again, its image being logged). A page
  // that still equals its image keeps page and record for the next write.
  enum : unsigned char { kToWrite, kCarried, kDropped };
  std::vector<unsigned char> fate(fKeptWaiting, kToWrite);
  std::vector<std::uint32_t> carried[kFileCount];
  lock();
  for (std::uint32_t i = 0; i < fKeptWaiting; ++i) {
    const unsigned char* record = waitingRecord(i);
    if (!keptUnchanged(record)) continue;
    OdbLogRecordHead head;
    std::memcpy(&head, record, sizeof head);
    fate[i] = kCarried;
    carried[head.fileId].push_back(head.offset / fPageSize);
  }
  unlock();
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    if (!file || carried[id].empty()) continue;
    std::sort(carried[id].begin(), carried[id].end());
    // Unchanged pages give their places to written ones when these do not
    // fit beside them.
    const std::uint32_t written = file->dirtyPageCount() - std::uint32_t(carried[id].size());
    if (written + carried[id].size() <= fGroupKeepPages) continue;
    if (!file->unkeepPages(carried[id])) {
      fStorageBroken = true;
      failCommit(kErrorPageWrite, String::String("Can't protect pages of ") + file->getFileName() + ". " +
                                      errorText(file->lastError()));
    }
    // Read-only now, so compared again: a store that came after the first
    // comparison is written with its image logged.
    lock();
    for (std::uint32_t i = 0; i < fKeptWaiting; ++i) {
      const unsigned char* record = waitingRecord(i);
      OdbLogRecordHead head;
      std::memcpy(&head, record, sizeof head);
      if (fate[i] != kCarried || head.fileId != id) continue;
      const bool same = std::memcmp(static_cast<const char*>(file->getBase()) + head.offset, record + sizeof head,
                                    fPageSize) == 0;
      fate[i] = same ? kDropped : kToWrite;
      if (same) file->markClean(head.offset / fPageSize);
    }
    unlock();
    carried[id].clear();
  }
  // Pages of every file as of this moment; the kept ones stay writable.
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    into.pages[id].clear();
    MapFile* file = fFiles[id];
    if (file && !file->copyDirtyPages(into.pages[id], fGroupKeepPages, carried[id])) {
      // Some files' pages are clean without having reached their files.
      fStorageBroken = true;
      failCommit(kErrorPageWrite, String::String("Can't protect pages of ") + file->getFileName() + ". " +
                                      errorText(file->lastError()));
    }
  }
  for (BitSet& pages : fModified) pages.clearAll();
  lock();
  // Recovery writes the write's pages from their logged copies and never
  // needs a before-image: the carried records move up in order, the rest
  // are dropped.
  std::uint32_t stay = 0;
  for (std::uint32_t i = 0; i < fWaitCount; ++i) {
    unsigned char* record = waitingRecord(i);
    const unsigned char kind = i < fKeptWaiting ? fate[i] : static_cast<unsigned char>(kToWrite);
    if (kind != kCarried) continue;
    if (stay != i) std::memcpy(waitingRecord(stay), record, fRecordSize);
    ++stay;
  }
  fWaitCount = stay;
  // The images of the pages kept from now on follow the carried ones.
  for (std::uint32_t id = 0; id < kFileCount; ++id)
    for (const MapFile::PageCopy::Kept& kept : into.pages[id].kept) {
      fillRecord(waitingRecord(fWaitCount), id, kept.page * fPageSize, into.pages[id].bytes.data() + kept.at);
      ++fWaitCount;
    }
  fKeptWaiting = fWaitCount;
  fGroupWriting.store(true, std::memory_order_release);
  unlock();
}

OdbPageLog::CommitFailure OdbPageLog::writeGroup(const GroupWrite& write, int& code, String::String& message) {
  const auto fail = [&](CommitFailure how, int failCode, const String::String& text) {
    VTRACE(1, "LOG: Commit failed: %s", text.c_str());
    code = failCode;
    message = text;
    // Pages may have reached the files, or the log may hold the write:
    // only recovery at the next open brings files and log in line.
    fStorageBroken = true;
    fGroupWriting.store(false, std::memory_order_release);
    return how;
  };
  ODB_GROUP_CRASH_POINT(kGroupBeforeWrite);
  if (!logCommit(write.pages, code, message)) {
    fLogBroken.store(true, std::memory_order_release);
    return fail(fCommitSyncFailed ? CommitFailure::kMayBeLogged : CommitFailure::kNotLogged, code, message);
  }
  ODB_GROUP_CRASH_POINT(kGroupAfterLogSync);
  bool runWritten = false;
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    MapFile* file = fFiles[id];
    const MapFile::PageCopy& pages = write.pages[id];
    for (std::size_t run = 0; file && run < pages.runCount(); ++run) {
      if (runWritten) ODB_GROUP_CRASH_POINT(kGroupBetweenPageWrites);
      if (!file->writeCopyRun(pages, run)) {
        noteWriteFailure(file->lastError());
        return fail(CommitFailure::kLogged, kErrorPageWrite,
                    String::String("Can't write to file ") + file->getFileName() + ". " +
                        errorText(file->lastError()));
      }
      runWritten = true;
    }
  }
  ODB_GROUP_CRASH_POINT(kGroupBeforeSync);
  lock();
  // The server's transactions undo from their own images: no before-image
  // in the log is needed once the write is logged.
  fTxnStart = fLogEnd;
  fTxnSeqNo = fSeqNo;
  unlock();
  if (fLogEnd >= fCheckpointBytes && !checkpoint(/*keepFile=*/true))
    return fail(CommitFailure::kLogged, fCheckpointError, checkpointFailure(errno));
  VTRACE(2, "LOG: Database Commited (%s)", dataFileName().c_str());
  lock();
  fGroupWriting.store(false, std::memory_order_release);
  unlock();
  return CommitFailure::kNone;
}

bool OdbPageLog::restoreRecord(const unsigned char* record, std::uint32_t& pages) {
  OdbLogRecordHead head;
  std::memcpy(&head, record, sizeof head);
  VTRACE(2, "LOG: Read transaction page: FileId:%ld Adr:0x%lX SeqNo:%d", long(head.fileId),
         static_cast<unsigned long>(head.offset), int(head.seqNo));
  if (head.fileId >= kFileCount) {
    VTRACE(1, "LOG: Invalid fileId:%d in log record.", int(head.fileId));
    return false;
  }
  MapFile* file = fFiles[head.fileId];
  if (!file || !file->getBase()) return true;
  if (std::uint64_t(head.offset) + fPageSize > file->getMappedSize()) {
    VTRACE(1, "LOG: Invalid offset 0x%lX in log record.", static_cast<unsigned long>(head.offset));
    return false;
  }
  // The write faults into onWriteAccess, which lets it through unlogged.
  std::memcpy(static_cast<char*>(file->getBase()) + head.offset, record + sizeof head, fPageSize);
  ++pages;
  return true;
}

bool OdbPageLog::rollbackStorage() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::rollbackStorage()");
  reportPendingError();
  // The transaction's before-images end where a failed commit write began:
  // what lies behind them (zeros the log grew by, a torn commit, an earlier
  // round's records) is no image of this transaction.
  const std::uint32_t end =
      fFailedCommitAt >= fTxnStart && fFailedCommitAt < fLogEnd ? fFailedCommitAt : fLogEnd;
  const bool haveRecords = end > fTxnStart && fTxnStart >= kHeaderSize;
  if (!haveRecords && fWaitCount == 0) return true;  // nothing logged

  VTRACE(1, "LOG: Rollback Database: %s", dataFileName().c_str());
  VEXIL_ASSERT(!fInRollback.load(), "!inRollback");
  fInRollback.store(true, std::memory_order_release);
  std::uint32_t pages = 0;
  bool ok = true;
  if (haveRecords) {
    // Only this transaction's before-images: bytes past the tracked end are
    // the remains of a failed write, commit images belong to a commit.
    std::uint32_t seqNo = fTxnSeqNo;
    for (std::uint32_t pos = fTxnStart; ok && pos + fRecordSize <= end; pos += fRecordSize, ++seqNo) {
      if (readLogAt(fLog.handle(), pos, fReadBuffer, fRecordSize, end) != LogRead::kWhole ||
          !checkRecord(fReadBuffer, fHeader, seqNo, false)) {
        ok = false;
        break;
      }
      OdbLogRecordHead head;
      std::memcpy(&head, fReadBuffer, sizeof head);
      if (head.fileId & kCommitImage) continue;
      ok = restoreRecord(fReadBuffer, pages);
    }
  }
  // Then the records that never reached the log.
  for (std::uint32_t i = 0; ok && i < fWaitCount; ++i) ok = restoreRecord(waitingRecord(i), pages);
  fInRollback.store(false, std::memory_order_release);
  if (!ok) {
    // Memory is partly restored and the log cannot finish the job (a bad
    // record, a read error): refuse commits and keep the log; the next open
    // recovers the files from it.
    VTRACE(1, "LOG: Rollback of %s stopped; commits are refused until it is reopened.", dataFileName().c_str());
    fStorageBroken = true;
    return false;
  }
  VTRACE(1, "LOG: Rollback %d pages Success", int(pages));

  static const FileId kDiscardOrder[] = {kDataFile, kGlobalIdMap, kLocalIdMap};
  for (FileId id : kDiscardOrder)
    if (fFiles[id] && !fFiles[id]->discardChanges()) return false;
  lock();
  fWaitCount = 0;
  fKeptWaiting = 0;
  // The log keeps its commits and loses the rolled-back images. No sync:
  // recovery passes over before-images, and the next commit's sync makes
  // the new end durable.
  if (!fStorageBroken && fLogEnd > fTxnStart && ::ftruncate(fLog.handle(), off_t(fTxnStart)) == 0) {
    fLogEnd = fTxnStart;
    fLogAllocated = fTxnStart;
    fSeqNo = fTxnSeqNo;
  }
  fTxnStart = fLogEnd;
  fTxnSeqNo = fSeqNo;
  fFailedCommitAt = 0;
  unlock();
  fLogBroken.store(false, std::memory_order_release);
  return true;
}

}  // namespace Vexil::Odb

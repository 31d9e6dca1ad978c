// Recovery of the page log at open: the pages of every complete commit the
// log holds go into the files, which are synced before the log is emptied.
// The log is the only durable copy of every commit since the last
// checkpoint, so only a record's checksum or number may end its reading:
// a read error fails the open and leaves the log as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/_platform.h"
#include "_HeldByAnEndedProcess.h"
#include "_OdbStorageLog.h"
#include "_debug.h"
#include "_streams.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

// The system's reason inside a sentence: without the line break it ends with.
String::String recoveryErrorText(int error) {
  std::string text = Win32Platform::lastErrorText(error).c_str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return String::String(text.c_str());
}

#ifdef ODB_TEST_HOOKS
std::atomic<std::int64_t> gFailLogReadAt{-1};

bool failLogReadHere(std::uint32_t at, std::uint32_t size) noexcept {
  const std::int64_t fail = gFailLogReadAt.load();
  return fail >= std::int64_t(at) && fail < std::int64_t(at) + std::int64_t(size);
}
#define ODB_RECOVERY_CRASH_POINT(step) OdbPageLog::crashPoint(OdbPageLog::step)
#else
#define ODB_RECOVERY_CRASH_POINT(step) ((void)0)
#endif

// A disk error during recovery loses nothing: the log still holds every
// commit, or the files were synced before it was emptied.
constexpr char kKeptForTheNextOpen[] =
    " Nothing committed is lost: open the storage again once the disk is mended or has room.";

bool writeRecoveredPage(BinFiles::DiskFile& target, std::uint32_t offset, const unsigned char* page, std::uint32_t size,
                        String::String& error) {
  const bool placed = offset <= 0x7FFFFFFFu && target.seek(static_cast<int>(offset), 0) == static_cast<int>(offset);
  if (placed && target.write(page, static_cast<int>(size)) == static_cast<int>(size)) return true;
  error.format(0, "Can't write to file %s at offset %lu: %s.%s", target.fileName().c_str(),
               static_cast<unsigned long>(offset), recoveryErrorText(errno).c_str(), kKeptForTheNextOpen);
  VTRACE(1, "LOG: %s", error.c_str());
  return false;
}

// Reads size bytes at `at`; the bytes read, or -1 (errno set).
ssize_t readLogBytes(int fd, std::uint32_t at, void* into, std::uint32_t size) {
  auto* p = static_cast<unsigned char*>(into);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, off_t(at) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += std::uint32_t(n);
  }
  return ssize_t(done);
}

}  // namespace

#ifdef ODB_TEST_HOOKS
void OdbPageLog::setFailLogReadAt(std::int64_t offset) noexcept { gFailLogReadAt.store(offset); }
#endif

std::uint32_t OdbPageLog::headerSizeOf(const OdbLogHeader& header) noexcept {
  return header.version == kLogVersion ? kHeaderSize : kEarlierHeaderSize;
}

namespace {
// What the user can do about a log this program cannot read.
constexpr const char* kWayOut =
    "To open the storage, restore its folder from a backup (its commits are then as the backup has them), or move "
    "the log out of its folder: the storage then opens as of its last checkpoint, and the commits the log holds "
    "are lost.";
}  // namespace

OdbPageLog::HeaderVerdict OdbPageLog::judgeHeader(int fd, const OdbLogHeader& header, std::uint32_t fileSize,
                                                  String::String& why) const {
  const char* const name = fLog.fileName().c_str();
  const bool signed_ = std::memcmp(header.signature, fHeader.signature, sizeof header.signature) == 0;
  const bool earlier = header.version == kWordSumLogVersion || header.version == kBeforeImageLogVersion;
  char damage[96] = "";
  if (!signed_)
    std::snprintf(damage, sizeof damage, "its signature is not there");
  else if (header.version != kLogVersion && !earlier)
    // No program writes a later version: a version this one does not know
    // is a damaged header like any other.
    std::snprintf(damage, sizeof damage, "version 0x%04X is unknown", unsigned(header.version));
  else if (header.headerSize != headerSizeOf(header))
    std::snprintf(damage, sizeof damage, "header size %u for version 0x%04X", unsigned(header.headerSize),
                  unsigned(header.version));
  if (!damage[0]) {
    if (header.pageSize == fPageSize) return HeaderVerdict::kReadable;
    why.format(0, "The page log %s was written for pages of %lu bytes; this storage's pages have %lu. The log is "
               "kept as it is. %s",
               name, static_cast<unsigned long>(header.pageSize), static_cast<unsigned long>(fPageSize), kWayOut);
    return HeaderVerdict::kRefused;
  }
  VTRACE(1, "LOG: Bad log file header in %s: %s", name, damage);
  // No record fits: nothing can be lost.
  if (std::uint64_t(fileSize) < std::uint64_t(kEarlierHeaderSize) + fRecordSize) return HeaderVerdict::kHoldsNoCommit;
  // The earlier formats wrote their header unsynced with a transaction's
  // first records, and no page before the log's sync: behind a header the
  // disk did not keep, no commit reached its end. This format syncs its
  // header before any record: records behind a bad one are damage.
  if (earlierFormatRecordFirst(fd, fileSize)) return HeaderVerdict::kNeverSynced;
  why.format(0, "The page log %s has a damaged header (%s), and the %lu bytes behind it may hold commits. The log is "
             "kept as it is. %s",
             name, damage, static_cast<unsigned long>(fileSize - std::min<std::uint32_t>(fileSize, kHeaderSize)),
             kWayOut);
  return HeaderVerdict::kRefused;
}

bool OdbPageLog::earlierFormatRecordFirst(int fd, std::uint32_t fileSize) const {
  std::vector<unsigned char> record(fRecordSize);
  if (std::uint64_t(kEarlierHeaderSize) + fRecordSize > fileSize ||
      readLogBytes(fd, kEarlierHeaderSize, record.data(), fRecordSize) != ssize_t(fRecordSize))
    return false;
  OdbLogRecordHead head;
  std::memcpy(&head, record.data(), sizeof head);
  if ((head.fileId & 0xFFFFu) >= kFileCount) return false;
  unsigned phase = 0;
  std::uint32_t stored;
  std::memcpy(&stored, record.data() + fPageSize + 12, sizeof stored);
  return Streams::addDwordChecksum(record.data(), fPageSize + 12, kChecksumSeed, phase) == stored;
}

OdbPageLog::LogRead OdbPageLog::readLogAt(int fd, std::uint32_t at, void* into, std::uint32_t size,
                                          std::uint32_t fileSize) {
  if (std::uint64_t(at) + size > fileSize) return LogRead::kEnd;
  int error = 0;
#ifdef ODB_TEST_HOOKS
  if (failLogReadHere(at, size)) error = EIO;
#endif
  if (error == 0) {
    const ssize_t got = readLogBytes(fd, at, into, size);
    if (got == ssize_t(size)) return LogRead::kWhole;
    // Short of the size the file had: the bytes are there but unreadable.
    error = got < 0 ? errno : EIO;
  }
  fRecoveryError.format(0, "Can't read log file %s at offset %lu: %s", fLog.fileName().c_str(),
                        static_cast<unsigned long>(at), recoveryErrorText(error).c_str());
  VTRACE(1, "LOG: %s", fRecoveryError.c_str());
  return LogRead::kFailed;
}

bool OdbPageLog::holdsRecords() const {
  const int fd = ::open(fLog.fileName().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  struct stat st {};
  OdbLogHeader header{};
  std::vector<unsigned char> record(fRecordSize);
  bool holds = true;  // unreadable: recovery says why
  ssize_t got = ::fstat(fd, &st) == 0 ? readLogBytes(fd, 0, &header, kEarlierHeaderSize) : -1;
  if (got >= 0 && got < ssize_t(kEarlierHeaderSize)) {
    holds = false;
  } else if (got >= 0) {
    String::String why;
    const std::uint32_t size = std::uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    switch (judgeHeader(fd, header, size, why)) {
      case HeaderVerdict::kReadable: {
        const std::uint32_t headerSize = headerSizeOf(header);
        if (headerSize > kEarlierHeaderSize)
          got = readLogBytes(fd, kEarlierHeaderSize, reinterpret_cast<char*>(&header) + kEarlierHeaderSize,
                             headerSize - kEarlierHeaderSize);
        if (got >= 0) got = readLogBytes(fd, headerSize, record.data(), fRecordSize);
        holds = got < 0 || (got == ssize_t(fRecordSize) && checkRecord(record.data(), header, 0, true));
        break;
      }
      case HeaderVerdict::kHoldsNoCommit:
      case HeaderVerdict::kNeverSynced: holds = false; break;
      case HeaderVerdict::kRefused: holds = true; break;  // recovery refuses it
    }
  }
  ::close(fd);
  return holds;
}

bool OdbPageLog::emptyRecoveredLog() {
  if (resetLogFile()) return true;
  fRecoveryError.format(0, "Can't empty log file %s: %s.%s", fLog.fileName().c_str(), recoveryErrorText(errno).c_str(),
                        kKeptForTheNextOpen);
  return false;
}

bool OdbPageLog::recover(const RecoveryFiles& files) {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::recover()");
  fRecoveryError = String::String();
  fLogRefused = false;
  if (!openLogFile()) {
    // Nothing was read or changed: the log and the files stay as they are.
    fRecoveryError.format(0, "Can't open log file %s: %s.%s", fLog.fileName().c_str(),
                          recoveryErrorText(errno).c_str(), kKeptForTheNextOpen);
    VTRACE(1, "LOG: %s", fRecoveryError.c_str());
    return false;
  }
  const std::uint32_t fileSize = fLogEnd;
  const int fd = fLog.handle();
  OdbLogHeader header{};
  LogRead got = readLogAt(fd, 0, &header, kEarlierHeaderSize, fileSize);
  if (got == LogRead::kFailed) return false;
  if (got == LogRead::kEnd) {
    // Shorter than any header: no record was ever written behind it.
    VTRACE(1, "LOG: Nothing to recovering");
    return emptyRecoveredLog();
  }
  switch (judgeHeader(fd, header, fileSize, fRecoveryError)) {
    case HeaderVerdict::kReadable: break;
    case HeaderVerdict::kHoldsNoCommit:
      VTRACE(1, "LOG: The log's header is not readable, and no record fits behind it. Log taken as empty.");
      return emptyRecoveredLog();
    case HeaderVerdict::kNeverSynced:
      VTRACE(1, "LOG: The log's header never reached the disk; no page was written after it. Log taken as empty.");
      return emptyRecoveredLog();
    case HeaderVerdict::kRefused:
      VTRACE(1, "LOG: %s", fRecoveryError.c_str());
      fLogRefused = true;
      return false;
  }
  if (headerSizeOf(header) > kEarlierHeaderSize)
    got = readLogAt(fd, kEarlierHeaderSize, reinterpret_cast<char*>(&header) + kEarlierHeaderSize,
                    headerSizeOf(header) - kEarlierHeaderSize, fileSize);
  if (got == LogRead::kFailed) return false;
  if (got == LogRead::kEnd || fileSize == header.headerSize) {
    // Nothing behind the header. A new round all the same: the header
    // found may never have been synced (a process killed inside the reset
    // wrote it), and no record may follow it before it is on disk.
    VTRACE(1, "LOG: Nothing to recovering");
    return emptyRecoveredLog();
  }
  if (header.version == kLogVersion) {
    // The round the records were checked against.
    fRound = header.round;
    fHeader.round = fRound;
    std::memcpy(fWaiting, &fHeader, kHeaderSize);
  }

  VTRACE(1, "LOG: Perform database recovering. %s", files.data.c_str());
  const bool present[kFileCount] = {!files.data.isEmpty(), !files.localIdMap.isEmpty(), !files.globalIdMap.isEmpty()};
  std::vector<CommitExtent> commits;
  const bool commitImages = header.version != kBeforeImageLogVersion;
  if (commitImages && !findCommits(header, present, commits)) return false;
  using BinFiles::DiskFile;
  DiskFile targets[kFileCount] = {
      DiskFile(files.data, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone),
      DiskFile(files.localIdMap, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone),
      DiskFile(files.globalIdMap, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone)};
  if (!openRecoveryTargets(files, targets, commitImages ? int(commits.size()) : -1)) return false;
  const bool recovered = commitImages ? writeCommits(targets, commits) : recoverBeforeImages(targets, header);
  if (!recovered) return false;
  // The written pages must be on disk before the log that holds them goes.
  for (DiskFile& target : targets) {
    if (target.isOpen() && !target.flush()) {
      fRecoveryError.format(0, "Can't sync file %s: %s.%s", target.fileName().c_str(), recoveryErrorText(errno).c_str(),
                            kKeptForTheNextOpen);
      VTRACE(1, "LOG: %s", fRecoveryError.c_str());
      return false;
    }
  }
  ODB_RECOVERY_CRASH_POINT(kCrashAfterRecoverySync);
  VTRACE(1, "LOG: Database recovering success");
  for (DiskFile& target : targets) target.close();
  return emptyRecoveredLog();
}

bool OdbPageLog::openRecoveryTargets(const RecoveryFiles& files, BinFiles::DiskFile (&targets)[kFileCount],
                                     int commits) {
  static const char* const kKind[kFileCount] = {"data file", "local id map", "global id map"};
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    if (id == kLocalIdMap && files.localIdMap.isEmpty()) continue;
    if (retryWhileHeldByAnEndedProcess([&] { return targets[id].open(); })) continue;
    const int error = errno;
    const char* const name = targets[id].fileName().c_str();
    String::String holds;
    if (commits > 0)
      holds.format(0, ", and the page log %s holds %d commit%s not yet written to it", fLog.fileName().c_str(),
                   commits, commits == 1 ? "" : "s");
    else
      holds.format(0, ", and the page log %s holds changes for it", fLog.fileName().c_str());
    if (error == ENOENT)
      fRecoveryError.format(0,
                            "The %s %s is missing%s. Put the file back, or restore the storage's folder from a "
                            "backup, and open the storage again.",
                            kKind[id], name, holds.c_str());
    else
      fRecoveryError.format(0, "Can't open the %s %s%s: %s", kKind[id], name, holds.c_str(),
                            recoveryErrorText(error).c_str());
    VTRACE(1, "LOG: %s", fRecoveryError.c_str());
    return false;  // the DiskFiles close what was opened
  }
  return true;
}

bool OdbPageLog::checkRecord(const unsigned char* record, const OdbLogHeader& header, std::uint32_t expectedSeqNo,
                             bool first) const {
  OdbLogRecordHead head;
  std::memcpy(&head, record, sizeof head);
  if (!first && head.seqNo != expectedSeqNo) {
    VTRACE(1, "LOG: Invalid seqNo:%d in log record, must be %d.", int(head.seqNo), int(expectedSeqNo));
    return false;
  }
  std::uint32_t sum = 0;
  if (header.version == kLogVersion) {
    sum = recordChecksum(record, header.round);
  } else {
    unsigned phase = 0;
    sum = Streams::addDwordChecksum(record, fPageSize + 12, kChecksumSeed, phase);
  }
  std::uint32_t stored;
  std::memcpy(&stored, record + fPageSize + 12, sizeof stored);
  if (sum != stored) {
    VTRACE(1, "LOG: Invalid checkSum in log record.");
    return false;
  }
  return true;
}

bool OdbPageLog::recoverBeforeImages(BinFiles::DiskFile (&targets)[kFileCount], const OdbLogHeader& header) {
  bool first = true;
  std::uint32_t expected = 0;
  for (std::uint32_t pos = header.headerSize;; pos += fRecordSize) {
    const LogRead got = readLogAt(fLog.handle(), pos, fReadBuffer, fRecordSize, fLogEnd);
    if (got == LogRead::kFailed) return false;
    if (got == LogRead::kEnd) break;
    OdbLogRecordHead head;
    std::memcpy(&head, fReadBuffer, sizeof head);
    VTRACE(2, "LOG: Read transaction page: FileId:%ld Adr:%lX SeqNo:%d", long(head.fileId),
           static_cast<unsigned long>(head.offset), int(head.seqNo));
    if (head.fileId >= kFileCount || !targets[head.fileId].isOpen()) {
      VTRACE(1, "LOG: Invalid fileId (%d) in log record seqNo=%d.", int(head.fileId), int(head.seqNo));
      break;
    }
    if (!checkRecord(fReadBuffer, header, expected, first)) break;
    if (!writeRecoveredPage(targets[head.fileId], head.offset, fReadBuffer + sizeof head, fPageSize, fRecoveryError)) return false;
    first = false;
    expected = head.seqNo + 1;
  }
  return true;
}

bool OdbPageLog::findCommits(const OdbLogHeader& header, const bool (&present)[kFileCount],
                             std::vector<CommitExtent>& commits) {
  // A commit's images are contiguous and its last carries the end mark;
  // anything else between (before-images, an unfinished commit) and a bad
  // or missing record end the search.
  bool first = true;
  std::uint32_t expected = 0;
  std::uint32_t open = 0;  // start of the commit being read, 0: none
  const int fd = fLog.handle();
  for (std::uint32_t pos = header.headerSize;; pos += fRecordSize) {
    const LogRead got = readLogAt(fd, pos, fReadBuffer, fRecordSize, fLogEnd);
    if (got == LogRead::kFailed) return false;
    if (got == LogRead::kEnd) break;
    OdbLogRecordHead head;
    std::memcpy(&head, fReadBuffer, sizeof head);
    if (!checkRecord(fReadBuffer, header, expected, first)) break;
    first = false;
    expected = head.seqNo + 1;
    if (!(head.fileId & kCommitImage)) {
      open = 0;
      continue;
    }
    const std::uint32_t id = head.fileId & 0xFFFFu;
    if (id >= kFileCount || !present[id]) {
      VTRACE(1, "LOG: Invalid fileId (%d) in log record seqNo=%d.", int(head.fileId), int(head.seqNo));
      break;
    }
    if (!open) open = pos;
    if (head.fileId & kCommitEnd) {
      commits.push_back(CommitExtent{open, pos + fRecordSize});
      open = 0;
    }
  }
  VTRACE(1, "LOG: %d complete commits to write", int(commits.size()));
  return true;
}

bool OdbPageLog::writeCommits(BinFiles::DiskFile (&targets)[kFileCount], const std::vector<CommitExtent>& commits) {
  const int fd = fLog.handle();
  std::uint32_t pages = 0;
  for (const CommitExtent& commit : commits) {
    for (std::uint32_t pos = commit.from; pos < commit.to; pos += fRecordSize) {
      if (readLogAt(fd, pos, fReadBuffer, fRecordSize, fLogEnd) != LogRead::kWhole) return false;
      OdbLogRecordHead head;
      std::memcpy(&head, fReadBuffer, sizeof head);
      if (!writeRecoveredPage(targets[head.fileId & 0xFFFFu], head.offset, fReadBuffer + sizeof head, fPageSize,
                              fRecoveryError)) return false;
      ++pages;
      ODB_RECOVERY_CRASH_POINT(kCrashInRecovery);
    }
  }
  VTRACE(1, "LOG: %d pages written", int(pages));
  return true;
}

}  // namespace Vexil::Odb

// Recovery of the page log at open: the pages of every complete commit the
// log holds go into the files, which are synced before the log is emptied.
// The log is the only durable copy of every commit since the last
// checkpoint, so only a record's checksum or number may end its reading:
// a read error fails the open and leaves the log as it is.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/_platform.h"
#include "_OdbStorageLog.h"
#include "_debug.h"
#include "_streams.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

String::String recoveryErrorText(int error) { return Win32Platform::lastErrorText(error); }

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

bool writeRecoveredPage(BinFiles::DiskFile& target, std::uint32_t offset, const unsigned char* page, std::uint32_t size) {
  if (offset > 0x7FFFFFFFu || target.seek(static_cast<int>(offset), 0) != static_cast<int>(offset)) {
    VTRACE(1, "LOG: file:%s seek:%ld failed. %s", target.fileName().c_str(), long(offset), recoveryErrorText(errno).c_str());
    return false;
  }
  if (target.write(page, static_cast<int>(size)) != static_cast<int>(size)) {
    VTRACE(1, "LOG: file:%s write sz:%ld failed. %s", target.fileName().c_str(), long(size), recoveryErrorText(errno).c_str());
    return false;
  }
  return true;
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

bool OdbPageLog::validHeader(const OdbLogHeader& header) const {
  const bool known = header.version == kLogVersion || header.version == kWordSumLogVersion ||
                     header.version == kBeforeImageLogVersion;
  if (std::strncmp(header.signature, fHeader.signature, sizeof header.signature) == 0 && known &&
      header.headerSize == headerSizeOf(header) && header.pageSize == fPageSize)
    return true;
  char sign[sizeof header.signature + 1];
  std::memcpy(sign, header.signature, sizeof header.signature);
  sign[sizeof header.signature] = 0;
  VTRACE(1, "LOG: Bad Log file header - sign:%s ver:%d pageSize:%ld", sign, int(header.version),
         long(header.pageSize));
  return false;
}

bool OdbPageLog::neverSynced(const OdbLogHeader& header) const {
  // A header that was written carries the signature; one of another
  // version or page size was written by someone else and is refused.
  return (header.headerSize != kHeaderSize && header.headerSize != kEarlierHeaderSize) ||
         std::memcmp(header.signature, fHeader.signature, sizeof header.signature) != 0;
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
  OdbLogHeader header{};
  std::vector<unsigned char> record(fRecordSize);
  bool holds = false;
  ssize_t got = readLogBytes(fd, 0, &header, kEarlierHeaderSize);
  if (got == ssize_t(kEarlierHeaderSize) && validHeader(header)) {
    const std::uint32_t headerSize = headerSizeOf(header);
    if (headerSize > kEarlierHeaderSize)
      got = readLogBytes(fd, kEarlierHeaderSize, reinterpret_cast<char*>(&header) + kEarlierHeaderSize,
                   headerSize - kEarlierHeaderSize);
    if (got >= 0) got = readLogBytes(fd, headerSize, record.data(), fRecordSize);
    holds = got < 0 || (got == ssize_t(fRecordSize) && checkRecord(record.data(), header, 0, true));
  } else {
    holds = got < 0;  // unreadable: recovery says why
  }
  ::close(fd);
  return holds;
}

bool OdbPageLog::recover(const RecoveryFiles& files) {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::recover()");
  fRecoveryError = String::String();
  if (!openLogFile()) {
    fRecoveryError.format(0, "Can't open log file %s: %s", fLog.fileName().c_str(), recoveryErrorText(errno).c_str());
    VTRACE(1, "LOG: %s", fRecoveryError.c_str());
    return false;
  }
  const std::uint32_t fileSize = fLogEnd;
  const int fd = fLog.handle();
  OdbLogHeader header{};
  LogRead got = readLogAt(fd, 0, &header, kEarlierHeaderSize, fileSize);
  if (got == LogRead::kFailed) return false;
  if (got == LogRead::kWhole && validHeader(header) && headerSizeOf(header) > kEarlierHeaderSize)
    got = readLogAt(fd, kEarlierHeaderSize, reinterpret_cast<char*>(&header) + kEarlierHeaderSize,
                    headerSizeOf(header) - kEarlierHeaderSize, fileSize);
  if (got == LogRead::kFailed) return false;
  if (got == LogRead::kEnd) {
    // Shorter than its header: the header is synced before any record.
    VTRACE(1, "LOG: Nothing to recovering");
    return resetLogFile();
  }
  if (!validHeader(header)) {
    if (!neverSynced(header)) return false;
    // The current log's header is synced before any record is written. The
    // earlier log's went out unsynced with a transaction's first records,
    // and its commit wrote no page before the log flush: a header the disk
    // did not keep means no page of that transaction reached the files.
    VTRACE(1, "LOG: The log's header never reached the disk; no page was written after it. Log taken as empty.");
    return resetLogFile();
  }
  if (header.version == kLogVersion) {
    // Records written from here on belong to the header's round.
    fRound = header.round;
    fHeader.round = fRound;
    std::memcpy(fWaiting, &fHeader, kHeaderSize);
  }
  if (fileSize == header.headerSize) {
    if (header.version == kLogVersion) {
      fTxnStart = fLogEnd;
      fSeqNo = 0;
      fTxnSeqNo = 0;
      return true;
    }
    return resetLogFile();  // an earlier format's empty log takes the current header
  }

  VTRACE(1, "LOG: Perform database recovering. %s", files.data.c_str());
  using BinFiles::DiskFile;
  DiskFile targets[kFileCount] = {
      DiskFile(files.data, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone),
      DiskFile(files.localIdMap, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone),
      DiskFile(files.globalIdMap, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareNone)};
  static const char* const kOpenFailure[kFileCount] = {"LOG: Can't open base file for recovering",
                                                        "LOG: Can't open local id map file for recovering",
                                                        "LOG: Can't open global id map file for recovering"};
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    if (id == kLocalIdMap && files.localIdMap.isEmpty()) continue;
    if (!targets[id].open()) {
      VTRACE(1, "%s", kOpenFailure[id]);
      return false;  // the DiskFiles close what was opened
    }
  }
  const bool recovered = header.version == kBeforeImageLogVersion ? recoverBeforeImages(targets, header)
                                                                  : recoverCommits(targets, header);
  if (!recovered) return false;
  // The written pages must be on disk before the log that holds them goes.
  for (DiskFile& target : targets) {
    if (target.isOpen() && !target.flush()) {
      VTRACE(1, "LOG: file:%s flush failed. %s", target.fileName().c_str(), recoveryErrorText(errno).c_str());
      return false;
    }
  }
  ODB_RECOVERY_CRASH_POINT(kCrashAfterRecoverySync);
  VTRACE(1, "LOG: Database recovering success");
  for (DiskFile& target : targets) target.close();
  return resetLogFile();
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
    if (!writeRecoveredPage(targets[head.fileId], head.offset, fReadBuffer + sizeof head, fPageSize)) return false;
    first = false;
    expected = head.seqNo + 1;
  }
  return true;
}

bool OdbPageLog::recoverCommits(BinFiles::DiskFile (&targets)[kFileCount], const OdbLogHeader& header) {
  // First the extent of every complete commit: a commit's images are
  // contiguous and its last carries the end mark; anything else between
  // (before-images, an unfinished commit) and a bad or missing record end
  // the search.
  struct Extent {
    std::uint32_t from, to;
  };
  std::vector<Extent> commits;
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
    if (id >= kFileCount || !targets[id].isOpen()) {
      VTRACE(1, "LOG: Invalid fileId (%d) in log record seqNo=%d.", int(head.fileId), int(head.seqNo));
      break;
    }
    if (!open) open = pos;
    if (head.fileId & kCommitEnd) {
      commits.push_back(Extent{open, pos + fRecordSize});
      open = 0;
    }
  }
  VTRACE(1, "LOG: %d complete commits to write", int(commits.size()));
  std::uint32_t pages = 0;
  for (const Extent& commit : commits) {
    for (std::uint32_t pos = commit.from; pos < commit.to; pos += fRecordSize) {
      if (readLogAt(fd, pos, fReadBuffer, fRecordSize, fLogEnd) != LogRead::kWhole) return false;
      OdbLogRecordHead head;
      std::memcpy(&head, fReadBuffer, sizeof head);
      if (!writeRecoveredPage(targets[head.fileId & 0xFFFFu], head.offset, fReadBuffer + sizeof head, fPageSize)) return false;
      ++pages;
      ODB_RECOVERY_CRASH_POINT(kCrashInRecovery);
    }
  }
  VTRACE(1, "LOG: %d pages written", int(pages));
  return true;
}

}  // namespace Vexil::Odb

/*
 * Tracks which pages of a changed blob already have their old bytes in the blob log, and opens,
 * empties and closes the thread's log file. The page bits are sized by reset, set by markSaved and
 * read back as runs of consecutive saved pages. getBlobLogFile creates the log on first use and
 * then returns the same descriptor while it stays open. truncateBlobLog relies on the descriptor
 * and the file name being set or unset together.
 */
#include "_OdbThreadAtStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/_platform.h"
#include "_OdbBlob.h"
#include "_OdbBlobLog.h"
#include "_OdbBlobManager.h"
#include "_OdbRequire.h"
#include "_debug.h"

#ifdef VEXIL_SERVER_BUILD
#include "_OdbServerTxn.h"
#include "_OdbStorageImp.h"
#endif

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

// ---- BlobModifyStruct ----

void BlobModifyStruct::freeBits() {
  // fSize tells which union member is live, so this must run before fSize changes.
  if (!bitsInline()) delete[] fArray;
  fWord = 0;
}

void BlobModifyStruct::reset(std::uint32_t size) {
  freeBits();
  fSize = size;
  // The trailing () zeroes the array, so no page starts as saved. Size 0x20001 has 33 pages and
  // gets 131073 / 32768 + 1 = 5 bytes, room for 40 bits.
  if (!bitsInline()) fArray = new std::uint8_t[arrayBytes(size)]();
}

bool BlobModifyStruct::isSaved(std::uint32_t page) const {
  if (page >= pageCount()) return true;
  return (bits()[page / 8] >> (page % 8)) & 1;
}

void BlobModifyStruct::markSaved(std::uint32_t page) {
  if (page >= pageCount()) return;
  const_cast<std::uint8_t*>(bits())[page / 8] |= std::uint8_t(1u << (page % 8));
}

bool BlobModifyStruct::firstRun(Run& run) const {
  run = Run{};
  return nextRun(run);
}

bool BlobModifyStruct::nextRun(Run& run) const {
  // Resumes at run.current, so the same Run must be passed back. With pages 0, 1 and 4 of 6 saved,
  // the calls give first 0 count 2, first 4 count 1, then false.
  const std::uint32_t n = pageCount();
  while (run.current < n && !isSaved(run.current)) ++run.current;
  if (run.current >= n) return false;
  run.first = run.current;
  while (run.current < n && isSaved(run.current)) ++run.current;
  run.count = run.current - run.first;
  return true;
}

// ---- OdbThreadAtStorage ----

OdbThreadAtStorage::OdbThreadAtStorage(OdbContextStorage* storageImp, OdbThreadContext* context)
    : fStorageImp(storageImp), fContext(context) {}

OdbThreadAtStorage::~OdbThreadAtStorage() {
  if (fBlobLogFile >= 0) ::close(fBlobLogFile);
  fBlobLogFile = -1;
  clearModifiedBlobs();
#ifdef VEXIL_SERVER_BUILD
  destroyServerTransaction(fServerTxn);
#endif
}

void OdbThreadAtStorage::clearModifiedBlobs() {
  for (const auto& e : modifiedBlobs) delete e.value;
  modifiedBlobs.clear();
}

bool OdbThreadAtStorage::hasBlobLogData() const {
  if (fBlobLogFile < 0) return false;
  struct stat st {};
  return ::fstat(fBlobLogFile, &st) == 0 && st.st_size > 0;
}

int OdbThreadAtStorage::getBlobLogFile() {
  DTRACE_SCOPE();
  DTRACE("OdbThreadAtStorage::getBlobLogFile()");
  if (fBlobLogFile >= 0) return fBlobLogFile;

  blobLogFileName = fStorageImp->blobLogFileName();
  const String::String folder = Win32Platform::extractFilePath(blobLogFileName);
  // Records are on disk when write returns; the folders and the file's
  // name must be too, or a power cut takes the whole log with them. The
  // create below reports a folder that could not be made.
  BlobFiles::makeFolders(folder);
  int fd;
  do {
    fd = ::open(blobLogFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) BlobFiles::syncFolder(folder);
  if (fd < 0) {
    // Kept at once, because the calls below may overwrite errno.
    const int error = errno;
    static_cast<OdbStorageImp*>(fStorageImp)->noteWriteFailure(error);
    String::String message;
    message.format(0, "Cannot create blob log file %s, error message=%s", blobLogFileName.c_str(),
                   Win32Platform::lastErrorText(error).c_str());
    VTRACE(1, "%s", message.c_str());
    // No name without a file: the rollback that follows checks that pair.
    blobLogFileName = String::String();
    fStorageImp->raiseContextError(6, message);
    throw OdbBlobError(message.c_str());
  }
  fBlobLogFile = fd;
  VTRACE(2, "CTX: Create new Blob Log File: %s", blobLogFileName.c_str());
#ifdef VEXIL_SERVER_BUILD
  static_cast<OdbStorageImp*>(fStorageImp)->serverBlobLogCreated(*this);
#endif
  return fd;
}

bool OdbThreadAtStorage::truncateBlobLog() {
  if (fBlobLogFile < 0) {
    ODB_REQUIRE(blobLogFileName.isEmpty(), "blobLogFileName==\"\"");
    return false;
  }
  ODB_REQUIRE(!blobLogFileName.isEmpty(), "blobLogFileName!=\"\"");
  // The file is not opened with O_APPEND, so without the seek a later write would land at the old
  // offset, behind a gap of zeros.
  bool cut = ::lseek(fBlobLogFile, 0, SEEK_SET) == 0 && ::ftruncate(fBlobLogFile, 0) == 0;
#ifdef ODB_TEST_HOOKS
  if (cut && OdbThreadTransaction::failLogCut()) {
    errno = EIO;
    cut = false;
  }
#endif
  // The cut must be durable before a commit sets the blob-commit byte back to 1, or a recovery
  // could replay old records over committed blobs.
  if (!cut || ::fdatasync(fBlobLogFile) != 0) {
    const int error = errno;
    String::String message;
    message.format(0, "Cannot truncate blob log file %s, error message=%s", blobLogFileName.c_str(),
                   Win32Platform::lastErrorText(error).c_str());
    VTRACE(1, "%s", message.c_str());
    throw OdbBlobError(message.c_str());
  }
  return true;
}

}  // namespace Vexil::Odb

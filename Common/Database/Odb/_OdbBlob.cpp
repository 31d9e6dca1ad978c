/*
 * Moves blob bytes between blob files, object streams and other blobs, and ties each blob's
 * lifetime to the member that holds its id. OdbBlob::transfer looks at the thread's transfer mode
 * and lists, streams or copies the blob, or leaves it alone. The bytes pass through OdbBlobStream,
 * which keeps its own position instead of the descriptor's. A change takes a fixed order there:
 * the manager's modifyBlob records the old state, then the file changes, then the blob map's size
 * follows.
 */
#include "_OdbBlob.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "Platform/_platform.h"
#include "_Arena.h"
#include "_FaultHook.h"
#include "_OdbBlobManager.h"
#include "_OdbCriticalSection.h"
#include "_OdbEvents.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_debug.h"

#ifdef VEXIL_SERVER_BUILD
#include "_OdbServerTxn.h"
#endif

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

// 0x7FFFFFFF is the largest int, so a position within it survives the int that seek returns and
// setSize takes.
constexpr std::int64_t kMaxPosition = 0x7FFFFFFF;
constexpr int kChunk = 1024;

String::String withSystemText(const char* prefix, int error) {
  return String::String(prefix) + Win32Platform::lastErrorText(error);
}

// The system's text of an error, to stand inside a sentence.
std::string systemWords(int error) {
  std::string text = Win32Platform::lastErrorText(error).c_str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Streaming works only while the caller has a stream set in the thread's context; both pointers
// are required here before the two stream modes use them.
OdbObjectStream& threadStream() {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  ODB_REQUIRE(context->fStream != nullptr, "stream!=0");
  return *context->fStream;
}

// Sends a u32 size and then exactly that many bytes. A member without a blob goes out as size 0,
// so the receiver cannot tell it from an empty blob, and streamIn gives it a blob of its own.
void streamOut(const OdbBlob& source) {
  OdbObjectOutStream* out = threadStream().asOut();
  ODB_REQUIRE(out != nullptr, "stream!=0");
  if (!source.fid.allocated()) {
    out->writeU32(0);
    return;
  }
  OdbBlobStream in(source);
  const std::uint32_t size = source.getSize();
  out->writeU32(size);
  char buffer[kChunk];
  // A blob of 2500 bytes goes out in pieces of 1024, 1024 and 452. The loop counts what was really
  // read, so a shorter read only adds a round.
  for (std::uint32_t done = 0; done < size;) {
    const int want = int(std::min<std::uint32_t>(size - done, kChunk));
    const int got = in.read(buffer, want);
    // The receiver reads exactly `size` bytes: a short blob would shift
    // every field after it.
    if (got <= 0) {
      String::String message;
      message.format(0, "Cannot read blob %06X to stream: %s", unsigned(source.fid.toUInt()),
                     got < 0 ? Win32Platform::lastErrorText().c_str() : "file shorter than its size\n");
      VTRACE(1, "%s", message.c_str());
      throw OdbBlobError(message.c_str());
    }
    out->write(buffer, std::uint32_t(got));
    done += std::uint32_t(got);
  }
}

void streamIn(OdbBlob& destination) {
  OdbObjectInStream* in = threadStream().asIn();
  ODB_REQUIRE(in != nullptr, "stream!=0");
  if (!destination.fid.allocated()) destination.allocate();
  OdbBlobStream out(destination);
  const std::uint32_t size = in->readU32();
  // Tested before any content is read or written, because the size comes from the stream and
  // drives the loop below. The second limit keeps the later int(size) from turning negative.
  if (size > OdbStreamLimits::current().maxBlobSize || size > std::uint32_t(kMaxPosition))
    throw OdbStreamError("Invalid blob size in stream.");
  out.seek(0, 0);
  char buffer[kChunk];
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t n = std::min<std::uint32_t>(size - done, kChunk);
    in->read(buffer, n);
    out.writeExact(buffer, n);
    done += n;
  }
  // Cuts off what is left of longer old content: 3000 bytes read over a blob of 5000 leave a tail
  // of 2000 until this call. Where the blob grew, the writes have already raised its size and
  // nothing is left to do.
  out.setSize(int(size));
}

[[noreturn]] void duplicationFailed(const OdbBlob& destination, const OdbBlob& source, const String::String& error) {
  VTRACE(1, "Error duplicating blob %X to %X, error=%s", unsigned(destination.fid.toUInt()),
         unsigned(source.fid.toUInt()), error.c_str());
  throw OdbExceptionBase("Error duplicating blob.");
}

void copyBlob(OdbBlob& destination, const OdbBlob& source) {
  // Copying a blob onto itself would empty it at setSize(0) before the first read.
  if (&destination == &source) return;
  if (!destination.fid.allocated()) destination.allocate();
  OdbBlobStream out(destination);
  // Empties the destination before the source is looked at, so a source without a blob leaves an
  // empty blob and not the old content.
  out.setSize(0);
  if (!source.fid.allocated()) return;
  OdbBlobStream in(source);
  char buffer[kChunk];
  for (;;) {
    const int got = in.read(buffer, kChunk);
    // A failed read is no end of the source: the copy would be cut short.
    if (got < 0) duplicationFailed(destination, source, Win32Platform::lastErrorText());
    int written = 0;
    // Either kind of write failure ends in duplicationFailed, which throws the base
    // OdbExceptionBase. A handler that catches only OdbBlobError does not see it; the cause is
    // kept in the trace.
    try {
      written = out.write(buffer, got);
    } catch (const OdbBlobError& e) {
      duplicationFailed(destination, source, String::String(e.what()));
    }
    if (written < got) duplicationFailed(destination, source, Win32Platform::lastErrorText());
    // A source of 2048 bytes takes three rounds: 1024, 1024 and 0. The last writes nothing and
    // ends the loop.
    if (got < kChunk) break;
  }
}

}  // namespace

// ---- OdbBlob ----

OdbBlob::OdbBlob() {
  // The storage is found from the member's own address, so the object must already lie in storage
  // memory when this constructor runs.
  ODB_REQUIRE_MSG(storage() != nullptr, "OdbStorageImp::findStorage(this)", "OdbBlob: created blob not in OdbStorage");
  allocate();
}

OdbBlob::~OdbBlob() {
  // A prototype's member has no id and a member outside every storage has no manager, so neither
  // deletes anything. Errors stay inside because a destructor must not throw.
  if (!fid.allocated() || !storage()) return;
  try {
    manager().deleteBlob(fid);
  } catch (const std::exception& e) {
    // The error handler has seen it; the blob stays (nothing was entered
    // for the commit to free).
    VTRACE(1, "BLB: can't delete blob %06X: %s", unsigned(fid.toUInt()), e.what());
  }
}

OdbStorage* OdbBlob::storage() const { return StorageMap::findStorage(this); }

OdbBlobManager& OdbBlob::manager() const {
  OdbStorage* s = storage();
  ODB_REQUIRE_MSG(s != nullptr, "OdbStorageImp::findStorage(this)", "OdbBlob: blob not in OdbStorage");
  OdbBlobManager* m = s->imp()->blobManager();
  ODB_REQUIRE(m != nullptr, "blobManager!=0");
  return *m;
}

void OdbBlob::allocate() {
  // Taking a second id would overwrite the first and leave its blob with no member to delete it.
  ODB_REQUIRE(!fid.allocated(), "!fid.allocated()");
  fid = manager().allocBlobId();
}

std::uint32_t OdbBlob::getSize() const { return manager().getBlobSize(fid); }

String::String OdbBlob::getFileName() const { return manager().blobFileName(fid); }

// The mode decides which side is touched: listing and streaming out only read the source,
// streaming in only fills the destination, and copying uses both.
void OdbBlob::transfer(OdbBlob& destination, const OdbBlob& source) {
  switch (transferMode()) {
    case tmEnumBlobs: {
      // The cast is unchecked: whoever sets tmEnumBlobs must put an OdbBlobIdList into fModeData.
      // Members without a blob add their all-zero id too.
      auto* list = static_cast<OdbBlobIdList*>(odbThreadContext()->fModeData);
      ODB_REQUIRE(list != nullptr, "list!=0");
      list->pushBack(source.fid);
      return;
    }
    case tmStreamOut:
      streamOut(source);
      return;
    case tmStreamIn:
      streamIn(destination);
      return;
    case tmCopy:
    case tmCopyMapped:
      copyBlob(destination, source);
      return;
    // The member keeps its own id here, and no blob bytes are moved.
    case tmApplyBody:
#ifdef VEXIL_SERVER_BUILD
      // An undo image gives the object back the blob it held.
      if (restoringTransactionImage()) destination.fid = source.fid;
#endif
      return;
    case tmEnumIds:
    case tmEnumRawData:
    case tmStreamOutNoBlobs:
    case tmStreamInNoBlobs:
      return;
    default:
      Transfer::failMode(__FILE__, __LINE__);
  }
}

// ---- OdbBlobStream ----

#ifdef ODB_TEST_HOOKS
namespace {
std::atomic<int> gFailBlobWrites{0};
}  // namespace

void OdbBlobStream::setFailWrites(int error) noexcept { gFailBlobWrites.store(error); }
#endif

OdbBlobStream::OdbBlobStream(OdbBlob& blob) : fBlob(&blob) { open(true); }

OdbBlobStream::OdbBlobStream(const OdbBlob& blob) : fBlob(&blob) { open(false); }

OdbBlobStream::~OdbBlobStream() { BlobFiles::closeFile(fFile); }

// Throws only while no descriptor is held, which matters because the destructor does not run after
// a constructor throws.
void OdbBlobStream::open(bool writable) {
  OdbBlobManager& manager = fBlob->manager();
  const String::String name = manager.blobFileName(fBlob->fid);
#ifdef VEXIL_SERVER_BUILD
  // O_DSYNC makes each write return only once its data is durable, so this build needs no sync
  // pass over changed blobs at commit.
  const int flags = writable ? O_RDWR | O_DSYNC : O_RDONLY;
#else
  // Not written through: the commit syncs each blob file its transaction
  // changed once, before its data commit (the blob log holds the
  // before-images until then).
  const int flags = writable ? O_RDWR : O_RDONLY;
#endif
  fFile = BlobFiles::openFile(name.c_str(), flags);
  // The first try goes without O_CREAT so that the folder is synced only when a new file really
  // entered it. A read-only open creates a missing file as well.
  if (fFile < 0 && errno == ENOENT) {
    fFile = BlobFiles::openFile(name.c_str(), flags | O_CREAT);
    if (fFile >= 0) BlobFiles::syncFolder(manager.blobDirName(fBlob->fid.dir1, fBlob->fid.dir2));
  }
  if (fFile >= 0) return;
  // Saved at once, since the calls below may change errno before the message is built.
  const int error = errno;
  if (writable) manager.storage().noteWriteFailure(error);
  String::String message;
  message.format(0, "Cannot open blob file %s (%s)", name.c_str(), systemWords(error).c_str());
  VTRACE(1, "%s", message.c_str());
  // On answer 1 the stream exists without a file: isValid() is false, read and seek return -1 with
  // EBADF, and write and setSize throw.
  if (manager.storage().raiseError(ODB_ERR_BLOB, message.c_str()) == 1) return;
  throw OdbBlobError(message.c_str());
}

int OdbBlobStream::read(void* buffer, int count) {
  if (fFile < 0) {
    errno = EBADF;
    return -1;
  }
  if (count <= 0) return 0;
  // The kernel does not fault for a read into a protected storage page.
  prefaultForWrite(buffer, std::size_t(count));
  ssize_t r;
  do {
    r = ::pread(fFile, buffer, std::size_t(count), off_t(fPos));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  fPos += r;
  return int(r);
}

// Moves only the stream's position; the file does not grow when the target lies past its end. In a
// file of 100 bytes, offset -4 from origin 2 gives 96. A refused seek leaves the old position.
int OdbBlobStream::seek(int offset, int origin) {
  if (fFile < 0) {
    errno = EBADF;
    return -1;
  }
  std::int64_t base = 0;
  if (origin == 1) {
    base = fPos;
  } else if (origin == 2) {
    base = BlobFiles::fileSize(fFile);
    if (base < 0) return -1;
  }
  // Added in 64 bits, so a large base plus a large offset reaches the range checks without
  // wrapping.
  const std::int64_t target = base + offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  if (target > kMaxPosition) throw OdbBlobError(withSystemText("OdbBlobStream::seek error: ", EFBIG).c_str());
  fPos = target;
  return int(fPos);
}

int OdbBlobStream::write(const void* data, int count) {
  if (count <= 0) return 0;
  if (fFile < 0) throw OdbBlobError(withSystemText("OdbBlobStream::write error: ", EBADF).c_str());
  const std::int64_t pos = fPos;
  if (pos + count > kMaxPosition) throw OdbBlobError(withSystemText("OdbBlobStream::write error: ", EFBIG).c_str());
  OdbBlobManager& manager = fBlob->manager();
  // The server build holds the blob's storage section for the whole write.
  ODB_CSO_BLOCK(manager.storage().facade()->lock());
  // Has to come before the first pwrite: once the old bytes are overwritten there is nothing left
  // to log. If it throws, the file has not been touched.
  manager.modifyBlob(fBlob->fid, std::uint32_t(pos), std::uint32_t(count));
  const char* p = static_cast<const char*>(data);
  std::int64_t written = 0;
#ifdef ODB_TEST_HOOKS
  if (const int error = gFailBlobWrites.load())
    throw OdbBlobError(withSystemText("OdbBlobStream::write error: ", error).c_str());
#endif
  // pwrite may take only part of the bytes, so each round goes on after the last one written. A
  // result of 0 is treated as a full disk, which also keeps the loop from spinning.
  while (written < count) {
    const ssize_t w = ::pwrite(fFile, p + written, std::size_t(count - written), off_t(pos + written));
    if (w > 0) {
      written += w;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    const int error = w < 0 ? errno : ENOSPC;
    manager.storage().noteWriteFailure(error);
    throw OdbBlobError(withSystemText("OdbBlobStream::write error: ", error).c_str());
  }
  // The size only ever grows here. In a blob of 5000 bytes, 100 bytes written at 1000 leave it at
  // 5000, while 100 at 4950 raise it to 5050.
  if (manager.getBlobSize(fBlob->fid) < std::uint64_t(pos + written))
    manager.setBlobSize(fBlob->fid, std::uint32_t(pos + written));
  fPos = pos + written;
  return int(written);
}

void OdbBlobStream::setSize(int newSize) {
  if (fFile < 0) throw OdbBlobError(withSystemText("OdbBlobStream::setSize error: ", EBADF).c_str());
  if (newSize < 0) throw OdbBlobError(withSystemText("OdbBlobStream::setSize error: ", EINVAL).c_str());
  OdbBlobManager& manager = fBlob->manager();
  const std::uint32_t oldSize = manager.getBlobSize(fBlob->fid);
  ODB_REQUIRE(std::int64_t(oldSize) == BlobFiles::fileSize(fFile), "oldSize == (uint32)GetFileSize(file,0)");
  const std::uint32_t size = std::uint32_t(newSize);
  if (size == oldSize) return;
  // Shrinking from 5000 to 3000 announces the 2000 bytes from 3000 on as lost. Growing passes a
  // count of 0, since no old byte changes and only the old size is needed for an undo.
  manager.modifyBlob(fBlob->fid, size, size < oldSize ? oldSize - size : 0);
  // The map follows the file only when the file changed: a size the map
  // and the file disagree on would stop every later resize.
  if (::ftruncate(fFile, off_t(size)) != 0 || ::fdatasync(fFile) != 0) {
    const int error = errno;
    manager.storage().noteWriteFailure(error);
    String::String message = withSystemText("OdbBlobStream::setSize error: ", error);
    VTRACE(1, "%s", message.c_str());
    throw OdbBlobError(message.c_str());
  }
  // The position ends at the new end, so a reader must seek first. When the size was already
  // right, the early return leaves the position where it was.
  fPos = size;
  manager.setBlobSize(fBlob->fid, size);
}

}  // namespace Vexil::Odb

// The client build of synchronised blobs: the field transfer that sends only
// changed pieces and applies received ones without marks, copies, and the
// conversion of version-0 objects that held a plain blob.
#ifndef VEXIL_SERVER_BUILD

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "Platform/_platform.h"
#include "_OdbContext.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"
#include "_SyncBlobTransfer.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync {

using Odb::OdbObject;
using SyncBlobFormat::MAX_DATA_SIZE;

namespace {

constexpr std::uint32_t kCopyChunk = 1024;
constexpr std::uint32_t kUpgradeChunk = 8192;

std::atomic<std::uint64_t> piecesReceived{0};

}  // namespace

namespace SyncBlobTransfer {

// Mode 3: data size, the changed pieces (offset, length, bytes), 0 and 0;
// then the marks are cleared inside the caller's transaction, so a rollback
// of it brings them back.
void streamOutPieces(const SyncBlob& source) {
  Odb::OdbObjectOutStream& out = outStream();
  const Odb::OdbBlobId id = source.getBlob().getId();
  SYBLB_TRACE(1, "SYBLB: StreamOut blob id=%06X", unsigned(id.toUInt()));
  if (!id.allocated()) {
    writeNoContent(out);
    return;
  }
  SyncBlobStream stream(&source);
  out.writeU32(std::uint32_t(stream.getSize()));
  SyncBlobStream::FindModifiedPiece piece;
  writePieces(out, stream, piece, stream.findFirstModifiedPiece(piece));
  stream.resetAllModified();
  stream.beforeCommit();
}

// Mode 6: the pieces come from the peer. Sizes and offsets are checked in 64
// bits before a byte of the blob is written; applied pieces set no marks.
void streamInPieces(SyncBlob& target) {
  ReceivedPieces pieces(inStream(), MAX_DATA_SIZE);
  Odb::OdbBlob& blob = target.getBlob();
  if (!blob.getId().allocated()) blob.allocate();
  SYBLB_TRACE(1, "SYBLB: StreamIn blob id=%06X", unsigned(blob.getId().toUInt()));
  SyncBlobStream stream(&target);
  piecesReceived.fetch_add(pieces.copyInto(stream, &SyncBlobStream::writeInt), std::memory_order_relaxed);
  stream.chsizeInt(pieces.dataSize());
  stream.beforeCommit();
}

// Modes 8 and 9: the whole content, every block of the copy marked.
void copyContent(SyncBlob& target, const SyncBlob& source) {
  if (&target == &source) return;
  Odb::OdbBlob& blob = target.getBlob();
  if (!blob.getId().allocated()) blob.allocate();
  SyncBlobStream out(&target);
  out.chsize(0);
  if (source.getBlob().getId().allocated()) {
    SyncBlobStream in(&source);
    char buffer[kCopyChunk];
    for (;;) {
      const std::uint32_t got = in._read(buffer, kCopyChunk);
      const std::uint32_t put = got ? out._write(buffer, got) : 0;
      if (put < got) {
        String::String text;
        text.format(0, "Error duplicating blob %X to %X, error=%s", unsigned(source.getBlob().getId().toUInt()),
                    unsigned(blob.getId().toUInt()), Platforms::Win32Platform::lastErrorText().c_str());
        throw Odb::OdbExceptionBase(text.c_str());
      }
      if (got < kCopyChunk) break;
    }
  }
  out.beforeCommit();
}

std::uint64_t receivedPieceCount() { return piecesReceived.load(std::memory_order_relaxed); }

}  // namespace SyncBlobTransfer

namespace {

// A private temporary file (mkstemp, mode 0600) that is gone whatever
// happens: its name leaves the folder at once, the descriptor closes with
// the object.
class PrivateTempFile {
public:
  PrivateTempFile() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    fName = dir + "syblbXXXXXX";
    fFd = ::mkostemp(fName.data(), O_CLOEXEC);
    if (fFd < 0) fail("Cannot create temporary file ");
    ::unlink(fName.c_str());
  }
  ~PrivateTempFile() {
    if (fFd >= 0) ::close(fFd);
  }
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;

  void writeAll(const char* data, std::uint32_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fFd, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fail("Cannot write temporary file ");
      data += w;
      n -= std::uint32_t(w);
    }
  }
  void readAll(char* data, std::uint32_t n) {
    while (n > 0) {
      const ssize_t r = ::read(fFd, data, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) fail("Cannot read temporary file ");
      data += r;
      n -= std::uint32_t(r);
    }
  }
  void rewind() {
    if (::lseek(fFd, 0, SEEK_SET) != 0) fail("Cannot read temporary file ");
  }

private:
  [[noreturn]] void fail(const char* what) {
    const int error = errno ? errno : EIO;
    String::String text;
    text.format(0, "%s%s: %s", what, fName.c_str(), Platforms::Win32Platform::lastErrorText(error).c_str());
    SYBLB_TRACE(1, "SYBLB: %s", text.c_str());
    throw Odb::OdbExceptionBase(text.c_str());
  }

  std::string fName;
  int fFd = -1;
};

}  // namespace

void SyncBlob::postUpgrade(OdbObject* object, std::uint32_t oldVersion) {
  if (oldVersion != 0) return;
  auto* self = static_cast<SyncBlob*>(object);
  Odb::OdbBlob& blob = self->fBlob;
  SYBLB_TRACE(2, "SYBLB: post upgrade SyncBlob %06X", unsigned(blob.getId().toUInt()));
  if (!blob.getId().allocated()) return;
  PrivateTempFile temp;
  char buffer[kUpgradeChunk];
  const std::uint32_t size = blob.getSize();
  {
    Odb::OdbBlobStream plain(blob);
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t n = std::min(size - done, kUpgradeChunk);
      plain.readExact(buffer, n);
      temp.writeAll(buffer, n);
      done += n;
    }
    plain.setSize(0);
  }
  temp.rewind();
  SyncBlobStream stream(self);
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t n = std::min(size - done, kUpgradeChunk);
    temp.readAll(buffer, n);
    stream.writeExact(buffer, n);
    done += n;
  }
  stream.beforeCommit();
}

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD

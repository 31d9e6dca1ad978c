// The piece list of a synchronised blob's transfer, the same in both builds:
// what each build sends or applies differs, the bytes on the wire do not.
#include <algorithm>

#include "_OdbContext.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobTransfer.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync::SyncBlobTransfer {

namespace {

constexpr std::uint32_t kPieceChunk = 4096;

// The stream belongs to the calling thread's context, so a transfer works only on a thread that
// has one set. outStream and inStream then also refuse a stream of the wrong direction.
Odb::OdbObjectStream& threadStream() {
  Odb::OdbThreadContext* context = Odb::odbThreadContext();
  SYNC_REQUIRE(context != nullptr && context->fStream != nullptr, "stream!=0");
  return *context->fStream;
}

[[noreturn]] void brokenPieces(const char* what) {
  String::String text;
  text.format(0, "SyncBlob: received pieces are broken: %s", what);
  SYBLB_TRACE(1, "SYBLB: %s", text.c_str());
  throw SyncBlobError(text.c_str());
}

}  // namespace

Odb::OdbObjectOutStream& outStream() {
  Odb::OdbObjectOutStream* out = threadStream().asOut();
  SYNC_REQUIRE(out != nullptr, "stream!=0");
  return *out;
}

Odb::OdbObjectInStream& inStream() {
  Odb::OdbObjectInStream* in = threadStream().asIn();
  SYNC_REQUIRE(in != nullptr, "stream!=0");
  return *in;
}

void writeNoContent(Odb::OdbObjectOutStream& out) {
  out.writeU32(0);
  out.writeU32(0);
  out.writeU32(0);
}

void writePieces(Odb::OdbObjectOutStream& out, SyncBlobStream& stream, SyncBlobStream::FindModifiedPiece& piece,
                 bool found) {
  char buffer[kPieceChunk];
  for (; found; found = stream.findNextModifiedPiece(piece)) {
    const std::uint32_t pos = piece.pos();
    const std::uint32_t size = piece.size();
    // A size of 0 must not go out: the receiver reads it as the end mark and rejects the list when
    // the position beside it is not 0.
    if (size == 0) continue;
    SYBLB_TRACE(2, "SYBLB: StreamOut pos=%d size=%d", int(pos), int(size));
    out.writeU32(pos);
    out.writeU32(size);
    stream.seekData(pos, 0);
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t n = std::min(size - done, kPieceChunk);
      stream.readExact(buffer, n);
      out.write(buffer, n);
      done += n;
    }
  }
  out.writeU32(0);
  out.writeU32(0);
}

ReceivedPieces::ReceivedPieces(Odb::OdbObjectInStream& in, std::uint32_t maxDataSize) : fIn(in) {
  fTotal = fIn.readU32();
  // Checked before the first place is read, because readPlace measures each piece against this
  // total.
  if (fTotal > maxDataSize || fTotal > Odb::OdbStreamLimits::current().maxBlobSize) brokenPieces("data size");
  readPlace();
}

void ReceivedPieces::readPlace() {
  fPos = fIn.readU32();
  fSize = fIn.readU32();
  // Added in 64 bits: position 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass as lying
  // inside the blob.
  if (fSize != 0 && std::uint64_t(fPos) + fSize > fTotal) brokenPieces("a piece lies beyond the data size");
  if (fSize == 0 && fPos != 0) brokenPieces("end mark");
}

// Passes the bytes on in chunks of at most 4096 and returns the number of pieces. The blob's final
// size is not set here; the callers do that afterwards from dataSize().
std::uint32_t ReceivedPieces::copyInto(SyncBlobStream& stream, Write write) {
  char buffer[kPieceChunk];
  std::uint32_t pieces = 0;
  while (fSize != 0) {
    SYBLB_TRACE(2, "SYBLB: StreamIn pos=%d size=%d", int(fPos), int(fSize));
    ++pieces;
    stream.seekData(fPos, 0);
    while (fSize != 0) {
      const std::uint32_t n = std::min(fSize, kPieceChunk);
      fIn.read(buffer, n);
      // Counted as read before the write, which may fail.
      fPos += n;
      fSize -= n;
      if ((stream.*write)(buffer, n) != n) throw SyncBlobError("Can't write file");
    }
    readPlace();
  }
  return pieces;
}

// Goes on from the byte where copyInto stopped, even inside a piece: if the second chunk of a
// 10000-byte piece fails to be written, fSize is 1808 and those bytes are read first. Later places
// are still checked, so a broken list throws here too. After the end mark fSize is 0 and nothing
// is read.
void ReceivedPieces::skipRest() {
  char buffer[kPieceChunk];
  while (fSize != 0) {
    while (fSize != 0) {
      const std::uint32_t n = std::min(fSize, kPieceChunk);
      fIn.read(buffer, n);
      fPos += n;
      fSize -= n;
    }
    readPlace();
  }
}

}  // namespace Vexil::Sync::SyncBlobTransfer

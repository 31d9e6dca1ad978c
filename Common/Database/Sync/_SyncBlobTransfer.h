// The build-specific halves of a synchronised blob's field transfer: the
// client sends and applies marked pieces, the server stamped ones. The
// dispatch on the transfer mode (SyncBlob::operator=) is shared.
#pragma once

#include <cstdint>

#include "_SyncBlobStream.h"

namespace Vexil::Odb {
class OdbObjectInStream;
class OdbObjectOutStream;
}  // namespace Vexil::Odb

namespace Vexil::Sync {

class SyncBlob;

namespace SyncBlobTransfer {

// Stream-out: data size, the pieces the peer lacks, then 0 and 0.
void streamOutPieces(const SyncBlob& source);
// Stream-in: the peer's pieces, checked before a byte of the blob is written.
void streamInPieces(SyncBlob& target);
// Copies: the whole content.
void copyContent(SyncBlob& target, const SyncBlob& source);

// The piece list both builds speak. The thread's object stream carries it.
Odb::OdbObjectOutStream& outStream();
Odb::OdbObjectInStream& inStream();
// A blob without content: data size 0 and the end mark.
void writeNoContent(Odb::OdbObjectOutStream& out);
// Each non-empty piece from `found` on (offset, length, bytes), then the end mark.
void writePieces(Odb::OdbObjectOutStream& out, SyncBlobStream& stream, SyncBlobStream::FindModifiedPiece& piece,
                 bool found);

// A received piece list: its data size and every piece's place are checked
// in 64 bits before a byte of it is written (SyncBlobError when broken).
class ReceivedPieces {
public:
  // Reads the data size and the first piece's place.
  ReceivedPieces(Odb::OdbObjectInStream& in, std::uint32_t maxDataSize);
  std::uint32_t dataSize() const { return fTotal; }
  // Writes every piece into the stream through `write`; the number of pieces.
  using Write = std::uint32_t (SyncBlobStream::*)(const void* buffer, std::uint32_t size);
  std::uint32_t copyInto(SyncBlobStream& stream, Write write);
  // Reads what copyInto has not, to the end mark, and drops it: a write
  // that failed leaves the stream where the sender's next field begins.
  void skipRest();

private:
  void readPlace();

  Odb::OdbObjectInStream& fIn;
  std::uint32_t fTotal = 0;
  std::uint32_t fPos = 0;
  std::uint32_t fSize = 0;
};

// The pieces stream-in has applied in this process (client build): how
// much of a fetch travelled piecewise.
std::uint64_t receivedPieceCount();

}  // namespace SyncBlobTransfer
}  // namespace Vexil::Sync

// The build-specific halves of a synchronised blob's field transfer: the
// client sends and applies marked pieces, the server stamped ones. The
// dispatch on the transfer mode (SyncBlob::operator=) is shared.
#pragma once

#include <cstdint>

namespace Vexil::Sync {

class SyncBlob;

namespace SyncBlobTransfer {

// Stream-out: data size, the pieces the peer lacks, then 0 and 0.
void streamOutPieces(const SyncBlob& source);
// Stream-in: the peer's pieces, checked before a byte of the blob is written.
void streamInPieces(SyncBlob& target);
// Copies: the whole content.
void copyContent(SyncBlob& target, const SyncBlob& source);

// The pieces stream-in has applied in this process (client build): how
// much of a fetch travelled piecewise.
std::uint64_t receivedPieceCount();

}  // namespace SyncBlobTransfer
}  // namespace Vexil::Sync

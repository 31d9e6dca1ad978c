// The server build of synchronised blobs: the field transfer over the
// server's stamped layout (a client gets the pieces changed since its stamp,
// or everything when it never held the group) and the conversion of
// version-0 objects that held a plain blob.
#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <vector>

#include "_OdbContext.h"
#include "_OdbStorage.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobServerLayout.h"
#include "_SyncBlobStream.h"
#include "_SyncBlobTransfer.h"
#include "_SyncRequire.h"
#include "_SyncServerMngr.h"
#include "_debug.h"

namespace Vexil::Sync {

using Odb::OdbObject;

namespace {

constexpr std::uint32_t kPieceChunk = 4096;

}  // namespace

namespace SyncBlobTransfer {

// Mode 3: data size, the pieces (offset, length, bytes), 0 and 0.
void streamOutPieces(const SyncBlob& source) {
  Odb::OdbObjectOutStream& out = outStream();
  const Odb::OdbBlobId id = source.getBlob().getId();
  SYBLB_TRACE(1, "SYBLB: StreamOut blob id=%06X", unsigned(id.toUInt()));
  if (!id.allocated()) {
    writeNoContent(out);
    return;
  }
  SyncBlobStream stream(&source);
  SyncBlobStream::FindModifiedPiece piece;
  const SyncSessionContext* session = SyncServerManager::instance().sessionContext();
  bool found;
  if (!session || session->isFullGroup(source.groupId()))
    found = stream.getFull(piece);
  else
    found = stream.findFirstModifiedPiece(piece, session->clientTimeStamp, session->skipTimeStamps);
  out.writeU32(piece.dataSize);
  writePieces(out, stream, piece, found);
}

// Mode 6: pieces from a client; checked before a byte is written. They are
// changes of this transaction and get its stamp at commit. When the
// storage's files can no longer be written (a full disk), the rest of the
// pieces is read and dropped: the put reads on to its end and answers why
// it cannot be saved, in place of a connection cut mid-request.
void streamInPieces(SyncBlob& target) {
  ReceivedPieces pieces(inStream(), ServerBlobLayout::kMaxDataSize);
  try {
    SyncBlobStream stream(&target);
    pieces.copyInto(stream, &SyncBlobStream::_write);
    stream.chsize(pieces.dataSize());
  } catch (const Exceptions::ExceptionBase&) {
    const Odb::OdbStorage* storage = target.storage();
    if (!storage || !storage->writeFailure()) throw;
    SYBLB_TRACE(1, "SYBLB: blob %X not written (the disk failed); the rest of its pieces is dropped",
                unsigned(target.getId()));
    pieces.skipRest();
  }
}

// Modes 8 and 9: the whole content.
void copyContent(SyncBlob& target, const SyncBlob& source) {
  if (&target == &source) return;
  SyncBlobStream out(&target);
  out.chsize(0);
  if (!source.getBlob().getId().allocated()) return;
  SyncBlobStream in(&source);
  char buffer[kPieceChunk];
  for (;;) {
    const std::uint32_t got = in._read(buffer, kPieceChunk);
    if (got && out._write(buffer, got) != got) throw SyncBlobError("Can't write file");
    if (got < kPieceChunk) break;
  }
}

}  // namespace SyncBlobTransfer

// Version 0 held a plain blob: its bytes are rewritten in the stamped layout.
void SyncBlob::postUpgrade(OdbObject* object, std::uint32_t oldVersion) {
  if (oldVersion != 0) return;
  auto* self = static_cast<SyncBlob*>(object);
  Odb::OdbBlob& blob = self->fBlob;
  if (!blob.getId().allocated()) return;
  const std::uint32_t size = std::min<std::uint32_t>(blob.getSize(), ServerBlobLayout::kMaxDataSize);
  std::vector<char> content(size);
  {
    Odb::OdbBlobStream plain(blob);
    if (size) plain.readExact(content.data(), size);
    plain.setSize(0);
  }
  SyncBlobStream stream(self);
  if (size) stream.writeExact(content.data(), size);
  stream.beforeCommit();
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

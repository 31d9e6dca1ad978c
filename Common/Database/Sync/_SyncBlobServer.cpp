// The server build of synchronised blobs: the field transfer over the
// server's stamped layout (a client gets the pieces changed since its stamp,
// or everything when it never held the group) and the conversion of
// version-0 objects that held a plain blob.
#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <vector>

#include "_OdbContext.h"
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

#define SYBLB_TRACE(level, ...) VTRACE_GROUP(syncBlobTraceGroup(), level, __VA_ARGS__)

namespace Vexil::Sync {

using Odb::OdbObject;

namespace {

constexpr std::uint32_t kPieceChunk = 4096;

Odb::OdbObjectStream& threadStream() {
  Odb::OdbThreadContext* context = Odb::odbThreadContext();
  SYNC_REQUIRE(context != nullptr && context->fStream != nullptr, "stream!=0");
  return *context->fStream;
}

}  // namespace

namespace SyncBlobTransfer {

// Mode 3: data size, the pieces (offset, length, bytes), 0 and 0.
void streamOutPieces(const SyncBlob& source) {
  Odb::OdbObjectOutStream* out = threadStream().asOut();
  SYNC_REQUIRE(out != nullptr, "stream!=0");
  const Odb::OdbBlobId id = source.getBlob().getId();
  SYBLB_TRACE(1, "SYBLB: StreamOut blob id=%06X", unsigned(id.toUInt()));
  if (!id.allocated()) {
    out->writeU32(0);
    out->writeU32(0);
    out->writeU32(0);
    return;
  }
  SyncBlobStream stream(&source);
  SyncBlobStream::FindModifiedPiece piece;
  const SyncSessionContext* session = SyncServerManager::instance().sessionContext();
  bool found;
  if (!session || session->fullGroupId == source.groupId())
    found = stream.getFull(piece);
  else
    found = stream.findFirstModifiedPiece(piece, session->clientTimeStamp, session->skipTimeStamps);
  out->writeU32(piece.dataSize);
  char buffer[kPieceChunk];
  for (; found; found = stream.findNextModifiedPiece(piece)) {
    const std::uint32_t pos = piece.pos();
    const std::uint32_t size = piece.size();
    if (size == 0) continue;
    SYBLB_TRACE(2, "SYBLB: StreamOut pos=%d size=%d", int(pos), int(size));
    out->writeU32(pos);
    out->writeU32(size);
    stream.seekData(pos, 0);
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t n = std::min(size - done, kPieceChunk);
      stream.readExact(buffer, n);
      out->write(buffer, n);
      done += n;
    }
  }
  out->writeU32(0);
  out->writeU32(0);
}

[[noreturn]] void brokenPieces(const char* what) {
  String::String text;
  text.format(0, "SyncBlob: received pieces are broken: %s", what);
  SYBLB_TRACE(1, "SYBLB: %s", text.c_str());
  throw SyncBlobError(text.c_str());
}

// Mode 6: pieces from a client; checked before a byte is written. They are
// changes of this transaction and get its stamp at commit.
void streamInPieces(SyncBlob& target) {
  Odb::OdbObjectInStream* in = threadStream().asIn();
  SYNC_REQUIRE(in != nullptr, "stream!=0");
  const std::uint32_t total = in->readU32();
  if (total > ServerBlobLayout::kMaxDataSize || total > Odb::OdbStreamLimits::current().maxBlobSize)
    brokenPieces("data size");
  std::uint32_t pos = in->readU32();
  std::uint32_t size = in->readU32();
  const auto checkPiece = [&] {
    if (size != 0 && std::uint64_t(pos) + size > total) brokenPieces("a piece lies beyond the data size");
    if (size == 0 && pos != 0) brokenPieces("end mark");
  };
  checkPiece();
  SyncBlobStream stream(&target);
  char buffer[kPieceChunk];
  while (size != 0) {
    stream.seekData(pos, 0);
    for (std::uint32_t done = 0; done < size;) {
      const std::uint32_t n = std::min(size - done, kPieceChunk);
      in->read(buffer, n);
      if (stream._write(buffer, n) != n) throw SyncBlobError("Can't write file");
      done += n;
    }
    pos = in->readU32();
    size = in->readU32();
    checkPiece();
  }
  stream.chsize(total);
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

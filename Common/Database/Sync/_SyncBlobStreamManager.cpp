// The per-storage table of the shared state of synchronised blobs with open
// streams (client build).
#ifndef VEXIL_SERVER_BUILD

#include "_OdbStorage.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncBlobStream.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync {

SyncBlobStreamManager::~SyncBlobStreamManager() {
  for (const auto& entry : fInfos) delete entry.value;
  fInfos.clear();
}

SyncBlobInfo* SyncBlobStreamManager::getBlobInfo(SyncBlob* syncBlob) {
  const Odb::OdbBlobId id = syncBlob->getBlob().getId();
  SyncBlobInfo* info = nullptr;
  if (fInfos.find(id.toUInt(), info)) {
    SYBLB_TRACE(2, "SYBLB: found SyncBlobInfo=%p for blob=%06X refCount=%d", static_cast<void*>(info),
                unsigned(id.toUInt()), int(info->refCount));
  } else {
    auto made = std::make_unique<SyncBlobInfo>();
    made->stream = std::make_unique<Odb::OdbBlobStream>(syncBlob->getBlob());
    // The error handler may have let an open failure pass.
    if (!made->stream->isValid()) throw SyncBlobInvalid("SyncBlob. Invalid blob stream.");
    made->syncBlob = syncBlob;
    made->blobId = id;
    Odb::OdbThreadAtStorage* tas = syncBlob->storage()->threadAtStorage();
    made->tsn = tas ? tas->tsn() : 0;
    info = made.release();
    fInfos.insert(id.toUInt(), info);
    SYBLB_TRACE(2, "SYBLB: new SyncBlobInfo=%p, blob=%06X", static_cast<void*>(info), unsigned(id.toUInt()));
  }
  ++info->refCount;
  return info;
}

void SyncBlobStreamManager::freeBlobInfo(SyncBlobInfo* info) {
  SYNC_REQUIRE(info != nullptr && info->refCount > 0, "blobInfo->refCount>0");
  const std::uint32_t key = info->blobId.toUInt();
  if (--info->refCount > 0) {
    SYBLB_TRACE(2, "SYBLB: freeBlobInfo syncBlobInfo=%p id=%06X referenceCount=%d", static_cast<void*>(info),
                unsigned(key), int(info->refCount));
    return;
  }
  SYBLB_TRACE(2, "SYBLB: freeBlobInfo syncBlobInfo=%p id=%06X DELETING", static_cast<void*>(info), unsigned(key));
  // A rollback may have taken this info out already and a newer one of the
  // same blob may stand in its place.
  SyncBlobInfo* held = nullptr;
  if (fInfos.find(key, held) && held == info) fInfos.remove(key);
  delete info;
}

bool SyncBlobStreamManager::removeBlobInfo(Odb::OdbBlobId id) {
  SyncBlobInfo* info = nullptr;
  if (!fInfos.find(id.toUInt(), info)) return false;
  info->stream.reset();
  return fInfos.remove(id.toUInt());
}

SyncBlobInfo* SyncBlobStreamManager::findInfo(Odb::OdbBlobId id) const {
  SyncBlobInfo* info = nullptr;
  return fInfos.find(id.toUInt(), info) ? info : nullptr;
}

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD

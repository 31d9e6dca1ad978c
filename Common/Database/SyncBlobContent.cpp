#include "SyncBlobContent.h"

#include "_SyncBlobStream.h"

// Both builds have a synchronised blob stream (the server's keeps per-block
// stamps instead of change marks).
std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(Vexil::Sync::SyncBlob* blob) {
  return std::make_unique<Vexil::Sync::SyncBlobStream>(blob);
}

std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(const Vexil::Sync::SyncBlob* blob) {
  return std::make_unique<Vexil::Sync::SyncBlobStream>(blob);
}

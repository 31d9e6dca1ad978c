#include "SyncBlobContent.h"

#include "_exceptions.h"

#ifndef VEXIL_SERVER_BUILD

#include "_SyncBlobStream.h"

std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(Vexil::Sync::SyncBlob* blob) {
  return std::make_unique<Vexil::Sync::SyncBlobStream>(blob);
}

std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(const Vexil::Sync::SyncBlob* blob) {
  return std::make_unique<Vexil::Sync::SyncBlobStream>(blob);
}

#else

namespace {
[[noreturn]] void refuse() {
  throw Vexil::Exceptions::ExceptionBase("synchronised blob content is not available in the server build");
}
}  // namespace

std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(Vexil::Sync::SyncBlob*) { refuse(); }
std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(const Vexil::Sync::SyncBlob*) { refuse(); }

#endif

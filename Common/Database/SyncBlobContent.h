// A stream over the content of a synchronised blob, for the model classes
// that write archives into one (templates, log chunks), in either build.
#pragma once

#include <memory>

#include "_streams.h"

namespace Vexil::Sync {
class SyncBlob;
}

std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(Vexil::Sync::SyncBlob* blob);
std::unique_ptr<Vexil::Streams::SizedStream> openSyncBlobContent(const Vexil::Sync::SyncBlob* blob);

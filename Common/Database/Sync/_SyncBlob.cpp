// What both builds share of synchronised blobs: registration, construction,
// the exceptions and the field visitors.
#include "_SyncBlob.h"

#include "_debug.h"

namespace Vexil::Sync {

using Odb::OdbObject;

ODB_REGISTER_CLASS_EX(SyncBlob, "SyncBlob", "SyncObject", 1, nullptr, &SyncBlob::postUpgrade,
                      Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)

Debug::DbgGroupRegister& syncBlobTraceGroup() {
  static Debug::DbgGroupRegister group("Common/Database/Sync/_SyncBlob", 0);
  return group;
}

namespace {
// Registered at start-up, so operators can set its level before any blob is
// touched.
[[maybe_unused]] Debug::DbgGroupRegister& registeredGroup = syncBlobTraceGroup();
}  // namespace

SyncBlobError::SyncBlobError(const char* message) : OdbExceptionBase(message) {}
SyncBlobError::SyncBlobError(const SyncBlobError& other) = default;
SyncBlobError::~SyncBlobError() = default;

SyncBlobInvalid::SyncBlobInvalid(const char* message) : SyncBlobError(message) {}
SyncBlobInvalid::SyncBlobInvalid(const SyncBlobInvalid& other) = default;
SyncBlobInvalid::~SyncBlobInvalid() = default;

SyncBlob::SyncBlob() = default;

SyncBlob::SyncBlob(std::uint32_t groupId) : SyncObject(groupId) {}

SyncBlob::~SyncBlob() = default;

void SyncBlob::copyFrom(OdbObject* source) { *this = *static_cast<SyncBlob*>(source); }

void SyncBlob::copyTo(OdbObject* destination) { *static_cast<SyncBlob*>(destination) = *this; }

}  // namespace Vexil::Sync

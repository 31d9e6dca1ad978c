// What both builds share of synchronised blobs: registration, construction,
// the exceptions and the field visitors.
#include "_SyncBlob.h"

#include "_OdbTransfer.h"
#include "_SyncBlobTransfer.h"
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

// Which half runs depends on the thread's transfer mode; what a mode does
// with the content differs by build (_SyncBlobClient.cpp, _SyncBlobServer.cpp).
SyncBlob& SyncBlob::operator=(const SyncBlob& source) {
  SyncObject::copyFrom(const_cast<SyncBlob*>(&source));
  switch (Odb::transferMode()) {
    case Odb::tmEnumBlobs:
      Odb::OdbBlob::transfer(fBlob, source.fBlob);
      break;
    case Odb::tmStreamOut:
      SyncBlobTransfer::streamOutPieces(source);
      break;
    case Odb::tmStreamIn:
      SyncBlobTransfer::streamInPieces(*this);
      break;
    case Odb::tmCopy:
    case Odb::tmCopyMapped:
      SyncBlobTransfer::copyContent(*this, source);
      break;
    case Odb::tmEnumIds:
    case Odb::tmEnumRawData:
    case Odb::tmStreamOutNoBlobs:
    case Odb::tmApplyBody:
    case Odb::tmStreamInNoBlobs:
      break;
    default:
      Odb::Transfer::failMode(__FILE__, __LINE__);
  }
  return *this;
}

}  // namespace Vexil::Sync

// The server build of synchronised blobs: the field transfer over the
// server's stamped layout and the conversion of version-0 objects.
#ifdef VEXIL_SERVER_BUILD

#include "_OdbTransfer.h"
#include "_SyncBlob.h"

namespace Vexil::Sync {

using Odb::OdbObject;

SyncBlob& SyncBlob::operator=(const SyncBlob& source) {
  SyncObject::copyFrom(const_cast<SyncBlob*>(&source));
  switch (Odb::transferMode()) {
    case Odb::tmEnumBlobs:
      Odb::OdbBlob::transfer(fBlob, source.fBlob);
      break;
    case Odb::tmEnumIds:
    case Odb::tmEnumRawData:
    case Odb::tmStreamOutNoBlobs:
    case Odb::tmApplyBody:
    case Odb::tmStreamInNoBlobs:
      break;
    default:
      throw SyncBlobError("SyncBlob: content transfer is not available in this build");
  }
  return *this;
}

void SyncBlob::postUpgrade(OdbObject*, std::uint32_t) {}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

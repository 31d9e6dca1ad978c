// The bytes of a synchronised object that the client and the server builds
// read differently. The client keeps its newest modification record and the
// low word of the server's change stamp of the version its copy is based on
// (the version last received, or its own put's), and the id of the group's
// chain in a group object;
// the server keeps the object's last change stamp and its group's own
// record. Same widths in both builds: objects travel between them.
#pragma once

#include <cstdint>

#include "_SyncTimeStamp.h"

namespace Vexil::Sync {

#pragma pack(push, 1)
#ifdef VEXIL_SERVER_BUILD
struct SyncObjectTail {
  SyncTimeStamp lastModified;
};
struct SyncGroupIdTail {
  std::uint32_t objectGroupId;
};
#else
struct SyncObjectTail {
  std::uint32_t modificationElem;
  std::uint32_t baseStampLow;
};
struct SyncGroupIdTail {
  std::uint32_t chainId;
};
#endif
#pragma pack(pop)

static_assert(sizeof(SyncObjectTail) == 8, "bytes 20-27 of the wire image");
static_assert(sizeof(SyncGroupIdTail) == 4, "bytes 28-31 of the wire image");

}  // namespace Vexil::Sync

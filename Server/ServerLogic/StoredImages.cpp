#include "StoredImages.h"

#include "_OdbMemoryStream.h"
#include "_OdbObject.h"
#include "_OdbStream.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Sync::SyncObjectLayout;

std::vector<std::uint8_t> travellingImage(Vexil::Sync::SyncObject* object) {
  Vexil::Odb::ObjectMemoryGrowableStream stream;
  Vexil::Odb::writeObject(stream, object, false);
  return stream.take();
}

bool sameContent(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 const std::function<bool(std::size_t)>& alsoIgnored) {
  if (after.size() != before.size() || after.size() < 4) return false;
  const auto within = [](std::size_t offset, std::size_t from, std::size_t length) {
    return offset >= from && offset < from + length;
  };
  // The image starts after the class name (u32 length, the name) and the id.
  const std::size_t nameLength =
      after[0] | std::size_t(after[1]) << 8 | std::size_t(after[2]) << 16 | std::size_t(after[3]) << 24;
  const std::size_t imageStart = 4 + nameLength + 4;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    if (i < imageStart) return false;
    const std::size_t offset = i - imageStart + Vexil::Odb::kOdbObjectImageOffset;
    if (within(offset, SyncObjectLayout::prev, 8) || within(offset, SyncObjectLayout::tail, sizeof(Vexil::Sync::SyncObjectTail)))
      continue;
    if (!alsoIgnored || !alsoIgnored(offset)) return false;
  }
  return true;
}

}  // namespace TolmServer

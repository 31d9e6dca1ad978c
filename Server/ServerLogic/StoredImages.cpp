#include "StoredImages.h"

#include <algorithm>
#include <cstring>

#include "ListKindTable.h"
#include "_OdbClassDef.h"
#include "_OdbMemoryStream.h"
#include "_OdbObject.h"
#include "_OdbStream.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Sync::SyncObjectLayout;

std::vector<std::uint8_t> travellingImage(Vexil::Sync::SyncObject* object) {
  Vexil::Odb::ObjectMemoryGrowableStream stream;
  Vexil::Odb::writeObject(stream, object, false);
  std::vector<std::uint8_t> image = stream.take();
  // Where a list's block lies is not what it holds (its entries follow the
  // image): a received image gets blocks of its own.
  const std::size_t nameLength = std::strlen(object->getClass()->name);
  for (std::uint32_t offset : listMembers(object, object->getClass())) {
    const std::size_t at = 4 + nameLength + 4 + offset - Vexil::Odb::kOdbObjectImageOffset;
    if (offset >= Vexil::Odb::kOdbObjectImageOffset && at + 4 <= image.size()) std::fill_n(image.begin() + std::ptrdiff_t(at), 4, 0);
  }
  return image;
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

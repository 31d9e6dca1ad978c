#include "ForcedCheckin.h"

#include "_OdbMemoryStream.h"
#include "_OdbObject.h"
#include "_OdbStream.h"
#include "_SyncCheckoutable.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncCheckoutableLayout;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncObjectLayout;

namespace {

// The object as it travels: class name, id, image, its members' contents.
std::vector<std::uint8_t> wireImage(SyncObject* object) {
  Vexil::Odb::ObjectMemoryGrowableStream stream;
  Vexil::Odb::writeObject(stream, object, false);
  return stream.take();
}

// Bytes of the image that tell where the object lies, not what it holds:
// the chain links (each storage its own) and the build's tail (here the
// server's change stamp); and the hold flag the check-in clears.
bool ignored(std::size_t objectOffset) {
  const auto within = [objectOffset](std::size_t from, std::size_t length) {
    return objectOffset >= from && objectOffset < from + length;
  };
  return within(SyncObjectLayout::prev, 8) || within(SyncObjectLayout::tail, sizeof(Vexil::Sync::SyncObjectTail)) ||
         within(SyncCheckoutableLayout::checkedOut, 1);
}

}  // namespace

void ForcedCheckin::noteBefore(SyncObject* stored) { fBefore[stored->getId()] = wireImage(stored); }

bool ForcedCheckin::onlyReleased(SyncObject* received) const {
  auto found = fBefore.find(received->getId());
  if (found == fBefore.end() || received->checkoutHolderId() != 0 || !dynamic_cast<SyncCheckoutable*>(received))
    return false;
  const std::vector<std::uint8_t>& before = found->second;
  const std::vector<std::uint8_t> after = wireImage(received);
  if (after.size() != before.size() || after.size() < 4) return false;
  // The image starts after the class name (u32 length, the name) and the id.
  const std::size_t nameLength =
      after[0] | std::size_t(after[1]) << 8 | std::size_t(after[2]) << 16 | std::size_t(after[3]) << 24;
  const std::size_t imageStart = 4 + nameLength + 4;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    if (i < imageStart || !ignored(i - imageStart + Vexil::Odb::kOdbObjectImageOffset)) return false;
  }
  return true;
}

}  // namespace TolmServer

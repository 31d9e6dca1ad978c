/*
 * Judges a received object against the image noted for the same id earlier in the put. An object
 * never noted, still reporting a holder or not checkoutable fails before any images are compared.
 */
#include "ForcedCheckin.h"

#include "StoredImages.h"
#include "_SyncCheckoutable.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncCheckoutableLayout;
using Vexil::Sync::SyncObject;

void ForcedCheckin::noteBefore(SyncObject* stored) { fBefore[stored->getId()] = travellingImage(stored); }

// Needs noteBefore to have run first for this id.
bool ForcedCheckin::onlyReleased(SyncObject* received) const {
  auto found = fBefore.find(received->getId());
  if (found == fBefore.end() || received->checkoutHolderId() != 0 || !dynamic_cast<SyncCheckoutable*>(received))
    return false;
  // The hold flag is what the check-in clears.
  return sameContent(found->second, travellingImage(received), [](std::size_t offset) {
    return offset == SyncCheckoutableLayout::checkedOut;
  });
}

}  // namespace TolmServer

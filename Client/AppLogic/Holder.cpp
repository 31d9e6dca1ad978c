#include "Holder.h"

#include "InProjCheckoutable.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

std::string holderName(InProjCheckoutable* object) {
  if (!object || !object->isCheckedOut()) return {};
  std::string name = object->getCheckoutOwnerName();
  const std::uint32_t owner = object->ownerId();
  Vexil::Odb::OdbStorage* storage = object->storage();
  if (!name.empty() || !owner || !storage || storage->findObject(owner)) return name;
  SynchroLogic& logic = SynchroLogic::instance();
  // Off-line, or never connected (no server to ask): the notice goes without.
  if (logic.isOffline() || !logic.connection()) return name;
  try {
    logic.getObjectRecursive(storage->getMasterId(owner));
  } catch (const std::exception& e) {
    // The notice still comes, without the name.
    VTRACE(1, "holderName: the holder's account was not fetched (%s)", e.what());
  }
  return object->getCheckoutOwnerName();
}

bool heldByAnother(InProjCheckoutable* object) {
  if (!object || !object->isCheckedOut() || object->isCheckedOutByCurrentAccount()) return false;
  SynchroLogic& logic = SynchroLogic::instance();
  if (logic.isOffline() || !logic.connection()) return true;
  Vexil::Odb::OdbStorage* storage = object->storage();
  const std::uint32_t id = object->getId();
  try {
    logic.refreshObject(object);
  } catch (const std::exception& e) {
    VTRACE(1, "heldByAnother: the server was not asked (%s)", e.what());
  }
  // Read again by id: the refresh may have replaced or dropped the copy.
  auto* fresh = storage ? dynamic_cast<InProjCheckoutable*>(storage->findObject(id)) : nullptr;
  return fresh && fresh->isCheckedOut() && !fresh->isCheckedOutByCurrentAccount();
}

}  // namespace AppLogic

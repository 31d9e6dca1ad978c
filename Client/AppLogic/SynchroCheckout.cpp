// Taking an object for the current account, giving it back, and throwing
// local changes away.
#include "AppMessages.h"
#include "InProjCheckoutable.h"
#include "SynchroLogic.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntManager.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

namespace {

SyncCheckoutable& checkoutable(SyncObject* object) {
  auto* c = dynamic_cast<SyncCheckoutable*>(object);
  if (!c) throw SynchroLogic::Error(45, appMessage(45));
  return *c;
}

}  // namespace

void SynchroLogic::checkout(SyncObject* object) {
  log("SynchroLogic::checkout(%p)", static_cast<void*>(object));
  ensureConnected();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The lock request brings the object up to date before it is tested.
    object->SyncObject::beginModify();
    SyncCheckoutable& c = checkoutable(object);
    if (c.isCheckedOut()) throw AlreadyCheckoutError(45, appMessage(45));
    const std::uint32_t owner = Vexil::Sync::SyncClientManager::instance().currentAccountId();
    if (auto* inProject = dynamic_cast<InProjCheckoutable*>(object))
      inProject->checkoutInProject(owner, 0, true);
    else
      c.checkout(owner, 0);
  });
}

void SynchroLogic::checkin(SyncObject* object, bool keepCheckedOut, bool force) {
  log("SynchroLogic::checkin(%p,%d)", static_cast<void*>(object), int(keepCheckedOut));
  if (auto* inProject = dynamic_cast<InProjCheckoutable*>(object)) checkProjectOnServer(inProject->getProject());
  ensureConnected();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    object->SyncObject::beginModify();
    SyncCheckoutable& c = checkoutable(object);
    const bool mine = c.isCheckedOutByCurrentAccount();
    if (!force && !mine) throw AlreadyCheckoutError(45, appMessage(45));
    if (mine)
      c.checkin(keepCheckedOut);
    else
      c.overrideCheckin();
    object->markModified();
  });
}

void SynchroLogic::undoCheckout(SyncObject* object) {
  log("SynchroLogic::undoCheckout(%p)", static_cast<void*>(object));
  auto* c = dynamic_cast<SyncCheckoutable*>(object);
  if (!c || !c->isCheckedOutByCurrentAccount()) return;
  ensureConnected();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { c->undoCheckout(); });
}

}  // namespace AppLogic

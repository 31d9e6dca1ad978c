// The client build of check-out: the server lock through the ordinary
// modification hook, the group manager's check-out counts, and the undo
// that takes the server's version back.
#ifndef VEXIL_SERVER_BUILD

#include "_OdbStorage.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

namespace {
std::uint32_t currentAccount() { return SyncClientManager::instance().currentAccountId(); }
}  // namespace

SyncCheckoutable::SyncCheckoutable() {
  fOwner.setId(0);
  fCheckedOut = 0;
  fCheckoutValue = 0;
  SyncCheckoutable::checkout(currentAccount(), 0);
}

bool SyncCheckoutable::checkout(std::uint32_t ownerAccountId, std::uint32_t value) {
  if (fCheckedOut) return false;
  SyncObject::beginModify();
  // The group counts the current account's check-outs only.
  if (ownerAccountId != 0 && ownerAccountId == currentAccount())
    SyncClientGroupMngr::instance().checkoutableStateChange(this, CHECKOUT_STATE_CHECKED_OUT);
  fOwner.setId(ownerAccountId);
  fCheckedOut = 1;
  fCheckoutValue = value;
  markModified();
  return true;
}

bool SyncCheckoutable::checkin(bool keepCheckedOut) {
  if (!fCheckedOut) return false;
  // Only the holder checks in; another account's hold is ended by force.
  if (!isCheckedOutByCurrentAccount()) {
    VTRACE(1, "SYNC: Cannot check in object %X held by other owner %X", unsigned(getId()), unsigned(fOwner.getId()));
    return false;
  }
  SyncObject::beginModify();
  if (!keepCheckedOut) SyncClientGroupMngr::instance().checkoutableStateChange(this, CHECKOUT_STATE_CHECKED_IN);
  SyncClientTransactMngr::instance().noteCheckinChange(this);
  if (!keepCheckedOut) fCheckedOut = 0;
  markModified();
  return true;
}

bool SyncCheckoutable::overrideCheckin() {
  if (!fCheckedOut) return false;
  SyncObject::beginModify();
  if (isCheckedOutByCurrentAccount())
    SyncClientGroupMngr::instance().checkoutableStateChange(this, CHECKOUT_STATE_CHECKED_IN);
  SyncClientTransactMngr::instance().noteCheckinChange(this);
  fCheckedOut = 0;
  markModified();
  return true;
}

bool SyncCheckoutable::undoCheckout() {
  if (!isCheckedOutByCurrentAccount()) {
    VTRACE(1, "Cannot undo object %X checkout to other owner %X", unsigned(getId()), unsigned(fOwner.getId()));
    return false;
  }
  SyncClientGroupMngr::instance().checkoutableStateChange(this, CHECKOUT_STATE_UNDONE);
  SyncClientTransactMngr::instance().undoCheckout(this);
  SyncClientTransactMngr::instance().noteCheckinChange(this);
  fCheckedOut = 0;
  markModified();
  return true;
}

void SyncCheckoutable::beginModify() { ensureCheckedOut(); }

bool SyncCheckoutable::isCheckedOutByCurrentAccount() const {
  // Nobody logged in holds nothing.
  const std::uint32_t account = currentAccount();
  return account != 0 && fCheckedOut != 0 && fOwner.getId() == account;
}

void SyncCheckoutable::ensureCheckedOut() {
  if (isCheckedOutByCurrentAccount()) return;
  if (Odb::OdbStorage* store = storage())
    store->raiseEvent(getId(), EVC_CHECKOUT_NEEDED, std::intptr_t(getId()), reinterpret_cast<std::intptr_t>(this));
  // Only the object's state counts, not the answer.
  if (!isCheckedOutByCurrentAccount()) throw CantChangeNotCheckout(getId());
}

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD

// The server build of check-out: the state alone; the server has no client
// transaction and no group chains to count in.
// Objects arrive already changed, so a change asks for no check-out; the
// server has no current account, so asking who holds an object for it is a
// fault of the calling code.
#ifdef VEXIL_SERVER_BUILD

#include "_SyncCheckoutable.h"

#include "_assert.h"

namespace Vexil::Sync {

SyncCheckoutable::SyncCheckoutable() {
  fOwner.setId(0);
  fCheckedOut = 0;
  fCheckoutValue = 0;
}

bool SyncCheckoutable::checkout(std::uint32_t ownerAccountId, std::uint32_t value) {
  if (fCheckedOut) return false;
  fOwner.setId(ownerAccountId);
  fCheckedOut = 1;
  fCheckoutValue = value;
  return true;
}

bool SyncCheckoutable::checkin(bool keepCheckedOut) {
  if (!fCheckedOut) return false;
  if (!keepCheckedOut) fCheckedOut = 0;
  return true;
}

bool SyncCheckoutable::overrideCheckin() {
  if (!fCheckedOut) return false;
  fCheckedOut = 0;
  return true;
}

bool SyncCheckoutable::undoCheckout() { return false; }

// No check-out is asked for; the object's write lock is taken all the same.
void SyncCheckoutable::beginModify() { SyncObject::beginModify(); }

bool SyncCheckoutable::isCheckedOutByCurrentAccount() const {
  ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "Internal error. Contact developer.");
}

void SyncCheckoutable::ensureCheckedOut() {
  if (isCheckedOutByCurrentAccount()) return;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

#include "ProjectModel.h"
#include "InProjCheckoutable.h"

#include "DbProject.h"
#include "ModelHost.h"
#include "ObjectIds.h"
#include "PeopleSeam.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS_EX(InProjCheckoutable, "InProjCheckoutable", "SyncObject", 0, nullptr, nullptr, 100, 0)

InProjCheckoutable::CantChangeNotCheckout::CantChangeNotCheckout(std::uint32_t id)
    : UserExceptionT<int>("Cannot change object " + hexId(id) + ": it is not checked out."), objectId(id) {}

std::uint32_t InProjCheckoutable::currentAccountId() { return ModelHost::current().currentAccountId(); }

InProjCheckoutable::InProjCheckoutable() : fCheckedOut(1), fValue(0) { fOwner.setId(currentAccountId()); }

void InProjCheckoutable::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<InProjCheckoutable*>(source);
  fOwner = s->fOwner;
  fCheckedOut = s->fCheckedOut;
  fValue = s->fValue;
  fName = s->fName;
}

void InProjCheckoutable::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<InProjCheckoutable*>(destination);
  d->fOwner = fOwner;
  d->fCheckedOut = fCheckedOut;
  d->fValue = fValue;
  d->fName = fName;
}

// A copy is nobody's; a copy that instantiates a template is the logged-in
// account's, through the subclass's own check-out.
void InProjCheckoutable::copyAfterAssign(OdbObject* source, void* context) {
  SyncObject::copyAfterAssign(source, context);
  fCheckedOut = 0;
  fOwner.setId(0);
  fValue = 0;
  const DuplicateOptions* options = DuplicateOptions::of(context);
  if (options && options->instantiate) checkoutInProject(currentAccountId(), 0, false);
}

bool InProjCheckoutable::isCheckedOutByCurrentAccount() const {
  const std::uint32_t account = currentAccountId();
  return account != 0 && fCheckedOut && fOwner.getId() == account;
}

void InProjCheckoutable::ensureCheckedOut() {
  if (!isCheckedOutByCurrentAccount()) {
    if (Vexil::Odb::OdbStorage* store = storage())
      store->raiseEvent(getId(), kEventCheckoutNeeded, std::intptr_t(getId()), reinterpret_cast<std::intptr_t>(this));
    if (!isCheckedOutByCurrentAccount()) throw CantChangeNotCheckout(getId());
  }
  SyncObject::beginModify();
}

bool InProjCheckoutable::checkout(std::uint32_t accountId, std::uint32_t value) {
  if (fCheckedOut) return false;
  SyncObject::beginModify();
  fCheckedOut = 1;
  fOwner.setId(accountId);
  fValue = value;
  SyncObject::markModified();
  return true;
}

bool InProjCheckoutable::checkin(bool keep) {
  if (!fCheckedOut) return false;
  if (fOwner.getId() != currentAccountId()) {
    DTRACE("checkin(%X): held by %X", unsigned(getId()), unsigned(fOwner.getId()));
    return false;
  }
  SyncObject::beginModify();
  if (!keep) {
    fCheckedOut = 0;
    fOwner.setId(0);
    fValue = 0;
  }
  SyncObject::markModified();
  return true;
}

void InProjCheckoutable::overrideCheckin() {
  if (!fCheckedOut) return;
  SyncObject::beginModify();
  fCheckedOut = 0;
  fOwner.setId(0);
  fValue = 0;
  SyncObject::markModified();
}

void InProjCheckoutable::setName(const char* text) {
  ensureCheckedOut();
  fName = text ? text : "";
  markModified();
}

std::string InProjCheckoutable::getCheckoutOwnerName() const {
  SyncObject* owner = fOwner.get();
  if (!owner || !PeopleModel::installed()) return {};
  return PeopleModel::current().accountUserId(owner);
}

bool InProjCheckoutable::checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool) {
  return checkout(accountId, value);
}

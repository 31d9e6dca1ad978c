/*
 * Gives objects inside a project a name that is copied with them and changes only under a
 * check-out. Each copy step runs the base class first, then handles the name; a copy that
 * instantiates a template ends by checking itself out for the logged-in account.
 */
#include "ProjectModel.h"
#include "InProjCheckoutable.h"

#include "ModelErrors.h"
#include "PeopleSeam.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS_EX(InProjCheckoutable, "InProjCheckoutable", "SyncCheckoutable", 0, nullptr, nullptr, 100, 0)

std::uint32_t InProjCheckoutable::currentAccountId() {
  return Vexil::Sync::SyncClientManager::instance().currentAccountId();
}

void InProjCheckoutable::copyFrom(OdbObject* source) {
  SyncCheckoutable::copyFrom(source);
  fName = static_cast<InProjCheckoutable*>(source)->fName;
}

void InProjCheckoutable::copyTo(OdbObject* destination) {
  SyncCheckoutable::copyTo(destination);
  static_cast<InProjCheckoutable*>(destination)->fName = fName;
}

void InProjCheckoutable::copyAfterAssign(OdbObject* source, void* context) {
  SyncCheckoutable::copyAfterAssign(source, context);
  const DuplicateOptions* options = DuplicateOptions::of(context);
  // The call is virtual, so a task or document runs its own check-out here. Copies without options
  // skip it.
  if (options && options->instantiate) checkoutInProject(currentAccountId(), 0, false);
}

void InProjCheckoutable::setName(const char* text) {
  // Must come first, so that an object not checked out is stopped before its name changes.
  ensureCheckedOut();
  fName = text ? text : "";
  markModified();
}

// A check-in clears the hold but keeps the last holder's reference, so the
// name is given only while the object is held.
std::string InProjCheckoutable::getCheckoutOwnerName() const {
  if (!isCheckedOut() || !ownerId() || !PeopleModel::installed()) return {};
  // An id that finds no object, or one of another type, gives null and so an empty name.
  auto* owner = dynamic_cast<SyncObject*>(storage()->findObject(ownerId()));
  return owner ? PeopleModel::current().accountUserId(owner) : std::string();
}

bool InProjCheckoutable::checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool) {
  return checkout(accountId, value);
}

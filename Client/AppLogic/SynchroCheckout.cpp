// Taking an object for the current account, giving it back, throwing
// local changes away, and telling the user when a check-in elsewhere
// replaced them or a deletion elsewhere left them out of a send.
#include "AppHost.h"
#include "AppMessages.h"
#include "InProjCheckoutable.h"
#include "SentChangesJournal.h"
#include "SynchroLogic.h"
#include "_SyncCheckoutable.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

namespace {

// An object of another class, and a null pointer too, fails the cast and ends as Error 45, so
// callers get a reference that needs no null test.
SyncCheckoutable& checkoutable(SyncObject* object) {
  auto* c = dynamic_cast<SyncCheckoutable*>(object);
  if (!c) throw SynchroLogic::Error(45, appMessage(45));
  return *c;
}

// The change's name in the member's list of what a restore took.
void describeHolding(SyncObject* object, const char* what) {
  // An object without a storage has nothing to look its name up in. An empty name adds no
  // description either, so the journal gets no entry made of the prefix alone.
  if (!object->storage()) return;
  const std::string name = SentChangesJournal::nameOf(*object->storage(), object->getId());
  if (!name.empty()) SentChangesJournal::instance().describe(object->getId(), what + name);
}

}  // namespace

// The tests and the check-out run in one transaction block, so an exception from a test leaves
// before the journal or the object's hold is touched. The qualified call picks SyncObject's own
// beginModify, whatever the object's class declares under that name.
void SynchroLogic::checkout(SyncObject* object) {
  log("SynchroLogic::checkout(%p)", static_cast<void*>(object));
  ensureConnected();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The lock request brings the object up to date before it is tested.
    object->SyncObject::beginModify();
    SyncCheckoutable& c = checkoutable(object);
    // Another account's hold is told as such; this account's own as held.
    if (c.isCheckedOutByCurrentAccount()) throw AlreadyCheckoutError(46, appMessage(46));
    if (c.isCheckedOut()) throw AlreadyCheckoutError(45, appMessage(45));
    describeHolding(object, "check-out of ");
    const std::uint32_t owner = Vexil::Sync::SyncClientManager::instance().currentAccountId();
    // An object that belongs to a project is taken through checkoutInProject, others directly.
    // Both record the current account as the owner.
    if (auto* inProject = dynamic_cast<InProjCheckoutable*>(object))
      inProject->checkoutInProject(owner, 0, true);
    else
      c.checkout(owner, 0);
  });
}

// With force set, an object held by another account can be checked in: overrideCheckin then takes
// the place of checkin, and keepCheckedOut plays no part. Without force that case ends as error
// 43, and an object nobody holds ends as error 42 with or without it.
void SynchroLogic::checkin(SyncObject* object, bool keepCheckedOut, bool force) {
  log("SynchroLogic::checkin(%p,%d)", static_cast<void*>(object), int(keepCheckedOut));
  if (auto* inProject = dynamic_cast<InProjCheckoutable*>(object)) checkProjectOnServer(inProject->getProject());
  ensureConnected();
  // The hook runs before the transaction block opens and only for an object this account holds, so
  // a forced check-in of another account's object does not call it.
  if (auto* held = dynamic_cast<SyncCheckoutable*>(object); fBeforeCheckIn && held && held->isCheckedOutByCurrentAccount())
    fBeforeCheckIn(object);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    object->SyncObject::beginModify();
    SyncCheckoutable& c = checkoutable(object);
    // Read after beginModify and kept, because both the permission test and the choice between
    // checkin and overrideCheckin must rest on the same answer.
    const bool mine = c.isCheckedOutByCurrentAccount();
    if (!c.isCheckedOut()) throw Error(42, appMessage(42));
    if (!force && !mine) throw AlreadyCheckoutError(43, appMessage(43));
    describeHolding(object, "check-in of ");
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
  // Unlike checkin, this returns quietly when there is nothing to undo, and does so before
  // ensureConnected, so such a call opens no connection.
  if (!c || !c->isCheckedOutByCurrentAccount()) return;
  ensureConnected();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { c->undoCheckout(); });
}

// Shows at most five names and counts the rest: seven ids give five names followed by " and 2
// more". An id that is not found, has no name, or is asked for without a storage appears as "an
// object".
std::string SynchroLogic::namesOf(const std::vector<std::uint32_t>& ids) const {
  constexpr std::size_t kNamesShown = 5;
  std::string names;
  for (std::size_t i = 0; i < ids.size() && i < kNamesShown; ++i) {
    auto* object = fStorage ? dynamic_cast<InProjCheckoutable*>(fStorage->findObject(ids[i])) : nullptr;
    const std::string name = object ? std::string(object->name().c_str()) : std::string();
    names += names.empty() ? "" : ", ";
    names += name.empty() ? "an object" : "\"" + name + "\"";
  }
  if (ids.size() > kNamesShown) names += " and " + std::to_string(ids.size() - kNamesShown) + " more";
  return names;
}

void SynchroLogic::tellChangesNotKept() {
  const std::string names = namesOf(Vexil::Sync::SyncClientTransactMngr::instance().changesNotKept());
  log("Changes not kept: %s", names.c_str());
  AppHost::current().message(-1,
                             "Your unsent changes to " + names +
                                 " were not kept: the server's version replaced them (they were checked in "
                                 "elsewhere, or the server was restored from a backup).",
                             BoxKind::Warning, btOk);
}

// Told while the copies are still here (they go right after).
void SynchroLogic::tellDeletedNotSent() {
  const auto& ids = Vexil::Sync::SyncClientTransactMngr::instance().deletedNotSent();
  const std::string names = namesOf(ids);
  log("Changes of deleted objects not sent: %s", names.c_str());
  AppHost::current().message(-1,
                             "Your unsent changes to " + names + " were not sent: " +
                                 (ids.size() == 1 ? "it was" : "they were") +
                                 " deleted from the server by another user. Your other changes were sent.",
                             BoxKind::Warning, btOk);
}

}  // namespace AppLogic

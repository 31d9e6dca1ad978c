#include "WritePolicy.h"

#include <cstring>

#include "DbAccounts.h"
#include "_OdbClassDef.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

bool derivesFrom(const char* className, const char* base) {
  // Bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    if (std::strcmp(className, base) == 0) return true;
    const Vexil::Odb::OdbClassDescriptor* d = Vexil::Odb::findClassDescriptor(className);
    if (!d) return false;
    className = d->parentName;
  }
  return false;
}

// The account directory's own records: only an administrator changes them.
bool isDirectoryClass(const char* className) {
  static const char* const names[] = {"Accounts", "AccountGroup", "Account", "AccountExtraParamDescrList",
                                      "AccountGradeList", "EmploymentStatusList"};
  for (const char* name : names)
    if (std::strcmp(className, name) == 0) return true;
  return false;
}

bool inLockedGroup(const WriteSession& session, std::uint32_t group) {
  return session.lockedGroups && session.lockedGroups->count(group);
}

}  // namespace

const char* StandardWritePolicy::mayReplace(const WriteSession& session, SyncObject* stored, const char* storedClass) {
  if (!session.account) return "a web session may not write";
  if (!inLockedGroup(session, stored->groupId())) return "the object's group is not locked by this transaction";
  if (storedClass && isDirectoryClass(storedClass) && !session.administrator &&
      static_cast<OdbObject*>(stored) != static_cast<OdbObject*>(session.account)) {
    // Someone else's account: judged field by field once the put is in.
    if (std::strcmp(storedClass, "Account") != 0) return "only an administrator changes accounts, groups and rights";
    fOtherAccounts.named(stored->getId());
  }
  return nullptr;
}

const char* StandardWritePolicy::mayReceive(const WriteSession& session, const char* className, OdbObject* stored,
                                            const char* storedClass) {
  if (!session.account) return "a web session may not write";
  if (!derivesFrom(className, "SyncObject")) return "not a synchronised class";
  if (stored) {
    if (!storedClass || std::strcmp(storedClass, className) != 0) return "an object may not change its class";
  }
  if (isDirectoryClass(className) && !session.administrator) {
    // A stored account only (one's own or another named before), checked
    // field by field after the read.
    if (std::strcmp(className, "Account") != 0 || !stored)
      return "only an administrator changes accounts, groups and rights";
  }
  return nullptr;
}

void StandardWritePolicy::noteBefore(OdbObject* stored) {
  fProjectRules.noteBefore(stored);
  fAccount = AccountBefore{};
  fHolderBefore = 0;
  fIdBefore = stored ? stored->getId() : 0;
  if (auto* sync = dynamic_cast<SyncObject*>(stored)) fHolderBefore = sync->checkoutHolderId();
  if (auto* account = dynamic_cast<Account*>(stored)) {
    fAccount.id = account->getId();
    fAccount.options = account->options();
    fAccount.manageProjects = account->canManageProjectsSetting();
    fAccount.timesheetUser = account->timesheetUserSetting();
    fAccount.userId = account->userId().c_str();
    fOtherAccounts.noteBefore(account);
  }
}

const char* StandardWritePolicy::mayKeep(const WriteSession& session, SyncObject* received, bool isNew) {
  if (!inLockedGroup(session, received->groupId()) && !(isNew && received->groupId() == received->getId()))
    return "the object's group is not locked by this transaction";
  if (!isNew && fIdBefore == received->getId() && fHolderBefore) {
    // Held by another account: only its holder changes it (that covers the
    // holder's check-in), and nobody takes it over.
    const std::uint32_t own = session.account ? session.account->getId() : 0;
    if (fHolderBefore != own) return "the object is checked out by another account";
  }
  auto* account = dynamic_cast<Account*>(received);
  if (account && !session.administrator && !isNew && account != session.account) {
    fOtherAccounts.received(account);
  } else if (account && !session.administrator) {
    if (isNew || fAccount.id != account->getId() || account->options() != fAccount.options ||
        account->canManageProjectsSetting() != fAccount.manageProjects ||
        account->timesheetUserSetting() != fAccount.timesheetUser || fAccount.userId != account->userId().c_str())
      return "an account changes only its password, name and e-mail";
  }
  fProjectRules.noteReceived(received, isNew);
  return nullptr;
}

const char* StandardWritePolicy::mayFinishByRights(const WriteSession& session, std::uint32_t& objectId) {
  if (const char* refusal = fOtherAccounts.mayFinish(session, objectId)) return refusal;
  return fProjectRules.mayFinish(session, objectId);
}

}  // namespace TolmServer

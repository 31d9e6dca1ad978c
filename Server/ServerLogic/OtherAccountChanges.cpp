#include "OtherAccountChanges.h"

#include <algorithm>
#include <map>

#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "ProjectWriteRules.h"
#include "WritePolicy.h"
#include "_OdbStorage.h"

namespace TolmServer {

namespace {

// How often each id occurs in one list less the other.
std::map<std::uint32_t, int> countChanges(const std::vector<std::uint32_t>& before,
                                          const std::vector<std::uint32_t>& after) {
  std::map<std::uint32_t, int> changes;
  for (std::uint32_t id : after) ++changes[id];
  for (std::uint32_t id : before) --changes[id];
  for (auto it = changes.begin(); it != changes.end();) it = it->second == 0 ? changes.erase(it) : std::next(it);
  return changes;
}

}  // namespace

void OtherAccountChanges::beginPut() { fAccounts.clear(); }

void OtherAccountChanges::named(std::uint32_t accountId, bool own) { fAccounts[accountId].own = own; }

void OtherAccountChanges::noteBefore(const Account* stored) {
  auto it = fAccounts.find(stored->getId());
  if (it == fAccounts.end() || it->second.noted) return;
  it->second.noted = true;
  it->second.fixedFields = stored->imageOutsideRightIndexes(false);
  it->second.password = stored->password().c_str();
  it->second.fullName = stored->fullName().c_str();
  it->second.email = stored->email().c_str();
  it->second.explicitRights = stored->explicitRightIds();
  it->second.todosToApprove = stored->todoToApproveIds();
}

void OtherAccountChanges::received(const Account* account) {
  auto it = fAccounts.find(account->getId());
  if (it != fAccounts.end()) it->second.received = true;
}

const char* OtherAccountChanges::mayFinish(const WriteSession& session, ProjectWriteRules& rules,
                                           std::uint32_t& objectId) {
  for (const auto& [id, before] : fAccounts) {
    objectId = id;
    // Named but never sent: its group records would be left without it.
    if (!before.received) return "Account: named but not sent";
    auto* after = dynamic_cast<Account*>(session.storage->findObject(id));
    if (!after) return "Account: not an account";
    if (after->imageOutsideRightIndexes(false) != before.fixedFields)
      return before.own ? "Account: an account changes only its password, name and e-mail"
                        : "Account: only an administrator changes another account";
    // Another account's password comes back as it was, or without it (no
    // session receives it).
    const std::string password = after->password().c_str();
    if (!before.own && (after->fullName().c_str() != before.fullName || after->email().c_str() != before.email ||
                        (password != before.password && !password.empty())))
      return "Account: only an administrator changes another account";
    if (const char* refusal = judgeRights(session, rules, before, after)) return refusal;
    if (const char* refusal = judgeApprovals(session, rules, before, after)) return refusal;
  }
  objectId = 0;
  return nullptr;
}

// The list of objects with rights on the account follows the access lists
// the sender may edit.
const char* OtherAccountChanges::judgeRights(const WriteSession& session, ProjectWriteRules& rules,
                                             const Before& before, const Account* after) {
  for (const auto& [holderId, count] : countChanges(before.explicitRights, after->explicitRightIds())) {
    if (count > 1) return "Account: a right holder listed twice";
    auto* holder = session.storage->checkId(holderId) == Vexil::Odb::OdbStorage::isAllocatedId
                       ? dynamic_cast<Vexil::Sync::SyncObject*>(session.storage->findObject(holderId))
                       : nullptr;
    if (!holder) continue;  // a holder removed in this put leaves the list
    if (!rules.mayEditListOf(session, holder)) return "Account: another account's rights: no right on the list";
  }
  return nullptr;
}

// The to-dos to approve follow the to-dos of tasks the sender writes (or
// every to-do of a project whose access list its writer changes); a member
// adds her own to-do, once, to the list of an account on its project's
// access list, which booking on it does.
const char* OtherAccountChanges::judgeApprovals(const WriteSession& session, ProjectWriteRules& rules,
                                                const Before& before, const Account* after) {
  const std::vector<std::uint32_t> now = after->todoToApproveIds();
  for (const auto& [id, count] : countChanges(before.todosToApprove, now)) {
    if (std::count(now.begin(), now.end(), id) > 1) return "Account: a to-do listed twice for approval";
    const bool allocated = session.storage->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId;
    auto* todo = allocated ? dynamic_cast<TodoElem*>(session.storage->findObject(id)) : nullptr;
    if (!todo) {
      if (count < 0 && !allocated) continue;  // a to-do removed in this put leaves the list
      return "Account: an approval entry that is no to-do";
    }
    // The to-do's task and project as stored.
    TaskTreeNode* task = rules.taskBefore(todo);
    if (rules.writesTask(session, task)) continue;
    const bool ownTodo = todo->account() && todo->account()->getId() == session.account->getId();
    // The approvers of a to-do: the accounts of its project's access list.
    if (count == 1 && ownTodo && todo->isInApprovalLists() && task &&
        rules.listedBefore(session, task->getProject(), after->getId()))
      continue;
    // The approver himself takes a to-do he approved off his own list.
    if (count < 0 && before.own) continue;
    return "Account: another account's approvals: no write right on the to-do's task";
  }
  return nullptr;
}

}  // namespace TolmServer

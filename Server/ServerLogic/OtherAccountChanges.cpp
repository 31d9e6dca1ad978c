#include "OtherAccountChanges.h"

#include <algorithm>

#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "WritePolicy.h"
#include "_OdbStorage.h"

namespace TolmServer {

namespace {

// The ids in one list and not in the other, either way.
std::vector<std::uint32_t> changedIds(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::uint32_t> changed;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(changed));
  return changed;
}

// The approvers of a to-do: the accounts of its project's access list.
bool namedInProjectList(const TodoElem* todo, std::uint32_t accountId) {
  TaskTreeNode* task = todo->getTask();
  Project* project = task ? task->getProject() : nullptr;
  ProjectOptions* options = project ? project->options() : nullptr;
  for (std::uint32_t i = 0; options && i < options->getAccessRightCount(); ++i) {
    std::uint32_t id = 0, right = 0;
    options->getAccessRight(i, id, right);
    if (id == accountId) return true;
  }
  return false;
}

}  // namespace

void OtherAccountChanges::beginPut() { fAccounts.clear(); }

void OtherAccountChanges::named(std::uint32_t accountId) { fAccounts[accountId]; }

void OtherAccountChanges::noteBefore(const Account* stored) {
  auto it = fAccounts.find(stored->getId());
  if (it == fAccounts.end()) return;
  it->second.fixedFields = stored->imageOutsideRightIndexes();
  it->second.explicitRights = stored->explicitRightIds();
  it->second.todosToApprove = stored->todoToApproveIds();
}

void OtherAccountChanges::received(const Account* account) {
  auto it = fAccounts.find(account->getId());
  if (it != fAccounts.end()) it->second.received = true;
}

const char* OtherAccountChanges::mayFinish(const WriteSession& session, std::uint32_t& objectId) {
  for (const auto& [id, before] : fAccounts) {
    objectId = id;
    // Named but never sent: its group records would be left without it.
    if (!before.received) return "another account: named but not sent";
    auto* after = dynamic_cast<Account*>(session.storage->findObject(id));
    if (!after) return "another account: not an account";
    if (after->imageOutsideRightIndexes() != before.fixedFields)
      return "another account: only an administrator changes it";
    if (const char* refusal = judgeRights(session, before, after)) return refusal;
    if (const char* refusal = judgeApprovals(session, before, after)) return refusal;
  }
  objectId = 0;
  return nullptr;
}

// The list of objects with rights on the account follows access lists,
// which only a project manager changes.
const char* OtherAccountChanges::judgeRights(const WriteSession& session, const Before& before, const Account* after) {
  if (changedIds(before.explicitRights, after->explicitRightIds()).empty()) return nullptr;
  return session.account->canManageProjects() ? nullptr : "another account's rights: only a project manager";
}

// The to-dos to approve follow to-dos of tasks the sender writes (or every
// to-do of a project whose access list a project manager changes), and the
// sender's own to-dos: booking on one puts it into its approvers' lists
// (the accounts of its project's access list).
const char* OtherAccountChanges::judgeApprovals(const WriteSession& session, const Before& before,
                                                const Account* after) {
  if (session.account->canManageProjects()) return nullptr;
  for (std::uint32_t id : changedIds(before.todosToApprove, after->todoToApproveIds())) {
    auto* todo = session.storage->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId
                     ? dynamic_cast<TodoElem*>(session.storage->findObject(id))
                     : nullptr;
    if (!todo) continue;  // a to-do removed in this put leaves the list
    if (todo->account() && todo->account()->getId() == session.account->getId() &&
        namedInProjectList(todo, after->getId()))
      continue;
    TaskTreeNode* task = todo->getTask();
    if (!task || ProjectRights::nodeRight(task, session.account->getId()) != ProjectRights::oarWrite)
      return "another account's approvals: no write right on the to-do's task";
  }
  return nullptr;
}

}  // namespace TolmServer

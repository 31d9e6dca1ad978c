// Adding local projects to the server, task assignments with their to-do
// elements, and the current account's password.
#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "OperationController.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Busy = OperationController::BusySection;
constexpr unsigned kProjectProgressFlags = OperationController::bfProgress | OperationController::bfHourglass;

// The folder is chosen before the transaction opens, so a repeated attempt of the block does not
// ask again. A project already on the server gets message 40 and a normal return; without a usable
// folder UserAbort is thrown with nothing changed.
void SynchroLogic::addProjectToServer(Project* project) {
  log("SynchroLogic::addProjectToServer(%p)", static_cast<void*>(project));
  const std::string text = "Adding project " + std::string(project->name().c_str()) + " to server...";
  Busy progress(kProjectProgressFlags, text.c_str());
  AppHost& host = AppHost::current();
  if (project->isOnServer()) {
    host.message(40, appMessage(40), BoxKind::Information, btOk);
    return;
  }
  auto* folder = dynamic_cast<ProjectFolder*>(host.chooseProjectFolder(project));
  if (!folder) throw UserAbort();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    host.removeLocalProject(project);
    folder->addProject(project);
    project->setOnServer();
    AccessRights& rights = AccessRights::instance();
    // Old rights go first, so the only entry set here is the current account's write access; with
    // nobody logged in, none is set.
    rights.clearAccess(project);
    if (Account* me = host.currentAccount()) rights.setAccess(project, me, AccessRights::oarWrite);
  });
}

// A normal return means the project was on the server already, was added now, or was null. A
// refusal throws UserAbort, so addAssignment stops before it creates anything.
void SynchroLogic::checkProjectOnServer(Project* project) {
  log("SynchroLogic::checkProjectOnServer(%p)", static_cast<void*>(project));
  if (!project || project->isOnServer()) return;
  if (AppHost::current().message(41, appMessage(41), BoxKind::Information, btYes | btNo) != Answer::Yes)
    throw UserAbort();
  addProjectToServer(project);
}

void SynchroLogic::addAssignment(Account* account, TaskTreeNode* task, std::uint8_t assignmentType) {
  log("addAssignment()");
  checkProjectOnServer(task->getProject());
  Account* me = AppHost::current().currentAccount();
  if (!me || !me->isProjectManager()) throw Error(59, appMessage(59));
  task->createAssignment(account, assignmentType, me);
  // Type 0 is the assignment that comes with a to-do element; removeAssignment looks for elements
  // under the same type.
  if (assignmentType == 0) {
    auto* todo = new (account->storage()) TodoElem(account, task, 0, me);
    account->addTodo(todo);
  }
}

// Question 57 is put only for type 0 with a real Account. Any answer but Yes keeps the to-do
// elements, and the assignment is deleted all the same.
void SynchroLogic::removeAssignment(TaskAssignment* assignment) {
  log("removeAssignment()");
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Each attempt closes its own section, also one that fails or retries.
    Busy progress(kProjectProgressFlags, appMessage(56).c_str());
    auto* account = dynamic_cast<Account*>(assignment->account());
    if (account) account->beginModify();
    const std::uint8_t type = assignment->getAssignType();
    TaskTreeNode* task = assignment->task();
    if (account && type == 0 &&
        AppHost::current().message(57, appMessage(57, {std::string(account->userId().c_str())}),
                                   BoxKind::Information, btYes | btNo) == Answer::Yes) {
      if (AccountTodoList* list = account->todoList()) {
        // Deleted, not only taken off the account's list: an element left
        // on the task would still count in its efforts and show as its work.
        // No step after a deletion: the next element moved into this place.
        for (std::uint32_t i = 0; i < list->count();) {
          auto* todo = dynamic_cast<TodoElem*>(list->at(i));
          const std::uint32_t before = list->count();
          // With three elements and a match at 1, the count drops from 3 to 2 and i stays 1, where
          // the former element 2 now is. If the count does not drop, i moves on, so the loop ends
          // either way.
          if (todo && todo->getTask() == task && todo->getAssignType() == type) delete todo;
          if (list->count() == before) ++i;
        }
      }
    }
    delete assignment;
  });
}

void SynchroLogic::changePassword(const std::string& newPassword) {
  log("changePassword()");
  Account* me = AppHost::current().currentAccount();
  if (!me) throw UserAbort();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { me->setPassword(newPassword.c_str()); });
  // Reached only when the block has returned: a throw leaves the remembered password as it was.
  fPassword = newPassword;
}

}  // namespace AppLogic

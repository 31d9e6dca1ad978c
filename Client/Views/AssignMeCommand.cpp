/*
 * Makes a to-do from the entered effort, notes and completion date. The effort is parsed before
 * the transaction block starts, so a text that is no duration fails before the project is checked
 * on the server. The block then fills the new to-do and adds it to the account.
 */
#include "AssignMeCommand.h"

#include "AppMessages.h"
#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ProjectModel.h"
#include "DbTodo.h"
#include "DurationText.h"
#include "SynchroLogic.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace Views {

AssignMeDialog::~AssignMeDialog() = default;

std::optional<DurationValue> assignMeEffort(const TaskTreeNode& task, const AssignMeEntry& entry) {
  return parseTypedDuration(entry.effortText, durationUnitsOf(task.getProject()), duDays);
}

bool assignMe(Account& account, TaskTreeNode& task, const AssignMeEntry& entry) {
  Project* project = task.getProject();
  const std::optional<DurationValue> effort = assignMeEffort(task, entry);
  if (!effort) throw Vexil::Exceptions::UserExceptionT<int>(AppLogic::appMessage(222));
  TodoElem* made = nullptr;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // Cleared on each run, because the block may be retried: a pointer from a rolled-back run
      // must not count as a result.
      made = nullptr;
      AppLogic::SynchroLogic::instance().checkProjectOnServer(project);
      auto* todo = new (account.storage()) TodoElem(&account, &task, 0, &account);
      todo->setPlannedEffort(*effort);
      todo->setNotes(entry.notes.c_str());
      account.addTodo(todo);
      todo->setEstimatedCompletion(entry.edc);
      todo->addNotifyRegister(&account, 1);
      made = todo;
    });
  } catch (const UserAbort&) {
    // The project stays local at the user's word: all rolled back.
    return false;
  }
  return made != nullptr;
}

}  // namespace Views

/*
 * Listens to the storage of the shown account and to client transactions, and decides which events
 * make the view rebuild itself. An event that concerns the view goes through want, which refreshes
 * at once or, while suspended, only notes that something was missed; resume then makes up for any
 * number of misses with one refresh. Objects named by an event are looked up by id before their
 * type is tested.
 */
#include "TodoEventHandler.h"

#include "DbAccounts.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "ProjectModel.h"
#include "TodoRowObjects.h"
#include "_OdbStorage.h"

namespace TodoViews {

using Vexil::Odb::OdbObject;

TodoAndTimesheetEventHandler::TodoAndTimesheetEventHandler(RefreshTarget& view, Account* shownAccount)
    : fView(view), fShownAccountId(shownAccount ? shownAccount->getId() : 0),
      fStorage(shownAccount ? shownAccount->storage() : nullptr) {
  Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().attach(this);
  if (fStorage) fStorage->addEventHandler(this);
}

// The two bases leave the storage's and the transaction manager's events.
TodoAndTimesheetEventHandler::~TodoAndTimesheetEventHandler() = default;

// A call that arrives while suspended is dropped here and leaves no trace for resume; only want
// records it.
void TodoAndTimesheetEventHandler::refreshView() {
  if (fSuspended || fView.gridInUpdate()) return;
  fView.refreshAction();
}

void TodoAndTimesheetEventHandler::refreshIfTaskShown(std::uint32_t taskId) {
  if (taskId && fView.showsTask(taskId)) refreshView();
}

void TodoAndTimesheetEventHandler::want(bool refresh) {
  if (!refresh) return;
  if (fSuspended) {
    fMissed = true;
    return;
  }
  refreshView();
}

void TodoAndTimesheetEventHandler::resume() {
  fSuspended = false;
  if (!fMissed) return;
  // Both flags are cleared before the refresh: refreshView does nothing while fSuspended is set,
  // and a stale fMissed would cause a second refresh at the next resume.
  fMissed = false;
  refreshView();
}

int TodoAndTimesheetEventHandler::onOdbEvent(std::uint32_t parentId, int code, std::intptr_t objectArg,
                                             std::intptr_t) {
  if (code != veAdded && code != veRemoving && code != veModified && code != veElementDeleted &&
      code != vePlanUpdate)
    return -1;
  // A plan update names the task as the parent, and a live task is enough to refresh, whether or
  // not the view shows it.
  if (code == vePlanUpdate) {
    want(dynamic_cast<TaskTreeNode*>(liveObject(fStorage, parentId)) != nullptr);
    return -1;
  }
  const auto objectId = std::uint32_t(objectArg);
  if (code == veElementDeleted) {
    // The element is on its way out: decided by ids alone.
    want(parentId == fShownAccountId || fView.showsElement(objectId));
    return -1;
  }
  OdbObject* object = liveObject(fStorage, objectId);
  auto* element = dynamic_cast<TodoElem*>(object);
  auto* document = dynamic_cast<TaskDocument*>(object);
  std::uint32_t taskId = 0;
  if (auto* task = dynamic_cast<TaskTreeNode*>(object)) taskId = task->getId();
  if (document && document->task()) taskId = document->task()->getId();
  const bool taskShown = taskId && fView.showsTask(taskId);
  switch (code) {
    case veAdded:
      want(parentId == fShownAccountId || element || (document && taskShown));
      break;
    case veRemoving:
      // A shown row must not outlive its object.
      want(taskShown || (element && fView.showsElement(objectId)));
      break;
    case veModified:
      // A change to an element alone does not rebuild the view; only changes to a shown task or to
      // a document of one do.
      want(!element && taskShown);
      break;
    default: break;
  }
  return -1;
}

void TodoAndTimesheetEventHandler::onSyncEvent(std::uint8_t code) {
  if (code == kSyncRolledBack) want(true);
}

}  // namespace TodoViews

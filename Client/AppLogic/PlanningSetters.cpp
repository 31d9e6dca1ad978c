/*
 * Changes the planned dates and durations of tasks and the working time of a whole project, with
 * the planning itself done by PlanPropagation. The safeSet functions wrap their change in a
 * transaction block, and setStartAndDuration chains them, start first. changeProjectWorkingTime
 * instead holds one explicit transaction over the tree walk of resetDurations, so that on failure
 * it can undo the automatic checkouts collected by OperationController and then roll back. That
 * list is emptied only by an outermost beginOperation, so the call belongs inside a busy section.
 */
#include "PlanningSetters.h"

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "DbPlanPropagation.h"
#include "ProjectModel.h"
#include "DurationTexts.h"
#include "OperationController.h"
#include "SynchroLogic.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncObject.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

UndoCheckoutFunction gUndoCheckout = nullptr;

// Puts the day number in the upper 32 bits and the milliseconds in the lower ones, for tracing:
// day 2 at 1000 ms prints as 2000003E8. The unsigned casts keep a negative low part from spilling
// into the day.
unsigned long long packed(const GDateTime& d) {
  return (static_cast<unsigned long long>(static_cast<std::uint32_t>(d.dayNumber())) << 32) |
         static_cast<std::uint32_t>(d.msOfDay());
}

WorkingTime* calendarOf(TaskTreeNode* node) {
  Project* project = node->getProject();
  VEXIL_ASSERT(project != nullptr, "project!=0");
  return project->workingTime();
}

GDateTime nextWorkingStart(const WorkingTime& calendar, const GDateTime& point) {
  GDateTime start, end;
  calendar.findWorkingIntervalForward(point, start, end);
  return start;
}

// Undoes on the server what the operation checked out automatically, then
// rolls the open transaction back, whatever an undo does.
void undoAutomaticCheckouts() {
  OperationController& controller = OperationController::instance();
  controller.setText(appMessage(223).c_str());
  // A copy, so the loop stays valid should an undo change the controller's list.
  const std::vector<Vexil::Sync::SyncObject*> objects = controller.autoCheckouts();
  for (Vexil::Sync::SyncObject* object : objects) {
    try {
      if (gUndoCheckout)
        gUndoCheckout(object);
      else
        SynchroLogic::instance().undoCheckout(object);
    } catch (const std::exception& e) {
      // The others are still worth undoing; the rollback below runs anyway.
      VTRACE(1, "undoAutomaticCheckouts: %s", e.what());
    }
  }
  // A commit that failed has rolled back already.
  SyncClientTransactMngr& manager = SyncClientTransactMngr::instance();
  if (manager.isInTransaction()) manager.rollback();
}

}  // namespace

void setUndoCheckoutFunction(UndoCheckoutFunction f) { gUndoCheckout = f; }

void safeSetStartTime(TaskTreeNode* node, const GDateTime& start, std::uint8_t move) {
  VTRACE(1, "safeSetStartTime(%p,%llX,%d)", static_cast<void*>(node), packed(start), int(move));
  VEXIL_ASSERT(node != nullptr, "node!=0");
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { PlanPropagation::setPlannedStart(node, start, move != 0); });
}

void safeSetEndTime(TaskTreeNode* node, const GDateTime& end, std::uint8_t move) {
  VTRACE(1, "safeSetEndTime(%p,%llX,%d)", static_cast<void*>(node), packed(end), int(move));
  VEXIL_ASSERT(node != nullptr, "node!=0");
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { PlanPropagation::setPlannedEnd(node, end, move != 0); });
}

void safeSetPlannedDurationString(TaskTreeNode* node, std::string_view text) {
  // The view need not end with a zero character, which %s requires.
  const std::string copy(text);
  VTRACE(1, "safeSetPlannedDurationString(%p,%s)", static_cast<void*>(node), copy.c_str());
  VEXIL_ASSERT(node != nullptr, "node!=0");
  if (text.empty()) return;
  // Parsed before the block opens, so a text that makes the parser throw leaves the node
  // untouched.
  const ParsedDuration parsed = parseDurationText(text, node->getProject());
  // The end is set inside the same block: a refused or declined move must
  // not leave the new unit and flag behind, showing another duration.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    node->setUseWorkingTime(parsed.useWorkingTime);
    node->setDurationUnit(parsed.unit);
    const GTimeDuration duration = parsed.duration;
    const GDateTime start = node->plannedStart();
    // With a calendar of Monday to Friday, 9:00 to 17:00, three working hours from Friday 16:00
    // end on Monday at 11:00; three elapsed hours end on Friday at 19:00.
    const GDateTime end =
        parsed.useWorkingTime ? calendarOf(node)->addWorkingDuration(start, duration) : start + duration;
    safeSetEndTime(node, end, 0);
  });
}

void setStartAndDuration(TaskTreeNode* node, const GDateTime& start, std::string_view text) {
  VEXIL_ASSERT(node != nullptr, "node!=0");
  GDateTime moved = start;
  if (!text.empty()) {
    const ParsedDuration parsed = parseDurationText(text, node->getProject());
    const WorkingTime& calendar = *calendarOf(node);
    // Only a working-time duration moves the start: with a Monday to Friday calendar from 9:00,
    // Saturday 10:00 becomes Monday 9:00, while an elapsed duration keeps Saturday.
    if (parsed.useWorkingTime && !calendar.isWorkingTime(start)) moved = nextWorkingStart(calendar, start);
  }
  // The start must be set first, because the duration is counted from the node's stored start.
  safeSetStartTime(node, moved, 1);
  safeSetPlannedDurationString(node, text);
}

// A parent that has a parent itself, or no calendar, passes on its own planned start. Otherwise
// the search runs from today's midnight, not from the current time: at 15:00 on a working day that
// begins at 9:00 the result is 9:00 today.
GDateTime newTaskStart(TaskTreeNode* parent) {
  const WorkingTime* calendar = parent->getProject() ? parent->getProject()->workingTime() : nullptr;
  if (parent->parent() || !calendar) return parent->plannedStart();
  return nextWorkingStart(*calendar, GDateTime::fromParts(GDateTime::now().dayNumber(), 0));
}

// Re-applies the node's span under the project's present calendar, moves a start outside working
// time to the next working one, then does the same for the subtasks. It opens no transaction
// itself and relies on the caller's.
void resetDurations(TaskTreeNode* node) {
  VTRACE(1, "resetDurations(%p)", static_cast<void*>(node));
  VEXIL_ASSERT(node != nullptr, "node!=0");
  PlanPropagation::setPlannedDuration(node, node->getPlannedSpan(), node->useWorkingTime() ? 1 : 0, true);
  const WorkingTime& calendar = *calendarOf(node);
  if (!calendar.isWorkingTime(node->plannedStart()))
    PlanPropagation::setPlannedStart(node, nextWorkingStart(calendar, node->plannedStart()), false);
  OperationController::instance().step();
  for (int i = 0; i < node->subNodeCount(); ++i) resetDurations(node->subNode(i));
}

void resetDurations(TaskTreeRoot* root) {
  VTRACE(1, "resetDurations(%p)", static_cast<void*>(root));
  VEXIL_ASSERT(root != nullptr, "node!=0");
  OperationController::instance().step();
  for (int i = 0; i < root->subNodeCount(); ++i) resetDurations(root->subNode(i));
}

bool changeProjectWorkingTime(Project* project, WorkingTime* workingTime) {
  VTRACE(1, "changeProjectWorkingTime(%p,%p)", static_cast<void*>(project), static_cast<void*>(workingTime));
  VEXIL_ASSERT(project != nullptr, "project!=0");
  VEXIL_ASSERT(workingTime != nullptr, "workingTime!=0");
  OperationController::instance().setText(appMessage(224).c_str());
  SyncClientTransactMngr& manager = SyncClientTransactMngr::instance();
  manager.beginTransaction();
  try {
    Vexil::Odb::OdbStorage* storage = project->storage();
    // A project that has a master id is fetched first, so the change is made on its current state.
    if (storage->hasMasterId(project->getId())) manager.getObjectSync(storage->getMasterId(project->getId()), false);
    project->changeWorkingTime(*workingTime);
    resetDurations(project->taskTreeRoot());
    // Inside the try, so a failed commit also goes through the handlers below.
    manager.commit();
    return true;
  } catch (const TaskTreeNode::CantChangeApprovedTask& e) {
    const std::string name = e.task ? std::string(e.task->name().c_str()) : std::string();
    AppHost::current().message(28, appMessage(28) + name + "'", BoxKind::Error, btOk);
    undoAutomaticCheckouts();
  } catch (const UserAbort&) {
    // Declining is the user's own choice, so no message is shown.
    undoAutomaticCheckouts();
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    AppHost::current().message(29, appMessage(29) + e.message(), BoxKind::Error, btOk);
    undoAutomaticCheckouts();
  } catch (...) {
    // Left open, the transaction would refuse every later one.
    undoAutomaticCheckouts();
    throw;
  }
  return false;
}

Project* createNewProject() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppHost::current().databaseRoot());
  VEXIL_ASSERT(root != nullptr, "root!=0");
  Project* project = nullptr;
  // A block may run again, so project is assigned inside it and ends up as the object of the last
  // run.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    Vexil::Odb::OdbStorage* storage = root->storage();
    // The group first: an allocation inside the project's arguments would
    // take the project's id.
    const std::uint32_t group = (new (storage) Vexil::Sync::SyncGroupId())->getId();
    project = new (storage) Project(group);
    root->localProjectList()->addProject(project);
  });
  return project;
}

}  // namespace AppLogic

/*
 * Answers the storage events that the data model raises in the middle of a change, by asking the
 * user through AppHost and turning the reply into a return code, a filled-in payload or a thrown
 * UserAbort. setStorage attaches the handler; onOdbEvent then picks a function by event code, and
 * the code alone decides which payload type a pointer argument is cast to. Separately,
 * beginOperation and endOperation keep a nesting count, and the outermost begin also resets the
 * list of automatic checkouts and the yes-to-all for deletes, so both belong to one outermost
 * operation.
 */
#include "OperationController.h"

#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "DbPlanPropagation.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ModelErrors.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncBlockAnswers.h"
#include "_SyncCheckoutable.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

namespace {

AppHost& host() { return AppHost::current(); }

// A question shown inside a transaction block is asked once for all the
// block's runs: one the server gave up (another user needed what it had
// locked while this user was answering) runs again with the same answer.
template <class T, class Ask>
T askOnce(int question, std::uint32_t objectId, Ask&& ask) {
  // The question number and object id together identify the question, so number 23 about two tasks
  // is asked twice, but once for the same task when its block runs again.
  return Vexil::Sync::SyncBlockAnswers::instance().once<T>(question, objectId, std::forward<Ask>(ask));
}

std::uint32_t idOf(Vexil::Odb::OdbObject* object) { return object ? object->getId() : 0; }

std::string objectName(SyncObject* object) {
  if (auto* c = dynamic_cast<InProjCheckoutable*>(object)) return c->name().c_str();
  return {};
}

std::string projectNameOf(TaskTreeNode* task) {
  Project* p = task ? task->getProject() : nullptr;
  return p ? std::string(p->name().c_str()) : std::string();
}

}  // namespace

OperationController& OperationController::instance() {
  static OperationController controller;
  return controller;
}

OperationController::~OperationController() = default;

// Attaching the storage already held does nothing, so the handler is not registered twice; null
// only detaches.
void OperationController::setStorage(Vexil::Odb::OdbStorage* storage) {
  if (fStorage == storage) return;
  if (fStorage) fStorage->eventEvent().detach(this);
  fStorage = storage;
  if (fStorage) fStorage->addEventHandler(this);
}

// ---------------------------------------------------------------- busy

void OperationController::beginOperation(unsigned flags) {
  AppHost& h = host();
  // The cursor must be read before the hourglass is set below, and only at the outermost level: a
  // nested begin would save the hourglass, and endOperation would then restore that.
  if (fBusyLevel == 0) {
    fSavedCursor = h.screenCursor();
    fAutoCheckouts.clear();
    fDeleteYesToAll = false;
  }
  if (flags & bfHourglass) h.setScreenCursor(AppHost::kHourglass);
  if (flags & bfProgress) {
    h.setProgressText("");
    // A nested begin keeps the counters, so its steps continue the outer count, although the bar
    // itself is drawn at 0 until the next step.
    if (fBusyLevel == 0) {
      fProgressPosition = 0;
      fProgressMax = 20;
    }
    h.setProgress(0, fProgressMax);
    h.showProgress(true);
  }
  ++fBusyLevel;
}

void OperationController::endOperation() {
  // An end without a begin is ignored, which keeps the level from going negative. The checkout
  // list is left as it is, so it can still be read after the operation ends.
  if (fBusyLevel <= 0) return;
  if (--fBusyLevel == 0) {
    AppHost& h = host();
    h.setScreenCursor(fSavedCursor);
    h.setProgress(fProgressMax, fProgressMax);
    h.showProgress(false);
  }
}

// The number of steps is not known beforehand, so the maximum grows with the position: from 0 of
// 20, one step gives 1 of 21 and twenty steps give 20 of 40. The bar slows down and reaches its
// end only in endOperation.
void OperationController::step() {
  ++fProgressPosition;
  ++fProgressMax;
  host().setProgress(fProgressPosition, fProgressMax);
}

void OperationController::setText(const char* text) { host().setProgressText(text ? text : ""); }

OperationController::BusySection::BusySection(unsigned flags, const char* text) {
  OperationController& c = instance();
  c.beginOperation(flags);
  if (text) c.setText(text);
}

OperationController::BusySection::~BusySection() { instance().endOperation(); }

// ---------------------------------------------------------- yes to all

void OperationController::enableYesToAll() {
  // A batch starts by asking: an answer kept from an earlier batch must not check out objects here
  // unasked. The project range answer is separate and stays.
  fCheckoutYesToAll = false;
  fOfferYesToAll = true;
}

void OperationController::disableYesToAll() {
  fCheckoutYesToAll = false;
  fOfferYesToAll = false;
}

void OperationController::checkoutAndRemember(SyncObject* object) {
  if (fCheckout)
    fCheckout(object);
  else
    SynchroLogic::instance().checkout(object);
  // Reached only when the checkout did not throw, so undoing the list does not touch objects whose
  // checkout failed.
  fAutoCheckouts.push_back(object);
}

// --------------------------------------------------------------- events

int OperationController::onOdbEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) {
  switch (code) {
    case kDeleteObject:
      return onDeleteObject(std::uint32_t(arg1));
    case kCheckoutNeeded:
      return onCheckoutNeeded(reinterpret_cast<SyncObject*>(arg2));
    case kBeforeProjectStart:
    case kAfterProjectFinish:
      return onProjectRange(code, arg2);
    case kActualStart:
    case kActualEnd:
    case kActualStartEnd:
      return onActualDates(code, arg2);
    case kRecursiveState:
      return onRecursiveState(arg2);
    case kLogAppended:
      host().refreshLogGrid();
      return 1;
    case kSubtreeHeldByOthers:
      return onSubtreeHeldByOthers(std::uint32_t(arg1));
    case kNotOnServer:
      // By id: the project may be rolled back before the notice shows.
      host().postLocalProjectNotice(arg1 ? std::uint32_t(arg1) : objectId);
      throw UserAbort();
    case kSwitchBooking:
      return askOnce<Answer>(194, objectId, [] {
               return host().message(194, appMessage(194), BoxKind::Confirmation, btYes | btNo | btCancel);
             }) == Answer::Yes
                 ? 1
                 : 0;
    case kTemplateAccount: {
      // One question per template assignment.
      const std::uint32_t account =
          askOnce<std::uint32_t>(kTemplateAccount, idOf(reinterpret_cast<SyncObject*>(arg2)),
                                 [&] { return host().templateAssignmentAccount(arg2); });
      if (!account) throw UserAbort();
      return int(account);
    }
    case kPlanApply:
      return onPlanApply(arg2);
    default:
      return -1;
  }
}

// Objects that are no task, tasks without to-do entries and a remembered yes to all pass without a
// question. The result is -1 even after a Yes; only the exception stops the deletion.
int OperationController::onDeleteObject(std::uint32_t id) {
  auto* task = fStorage ? dynamic_cast<TaskTreeNode*>(fStorage->findObject(id)) : nullptr;
  if (!task || fDeleteYesToAll) return -1;
  TaskTodoList* todos = task->todoList();
  if (!todos || todos->size() == 0) return -1;
  const Answer a = askOnce<Answer>(102, id, [&] {
    return host().message(102, appMessage(102, {objectName(task)}), BoxKind::Confirmation, btYes | btNo | btYesToAll);
  });
  if (a == Answer::No) throw UserAbort();
  if (a == Answer::YesToAll) fDeleteYesToAll = true;
  return -1;
}

int OperationController::onCheckoutNeeded(SyncObject* object) {
  if (fCheckoutYesToAll) {
    checkoutAndRemember(object);
    return 1;
  }
  unsigned buttons = btYes | btCancel;
  if (fOfferYesToAll) buttons |= btYesToAll;
  const Answer a = askOnce<Answer>(23, idOf(object), [&] {
    return host().message(23, appMessage(23, {objectName(object)}), BoxKind::Confirmation, buttons);
  });
  if (a == Answer::Cancel) throw UserAbort();
  if (a == Answer::Yes || a == Answer::YesToAll) {
    checkoutAndRemember(object);
    // Set after the checkout, so one that throws does not switch the remaining objects to unasked
    // checkouts.
    if (a == Answer::YesToAll) fCheckoutYesToAll = true;
  }
  return 1;
}

// Returns 1 only for Cancel, else 0. A No also returns 0 but leaves the project's dates alone,
// while a Yes widens the project's start or finish to the date in question.
int OperationController::onProjectRange(int code, std::intptr_t question) {
  if (fRangeYesToAll) return 0;
  auto* q = reinterpret_cast<PlanChangeInfo::DateQuestion*>(question);
  const int number = code == kBeforeProjectStart ? 21 : 22;
  const std::string text = appMessage(number, {objectName(q ? q->task : nullptr), projectNameOf(q ? q->task : nullptr)});
  AppHost& h = host();
  // "Only tell me about it when the Shift key is down".
  const Answer a = ((h.behaviourFlags() & 0x08) && !h.shiftDown())
                       ? Answer::YesToAll
                       : askOnce<Answer>(number, idOf(q ? q->task : nullptr), [&] { return h.rangeWarning(text); });
  if (a == Answer::Cancel) return 1;
  if (a != Answer::Yes && a != Answer::YesToAll) return 0;
  Project* project = q && q->task ? q->task->getProject() : nullptr;
  if (project && fWiden) {
    fWiden(project, code == kBeforeProjectStart, q->date);
  } else if (ProjectOptions* options = project ? project->options() : nullptr) {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      if (code == kBeforeProjectStart)
        options->setStartDate(q->date);
      else
        options->setFinishDate(q->date);
    });
  }
  if (a == Answer::YesToAll) fRangeYesToAll = true;
  return 0;
}

int OperationController::onSubtreeHeldByOthers(std::uint32_t id) {
  if (askOnce<Answer>(180, id, [] { return host().message(180, appMessage(180), BoxKind::Confirmation, btYes | btNo); }) !=
      Answer::Yes)
    throw UserAbort();
  // Looked up by id only after the reply, so no object pointer is held while the question is open.
  // An object that is gone gives null, and nothing is checked in.
  SyncObject* object = fStorage ? dynamic_cast<SyncObject*>(fStorage->findObject(id)) : nullptr;
  if (auto* root = dynamic_cast<TaskTreeRoot*>(object)) {
    // A whole project is going: the model expects every subtask checked in.
    for (int i = 0; i < root->subNodeCount(); ++i) root->subNode(i)->recursiveOverrideCheckin();
  } else if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
    task->recursiveOverrideCheckin();
  }
  return 1;
}

// Goes in a fixed order: confirmation, lock, plan approval, dates. A refusal at one step throws,
// so the later ones do not run.
int OperationController::onActualDates(int code, std::intptr_t payload) {
  TaskTreeNode* task = nullptr;
  // This code brings a StateDatesAnswer and the other two a StateDateAnswer, so each cast of the
  // payload has to follow a test of the code.
  if (code == kActualStartEnd)
    task = reinterpret_cast<StateDatesAnswer*>(payload)->task;
  else
    task = reinterpret_cast<StateDateAnswer*>(payload)->task;
  AppHost& h = host();
  if (code == kActualStart && reinterpret_cast<StateDateAnswer*>(payload)->confirm) {
    if (askOnce<Answer>(130, idOf(task), [&] {
          return h.message(130, appMessage(130, {objectName(task)}), BoxKind::Confirmation, btYes | btNo | btCancel);
        }) != Answer::Yes)
      throw UserAbort();
  }
  if (task && code != kActualEnd) {
    // Locks the task on the server and brings it up to date first.
    task->SyncObject::beginModify();
    TaskTreeNodeExtra* extra = task->getExtra();
    // Starting needs an approved plan. An account with write access approves it on the way; any
    // other gets an error and the change is aborted. A plain finish (kActualEnd) skips this.
    if (extra && !extra->isPlanApproved()) {
      if (AccessRights::instance().getAccess(task) == AccessRights::oarWrite) {
        extra->approvePlan();
      } else {
        h.message(133, appMessage(133), BoxKind::Error, btOk);
        throw UserAbort();
      }
    }
  }
  const bool ask = code == kActualStartEnd || reinterpret_cast<StateDateAnswer*>(payload)->askDate;
  if (ask && !askDates(code, payload)) throw UserAbort();
  return 1;
}

// The dates the dialog filled in are what a run of the block again takes.
bool OperationController::askDates(int code, std::intptr_t payload) {
  const auto asked = [&](auto* answer) {
    using Filled = std::remove_pointer_t<decltype(answer)>;
    const auto filled = askOnce<std::optional<Filled>>(code, idOf(answer->task), [&]() -> std::optional<Filled> {
      if (!host().taskDateDialog(code, answer)) return std::nullopt;
      return *answer;
    });
    if (!filled) return false;
    TaskTreeNode* task = answer->task;
    *answer = *filled;
    // The remembered copy holds the task pointer of the run that showed the dialog, so this run's
    // own pointer is put back over it.
    answer->task = task;
    return true;
  };
  if (code == kActualStartEnd) return asked(reinterpret_cast<StateDatesAnswer*>(payload));
  return asked(reinterpret_cast<StateDateAnswer*>(payload));
}

int OperationController::onRecursiveState(std::intptr_t payload) {
  auto* answer = reinterpret_cast<StateChangeAnswer*>(payload);
  AppHost& h = host();
  // Without Shift or the state flag, or on a task without subtasks, nothing is asked and the
  // change covers the task alone.
  const bool askIt = h.shiftDown() || (h.stateFlags() & 0x01);
  bool recursive = false;
  if (askIt && answer->task && answer->task->subNodeCount() > 0) {
    // Empty means cancelled, which must differ from false, the choice of this task alone.
    const auto chosen = askOnce<std::optional<bool>>(kRecursiveState, idOf(answer->task), [&]() -> std::optional<bool> {
      bool all = false;
      if (!h.recursiveStateChange(objectName(answer->task), all)) return std::nullopt;
      return all;
    });
    if (!chosen) throw UserAbort();
    recursive = *chosen;
  }
  answer->applyToSubtasks = recursive ? 1 : 0;
  return 1;
}

int OperationController::onPlanApply(std::intptr_t info) {
  auto* changes = reinterpret_cast<PlanChangeInfo*>(info);
  // The tasks are gathered first, so the count is known for the question and no checkout happens
  // while the changes are being walked.
  std::vector<TaskTreeNode*> toCheckout;
  if (changes)
    changes->forEach([&](TaskTreeNode* task, const PlanChangeInfo::TaskChangeInfo&) {
      if (!task->isCheckedOutByCurrentAccount()) toCheckout.push_back(task);
    });
  if (toCheckout.empty()) return 1;
  char count[16];
  std::snprintf(count, sizeof count, "%u", unsigned(toCheckout.size()));
  const std::string text =
      std::string(count) + " tasks must be checkout to complete requested operation. Are you sure?";
  if (askOnce<Answer>(kPlanApply, idOf(toCheckout.front()), [&] {
        return host().message(-1, text, BoxKind::Warning, btYes | btNo | btCancel);
      }) != Answer::Yes)
    throw UserAbort();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    for (TaskTreeNode* task : toCheckout) checkoutAndRemember(task);
  });
  return 1;
}

}  // namespace AppLogic

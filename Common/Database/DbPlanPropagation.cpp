/*
 * Moves a task's planned start or end and carries the move on to its links, parent and sub-tasks.
 * The try routines call each other recursively and write the new dates straight into the tasks,
 * while a shared PlanChangeInfo keeps the first and latest dates of each task touched. An entry
 * point snaps the date, runs this dry run, shortens and repeats the move when a task refuses it,
 * asks about the project's limits, and then applies the record with check-outs. On failure the
 * record puts the old dates back. Light moves nest inside a dry run and use an undo log to
 * withdraw only their own part.
 */
#include "ProjectModel.h"
#include "DbPlanPropagation.h"

#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DurationText.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

WorkingTime* calendarOf(const TaskTreeNode* task) {
  Project* p = task->getProject();
  return p ? p->workingTime() : nullptr;
}

// Both are needed: the task's own flag and a project that has a calendar. Otherwise durations are
// counted as elapsed time.
bool usesCalendar(const TaskTreeNode* task) { return task->useWorkingTime() && calendarOf(task) != nullptr; }

const char* nameOf(const TaskTreeNode* task) { return task->name().c_str(); }

// Sets guard bits for the life of one dry-run step; cleared on every exit.
class GuardScope {
public:
  GuardScope(TaskTreeNode* task, std::uint32_t bits) : fTask(task), fBits(bits) { task->setFlagBits(bits, true); }
  ~GuardScope() { fTask->setFlagBits(fBits, false); }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

private:
  TaskTreeNode* fTask;
  std::uint32_t fBits;
};

// Call this before creating the GuardScope for the same bits, since the scope sets them. A bit
// already set means the propagation has come back to a task whose same bound is still being moved,
// which is a circle.
void enterGuard(TaskTreeNode* task, std::uint32_t bits) {
  if (task->flags() & bits) {
    task->setFlagBits(bits, false);
    throw TaskTreeNode::CircularLinkError(task);
  }
}

// A snapped date must not leave a sub-task that ends (starts) between it and
// the date asked for outside its parent: the sub-task on elapsed time would
// be pulled back in while it is itself being changed.
GDateTime notBeforeSubNodeEnds(TaskTreeNode* task, GDateTime end, const GDateTime& asked) {
  // If Saturday 12:00 was asked for and the snap gave Friday 17:00, a sub-task ending Saturday
  // 10:00 makes the result Saturday 10:00. Sub-tasks ending after the date asked for are ignored
  // here; trySyncSubNodeEndTime moves those.
  for (int i = 0; i < task->subNodeCount(); ++i) {
    const GDateTime subEnd = task->subNode(i)->plannedEnd();
    if (subEnd > end && subEnd <= asked) end = subEnd;
  }
  return end;
}

GDateTime notAfterSubNodeStarts(TaskTreeNode* task, GDateTime start, const GDateTime& asked) {
  for (int i = 0; i < task->subNodeCount(); ++i) {
    const GDateTime subStart = task->subNode(i)->plannedStart();
    if (subStart < start && subStart >= asked) start = subStart;
  }
  return start;
}

}  // namespace

// ---- PlanChangeInfo ----

void PlanChangeInfo::setChange(TaskTreeNode* task, const TaskChangeInfo& change) {
  fChanges[task->getId()] = Entry{task, change};
}

bool PlanChangeInfo::findChange(TaskTreeNode* task, TaskChangeInfo& change) const {
  auto it = fChanges.find(task->getId());
  if (it == fChanges.end()) return false;
  change = it->second.change;
  return true;
}

// Must run before setPlannedDates, because it takes the task's present dates as the old ones.
// Later calls for the same task replace only the new dates, so a task moved from day 10 to 12 and
// then to 15 is recorded as 10 to 15.
void PlanChangeInfo::recordChange(TaskTreeNode* task, const GDateTime& newStart, const GDateTime& newEnd) {
  TaskChangeInfo change;
  const bool had = findChange(task, change);
  // The undo entry is needed only while a light attempt is open; outside one, a failure goes back
  // to the first dates through restoreAll.
  if (fAttempts > 0) fUndo.push_back(Undo{task, had, change, task->plannedStart(), task->plannedEnd()});
  if (!had) {
    change.oldStart = task->plannedStart();
    change.oldEnd = task->plannedEnd();
  }
  change.newStart = newStart;
  change.newEnd = newEnd;
  setChange(task, change);
}

void PlanChangeInfo::restoreAll() {
  for (auto& [id, e] : fChanges) e.task->setPlannedDates(e.change.oldStart, e.change.oldEnd);
  clear();
}

// The mark returned is the length of the undo log. Nested attempts share the one log, each with
// its own mark.
std::size_t PlanChangeInfo::beginAttempt() {
  ++fAttempts;
  return fUndo.size();
}

void PlanChangeInfo::rollbackTo(std::size_t mark) {
  // Newest first, so a task changed several times since the mark ends with the dates it had at the
  // mark. For moves from day 10 to 12 to 15, the steps back are 12, then 10.
  while (fUndo.size() > mark) {
    const Undo& u = fUndo.back();
    u.task->setPlannedDates(u.start, u.end);
    if (u.had)
      fChanges[u.task->getId()] = Entry{u.task, u.previous};
    else
      fChanges.erase(u.task->getId());
    fUndo.pop_back();
  }
}

void PlanChangeInfo::endAttempt() {
  // The log survives until the outermost attempt ends, because that attempt may still have to roll
  // back what a finished inner one changed.
  if (--fAttempts == 0) fUndo.clear();
}

void PlanChangeInfo::mergeInto(PlanChangeInfo& outer) const {
  // The outer record keeps the dates its tasks had before it touched them,
  // so restoring it still reaches the first dates.
  for (const auto& [id, e] : fChanges) {
    // If the outer record holds a move from day 1 to 3 and this one from 3 to 5, the outer one
    // ends up with 1 to 5.
    TaskChangeInfo change = e.change;
    TaskChangeInfo before;
    if (outer.findChange(e.task, before)) {
      change.oldStart = before.oldStart;
      change.oldEnd = before.oldEnd;
    }
    outer.setChange(e.task, change);
  }
}

// Compares the earliest new start and the latest new end with the project's dates and raises an
// event for each that lies outside. A nonzero answer restores all dates and throws UserAbort, so
// the function never returns false.
bool PlanChangeInfo::checkProjectDates() {
  if (fChanges.empty()) return true;
  const Entry* earliest = nullptr;
  const Entry* latest = nullptr;
  GDateTime minStart(999999, 1, 1);
  GDateTime maxEnd = GDateTime::fromParts(-1000000, 0);
  for (const auto& [id, e] : fChanges) {
    if (e.change.newStart < minStart) {
      minStart = e.change.newStart;
      earliest = &e;
    }
    if (e.change.newEnd > maxEnd) {
      maxEnd = e.change.newEnd;
      latest = &e;
    }
  }
  if (earliest) {
    Project* p = earliest->task->getProject();
    ProjectOptions* o = p ? p->options() : nullptr;
    if (o && o->startDate() > minStart) {
      // The question is passed by address and lives only in this block, so a handler must not keep
      // the pointer.
      DateQuestion q{earliest->task, minStart};
      const std::uint32_t id = earliest->task->getId();
      if (earliest->task->storage()->raiseEvent(id, kEventBeforeProjectStart, std::intptr_t(id),
                                                reinterpret_cast<std::intptr_t>(&q)) != 0) {
        restoreAll();
        throw UserAbort();
      }
    }
  }
  if (latest) {
    Project* p = latest->task->getProject();
    ProjectOptions* o = p ? p->options() : nullptr;
    // The finish date names the project's last day: a task may end at any
    // time of that day without leaving the project.
    if (o && GDateTime::fromParts(o->finishDate().dayNumber() + 1, 0) < maxEnd) {
      // Reached only past the midnight that closes the finish day. With finish day 100, an end at
      // day 101 0:00 raises no question, but one a millisecond later does.
      DateQuestion q{latest->task, maxEnd};
      TaskTreeNode* on = earliest ? earliest->task : latest->task;
      if (on->storage()->raiseEvent(on->getId(), kEventAfterProjectFinish, std::intptr_t(latest->task->getId()),
                                    reinterpret_cast<std::intptr_t>(&q)) != 0) {
        restoreAll();
        throw UserAbort();
      }
    }
  }
  return true;
}

void PlanChangeInfo::applyAll() {
  try {
#ifndef VEXIL_SERVER_BUILD
    // The client's handler asks for the check-outs; the server has nobody
    // to ask, and the first task's check-out test below fails there.
    TaskTreeNode* first = fChanges.empty() ? nullptr : fChanges.begin()->second.task;
    // An empty record still raises the event, through fStorage or, if that is null, the host's
    // data storage.
    Vexil::Odb::OdbStorage* store = first ? first->storage() : fStorage;
    if (!store) store = ModelHost::current().dataStorage();
    if (store) {
      Vexil::Odb::OdbObject* root = ModelHost::current().databaseRoot();
      store->raiseEvent(root ? root->getId() : 0, kEventApply, 0, reinterpret_cast<std::intptr_t>(this));
    }
#endif
    for (auto& [id, e] : fChanges) {
      TaskTreeNode* task = e.task;
      // The check-out comes before the dates are written. If it fails for a later task, the catch
      // below also restores the tasks already handled.
      task->ensureCheckedOut();
      task->setPlannedDates(e.change.newStart, e.change.newEnd);
      // Done after setPlannedDates because it copies the task's end, and only for a list its
      // storage reports as local-only.
      if (TaskTodoList* list = task->todoList())
        if (list->storage()->isLocalOnly(list->getId())) list->setEstimatedCompletion(task->plannedEnd());
      task->markModified();
    }
  } catch (...) {
    restoreAll();
    throw;
  }
}

// ---- the date routines ----

namespace PlanPropagation {

// With working hours 9:00 to 17:00 on weekdays, Saturday 12:00 becomes Monday 9:00 going forward
// and Friday 17:00 going backward. A date already in working time, or a task without a calendar,
// comes back unchanged.
GDateTime snapToWorkingTime(TaskTreeNode* task, const GDateTime& date, bool useWorkingTime, bool forward) {
  WorkingTime* calendar = calendarOf(task);
  if (!useWorkingTime || !calendar || calendar->isWorkingTime(date)) return date;
  GDateTime start, end;
  if (forward) {
    calendar->findWorkingIntervalForward(date, start, end);
    return start;
  }
  calendar->findWorkingIntervalBackward(date, start, end);
  return end;
}

// Shortens a move by the part a task refused. The overflow is signed: target day 20 with overflow
// 3 gives 17, and a move back to day 5 with overflow -2 gives 7. exhausted is set when snapping
// has undone the cut, so that callers do not repeat the same target for ever.
GDateTime reduceAfterRefusal(TaskTreeNode* task, const GDateTime& target, bool useWorkingTime, bool forward,
                             const GTimeDuration& overflow, bool later, bool& exhausted) {
  const GDateTime reduced = snapToWorkingTime(task, target - overflow, useWorkingTime, forward);
  exhausted = reduced == target || (later ? reduced > target : reduced < target);
  return reduced;
}

// A working lag is counted on the project's calendar even if the task itself runs on elapsed time;
// without a calendar it is added as elapsed time. The leading :: is needed because this function
// hides the global one.
GDateTime addLag(TaskTreeNode* task, const GDateTime& date, const LinkLag& lag) {
  if (lag.isWorking())
    if (WorkingTime* calendar = calendarOf(task)) return ::addLag(lag, date, calendar->calendar());
  return date + lag.lag();
}

GDateTime subtractLag(TaskTreeNode* task, const GDateTime& date, const LinkLag& lag) {
  if (lag.isWorking())
    if (WorkingTime* calendar = calendarOf(task)) return ::subtractLag(lag, date, calendar->calendar());
  return date - lag.lag();
}

namespace {

bool isLater(const GDateTime& target, const GDateTime& initial) { return (target - initial) > GTimeDuration(); }

// Runs the dry run, cutting the move back after each refusal (A); `start`
// chooses the start or the end. Any failure restores the record.
void runWithRetries(TaskTreeNode* task, PlanChangeInfo& record, GDateTime target, bool keepDuration, bool start) {
  const bool uwt = task->useWorkingTime();
  // Read before the loop, since the dry run changes the task's own dates. The direction of the
  // move is fixed from it once and holds for all retries.
  const GDateTime initial = start ? task->plannedStart() : task->plannedEnd();
  const bool later = isLater(target, initial);
  for (;;) {
    try {
      if (start)
        tryPlannedStartTime(task, record, target, keepDuration);
      else
        tryPlannedEndTime(task, record, target, keepDuration);
      return;
    } catch (TaskTreeNode::CantChangeApprovedTask& e) {
      // The next try must start from the original dates, so everything the refused one wrote is
      // taken back first.
      record.restoreAll();
      bool exhausted = false;
      // The snap runs the opposite way to setPlannedBound's, so a start being moved later cannot
      // be snapped past the date just allowed. From day 10 to 20, a refusal of 4 days retries at
      // 16; a refusal of all 10 comes back to the initial date and stops.
      target = reduceAfterRefusal(task, target, uwt, !start, e.changeOverflow, later, exhausted);
      const bool stop = exhausted || (later ? target <= initial : target >= initial);
      VTRACE(2, "%s refused, overflow %lld ms, retry at day %d", nameOf(e.task),
             static_cast<long long>(e.changeOverflow.toMilliseconds()), int(target.dayNumber()));
      // If the task being moved is itself the one refusing, no shorter move would help, so the
      // error goes to the caller with the dates already restored.
      if (e.task == task || stop) throw;
    } catch (...) {
      record.restoreAll();
      throw;
    }
  }
}

void finish(PlanChangeInfo& record) {
  // The questions come before applyAll, so a refused one leaves no task checked out or marked as
  // modified.
  record.checkProjectDates();
  record.applyAll();
}

// A light move (H): succeeds only without hard pushing; gives up silently,
// leaving nothing of the attempt behind.
void runLight(TaskTreeNode* task, PlanChangeInfo& record, GDateTime target, bool keepDuration, bool start) {
  const bool uwt = task->useWorkingTime();
  const GDateTime initial = start ? task->plannedStart() : task->plannedEnd();
  if (target == initial) return;
  const bool later = isLater(target, initial);
  // Closes the attempt and puts the light flag back on each way out. The old flag is saved rather
  // than reset to false, because a light move can run inside another. Rollbacks must happen while
  // this object lives, since ending the outermost attempt empties the undo log.
  struct Attempt {
    Attempt(PlanChangeInfo& r) : record(r), wasLight(r.light), mark(r.beginAttempt()) { r.light = true; }
    ~Attempt() {
      record.endAttempt();
      record.light = wasLight;
    }
    PlanChangeInfo& record;
    bool wasLight;
    std::size_t mark;
  } attempt(record);
  for (;;) {
    try {
      if (start)
        tryPlannedStartTime(task, record, target, keepDuration);
      else
        tryPlannedEndTime(task, record, target, keepDuration);
      return;
    } catch (TaskTreeNode::CantChangeApprovedTask& e) {
      // Rolls back to the mark rather than calling restoreAll, which would also undo the outer
      // move this light one belongs to.
      record.rollbackTo(attempt.mark);
      bool exhausted = false;
      target = reduceAfterRefusal(task, target, uwt, !start, e.changeOverflow, later, exhausted);
      const bool stop = exhausted || (later ? target <= initial : target >= initial);
      if (e.task == task || stop) return;
    } catch (TaskTreeNode::TaskException&) {
      // Another kind of task refusal ends the light move without an error. Exceptions outside
      // TaskException are passed on after the rollback.
      record.rollbackTo(attempt.mark);
      return;
    } catch (...) {
      record.rollbackTo(attempt.mark);
      throw;
    }
  }
}

// The start or the end set to the time given, snapped to working time
// (forward for a start, backward for an end), and propagated from there.
void setPlannedBound(TaskTreeNode* task, const GDateTime& t, bool keepDuration, bool isStart) {
  const GDateTime target = snapToWorkingTime(task, t, task->useWorkingTime(), isStart);
  // If snapping leads back to the present date, nothing is recorded, checked out or asked.
  if (target == (isStart ? task->plannedStart() : task->plannedEnd())) return;
  PlanChangeInfo record(task->storage());
  runWithRetries(task, record, target, keepDuration, isStart);
  finish(record);
}

}  // namespace

// ---- entry points ----

void setPlannedStart(TaskTreeNode* task, const GDateTime& s, bool keepDuration) {
  DTRACE_SCOPE();
  // The date is traced as one 64-bit number, with the day in the low half and the milliseconds of
  // the day in the high half.
  DTRACE("setPlannedStart(%p,%llX,%d)", static_cast<void*>(task),
         static_cast<unsigned long long>(std::uint32_t(s.dayNumber())) |
             (static_cast<unsigned long long>(std::uint32_t(s.msOfDay())) << 32),
         int(keepDuration));
  setPlannedBound(task, s, keepDuration, true);
}

void setPlannedEnd(TaskTreeNode* task, const GDateTime& e, bool keepDuration) {
  DTRACE_SCOPE();
  DTRACE("setPlannedEnd(%p,%llX,%d)", static_cast<void*>(task),
         static_cast<unsigned long long>(std::uint32_t(e.dayNumber())) |
             (static_cast<unsigned long long>(std::uint32_t(e.msOfDay())) << 32),
         int(keepDuration));
  setPlannedBound(task, e, keepDuration, false);
}

bool setPlannedDuration(TaskTreeNode* task, const GTimeDuration& d, std::uint8_t w, bool keepStart) {
  // The mode is switched first because the calls below snap by the task's own flag, not by w.
  if ((w != 0) != task->useWorkingTime()) {
    task->setUseWorkingTime(w != 0);
  }
  WorkingTime* calendar = calendarOf(task);
  if (keepStart) {
    // Sixteen hours from Monday 9:00 end on Tuesday 17:00 in working days of 9:00 to 17:00, but on
    // Tuesday 1:00 in elapsed time. The bound that is not kept then moves through the normal entry
    // point, so a refusal arrives as an exception, not as a false result.
    const GDateTime e = w && calendar ? calendar->addWorkingDuration(task->plannedStart(), d) : task->plannedStart() + d;
    setPlannedEnd(task, e, false);
  } else {
    const GDateTime s =
        w && calendar ? calendar->subtractWorkingDuration(task->plannedEnd(), d) : task->plannedEnd() - d;
    setPlannedStart(task, s, false);
  }
  return true;
}

void setUseSubTaskDates(TaskTreeNode* task, bool on) {
  task->ensureCheckedOut();
  task->setFlagBits(TaskTreeNode::tfDatesFromSubtasks, on);
  // Switching on takes over the span of the sub-tasks at once; switching off leaves the dates as
  // they are.
  if (on) {
    PlanChangeInfo record(task->storage());
    tryRecalcPlannedTimeBySubNodes(task, record);
    record.applyAll();
  }
  task->markModified();
}

void tryLightPlannedStart(TaskTreeNode* task, PlanChangeInfo& outer, const GDateTime& s, bool keepDuration) {
  DTRACE_SCOPE();
  DTRACE("tryLightPlannedStart(%p,%X,%d)", static_cast<void*>(task), unsigned(s.dayNumber()), int(keepDuration));
  // The changes land in the caller's record, and it is the caller who applies or restores them.
  runLight(task, outer, snapToWorkingTime(task, s, task->useWorkingTime(), true), keepDuration, true);
}

void tryLightPlannedEnd(TaskTreeNode* task, PlanChangeInfo& outer, const GDateTime& e, bool keepDuration) {
  DTRACE_SCOPE();
  DTRACE("tryLightPlannedEnd(%p,%X,%d)", static_cast<void*>(task), unsigned(e.dayNumber()), int(keepDuration));
  runLight(task, outer, snapToWorkingTime(task, e, task->useWorkingTime(), false), keepDuration, false);
}

// ---- dry-run steps ----

void tryPlannedStartTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& s, bool keepDuration) {
  VTRACE(2, "%s->tryPlannedStartTime(%d,%d)", nameOf(task), int(s.dayNumber()), int(keepDuration));
  if (keepDuration) {
    tryPlannedStartTimeKeepDuration(task, record, s);
    return;
  }
  // Such a parent gets its dates from tryRecalcPlannedTimeBySubNodes, so a request to move one
  // bound is dropped without an error.
  if (task->hasFlag(TaskTreeNode::tfDatesFromSubtasks) && task->subNodeCount() > 0) return;
  if (!task->isPlanning()) throw TaskTreeNode::CantChangeApprovedTask(s - task->plannedStart(), task);
  if (s > task->plannedEnd()) throw TaskTreeNode::ZeroDuration();
  if (s == task->plannedStart()) return;
  enterGuard(task, TaskTreeNode::tfStartGuard);
  GuardScope guard(task, TaskTreeNode::tfStartGuard);
  record.recordChange(task, s, task->plannedEnd());
  GDateTime start = s;
  // A start equal to the end is left alone, because snapping it forward would carry it past the
  // end.
  if (usesCalendar(task) && !calendarOf(task)->isWorkingTime(s) && s != task->plannedEnd())
    start = notAfterSubNodeStarts(task, snapToWorkingTime(task, s, true, true), s);
  // The date is written before the links, parent and sub-tasks are told, since they read it back
  // from the task. The light moves come last, after the required ones have settled.
  task->setPlannedDates(start, task->plannedEnd());
  trySyncStartTimeChangeWithLinks(task, record, start);
  if (TaskTreeNode* parent = task->parent()) trySyncPlannedDatesBySubNode(parent, record, start, start);
  trySyncSubNodeStartTime(task, record, start);
  tryLightSyncLinks(task, record);
}

void tryPlannedEndTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& e, bool keepDuration) {
  VTRACE(2, "%s->tryPlannedEndTime(%d,%d)", nameOf(task), int(e.dayNumber()), int(keepDuration));
  if (keepDuration) {
    // Turned into a move of the start: an end at day 20 with a span of 5 days asks for a start at
    // day 15.
    const GTimeDuration span = task->getPlannedSpan();
    const GDateTime s = usesCalendar(task) ? calendarOf(task)->subtractWorkingDuration(e, span) : e - span;
    tryPlannedStartTimeKeepDuration(task, record, s);
    return;
  }
  if (task->hasFlag(TaskTreeNode::tfDatesFromSubtasks) && task->subNodeCount() > 0) return;
  if (e == task->plannedEnd()) return;
  if (!task->isPlanning()) throw TaskTreeNode::CantChangeApprovedTask(e - task->plannedEnd(), task);
  if (e < task->plannedStart()) throw TaskTreeNode::ZeroDuration();
  enterGuard(task, TaskTreeNode::tfEndGuard);
  {
    GuardScope guard(task, TaskTreeNode::tfEndGuard);
    record.recordChange(task, task->plannedStart(), e);
    GDateTime end = e;
    if (usesCalendar(task)) {
      // An end on an interval's start counts as the previous interval's end.
      WorkingTime* calendar = calendarOf(task);
      GDateTime is, ie;
      // With hours 9:00 to 17:00, an end on Saturday goes back to Friday 17:00. So does one on
      // Monday 9:00, found by searching from a millisecond earlier; a task that also starts on
      // Monday 9:00 keeps it, as its end would otherwise fall before its start.
      if (!calendar->findIntervalAt(e, is, ie)) {
        calendar->findWorkingIntervalBackward(e, is, ie);
        end = ie;
      } else if (is == e && task->plannedStart() != e) {
        calendar->findWorkingIntervalBackward(e - GTimeDuration::milliseconds(1), is, ie);
        end = ie;
      }
      end = notBeforeSubNodeEnds(task, end, e);
    }
    task->setPlannedDates(task->plannedStart(), end);
    trySyncEndTimeChangeWithLinks(task, record, end);
    if (TaskTreeNode* parent = task->parent()) trySyncPlannedDatesBySubNode(parent, record, end, end);
    trySyncSubNodeEndTime(task, record, end);
    tryLightSyncLinks(task, record);
  }
  // Raised after the inner block has closed, so a handler runs with the task's end guard already
  // cleared.
  if (TaskTreeRoot* root = task->root())
    task->storage()->raiseEvent(root->getId(), TaskTreeNode::kEventModified, std::intptr_t(task->getId()), 0);
}

void tryPlannedStartTimeKeepDuration(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start) {
  VTRACE(2, "%s->tryPlannedStartTimeKeepDuration(%d)", nameOf(task), int(start.dayNumber()));
  if (!task->isPlanning()) throw TaskTreeNode::CantChangeApprovedTask(start - task->plannedStart(), task);
  const bool uwt = usesCalendar(task);
  const GDateTime s = uwt ? snapToWorkingTime(task, start, true, true) : start;
  if (s == task->plannedStart()) return;
  // Both bounds move, so both bits are taken; meeting this task again through either bound counts
  // as a circle.
  enterGuard(task, TaskTreeNode::tfStartGuard | TaskTreeNode::tfEndGuard);
  GuardScope guard(task, TaskTreeNode::tfStartGuard | TaskTreeNode::tfEndGuard);
  // Measured before the dates are written, because the span has to come from the old ones.
  const GTimeDuration span = task->getPlannedSpan();
  const GDateTime e = uwt ? calendarOf(task)->addWorkingDuration(s, span) : s + span;
  record.recordChange(task, s, e);
  task->setPlannedDates(s, e);
  trySyncStartTimeChangeWithLinks(task, record, s);
  trySyncEndTimeChangeWithLinks(task, record, e);
  if (TaskTreeNode* parent = task->parent()) trySyncPlannedDatesBySubNode(parent, record, s, e);
  // Sub-tasks are not shifted along with the task. Those that still fit into the new span stay,
  // and the others move just far enough to meet its start or end.
  trySyncSubNodeStartTime(task, record, s);
  trySyncSubNodeEndTime(task, record, e);
  tryLightSyncLinks(task, record);
}

// Takes the earliest start and latest end of the direct sub-tasks: 3 to 8 and 5 to 12 give 3 to
// 12. Without sub-tasks the dates stay as they are.
void tryRecalcPlannedTimeBySubNodes(TaskTreeNode* task, PlanChangeInfo& record) {
  VTRACE(2, "%s->tryRecalcPlannedTimeBySubNodes()", nameOf(task));
  const int n = task->subNodeCount();
  if (n == 0) return;
  GDateTime min = task->subNode(0)->plannedStart();
  GDateTime max = task->subNode(0)->plannedEnd();
  for (int i = 1; i < n; ++i) {
    TaskTreeNode* sub = task->subNode(i);
    if (sub->plannedStart() < min) min = sub->plannedStart();
    if (sub->plannedEnd() > max) max = sub->plannedEnd();
  }
  tryPlannedTimes(task, record, min, max);
}

void tryPlannedTimes(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& s, const GDateTime& e) {
  VTRACE(2, "%s->tryPlannedTimes(%d,%d)", nameOf(task), int(s.dayNumber()), int(e.dayNumber()));
  if (s == task->plannedStart() && e == task->plannedEnd()) return;
  if (!task->isPlanning()) {
    // One overflow can be reported, and an earlier start takes precedence: for a task from day 10
    // to 20 asked to span 8 to 22, it is -2 days.
    const GTimeDuration o = s < task->plannedStart() ? s - task->plannedStart() : e - task->plannedEnd();
    throw TaskTreeNode::CantChangeApprovedTask(o, task);
  }
  record.recordChange(task, s, e);
  // Unlike the single-bound routines, this one neither snaps the dates nor passes them down, as
  // tryRecalcPlannedTimeBySubNodes has just taken them from the sub-tasks.
  task->setPlannedDates(s, e);
  trySyncStartTimeChangeWithLinks(task, record, s);
  trySyncEndTimeChangeWithLinks(task, record, e);
  if (TaskTreeNode* parent = task->parent()) trySyncPlannedDatesBySubNode(parent, record, s, e);
}

void trySyncPlannedDatesBySubNode(TaskTreeNode* parent, PlanChangeInfo& record, const GDateTime& s,
                                  const GDateTime& e) {
  VTRACE(2, "%s->trySyncPlannedDatesBySubNode(%d)", nameOf(parent), int(s.dayNumber()));
  // A parent without the flag is stretched, never shrunk. For a parent from day 10 to 20, a child
  // now at 12 to 23 moves the parent's end to 23, while a child at 12 to 15 changes nothing.
  if (parent->hasFlag(TaskTreeNode::tfDatesFromSubtasks))
    tryRecalcPlannedTimeBySubNodes(parent, record);
  else if (s < parent->plannedStart())
    tryPlannedStartTime(parent, record, s, false);
  else if (e > parent->plannedEnd())
    tryPlannedEndTime(parent, record, e, false);
}

void trySyncSubNodeStartTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& s) {
  VTRACE(2, "%s->trySyncSubNodeStartTime(%d)", nameOf(task), int(s.dayNumber()));
  for (int i = 0; i < task->subNodeCount(); ++i) {
    TaskTreeNode* sub = task->subNode(i);
    VEXIL_ASSERT(sub != nullptr, "node!=0");
    // The sub-task keeps its duration, so it may push the parent's other end. If the parent's
    // start moves from day 10 to 15 and its end is 20, a sub-task at 11 to 18 goes to 15 to 22 and
    // the parent's end follows to 22. This works because start and end have separate guard bits.
    if (sub->plannedStart() < s) tryPlannedStartTime(sub, record, s, true);
  }
}

void trySyncSubNodeEndTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& e) {
  VTRACE(2, "%s->trySyncSubNodeEndTime(%d)", nameOf(task), int(e.dayNumber()));
  for (int i = 0; i < task->subNodeCount(); ++i) {
    TaskTreeNode* sub = task->subNode(i);
    VEXIL_ASSERT(sub != nullptr, "node!=0");
    if (sub->plannedEnd() > e) tryPlannedEndTime(sub, record, e, true);
  }
}

void trySyncStartTimeChangeWithLinks(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& s) {
  VTRACE(2, "%s->trySyncStartTimeChangeWithLinks(%d)", nameOf(task), int(s.dayNumber()));
  // Both lists are walked because the task can stand on either side of a link.
  for (std::uint32_t i = 0; i < task->predecessorCount(); ++i)
    TaskLinks::predecessorLink(task, i)->trySyncStartTimeChange(record, task, s);
  for (std::uint32_t i = 0; i < task->successorCount(); ++i)
    TaskLinks::successorLink(task, i)->trySyncStartTimeChange(record, task, s);
}

void trySyncEndTimeChangeWithLinks(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& e) {
  VTRACE(2, "%s->trySyncEndTimeChangeWithLinks(%d)", nameOf(task), int(e.dayNumber()));
  for (std::uint32_t i = 0; i < task->predecessorCount(); ++i)
    TaskLinks::predecessorLink(task, i)->trySyncEndTimeChange(record, task, e);
  for (std::uint32_t i = 0; i < task->successorCount(); ++i)
    TaskLinks::successorLink(task, i)->trySyncEndTimeChange(record, task, e);
}

namespace {

// Where a link moves a task's date `current` to; false when it need not
// move. A task past planning refuses the part of the move the link needs,
// so the move is cut back instead of leaving the link broken.
bool linkAdjustTarget(TaskTreeNode* task, PlanChangeInfo& record, bool fromEarlier, const GDateTime& d,
                      const LinkLag& lag, const GDateTime& current, GDateTime& r) {
  // A task with this flag is left where it is, even if the link is then not kept.
  if (task->hasFlag(TaskTreeNode::tfNoReschedule)) return false;
  if (fromEarlier) {
    // The other task's date plus the lag is a lower bound, not a fixed place: with date 10 and lag
    // 2, a task at 11 moves to 12 and one at 13 stays. Going the other way, date minus lag is an
    // upper bound.
    r = addLag(task, d, lag);
    if (!(r > current)) return false;
  } else {
    r = subtractLag(task, d, lag);
    if (!(current > r)) return false;
  }
  // Tested before the light flag on purpose of order: this error carries an overflow with which
  // runLight can retry a shorter move, while CantAdjustLink makes it look no further.
  if (!task->isPlanning()) throw TaskTreeNode::CantChangeApprovedTask(r - current, task);
  if (record.light) throw TaskTreeNode::CantAdjustLink(r - current, task);
  return true;
}

}  // namespace

void tryLinkAdjustStartTime(TaskTreeNode* task, PlanChangeInfo& record, bool fromEarlier, const GDateTime& d,
                            const LinkLag& lag) {
  VTRACE(2, "%s->tryLinkAdjustStartTime(%d,%d)", nameOf(task), int(fromEarlier), int(d.dayNumber()));
  GDateTime r;
  // The whole task moves with its duration kept, and r is set only when the result is true.
  if (linkAdjustTarget(task, record, fromEarlier, d, lag, task->plannedStart(), r))
    tryPlannedStartTime(task, record, r, true);
}

void tryLinkAdjustEndTime(TaskTreeNode* task, PlanChangeInfo& record, bool fromEarlier, const GDateTime& d,
                          const LinkLag& lag) {
  VTRACE(2, "%s->tryLinkAdjustEndTime(%d,%d)", nameOf(task), int(fromEarlier), int(d.dayNumber()));
  GDateTime r;
  // Here the end is what the link binds, and tryPlannedEndTime turns the move into one of the
  // start with the same span.
  if (linkAdjustTarget(task, record, fromEarlier, d, lag, task->plannedEnd(), r))
    tryPlannedEndTime(task, record, r, true);
}

void tryLightSyncLinks(TaskTreeNode* task, PlanChangeInfo& record) {
  for (std::uint32_t i = 0; i < task->predecessorCount(); ++i) {
    TaskLink* link = TaskLinks::predecessorLink(task, i);
    // The dates are read from the task for each call, not held in variables, so a change caused by
    // an earlier link is seen by the next.
    link->tryLightSyncStart(record, task, task->plannedStart());
    link->tryLightSyncEnd(record, task, task->plannedEnd());
  }
  for (std::uint32_t i = 0; i < task->successorCount(); ++i) {
    TaskLink* link = TaskLinks::successorLink(task, i);
    link->tryLightSyncStart(record, task, task->plannedStart());
    link->tryLightSyncEnd(record, task, task->plannedEnd());
  }
}

}  // namespace PlanPropagation

// ---- the task tree's seams ----

namespace PlanPropagation {
namespace {

// Uses the full entry point, so a copy's move is snapped, retried after refusals and checked
// against the project's dates.
void moveCopy(TaskTreeNode* task, const GDateTime& start) { setPlannedStart(task, start, true); }

void widenParent(TaskTreeNode* parent, TaskTreeNode* child) {
  PlanChangeInfo record(parent->storage());
  // The child's end is given for both bounds, so the parent is asked to reach that one point. The
  // result is applied without checkProjectDates, and so without its questions.
  trySyncPlannedDatesBySubNode(parent, record, child->plannedEnd(), child->plannedEnd());
  record.applyAll();
}

// The hook passes the base type, so the object handed in must really be a TaskLink; the cast does
// not check it.
void deleteLink(Vexil::Sync::SyncObject* link) { static_cast<TaskLink*>(link)->deleteThis(); }

}  // namespace

// Gives the task tree these routines as function pointers. It has to run before the tree first
// calls one of the hooks.
void installTaskPlanHooks() {
  TaskTreeNode::PlanHooks hooks;
  hooks.moveKeepingDuration = &moveCopy;
  hooks.syncParentWithChild = &widenParent;
  hooks.deleteLink = &deleteLink;
  hooks.regroupDocumentContent = &regroupTaskDocumentContent;
  TaskTreeNode::setPlanHooks(hooks);
}

}  // namespace PlanPropagation

/*
 * Ties the planned dates of two tasks together and moves one when the other changes.
 * TaskLinks::insertPredecessorAt creates a link, enters it in both tasks' lists and adjusts the
 * later task through PlanPropagation, with a PlanChangeInfo record that can undo the changes.
 * Later date changes reach the link through its sync methods, which find the task at the other end
 * and ask two small tables which of its dates follows. Removal takes the link out of the earlier
 * task's list first, because dropping it from the later task's list ends its life.
 */
#include "ProjectModel.h"
#include "DbTaskLink.h"

#include "DbPlanPropagation.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DurationText.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS_EX(TaskLink, "TaskLink", "SyncObject", 0, nullptr, nullptr, 100, 0)

namespace {

// Which of the other task's dates follows a changed date (both tables of
// the link types); `toStart` says whether the other task's start follows.
enum class Follow { None, Start, End };

// With the earlier task's start changed, type 0 moves the later start and type 1 the later end.
// With the later task's start changed, type 0 moves the earlier start and type 2 the earlier end.
// Type 3 ties no start, so it gives None both ways.
Follow followOnStart(bool changedIsEarlier, std::uint8_t type) {
  if (changedIsEarlier) return type == 0 ? Follow::Start : type == 1 ? Follow::End : Follow::None;
  return type == 0 ? Follow::Start : type == 2 ? Follow::End : Follow::None;
}

// The same for a changed end: from the earlier task, type 2 moves the later start and type 3 the
// later end; from the later task, type 1 moves the earlier start and type 3 the earlier end.
Follow followOnEnd(bool changedIsEarlier, std::uint8_t type) {
  if (changedIsEarlier) return type == 2 ? Follow::Start : type == 3 ? Follow::End : Follow::None;
  return type == 1 ? Follow::Start : type == 3 ? Follow::End : Follow::None;
}

}  // namespace

// The earlier task must not be null, since its group is read here. The constructor enters the link
// in neither task's list; insertPredecessorAt does that.
TaskLink::TaskLink(TaskTreeNode* earlier, TaskTreeNode* later, std::uint8_t type, const GTimeDuration& lag,
                   std::uint8_t working, std::uint8_t unit)
    : SyncObject(earlier->groupId()), fType(type), fLag(lag, working != 0, unit) {
  fFromTask = earlier;
  fToTask = later;
}

TaskLink::~TaskLink() {
  fFromTask.setId(0);
  fToTask.setId(0);
}

// The copy takes over the source's task references as they stand; copyAfterAssign decides later
// whether it is kept.
void TaskLink::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskLink*>(source);
  fFromTask = s->fFromTask;
  fToTask = s->fToTask;
  fLag = s->fLag;
  fType = s->fType;
  __builtin_memcpy(fReserved, s->fReserved, sizeof fReserved);
}

void TaskLink::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskLink*>(destination);
  d->fFromTask = fFromTask;
  d->fToTask = fToTask;
  d->fLag = fLag;
  d->fType = fType;
  __builtin_memcpy(d->fReserved, fReserved, sizeof fReserved);
}

void TaskLink::copyAfterAssign(OdbObject* source, void* context) {
  DTRACE_SCOPE();
  DTRACE("TaskLink::copyAfterAssign(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  TaskTreeNode* to = fToTask.get();
  TaskTreeNode* from = fFromTask.get();
  // Without a later task no predecessor list owns the copy, so it leaves the earlier task's list
  // and deletes itself.
  if (!to) {
    if (from) from->dropSuccessorEntry(this);
    delete this;
    return;
  }
  if (!from) {
    // The later task's list owns the copy and deletes it.
    bool listed = false;
    for (std::uint32_t i = 0; i < to->predecessorCount() && !listed; ++i) listed = to->predecessor(i) == this;
    if (listed)
      to->dropPredecessorEntry(this);
    else
      delete this;
    // The copy is gone on either branch, so the base class step below must not run.
    return;
  }
  SyncObject::copyAfterAssign(source, context);
}

std::string TaskLink::lagText() const {
  TaskTreeNode* from = fromTask();
  return formatLagString(fLag, durationUnitsOf(from ? from->getProject() : nullptr)).c_str();
}

const char* TaskLink::typeName(std::uint8_t type) {
  static const char* const names[] = {"Start To Start", "Start To End", "End To Start", "End To End"};
  return type < 4 ? names[type] : "";
}

// The successor entry goes first, while the link is still alive; destroyPredecessor then ends its
// life, so nothing may use this object afterwards. An absent earlier task is tolerated, an absent
// later one is asserted against.
void TaskLink::deleteThis() {
  DTRACE_SCOPE();
  DTRACE("TaskLink::deleteThis(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  if (TaskTreeNode* from = fromTask()) TaskLinks::removeSuccessor(from, this);
  TaskTreeNode* to = toTask();
  VEXIL_ASSERT(to != nullptr, "fToTask");
  TaskLinks::destroyPredecessor(to, this);
}

bool TaskLink::isEarlier(TaskTreeNode* changed) const {
  if (changed == fromTask()) return true;
  VEXIL_ASSERT(changed == toTask(), "node==fToTask");
  return false;
}

void TaskLink::tryLightSyncStart(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d) {
  tryLightFollow(record, changed, d, true);
}

void TaskLink::tryLightSyncEnd(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d) {
  tryLightFollow(record, changed, d, false);
}

// Works out the target date itself: the lag is added going from earlier to later and subtracted
// going back. With End To Start and a plain lag of two days, an earlier end on the 10th gives a
// later start on the 12th, and a later start on the 15th gives an earlier end on the 13th.
void TaskLink::tryLightFollow(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d, bool startChanged) {
  const bool earlier = isEarlier(changed);
  TaskTreeNode* other = earlier ? toTask() : fromTask();
  const Follow f = startChanged ? followOnStart(earlier, fType) : followOnEnd(earlier, fType);
  // None has to leave here, because the branch at the bottom treats whatever is not Start as End.
  if (f == Follow::None) return;
  const GDateTime target =
      earlier ? PlanPropagation::addLag(changed, d, fLag) : PlanPropagation::subtractLag(changed, d, fLag);
  if (f == Follow::Start)
    PlanPropagation::tryLightPlannedStart(other, record, target, true);
  else
    PlanPropagation::tryLightPlannedEnd(other, record, target, true);
}

// Unlike the light follow, this hands over the unshifted date together with the lag and the
// direction, and leaves applying the lag to PlanPropagation.
void TaskLink::trySyncStartTimeChange(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d) {
  const bool earlier = isEarlier(changed);
  TaskTreeNode* other = earlier ? toTask() : fromTask();
  const Follow f = followOnStart(earlier, fType);
  if (f == Follow::Start)
    PlanPropagation::tryLinkAdjustStartTime(other, record, earlier, d, fLag);
  else if (f == Follow::End)
    PlanPropagation::tryLinkAdjustEndTime(other, record, earlier, d, fLag);
}

void TaskLink::trySyncEndTimeChange(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d) {
  const bool earlier = isEarlier(changed);
  TaskTreeNode* other = earlier ? toTask() : fromTask();
  const Follow f = followOnEnd(earlier, fType);
  if (f == Follow::Start)
    PlanPropagation::tryLinkAdjustStartTime(other, record, earlier, d, fLag);
  else if (f == Follow::End)
    PlanPropagation::tryLinkAdjustEndTime(other, record, earlier, d, fLag);
}

// ---- the task's link operations ----

namespace TaskLinks {

TaskLink* predecessorLink(const TaskTreeNode* task, std::uint32_t index) {
  return static_cast<TaskLink*>(task->predecessor(index));
}

TaskLink* successorLink(const TaskTreeNode* task, std::uint32_t index) {
  return static_cast<TaskLink*>(task->successor(index));
}

int insertPredecessorAt(TaskTreeNode* task, std::uint32_t index, TaskTreeNode* predecessor, std::uint8_t type,
                        const LinkLag& lag) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::insertPredecessorAt(this=%p, id=%Xh)", static_cast<void*>(task), unsigned(task->getId()));
  // Both tasks gain a list entry and are marked modified, so both are checked out before the link
  // exists.
  task->ensureCheckedOut();
  predecessor->ensureCheckedOut();
  auto* link = new (task->storage()) TaskLink(predecessor, task, type, lag.lag(), lag.isWorking(), lag.unit());
  task->appendPredecessorLink(link, index);
  predecessor->appendSuccessorLink(link);
  PlanChangeInfo record(task->storage());
  try {
    // The type's first word picks the predecessor's date to measure from, its second the date of
    // this task to adjust: EndToStart takes the predecessor's planned end and adjusts this task's
    // start. A type above 3 is still linked but adjusts no date.
    switch (type) {
      case TaskLink::StartToStart:
        PlanPropagation::tryLinkAdjustStartTime(task, record, true, predecessor->plannedStart(), lag);
        break;
      case TaskLink::StartToEnd:
        PlanPropagation::tryLinkAdjustEndTime(task, record, true, predecessor->plannedStart(), lag);
        break;
      case TaskLink::EndToStart:
        PlanPropagation::tryLinkAdjustStartTime(task, record, true, predecessor->plannedEnd(), lag);
        break;
      case TaskLink::EndToEnd:
        PlanPropagation::tryLinkAdjustEndTime(task, record, true, predecessor->plannedEnd(), lag);
        break;
      default:
        break;
    }
    // The project dates are checked before the collected changes are applied; an exception from
    // either call, or from the adjustments above, lands in the catch block.
    record.checkProjectDates();
    record.applyAll();
  } catch (...) {
    // Nothing of a refused link stays behind: its dates and the link itself.
    record.restoreAll();
    // The successor entry is dropped while the link still exists, since the predecessor list owns
    // it.
    predecessor->dropSuccessorEntry(link);
    task->dropPredecessorEntry(link);
    throw;
  }
  task->markModified();
  predecessor->markModified();
  return 1;
}

// The new link goes to the end of the list, and a null lag text is parsed as an empty one.
int addPredecessor(TaskTreeNode* task, TaskTreeNode* predecessor, std::uint8_t type, const char* lagText) {
  DurationTextUnits units = durationUnitsOf(task->getProject());
  return insertPredecessorAt(task, task->predecessorCount(), predecessor, type,
                             parseLagString(lagText ? lagText : "", units));
}

void replacePredecessor(TaskTreeNode* task, std::uint32_t index, TaskTreeNode* predecessor, std::uint8_t type,
                        const LinkLag& lag) {
  // The old link leaves first, so the new one can take the same index and the order of the other
  // predecessors is kept.
  destroyPredecessor(task, index);
  insertPredecessorAt(task, index, predecessor, type, lag);
}

void destroyPredecessor(TaskTreeNode* task, std::uint32_t index) {
  DTRACE("TaskTreeNode::destroyPredecessor(this=%p, id=%Xh)", static_cast<void*>(task), unsigned(task->getId()));
  task->ensureCheckedOut();
  TaskLink* link = predecessorLink(task, index);
  // The earlier task lets go of the link before the owning list drops it; the other order would
  // pass on a dead link.
  if (link)
    if (TaskTreeNode* from = link->fromTask()) removeSuccessor(from, link);
  if (link)
    task->dropPredecessorEntry(link);
  task->markModified();
}

// Leaves the earlier task's list alone, so the caller must have called removeSuccessor before, as
// deleteThis does.
void destroyPredecessor(TaskTreeNode* task, TaskLink* link) {
  DTRACE("TaskTreeNode::destroyPredecessor(this=%p, id=%Xh)", static_cast<void*>(task), unsigned(task->getId()));
  task->ensureCheckedOut();
  task->dropPredecessorEntry(link);
  task->markModified();
}

// Drops a reference without ending the link's life; the later task's list still holds it.
void removeSuccessor(TaskTreeNode* task, TaskLink* link) {
  DTRACE("TaskTreeNode::removeSuccessor(this=%p, id=%Xh)", static_cast<void*>(task), unsigned(task->getId()));
  task->ensureCheckedOut();
  task->dropSuccessorEntry(link);
  task->markModified();
}

}  // namespace TaskLinks

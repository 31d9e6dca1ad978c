/*
 * Implements the tasks of a project as a tree of stored nodes under one root, with a separate
 * extra object for each task's progress and access rights. Most setters test the check-out, write
 * the field and call markModified, which raises an event on the root so that listeners there hear
 * of changes in the tree. Estimated effort travels up the tree as differences, while check-outs,
 * root ids, levels and state changes travel down it. The progress methods read the project's state
 * model through task and root, so a task without a root has no states to name. Scheduling and link
 * code is reached through optional hooks.
 */
#include "ProjectModel.h"
#include "DbTask.h"

#include <cstdio>

#include "DbCustomDetails.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ModelHost.h"
#include "PeopleSeam.h"
#include "PolyVarSum.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(TaskTreeNodeBase, "TaskTreeNodeBase", "InProjCheckoutable", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskTreeNode, "TaskTreeNode", "TaskTreeNodeBase", TaskTreeNode::kClassVersion, nullptr,
                      &TaskTreeNode::postUpgrade, 99, 0)
ODB_REGISTER_CLASS_EX(TaskTreeRootBase, "TaskTreeRootBase", "TaskTreeNode", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskTreeRoot, "TaskTreeRoot", "TaskTreeRootBase", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskTreeNodeExtra, "TaskTreeNodeExtra", "SyncObject", TaskTreeNodeExtra::kClassVersion, nullptr,
                      nullptr, 100, 0)

namespace {

// Callbacks for scheduling, links and document contents, replaced as one set by setPlanHooks. An
// entry may be empty, so each use tests it first and then falls back to a simpler step or does
// nothing.
TaskTreeNode::PlanHooks gHooks;

// Whole minutes are cut off, not rounded: 13:05:59 is 47159000 ms of the day, which gives 785
// minutes and the text "13:05".
std::string defaultLogDate(const GDateTime& value) {
  int y = 0, m = 0, d = 0;
  value.decodeDate(y, m, d);
  const int minutes = value.msOfDay() / 60000;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, m, d, minutes / 60, minutes % 60);
  return text;
}

LogDateFormatter gLogDate = &defaultLogDate;

// The vectors keep their owner byte protected; older tasks get it set here.
struct VectorOwner : Vexil::Odb::OdbObjPtrVectorBase {
  static void makeOwning(Vexil::Odb::OdbObjPtrVectorBase& v) {
    // Naming the field through the derived class satisfies the protected access rule, yet the
    // pointer's type belongs to the base. It can therefore be applied to a vector that is no
    // VectorOwner.
    static constexpr std::uint8_t Vexil::Odb::OdbObjPtrVectorBase::*owner = &VectorOwner::fOwner;
    v.*owner = 1;
  }
};

}  // namespace

// Null restores the default, so gLogDate can be called without a test.
void setLogDateFormatter(LogDateFormatter formatter) { gLogDate = formatter ? formatter : &defaultLogDate; }
std::string formatLogDate(const GDateTime& value) { return gLogDate(value); }

// ---- exceptions ----

TaskTreeNode::CantChangeApprovedTask::CantChangeApprovedTask(const GTimeDuration& overflow, TaskTreeNode* t)
    : TaskException(formatModelMessage(186, "Cannot change time because the plan of task '%s' is already approved.",
                                       {t ? std::string(t->name().c_str()) : std::string()})),
      changeOverflow(overflow),
      task(t) {}

TaskTreeNode::ZeroDuration::ZeroDuration()
    : TaskException(formatModelMessage(198, "Zero or negative duration is not allowed for tasks.", {})) {}

TaskTreeNode::CircularLinkError::CircularLinkError(TaskTreeNode* t)
    : TaskException(formatModelMessage(62, "Cannot create circular links between tasks.", {})), task(t) {}

void TaskTreeNode::setPlanHooks(const PlanHooks& hooks) { gHooks = hooks; }

// ---- TaskTreeNode ----

// The task owns its documents and the links that end at it.
TaskTreeNode::TaskTreeNode() : fDocuments(1), fPredecessors(1) {
  // The three helper objects live in the task's own storage and receive the task. The extra object
  // takes its group id and its back reference from it.
  OdbStorage* store = storage();
  fAssignments = new (store) TaskAssignments(this);
  fTodoList = new (store) TaskTodoList(this);
  fExtra = new (store) TaskTreeNodeExtra(this);
  recomputeSpan();
  fUseWorkingTime = 1;
  fDurationUnit = duDays;
  fFlags |= tfAutoDuration;
}

// Unlike the default constructor, this one creates no assignments, to-do list or extra object and
// sets no default values.
TaskTreeNode::TaskTreeNode(Vexil::Odb::OdbVtblTag tag)
    : TaskTreeNodeBase(tag),
      fDetailValues(tag),
      fDocuments(tag),
      fPredecessors(tag),
      fSuccessors(tag),
      fAssignments(tag),
      fTodoList(tag),
      fExtra(tag) {}

// The source must be a TaskTreeNode, as the cast is unchecked. This list and the one in copyTo
// have to name the same fields: one missing here is lost when copying in this direction only. The
// fields marked unused are carried along too, so their stored values survive.
void TaskTreeNode::copyFrom(OdbObject* source) {
  TaskTreeNodeBase::copyFrom(source);
  auto* s = static_cast<TaskTreeNode*>(source);
  fUnused0 = s->fUnused0;
  fNotes = s->fNotes;
  fPlannedStart = s->fPlannedStart;
  fPlannedEnd = s->fPlannedEnd;
  fDetailValues = s->fDetailValues;
  fUnused1 = s->fUnused1;
  fFlags = s->fFlags;
  fLegacyState = s->fLegacyState;
  fUnused2 = s->fUnused2;
  fUseWorkingTime = s->fUseWorkingTime;
  fUnused3 = s->fUnused3;
  fUnused4 = s->fUnused4;
  fDurationUnit = s->fDurationUnit;
  fUnused5 = s->fUnused5;
  fUnused6 = s->fUnused6;
  fDocuments = s->fDocuments;
  fPredecessors = s->fPredecessors;
  fSuccessors = s->fSuccessors;
  fPlannedSpan = s->fPlannedSpan;
  fAssignments = s->fAssignments;
  fTodoList = s->fTodoList;
  fExtra = s->fExtra;
  fPbs = s->fPbs;
  fRef = s->fRef;
  fEstimatedEffort = s->fEstimatedEffort;
}

// The mirror of copyFrom, writing into the destination; a new field belongs in both lists.
void TaskTreeNode::copyTo(OdbObject* destination) {
  TaskTreeNodeBase::copyTo(destination);
  auto* d = static_cast<TaskTreeNode*>(destination);
  d->fUnused0 = fUnused0;
  d->fNotes = fNotes;
  d->fPlannedStart = fPlannedStart;
  d->fPlannedEnd = fPlannedEnd;
  d->fDetailValues = fDetailValues;
  d->fUnused1 = fUnused1;
  d->fFlags = fFlags;
  d->fLegacyState = fLegacyState;
  d->fUnused2 = fUnused2;
  d->fUseWorkingTime = fUseWorkingTime;
  d->fUnused3 = fUnused3;
  d->fUnused4 = fUnused4;
  d->fDurationUnit = fDurationUnit;
  d->fUnused5 = fUnused5;
  d->fUnused6 = fUnused6;
  d->fDocuments = fDocuments;
  d->fPredecessors = fPredecessors;
  d->fSuccessors = fSuccessors;
  d->fPlannedSpan = fPlannedSpan;
  d->fAssignments = fAssignments;
  d->fTodoList = fTodoList;
  d->fExtra = fExtra;
  d->fPbs = fPbs;
  d->fRef = fRef;
  d->fEstimatedEffort = fEstimatedEffort;
}

void TaskTreeNode::copyAfterAssign(OdbObject* source, void* context) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::copyAfterAssign(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  InProjCheckoutable::copyAfterAssign(source, context);
  // subNodeAdded tests this flag to tell a copied task from a new one, and clears it once the copy
  // is in place.
  fFlags |= tfCopyPending;
  const DuplicateOptions* options = DuplicateOptions::of(context);
  // A copy made for another project has no root yet. Taking the root id from the target project
  // lets getProject work before the copy hangs in the tree. A root id that is already set stays,
  // and a project that isn't found leaves it at 0.
  if (options && options->instantiate && !fRoot.getId() && options->targetProjectId) {
    auto* project = dynamic_cast<Project*>(storage()->findObject(options->targetProjectId));
    if (project && project->taskTreeRoot()) fRoot.setId(project->taskTreeRoot()->getId());
  }
}

// The event goes to the root's id and carries this task's id, so one listener on the root can
// follow many tasks. A task without a root raises nothing.
void TaskTreeNode::markModified() {
  SyncObject::markModified();
  if (TaskTreeRoot* r = root())
    if (OdbStorage* store = storage()) store->raiseEvent(r->getId(), kEventModified, std::intptr_t(getId()), 0);
}

// The project is known only through the root, so this is null for a task outside a tree and
// callers have to test it.
Project* TaskTreeNode::getProject() const {
  TaskTreeRoot* r = root();
  return r ? r->getProject() : nullptr;
}

bool TaskTreeNode::checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool writeLog) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::checkout(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  const bool ok = InProjCheckoutable::checkoutInProject(accountId, value, writeLog);
#ifndef VEXIL_SERVER_BUILD
  // The server stores check-outs that clients made and logged already.
  if (writeLog && ok && root())
    if (Project* p = getProject())
      p->addLogEntry(0, 140, "%s checked out task %s", {getCheckoutOwnerName(), std::string(name().c_str())});
#endif
  return ok;
}

bool TaskTreeNode::checkin(bool keep) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::checkin(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  const bool ok = InProjCheckoutable::checkin(keep);
  if (!ok) return false;
#ifndef VEXIL_SERVER_BUILD
  // With keep set, the log gets no entry for the check-in.
  if (!keep)
    if (Project* p = getProject())
      p->addLogEntry(0, 141, "%s checked in task %s", {actingUserName(storage()), std::string(name().c_str())});
#endif
  // The flag marks an estimated completion still to be brought in line with the planned end, which
  // is done only after the check-in has succeeded. Calling SyncObject::markModified directly
  // bypasses the override above, so clearing the flag raises no event on the root.
  if (fFlags & tfEdcPending) {
    if (TaskTodoList* list = fTodoList.get()) list->setEstimatedCompletion(plannedEnd());
    SyncObject::beginModify();
    fFlags &= ~tfEdcPending;
    SyncObject::markModified();
  }
  return true;
}

// Built from the top down through the parents: a task "B" under "A" adds "/A/B" to the path of A's
// parent. A node without a parent starts with a slash and its own name.
std::string TaskTreeNode::getPath() const {
  TaskTreeNode* p = parent();
  return (p ? p->getPath() : std::string()) + "/" + name().c_str();
}

GTimeDuration TaskTreeNode::getPlannedSpan() const {
  const GTimeDuration span = fPlannedSpan;
  return GTimeDuration::milliseconds(span.toMilliseconds());
}

// Working time counts only if the task asks for it and its project has a calendar. Otherwise the
// span is the plain difference: Friday 09:00 to Monday 09:00 gives 72 hours. A task without a root
// always takes the plain way, so the span has to be computed after the root is set if the calendar
// is to count.
void TaskTreeNode::recomputeSpan() {
  const GDateTime start = fPlannedStart;
  const GDateTime end = fPlannedEnd;
  Project* p = getProject();
  WorkingTime* calendar = p ? p->workingTime() : nullptr;
  if (fUseWorkingTime && calendar)
    fPlannedSpan = calendar->workingDuration(start, end);
  else
    fPlannedSpan = end - start;
}

// The pattern of the setters below: the check-out test comes before the write, so a failed test
// leaves the field as it was, and markModified comes last, when the new value is in place.
void TaskTreeNode::setFlag(Flag flag, bool on) {
  ensureCheckedOut();
  setFlagBits(flag, on);
  markModified();
}

void TaskTreeNode::setNotes(const char* text) {
  ensureCheckedOut();
  // Null is stored as an empty text, here and in setRef and setPbs.
  fNotes = text ? text : "";
  markModified();
}

void TaskTreeNode::setRef(const char* text) {
  ensureCheckedOut();
  fRef = text ? text : "";
  markModified();
}

void TaskTreeNode::setPbs(const char* text) {
  ensureCheckedOut();
  fPbs = text ? text : "";
  markModified();
}

void TaskTreeNode::setUseWorkingTime(bool on) {
  ensureCheckedOut();
  fUseWorkingTime = on ? 1 : 0;
  markModified();
}

void TaskTreeNode::setDurationUnit(std::uint8_t unit) {
  ensureCheckedOut();
  fDurationUnit = unit;
  markModified();
}

// Writes both dates and the span together, so the three agree. It neither tests the check-out nor
// marks the task modified; that is left to the caller.
void TaskTreeNode::setPlannedDates(const GDateTime& start, const GDateTime& end) {
  fPlannedStart = start;
  fPlannedEnd = end;
  recomputeSpan();
}

// A task without an assignment object counts as having none.
std::uint32_t TaskTreeNode::assignmentCount() const {
  TaskAssignments* a = fAssignments.get();
  return a ? a->size() : 0;
}

// There is no null test here: a loop bounded by assignmentCount() doesn't enter its body when the
// assignment object is absent.
TaskAssignment* TaskTreeNode::assignment(std::uint32_t index) const { return fAssignments->at(index); }

// ---- tree ----

int TaskTreeNode::indexOfSubNode(std::uint32_t id) const {
  // Compares the ids kept in the list, without fetching the child objects.
  for (std::uint32_t i = 0; i < fSubNodes.size(); ++i)
    if (fSubNodes.idAt(i).getId() == id) return int(i);
  return -1;
}

std::string TaskTreeNode::pbsForAddedSubTask(const TaskTreeNode* child) const {
  // The child itself is passed over, because a copy arrives with the number of its original, which
  // must not count as taken. Numbers are compared as text, so "01" does not block "1".
  const auto taken = [&](const std::string& number) {
    for (int i = 0; i < subNodeCount(); ++i) {
      const TaskTreeNode* sibling = subNode(i);
      if (sibling && sibling != child && number == sibling->pbs().c_str()) return true;
    }
    return false;
  };
  // The search starts at the number of sub-tasks. With four of them, the child included, and the
  // others numbered 1, 2 and 4, it tries 4, finds it taken and returns "5". It ends because only
  // finitely many numbers can be taken.
  unsigned number = unsigned(subNodeCount());
  while (taken(std::to_string(number))) ++number;
  return std::to_string(number);
}

// Completes a sub-task in one of two ways. A copy keeps its plan, moved to the new place, and
// brings its efforts along; a new task takes start, group and assignments from this one.
void TaskTreeNode::subNodeAdded(TaskTreeNode* child) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::subNodeAdded(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
#ifdef VEXIL_SERVER_BUILD
  // The server fails below at the first check-out test and undoes only the
  // objects taken for writing: the steps before it must go with the
  // transaction.
  storage()->getWriteableObject(child->getId());
  storage()->getWriteableObject(getId());
#endif
  // Set by copyAfterAssign and cleared at once, so the copy is treated as one only on its first
  // insertion.
  if (child->fFlags & tfCopyPending) {
    child->fFlags &= ~tfCopyPending;
    // Must precede the date changes: setPlannedDates recomputes the span, and that finds the
    // working time calendar through the root.
    child->fixRootAndLevel();
    // A copy keeps its sub-tasks' numbers but gets one of its own here, set
    // up as the copy's other fields are: it would otherwise show the number
    // of the task it was copied from.
    child->fPbs = pbsForAddedSubTask(child).c_str();
    Project* p = getProject();
    // A node without a parent is the top of the tree, whose own start is no useful date for its
    // sub-tasks, so the project's start date is used if there are options. Elsewhere the copy
    // starts with its parent.
    const GDateTime start = parent() == nullptr && p && p->options() ? p->options()->startDate() : plannedStart();
    if (gHooks.moveKeepingDuration) {
      gHooks.moveKeepingDuration(child, start);
    } else {
      // Shift the subtree; its durations stay.
      const GTimeDuration shift = start - child->plannedStart();
      // One shift, taken from the top task, is applied to the whole subtree, so the distances
      // between its tasks stay. If the copy started on 10 May and the new place starts on 17 May,
      // a sub-task of 12 May moves to 19 May.
      struct Shift {
        static void run(TaskTreeNode* t, const GTimeDuration& by) {
          t->setPlannedDates(t->plannedStart() + by, t->plannedEnd() + by);
          for (int i = 0; i < t->subNodeCount(); ++i) run(t->subNode(i), by);
        }
      };
      Shift::run(child, shift);
    }
    if (gHooks.syncParentWithChild) {
      gHooks.syncParentWithChild(this, child);
    } else if (child->plannedEnd() > plannedEnd()) {
      // Without the hook the end is only ever moved later to enclose the child; the start stays.
      setPlannedDates(plannedStart(), child->plannedEnd());
    }
    // The copy may already carry planned, actual and remaining efforts, which this task's figures
    // then have to include.
    if (TaskTodoList* mine = fTodoList.get())
      if (TaskTodoList* theirs = child->todoList()) {
        mine->addPlannedEffort(theirs->plannedEffort());
        mine->addActualEffort(theirs->actualEffort());
        mine->addEtcEffort(theirs->etcEffort());
      }
    // A zero estimate has to be skipped: addEstimatedEffort also sets tfSummedEffort, and a copy
    // without an estimate would then stop this task from having one of its own.
    if (child->estimatedEffort().getDuration().toMilliseconds() != 0) addEstimatedEffort(child->estimatedEffort());
    child->regroupDocumentContents();
  } else {
    // A new task begins with zero length at its parent's start.
    child->setPlannedDates(plannedStart(), plannedStart());
    child->setGroupIdDeep(groupId());
    child->setPbs(pbsForAddedSubTask(child).c_str());
    // The new sub-task gets an assignment of its own for each of the parent's, with the same
    // account, type and assigner.
    for (std::uint32_t i = 0; i < assignmentCount(); ++i) {
      TaskAssignment* a = assignment(i);
      child->createAssignment(a->account(), a->getAssignType(), a->assignedBy());
    }
  }
  markModified();
}

// The order matters: removeAllLinks still needs the parent and root to take the estimate out of
// the sums, so the node leaves its parent's list last. A node without a parent stays where it is.
void TaskTreeNode::deleteThis() {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::deleteThis(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  SyncObject::beginModify();
  if (isSubtreeCheckedOutByOther()) {
    TaskTreeRoot* r = root();
    // Raised before the check-out below, so a listener can react while the others still hold their
    // parts. Without a root the event goes to the task itself.
    storage()->raiseEvent(r ? r->getId() : getId(), Project::kEventSubtreeHeldByOthers, std::intptr_t(getId()), 0);
  }
  recursiveCheckout(currentAccountId(), 0);
  removeAllLinks(false);
  if (TaskTreeNode* p = parent()) p->removeSubNode(p->indexOfSubNode(getId()));
}

// Detaches the task and, through recursion, its subtree. With keepLinks set, the links, the
// estimate and the attributes stay, while the removal event and the to-do links are handled in
// both cases.
void TaskTreeNode::removeAllLinks(bool keepLinks) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::removeAllLinks(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  SyncObject::beginModify();
  if (TaskTreeRoot* r = root())
    storage()->raiseEvent(r->getId(), Vexil::Odb::ODB_EVENT_SUBNODE_REMOVED, std::intptr_t(getId()), 0);
  if (!keepLinks) {
    // Takes the last entry each time until none is left. The loop relies on the deleteLink hook
    // taking the link out of this vector, as dropSuccessorEntry does; a hook that left it there
    // would keep the loop running.
    while (fSuccessors.size()) {
      SyncObject* link = fSuccessors.at(fSuccessors.size() - 1);
      if (gHooks.deleteLink && link)
        gHooks.deleteLink(link);
      else
        fSuccessors.remove(fSuccessors.size() - 1, false);
    }
    // The same from the other end, but with the removal flag true, since this task owns the links
    // that end at it.
    while (fPredecessors.size()) {
      SyncObject* link = fPredecessors.at(fPredecessors.size() - 1);
      if (gHooks.deleteLink && link)
        gHooks.deleteLink(link);
      else
        fPredecessors.remove(fPredecessors.size() - 1, true);
    }
    // Starting from a copy changes the duration alone. Setting zero lowers the parent's sum: 5
    // hours here pass -5 hours up. A task that is itself a sum ignores the call, and its share
    // leaves the ancestors when the recursion below zeroes its sub-tasks.
    DurationValue zero = fEstimatedEffort;
    zero.setDuration(0, 0);
    setEstimatedEffort(zero);
    TaskTreeNode* p = parent();
    // This task is still in the parent's list, so a count below 2 means it is the last one. The
    // parent then has nothing to sum, and with the flag gone setEstimatedEffort accepts a value
    // for it again.
    if (p && p->subNodeCount() < 2 && (p->fFlags & tfSummedEffort)) {
      p->ensureCheckedOut();
      p->fFlags &= ~tfSummedEffort;
      p->markModified();
    }
    if (root())
      if (Project* project = getProject())
        if (TaskAttributes* attributes = project->taskAttributes()) attributes->removeAttribute(this);
  }
  if (TaskTodoList* list = fTodoList.get()) list->destroyAllLinks();
  for (int i = 0; i < subNodeCount(); ++i) subNode(i)->removeAllLinks(keepLinks);
  markModified();
}

// Takes the task, then its documents, then its sub-tasks, and stops at the first refusal. What was
// checked out before that stays checked out.
bool TaskTreeNode::recursiveCheckout(std::uint32_t accountId, std::uint32_t value) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::recursiveCheckout(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  bool ok = true;
  if (!isCheckedOutByCurrentAccount()) ok = checkoutInProject(accountId, value, true);
  for (std::uint32_t i = 0; ok && i < fDocuments.size(); ++i)
    if (InProjCheckoutable* d = fDocuments.at(i)) ok = d->checkoutInProject(accountId, value, true);
  for (int i = 0; ok && i < subNodeCount(); ++i) ok = subNode(i)->recursiveCheckout(accountId, value);
  return ok;
}

// Ends only the check-outs of other accounts; those of the current account stay.
void TaskTreeNode::recursiveOverrideCheckin() {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNode::recursiveOverrideCheckin(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  if (isCheckedOut() && !isCheckedOutByCurrentAccount()) overrideCheckin();
  for (int i = 0; i < subNodeCount(); ++i) subNode(i)->recursiveOverrideCheckin();
  for (std::uint32_t i = 0; i < fDocuments.size(); ++i) {
    InProjCheckoutable* d = fDocuments.at(i);
    if (d && d->isCheckedOut() && !d->isCheckedOutByCurrentAccount()) d->overrideCheckin();
  }
}

// True as soon as one task or document in the subtree is held by another account. Check-outs of
// the current account don't count.
bool TaskTreeNode::isSubtreeCheckedOutByOther() const {
  if (isCheckedOut() && !isCheckedOutByCurrentAccount()) return true;
  for (int i = 0; i < subNodeCount(); ++i)
    if (subNode(i)->isSubtreeCheckedOutByOther()) return true;
  for (std::uint32_t i = 0; i < fDocuments.size(); ++i) {
    InProjCheckoutable* d = fDocuments.at(i);
    if (d && d->isCheckedOut() && !d->isCheckedOutByCurrentAccount()) return true;
  }
  return false;
}

std::string TaskTreeNode::getFullPbsCode() const {
  TaskTreeNode* p = parent();
  // The top node's number is left out: the recursion ends at a task whose parent has no parent. A
  // task "3" under "2" under the first-level task "1" gives "1.2.3" with the default separator.
  if (!p || !p->parent()) return pbs().c_str();
  std::string separator = ".";
  if (Project* project = getProject())
    if (ProjectOptions* o = project->options()) separator = o->pbsSeparator().c_str();
  return p->getFullPbsCode() + separator + pbs().c_str();
}

// Deep means the task's own helper objects. Sub-tasks and documents keep their group.
void TaskTreeNode::setGroupIdDeep(std::uint32_t g) {
  setGroupId(g);
  if (TaskAssignments* a = fAssignments.get()) a->setGroupId(g);
  if (TaskTodoList* l = fTodoList.get()) l->setGroupId(g);
  if (TaskTreeNodeExtra* e = fExtra.get()) e->setGroupId(g);
}

// Goes from the top down, because each node takes its root and level from its parent, which must
// be right already. Under a parent of level 2 the node gets 3 and its sub-tasks 4. A node without
// a parent keeps its own values.
void TaskTreeNode::fixRootAndLevel() {
  if (TaskTreeNode* p = parent()) {
    fRoot.setId(p->fRoot.getId());
    fLevel = p->level() + 1;
  }
  for (int i = 0; i < subNodeCount(); ++i) subNode(i)->fixRootAndLevel();
}

void TaskTreeNode::collectTodoAccounts(std::set<std::uint32_t>& accounts) const {
  // A to-do without an account adds the id 0, so users of the set must be ready for it.
  if (TaskTodoList* list = fTodoList.get())
    for (std::uint32_t i = list->size(); i-- > 0;)
      if (TodoElem* todo = list->at(i)) accounts.insert(todo->account() ? todo->account()->getId() : 0);
  for (int i = subNodeCount(); i-- > 0;) subNode(i)->collectTodoAccounts(accounts);
}

// A task without a to-do list starts from an empty PolyVar, and its sub-tasks are still added.
TaskTreeNode::PolyVar TaskTreeNode::sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId) const {
  PolyVar sum;
  if (TaskTodoList* list = fTodoList.get()) sum = list->sumTimesheetValues(query, valueId);
  for (int i = subNodeCount(); i-- > 0;) sum = addPolyVars(sum, subNode(i)->sumTimesheetValues(query, valueId));
  return sum;
}

// ---- documents ----

void TaskTreeNode::addDocument(InProjCheckoutable* document) {
  ensureCheckedOut();
  fDocuments.append(document);
  markModified();
  if (TaskTreeRoot* r = root())
    storage()->raiseEvent(r->getId(), Vexil::Odb::ODB_EVENT_SUBNODE_ADDED, std::intptr_t(getId()), 0);
}

void TaskTreeNode::removeDocument(std::uint32_t index) {
  ensureCheckedOut();
  // Raised before the removal, while the entry still holds the document's id. The event carries
  // that id, whereas the one in addDocument carries the task's.
  if (TaskTreeRoot* r = root())
    storage()->raiseEvent(r->getId(), Vexil::Odb::ODB_EVENT_SUBNODE_REMOVED,
                          std::intptr_t(fDocuments.idAt(index).getId()), 0);
  fDocuments.remove(index, true);
  markModified();
}

// Returns after the first match, as the removal shifts the entries behind it. An unknown id is
// ignored.
void TaskTreeNode::removeDocumentById(std::uint32_t id) {
  for (std::uint32_t i = 0; i < fDocuments.size(); ++i)
    if (fDocuments.idAt(i).getId() == id) {
      removeDocument(i);
      return;
    }
}

void TaskTreeNode::moveDocument(std::uint32_t index, bool up) {
  const std::uint32_t other = up ? index - 1 : index + 1;
  // Moving up from index 0 wraps the unsigned index to 0xFFFFFFFF, which is caught here together
  // with a move past the end. Such a call returns before the check-out test and changes nothing.
  if ((up && index == 0) || other >= fDocuments.size() || index >= fDocuments.size()) return;
  ensureCheckedOut();
  auto& a = fDocuments.idAt(index);
  auto& b = fDocuments.idAt(other);
  // Only the ids change places, so no document is removed or added and ownership is not touched.
  const std::uint32_t id = a.getId();
  a.setId(b.getId());
  b.setId(id);
  markModified();
}

void TaskTreeNode::moveSubTask(std::uint32_t index, bool up) {
  ensureCheckedOut();
  auto& a = fSubNodes.idAt(index);
  auto& b = fSubNodes.idAt(up ? index - 1 : index + 1);
  const std::uint32_t id = a.getId();
  a.setId(b.getId());
  b.setId(id);
  markModified();
}

void TaskTreeNode::regroupDocumentContents() {
  if (gHooks.regroupDocumentContent)
    for (std::uint32_t i = 0; i < fDocuments.size(); ++i)
      if (InProjCheckoutable* d = fDocuments.at(i)) gHooks.regroupDocumentContent(d);
  for (int i = 0; i < subNodeCount(); ++i) subNode(i)->regroupDocumentContents();
}

// ---- links ----

void TaskTreeNode::appendPredecessorLink(SyncObject* link, std::uint32_t index) {
  // An index equal to the size is allowed and puts the link at the end.
  VEXIL_ASSERT(index <= fPredecessors.size(), "index<=fSize");
  fPredecessors.insertAt(index, link);
}

void TaskTreeNode::appendSuccessorLink(SyncObject* link) { fSuccessors.append(link); }

void TaskTreeNode::dropSuccessorEntry(SyncObject* link) {
  // Drops every entry with the link's id. Going backwards keeps a removal from shifting entries
  // not yet visited. The flag is false because the task doesn't own its successor links.
  for (std::uint32_t i = fSuccessors.size(); i-- > 0;)
    if (fSuccessors.idAt(i).getId() == link->getId()) fSuccessors.remove(i, false);
}

void TaskTreeNode::dropPredecessorEntry(SyncObject* link) {
  const std::uint32_t i = fPredecessors.indexOf(link);
  // indexOf reports a missing link as 0xFFFFFFFF, in which case nothing is removed.
  if (i != 0xFFFFFFFFu) fPredecessors.remove(i, true);
}

// ---- effort ----

void TaskTreeNode::setEstimatedEffort(const DurationValue& value) {
  ensureCheckedOut();
  // The estimate of a summing task comes from its sub-tasks, so a value set directly is ignored.
  if (fFlags & tfSummedEffort) return;
  // An equal duration would only send a zero difference up the tree.
  if (value.getDuration() == fEstimatedEffort.getDuration()) return;
  TaskTreeNode* p = parent();
  // Without a parent the value is just stored. If the parent already sums, only the difference
  // goes up: 3 hours changed to 5 turn a parent's 10 into 12. Otherwise this value becomes the
  // start of the parent's sum.
  if (!p) {
    fEstimatedEffort = value;
  } else if (p->fFlags & tfSummedEffort) {
    replaceEstimatedEffort(value);
  } else {
    fEstimatedEffort = value;
    p->startEffortSum(value);
  }
  markModified();
}

void TaskTreeNode::replaceEstimatedEffort(const DurationValue& value) {
  // The parent comes first, while the old value is still there to subtract; after the assignment
  // the difference would be zero.
  if (TaskTreeNode* p = parent()) p->addEstimatedEffort(value - fEstimatedEffort);
  fEstimatedEffort = value;
}

// Turns this task into a sum that starts at the given value and replaces its own estimate. With 8
// hours here, 5 hours given and a parent that already sums to 20, the parent gets 5 - 8 = -3 and
// ends at 17. A parent that doesn't sum yet is turned into a sum in the same way.
void TaskTreeNode::startEffortSum(const DurationValue& value) {
  ensureCheckedOut();
  fFlags |= tfSummedEffort;
  if (TaskTreeNode* p = parent()) {
    p->ensureCheckedOut();
    if (p->fFlags & tfSummedEffort) {
      replaceEstimatedEffort(value);
    } else {
      fEstimatedEffort = value;
      p->startEffortSum(value);
    }
  } else {
    fEstimatedEffort = value;
  }
  markModified();
}

void TaskTreeNode::addEstimatedEffort(const DurationValue& difference) {
  // Each ancestor is reached through replaceEstimatedEffort and tested in turn, so a change of
  // effort needs the whole chain above it to be checked out.
  ensureCheckedOut();
  replaceEstimatedEffort(difference + fEstimatedEffort.getDuration());
  fFlags |= tfSummedEffort;
  markModified();
}

TaskAssignment* TaskTreeNode::createAssignment(SyncObject* account, std::uint8_t type, SyncObject* assignedBy) {
  return new (storage()) TaskAssignment(this, account, type, assignedBy);
}

// ---- progress ----

std::uint8_t TaskTreeNode::progressState() const { return fExtra->stateIndex(); }
// The progress methods use fExtra without a null test. The constructor creates it, and
// upgradeSteps adds one to tasks stored at version 3 or below.
GDateTime TaskTreeNode::actualStart() const { return fExtra->actualStart(); }
GDateTime TaskTreeNode::actualEnd() const { return fExtra->actualEnd(); }
bool TaskTreeNode::isPlanning() const { return fExtra->isPlanning(); }
bool TaskTreeNode::isInactive() const { return fExtra->isInactive(); }
bool TaskTreeNode::isActive() const { return fExtra->isActive(); }
bool TaskTreeNode::isClosed() const { return fExtra->isClosed(); }
bool TaskTreeNode::isStarted() const { return fExtra->isStarted(); }
void TaskTreeNode::setProgressState(std::uint8_t state, bool apply) { fExtra->setProgressState(state, apply); }

TaskStateModel* TaskTreeNode::getStateModel() const {
  Project* p = getProject();
  return p ? p->taskStateModel() : nullptr;
}

const TaskStateDescr* TaskTreeNode::getStateDescr() const { return fExtra->stateDescr(); }

std::string TaskTreeNode::getStateName() const {
  const TaskStateDescr* d = getStateDescr();
  // name() returns a temporary; the returned std::string is built from it before it goes away.
  return d ? d->name().c_str() : "";
}

void TaskTreeNode::upgradeSteps(TaskTreeNode* t, std::uint32_t v, bool masterCopy) {
  OdbStorage* store = t->storage();
  // Each step below tests the stored version on its own, so an old task runs through all steps
  // from its version on, in order. A task at the current version needs none of them.
  if (v >= kClassVersion) return;
  // Version 0 stored documents and predecessors non-owning, and so could
  // every version up to 10: the task owns them from now on.
  VectorOwner::makeOwning(t->fDocuments);
  VectorOwner::makeOwning(t->fPredecessors);
  if (v <= 1) VectorOwner::makeOwning(t->fSubNodes);
  if (v <= 2) t->fFlags &= ~tfSummary;
  if (v <= 3) {
    // Has to come before the next step, which writes the old progress into this object.
    auto* extra = new (store) TaskTreeNodeExtra(t);
    extra->setGroupId(t->groupId());
    t->fExtra.setId(extra->getId());
  }
  if (v <= 4) {
    // Up to version 4 the first bytes of the detail values held the one actual date, which now
    // serves as both start and end. It must be read before the area is zeroed further down, and
    // the state is taken from the low byte of fLegacyState.
    PackedDateTime actual;
    __builtin_memcpy(&actual, t->detailValueBytes(), sizeof actual);
    if (TaskTreeNodeExtra* e = t->fExtra.get()) {
      e->setUpgradedState(std::uint8_t(t->fLegacyState & 0xFF), actual, actual);
      e->setTask(t);
    }
  }
  if (v <= 5 && masterCopy)
    if (TaskTreeNodeExtra* e = t->fExtra.get()) {
      // Renumbers the states: 3 becomes 2, 4 and 5 become 3, 6 becomes 4, and 0 to 2 stay. The
      // else chain keeps a value from being mapped twice, so a 4 ends as 3 and not as 2. Tasks
      // from version 4 or below pass through here too, with the state set just above.
      std::uint8_t s = e->stateIndex();
      if (s == 3)
        s = 2;
      else if (s == 4 || s == 5)
        s = 3;
      else if (s == 6)
        s = 4;
      e->setUpgradedState(s, e->actualStart(), e->actualEnd());
    }
  // Clears bits 8 to 28 and tfNoReschedule; the other bits keep their stored values.
  if (v <= 6) t->fFlags &= ~(tfNoReschedule | 0x1FFFFF00u);
  // The detail values: empty before version 8, numbers kept as integers
  // before version 9.
  if (v <= 7) __builtin_memset(t->detailValueBytes(), 0, sizeof t->fDetailValues);
  DbCustomDetails& details = t->fDetailValues;
  if (v <= 8) details.convertNumericValues();
  if (masterCopy) details.removeUnboundValues();
}

// ---- TaskTreeRoot ----

TaskTreeRoot::TaskTreeRoot(Project* project) {
  // The tree gets a sync group of its own. The base constructor has already made the helper
  // objects, so the deep variant is needed to move them into it as well.
  setGroupIdDeep((new (storage()) SyncGroupId())->getId());
  setProject(project);
  storeName("Project Tasks");
  // The far end date encloses ordinary plans, so the fallback in subNodeAdded has no reason to
  // extend the root.
  setPlannedDates(GDateTime(), GDateTime(999999, 1, 1));
}

// Null clears the reference to id 0.
void TaskTreeRoot::setProject(Project* project) { fProject.setId(project ? project->getId() : 0); }

void TaskTreeRoot::copyFrom(OdbObject* source) {
  TaskTreeRootBase::copyFrom(source);
  fProject = static_cast<TaskTreeRoot*>(source)->fProject;
}

void TaskTreeRoot::copyTo(OdbObject* destination) {
  TaskTreeRootBase::copyTo(destination);
  static_cast<TaskTreeRoot*>(destination)->fProject = fProject;
}

// The project's name stands in for the root's own; without a project only the slash is left.
std::string TaskTreeRoot::getPath() const {
  Project* p = getProject();
  return std::string("/") + (p ? p->name().c_str() : "");
}

// ---- TaskTreeNodeExtra ----

TaskTreeNodeExtra::TaskTreeNodeExtra(TaskTreeNode* task) : SyncObject(task->groupId()), fState(0) {
  // The back reference through which the methods below reach the plan, the project and the state
  // model.
  fTask.setId(task->getId());
}

TaskTreeNodeExtra::~TaskTreeNodeExtra() {
  // The extra object owns its access right list, so the list goes with it.
  if (fAccessRights.getId()) clearAccessRights();
}

void TaskTreeNodeExtra::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskTreeNodeExtra*>(source);
  fAccessRights = s->fAccessRights;
  fTask = s->fTask;
  fActualStart = s->fActualStart;
  fActualEnd = s->fActualEnd;
  fState = s->fState;
}

void TaskTreeNodeExtra::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskTreeNodeExtra*>(destination);
  d->fAccessRights = fAccessRights;
  d->fTask = fTask;
  d->fActualStart = fActualStart;
  d->fActualEnd = fActualEnd;
  d->fState = fState;
}

void TaskTreeNodeExtra::copyAfterAssign(OdbObject* source, void* context) {
  SyncObject::copyAfterAssign(source, context);
  // A copied task starts again at the model's first state, however far the original had got.
  fState = 0;
}

// Raises the same event as the task's own markModified, with the task's id, so listeners needn't
// know of this object.
void TaskTreeNodeExtra::markModified() {
  SyncObject::markModified();
  TaskTreeNode* t = fTask.get();
  TaskTreeRoot* r = t ? t->root() : nullptr;
  if (r) storage()->raiseEvent(r->getId(), TaskTreeNode::kEventModified, std::intptr_t(t->getId()), 0);
}

const TaskStateDescr* TaskTreeNodeExtra::descrAt(std::uint8_t index) const {
  TaskTreeNode* t = fTask.get();
  TaskStateModel* model = t ? t->getStateModel() : nullptr;
  if (!model) return nullptr;
  // With five states the index may be 0 to 4. A stored state past the end of the model fails here,
  // so a model given to existing tasks must cover their states.
  VEXIL_ASSERT(index < model->count(), "state index within the model");
  return model->at(index);
}

const TaskStateDescr* TaskTreeNodeExtra::stateDescr() const { return descrAt(fState); }

std::uint8_t TaskTreeNodeExtra::group() const {
  const TaskStateDescr* d = stateDescr();
  // Without a model the answer is 0, the planning group.
  return d ? d->group() : 0;
}

bool TaskTreeNodeExtra::startedLate() const {
  // Groups above 1 are active and closed, the ones in which work has begun. finishedLate looks at
  // closed tasks and isOverdue at active ones, so those two are never true together.
  return group() > 1 && GDateTime(fActualStart) > fTask->plannedStart();
}

bool TaskTreeNodeExtra::finishedLate() const { return group() == 3 && GDateTime(fActualEnd) > fTask->plannedEnd(); }

bool TaskTreeNodeExtra::isOverdue() const { return group() == 2 && GDateTime::now() > fTask->plannedEnd(); }

// Writes the fields as they are, without the transition rules, log entries or events of
// _progressState, as upgradeSteps needs it.
void TaskTreeNodeExtra::setUpgradedState(std::uint8_t state, const GDateTime& start, const GDateTime& end) {
  fState = state;
  fActualStart = start;
  fActualEnd = end;
}

namespace {

// Puts a question to listeners: the event carries the address of the answer, which a handler fills
// in before raiseEvent returns. The answer lives on the caller's stack, so its address must not be
// kept. If no one handles the event, the answer keeps its initial values.
template <class Answer>
void ask(TaskTreeNodeExtra* extra, int code, Answer& answer) {
  extra->storage()->raiseEvent(extra->getId(), code, 0, reinterpret_cast<std::intptr_t>(&answer));
}

}  // namespace

// Moves the task to the state with index s. The groups of the old and new state, not their
// indexes, decide which dates are set, which question is asked and whether the move is allowed.
// To-dos, sub-tasks, assignments and listeners then follow the state that resulted.
void TaskTreeNodeExtra::_progressState(std::uint8_t s, GDateTime start, GDateTime end, bool askUser, bool apply,
                                       bool usePlanned) {
  DTRACE_SCOPE();
  DTRACE("TaskTreeNodeExtra::_progressState(this=%p, id=%Xh, _state=%d)", static_cast<void*>(this),
         unsigned(getId()), int(s));
  beginModify();
  TaskTreeNode* task = fTask.operator->();
  // Read from this task, so when the flag is handed down each sub-task uses its own planned dates.
  if (usePlanned) {
    start = task->plannedStart();
    end = task->plannedEnd();
  }
  // o is the old index, d and e are the groups of the old and the new state. A missing model gives
  // group 0 for both.
  const std::uint8_t o = fState;
  const TaskStateDescr* oldDescr = descrAt(o);
  const TaskStateDescr* newDescr = descrAt(s);
  const std::uint8_t d = oldDescr ? oldDescr->group() : 0;
  const std::uint8_t e = newDescr ? newDescr->group() : 0;
  Project* project = task->getProject();
  const std::string taskName = task->name().c_str();
  auto log = [&](std::uint8_t kind, int n, const char* text, std::initializer_list<std::string> args) {
    if (project) project->addLogEntry(kind, n, text, args);
  };
  // A step back is judged by the order in the model, so it is logged even if the group stays the
  // same.
  if (s < o)
    log(1, 179, "%s marked task %s as \"%s\"",
        {actingUserName(storage()), taskName, newDescr ? newDescr->name().c_str() : ""});

  bool refused = false;
  auto askChange = [&] {
    if (!askUser) return;
    StateChangeAnswer answer;
    answer.task = task;
    ask(this, evStateChange, answer);
    apply = answer.applyToSubtasks != 0;
  };
  // Within one group only the index changes: the dates stay and no one is asked.
  if (d == e) {
    fState = s;
  } else if (d == 0 && e == 1) {
    askChange();
    fState = s;
    log(0, 142, "%s approved plan of task %s", {actingUserName(storage()), taskName});
  } else if (d == 0 && (e == 2 || e == 3)) {
    // A plan must be approved before work starts: the state stays.
    refused = true;
  } else if (d == 1 && e == 2) {
    // The answer replaces the start date, the sub-task choice and the planned-dates choice that
    // the caller passed.
    if (askUser) {
      StateDateAnswer answer;
      answer.task = task;
      ask(this, evStart, answer);
      start = answer.date;
      apply = answer.applyToSubtasks != 0;
      usePlanned = answer.usePlannedDates != 0;
    }
    fActualStart = start;
    fState = s;
    log(0, 143, "%s marked task %s as started on %s", {actingUserName(storage()), taskName, formatLogDate(start)});
  } else if (d == 1 && e == 3) {
    if (askUser) {
      StateDatesAnswer answer;
      answer.task = task;
      ask(this, evCloseInactive, answer);
      start = answer.start;
      end = answer.end;
      apply = answer.applyToSubtasks != 0;
      usePlanned = answer.usePlannedDates != 0;
    }
    // The task was never marked as started, so closing it sets both dates and writes both log
    // entries.
    fActualStart = start;
    fActualEnd = end;
    if (TaskTodoList* list = task->todoList()) list->setOwnEstimatedCompletion(end);
    fState = s;
    log(0, 143, "%s marked task %s as started on %s", {actingUserName(storage()), taskName, formatLogDate(start)});
    log(0, 144, "%s marked task %s as finished on %s", {actingUserName(storage()), taskName, formatLogDate(end)});
  } else if (d == 2 && e == 3) {
    if (askUser) {
      StateDateAnswer answer;
      answer.task = task;
      ask(this, evCloseActive, answer);
      end = answer.date;
      apply = answer.applyToSubtasks != 0;
      usePlanned = answer.usePlannedDates != 0;
    }
    // The actual start stays as it was set when the work began.
    fActualEnd = end;
    if (TaskTodoList* list = task->todoList()) list->setOwnEstimatedCompletion(end);
    fState = s;
    log(0, 144, "%s marked task %s as finished on %s", {actingUserName(storage()), taskName, formatLogDate(end)});
  } else if (d <= 3 && e <= 3) {
    // The upward moves between groups 0 to 3 are handled above, so what is left here are moves to
    // a lower group, such as closed back to active. The stored actual dates are not touched.
    askChange();
    fState = s;
  } else {
    // The group field has three bits and can hold 4 to 7, for which there are no rules.
    refused = true;
  }

  // What follows goes by the state in effect (a refused change keeps the
  // to-dos and subtasks where the task is).
  const std::uint8_t effective = fState;
  const TaskStateDescr* effectiveDescr = descrAt(effective);
  const std::uint8_t oldCategory = oldDescr ? oldDescr->todoCategory() : 0;
  const std::uint8_t newCategory = effectiveDescr ? effectiveDescr->todoCategory() : 0;
  TaskTodoList* todos = task->todoList();
  PeopleModel* pm = PeopleModel::installedModel();
  // Only entering or leaving the archive category moves a to-do in its account's list; a change
  // between the two active categories does not. To-dos without an account or a list are passed
  // over.
  if (oldCategory != newCategory && todos && pm) {
    for (std::uint32_t i = todos->size(); i-- > 0;) {
      TodoElem* todo = todos->at(i);
      AccountTodoList* list = todo && todo->account() ? pm->accountTodoList(todo->account()) : nullptr;
      if (!list) continue;
      if (newCategory == TaskStateDescr::tcArchive)
        list->makeClose(todo);
      else if (oldCategory == TaskStateDescr::tcArchive)
        list->makeActive(todo);
    }
  }
  // Sub-tasks are not asked again and pass the change on themselves. Each follows the rules from
  // its own state: if the parent is started, a sub-task still in planning refuses, and its own
  // sub-tasks are not reached.
  if (apply && !refused)
    for (int i = 0; i < task->subNodeCount(); ++i)
      if (TaskTreeNodeExtra* sub = task->subNode(i)->getExtra())
        sub->_progressState(effective, start, end, false, true, usePlanned);
  if (todos)
    for (std::uint32_t i = todos->size(); i-- > 0;)
      if (TodoElem* todo = todos->at(i)) todo->setChanged();
  // Runs when the state is final, since assignments whose condition is now met become to-dos here.
  convertAssignments();
  // This event goes to the task's own id and carries the old state index; the new one can be read
  // from the task.
  storage()->raiseEvent(task->getId(), evStateChanged, std::intptr_t(o), 0);
  markModified();
}

bool TaskTreeNodeExtra::approvePlan() {
  beginModify();
  // A task without a model also counts as group 0, so it gets past this test and fails the
  // assertion below, whereas startWork returns false for it.
  if (group() != 0) return false;
  TaskStateModel* model = fTask->getStateModel();
  VEXIL_ASSERT(model != nullptr, "Could not find state in a mandatory group.");
  _progressState(model->findStateInGroup(1), {}, {}, false, false, false);
  markModified();
  return true;
}

// Works only from the inactive group, so the plan has to be approved first. The task goes to the
// model's first active state with the given date as its actual start.
bool TaskTreeNodeExtra::startWork(const GDateTime& start) {
  beginModify();
  if (group() != 1) return false;
  TaskStateModel* model = fTask->getStateModel();
  VEXIL_ASSERT(model != nullptr, "Could not find state in a mandatory group.");
  _progressState(model->findStateInGroup(2), start, {}, false, false, false);
  markModified();
  return true;
}

// The date is stored only while the task is active. The returned group tells the caller whether
// that happened: 2 means stored.
std::uint8_t TaskTreeNodeExtra::setActualStart(const GDateTime& start) {
  beginModify();
  const std::uint8_t g = group();
  if (g == 2) {
    fActualStart = start;
    markModified();
  }
  return g;
}

void TaskTreeNodeExtra::clearAccessRights() {
  beginModify();
  if (SyncObject* list = fAccessRights.get()) {
    // The list has to be detached while it still exists; clearing the id afterwards leaves no
    // reference to the deleted object.
    if (PeopleModel* pm = PeopleModel::installedModel()) pm->detachAccessRights(list, this);
    delete list;
    fAccessRights.setId(0);
  }
  markModified();
}

void TaskTreeNodeExtra::setAccessRight(std::uint32_t accountId, std::uint32_t right) {
  beginModify();
  PeopleModel& pm = PeopleModel::current();
  // The list is created with the first right that is set, in the storage and group of this object.
  if (!fAccessRights.get()) fAccessRights = pm.createAccessRightList(storage(), groupId());
  pm.setRightIn(fAccessRights.get(), this, accountId, right);
  markModified();
}

void TaskTreeNodeExtra::convertAssignments() {
  TaskTreeNode* task = fTask.operator->();
  TaskAssignments* list = task->assignments();
  if (!list) return;
  std::uint32_t i = 0;
  // The index moves on only past entries that stay. After a conversion, deleting the assignment
  // takes it out of the list and the next one slides into the same index; the loop relies on that
  // to end.
  while (i < list->size()) {
    TaskAssignment* a = list->at(i);
    if (!a || !a->isConditionMet()) {
      ++i;
      continue;
    }
    DTRACE("Assignment condition ok %Xh", unsigned(a->getId()));
    SyncObject* account = a->account();
    // Account, type and assigner are read from the assignment, so the to-do has to be made before
    // the assignment is deleted.
    auto* todo = new (storage()) TodoElem(account, task, a->getAssignType(), a->assignedBy());
    if (PeopleModel* pm = PeopleModel::installedModel()) pm->addTodo(account, todo);
    delete a;
    DTRACE("Added to user %s todo, task %s", account && PeopleModel::installedModel() ? PeopleModel::installedModel()->accountName(account).c_str() : "",
           task->name().c_str());
  }
}

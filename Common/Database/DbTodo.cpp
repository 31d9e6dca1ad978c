/*
 * Implements the to-do that ties an account to a task and carries its effort from booking to
 * approval. Booking raises the booked effort and lowers the ETC; approving moves booked time into
 * to-date. Planned, to-date and estimated effort are also summed in the task's to-do list, so
 * their setters pass on the difference before they store the new value. After a change that can
 * matter for approval, checkApprovalList compares needsApproval with a flag and enters the to-do
 * in the approvers' lists or takes it out. Changes run between beginModify and markModified, which
 * here also tells the account.
 */
#include "ProjectModel.h"
#include "DbTodo.h"

#include "_OdbIdManager.h"

#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodoList.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "PeopleSeam.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(TodoElem, "TodoElem", "MutableSyncObject", TodoElem::kClassVersion, nullptr,
                      &TodoElem::upgradeImage, 100, 0)

namespace {

TimesheetAccess* gTimesheetAccess = nullptr;

// Null when no people model is installed, so callers can go on without one; PeopleModel::current()
// is used directly where a model is required.
PeopleModel* people() { return PeopleModel::installed() ? &PeopleModel::current() : nullptr; }

GDateTime dayStart(std::int32_t day) { return GDateTime::fromParts(day, 0); }

// Takes the account's timesheet access around one question.
class AccessScope {
public:
  // The access object is remembered, so release goes to the one that got the call to get, even if
  // another is installed meanwhile.
  explicit AccessScope(const SyncObject* todo) : fTodo(todo), fAccess(TimesheetAccess::current()) {
    if (fAccess) fAccess->get(todo);
  }
  ~AccessScope() {
    if (fAccess) fAccess->release(fTodo);
  }
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;
  TimesheetAccess* get() const { return fAccess; }

private:
  const SyncObject* fTodo;
  TimesheetAccess* fAccess;
};

}  // namespace

TimesheetAccess* TimesheetAccess::current() { return gTimesheetAccess; }
void TimesheetAccess::install(TimesheetAccess* access) { gTimesheetAccess = access; }

// ---- TodoElem ----

TodoElem::TodoElem(SyncObject* account, TaskTreeNode* task, std::uint8_t type, SyncObject* assignedBy) {
  init(account, task, type, assignedBy);
}

TodoElem::TodoElem(FromTemplate, SyncObject* account, TaskTreeNode* task, SyncObject* ta, SyncObject* assignedBy) {
  PeopleModel& pm = PeopleModel::current();
  init(account, task, pm.templateType(ta), assignedBy);
  fNotes = pm.templateNotes(ta).c_str();
  // Comes after init, which links the task's list: the planned effort is added to that list's sum
  // and also becomes the first estimate.
  setPlannedEffort(pm.templateEffort(ta));
}

TodoElem::TodoElem(Vexil::Odb::OdbVtblTag tag)
    : MutableSyncObject(tag),
      fAccount(tag),
      fTaskTodoList(tag),
      fNotify(tag),
      fTimesheet(tag),
      fDocuments(tag),
      fAssignedBy(tag) {}

// The task must not be null, as its list and planned end are read without a test. A null account
// is accepted and leaves the to-do in its present group.
void TodoElem::init(SyncObject* account, TaskTreeNode* task, std::uint8_t type, SyncObject* assignedBy) {
  DTRACE("TodoElem::TodoElem(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  PeopleModel* pm = people();
  AccountTodoList* list = pm && account ? pm->accountTodoList(account) : nullptr;
  // Set before the notify register is created below, which takes over the to-do's group.
  if (list) setGroupId(list->groupId());
  fAccount = account;
  fType = type;
  fAssignedBy = assignedBy;
  if (TaskTodoList* taskList = task->todoList()) {
    fTaskTodoList = taskList;
    taskList->enter(this);
  }
  fEdc = task->plannedEnd();
  fNotify = new (storage()) TodoNotifyRegisterList(groupId());
  fFlags |= tfChanged;
  // The base version is called, so no evModified goes out for a to-do still being set up; the
  // changed flag is therefore set by hand.
  SyncObject::markModified();
  dropProjectTransients();
}

// The order matters: the project, the task's sums and the approvers are all reached through
// fTaskTodoList, so that link is cut last. evRemoved goes out while the to-do is still linked,
// evLeftList after it has left the account's list.
TodoElem::~TodoElem() {
  DTRACE("TodoElem::~TodoElem(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  raiseOnAccount(evRemoved);
  dropProjectTransients();
  if (TaskTodoList* list = fTaskTodoList.get()) {
    if (TaskTreeNode* task = list->task())
      if (TaskTreeRoot* r = task->root())
        storage()->raiseEvent(r->getId(), evRemoved, std::intptr_t(getId()), 0);
    // Copies are negated and added, which takes this to-do's share out of the sums: planned 8
    // hours adds -8 hours.
    DurationValue planned = fPlanned, toDate = fToDate, estimated = fEstimated;
    planned.setDuration(-fPlanned.getDuration());
    toDate.setDuration(-fToDate.getDuration());
    estimated.setDuration(-fEstimated.getDuration());
    list->addPlannedEffort(planned);
    list->addActualEffort(toDate);
    list->addEtcEffort(estimated);
  }
  clearApprovalList();
  if (PeopleModel* pm = people())
    if (SyncObject* account = fAccount.get())
      if (AccountTodoList* list = pm->accountTodoList(account)) list->remove(this);
  raiseOnAccount(evLeftList);
  if (TaskTodoList* list = fTaskTodoList.get()) list->leave(this);
  fTaskTodoList.setId(0);
}

// Copies fields only: the sums and lists of the task, the account and the approvers are not
// touched. A new field has to be added here and in copyTo.
void TodoElem::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<TodoElem*>(source);
  fAccount = s->fAccount;
  fTaskTodoList = s->fTaskTodoList;
  fPlanned = s->fPlanned;
  fToDate = s->fToDate;
  fBooked = s->fBooked;
  fEstimated = s->fEstimated;
  fNotes = s->fNotes;
  fEdc = s->fEdc;
  fNotify = s->fNotify;
  fEtc = s->fEtc;
  fTimesheet = s->fTimesheet;
  fDocuments = s->fDocuments;
  fPendingDays = s->fPendingDays;
  fAssignedBy = s->fAssignedBy;
  fType = s->fType;
  fFlags = s->fFlags;
  // Entry 0 carries the state set by setRequestedState.
  fReserved[0] = s->fReserved[0];
  fReserved[1] = s->fReserved[1];
  fReservedWord = s->fReservedWord;
}

void TodoElem::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<TodoElem*>(destination);
  d->fAccount = fAccount;
  d->fTaskTodoList = fTaskTodoList;
  d->fPlanned = fPlanned;
  d->fToDate = fToDate;
  d->fBooked = fBooked;
  d->fEstimated = fEstimated;
  d->fNotes = fNotes;
  d->fEdc = fEdc;
  d->fNotify = fNotify;
  d->fEtc = fEtc;
  d->fTimesheet = fTimesheet;
  d->fDocuments = fDocuments;
  d->fPendingDays = fPendingDays;
  d->fAssignedBy = fAssignedBy;
  d->fType = fType;
  d->fFlags = fFlags;
  d->fReserved[0] = fReserved[0];
  d->fReserved[1] = fReserved[1];
  d->fReservedWord = fReservedWord;
}

// A change made under another account marks the to-do as changed for its owner; the owner's own
// changes do not. The flag is set before the base call, so it belongs to the same modification.
void TodoElem::markModified() {
  const std::uint32_t account = fAccount.getId();
  if (ModelHost::current().currentAccountId() != account) fFlags |= tfChanged;
  SyncObject::markModified();
  raiseOnAccount(evModified);
}

void TodoElem::raiseOnAccount(int code) {
  const std::uint32_t account = fAccount.getId();
  // Id 0 means that there is no account, and so nobody to tell.
  if (account) storage()->raiseEvent(account, code, std::intptr_t(getId()), 0);
}

void TodoElem::dropProjectTransients() {
  TaskTodoList* list = fTaskTodoList.get();
  TaskTreeNode* task = list ? list->task() : nullptr;
  // Drops what the project keeps as transient fields, as a to-do has been added or is going.
  if (Project* p = task ? task->getProject() : nullptr) p->removeTransientFields();
}

// Needs a linked task list; code that may run without one reads fTaskTodoList itself and tests it.
TaskTreeNode* TodoElem::getTask() const { return fTaskTodoList->task(); }

GDateTime TodoElem::getTaskPlannedStart() const { return getTask()->plannedStart(); }

// Gives -1 when the task is planned to start before the date, 1 when after, 0 when equal.
int TodoElem::compareTaskPlannedStart(const GDateTime& date) const {
  const GDateTime start = getTaskPlannedStart();
  if (start == date) return 0;
  return start < date ? -1 : 1;
}

// ---- efforts ----

void TodoElem::setPlannedEffort(const DurationValue& value) {
  beginModify();
  // Taken before fPlanned is overwritten. Planned going from 8 to 10 hours with 5 estimated adds 2
  // hours to the list's sum and makes the estimate 7.
  const DurationValue difference = value - fPlanned;
  if (TaskTodoList* list = fTaskTodoList.get()) list->addPlannedEffort(difference);
  // This also sets the ETC to the new estimate, so a differing ETC proposed earlier is replaced.
  setEstimatedInside(difference + fEstimated.getDuration());
  fPlanned = value;
  fToDate.setUnit(value.unit());
  markModified();
}

void TodoElem::setToDateInside(const DurationValue& value) {
  // The list keeps a sum over its to-dos and needs the difference, so the old value must still be
  // in place: 5 to 7 hours adds 2.
  if (TaskTodoList* list = fTaskTodoList.get()) list->addActualEffort(value - fToDate);
  fToDate = value;
}

void TodoElem::setToDateEffort(const DurationValue& value) {
  beginModify();
  setToDateInside(value);
  markModified();
}

// Setting estimate and ETC alike ends a pending ETC change. The caller does beginModify and
// markModified.
void TodoElem::setEstimatedInside(const DurationValue& value) {
  if (TaskTodoList* list = fTaskTodoList.get()) list->addEtcEffort(value - fEstimated);
  fEstimated = value;
  fEtc = value;
  checkApprovalList();
}

void TodoElem::setEstimatedEffort(const DurationValue& value) {
  beginModify();
  setEstimatedInside(value);
  markModified();
}

void TodoElem::acceptETC() { setEstimatedEffort(fEtc); }

// Only proposes: fEstimated and the task's sum stay, and the difference is what makes isETCChanged
// ask for approval. acceptETC later turns the proposal into the estimate.
void TodoElem::setETC(const DurationValue& value) {
  if (value.getDuration() == fEtc.getDuration()) return;
  beginModify();
  ensureTaskStarted();
  fEtc = value;
  checkApprovalList();
  markModified();
}

void TodoElem::setBookedEffort(const DurationValue& value) {
  beginModify();
  ensureTaskStarted();
  // Effort booked by hand and by timesheet must not mix, as approval moves timesheet time day by
  // day. The refusal holds while timesheet time is still booked.
  if (fBooked.getDuration().toMilliseconds() != 0 && (fFlags & tfBookedByTimesheet))
    throw Vexil::Exceptions::ExceptionBase(formatModelMessage(
        193,
        "Time has been already filled in using timesheet of this task. Cannot book any effort from to-do list. Use "
        "timesheet to book time.",
        {}));
  // Here either nothing is booked or it was booked by hand, so the booking counts as one by hand
  // from now on.
  fFlags &= ~tfBookedByTimesheet;
  changeBookedEffort(value);
  markModified();
}

// The ETC falls by what is booked and rises by what is taken back, below 0
// too: a booking corrected later must give the estimate back exactly. An
// approval proposes a negative ETC as 0.
void TodoElem::changeBookedEffort(const DurationValue& value) {
  // Remembered before the check below: a to-do that gets listed by this very call has just been
  // put into the lists and needs no second pass.
  const bool listed = fFlags & tfInApprovalLists;
  DurationValue etc = fEtc;
  // ETC 5 hours and booked 2 going to 4 give 5 - 2 = 3; taking all 4 back gives 3 + 4 = 7.
  etc.setDuration(fEtc.getDuration() - (value.getDuration() - fBooked.getDuration()));
  fEtc = etc;
  fBooked = value;
  checkApprovalList();
  if (listed && (fFlags & tfInApprovalLists)) relistWhereMissing();
}

// An older client passed over the approvers it had not loaded yet still
// marked the to-do as listed, so those approvers never saw it. A booking on
// such a to-do puts it into the lists that lack it; it then stands in the
// group a full listing leaves it in, that of the approver handled last. A
// sound to-do changes nothing here.
void TodoElem::relistWhereMissing() {
  bool relisted = false;
  SyncObject* last = nullptr;
  forEachApprover([&](PeopleModel& pm, SyncObject* account) {
    last = account;
    if (pm.relistApprovalTodo(account, this)) relisted = true;
  });
  // relisted is set only inside a visit, so last is not null here.
  if (relisted && last->groupId() != groupId()) setGroupId(last->groupId());
}

void TodoElem::setEstimatedCompletion(const GDateTime& date) {
  beginModify();
  fEdc = date;
  checkApprovalList();
  markModified();
}

void TodoElem::approveEDC() {
  beginModify();
  // Makes the task's list take this to-do's date, so the check that follows can find the two equal
  // and end the request.
  if (TaskTodoList* list = fTaskTodoList.get()) list->setOwnEstimatedCompletion(fEdc);
  checkApprovalList();
  markModified();
}

void TodoElem::setNotes(const char* text) {
  beginModify();
  fNotes = text ? text : "";
  markModified();
}

void TodoElem::setChanged() {
  beginModify();
  fFlags |= tfChanged;
  // The base version raises no evModified on the account.
  SyncObject::markModified();
}

void TodoElem::clearUnread() {
  beginModify();
  fFlags &= ~tfChanged;
  // The override would set the flag again when another account is the current one.
  SyncObject::markModified();
}

void TodoElem::setClosed(bool closed) {
  beginModify();
  fFlags = std::uint8_t(closed ? (fFlags | tfClosed) : (fFlags & ~tfClosed));
  // Closing and reopening neither mark the to-do as changed nor raise evModified, since the
  // override is passed by.
  SyncObject::markModified();
}

void TodoElem::setRequestedState(std::uint8_t state) {
  beginModify();
  fReserved[0] = state;
  markModified();
}

// Returns at once for a started task. Otherwise it raises evStart with the address of a local
// answer, which handlers can fill in only during the call, and starts the task with the date found
// there. If the task is still not started, UserAbort ends the caller's booking or ETC change.
void TodoElem::ensureTaskStarted() {
  TaskTreeNode* task = getTask();
  if (task->isStarted()) return;
  StateDateAnswer answer;
  answer.task = task;
  answer.confirm = 1;
  answer.askDate = 1;
  storage()->raiseEvent(getId(), TaskTreeNodeExtra::evStart, 0, reinterpret_cast<std::intptr_t>(&answer));
  task->getExtra()->startWork(answer.date);
  if (!task->isStarted()) throw UserAbort();
}

// ---- notify register and documents ----

void TodoElem::addNotifyRegister(SyncObject* object, std::uint32_t kind) {
  // A null object is registered under id 0.
  registerTodoNotify(this, fNotify, object ? object->getId() : 0, kind);
}

std::uint32_t TodoElem::attachedDocumentCount() const {
  auto* docs = fDocuments.get();
  return docs ? docs->size() : 0;
}

// Valid only for an index below attachedDocumentCount, which is 0 while no list exists.
SyncObject* TodoElem::attachedDocument(std::uint32_t index) const { return fDocuments->at(index); }

void TodoElem::attachDocument(SyncObject* document) {
  beginModify();
  // The list is created with the first document, in the to-do's group.
  if (!fDocuments.get()) fDocuments = new (storage()) Vexil::Sync::SyncObjPtrVectorBase(groupId());
  fDocuments->append(document, false);
  markModified();
}

void TodoElem::detachDocument(SyncObject* document) {
  auto* docs = fDocuments.get();
  if (!docs) return;
  beginModify();
  docs->remove(document, false);
  markModified();
}

// ---- timesheet booking and approval ----

void TodoElem::startTaskForDay(std::int32_t day) {
  TaskTreeNode* task = getTask();
  GDateTime candidate = dayStart(day);
  Project* project = task->getProject();
  if (WorkingTime* calendar = project ? project->workingTime() : nullptr) {
    GDateTime start, end;
    calendar->findWorkingIntervalForward(candidate, start, end);
    // The search may run on into a later day. If work starts at 8:00 on the day, that is the
    // start; on a day without work, midnight stays.
    if (start.dayNumber() == day) candidate = start;
  }
  TaskTreeNodeExtra* extra = task->getExtra();
  if (extra->group() >= 2) {
    // A start already recorded is only moved back, so time booked for an earlier day does not lie
    // before it.
    if (extra->actualStart() > candidate) extra->setActualStart(candidate);
    return;
  }
  StateDateAnswer answer;
  answer.task = task;
  answer.confirm = 1;
  // No date is asked for, unlike in ensureTaskStarted: the booked day supplies it.
  answer.askDate = 0;
  storage()->raiseEvent(getId(), TaskTreeNodeExtra::evStart, 0, reinterpret_cast<std::intptr_t>(&answer));
  extra->startWork(candidate);
  if (!task->isStarted()) throw UserAbort();
}

// change is the difference to what the day had, not its new total: correcting 8 hours to 6 passes
// -2.
void TodoElem::setTimesheetValue(std::int32_t day, const GTimeDuration& change) {
  DTRACE("TodoElem::setTimesheetValue(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  // Runs before the to-do is modified, so a UserAbort from here leaves its bookings as they were.
  startTaskForDay(day);
  beginModify();
  if (fBooked.getDuration().toMilliseconds() == 0) {
    fFlags |= tfBookedByTimesheet;
  } else if (!(fFlags & tfBookedByTimesheet)) {
    // Effort booked by hand is about to be given up, so a handler has to agree; a result of 0
    // cancels.
    if (storage()->raiseEvent(getId(), evSwitchBooking, 0, reinterpret_cast<std::intptr_t>(this)) == 0)
      throw UserAbort();
    fFlags |= tfBookedByTimesheet;
    // Gives the hand-booked time back to the ETC before it is cleared. With ETC 3 and booked 2
    // hours this yields 5 and 0; a change of 4 hours then leaves ETC 1 and booked 4.
    fEtc = fEtc + fBooked.getDuration();
    fBooked.setDuration(0, 0);
  }
  // Entered before the booking changes, so the approval check inside changeBookedEffort already
  // sees the pending day.
  fPendingDays.insert(dayStart(day));
  DurationValue booked = fBooked;
  booked.setDuration(fBooked.getDuration() + change);
  changeBookedEffort(booked);
  markModified();
}

void TodoElem::approveTimesheet(std::int32_t day) {
  DTRACE("TodoElem::approveTimesheet(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  // Only a pending day's time is still booked: an approved day's time is in
  // to-date already and must not be counted again.
  if (!fTimesheet.get() || !isTimesheetDayPending(day)) return;
  beginModify();
  fPendingDays.remove(dayStart(day));
  GTimeDuration t;
  {
    // The inner block releases the access before the to-do's own figures are changed.
    AccessScope access(this);
    if (access.get()) t = access.get()->dayTimeTotal(this, day);
  }
  if (t.toMilliseconds() != 0) {
    setToDateInside(fToDate + t);
    // Set directly and not through changeBookedEffort: the ETC already fell when the time was
    // booked and must not rise again on approval.
    fBooked = fBooked + (-t);
  }
  checkApprovalList();
  markModified();
}

void TodoElem::approveAllTimesheet() {
  DTRACE("TodoElem::approveAllTimesheet(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  if (!fTimesheet.get()) return;
  // All days go at once, so the whole booked effort moves without asking for day totals.
  fPendingDays.setSizeDiscard(0);
  setToDateInside(fToDate + fBooked.getDuration());
  fBooked.setDuration(0, 0);
  checkApprovalList();
  markModified();
}

void TodoElem::approveBookedEffort() {
  beginModify();
  if (fFlags & tfBookedByTimesheet) {
    approveAllTimesheet();
  } else {
    setToDateInside(fToDate + fBooked.getDuration());
    fBooked.setDuration(0, 0);
  }
  // Needed for effort booked by hand; after a timesheet approval the list flag already agrees and
  // the call returns early.
  checkApprovalList();
  markModified();
}

void TodoElem::setApprovalRequested(bool on) {
  beginModify();
  // The approval lists are checked only when the flag really changes; the to-do is marked modified
  // either way.
  if (bool(fFlags & tfApprovalRequested) != on) {
    fFlags = std::uint8_t(on ? (fFlags | tfApprovalRequested) : (fFlags & ~tfApprovalRequested));
    checkApprovalList();
  }
  markModified();
}

bool TodoElem::isETCChanged() const { return fEtc.getDuration() != fEstimated.getDuration(); }

bool TodoElem::isEDCChanged() const {
  TaskTodoList* list = fTaskTodoList.get();
  TaskTreeNode* task = list ? list->task() : nullptr;
  // While the task is still being planned a differing date asks for no approval.
  if (!task || task->isPlanning()) return false;
  return GDateTime(fEdc) != list->edc();
}

// Pending timesheet days count too: the approvals view lists them.
bool TodoElem::needsApproval() const {
  return (fFlags & tfApprovalRequested) || fBooked.getDuration().toMilliseconds() != 0 || isEDCChanged() ||
         isETCChanged() || fPendingDays.size() != 0;
}

// Visits the accounts named in the project's access rights, last entry first and whatever the
// right's value. Without a people model, task, project or options it visits nobody.
template <class Visit>
void TodoElem::forEachApprover(Visit&& visit) const {
  PeopleModel* pm = people();
  TaskTodoList* list = fTaskTodoList.get();
  TaskTreeNode* task = list ? list->task() : nullptr;
  Project* project = task ? task->getProject() : nullptr;
  ProjectOptions* options = project ? project->options() : nullptr;
  if (!pm || !options) return;
  for (std::uint32_t i = options->getAccessRightCount(); i-- > 0;) {
    std::uint32_t accountId = 0, right = 0;
    options->getAccessRight(i, accountId, right);
    // A client holds only the accounts it has met: an approver not here yet
    // is fetched (getObject), not passed over.
    auto* account = accountId ? dynamic_cast<SyncObject*>(storage()->findObject(accountId)) : nullptr;
#ifndef VEXIL_SERVER_BUILD
    // Only global ids are fetched; a server build relies on findObject alone.
    if (!account && accountId && Vexil::Odb::OdbIdManager::getIdKind(accountId) == Vexil::Odb::isGlobalId)
      account = dynamic_cast<SyncObject*>(storage()->getObject(accountId));
#endif
    // An id that leads to no object, or to one that is not an account, is passed over.
    if (account && pm->isAccount(account)) visit(*pm, account);
  }
}

// Can be called after each change: the flag records whether the to-do is listed, so the lists are
// touched only when the need for approval starts or ends.
void TodoElem::checkApprovalList() {
  const bool n = needsApproval();
  if (n == bool(fFlags & tfInApprovalLists)) return;
  DTRACE("TodoElem::checkApprovalList(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  if (n)
    forEachApprover([this](PeopleModel& pm, SyncObject* account) { pm.addApprovalTodo(account, this); });
  else
    clearApprovalList();
  // Changed last, because clearApprovalList does nothing once the flag is off.
  fFlags = std::uint8_t(n ? (fFlags | tfInApprovalLists) : (fFlags & ~tfInApprovalLists));
}

// Leaves the flag itself to the caller; the destructor has no further use for it.
void TodoElem::clearApprovalList() {
  DTRACE("TodoElem::clearApprovalList(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  if (!(fFlags & tfInApprovalLists)) return;
  forEachApprover([this](PeopleModel& pm, SyncObject* account) { pm.removeApprovalTodo(account, this); });
}

// Days are looked up as midnight, the form in which setTimesheetValue enters them.
bool TodoElem::isTimesheetDayPending(std::int32_t day) const { return fPendingDays.find(dayStart(day)) != nullptr; }

GTimeDuration TodoElem::timesheetTimeCountedTwice() const {
  if (!(fFlags & tfBookedByTimesheet) || !fTimesheet.get()) return GTimeDuration();
  // Booked by timesheet is the time of the pending days; less than that
  // means approvals took time off booked (and put it into to-date) again.
  GTimeDuration pending;
  {
    AccessScope access(this);
    if (!access.get()) return GTimeDuration();
    for (std::uint32_t i = 0; i < fPendingDays.size(); ++i)
      pending = pending + access.get()->dayTimeTotal(this, fPendingDays.at(i).dayNumber());
  }
  const GTimeDuration booked = fBooked.getDuration();
  // Pending days of 10 hours with 6 booked give 4 counted twice; booked equal or higher gives
  // zero.
  return pending > booked ? pending - booked : GTimeDuration();
}

bool TodoElem::isTimesheetDayApproved(std::int32_t day) const {
  TaskTimesheet* sheet = fTimesheet.get();
  // hasValue is false outside the stored days, so a day without an entry is not approved, and no
  // assertion is met.
  return sheet && sheet->hasValue(dayStart(day)) && !isTimesheetDayPending(day);
}

void TodoElem::ensureTimesheet() {
  if (fTimesheet.get()) return;
  beginModify();
  // Created only on demand and in the to-do's own group; until then the approval methods treat the
  // to-do as having no timesheet.
  fTimesheet = new (storage()) TaskTimesheet(groupId());
  markModified();
}

PolyVar TodoElem::getTimesheetValue(const TimesheetValueQuery& query, std::uint16_t valueId) const {
  AccessScope access(this);
  // Without an installed access the result is an empty value.
  return access.get() ? access.get()->value(this, query, valueId) : PolyVar();
}

#ifndef VEXIL_SERVER_BUILD
// The client drops the day list it had; the server sends it again (the
// server's upgrade is in DbTodoUpgradeServer.cpp).
void TodoElem::upgradeImage(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion == 6) {
    auto* todo = static_cast<TodoElem*>(object);
    // The bytes are zeroed raw, so the vector's own methods never work on what the old image held
    // there.
    __builtin_memset(static_cast<void*>(&todo->fPendingDays), 0, sizeof todo->fPendingDays);
  }
}
#endif  // !VEXIL_SERVER_BUILD

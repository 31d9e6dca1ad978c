/*
 * Builds, copies, edits and upgrades the stored objects of a project: the project itself, its
 * options and its per-task attributes. The project constructor creates the calendar, task tree,
 * options, log and attributes and looks up the state models, so later methods go through these
 * reference fields. Plain setters put the write between beginModify and markModified, while most
 * upgrade steps write the fields directly. Logs, account parameters and access rights are handled
 * by the PeopleModel, and much of that work is skipped when none is installed. Two caches, kept in
 * the storage under the owner's id and built on first use, spare repeated walks over the task tree
 * and the attribute arrays.
 */
#include "ProjectModel.h"
#include "DbProject.h"
#include "Platform/_localefacts.h"
#include "DbProjectUpgrade.h"

#include "DbLog.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DurationText.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "PeopleSeam.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "_SyncClntTrnsMngr.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

#include <vector>

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(Project, "Project", "SyncObject", Project::kClassVersion, nullptr, &Project::postUpgrade, 99,
                      0)
ODB_REGISTER_CLASS_EX(ProjectOptions, "ProjectOptions", "MutableSyncObject", ProjectOptions::kClassVersion, nullptr,
                      &ProjectOptions::postUpgrade, 100, 0)
// The current list's hook, run once (with this class's stored version).
ODB_REGISTER_CLASS_EX(ProjectExtraParamDescrList, "ProjectExtraParamDescrList", "AccountExtraParamDescrList", 1,
                      nullptr, &AccountExtraParamDescrList::postUpgrade, 100,
                      Vexil::Odb::OdbClassDescriptor::kReplacesAncestorHooks)
ODB_REGISTER_CLASS_EX(TaskAttributes, "TaskAttributes", "SyncObject", 1, nullptr, &TaskAttributes::postUpgrade, 100,
                      0)

namespace {

// A group number is the id of a SyncGroupId object created for it in the same storage, so a new
// group costs one stored object.
std::uint32_t newGroupIn(OdbStorage* storage) { return (new (storage) SyncGroupId())->getId(); }

// Null when no people model is installed; callers test the result and leave out logs or account
// parameters in that case.
PeopleModel* people() { return PeopleModel::installed() ? &PeopleModel::current() : nullptr; }

// Null is accepted, so callers can pass optional parts untested. The qualified calls run
// SyncObject's own beginModify and markModified even where the object's class has its own
// versions.
void moveToGroup(SyncObject* object, std::uint32_t g) {
  if (!object) return;
  object->SyncObject::beginModify();
  object->setGroupId(g);
  object->SyncObject::markModified();
}

// Callers name T explicitly because it can't be deduced from a lambda; a lambda without captures
// then converts to the function pointer. A storage without a common root gives null.
template <class T>
T* firstModel(OdbStorage* storage, T* (*pick)(CommonRoot*)) {
  CommonRoot* common = DatabaseRoot::commonOf(storage);
  return common ? pick(common) : nullptr;
}

// The model at index 0 serves as the default. With no list or an empty one the result is null, and
// the project is left without a task state model.
TaskStateModel* firstTaskModel(OdbStorage* storage) {
  return firstModel<TaskStateModel>(storage, [](CommonRoot* c) -> TaskStateModel* {
    TaskStateModelList* list = c->taskStateModels();
    return list && list->size() ? list->at(0) : nullptr;
  });
}

DocStateModel* firstDocModel(OdbStorage* storage) {
  return firstModel<DocStateModel>(storage, [](CommonRoot* c) -> DocStateModel* {
    DocStateModelList* list = c->docStateModels();
    return list && list->size() ? list->at(0) : nullptr;
  });
}

}  // namespace

// ---- Project ----

Project::Project(std::uint32_t g) : SyncObject(g), fFlags(0) {
  DTRACE("Project::Project(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  OdbStorage* store = storage();
  // The task tree root has to exist before the attributes are made below, because they take their
  // group from it and not from g.
  fWorkingTime = new (store) WorkingTime(g);
  fTaskTreeRoot = new (store) TaskTreeRoot(this);
  fOptions = new (store) ProjectOptions(this);
  // The log gets a group of its own, apart from the project's group g. Without a people model the
  // reference stays unset.
  if (PeopleModel* p = people()) fRawLog = p->createRawLog(store, newGroupIn(store));
  fTaskStateModel = firstTaskModel(store);
  fDocStateModel = firstDocModel(store);
  fTaskAttributes = new (store) TaskAttributes(fTaskTreeRoot->groupId());
  // Must come after fRawLog is set, since addLogEntry writes to the log found there and drops the
  // entry when there is none.
  addLogEntry(0, 137, "%s created this project.", {actingUserName(storage())});
}

Project::Project(Vexil::Odb::OdbVtblTag tag)
    : SyncObject(tag),
      fOptions(tag),
      fWorkingTime(tag),
      fTaskTreeRoot(tag),
      fFolder(tag),
      fRawLog(tag),
      fTaskStateModel(tag),
      fTaskAttributes(tag),
      fDocStateModel(tag) {}

// The flag byte goes last.
void Project::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<Project*>(source);
  fOptions = s->fOptions;
  fWorkingTime = s->fWorkingTime;
  fTaskTreeRoot = s->fTaskTreeRoot;
  fName = s->fName;
  fFolder = s->fFolder;
  fRawLog = s->fRawLog;
  fTaskStateModel = s->fTaskStateModel;
  fTaskAttributes = s->fTaskAttributes;
  fDocStateModel = s->fDocStateModel;
  fFlags = s->fFlags;
}

// Mirrors copyFrom field by field. A field added to the class has to be added to both lists, or it
// is lost in one direction.
void Project::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<Project*>(destination);
  d->fOptions = fOptions;
  d->fWorkingTime = fWorkingTime;
  d->fTaskTreeRoot = fTaskTreeRoot;
  d->fName = fName;
  d->fFolder = fFolder;
  d->fRawLog = fRawLog;
  d->fTaskStateModel = fTaskStateModel;
  d->fTaskAttributes = fTaskAttributes;
  d->fDocStateModel = fDocStateModel;
  d->fFlags = fFlags;
}

void Project::copyAfterAssign(OdbObject* source, void* context) {
  DTRACE("Project::copyAfterAssign(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  SyncObject::copyAfterAssign(source, nullptr);
  // The flag byte came over from the source, but being on the server depends on this object's own
  // id. A copy of a server project whose id has no master id loses pfOnServer here, while the
  // other bits, such as pfBau, stay as copied.
  const bool onServer = storage()->hasMasterId(getId());
  fFlags = std::uint8_t(onServer ? (fFlags | pfOnServer) : (fFlags & ~pfOnServer));
  const DuplicateOptions* options = DuplicateOptions::of(context);
  // An instantiated copy drops the state models taken from its source and uses the first ones of
  // the storage it now lives in, or null if there are none.
  if (options && options->instantiate) {
    fTaskStateModel = firstTaskModel(storage());
    fDocStateModel = firstDocModel(storage());
  }
}

void Project::onAssignMaster(std::uint32_t id, std::uint32_t masterId) {
  SyncObject::onAssignMaster(id, masterId);
  if (fFlags & pfOnServer) return;
  // The flag is not set here: whoever handles the event has to do it, through the project pointer
  // in the last parameter, before raiseEvent returns. The assertion below checks exactly that.
  storage()->raiseEvent(getId(), kEventNotOnServer, std::intptr_t(getId()), reinterpret_cast<std::intptr_t>(this));
  VEXIL_ASSERT(fFlags & pfOnServer, "opt.onServer");
}

void Project::setName(const char* text) {
  beginModify();
  // A null text is stored as an empty string.
  fName = text ? text : "";
  markModified();
}

void Project::setBau(bool on) {
  beginModify();
  fFlags = std::uint8_t(on ? (fFlags | pfBau) : (fFlags & ~pfBau));
  markModified();
}

void Project::setTaskStateModel(TaskStateModel* model) {
  beginModify();
  fTaskStateModel = model;
  markModified();
}

void Project::setDocStateModel(DocStateModel* model) {
  beginModify();
  fDocStateModel = model;
  markModified();
}

void Project::setOnServer() {
  beginModify();
  // A repeated call is traced but not refused; the flag stays set and the project is marked
  // modified again.
  if (fFlags & pfOnServer) DTRACE("Project %X is already on server", unsigned(getId()));
  fFlags |= pfOnServer;
  markModified();
}

void Project::setFolder(SyncObject* folder) {
  beginModify();
  fFolder = folder;
  markModified();
}

Project::GTimeDuration Project::workingDuration(const GDateTime& from, const GDateTime& to) const {
  return fWorkingTime->workingDuration(from, to);
}

// The values are written into the existing calendar object, so the project's reference and the
// calendar's id stay the same. That is why the calendar is checked out and marked here, and not
// the project.
void Project::changeWorkingTime(const WorkingTime& source) {
  WorkingTime* calendar = fWorkingTime.operator->();
  calendar->beginModify();
  calendar->assign(source);
  calendar->markModified();
}

void Project::addLogEntry(std::uint8_t kind, int n, const char* builtIn, std::initializer_list<std::string> args) {
  // An entry is appended to the log, nothing of it read first: members who
  // logged meanwhile do not make the change run again.
  SyncObject* log =
      Vexil::Sync::SyncClientTransactMngr::instance().lookUpToChange([this] { return fRawLog.get(); });
  // Without a log or a people model the entry is dropped silently, so callers need not test for
  // either.
  if (!log || !PeopleModel::installed()) return;
  PeopleModel::current().appendLog(log, kind, formatModelMessage(n, builtIn, args),
                                   ModelHost::current().currentAccountId());
}

void Project::removeAllLinks() {
  DTRACE("Project::removeAllLinks(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  TaskTreeRoot* root = fTaskTreeRoot.get();
  // The event comes before the first link is touched, so its handler can still stop the operation
  // by throwing. If it returns, the removal goes ahead.
  if (root && root->isSubtreeCheckedOutByOther())
    storage()->raiseEvent(root->getId(), kEventSubtreeHeldByOthers, std::intptr_t(root->getId()), 0);
  if (root) root->removeAllLinks(true);
  // Access rights go too: the options delete their whole right list, not just entries in it.
  if (ProjectOptions* o = fOptions.get()) o->clearAccessRights();
}

void Project::postTemplateCreate() {
  DTRACE("Project::postTemplateCreate(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  OdbStorage* store = storage();
  // The calendar, the options, their account parameters and their default view move together into
  // one new group, g1. Parts that don't exist are skipped by moveToGroup.
  const std::uint32_t g1 = newGroupIn(store);
  moveToGroup(fWorkingTime.get(), g1);
  if (ProjectOptions* o = fOptions.get()) {
    moveToGroup(o, g1);
    moveToGroup(o->accountParams(), g1);
    moveToGroup(o->defaultView(), g1);
  }
  // An existing log moves to a second new group, separate from g1. A project without a log gets
  // one here, in a group of its own as in the constructor.
  if (SyncObject* log = fRawLog.get()) {
    if (PeopleModel* p = people()) p->regroupLog(log, newGroupIn(store));
  } else if (PeopleModel* p = people()) {
    // The project's own reference changes here, so the project itself is checked out and marked.
    // The creation entry has to wait until fRawLog is assigned.
    beginModify();
    fRawLog = p->createRawLog(store, newGroupIn(store));
    markModified();
    addLogEntry(0, 137, "%s created this project.", {actingUserName(storage())});
  }
  if (TaskTreeRoot* root = fTaskTreeRoot.get()) root->regroupDocumentContents();
}

// The accounts are collected from the whole tree on the first call and kept in the storage under
// the project's id. Later calls return that same object without walking the tree, so a change to
// the to-dos does not show up by itself while the cached object stays in place.
Project::TRANSIENT_FIELDS& Project::transientFields() {
  OdbStorage* store = storage();
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(store->getTransientFields(getId()))) return *fields;
  auto* fields = new TRANSIENT_FIELDS;
  if (TaskTreeRoot* root = fTaskTreeRoot.get()) root->collectTodoAccounts(fields->accountsWithTodos);
  store->setTransientFields(getId(), fields);
  return *fields;
}

// ---- upgrade steps both builds share ----

void ProjectUpgrade::moveToGroup(SyncObject* object, std::uint32_t g) { ::moveToGroup(object, g); }

void ProjectUpgrade::setFirstTaskStateModel(Project* p) { p->fTaskStateModel = firstTaskModel(p->storage()); }

// Brings pfOnServer in line with whether the project's id has a master id, and returns that
// answer. With the flag set and no master id, it traces, clears the bit and returns false; a flag
// that already agrees keeps its value and leaves no trace.
bool ProjectUpgrade::fixOnServerFlag(Project* p) {
  const bool onServer = p->storage()->hasMasterId(p->getId());
  if (bool(p->fFlags & Project::pfOnServer) != onServer)
    VTRACE(1, "DB: project %s[%X] fixed fOnServer.", p->fName.c_str() ? p->fName.c_str() : "",
           unsigned(p->getId()));
  p->fFlags = std::uint8_t(onServer ? (p->fFlags | Project::pfOnServer) : (p->fFlags & ~Project::pfOnServer));
  return onServer;
}

// Stores the project's id in the options' back reference, which setDefaultView follows to read the
// project's name. Nothing happens for a project without options.
void ProjectUpgrade::setOptionsBackReference(Project* p) {
  if (ProjectOptions* o = p->fOptions.get()) o->fProject.setId(p->getId());
}

void ProjectUpgrade::setFirstDocStateModel(Project* p) { p->fDocStateModel = firstDocModel(p->storage()); }

// As in the constructor, the attributes take the group of the task tree root, so a project without
// a root gets none.
void ProjectUpgrade::addTaskAttributes(Project* p) {
  if (TaskTreeRoot* root = p->fTaskTreeRoot.get())
    p->fTaskAttributes = new (p->storage()) TaskAttributes(root->groupId());
}

// ---- ProjectOptions ----

ProjectOptions::ProjectOptions(Project* project) : MutableSyncObject(project->groupId()) {
  // The back reference to the owner; the options also start in the project's group, given to the
  // base class above.
  fProject = project;
  DTRACE("ProjectOptions::ProjectOptions(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  setMinuteUnit("m");
  setHourUnit("h");
  setDayUnit("d");
  setWeekUnit("w");
  // The two durations are set separately and neither is derived from the other: 8 hours a day and
  // 40 a week make five working days.
  setWorkingDayDuration(GTimeDuration::hours(8));
  setWorkingWeekDuration(GTimeDuration::hours(40));
  fPbsSeparator = ".";
  if (PeopleModel* p = people()) fAccountParams = p->createAccountParams(storage(), groupId());
}

ProjectOptions::ProjectOptions(Vexil::Odb::OdbVtblTag tag)
    : MutableSyncObject(tag), fAccessRights(tag), fProject(tag), fDefaultView(tag), fPublicGroup(tag),
      fAccountParams(tag) {}

// copyFrom and copyTo carry the same fields in the same order, so a new option has to be added to
// both.
void ProjectOptions::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<ProjectOptions*>(source);
  fMinuteUnit = s->fMinuteUnit;
  fHourUnit = s->fHourUnit;
  fDayUnit = s->fDayUnit;
  fWeekUnit = s->fWeekUnit;
  fWorkingDay = s->fWorkingDay;
  fWorkingWeek = s->fWorkingWeek;
  fStartDate = s->fStartDate;
  fFinishDate = s->fFinishDate;
  fAccessRights = s->fAccessRights;
  fPbsSeparator = s->fPbsSeparator;
  fCompany = s->fCompany;
  fDetails = s->fDetails;
  fProject = s->fProject;
  fDefaultView = s->fDefaultView;
  fPublicGroup = s->fPublicGroup;
  fAccountParams = s->fAccountParams;
}

void ProjectOptions::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<ProjectOptions*>(destination);
  d->fMinuteUnit = fMinuteUnit;
  d->fHourUnit = fHourUnit;
  d->fDayUnit = fDayUnit;
  d->fWeekUnit = fWeekUnit;
  d->fWorkingDay = fWorkingDay;
  d->fWorkingWeek = fWorkingWeek;
  d->fStartDate = fStartDate;
  d->fFinishDate = fFinishDate;
  d->fAccessRights = fAccessRights;
  d->fPbsSeparator = fPbsSeparator;
  d->fCompany = fCompany;
  d->fDetails = fDetails;
  d->fProject = fProject;
  d->fDefaultView = fDefaultView;
  d->fPublicGroup = fPublicGroup;
  d->fAccountParams = fAccountParams;
}

// Shared by text options: the caller passes the field to change, which must belong to this object,
// as this object is the one checked out and marked. Null becomes an empty string.
void ProjectOptions::setText(Vexil::Odb::OdbString& field, const char* text) {
  beginModify();
  field = text ? text : "";
  markModified();
}

void ProjectOptions::setWorkingDayDuration(const GTimeDuration& value) {
  beginModify();
  fWorkingDay = value;
  markModified();
}

void ProjectOptions::setWorkingWeekDuration(const GTimeDuration& value) {
  beginModify();
  fWorkingWeek = value;
  markModified();
}

void ProjectOptions::setStartDate(const GDateTime& value) {
  beginModify();
  fStartDate = value;
  markModified();
}

void ProjectOptions::setFinishDate(const GDateTime& value) {
  beginModify();
  fFinishDate = value;
  markModified();
}

void ProjectOptions::setPublicGroup(SyncObject* group) {
  beginModify();
  fPublicGroup = group;
  markModified();
}

// Counts 0 both when no right list was created yet and when no people model is installed to read
// it.
std::uint32_t ProjectOptions::getAccessRightCount() const {
  SyncObject* list = fAccessRights.get();
  return list && PeopleModel::installed() ? PeopleModel::current().accessRightCount(list) : 0;
}

void ProjectOptions::getAccessRight(std::uint32_t index, std::uint32_t& accountId, std::uint32_t& right) const {
  // Both outputs are set first, so an index past the end yields account 0 with kNoRight instead of
  // leaving the caller's values. Since the count is 0 without a list or people model, the last
  // line is reached only when both exist.
  accountId = 0;
  right = kNoRight;
  if (index >= getAccessRightCount()) return;
  PeopleModel::current().accessRightAt(fAccessRights.get(), index, accountId, right);
}

void ProjectOptions::setAccessRight(std::uint32_t accountId, std::uint32_t right) {
  beginModify();
  PeopleModel& p = PeopleModel::current();
  // The list is created with the first right, in the options' own group. It is also created anew
  // after clearAccessRights, which leaves the reference at 0.
  if (!fAccessRights.get()) fAccessRights = p.createAccessRightList(storage(), groupId());
  p.setRightIn(fAccessRights.get(), this, accountId, right);
  markModified();
}

void ProjectOptions::clearAccessRights() {
  beginModify();
  if (SyncObject* list = fAccessRights.get()) {
    // The people model has to let go of the list while it still exists, so this comes before the
    // delete. Setting the id to 0 afterwards keeps the reference from naming a deleted object.
    if (PeopleModel* p = people()) p->detachAccessRights(list, this);
    delete list;
    fAccessRights.setId(0);
  }
  markModified();
}

void ProjectOptions::setDefaultView(ProjectView* view) {
  if (!view) {
    clearDefaultView();
    return;
  }
  DTRACE("ProjectOptions::setDefaultView(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  // Setting the current view again must stop here: the next step deletes the current view, which
  // would be the very object passed in.
  if (view == fDefaultView.get()) return;
  // The old view would have no owner left.
  if (fDefaultView.get()) clearDefaultView();
  // The view joins the group of the options that now own it. It is also renamed: for a project
  // named Alpha it becomes AlphaDefaultView, whatever name it had before.
  view->beginModify();
  view->setGroupId(groupId());
  view->markModified();
  const std::string name = std::string(fProject->name().c_str()) + "DefaultView";
  view->setName(name.c_str());
  fDefaultView = view;
}

// Deletes the view object itself and not just the reference, so pointers to it held elsewhere are
// invalid afterwards.
void ProjectOptions::clearDefaultView() {
  DTRACE("ProjectOptions::clearDefaultView(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  if (ProjectView* view = fDefaultView.get()) delete view;
  fDefaultView.setId(0);
}

// v is the version the options were stored with. Versions 0 and 1 run their own step and return,
// while later ones fall through the remaining steps: 2 runs its own step and the two after it, 3
// runs the last two, 4 and 5 just the last, and 6 or more none.
void ProjectUpgrade::optionsSteps(ProjectOptions* o, std::uint32_t v, bool giveDetailValues) {
  OdbStorage* store = o->storage();
  if (v == 0) {
    o->fPbsSeparator = ".";
    o->fAccessRights.setId(0);
    return;
  }
  if (v == 1) {
    // At version 1 the field held the id of a single manager, not of a list. It must be reset
    // before setAccessRight, which creates a list only when the reference is empty and would
    // otherwise take the manager for the list. An id with no object in the storage is dropped.
    const std::uint32_t managerId = o->fAccessRights.getId();
    o->fAccessRights.setId(0);
    if (managerId && store->findObject(managerId)) o->setAccessRight(managerId, 2);
    return;
  }
  if (v == 2) {
    // At version 2 the field pointed to a plain vector of managers. If the object is not of that
    // type, the cast gives null and the reference is simply cleared.
    auto* legacy = dynamic_cast<Vexil::Sync::SyncObjPtrVectorBase*>(o->fAccessRights.get());
    o->fAccessRights.setId(0);
    if (legacy) {
      // The ids are copied out first because the old vector is deleted before the new right list
      // is filled. Zero ids are left out below.
      std::vector<std::uint32_t> managers;
      for (std::uint32_t i = 0; i < legacy->size(); ++i) managers.push_back(legacy->idAt(i));
      legacy->clear();
      delete legacy;
      for (std::uint32_t id : managers)
        if (id) o->setAccessRight(id, 2);
    }
  }
  // Older records get empty texts here, so the step below reads defined values from them.
  if (v <= 3) {
    o->fCompany = "";
    o->fDetails = "";
  }
  if (v <= 5) {
    PeopleModel* p = people();
    if (giveDetailValues && p) {
      o->fAccountParams = p->createAccountParams(store, o->groupId());
      CommonRoot* common = DatabaseRoot::commonOf(store);
      AccountExtraParamDescrList* details = common ? common->projectExtraParamDescrs() : nullptr;
      // A text never set reads as empty.
      auto textOf = [](const Vexil::Odb::OdbString& s) { return std::string(s.c_str() ? s.c_str() : ""); };
      // The company goes to the first descriptor and the details to the second, so with fewer than
      // two descriptors neither is copied. The account parameters have been created by then either
      // way.
      if (details && details->size() > 1) {
        p->setAccountParam(o->fAccountParams.get(), details->at(0), textOf(o->fCompany));
        p->setAccountParam(o->fAccountParams.get(), details->at(1), textOf(o->fDetails));
      }
    }
  }
}

// ---- ProjectExtraParamDescrList ----

ProjectExtraParamDescrList::~ProjectExtraParamDescrList() {
  // Its decorations belong to the list that took its descriptors over.
  while (decorations().size()) decorations().remove(decorations().size() - 1, false);
}

// ---- TaskAttributes ----

void TaskAttributes::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskAttributes*>(source);
  // fTasks and fAttrs are parallel arrays: the attribute at index i belongs to the task at index
  // i. They have to be copied together or the pairs come apart.
  fTasks = s->fTasks;
  fAttrs = s->fAttrs;
}

void TaskAttributes::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskAttributes*>(destination);
  d->fTasks = fTasks;
  d->fAttrs = fAttrs;
}

// A linear search by object id, giving the first match or -1. The methods below use the cached map
// to learn whether a task has an attribute and come here just for its position.
std::int32_t TaskAttributes::indexOf(const TaskTreeNode* task) const {
  for (std::uint32_t i = 0; i < fTasks.size(); ++i)
    if (fTasks.idAt(i) == task->getId()) return std::int32_t(i);
  return -1;
}

void TaskAttributes::setAttribute(TaskTreeNode* task, const TaskAttribute& a) {
  beginModify();
  TRANSIENT_FIELDS& map = transientFields();
  // The map decides between replacing and appending. With tasks 10 and 20 stored, setting 20
  // overwrites the attribute at index 1, while setting 30 appends to both arrays and makes their
  // size 3.
  if (map.byTask.count(task->getId())) {
    const std::int32_t index = indexOf(task);
    VEXIL_ASSERT(index >= 0, "index>=0");
    fAttrs.at(std::uint32_t(index)) = a;
  } else {
    fTasks.append(task);
    fAttrs.append(a);
  }
  VEXIL_ASSERT(fTasks.size() == fAttrs.size(), "tasks.size()==attrs.size()");
  markModified();
  // The cached map has to follow the arrays, since findAttribute reads nothing else and would go
  // on returning the old value.
  map.byTask[task->getId()] = a;
}

void TaskAttributes::removeAttribute(TaskTreeNode* task) {
  beginModify();
  TRANSIENT_FIELDS& map = transientFields();
  // A task without an attribute leaves the arrays and the map as they are, and the object is not
  // marked modified.
  if (map.byTask.count(task->getId())) {
    const std::int32_t index = indexOf(task);
    VEXIL_ASSERT(index >= 0, "index>=0");
    // Both arrays lose the same index, so the entries behind it move up together and stay paired.
    fTasks.remove(std::uint32_t(index), false);
    fAttrs.removeAt(std::uint32_t(index));
    markModified();
    map.byTask.erase(task->getId());
  }
  VEXIL_ASSERT(fTasks.size() == fAttrs.size(), "tasks.size()==attrs.size()");
}

// Answers from the cached map without searching the arrays. When the task has no entry, the output
// parameter keeps the caller's value.
bool TaskAttributes::findAttribute(const TaskTreeNode* task, TaskAttribute& attribute) {
  const TRANSIENT_FIELDS& map = transientFields();
  auto it = map.byTask.find(task->getId());
  if (it == map.byTask.end()) return false;
  attribute = it->second;
  return true;
}

TaskAttributes::TRANSIENT_FIELDS& TaskAttributes::transientFields() {
  OdbStorage* store = storage();
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(store->getTransientFields(getId()))) return *fields;
  auto* fields = new TRANSIENT_FIELDS;
  // The loop ends with the shorter array, so a task without a matching attribute is left out. If a
  // task id occurs twice, emplace keeps the first pair, the same one indexOf finds.
  for (std::uint32_t i = 0; i < fTasks.size() && i < fAttrs.size(); ++i)
    fields->byTask.emplace(fTasks.idAt(i), fAttrs.at(i));
  store->setTransientFields(getId(), fields);
  return *fields;
}

void TaskAttributes::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* a = static_cast<TaskAttributes*>(object);
  // Objects stored at version 0 start with both arrays empty, which keeps their sizes equal as
  // setAttribute and removeAttribute assert.
  if (v == 0) {
    a->fTasks.setSizeDiscard(0);
    a->fAttrs.setSizeDiscard(0);
  }
}

DurationTextUnits durationUnitsOf(const Project* p) {
  DurationTextUnits units;
  // The decimal separator comes from the platform and is set even without a project. The unit
  // words and the working day and week come from the project's options; for a null project, or one
  // without options, they keep the defaults of DurationTextUnits.
  units.decimalSeparator = Vexil::Platforms::decimalSeparator();
  if (const ProjectOptions* o = p ? p->options() : nullptr) {
    units.minuteWord = o->minuteUnit();
    units.hourWord = o->hourUnit();
    units.dayWord = o->dayUnit();
    units.weekWord = o->weekUnit();
    units.workingDay = o->workingDayDuration();
    units.workingWeek = o->workingWeekDuration();
  }
  return units;
}

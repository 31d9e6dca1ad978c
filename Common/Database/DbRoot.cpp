#include "ProjectModel.h"
#include "DbRoot.h"

#include "CustomDetails.h"
#include "DbStateModel.h"
#include "DbTimesheetDescr.h"
#include "PeopleSeam.h"
#include "ProjectViews.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;

ODB_REGISTER_CLASS_EX(CommonRoot, "CommonRoot", "SyncObject", CommonRoot::kClassVersion, nullptr,
                      &CommonRoot::postUpgrade, 99, 0)
ODB_REGISTER_CLASS(DatabaseRoot, OdbObject, 0)
ODB_REGISTER_CLASS(ClientCertificate, SyncObject, 0)

namespace {

std::uint32_t newRootGroupIn(OdbStorage* storage) { return (new (storage) SyncGroupId())->getId(); }

}  // namespace

// ---- CommonRoot ----

CommonRoot::CommonRoot() {
  OdbStorage* store = storage();
  setGroupId(newRootGroupIn(store));
  const std::uint32_t g = groupId();
  if (PeopleModel::installed()) {
    fAccounts = PeopleModel::current().createAccounts(store, g);
    fOrgStructRoot = PeopleModel::current().createOrgStructRoot(store, g);
  }
  fTaskStateModels = new (store) TaskStateModelList(g);
  fCustomViews = new (store) CustomViewList(g);
  fTodoCustomViews = new (store) TodoCustomViewList(g);
  fDocStateModels = new (store) DocStateModelList(g);
  createProjectDetails();
  createTimesheetValueDescrs();
  if (PeopleModel::installed()) fIterReportDesigns = PeopleModel::current().createIterReportDesignList(store);
  fTaskDetails = new (store) AccountExtraParamDescrList(g);
  if (PeopleModel::installed()) fSummaryReportDesigns = PeopleModel::current().createSummaryReportDesignList(store);
}

CommonRoot::CommonRoot(Vexil::Odb::OdbVtblTag tag)
    : SyncObject(tag),
      fAccounts(tag),
      fOrgStructRoot(tag),
      fTaskStateModels(tag),
      fCustomViews(tag),
      fDocStateModels(tag),
      fProjectDetails(tag),
      fTimesheetValueDescrs(tag),
      fIterReportDesigns(tag),
      fTaskDetails(tag),
      fSummaryReportDesigns(tag),
      fTodoCustomViews(tag) {}

// Members are destroyed in reverse order of declaration: to-do views first,
// accounts last.
CommonRoot::~CommonRoot() = default;

void CommonRoot::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<CommonRoot*>(source);
  fAccounts = s->fAccounts;
  fOrgStructRoot = s->fOrgStructRoot;
  fTaskStateModels = s->fTaskStateModels;
  fCustomViews = s->fCustomViews;
  fDocStateModels = s->fDocStateModels;
  fProjectDetails = s->fProjectDetails;
  fTimesheetValueDescrs = s->fTimesheetValueDescrs;
  fIterReportDesigns = s->fIterReportDesigns;
  fTaskDetails = s->fTaskDetails;
  fSummaryReportDesigns = s->fSummaryReportDesigns;
  fTodoCustomViews = s->fTodoCustomViews;
}

void CommonRoot::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<CommonRoot*>(destination);
  d->fAccounts = fAccounts;
  d->fOrgStructRoot = fOrgStructRoot;
  d->fTaskStateModels = fTaskStateModels;
  d->fCustomViews = fCustomViews;
  d->fDocStateModels = fDocStateModels;
  d->fProjectDetails = fProjectDetails;
  d->fTimesheetValueDescrs = fTimesheetValueDescrs;
  d->fIterReportDesigns = fIterReportDesigns;
  d->fTaskDetails = fTaskDetails;
  d->fSummaryReportDesigns = fSummaryReportDesigns;
  d->fTodoCustomViews = fTodoCustomViews;
}

TaskStateModelList* CommonRoot::taskStateModels() const {
  return dynamic_cast<TaskStateModelList*>(fTaskStateModels.get());
}
CustomViewList* CommonRoot::customViews() const { return dynamic_cast<CustomViewList*>(fCustomViews.get()); }
DocStateModelList* CommonRoot::docStateModels() const {
  return dynamic_cast<DocStateModelList*>(fDocStateModels.get());
}
AccountExtraParamDescrList* CommonRoot::projectExtraParamDescrs() const {
  return dynamic_cast<AccountExtraParamDescrList*>(fProjectDetails.get());
}
TimesheetValueDescrList* CommonRoot::timesheetValueDescrs() const {
  return dynamic_cast<TimesheetValueDescrList*>(fTimesheetValueDescrs.get());
}
AccountExtraParamDescrList* CommonRoot::taskExtraParamDescrs() const {
  return dynamic_cast<AccountExtraParamDescrList*>(fTaskDetails.get());
}
TodoCustomViewList* CommonRoot::todoCustomViews() const {
  return dynamic_cast<TodoCustomViewList*>(fTodoCustomViews.get());
}

void CommonRoot::addProjectDefaultParams(AccountExtraParamDescrList* descrList) {
  DTRACE("CommonRoot::addProjectDefaultParams(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  VEXIL_ASSERT(descrList != nullptr, "descrList != 0");
  if (descrList->size() > 0) return;
  struct Default {
    const char* name;
    std::uint8_t type;
  };
  static constexpr Default kDefaults[] = {{"Company:", AccountExtraParamDescr::ptString},
                                          {"Comments:", AccountExtraParamDescr::ptSimpleText}};
  for (const Default& d : kDefaults) {
    auto* descr = new (storage()) AccountExtraParamDescr(groupId());
    descr->setName(d.name);
    descr->setType(d.type);
    descr->setListItems("");
    descr->setWidth(120);
    descrList->append(descr);
  }
}

void CommonRoot::createProjectDetails() {
  auto* list = new (storage()) AccountExtraParamDescrList(groupId());
  fProjectDetails = list;
  addProjectDefaultParams(list);
  list->setDefaultLayout();
}

void CommonRoot::createTimesheetValueDescrs() {
  auto* list = new (storage()) TimesheetValueDescrList(groupId(), 1, 0x7FFF);
  fTimesheetValueDescrs = list;
  TimesheetValueDescr* descr = list->createDescr();
  VEXIL_ASSERT(descr != nullptr, "descr");
  descr->setName("Standard Hours");
  descr->setType(TimesheetValueDescr::vtTime);
  descr->setUsed(true);
  descr->setIncludeInTotal(true);
  list->setDefault(descr);
}

void CommonRoot::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* root = static_cast<CommonRoot*>(object);
  OdbStorage* store = root->storage();
  const std::uint32_t g = root->groupId();
  const std::uint32_t first = storedVersion < 1 ? 1 : storedVersion == 6 ? 5 : storedVersion;
  if (first <= 1) root->fTaskStateModels = new (store) TaskStateModelList(g);
  if (first <= 2) root->fCustomViews = new (store) CustomViewList(g);
  if (first <= 3) root->fDocStateModels = new (store) DocStateModelList(g);
  if (first <= 4) root->createProjectDetails();
  if (first <= 5) root->createTimesheetValueDescrs();
  if (first <= 7 && PeopleModel::installed())
    root->fIterReportDesigns = PeopleModel::current().createIterReportDesignList(store);
  if (first <= 8) root->fTaskDetails = new (store) AccountExtraParamDescrList(g);
  if (first <= 9 && PeopleModel::installed())
    root->fSummaryReportDesigns = PeopleModel::current().createSummaryReportDesignList(store);
  if (first <= 10) {
    // The descriptors move to a list of the current class in the old list's
    // group; the old list goes empty (its decorations with it).
    auto* old = static_cast<Vexil::Sync::SyncObjPtrVectorBase*>(root->fProjectDetails.get());
    if (old) {
      auto* list = new (store) AccountExtraParamDescrList(old->groupId(), old);
      root->fProjectDetails.setId(list->getId());
      delete old;
    }
  }
  if (first <= 11) {
    auto* todoViews = new (store) TodoCustomViewList(g);
    root->fTodoCustomViews = todoViews;
    // Legacy to-do views become to-do list views; the converted originals go.
    if (CustomViewList* views = root->customViews()) {
      std::uint32_t i = 0;
      while (i < views->size()) {
        ProjectView* view = views->at(i);
        if (view && view->viewType() == ProjectView::vtTodo) {
          todoViews->append(new (store) TodoCustomView(view), true);
          views->removeAt(i, true);
        } else {
          ++i;
        }
      }
    }
  }
}

// ---- DatabaseRoot ----

void DatabaseRoot::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<DatabaseRoot*>(source);
  fCommon = s->fCommon;
  fReserved = s->fReserved;
}

void DatabaseRoot::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<DatabaseRoot*>(destination);
  d->fCommon = fCommon;
  d->fReserved = fReserved;
}

CommonRoot* DatabaseRoot::commonOf(OdbStorage* storage) {
  auto* root = storage ? dynamic_cast<DatabaseRoot*>(storage->getRoot()) : nullptr;
  return root ? root->common() : nullptr;
}

// ---- ClientCertificate ----

void ClientCertificate::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<ClientCertificate*>(source);
  fAccount = s->fAccount;
  fAddress = s->fAddress;
  __builtin_memcpy(fUuid, s->fUuid, sizeof fUuid);
}

void ClientCertificate::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<ClientCertificate*>(destination);
  d->fAccount = fAccount;
  d->fAddress = fAddress;
  __builtin_memcpy(d->fUuid, fUuid, sizeof fUuid);
}

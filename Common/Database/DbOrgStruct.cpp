/*
 * Implements the organisation tree: nodes that own a project folder and three template folders,
 * refer to their accounts, and add up timesheet values. Two sync groups run through the tree:
 * nodes and their project folders share the structure group, and template folders share a second
 * one, which create sets up and subNodeAdded passes on. Totals come either from the projects in
 * the folders or from the accounts' to-do lists. An account and its node refer to each other, so
 * setAccountOrgStruct changes both sides, and the node's destructor clears the references that
 * still point to it.
 */
#include "DbOrgStruct.h"

#include <cstddef>

#include "DbAccounts.h"
#include "DbTodoList.h"
#include "PolyVarSum.h"
#include "TaskModelSeam.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Containers::PolyVar;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS(ProjectFolder, SyncObjectFolder, 0)
namespace {
// The parent is given by name, and together with the registrations below this forms the chain
// MutableSyncObject, OrgStructNodeBase, OrgStructNode, OrgStructRootBase, OrgStructRoot. Each name
// must match its parent's registered name exactly.
Vexil::Odb::OdbClassDescriptor gNodeBaseDescriptor("OrgStructNodeBase", sizeof(OrgStructNodeBase),
                                                   &Vexil::Odb::OdbPrototype<OrgStructNodeBase>::install, 0,
                                                   "MutableSyncObject", nullptr, nullptr, 100, 0);
Vexil::Odb::OdbClassDescriptor gRootBaseDescriptor("OrgStructRootBase", sizeof(OrgStructRootBase),
                                                   &Vexil::Odb::OdbPrototype<OrgStructRootBase>::install, 0,
                                                   "OrgStructNode", nullptr, nullptr, 100, 0);
// Null until install is called, so users test it first. The hooks object is not owned: install
// replaces the pointer and deletes nothing.
ProjectFilingHooks* gFilingHooks = nullptr;
}  // namespace
ODB_REGISTER_CLASS_EX(OrgStructNode, "OrgStructNode", "OrgStructNodeBase", OrgStructNode::kClassVersion, nullptr,
                      &OrgStructNode::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(OrgStructRoot, "OrgStructRoot", "OrgStructRootBase", OrgStructRoot::kClassVersion, nullptr,
                      &OrgStructRoot::postUpgrade, 100, 0)

#define MODEL_ENTRY_TRACE(label) \
  DTRACE_SCOPE();                \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

ProjectFilingHooks* ProjectFilingHooks::current() { return gFilingHooks; }
void ProjectFilingHooks::install(ProjectFilingHooks* hooks) { gFilingHooks = hooks; }

// ---- ProjectFolder ----

void ProjectFolder::addProject(SyncObject* project) {
  // Without hooks the project is still appended to the folder, but nothing here tells it which
  // folder it belongs to.
  if (ProjectFilingHooks* hooks = ProjectFilingHooks::current()) hooks->setProjectFolder(project, this);
  // A filed project lives in its folder's group: whoever reads the folder
  // fetches the project with it.
  append(project, true);
}

// Deleting a project takes its links and rights away first, then the
// project with everything it owns.
void ProjectFolder::removeProject(SyncObject* project, bool deleteIt) {
  beginModify();
  // The links go while the project still exists, because the remove call below may delete it. A
  // project that is only taken out of the folder keeps its links.
  if (deleteIt)
    if (ProjectFilingHooks* hooks = ProjectFilingHooks::current()) hooks->removeProjectLinks(project);
  remove(project, deleteIt);
  markModified();
}

// ---- OrgStructNode ----

OrgStructNode::OrgStructNode() {
  // The folders are allocated in the node's own storage. They get no group here; create or
  // subNodeAdded assigns it later.
  MODEL_ENTRY_TRACE("OrgStructNode::OrgStructNode");
  OdbStorage* store = storage();
  fProjectFolder = new (store) ProjectFolder();
  fProjectTemplates = new (store) SyncObjectFolder();
  fTaskTemplates = new (store) SyncObjectFolder();
  fDocumentTemplates = new (store) SyncObjectFolder();
}

// Creates no folders, unlike the default constructor: the members that take the tag are just
// constructed with it.
OrgStructNode::OrgStructNode(Vexil::Odb::OdbVtblTag tag)
    : OrgStructNodeBase(tag),
      fAccounts(tag),
      fProjectFolder(tag),
      fProjectTemplates(tag),
      fTaskTemplates(tag),
      fDocumentTemplates(tag) {}

OrgStructNode::~OrgStructNode() {
  MODEL_ENTRY_TRACE("OrgStructNode::~OrgStructNode");
  // The parent is marked as changed because it loses a child.
  if (OrgStructNode* p = parent()) {
    p->beginModify();
    p->markModified();
  }
  // Only accounts that still refer to this node are reset, so one that already points to another
  // node keeps that reference.
  for (std::uint32_t i = 0; i < fAccounts.size(); ++i)
    if (auto* account = static_cast<Account*>(fAccounts.at(i)))
      if (account->orgStruct() == this) account->setOrgStructRef(nullptr);
}

// Must list the same fields as copyTo; a field added to one of them alone would be lost in one
// direction.
void OrgStructNode::copyFrom(OdbObject* source) {
  OrgStructNodeBase::copyFrom(source);
  auto* s = static_cast<OrgStructNode*>(source);
  fName = s->fName;
  fDescription = s->fDescription;
  fInChargePhone = s->fInChargePhone;
  fInChargeEmail = s->fInChargeEmail;
  fInChargeName = s->fInChargeName;
  fAccounts = s->fAccounts;
  fProjectFolder = s->fProjectFolder;
  fProjectTemplates = s->fProjectTemplates;
  fTaskTemplates = s->fTaskTemplates;
  fDocumentTemplates = s->fDocumentTemplates;
}

void OrgStructNode::copyTo(OdbObject* destination) {
  OrgStructNodeBase::copyTo(destination);
  auto* d = static_cast<OrgStructNode*>(destination);
  d->fName = fName;
  d->fDescription = fDescription;
  d->fInChargePhone = fInChargePhone;
  d->fInChargeEmail = fInChargeEmail;
  d->fInChargeName = fInChargeName;
  d->fAccounts = fAccounts;
  d->fProjectFolder = fProjectFolder;
  d->fProjectTemplates = fProjectTemplates;
  d->fTaskTemplates = fTaskTemplates;
  d->fDocumentTemplates = fDocumentTemplates;
}

namespace {
// Shared by the five text setters so that each change is bracketed by beginModify and
// markModified. A null text is stored as an empty one.
void setText(OrgStructNode* node, Vexil::Odb::OdbString& field, const char* text) {
  node->beginModify();
  field = text ? text : "";
  node->markModified();
}
}  // namespace

void OrgStructNode::setName(const char* text) { setText(this, fName, text); }
void OrgStructNode::setDescription(const char* text) { setText(this, fDescription, text); }
void OrgStructNode::setInChargePhone(const char* text) { setText(this, fInChargePhone, text); }
void OrgStructNode::setInChargeEmail(const char* text) { setText(this, fInChargeEmail, text); }
void OrgStructNode::setInChargeName(const char* text) { setText(this, fInChargeName, text); }

// The four getters go through operator->, which subNodeAdded relies on for its check. Code that
// accepts a missing folder, such as applyTemplateGroup, uses get() and tests for null.
ProjectFolder* OrgStructNode::getProjectFolder() const { return fProjectFolder.operator->(); }
SyncObjectFolder* OrgStructNode::getProjectTemplatesFolder() const { return fProjectTemplates.operator->(); }
SyncObjectFolder* OrgStructNode::getTaskTemplatesFolder() const { return fTaskTemplates.operator->(); }
SyncObjectFolder* OrgStructNode::getDocumentTemplatesFolder() const { return fDocumentTemplates.operator->(); }

Account* OrgStructNode::accountAt(std::uint32_t index) const { return static_cast<Account*>(fAccounts.at(index)); }

// Opens the modification that subNodeAdded closes with markModified, so it has to be called before
// the list of sub-nodes changes.
void OrgStructNode::beforeSubNodesChange() { beginModify(); }

void OrgStructNode::subNodeAdded(OrgStructNode* node) {
  MODEL_ENTRY_TRACE("OrgStructNode::subNodeAdded");
  // A node whose folders are missing cannot be added ("fid!=0").
  node->getTaskTemplatesFolder();
  node->getDocumentTemplatesFolder();
  node->getProjectTemplatesFolder();
  // The new node and its project folder join this node's group, while its template folders follow
  // the group of this node's project templates. The two groups therefore stay apart further down
  // the tree.
  node->setGroupId(groupId());
  node->getProjectFolder()->setGroupId(groupId());
  node->applyTemplateGroup(getProjectTemplatesFolder()->groupId());
  markModified();
}

// Moves the three template folders of this node and of its whole subtree, skipping missing ones.
// The project folder is left alone, since it belongs to the structure group.
void OrgStructNode::applyTemplateGroup(std::uint32_t g) {
  if (SyncObjectFolder* folder = fProjectTemplates.get()) folder->moveTreeToGroup(g);
  if (SyncObjectFolder* folder = fTaskTemplates.get()) folder->moveTreeToGroup(g);
  if (SyncObjectFolder* folder = fDocumentTemplates.get()) folder->moveTreeToGroup(g);
  for (int i = 0; i < subNodeCount(); ++i)
    if (OrgStructNode* child = subNode(i)) child->applyTemplateGroup(g);
}

namespace {

// The project total: over the task tree, each node's to-dos whose account
// the query admits, then its children from the last to the first.
PolyVar taskTotal(const TaskModel& model, const SyncObject* task, const TimesheetValueQuery& query,
                  std::uint16_t valueId) {
  PolyVar total;
  if (!task) return total;
  for (std::uint32_t i = 0; i < model.taskTodoCount(task); ++i) {
    const SyncObject* todo = model.taskTodoAt(task, i);
    if (!todo) continue;
    // An empty set admits everything. Once it has entries, a to-do without an account is left out
    // too, as it cannot match.
    if (!query.accounts.empty()) {
      const SyncObject* account = model.todoAccount(todo);
      if (!account || !query.accounts.count(account->getId())) continue;
    }
    total = addPolyVars(total, model.todoTimesheetValue(todo, query, valueId));
  }
  // The decrement sits in the test, so a count of 3 visits 2, 1, 0 and a count of 0 visits
  // nothing, without the unsigned index wrapping inside the loop.
  for (std::uint32_t i = model.taskChildCount(task); i-- > 0;)
    total = addPolyVars(total, taskTotal(model, model.taskChildAt(task, i), query, valueId));
  return total;
}

PolyVar folderTotal(const SyncObjectFolder* folder, const TimesheetValueQuery& query, std::uint16_t valueId) {
  PolyVar total;
  if (!folder) return total;
  // Without an installed model the projects add nothing, and the result stays an empty PolyVar.
  if (TaskModel::installed()) {
    const TaskModel& model = TaskModel::current();
    for (std::uint32_t i = folder->size(); i-- > 0;) {
      const SyncObject* project = folder->at(i);
      if (!project) continue;
      // The project filter works on the folder's direct entries; sub-folders are searched whatever
      // it holds.
      if (!query.projects.empty() && !query.projects.count(project->getId())) continue;
      total = addPolyVars(total, taskTotal(model, model.projectTaskRoot(project), query, valueId));
    }
  }
  for (std::uint32_t i = folder->getSubFolderCount(); i-- > 0;)
    total = addPolyVars(total, folderTotal(folder->getSubFolder(int(i)), query, valueId));
  return total;
}

// Adds to the set without clearing it, so that the recursion can gather several folders. Entries
// with id 0 are skipped.
void collectFolder(const SyncObjectFolder* folder, std::set<std::uint32_t>& projects) {
  if (!folder) return;
  for (std::uint32_t i = folder->size(); i-- > 0;)
    if (std::uint32_t id = folder->idAt(i)) projects.insert(id);
  for (std::uint32_t i = folder->getSubFolderCount(); i-- > 0;) collectFolder(folder->getSubFolder(int(i)), projects);
}

}  // namespace

PolyVar OrgStructNode::sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId,
                                          std::uint8_t byAccounts) const {
  // Zero takes the route through the projects filed at this node, whoever worked on them. Any
  // other value takes the route through the node's accounts, whatever projects their to-dos belong
  // to, subject to the query.
  if (!byAccounts) return folderTotal(fProjectFolder.get(), query, valueId);
  PolyVar total;
  for (std::uint32_t i = fAccounts.size(); i-- > 0;) {
    Account* account = accountAt(i);
    if (!account) continue;
    if (!query.accounts.empty() && !query.accounts.count(account->getId())) continue;
    // An account without a to-do list adds nothing.
    if (AccountTodoList* list = account->todoList())
      total = addPolyVars(total, list->sumTimesheetValues(query, valueId));
  }
  return total;
}

// The node it is called on is counted without a look at query.orgNodes; only children are checked.
// A child that is not admitted takes its subtree with it: with A above B above C and the set {A,
// C}, a call on A skips B and never reaches C.
PolyVar OrgStructNode::sumSubtreeTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId,
                                                 std::uint8_t byAccounts) const {
  PolyVar total = sumTimesheetValues(query, valueId, byAccounts);
  for (int i = 0; i < subNodeCount(); ++i) {
    const OrgStructNode* child = subNode(i);
    if (!child) continue;
    if (!query.orgNodes.empty() && !query.orgNodes.count(child->getId())) continue;
    total = addPolyVars(total, child->sumSubtreeTimesheetValues(query, valueId, byAccounts));
  }
  return total;
}

// Replaces the contents of the set, so results of several nodes cannot be gathered by repeated
// calls. Sub-nodes are not visited.
void OrgStructNode::collectProjects(std::set<std::uint32_t>& projects) const {
  projects.clear();
  collectFolder(fProjectFolder.get(), projects);
}

// Moves an account between nodes and keeps both directions in step. A null node only detaches it;
// passing the node it is already in moves it to the end of that node's list.
void setAccountOrgStruct(Account* account, OrgStructNode* node) {
  // The old node has to be found before setOrgStructRef overwrites the reference that leads to it.
  if (auto* old = dynamic_cast<OrgStructNode*>(account->orgStruct())) {
    old->beginModify();
    // The false argument takes the account off the list without deleting it.
    old->fAccounts.remove(account, false);
    old->markModified();
  }
  account->setOrgStructRef(node);
  if (node) {
    node->beginModify();
    node->fAccounts.append(account);
    node->markModified();
  }
}

// ---- OrgStructRoot ----

OrgStructRoot::OrgStructRoot() : fReserved(0) {}

void OrgStructRoot::copyFrom(OdbObject* source) {
  OrgStructRootBase::copyFrom(source);
  fReserved = static_cast<OrgStructRoot*>(source)->fReserved;
}

void OrgStructRoot::copyTo(OdbObject* destination) {
  OrgStructRootBase::copyTo(destination);
  static_cast<OrgStructRoot*>(destination)->fReserved = fReserved;
}

// Builds a root with two fresh groups: one for the root and its project folder, the other for its
// template folders. Nodes added later get their groups from these.
OrgStructRoot* OrgStructRoot::create(OdbStorage* storage) {
  auto* root = new (storage) OrgStructRoot();
  const std::uint32_t structureGroup = (new (storage) SyncGroupId())->getId();
  root->setGroupId(structureGroup);
  root->setName("Organization Structure");
  root->getProjectFolder()->setGroupId(structureGroup);
  // The root must keep its templates in a group of their own, because subNodeAdded reads the group
  // for new nodes from the project templates folder.
  root->applyTemplateGroup((new (storage) SyncGroupId())->getId());
  return root;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The layout is packed: five 4-byte texts run from 57 to 77, the account list takes 13 bytes up to
// 90, and four 4-byte folder pointers end at 106, where the root's own field begins.
struct OrgStructLayout {
  static_assert(offsetof(OrgStructNode, fName) == 57 && offsetof(OrgStructNode, fInChargeName) == 73);
  static_assert(offsetof(OrgStructNode, fAccounts) == 77 && offsetof(OrgStructNode, fProjectFolder) == 90);
  static_assert(offsetof(OrgStructNode, fDocumentTemplates) == 102 && offsetof(OrgStructRoot, fReserved) == 106);
};
#pragma GCC diagnostic pop

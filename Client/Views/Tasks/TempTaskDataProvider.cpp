/*
 * Copies the ids and nesting of a task tree into IdTree nodes below a root with id 0, and answers
 * the grid from that copy, looking up the live object in the storage when a cell is filled. build
 * walks the source through addTask and add, and find is the lookup shared by the tree methods, the
 * cells and the account choices. Choices sit on the nodes. An assignment without one falls back on
 * its own account unless that is deleted; unresolved, accountFor and fillAssignment must keep to
 * this same order.
 */
#include "TempTaskDataProvider.h"

#include "ProjectModel.h"
#include "AppMessages.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DbTemplate.h"
#include "DurationText.h"
#include "PeopleSeam.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"

using Vexil::Sync::SyncObject;

namespace {

// Gives an empty name for a null account or when no people model is installed.
std::string userIdOf(const SyncObject* account) {
  if (!account || !PeopleModel::installed()) return "";
  return PeopleModel::current().accountUserId(account);
}

}  // namespace

// A null source gives a null storage and a tree of the root alone, for which isValidId is false
// for every id.
TempTaskDataProvider::TempTaskDataProvider(TaskTreeNode* sourceTask)
    : fSourceTask(sourceTask), fStorage(sourceTask ? sourceTask->storage() : nullptr) {
  build();
}

TempTaskDataProvider::TempTaskDataProvider(TaskTreeRoot* sourceTree)
    : fSourceTree(sourceTree), fStorage(sourceTree ? sourceTree->storage() : nullptr) {
  build();
}

TempTaskDataProvider::~TempTaskDataProvider() = default;

// The parent owns the new node. The returned pointer stays good while more siblings are added,
// because the vector moves only the unique_ptrs, but not past the next build. The root is level 0,
// so a top-level task gets level 1; fNodeCount leaves the root out.
TempTaskDataProvider::IdTree* TempTaskDataProvider::add(IdTree* parent, std::uint32_t id, NodeKind kind) {
  auto node = std::make_unique<IdTree>();
  node->id = id;
  node->parent = parent;
  node->level = parent->level + 1;
  node->kind = kind;
  IdTree* added = node.get();
  parent->children.push_back(std::move(node));
  ++fNodeCount;
  return added;
}

// Template assignments, then each sub-task with its subtree, then documents.
void TempTaskDataProvider::addTask(IdTree* node, TaskTreeNode* task) {
  if (TaskTodoList* todos = task->todoList())
    if (TemplateAssignmentList* templates = todos->templateAssignments())
      for (std::uint32_t i = 0; i < templates->size(); ++i)
        if (SyncObject* t = templates->at(i)) add(node, t->getId(), nkTemplateAssignment);
  for (int i = 0; i < task->subNodeCount(); ++i) {
    TaskTreeNode* sub = task->subNode(i);
    // The sub-task's node is added before the recursion, which hangs the subtree below it. The
    // order of adding is the order getChild hands out.
    addTask(add(node, sub->getId(), nkTask), sub);
  }
  for (std::uint32_t i = 0; i < task->documentCount(); ++i)
    if (InProjCheckoutable* d = task->document(i)) add(node, d->getId(), nkDocument);
}

// Assigning fRoot frees the former tree, so an IdTree pointer must not be kept across this call.
// At most one of the two sources is set, depending on the constructor used.
void TempTaskDataProvider::build() {
  fRoot = std::make_unique<IdTree>();
  fNodeCount = 0;
  if (fSourceTask) addTask(add(fRoot.get(), fSourceTask->getId(), nkTask), fSourceTask);
  for (int i = 0; fSourceTree && i < fSourceTree->subNodeCount(); ++i)
    if (TaskTreeNode* task = fSourceTree->subNode(i)) addTask(add(fRoot.get(), task->getId(), nkTask), task);
}

// Walks the copy depth first with its own stack, so each lookup costs up to the whole tree. Id 0
// finds the root, the first node taken.
TempTaskDataProvider::IdTree* TempTaskDataProvider::find(std::uint32_t id) const {
  std::vector<IdTree*> open{fRoot.get()};
  while (!open.empty()) {
    IdTree* node = open.back();
    open.pop_back();
    if (node->id == id) return node;
    for (auto& child : node->children) open.push_back(child.get());
  }
  return nullptr;
}

void TempTaskDataProvider::refresh() {
  build();
  // The new tree stands before the grid is told, so what it asks next is answered from the new
  // nodes.
  if (fGrid) fGrid->dataChanged(3, 0);
}

// The flags change only the images fillTask chooses; build copies documents and assignments
// whatever they say.
void TempTaskDataProvider::setFilter(bool showDocuments, bool showAssignments) {
  fShowDocuments = showDocuments;
  fShowAssignments = showAssignments;
  refresh();
}

// ---- accounts ----

SyncObject* TempTaskDataProvider::ownAccount(const SyncObject* templateAssignment) const {
  return PeopleModel::installed() ? PeopleModel::current().templateAccount(templateAssignment) : nullptr;
}

// The service, when set, decides alone. Otherwise anything that is not an Account, null included,
// counts as not deleted.
bool TempTaskDataProvider::deleted(const SyncObject* account) const {
  if (fServices.isDeleted) return fServices.isDeleted(account);
  auto* a = dynamic_cast<const Account*>(account);
  return a && a->isDeleted();
}

// Tasks and documents are never unresolved, and a chosen account settles a row without a look at
// its deleted state. If the storage yields no object for the id, the row counts as unresolved.
bool TempTaskDataProvider::unresolved(const IdTree* node) const {
  if (node->kind != nkTemplateAssignment || node->account) return false;
  auto* t = dynamic_cast<SyncObject*>(fStorage ? fStorage->findObject(node->id) : nullptr);
  SyncObject* own = t ? ownAccount(t) : nullptr;
  return !own || deleted(own);
}

void TempTaskDataProvider::setAccountForRow(SyncObject* account, int row) {
  fAllAssigned = true;
  if (!fGrid) return;
  // Row 1 asks for getRowId(0). A null account takes back an earlier choice, and the row falls
  // back on its own account.
  if (IdTree* node = find(fGrid->getRowId(row - 1)))
    if (node != fRoot.get()) node->account = account;
}

// Stops at the first unresolved row. A tree without template assignments counts as fully assigned.
bool TempTaskDataProvider::allAssigned() {
  bool all = true;
  std::vector<const IdTree*> open;
  for (auto& child : fRoot->children) open.push_back(child.get());
  while (!open.empty() && all) {
    const IdTree* node = open.back();
    open.pop_back();
    all = !unresolved(node);
    for (auto& child : node->children) open.push_back(child.get());
  }
  fAllAssigned = all;
  return all;
}

// Null also comes back for an assignment that still needs a choice, the case allAssigned reports
// beforehand.
SyncObject* TempTaskDataProvider::accountFor(SyncObject* templateAssignment) {
  if (!templateAssignment) return nullptr;
  const IdTree* node = find(templateAssignment->getId());
  if (!node || node->kind != nkTemplateAssignment) return nullptr;
  if (node->account) return node->account;
  SyncObject* own = ownAccount(templateAssignment);
  return own && !deleted(own) ? own : nullptr;
}

// ---- tree ----

std::uint32_t TempTaskDataProvider::getParent(std::uint32_t id) {
  // A top-level task gives 0, the root's id; so do the root itself and an unknown id.
  const IdTree* node = find(id);
  return node && node->parent ? node->parent->id : 0;
}

int TempTaskDataProvider::getLevel(std::uint32_t id) {
  const IdTree* node = find(id);
  return node ? node->level : 0;
}

int TempTaskDataProvider::getChildCount(std::uint32_t id) {
  const IdTree* node = find(id);
  return node ? int(node->children.size()) : 0;
}

std::uint32_t TempTaskDataProvider::getChild(std::uint32_t id, int index) {
  const IdTree* node = find(id);
  // The negative test must precede the cast, which would turn -1 into a huge index.
  if (!node || index < 0 || std::size_t(index) >= node->children.size()) return 0;
  return node->children[std::size_t(index)]->id;
}

bool TempTaskDataProvider::isValidId(std::uint32_t id) { return fStorage && fStorage->isAllocated(id); }

// ---- cells ----

void TempTaskDataProvider::getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                                        std::uintptr_t) {
  data = FieldData();
  // This flag belongs to the grid, not the cell: fillAssignment raises it for the account column,
  // and without the reset it would stay raised for the next cell.
  if (fGrid) fGrid->fUseAltImages = false;
  const IdTree* node = find(id);
  if (!node || node == fRoot.get() || !fStorage) return;
  try {
    Vexil::Odb::OdbObject* object = fStorage->findObject(id);
    // The general SyncObject test comes last and also asks for the node's kind, so other objects
    // are not drawn as assignments.
    if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
      fillTask(task, columnId, collapsed, data);
    } else if (auto* document = dynamic_cast<TaskDocument*>(object)) {
      if (columnId == 0) data.fText = document->name();
      else if (columnId == 2) data.fText = document->typeName().c_str();
      data.fImageIndex = 5;
      data.fReadOnly = true;
    } else if (auto* assignment = dynamic_cast<SyncObject*>(object); assignment && node->kind == nkTemplateAssignment) {
      fillAssignment(node, assignment, columnId, data);
    }
  } catch (const Vexil::Sync::WorkingOffline&) {
    // Off-line the object may not be here: the cell stays empty.
  }
}

void TempTaskDataProvider::fillTask(TaskTreeNode* task, int columnId, bool collapsed, FieldData& data) {
  if (columnId == 0) data.fText = task->name();
  std::uint32_t entries = task->assignmentCount();
  if (TaskTodoList* todos = task->todoList()) entries += todos->size();
  // Sub-tasks decide first, then visible details. A task without sub-tasks but with two documents
  // gets 2 collapsed or 3 expanded while fShowDocuments is set, and 4 when both flags are off.
  if (task->subNodeCount() > 0)
    data.fImageIndex = collapsed ? 0 : 1;
  else if ((fShowDocuments && task->documentCount() > 0) || (fShowAssignments && entries > 0))
    data.fImageIndex = collapsed ? 2 : 3;
  else
    data.fImageIndex = 4;
  data.fReadOnly = true;
}

// Column 0 shows the account, 1 the groups, 2 the type and 3 the effort. The groups are gathered
// first because columns 0 and 1 both use them.
void TempTaskDataProvider::fillAssignment(const IdTree* node, SyncObject* assignment, int columnId, FieldData& data) {
  std::vector<SyncObject*> groups;
  if (fServices.groups) {
    groups = fServices.groups(assignment);
  } else if (auto* t = dynamic_cast<TemplateAssignment*>(assignment)) {
    for (std::uint32_t i = 0; i < t->groupCount(); ++i) groups.push_back(t->groupAt(i));
  }
  data.fReadOnly = true;
  if (columnId == 0) {
    SyncObject* own = ownAccount(assignment);
    std::string name;
    int image = -1;
    if (node->account) {
      name = userIdOf(node->account);
      if (fServices.accountImage) image = fServices.accountImage(node->account, 0);
    } else if (!own || deleted(own)) {
      // The dots mark a row that still needs a choice; its image comes from the first group, if
      // there is one.
      name = "...";
      if (!groups.empty() && fServices.groupImage) image = fServices.groupImage(groups.front(), 2);
    } else {
      name = userIdOf(own);
      if (fServices.accountImage) image = fServices.accountImage(own, 1);
    }
    data.fText = name.c_str();
    if (fGrid) fGrid->fUseAltImages = true;
    data.fImageIndex = image;
  } else if (columnId == 1) {
    std::string names;
    for (SyncObject* g : groups) {
      // The separator goes in only after a name: groups A and B give "A, B".
      if (!names.empty()) names += ", ";
      if (fServices.groupName) names += fServices.groupName(g);
      else if (auto* group = dynamic_cast<AccountGroup*>(g)) names += group->name().c_str();
    }
    data.fText = names.c_str();
  } else if (columnId == 2) {
    // Types 0 to 5 select messages 240 to 245, so type 2 shows 242. Without a people model 0xFF
    // fails the range test and the cell stays blank.
    const std::uint8_t type = PeopleModel::installed() ? PeopleModel::current().templateType(assignment) : 0xFF;
    if (type <= 5) data.fText = AppLogic::appMessage(240 + type).c_str();
  } else if (columnId == 3) {
    Project* project = fServices.activeProject ? fServices.activeProject() : nullptr;
    if (project && PeopleModel::installed())
      data.fText = formatDurationString(PeopleModel::current().templateEffort(assignment), durationUnitsOf(project));
  }
}

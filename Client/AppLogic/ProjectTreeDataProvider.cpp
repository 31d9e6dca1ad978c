// The tree shape of the task-tree providers: ids, levels, children, the row
// count, the filtered display tree and the model events.
#include "ProjectTreeDataProvider.h"

#include "CustomDetails.h"
#include "ProjectModel.h"
#include "DbTaskDocument.h"
#include "_OdbStorage.h"
#include "_OdbTree.h"
#include "_assert.h"

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

namespace {

// onOdbEvent tests these three codes as one range, so added must stay the lowest and modified the
// highest, with no foreign code between them.
constexpr int kEventAdded = Vexil::Odb::ODB_EVENT_SUBNODE_ADDED;      // 4096
constexpr int kEventRemoved = Vexil::Odb::ODB_EVENT_SUBNODE_REMOVED;  // 4097
constexpr int kEventModified = TaskTreeNode::kEventModified;          // 4098

// A mode other than milestones or documents lets every task through.
bool passesFilter(const TaskTreeNode* task, std::int32_t mode) {
  if (mode == RegularDataProvider::fmMilestones)
    return task->hasFlag(TaskTreeNode::tfStartMilestone) || task->hasFlag(TaskTreeNode::tfEndMilestone);
  if (mode == RegularDataProvider::fmDocuments) return task->documentCount() > 0;
  return true;
}

}  // namespace

ProjectTreeDataProvider::ProjectTreeDataProvider(Project* project)
    : fProject(project), fStorage(project->storage()) {
  finishSetUp();
}

// Leaves the provider unattached and uncounted. finishSetUp reaches virtual hooks such as topNode,
// and a base constructor would not reach a subclass's overrides, so the subclass has to call it
// once its own tops can be listed.
ProjectTreeDataProvider::ProjectTreeDataProvider(NoSetUp, OdbStorage* storage) : fStorage(storage) {}

void ProjectTreeDataProvider::finishSetUp() {
  fStorage->addEventHandler(this);
  Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().attach(this);
  // Set before setFilter, whose rebuild does the first row count and reads the mode.
  fFilterMode = fmAll;
  setFilter(false, false);
}

// The handler bases leave their events on destruction.
ProjectTreeDataProvider::~ProjectTreeDataProvider() { clearDisplayTree(); }

// ---- hooks ----

std::uint32_t ProjectTreeDataProvider::hiddenRootId() const { return fProject->getId(); }

TaskTreeNode* ProjectTreeDataProvider::topNode(int) const { return fProject->taskTreeRoot(); }

bool ProjectTreeDataProvider::acceptsRoot(std::uint32_t rootId) const {
  const TaskTreeNode* root = fProject->taskTreeRoot();
  return root && root->getId() == rootId;
}

// ---- lookups ----

OdbObject* ProjectTreeDataProvider::findObject(std::uint32_t id) const {
  // Zero and ids the storage has not allocated are answered here, before the storage is asked for
  // the object.
  if (id == 0 || !fStorage->isAllocated(id)) return nullptr;
  return fStorage->findObject(id);
}

// Climbs from the task through its parents once per top, so a top counts as part of its own
// subtree. If tops are nested, the one listed first wins. A null task gives -1.
int ProjectTreeDataProvider::topIndexOf(const TaskTreeNode* task) const {
  for (int i = 0; i < topCount(); ++i) {
    const TaskTreeNode* top = topNode(i);
    for (const TaskTreeNode* n = task; n; n = n->parent())
      if (n == top) return i;
  }
  return -1;
}

TaskTreeNode* ProjectTreeDataProvider::findTask(std::uint32_t id) const {
  auto* task = dynamic_cast<TaskTreeNode*>(findObject(id));
  return task && topIndexOf(task) >= 0 ? task : nullptr;
}

// Looks at the object's class alone. A task of another project still comes out as Task here;
// taskOfRow and findTask are the ones that check that it lies under a top.
ProjectTreeDataProvider::RowKind ProjectTreeDataProvider::rowKind(std::uint32_t id) {
  OdbObject* o = findObject(id);
  if (!o) return RowKind::None;
  if (dynamic_cast<TaskDocument*>(o)) return RowKind::Document;
  if (dynamic_cast<TaskAssignment*>(o)) return RowKind::Assignment;
  if (dynamic_cast<TodoElem*>(o)) return RowKind::Todo;
  // Anything else is a task; an object of no task class is no row at all.
  return dynamic_cast<TaskTreeNode*>(o) ? RowKind::Task : RowKind::None;
}

TaskTreeNode* ProjectTreeDataProvider::taskOfRow(std::uint32_t id) {
  OdbObject* o = findObject(id);
  TaskTreeNode* task = nullptr;
  if (auto* d = dynamic_cast<TaskDocument*>(o)) task = d->task();
  else if (auto* a = dynamic_cast<TaskAssignment*>(o)) task = a->task();
  else if (auto* t = dynamic_cast<TodoElem*>(o)) task = t->getTask();
  else task = dynamic_cast<TaskTreeNode*>(o);
  return task && topIndexOf(task) >= 0 ? task : nullptr;
}

// Falls back to the provider's own project when there is no task or the task knows no project;
// fProject is null for a provider built with NoSetUp unless the subclass sets it.
Project* ProjectTreeDataProvider::projectOfTask(const TaskTreeNode* task) const {
  if (!task) return fProject;
  Project* p = task->getProject();
  return p ? p : fProject;
}

AccountExtraParamDescr* ProjectTreeDataProvider::customDetail(std::uintptr_t param) const {
  // Anything wider than an object id is no id at all.
  if (param > UINT32_MAX) return nullptr;
  auto* descr = dynamic_cast<AccountExtraParamDescr*>(findObject(static_cast<std::uint32_t>(param)));
  return descr && !descr->isDeleted() ? descr : nullptr;
}

// To-do entries have no switch of their own: they are shown and hidden together with the
// assignments.
int ProjectTreeDataProvider::todoRowCount(const TaskTreeNode* task) const {
  if (!fShowAssignments || !task->todoList()) return 0;
  return int(task->todoList()->size());
}

int ProjectTreeDataProvider::assignmentRowCount(const TaskTreeNode* task) const {
  return fShowAssignments ? int(task->assignmentCount()) : 0;
}

int ProjectTreeDataProvider::documentRowCount(const TaskTreeNode* task) const {
  return fShowDocuments ? int(task->documentCount()) : 0;
}

int ProjectTreeDataProvider::extraRowCount(const TaskTreeNode* task) const {
  return todoRowCount(task) + assignmentRowCount(task) + documentRowCount(task);
}

// ---- tree operations ----

std::uint32_t ProjectTreeDataProvider::getRoot() { return hiddenRootId(); }

// Zero stands for no parent: the hidden root, or an id outside the shown trees. A document, to-do
// or assignment row hangs under its task, and a top row under the hidden root even when its task
// has a parent in the model.
std::uint32_t ProjectTreeDataProvider::getParent(std::uint32_t id) {
  if (id == hiddenRootId()) return 0;
  TaskTreeNode* task = taskOfRow(id);
  if (!task) return 0;
  if (rowKind(id) != RowKind::Task) return task->getId();
  // Cannot be -1, because taskOfRow returns only tasks that lie under a top.
  const int top = topIndexOf(task);
  if (task == topNode(top)) return hiddenRootId();
  return task->parent() ? task->parent()->getId() : hiddenRootId();
}

int ProjectTreeDataProvider::getLevel(std::uint32_t id) {
  if (id == hiddenRootId()) return 0;
  TaskTreeNode* task = taskOfRow(id);
  if (!task) return 0;
  const int top = topIndexOf(task);
  // Levels count from the top, not from the model's root. With a top at model level 2, a task at
  // level 4 gets 4 - 2 + 1 = 3 and its document row 4; the top itself gets 1.
  const int level = int(task->level()) - int(topNode(top)->level()) + 1;
  return rowKind(id) == RowKind::Task ? level : level + 1;
}

bool ProjectTreeDataProvider::isTopRow(std::uint32_t id) {
  if (id == hiddenRootId()) return false;
  for (int i = 0; i < topCount(); ++i)
    if (topNode(i) && topNode(i)->getId() == id) return true;
  return false;
}

bool ProjectTreeDataProvider::isReadOnly(std::uint32_t id) { return isTopRow(id); }

bool ProjectTreeDataProvider::isValidId(std::uint32_t id) { return id != 0 && fStorage->isAllocated(id); }

bool ProjectTreeDataProvider::isCheckedOut(std::uint32_t id) {
  if (rowKind(id) != RowKind::Task) return false;
  TaskTreeNode* task = findTask(id);
  return task && task->isCheckedOut();
}

// Valid only under a filter, after the display tree was built. A task that was pruned has no
// entry, so asking for it trips the assertion.
ProjectTreeDataProvider::FTNode* ProjectTreeDataProvider::displayNodeOf(std::uint32_t id) {
  auto it = filterMap.find(id);
  VEXIL_ASSERT(it != filterMap.end(), "it!=filterMap.end()");
  return it->second;
}

int ProjectTreeDataProvider::subTaskCount(std::uint32_t id, TaskTreeNode* task) {
  if (effectiveFilterMode() == fmAll) return task->subNodeCount();
  getCount();  // the display tree follows the last rebuild
  return int(displayNodeOf(id)->fChildren.size());
}

// Does not refresh the display tree itself. Call subTaskCount first, as getChild does, and keep
// the index below the count it returned.
TaskTreeNode* ProjectTreeDataProvider::subTaskAt(std::uint32_t id, TaskTreeNode* task, int index) {
  if (effectiveFilterMode() == fmAll) return task->subNode(index);
  return displayNodeOf(id)->fChildren[std::size_t(index)]->fObject;
}

int ProjectTreeDataProvider::getChildCount(std::uint32_t id) {
  if (id == hiddenRootId()) return topCount();
  if (rowKind(id) != RowKind::Task) return 0;
  TaskTreeNode* task = findTask(id);
  if (!task) return 0;
  // Under a filter a top row lists only its kept sub-tasks.
  if (effectiveFilterMode() != fmAll && isTopRow(id)) return subTaskCount(id, task);
  return extraRowCount(task) + subTaskCount(id, task);
}

// Rows under a task come in a fixed order: to-dos, assignments, sub-tasks, documents. With 2, 1, 3
// and 1 of them, index 4 becomes 2, then 1, and so names the second sub-task; index 6 ends at 0
// among the documents. The order and counts must agree with getChildCount; an index past the end
// gives 0.
std::uint32_t ProjectTreeDataProvider::getChild(std::uint32_t id, int index) {
  if (index < 0) return 0;
  if (id == hiddenRootId()) return index < topCount() ? topNode(index)->getId() : 0;
  if (rowKind(id) != RowKind::Task) return 0;
  TaskTreeNode* task = findTask(id);
  if (!task) return 0;
  // A top row under a filter skips the to-dos, assignments and documents, as in getChildCount.
  const bool bare = effectiveFilterMode() != fmAll && isTopRow(id);
  if (!bare) {
    const int todos = todoRowCount(task);
    if (index < todos) return task->todoList()->at(std::uint32_t(index))->getId();
    index -= todos;
    const int assignments = assignmentRowCount(task);
    if (index < assignments) return task->assignment(std::uint32_t(index))->getId();
    index -= assignments;
  }
  const int subs = subTaskCount(id, task);
  if (index < subs) return subTaskAt(id, task, index)->getId();
  index -= subs;
  if (!bare && index < documentRowCount(task)) return task->document(std::uint32_t(index))->getId();
  return 0;
}

std::int32_t ProjectTreeDataProvider::indexInParent(std::uint32_t id) {
  // No position is worked out under a filter; callers get the same -1 as for a row that was not
  // found.
  if (effectiveFilterMode() != fmAll) return -1;
  const std::uint32_t parent = getParent(id);
  const int n = getChildCount(parent);
  for (int i = 0; i < n; ++i)
    if (getChild(parent, i) == id) return i;
  return -1;
}

// ---- row count and display tree ----

int ProjectTreeDataProvider::getCount() {
  // A negative count means stale. Counting also rebuilds or clears the display tree, so resetting
  // fRowCount renews both at the next call.
  if (fRowCount < 0) fRowCount = countRows();
  return fRowCount;
}

// Leaves out the task's own row, which the caller adds. A task with one shown document and two
// bare sub-tasks gives 1 + 1 + 1 = 3, so countRows gets 4 for it as a top.
int ProjectTreeDataProvider::countSubtreeRows(const TaskTreeNode* task) const {
  int n = extraRowCount(task);
  for (int i = 0; i < task->subNodeCount(); ++i) n += 1 + countSubtreeRows(task->subNode(i));
  return n;
}

// Unlike countSubtreeRows this includes the node's own row. A top's node has no task and counts 0
// for itself, so countRows adds 1 and the top's extra rows stay out, matching getChildCount.
int ProjectTreeDataProvider::countDisplayRows(const FTNode* node) const {
  int n = node->fObject ? 1 + extraRowCount(node->fObject) : 0;
  for (const auto& child : node->fChildren) n += countDisplayRows(child.get());
  return n;
}

int ProjectTreeDataProvider::countRows() {
  const std::int32_t mode = effectiveFilterMode();
  if (mode != fmAll) {
    buildDisplayTree(mode);
    int n = 0;
    for (int i = 0; i < topCount(); ++i) n += 1 + countDisplayRows(filterMap[topNode(i)->getId()]);
    return n;
  }
  clearDisplayTree();
  int n = 0;
  for (int i = 0; i < topCount(); ++i) n += 1 + countSubtreeRows(topNode(i));
  return n;
}

// The map holds bare pointers to nodes that fFilterRoot owns, so both must be emptied together.
void ProjectTreeDataProvider::clearDisplayTree() {
  filterMap.clear();
  fFilterRoot.reset();
}

void ProjectTreeDataProvider::buildDisplayTree(std::int32_t mode) {
  clearDisplayTree();
  fFilterRoot = std::make_unique<FTNode>();
  // One node of its own for each top row, without a task, under the top's id.
  for (int i = 0; i < topCount(); ++i) {
    TaskTreeNode* top = topNode(i);
    auto node = std::make_unique<FTNode>();
    node->fParent = fFilterRoot.get();
    FTNode* raw = node.get();
    fFilterRoot->fChildren.push_back(std::move(node));
    filterMap[top->getId()] = raw;
    for (int c = 0; c < top->subNodeCount(); ++c) walkInto(raw, top->subNode(c), mode);
    // Pruning waits until the whole subtree is walked, since a match deep down may still keep its
    // ancestors.
    prune(raw);
  }
}

void ProjectTreeDataProvider::walkInto(FTNode* parent, TaskTreeNode* task, std::int32_t mode) {
  auto node = std::make_unique<FTNode>();
  node->fObject = task;
  node->fParent = parent;
  FTNode* raw = node.get();
  parent->fChildren.push_back(std::move(node));
  filterMap[task->getId()] = raw;
  // A match keeps its ancestors too, so the path to it stays visible. The climb may stop at the
  // first kept node because everything above that was marked when it was.
  if (passesFilter(task, mode))
    for (FTNode* n = raw; n && !n->fKeep; n = n->fParent) n->fKeep = true;
  for (int c = 0; c < task->subNodeCount(); ++c) walkInto(raw, task->subNode(c), mode);
}

// A pruned node leaves the map with its subtree, so no entry dangles.
void ProjectTreeDataProvider::prune(FTNode* node) {
  // Runs backwards so that an erase does not shift the children still to be visited.
  for (std::size_t i = node->fChildren.size(); i-- > 0;) {
    FTNode* child = node->fChildren[i].get();
    if (!child->fKeep) {
      // Must come before the erase, which destroys the nodes that forget reads.
      forget(child);
      node->fChildren.erase(node->fChildren.begin() + std::ptrdiff_t(i));
    } else if (!child->fChildren.empty()) {
      prune(child);
    }
  }
}

void ProjectTreeDataProvider::forget(const FTNode* node) {
  if (node->fObject) filterMap.erase(node->fObject->getId());
  for (const auto& child : node->fChildren) forget(child.get());
}

// ---- grid, filter and events ----

void ProjectTreeDataProvider::setGrid(TreeGrid* grid) {
  // A null grid leaves no sink at all, and a sink plugged in by setGridSink is dropped from use as
  // well.
  fGrid = grid;
  fOwnSink = grid ? makeTreeGridSink(grid) : nullptr;
  fSink = fOwnSink.get();
}

void ProjectTreeDataProvider::setGridSink(RegularDataProviderGrid* sink) {
  // Destroys the sink made for the grid, if there is one; the new sink must outlive its use here.
  fOwnSink.reset();
  fSink = sink;
}

void ProjectTreeDataProvider::rebuild() {
  // Forces the recount, so the new count and display tree are in place before the sink is told and
  // asks for rows.
  fRowCount = -1;
  getCount();
  if (fSink) fSink->dataChanged(3, 0);
}

void ProjectTreeDataProvider::setFilter(bool showDocuments, bool showAssignments) {
  fShowDocuments = showDocuments;
  fShowAssignments = showAssignments;
  // Runs even when neither switch changed.
  rebuild();
}

void ProjectTreeDataProvider::getFilter(bool& showDocuments, bool& showAssignments) {
  showDocuments = fShowDocuments;
  showAssignments = fShowAssignments;
}

void ProjectTreeDataProvider::onSyncEvent(std::uint8_t code) {
  // A rollback changes objects without model events: rebuild everything.
  if (code != 1 || !fSink) return;
  fSink->beginUpdate(false);
  fSink->endUpdate(0);
}

// Codes outside the three and roots that acceptsRoot refuses are ignored. The result is -1 in
// every case, handled or not.
int ProjectTreeDataProvider::onOdbEvent(std::uint32_t rootId, int code, std::intptr_t objectId, std::intptr_t) {
  if (code < kEventAdded || code > kEventModified || !acceptsRoot(rootId)) return -1;
  const auto id = std::uint32_t(objectId);
  if (code == kEventAdded) {
    // The rebuild, with its own notice to the sink, happens inside the update bracket.
    if (fSink) fSink->beginUpdate(true);
    rebuild();
    if (fSink) fSink->endUpdate(0);
  } else if (code == kEventRemoved) {
    // The sink hears of the removal before the count is marked stale, so unless it rebuilds
    // meanwhile, it sees the cached count during this call. The recount waits for the next
    // getCount.
    if (fSink) fSink->dataChanged(1, id);
    fRowCount = -1;
  } else {
    if (fSink) fSink->dataChanged(2, id);
  }
  return -1;
}

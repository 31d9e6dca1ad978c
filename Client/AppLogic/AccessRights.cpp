/*
 * Answers what the current account may do in a project or task and edits the access lists behind
 * those answers. In getAccess an administrator gets write at once, a project is judged directly,
 * and a task is looked up in a per-project map of node rights that is filled on first use.
 * setAccount must come first, because the maps hold the rights of that one account. The changing
 * methods write to the project's options or the task's extra and drop the project's map when the
 * current account may be affected. Taking away task entries also clears project entries that no
 * longer have a task behind them.
 */
#include "AccessRights.h"

#include "DbAccounts.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "PeopleSeam.h"
#include "ProjectRights.h"
#include "_assert.h"

namespace AppLogic {

namespace {

bool isNode(const Vexil::Odb::OdbObject* object) { return dynamic_cast<const TaskTreeNode*>(object) != nullptr; }

// A document, assignment or to-do row is judged by the task it belongs to.
Vexil::Odb::OdbObject* taskOfRow(Vexil::Odb::OdbObject* object) {
  if (auto* document = dynamic_cast<TaskDocument*>(object)) return document->task();
  if (auto* assignment = dynamic_cast<TaskAssignment*>(object)) return assignment->task();
  if (auto* todo = dynamic_cast<TodoElem*>(object)) return todo->getTask();
  return object;
}

}  // namespace

std::uint32_t getProjectRight(const ProjectOptions* options, std::uint32_t accountId) {
  return ::ProjectRights::projectEntry(options, accountId);
}

std::uint32_t getNodeRight(const TaskTreeNodeExtra* extra, std::uint32_t accountId) {
  return ::ProjectRights::nodeEntry(extra, accountId);
}

// Zero without an extra, without a list or while no people model is installed, so loops over the
// entries simply do not run.
std::uint32_t getNodeRightCount(const TaskTreeNodeExtra* extra) {
  const Vexil::Sync::SyncObject* list = extra ? extra->accessRights() : nullptr;
  return list && PeopleModel::installed() ? PeopleModel::current().accessRightCount(list) : 0;
}

void getNodeRightAt(const TaskTreeNodeExtra* extra, std::uint32_t index, std::uint32_t& accountId,
                    std::uint32_t& right) {
  // Defaults come first, so an index out of range yields account 0 with oarNoEntry. Past the
  // check, the extra, its list and the model are known to exist.
  accountId = 0;
  right = AccessRights::oarNoEntry;
  if (index >= getNodeRightCount(extra)) return;
  PeopleModel::current().accessRightAt(extra->accessRights(), index, accountId, right);
}

// options must not be null. Setting oarNoEntry takes the account's entry out of the list;
// removeProjectRight and dropUnusedProjectRights build on that.
void setProjectRight(ProjectOptions* options, std::uint32_t accountId, std::uint32_t right) {
  options->setAccessRight(accountId, right);
}

void setNodeRight(TaskTreeNodeExtra* extra, std::uint32_t accountId, std::uint32_t right) {
  extra->setAccessRight(accountId, right);
}

AccessRights& AccessRights::instance() {
  static AccessRights rights;
  return rights;
}

AccessRights::~AccessRights() = default;

Project* AccessRights::projectOf(Vexil::Odb::OdbObject* object) {
  if (auto* p = dynamic_cast<Project*>(object)) return p;
  if (auto* n = dynamic_cast<TaskTreeNode*>(object)) return n->getProject();
  return nullptr;
}

void AccessRights::setAccount(Account* account) {
  // The singleton outlives a login, so the receive handler is attached on the first call and not
  // again for later accounts.
  if (!fRegistered) {
    Vexil::Sync::SyncClientTransactMngr::instance().afterReceiveEvent().attach(this);
    fRegistered = true;
  }
  fAccount = account;
  // The maps were worked out for the former account and would otherwise answer for the new one.
  fCached.clear();
}

// A null project is ignored, so callers can pass on the result of getProject unchecked.
void AccessRights::dropProject(Project* project) {
  if (!fAccount || !project) return;
  fCached.erase(project->getId());
}

bool AccessRights::isCached(const Project* project) const {
  return project && fCached.count(project->getId()) != 0;
}

void AccessRights::onAfterReceive(const std::vector<Vexil::Odb::OdbObject*>& received) {
  // Matched by object pointer. When the current account itself was received, all maps go, since
  // each was computed for it; nothing is left to clear after that, hence the return.
  for (auto* object : received)
    if (fAccount && object == fAccount) {
      fCached.clear();
      return;
    }
}

// Inside this class ProjectRights means the nested struct, so the leading :: is needed to reach
// the shared computation. fAccount must be set.
void AccessRights::computeSubtree(TaskTreeNode* node, std::uint32_t right, ProjectRights& rights) const {
  ::ProjectRights::computeSubtree(node, fAccount->getId(), right, rights.nodes);
}

void AccessRights::compute(Project* project, ProjectRights& rights) const {
  ::ProjectRights::computeProject(project, fAccount->getId(), rights.nodes);
}

std::uint32_t AccessRights::getAccess(Vexil::Odb::OdbObject* object) {
  VEXIL_ASSERT(fAccount, "AR: Account not specified!!!");
  // Answered before the cache is touched, so no map is built for an administrator; addNodeRights
  // returns early to match.
  if (fAccount->isSystemAdministrator()) return oarWrite;
  if (auto* project = dynamic_cast<Project*>(object)) return ::ProjectRights::projectRight(project, fAccount);
  auto* node = dynamic_cast<TaskTreeNode*>(taskOfRow(object));
  // Any other row (or a row whose task is gone) gives no right, never a crash.
  if (!node) return oarNoEntry;
  Project* project = node->getProject();
  if (!project) return oarNoEntry;
  // The first question about a project works out the rights for its whole tree; later ones are
  // plain lookups until the map is dropped.
  auto it = fCached.find(project->getId());
  if (it == fCached.end()) {
    ProjectRights rights;
    compute(project, rights);
    it = fCached.emplace(project->getId(), std::move(rights)).first;
  }
  VEXIL_ASSERT(it != fCached.end(), "it!=cachedProjects.end()");
  // A node missing from the map counts as having no right. A task added after the map was built
  // gets this answer until addNodeRights or a rebuild takes it in.
  auto found = it->second.nodes.find(node->getId());
  return found == it->second.nodes.end() ? std::uint32_t(oarNoEntry) : found->second;
}

std::uint32_t AccessRights::getAccessListCount(Vexil::Odb::OdbObject* object) const {
  if (auto* project = dynamic_cast<Project*>(object))
    return project->options() ? project->options()->getAccessRightCount() : 0;
  if (auto* node = dynamic_cast<TaskTreeNode*>(object)) return getNodeRightCount(node->getExtra());
  return 0;
}

Account* AccessRights::getAccessListEntry(Vexil::Odb::OdbObject* object, int index, std::uint32_t& right) const {
  VEXIL_ASSERT(dynamic_cast<Project*>(object) || isNode(object), "object not Project or TaskTreeNode");
  // This check also guards the calls below: a count above the index proves that the options or the
  // extra exist.
  if (index < 0 || std::uint32_t(index) >= getAccessListCount(object)) return nullptr;
  std::uint32_t accountId = 0, value = oarNoEntry;
  if (auto* project = dynamic_cast<Project*>(object))
    project->options()->getAccessRight(std::uint32_t(index), accountId, value);
  else
    getNodeRightAt(static_cast<TaskTreeNode*>(object)->getExtra(), std::uint32_t(index), accountId, value);
  // Set even if the id does not lead to an Account and null is returned, so a null result alone
  // does not prove a bad index.
  right = value;
  return dynamic_cast<Account*>(object->storage()->getObject(accountId));
}

// Searches the node and everything below it, stopping at the first entry of the account, whatever
// its value. An entry on a parent, though inherited by the node, is not considered.
bool AccessRights::hasTaskRights(TaskTreeNode* node, const Account* account) const {
  if (!node || !account) return false;
  if (getNodeRight(node->getExtra(), account->getId()) != oarNoEntry) return true;
  for (int i = 0; i < node->subNodeCount(); ++i)
    if (hasTaskRights(node->subNode(i), account)) return true;
  return false;
}

// Takes a newly added node and its subtree into the project's map without recomputing the rest.
// The node must already hang under its parent, because both the project and the starting right are
// found through the tree.
void AccessRights::addNodeRights(TaskTreeNode* node) {
  VEXIL_ASSERT(fAccount, "imp->account");
  if (fAccount->isSystemAdministrator()) return;
  Project* project = node->getProject();
  if (!project) return;
  auto it = fCached.find(project->getId());
  if (it == fCached.end()) {
    // With no map yet, the full computation walks the tree as it now stands, new node included.
    ProjectRights rights;
    compute(project, rights);
    fCached.emplace(project->getId(), std::move(rights));
    return;
  }
  std::uint32_t parentRight = oarNoEntry;
  if (TaskTreeNode* parent = node->parent()) {
    auto found = it->second.nodes.find(parent->getId());
    if (found != it->second.nodes.end()) parentRight = found->second;
  }
  // The current account must have write on the parent, which the new subtree then inherits. A node
  // with no parent, or whose parent is not in the map, stays at oarNoEntry and fails this check
  // too.
  VEXIL_ASSERT(parentRight == oarWrite, "oar==oarWrite");
  computeSubtree(node, parentRight, it->second);
}

// Gathers the accounts that have an entry on some task of the project, then removes the
// oarSomeTasks entries of all others from the project's list. Write entries on the project stay,
// with or without task entries.
void AccessRights::dropUnusedProjectRights(Project* project) {
  std::set<std::uint32_t> withTaskEntries;
  struct Walk {
    static void run(TaskTreeNode* node, std::set<std::uint32_t>& ids) {
      const TaskTreeNodeExtra* extra = node->getExtra();
      for (std::uint32_t i = 0, n = getNodeRightCount(extra); i < n; ++i) {
        std::uint32_t id = 0, right = 0;
        getNodeRightAt(extra, i, id, right);
        VEXIL_ASSERT(right == oarWrite, "oAR==oarWrite");
        ids.insert(id);
      }
      for (int i = 0; i < node->subNodeCount(); ++i) run(node->subNode(i), ids);
    }
  };
  if (TaskTreeRoot* root = project->taskTreeRoot()) Walk::run(root, withTaskEntries);
  ProjectOptions* options = project->options();
  if (!options) return;
  // Removing shrinks the list: the scan stays at the same index.
  for (std::uint32_t i = 0; i < options->getAccessRightCount();) {
    std::uint32_t id = 0, right = 0;
    options->getAccessRight(i, id, right);
    // Example: A has write, B and C have oarSomeTasks, and only C has a task entry. A is kept and
    // i becomes 1; B is removed and C moves to index 1; C is kept, i becomes 2 and equals the new
    // count.
    if (right == oarSomeTasks && !withTaskEntries.count(id))
      setProjectRight(options, id, oarNoEntry);
    else
      ++i;
  }
}

void AccessRights::setAccess(Vexil::Odb::OdbObject* object, Account* account, std::uint32_t right) {
  Project* project = nullptr;
  if ((project = dynamic_cast<Project*>(object))) {
    setProjectRight(project->options(), account->getId(), right);
  } else {
    auto* node = dynamic_cast<TaskTreeNode*>(object);
    VEXIL_ASSERT(node, "object not Project or TaskTreeNode");
    project = node->getProject();
    setNodeRight(node->getExtra(), account->getId(), right);
    // The account may have lost its last task entry, in which case its oarSomeTasks entry on the
    // project must go as well.
    if (right == oarNoEntry && project) dropUnusedProjectRights(project);
  }
  // The maps hold the current account's rights, so a change for another account leaves them valid.
  if (account == fAccount) dropProject(project);
}

void AccessRights::removeAccess(Vexil::Odb::OdbObject* object, Account* account) {
  if (auto* project = dynamic_cast<Project*>(object)) {
    // Someone with write on the project who also has entries on single tasks falls back to
    // oarSomeTasks and keeps those tasks. In the other cases the project entry is removed.
    const bool keepSome = getProjectRight(project->options(), account->getId()) == oarWrite &&
                          hasTaskRights(project->taskTreeRoot(), account);
    setAccess(object, account, keepSome ? oarSomeTasks : oarNoEntry);
    return;
  }
  setAccess(object, account, oarNoEntry);
}

void AccessRights::raiseAccess(Vexil::Odb::OdbObject* object, Account* account, std::uint32_t right) {
  if (!fAccount) return;
  if (auto* project = dynamic_cast<Project*>(object)) {
    // On projects a smaller value is the stronger right, so an entry at or below the requested
    // value is left alone and never weakened.
    if (getProjectRight(project->options(), account->getId()) <= right) return;
    setProjectRight(project->options(), account->getId(), right);
    if (account == fAccount) dropProject(project);
    return;
  }
  auto* node = dynamic_cast<TaskTreeNode*>(object);
  VEXIL_ASSERT(node, "object not Project or TaskTreeNode");
  const std::uint32_t present = getNodeRight(node->getExtra(), account->getId());
  if (present != oarNoEntry && present >= right) return;
  setNodeRight(node->getExtra(), account->getId(), right);
  if (account == fAccount) dropProject(node->getProject());
}

void AccessRights::clearAccess(Vexil::Odb::OdbObject* object) {
  Project* project = nullptr;
  if ((project = dynamic_cast<Project*>(object))) {
    // Clears the project's own list; entries on its tasks stay.
    if (project->options()) project->options()->clearAccessRights();
  } else {
    auto* node = dynamic_cast<TaskTreeNode*>(object);
    VEXIL_ASSERT(node, "object not Project or TaskTreeNode");
    project = node->getProject();
    if (node->getExtra()) node->getExtra()->clearAccessRights();
    // Emptying the task's list can strip several accounts of their last task entry, so the
    // project's list is tidied once afterwards.
    if (project) dropUnusedProjectRights(project);
  }
  // Erased whichever accounts were listed, since the current one may have been among them.
  if (project) fCached.erase(project->getId());
}

}  // namespace AppLogic

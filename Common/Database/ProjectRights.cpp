/*
 * Works out an account's right on a project or task node: the nearest entry on the way up the tree
 * wins, and startRight decides when there is none. computeProject carries rights down the whole
 * tree into a map, while nodeRight climbs from a single node. Of these functions only projectRight
 * looks at whether the account is a system administrator.
 */
#include "ProjectRights.h"

#include "DbAccounts.h"
#include "DbTask.h"
#include "PeopleSeam.h"
#include "ProjectModel.h"

namespace ProjectRights {

namespace {

// The first entry for the account decides. A null list, no installed model and no match all give
// oarNoEntry, which the node functions take as "inherit".
std::uint32_t listRight(const Vexil::Sync::SyncObject* list, std::uint32_t accountId) {
  if (!list || !PeopleModel::installed()) return oarNoEntry;
  const PeopleModel& p = PeopleModel::current();
  const std::uint32_t n = p.accessRightCount(list);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t id = 0, right = oarNoEntry;
    p.accessRightAt(list, i, id, right);
    if (id == accountId) return right;
  }
  return oarNoEntry;
}

}  // namespace

std::uint32_t projectEntry(const ProjectOptions* options, std::uint32_t accountId) {
  return options ? listRight(options->accessRights(), accountId) : oarNoEntry;
}

std::uint32_t nodeEntry(const TaskTreeNodeExtra* extra, std::uint32_t accountId) {
  return extra ? listRight(extra->accessRights(), accountId) : oarNoEntry;
}

std::uint32_t startRight(const Project* project, std::uint32_t accountId) {
  // Off the server the project's own list is not consulted, but entries on nodes still override
  // this write right.
  return project->isOnServer() ? projectEntry(project->options(), accountId) : oarWrite;
}

void computeSubtree(const TaskTreeNode* node, std::uint32_t accountId, std::uint32_t inherited, NodeRights& rights) {
  const std::uint32_t own = nodeEntry(node->getExtra(), accountId);
  // An own entry replaces the inherited right even when it grants less, and the subtree below
  // inherits the replacement.
  const std::uint32_t right = own != oarNoEntry ? own : inherited;
  rights.emplace(node->getId(), std::uint8_t(right));
  for (int i = 0; i < node->subNodeCount(); ++i) computeSubtree(node->subNode(i), accountId, right, rights);
}

void computeProject(const Project* project, std::uint32_t accountId, NodeRights& rights) {
  // Cleared before the root check, so a project without a tree leaves no earlier rights behind.
  rights.clear();
  if (TaskTreeRoot* root = project->taskTreeRoot()) computeSubtree(root, accountId, startRight(project, accountId), rights);
}

std::uint32_t nodeRight(const TaskTreeNode* node, std::uint32_t accountId) {
  const Project* project = node->getProject();
  if (!project) return oarNoEntry;
  // Bounded: a chain of parents longer than any plan is a broken one.
  int depth = 0;
  for (const TaskTreeNode* n = node; n && depth < 4096; n = n->parent(), ++depth) {
    const std::uint32_t own = nodeEntry(n->getExtra(), accountId);
    if (own != oarNoEntry) return own;
  }
  return startRight(project, accountId);
}

std::uint32_t projectRight(const Project* project, const Account* account) {
  if (account->isSystemAdministrator()) return oarWrite;
  return startRight(project, account->getId());
}

}  // namespace ProjectRights

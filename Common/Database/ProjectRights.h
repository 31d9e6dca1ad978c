// An account's right on a project and on each task of it, the one
// computation the client's views and the server's write checks share.
// Rights live in access-right lists on a project's options and on task
// extras; a task without an entry of its own inherits its parent's right,
// the task-tree root the project's.
#pragma once

#include <cstdint>
#include <map>

class Account;
class Project;
class ProjectOptions;
class TaskTreeNode;
class TaskTreeNodeExtra;

namespace ProjectRights {

// 0 and 1 are never written and read as no write right.
enum Right : std::uint32_t { oarWrite = 2, oarSomeTasks = 3, oarNoEntry = 4 };

// The account's own entry in a list; 4 when there is no list or no entry.
std::uint32_t projectEntry(const ProjectOptions* options, std::uint32_t accountId);
std::uint32_t nodeEntry(const TaskTreeNodeExtra* extra, std::uint32_t accountId);

// The right the task-tree root starts from: the project entry, or write on
// a project that is only local.
std::uint32_t startRight(const Project* project, std::uint32_t accountId);

// Node id -> effective right for the node and its subtree, `inherited`
// being the right of the node's parent.
using NodeRights = std::map<std::uint32_t, std::uint8_t>;
void computeSubtree(const TaskTreeNode* node, std::uint32_t accountId, std::uint32_t inherited, NodeRights& rights);
void computeProject(const Project* project, std::uint32_t accountId, NodeRights& rights);

// The right on one node, found upwards from it: the nearest entry of the
// node or its parents, else the project's start right (what computeSubtree
// gives the node); no entry without a project. Upwards, because on the
// server a stored parent's list of sub-tasks need not name every child.
std::uint32_t nodeRight(const TaskTreeNode* node, std::uint32_t accountId);

// The account's right on the project (administrators: always write).
std::uint32_t projectRight(const Project* project, const Account* account);

}  // namespace ProjectRights

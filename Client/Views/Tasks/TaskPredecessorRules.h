// The predecessors dialog's rules apart from its widgets: the rows of a
// task's predecessor links, the tasks a predecessor may be picked from, and
// the add or replace of one link.
#pragma once

#include <string>
#include <vector>

class TaskLink;
class TaskTreeNode;

namespace TaskDialogs {

// The list's text of link type 0 to 3; empty for another.
std::string linkTypeListText(int type);

struct LinkRow {
  TaskLink* link = nullptr;
  std::string predecessor, type, lag;
};
// The task's predecessor links in order.
std::vector<LinkRow> linkRows(const TaskTreeNode* task);

// Every task of the task's project, depth first in child order, with its
// depth below the root (0 for a top-level task).
struct TreeTask {
  TaskTreeNode* task = nullptr;
  int depth = 0;
};
std::vector<TreeTask> projectTasksInOrder(const TaskTreeNode* task);

// The index of a predecessor link of `task` from `predecessor`, other than
// link `except`; -1 when there is none.
int linkIndexFrom(const TaskTreeNode* task, const TaskTreeNode* predecessor, int except = -1);

enum class LinkChange { Done, Duplicate };
// Adds a link (index < 0) or replaces link `index`, in one client
// transaction block. A second link from the same predecessor is refused
// (Duplicate) before anything changes; a model error (a circular link, an
// approved task) rolls the block back and goes on to the caller.
LinkChange applyLink(TaskTreeNode* task, int index, TaskTreeNode* predecessor, int type, const std::string& lag);

// Deletes link `index` in one client transaction block.
void deleteLink(TaskTreeNode* task, int index);

}  // namespace TaskDialogs

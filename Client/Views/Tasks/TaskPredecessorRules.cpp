#include "TaskPredecessorRules.h"

#include "AppMessages.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DbTaskLink.h"
#include "DurationText.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace TaskDialogs {

std::string linkTypeListText(int type) {
  if (type < 0 || type > 3) return {};
  return AppLogic::appMessage(85 + type);
}

std::vector<LinkRow> linkRows(const TaskTreeNode* task) {
  std::vector<LinkRow> rows;
  if (!task) return rows;
  for (std::uint32_t i = 0; i < task->predecessorCount(); ++i) {
    TaskLink* link = TaskLinks::predecessorLink(task, i);
    if (!link) continue;
    const TaskTreeNode* from = link->fromTask();
    rows.push_back({link, from ? from->name().c_str() : std::string(), linkTypeListText(link->linkType()),
                    link->lagText()});
  }
  return rows;
}

namespace {
void addSubtree(const TaskTreeNode* node, int depth, std::vector<TreeTask>& out) {
  for (int i = 0; i < node->subNodeCount(); ++i) {
    TaskTreeNode* child = node->subNode(i);
    out.push_back({child, depth});
    addSubtree(child, depth + 1, out);
  }
}
}  // namespace

std::vector<TreeTask> projectTasksInOrder(const TaskTreeNode* task) {
  std::vector<TreeTask> tasks;
  const TaskTreeNode* top = task;
  while (top && top->parent()) top = top->parent();
  if (top) addSubtree(top, 0, tasks);
  return tasks;
}

int linkIndexFrom(const TaskTreeNode* task, const TaskTreeNode* predecessor, int except) {
  for (std::uint32_t i = 0; task && i < task->predecessorCount(); ++i) {
    const TaskLink* link = TaskLinks::predecessorLink(task, i);
    if (link && link->fromTask() == predecessor && int(i) != except) return int(i);
  }
  return -1;
}

LinkChange applyLink(TaskTreeNode* task, int index, TaskTreeNode* predecessor, int type, const std::string& lag) {
  // An edit may not turn a link into a second one from the same task either:
  // the plan would follow both.
  if (linkIndexFrom(task, predecessor, index) >= 0) return LinkChange::Duplicate;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    if (index < 0)
      TaskLinks::addPredecessor(task, predecessor, std::uint8_t(type), lag.c_str());
    else
      TaskLinks::replacePredecessor(task, std::uint32_t(index), predecessor, std::uint8_t(type),
                                    parseLagString(lag, durationUnitsOf(task->getProject())));
  });
  return LinkChange::Done;
}

void deleteLink(TaskTreeNode* task, int index) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { TaskLinks::destroyPredecessor(task, std::uint32_t(index)); });
}

}  // namespace TaskDialogs

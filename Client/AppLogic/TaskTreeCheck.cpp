/*
 * Walks the task tree with an explicit stack and returns the message for the first sub-task that
 * is repeated, has another parent or lies too deep.
 */
#include "TaskTreeCheck.h"

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DbProject.h"
#include "DbTask.h"

namespace AppLogic {

namespace {

std::string damaged(Project* project, TaskTreeNode* task, const char* why) {
  return std::string("The project \"") + project->name().c_str() + "\" is damaged: its task \"" +
         task->name().c_str() + "\" " + why + ". The project is not opened.";
}

}  // namespace

std::string damagedTaskTree(Project* project) {
  TaskTreeNode* root = project->taskTreeRoot();
  if (!root) return {};
  // Without recursion: the tree may be a cycle or deeper than the stack.
  std::unordered_set<std::uint32_t> seen{root->getId()};
  std::vector<std::pair<TaskTreeNode*, unsigned>> open{{root, 0}};
  while (!open.empty()) {
    // Copied, since pop_back destroys the entry.
    auto [task, depth] = open.back();
    open.pop_back();
    for (int i = 0; i < task->subNodeCount(); ++i) {
      TaskTreeNode* sub = task->subNode(i);
      if (!sub) continue;
      // Each id is pushed at most once, so the walk ends; the root's id counts as seen from the
      // start.
      if (!seen.insert(sub->getId()).second) return damaged(project, sub, "is listed twice in the task tree");
      if (sub->parent() != task) return damaged(project, sub, "is listed under a task that is not its parent");
      // The root has depth 0: a task at depth 10000 passes, one at 10001 is refused.
      if (depth + 1 > kMaxTaskTreeDepth) return damaged(project, sub, "lies too deep in the task tree");
      open.push_back({sub, depth + 1});
    }
  }
  return {};
}

}  // namespace AppLogic

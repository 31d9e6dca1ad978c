/*
 * Walks each given task's subtree, adding its to-dos' approved and booked effort into one running
 * pair, then words the non-zero sums as a sentence.
 */
#include "TaskRemovalNote.h"

#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DurationText.h"

namespace AppLogic {

namespace {

using Vexil::DateTime::GTimeDuration;

struct HeldTime {
  GTimeDuration approved;
  GTimeDuration booked;
};

void addSubtree(const TaskTreeNode* task, HeldTime& held) {
  // A task without a to-do list, a null list entry or a null sub-node adds nothing.
  if (TaskTodoList* todos = task->todoList())
    for (std::uint32_t i = 0; i < todos->size(); ++i)
      if (const TodoElem* todo = todos->at(i)) {
        held.approved = held.approved + todo->getToDateEffort().getDuration();
        held.booked = held.booked + todo->bookedEffort().getDuration();
      }
  for (int i = 0; i < task->subNodeCount(); ++i)
    if (const TaskTreeNode* sub = task->subNode(i)) addSubtree(sub, held);
}

}  // namespace

std::string removedTimeNote(const std::vector<TaskTreeNode*>& tasks) {
  HeldTime held;
  const Project* project = nullptr;
  for (const TaskTreeNode* task : tasks)
    if (task) {
      addSubtree(task, held);
      // The first non-null task supplies the project whose units format both sums.
      if (!project) project = task->getProject();
    }
  const GTimeDuration none;
  // With no tasks both sums still equal none, so this returns before the null project is used.
  if (held.approved == none && held.booked == none) return {};
  const DurationTextUnits units = durationUnitsOf(project);
  const auto text = [&](const GTimeDuration& t) {
    return std::string(formatDurationString(DurationValue(t, duHours), units).c_str());
  };
  std::string amounts;
  if (held.approved != none) amounts = text(held.approved) + " approved";
  // With 3 hours booked and nothing approved, amounts is still empty here, so no " and " goes in
  // front.
  if (held.booked != none) amounts += (amounts.empty() ? "" : " and ") + text(held.booked) + " booked";
  return "The to-dos that go too hold " + amounts + " time, which timesheets and exports will no longer show.";
}

}  // namespace AppLogic

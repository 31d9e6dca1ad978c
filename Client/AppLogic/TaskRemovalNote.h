// What the removal question tells about the time booked and approved on the
// tasks that go: their to-dos, with the timesheet days behind them, go too.
#pragma once

#include <string>
#include <vector>

class TaskTreeNode;

namespace AppLogic {

// One sentence naming the approved and booked time of the tasks' to-dos,
// sub-tasks included, to follow the question; empty when they hold none.
std::string removedTimeNote(const std::vector<TaskTreeNode*>& tasks);

}  // namespace AppLogic

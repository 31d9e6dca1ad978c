// The client build's task upgrade: a task that came from the server gets
// its renumbered states and cleaned detail values from the server.
#ifndef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

#include "_OdbStorage.h"

void TaskTreeNode::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* task = static_cast<TaskTreeNode*>(object);
  upgradeSteps(task, storedVersion, task->storage()->isLocalOnly(task->getId()));
}

#endif  // !VEXIL_SERVER_BUILD

// The server build's task upgrade: the master database holds every task's
// master copy, so every task gets every step.
#ifdef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

void TaskTreeNode::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  upgradeSteps(static_cast<TaskTreeNode*>(object), storedVersion, true);
}

#endif  // VEXIL_SERVER_BUILD

/*
 * Builds through NoSetUp, setting the project before finishSetUp runs.
 */
#include "TaskTreeDataProvider.h"

#include "ProjectModel.h"

TaskTreeDataProvider::TaskTreeDataProvider(TaskTreeNode* task)
    : ProjectTreeDataProvider(NoSetUp{}, task->storage()), fTopTask(task) {
  fProject = task->getProject();
  finishSetUp();
}

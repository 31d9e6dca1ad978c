/*
 * Holds the one process-wide model pointer, which must be installed before current is called.
 */
#include "TaskModelSeam.h"

#include "_assert.h"

namespace {
TaskModel* gModel = nullptr;
}

TaskModel& TaskModel::current() {
  VEXIL_ASSERT(gModel != nullptr, "projects and tasks are not installed");
  return *gModel;
}

bool TaskModel::installed() { return gModel != nullptr; }

// A replaced model is not deleted here; null uninstalls.
void TaskModel::install(TaskModel* model) { gModel = model; }

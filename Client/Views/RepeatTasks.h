// "Create Repeat Tasks": a numbered series of sub-tasks of the current task
// with one planned duration, whose starts lie a fixed interval apart.
#pragma once

#include <cstdint>

#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"
#include "_datetime.h"

namespace Views {

class ProjectSideDialogs;
struct RepeatTasksAnswer;

// The planned duration through the model's span setter, in the task's own
// duration mode: from the start (the end moves) or from the end.
void setTaskPlannedDuration(TaskTreeNode* task, const Vexil::DateTime::GTimeDuration& duration, bool fromStart);

// The interval between two starts the dialog's answer describes (zero for
// an unknown kind).
Vexil::DateTime::GTimeDuration repeatInterval(const RepeatTasksAnswer& answer);

class RepeatTasks {
public:
  RepeatTasks(ProjectWindowContext& window, ProjectWindowSteps& steps, ProjectSideDialogs& dialogs,
              const ProjectWindowServices& services);
  void run();

private:
  void refreshGrid();

  ProjectWindowContext& fWindow;
  ProjectWindowSteps& fSteps;
  ProjectSideDialogs& fDialogs;
  const ProjectWindowServices& fServices;
};

}  // namespace Views

// The project view editor's mapping between a stored project view and the
// editor's switches and working columns, without widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TreeGridDataProvider.h"

class ProjectView;

namespace ProjectDialogs {

struct ProjectViewSwitches {
  std::string name;
  bool projectTasks = true;   // ProjChB
  bool documents = false;     // DocChB: tree-grid bit 0
  bool assignments = false;   // tgAssignChB: tree-grid bit 1
  bool gantt = true;          // GantChB
  bool taskNames = false;     // TaskChB: Gantt bit 2
  bool ganttAssignments = false;  // GantAssignChB: Gantt bit 1
};

ProjectViewSwitches switchesOf(const ProjectView& view);
// The view's columns as the column dialog edits them; a custom-detail
// column carries its descriptor's id as parameter.
std::vector<TreeGridColumn> columnsOf(const ProjectView& view);

enum class ViewStore { Stored, NothingShown, NoColumns };
// OK's writes inside the caller's transaction block. Neither the task tree
// nor the chart shown: nothing is written. No columns: nothing is written
// either (the caller aborts its block silently). Else the view gets the
// switches, fresh column descriptors, their count and view type 0.
ViewStore storeView(ProjectView& view, const ProjectViewSwitches& s, const std::vector<TreeGridColumn>& columns);

}  // namespace ProjectDialogs

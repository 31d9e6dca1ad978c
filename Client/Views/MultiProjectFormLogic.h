// What the programme window (several projects in one read-only window)
// sets apart from the project window it derives from: its caption and its
// grid's settings.
#pragma once

#include <string>
#include <vector>

class Project;
class TreeGrid;

namespace Views {

// Message 216 ("Programme Gantt View - ") and, for each project in list
// order, its name and ", ".
std::string programmeCaption(const std::vector<Project*>& projects);

// A double-click reaches the window although the grid is locked (to open a
// document row), marked rows are not drawn highlighted and every column is
// read-only, so the pointer stays the arrow over every cell.
void setUpProgrammeGrid(TreeGrid& grid);

}  // namespace Views

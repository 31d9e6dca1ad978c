/*
 * Composes the programme window's caption and locks its grid, going through all columns rather
 * than the shown ones.
 */
#include "MultiProjectFormLogic.h"

#include "AppMessages.h"
#include "ProjectModel.h"
#include "TreeGrid.h"

namespace Views {

std::string programmeCaption(const std::vector<Project*>& projects) {
  std::string caption = AppLogic::appMessage(216);
  for (const Project* p : projects) {
    if (!p) continue;
    caption += p->name().c_str();
    // The last name gets its separator too: projects A and B end the caption in "A, B, ".
    caption += ", ";
  }
  return caption;
}

void setUpProgrammeGrid(TreeGrid& grid) {
  grid.fDblClickWhenEmpty = true;
  grid.fHighlightMarks = false;
  for (std::uint32_t i = 0; i < grid.fAllColumns.size(); ++i) grid.setColumnReadOnly(grid.fAllColumns[i].fId, true);
}

}  // namespace Views

// The programme window's caption and grid settings, without the window.
#include <gtest/gtest.h>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "MultiProjectFormLogic.h"
#include "ProjectGroupDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"

namespace AppLogicTest {
namespace {

class ProgrammeLogic : public SampleProjectTest {};

TEST_F(ProgrammeLogic, TheCaptionNamesEveryProjectInListOrder) {
  Project* b = nullptr;
  Project* quoted = nullptr;
  inBlock([&] {
    p->setName("A");
    b = project("B");
    quoted = project("100% \"done\"");
  });
  struct Case {
    std::vector<Project*> projects;
    std::string caption;
  };
  // Each name is followed by a comma and a space, the last one too: p and b give "A, B, ".
  // Swapping the projects swaps the names, so nothing is sorted. The percent sign and the quotes
  // must come through unchanged.
  const std::vector<Case> cases = {
      {{p}, "Programme Gantt View - A, "},
      {{p, b}, "Programme Gantt View - A, B, "},
      {{b, p}, "Programme Gantt View - B, A, "},
      {{quoted}, "Programme Gantt View - 100% \"done\", "},
  };
  for (const Case& c : cases) EXPECT_EQ(Views::programmeCaption(c.projects), c.caption);
}

TEST_F(ProgrammeLogic, TheGridLetsDoubleClicksThroughAndIsReadOnlyEverywhere) {
  Ui::ensureApplication();
  ProjectGroupDataProvider provider({p});
  TreeGrid grid(nullptr, &provider);
  grid.setColumnCount(4);
  // The columns are applied before the programme settings, so that there are shown columns to set
  // up.
  grid.applyColumns(true);
  Views::setUpProgrammeGrid(grid);
  EXPECT_TRUE(grid.fDblClickWhenEmpty);
  EXPECT_FALSE(grid.fHighlightMarks);
  // A grid without columns would let the loop below pass without checking anything.
  ASSERT_EQ(grid.fAllColumns.size(), 4u);
  for (std::uint32_t i = 0; i < grid.fAllColumns.size(); ++i) EXPECT_TRUE(grid.fAllColumns[i].fReadOnly) << i;
  // The shown columns are a list of their own with their own flags, so read-only has to hold there
  // as well.
  for (std::uint32_t i = 0; i < grid.fShownColumns.size(); ++i) EXPECT_TRUE(grid.fShownColumns[i].fReadOnly) << i;
}

}  // namespace
}  // namespace AppLogicTest

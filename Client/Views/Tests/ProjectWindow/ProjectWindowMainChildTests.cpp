// The project window as the main window sees it: its project, its current
// task or document, and the log panel switch.
#include <gtest/gtest.h>

#include "ProjectWindowFixture.h"
#include "Ui/PanelControls.h"

namespace ProjectWindowTest {
namespace {

class ProjectWindowAsMainChild : public ProjectWindowFixture {};

TEST_F(ProjectWindowAsMainChild, ShowsItsProjectAndItsCurrentTask) {
  TProjectForm& w = open();
  AppLogic::MainWindowChild& child = w;
  EXPECT_EQ(child.childKind(), AppLogic::ChildKind::ProjectWindow);
  EXPECT_EQ(child.childProject(), p);
  TreeGrid& grid = w.controller().grid();
  grid.expandAll();
  grid.setRow(grid.findRow(b->getId()) + 1);
  EXPECT_EQ(child.currentObjectId(), b->getId());
  w.setViewLayout(true, false, 0, false);
  EXPECT_EQ(child.currentObjectId(), 0u);
}

TEST_F(ProjectWindowAsMainChild, TheLogPanelSwitchShowsAndHidesPanelAndSplitter) {
  TProjectForm& w = open();
  AppLogic::MainWindowChild& child = w;
  child.setLogPanelVisible(false);
  EXPECT_FALSE(child.logPanelVisible());
  EXPECT_FALSE(shown(w.pnlLog));
  EXPECT_FALSE(shown(w.splLog));
  child.setLogPanelVisible(true);
  EXPECT_TRUE(child.logPanelVisible());
  EXPECT_TRUE(shown(w.pnlLog));
  EXPECT_TRUE(shown(w.splLog));
}

}  // namespace
}  // namespace ProjectWindowTest

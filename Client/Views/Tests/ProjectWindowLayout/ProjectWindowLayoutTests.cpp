// The project window's layout side as the main window uses it: found on the
// frame's active child, the View menu's layouts and stored views applied
// through the layout rules, none for a subtree window, and the window named
// as closing while the Reopen list is rebuilt.
#include <gtest/gtest.h>

#include <QPointer>

#include "../ProjectWindow/ProjectWindowFixture.h"
#include "ProjectLayouts.h"
#include "ProjectWindowLayout.h"
#include "Ui/MdiFrame.h"
#include "Ui/PanelControls.h"
#include "Ui/ToolBar.h"

namespace ProjectWindowTest {
namespace {

using AppLogic::ViewLayout;

// Records what the layout rules ask of the View menu. The layouts are kept in call order, so a
// test can compare the whole sequence rather than only the last mark.
struct RecordedMarks final : AppLogic::LayoutMenuMarks {
  void markLayout(ViewLayout layout) override { marked.push_back(layout); }
  void uncheckCustomViews() override { ++unchecked; }
  void markCustomViewsMenu() override { ++customMarked; }
  std::vector<ViewLayout> marked;
  int unchecked = 0;
  int customMarked = 0;
};

class LayoutSide : public ProjectWindowFixture {
protected:
  // The conversion to the base reference makes the tests call through the interface the main
  // window uses, not through the form's own members.
  AppLogic::MainWindowChild& child(TProjectForm& w) { return w; }
  // Call this only for a window that has a layout side. EXPECT_NE notes a null but does not stop,
  // and the pointer is dereferenced next, so the subtree test asks layoutWindow() directly
  // instead.
  AppLogic::ProjectLayoutWindow& layout(TProjectForm& w) {
    AppLogic::ProjectLayoutWindow* l = child(w).layoutWindow();
    EXPECT_NE(l, nullptr);
    return *l;
  }
  // Whether the tree grid shows the column.
  static bool columnShown(TProjectForm& w, int id) {
    // fShownColumns leaves out hidden columns, while fAllColumns keeps them with fVisible false.
    // An id missing here may therefore still be a column of the grid.
    const TreeGrid::ColumnVector& shown = w.controller().grid().fShownColumns;
    for (std::uint32_t i = 0; i < shown.size(); ++i)
      if (shown[i].fId == id) return true;
    return false;
  }
  RecordedMarks marks;
};

TEST_F(LayoutSide, TheFrameFindsAProjectWindowOnItsActiveChild) {
  Ui::MdiFrame frame("MainForm");
  frame.resize(1000, 700);
  frame.show();
  // QPointer turns null when the widget is destroyed, so the ASSERT_TRUE after the event loop has
  // run also proves that the window is still alive.
  QPointer<TProjectForm> w = Views::openProjectWindow(p);
  QApplication::processEvents();
  ASSERT_TRUE(w);
  // The frame knows its child only as a widget, so the interface is reached by dynamic_cast. The
  // result is null for a child that does not implement MainWindowChild.
  auto* found = dynamic_cast<AppLogic::MainWindowChild*>(frame.activeMdiChild());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->childKind(), AppLogic::ChildKind::ProjectWindow);
  EXPECT_EQ(found->childProject(), p);
  EXPECT_NE(found->layoutWindow(), nullptr);
  EXPECT_EQ(found->currentObjectId(), w->getCurrentObject());
  Views::projectWindowHost().askOnClose = [] { return false; };
  w->close();
  QApplication::processEvents();
}

// The kind is the same as for a whole project's window, so childKind() alone does not tell whether
// layouts apply. A caller has to test layoutWindow() for null.
TEST_F(LayoutSide, ASubtreeWindowTakesNoLayouts) {
  TProjectForm subtree(a);
  EXPECT_EQ(child(subtree).childKind(), AppLogic::ChildKind::ProjectWindow);
  EXPECT_EQ(child(subtree).layoutWindow(), nullptr);
}

// The three layouts run on one window and their order matters: the columns expected after Calendar
// are those Tree has just brought back. Run straight after Combined, the last step would find them
// hidden.
TEST_F(LayoutSide, LayoutsHideTheChartDatesBesideTheChartAndShowThemInTheTreeAlone) {
  TProjectForm& w = open();
  const int dates[] = {3, 4, 5, 12, 13, 14};
  AppLogic::showLayout(ViewLayout::Combined, layout(w), marks);
  for (int id : dates) EXPECT_FALSE(columnShown(w, id)) << id;
  // Column 0 is not among the dates, so it shows that Combined hides the listed columns and not
  // the whole tree.
  EXPECT_TRUE(columnShown(w, 0));
  EXPECT_TRUE(shown(w.CalendarPanel));
  EXPECT_TRUE(shown(w.TreePanel));
  EXPECT_TRUE(shown(w.ZoomInBtn));

  AppLogic::showLayout(ViewLayout::Tree, layout(w), marks);
  for (int id : dates) EXPECT_TRUE(columnShown(w, id)) << id;
  EXPECT_FALSE(shown(w.CalendarPanel));
  EXPECT_FALSE(shown(w.ZoomInBtn));
  EXPECT_FALSE(shown(w.ZoomOutBtn));

  // The chart alone leaves the tree's columns as they were.
  AppLogic::showLayout(ViewLayout::Calendar, layout(w), marks);
  for (int id : dates) EXPECT_TRUE(columnShown(w, id)) << id;
  EXPECT_FALSE(shown(w.TreePanel));
  EXPECT_TRUE(shown(w.CalendarPanel));
  EXPECT_TRUE(shown(w.ZoomInBtn));
  // The marks add up over the three calls, so this also proves that each call marks exactly one
  // layout.
  EXPECT_EQ(marks.marked, (std::vector<ViewLayout>{ViewLayout::Combined, ViewLayout::Tree, ViewLayout::Calendar}));
}

TEST_F(LayoutSide, AStoredViewReplacesTheColumnsAndRowKinds) {
  TProjectForm& w = open();
  AppLogic::StoredProjectView view;
  view.showTree = true;
  view.showChart = false;
  // Both bits are set and both row kinds are expected below, so this test does not tell which bit
  // stands for which kind.
  view.treeGridFlags = 0x1 | 0x2;
  // The checks below read the entries as id, width, caption and visible: {4, 90, "From", 1, 0}
  // becomes the shown column 4, 90 wide, and the 0 in fourth place hides column 7.
  view.columns = {{0, 180, "Task", 1, 0}, {4, 90, "From", 1, 0}, {7, 60, "Who", 0, 0}};
  EXPECT_EQ(AppLogic::applyProjectView(&view, &layout(w), marks), AppLogic::ViewApplied::Applied);

  const TreeGrid& grid = w.controller().grid();
  // A count of exactly three shows that the stored columns replace the old ones instead of joining
  // them. The ASSERT also guards the indexing that follows.
  ASSERT_EQ(grid.fAllColumns.size(), 3u);
  EXPECT_EQ(grid.fAllColumns[1].fId, 4);
  EXPECT_EQ(grid.fAllColumns[1].fWidth, 90);
  EXPECT_STREQ(grid.fAllColumns[1].fCaption.c_str(), "From");
  EXPECT_FALSE(grid.fAllColumns[2].fVisible);
  EXPECT_TRUE(columnShown(w, 4));
  EXPECT_FALSE(columnShown(w, 7)) << "a column stored hidden stays hidden";
  EXPECT_TRUE(grid.showsDocuments());
  EXPECT_TRUE(grid.showsAssignments());
  EXPECT_EQ(menuChecks, (std::pair<bool, bool>{true, true})) << "the main window's ticks follow";
  EXPECT_FALSE(shown(w.CalendarPanel));
  EXPECT_FALSE(shown(w.ZoomInBtn));

  // A to-do view stored among the project views changes nothing.
  AppLogic::StoredProjectView todo = view;
  todo.viewType = 1;
  // With the list emptied, a view applied by mistake would leave no columns, so the count of 3
  // below proves that it was turned down before the grid was touched.
  todo.columns.clear();
  EXPECT_EQ(AppLogic::applyProjectView(&todo, &layout(w), marks), AppLogic::ViewApplied::NotProjectView);
  EXPECT_EQ(grid.fAllColumns.size(), 3u);
}

TEST_F(LayoutSide, TheClosingWindowIsNamedWhileTheReopenListIsRebuilt) {
  Ui::MdiFrame frame("MainForm");
  frame.show();
  QPointer<TProjectForm> w = Views::openProjectWindow(p);
  QApplication::processEvents();
  ASSERT_TRUE(w);
  const QWidget* seen = nullptr;
  Views::projectWindowHost().askOnClose = [] { return false; };
  // The name is read inside the hook because it is set only during the close. If the hook never
  // ran, seen would stay null and the comparison below would fail.
  Views::projectWindowHost().rebuildReopenMenu = [&seen] { seen = Views::closingProjectWindow(); };
  // Taken before close(), since w may be null afterwards. The address is only compared, never
  // dereferenced.
  const QWidget* window = w.data();
  w->close();
  QApplication::processEvents();
  EXPECT_EQ(seen, window);
  EXPECT_EQ(Views::closingProjectWindow(), nullptr);
}

}  // namespace
}  // namespace ProjectWindowTest

// The chart beside the tree: one chart line per grid data row, the script
// names of the bar ends, a bar end dragged with the mouse changing the
// task's planned end in the model and in its "End Date" cell, and the bar
// labels, and a script's drag from a named point.
#include <gtest/gtest.h>

#include <QTest>

#include "ProjectWindowFixture.h"
#include "CalendarGraphDataProvider.h"
#include "Ui/Components.h"
#include "Ui/DateFormat.h"
#include "Ui/NamedPoints.h"
#include "Ui/Script/ScriptWidgets.h"

namespace ProjectWindowTest {
namespace {

using Vexil::DateTime::GDateTime;

// Gives all the sample tasks the same planned dates, 4 to 8 March 2024, so each has a bar whose
// end can be dragged. The tests compare the chart with the grid beside it, by way of the window's
// controller.
class ProjectWindowChart : public ProjectWindowFixture {
protected:
  void SetUp() override {
    ProjectWindowFixture::SetUp();
    inBlock([&] {
      // The project's dates cover the month, so a moved end asks nothing.
      p->options()->setStartDate(GDateTime(2024, 1, 1, 0, 0, 0, 0));
      p->options()->setFinishDate(GDateTime(2024, 12, 31, 0, 0, 0, 0));
      for (TaskTreeNode* t : {a, a1, a2, a3, b, b1})
        t->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    });
  }
  // Asks the grid's data provider for field 5 directly, so the result does not depend on the cell
  // being painted or scrolled into view.
  std::string endCell(TProjectForm& w, const TaskTreeNode* task) {
    TreeGridDataProvider::FieldData f;
    w.controller().provider().getFieldData(task->getId(), 5, true, f, 0);
    return f.fText.c_str();
  }
};

TEST_F(ProjectWindowChart, OneChartLinePerGridRow) {
  TProjectForm& w = open();
  CalendarGraph* chart = w.controller().chart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(Ui::findComponent(&w, "Chart"), chart->widget());
  TreeGrid& grid = w.controller().grid();
  // Compared once as opened and again after expanding, since the chart must follow the rows that
  // are shown and not the full task list.
  EXPECT_EQ(chart->state().fProvider->lineCount(), grid.dataRowCount());
  grid.expandAll();
  chart->refresh();
  EXPECT_EQ(chart->state().fProvider->lineCount(), grid.dataRowCount());
  // With equal header heights, the first bar starts level with the first data row.
  EXPECT_EQ(grid.rowHeight(0), chart->state().fHeaderHeight);
}

TEST_F(ProjectWindowChart, DraggingABarEndChangesThePlannedEnd) {
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  TProjectForm& w = open();
  CalendarGraph* chart = w.controller().chart();
  ASSERT_NE(chart, nullptr);
  TreeGrid& grid = w.controller().grid();
  grid.expandAll();
  // Zoom and scroll position are fixed and the pending events handled before the bar end is looked
  // up; a later change would make its coordinates stale.
  chart->setZoom(3, false);
  chart->scrollToPosition(0);
  chart->refresh();
  QApplication::processEvents();
  // Chart lines count data rows from 0, so the row index is used without the + 1 that grid rows
  // need: index 2 gives "bar2.end".
  const int line = grid.findRow(a2->getId());
  ASSERT_GE(line, 0);
  const std::string name = "bar" + std::to_string(line) + ".end";
  int x = 0, y = 0;
  ASSERT_TRUE(Ui::namedPoint(chart->widget(), name, x, y)) << name;
  EXPECT_FALSE(Ui::namedPoint(chart->widget(), "bar99.end", x, y));
  // Looked up again because the failed query was handed the same x and y and may have changed
  // them.
  ASSERT_TRUE(Ui::namedPoint(chart->widget(), name, x, y));
  const GDateTime before = a2->plannedEnd();
  const std::string cellBefore = endCell(w, a2);
  QWidget* target = chart->widget();
  QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  // The pointer moves in two steps with the button held, and the release is at the last position,
  // 48 pixels to the right.
  QTest::mouseMove(target, QPoint(x + 24, y));
  QTest::mouseMove(target, QPoint(x + 48, y));
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(x + 48, y));
  QApplication::processEvents();
  // Only the direction is checked, as the number of days in 48 pixels depends on the zoom.
  EXPECT_GT(a2->plannedEnd(), before) << "the end moved right";
  EXPECT_NE(endCell(w, a2), cellBefore) << "the End Date cell follows";
}

TEST_F(ProjectWindowChart, AScriptDragsFromTheNamedBarEnd) {
  TProjectForm& w = open();
  CalendarGraph* chart = w.controller().chart();
  ASSERT_NE(chart, nullptr);
  w.controller().grid().expandAll();
  chart->setZoom(3, false);
  chart->scrollToPosition(0);
  chart->refresh();
  QApplication::processEvents();
  // What "drag ProjectForm.Chart bar<line>.end +48 +0" does.
  ASSERT_TRUE(Ui::Script::formMatches(&w, "ProjectForm"));
  QObject* control = Ui::Script::findControl(&w, "Chart");
  ASSERT_EQ(control, chart->widget());
  const int line = w.controller().grid().findRow(a3->getId());
  int x = 0, y = 0;
  ASSERT_TRUE(Ui::namedPoint(chart->widget(), "bar" + std::to_string(line) + ".end", x, y));
  Ui::Script::Effect effect;
  // An empty text means no error. The call only prepares the drag; the mouse work is done when
  // effect runs, which is why the old end can still be read in between.
  ASSERT_EQ(Ui::Script::drag(control, QPoint(x, y), QPoint(x + 48, y), effect), "");
  const GDateTime before = a3->plannedEnd();
  effect();
  QApplication::processEvents();
  EXPECT_GT(a3->plannedEnd(), before);
}

TEST_F(ProjectWindowChart, BarLabelsStayOnOnceShown) {
  TProjectForm& w = open();
  CalendarGraph* chart = w.controller().chart();
  ASSERT_NE(chart, nullptr);
  // Both start as true, so false afterwards shows that getBarLabels wrote them.
  bool names = true, users = true;
  w.controller().getBarLabels(names, users);
  EXPECT_FALSE(names || users) << "labels off in the combined layout";
  w.controller().setBarLabels(true, false);
  EXPECT_TRUE(chart->fShowLabels);
  w.controller().getBarLabels(names, users);
  EXPECT_TRUE(names);
  EXPECT_FALSE(users);
  w.controller().setBarLabels(false, false);
  // fShowLabels and the two flags are separate: switching both off clears what getBarLabels
  // reports but leaves the chart's own switch on.
  EXPECT_TRUE(chart->fShowLabels) << "the labels stay on, empty";
  w.controller().getBarLabels(names, users);
  EXPECT_FALSE(names || users);
  w.setViewLayout(true, false, 0, false);
  EXPECT_TRUE(chart->fShowLabels) << "the chart-only layout labels the bars";
}

}  // namespace
}  // namespace ProjectWindowTest

// The layout a project window saves with the desktop, and a window opened
// from it: view name, panel flags, tree width, columns, expanded rows,
// filter flags, log panel, zoom and chart position, and the bounds of a
// minimised window.
#include <gtest/gtest.h>

#include "../ProjectWindow/ProjectWindowFixture.h"
#include "DesktopLayouts.h"
#include "Ui/PanelControls.h"

namespace ProjectWindowTest {
namespace {

using Views::ProjectWindowController;

class DesktopLayout : public ProjectWindowFixture {
protected:
  void SetUp() override {
    ProjectWindowFixture::SetUp();
    inBlock([&] { desktop = new (storage.get()) ProfileDesktop(); });
  }
  ProjectFormDisplayOptions* save(TProjectForm& w) {
    ProjectFormDisplayOptions* record = nullptr;
    inBlock([&] { record = w.saveDesktopState(*desktop); });
    return record;
  }
  static std::vector<std::uint32_t> expanded(const ProjectFormView& view) {
    std::vector<std::uint32_t> ids;
    auto& rows = view.grid()->expandedRows();
    for (std::uint32_t i = 0; i < rows.size(); ++i) ids.push_back(rows.at(i));
    return ids;
  }
  ProfileDesktop* desktop = nullptr;
};

TEST_F(DesktopLayout, SavesTheWindowsView) {
  TProjectForm& w = open();
  w.controller().grid().expand(w.controller().grid().findRow(b->getId()) + 1);
  w.controller().setShowOptions(false, true);
  ProjectFormDisplayOptions* record = save(w);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(desktop->savedForms().size(), 1u);
  EXPECT_EQ(desktop->savedForms().at(0), record);
  EXPECT_EQ(record->projectId(), p->getId());
  EXPECT_EQ(record->restoreMode(), 0);
  ASSERT_EQ(record->views().size(), 1u);
  const ProjectFormView& view = *record->views().at(0);
  EXPECT_EQ(view.name(), "PROJLastClosedState!");
  EXPECT_EQ(view.panelFlags(), 3);
  EXPECT_EQ(view.treeWidth(), 305u);
  EXPECT_EQ(view.logFlags(), 1);
  EXPECT_EQ(view.grid()->columns().size(), 19u);
  EXPECT_EQ(view.grid()->columns().at(0)->width(), 180u);
  EXPECT_EQ(view.grid()->columns().at(0)->caption(), "Name");
  EXPECT_EQ(view.grid()->shownColumnCount(), w.controller().grid().fShownColumns.size());
  EXPECT_EQ(expanded(view), (std::vector<std::uint32_t>{p->taskTreeRoot()->getId(), b->getId()}));
  EXPECT_EQ(view.grid()->filterFlags(), 2);
}

TEST_F(DesktopLayout, AChartOnlyWindowKeepsItsOldTreeWidth) {
  TProjectForm& w = open();
  w.setViewLayout(true, true, 260, false);
  w.setViewLayout(true, false, 0, false);
  w.pnlLogCloseClick();
  const ProjectFormView& view = *save(w)->views().at(0);
  EXPECT_EQ(view.panelFlags(), 1);
  EXPECT_EQ(view.treeWidth(), 260u);
  EXPECT_EQ(view.logFlags(), 0);
}

TEST_F(DesktopLayout, ACollapsedTreeSavesNoExpandedRows) {
  TProjectForm& w = open();
  w.controller().grid().collapseAll();
  EXPECT_TRUE(expanded(*save(w)->views().at(0)).empty());
}

TEST_F(DesktopLayout, AMinimisedWindowSavesTheFixedBounds) {
  TProjectForm& w = open();
  w.setWindowState(Ui::WindowState::Minimized);
  const FormBounds b = save(w)->bounds();
  EXPECT_EQ(b.windowState, 1);
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.height, 300);
  EXPECT_EQ(b.width, 450);
}

TEST_F(DesktopLayout, AWindowOpenedFromTheRecordLooksTheSame) {
  using Vexil::DateTime::GDateTime;
  inBlock([&] {
    p->options()->setStartDate(GDateTime(2024, 1, 1, 0, 0, 0, 0));
    p->options()->setFinishDate(GDateTime(2024, 12, 31, 0, 0, 0, 0));
    a->setPlannedDates(GDateTime(2024, 1, 8, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0));
    b->setPlannedDates(GDateTime(2024, 4, 1, 8, 0, 0, 0), GDateTime(2024, 9, 27, 17, 0, 0, 0));
  });
  TProjectForm& first = open();
  TreeGrid& grid = first.controller().grid();
  grid.setColumnVisible(2, false);
  grid.moveColumn(0, true);
  grid.expand(grid.findRow(b->getId()) + 1);
  grid.expand(grid.findRow(a->getId()) + 1);
  first.setViewLayout(true, true, 280, false);
  first.controller().setShowOptions(true, false);
  CalendarGraph* firstChart = first.controller().chart();
  ASSERT_NE(firstChart, nullptr);
  firstChart->updatePeriod();
  firstChart->setZoom(4, false);
  const int start = firstChart->horizontalPosition();
  firstChart->scrollToPosition(start + 120);
  const int zoom = firstChart->zoomLevel();
  const int position = firstChart->horizontalPosition();
  ASSERT_EQ(zoom, 4);
  ASSERT_NE(position, start) << "the chart scrolled";
  ProjectFormDisplayOptions* record = save(first);
  EXPECT_EQ(record->views().at(0)->zoomLevel(), 4u);

  Views::setRestoringDesktop(true);
  TProjectForm& second = open(p, record);
  Views::setRestoringDesktop(false);
  TreeGrid& again = second.controller().grid();
  ASSERT_EQ(again.fShownColumns.size(), grid.fShownColumns.size());
  for (std::uint32_t i = 0; i < grid.fShownColumns.size(); ++i) {
    EXPECT_EQ(again.fShownColumns[i].fId, grid.fShownColumns[i].fId) << i;
    EXPECT_EQ(again.fShownColumns[i].fWidth, grid.fShownColumns[i].fWidth) << i;
  }
  EXPECT_EQ(again.fExpandedIds, grid.fExpandedIds);
  EXPECT_EQ(again.dataRowCount(), grid.dataRowCount());
  EXPECT_EQ(second.TreePanel->width(), 280);
  bool documents = false, assignments = true;
  second.controller().getShowOptions(documents, assignments);
  EXPECT_TRUE(documents);
  EXPECT_FALSE(assignments);
  for (int id : {5, 6, 12}) {
    for (std::uint32_t i = 0; i < again.fAllColumns.size(); ++i)
      if (again.fAllColumns[i].fId == id) {
        EXPECT_TRUE(again.fAllColumns[i].fReadOnly || id == 5) << id;
      }
  }
  CalendarGraph* chart = second.controller().chart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->zoomLevel(), zoom);
  EXPECT_EQ(chart->horizontalPosition(), position);

  // A restored window that was never painted saves what it was given.
  TProjectForm hidden(p, record);
  const ProjectFormView& kept = *save(hidden)->views().at(0);
  EXPECT_EQ(kept.zoomLevel(), 4u);
  EXPECT_EQ(static_cast<int>(kept.scrollPosition()), position);
}

TEST_F(DesktopLayout, ANeverPaintedChartSavesZoomMinusOne) {
  TProjectForm w(p, nullptr);
  const ProjectFormView& view = *save(w)->views().at(0);
  EXPECT_EQ(static_cast<std::int32_t>(view.zoomLevel()), -1);
}

TEST_F(DesktopLayout, ARestoredWindowTakesItsSavedStateAndBounds) {
  ProjectFormDisplayOptions* record = nullptr;
  inBlock([&] {
    record = new (storage.get()) ProjectFormDisplayOptions(FormBounds{0, 40, 60, 420, 640}, p->getId());
    record->views().append(new (storage.get()) ProjectFormView(ProjectFormView::kLastClosedState));
  });
  Views::setRestoringDesktop(true);
  windows.push_back(std::make_unique<TProjectForm>(p, record));
  TProjectForm& w = *windows.back();
  w.show();
  Views::setRestoringDesktop(false);
  EXPECT_EQ(w.bounds().width(), 639) << "shown one pixel smaller";
  w.repaint();
  QApplication::processEvents();
  EXPECT_EQ(w.boundsRestored(), 0);
  const Ui::Rect r = w.bounds();
  EXPECT_EQ(r.width(), 640) << "the first paint gives the pixel back";
  EXPECT_EQ(r.height(), 420);
  EXPECT_EQ(w.windowState(), Ui::WindowState::Normal);
}

}  // namespace
}  // namespace ProjectWindowTest

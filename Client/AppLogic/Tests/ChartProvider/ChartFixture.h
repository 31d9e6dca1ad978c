// The sample project in a real task tree grid (expanded, documents shown)
// with the chart provider over the grid's rows, at a pinned "now" and with
// a write right the test can take away.
#pragma once

#include <memory>

#include "../Support/SampleProject.h"
#include "DbTaskLink.h"
#include "OperationController.h"
#include "ProjectTreeDataProvider.h"
#include "TaskCalendarDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "_SyncClntTrnsMngr.h"

namespace AppLogicTest {

class ChartProviderTest : public SampleProjectTest {
protected:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  void SetUp() override {
    SampleProjectTest::SetUp();
    Ui::ensureApplication();
    // Without a server a check-out is only a formality.
    AppLogic::OperationController::instance().setCheckoutFunction([](Vexil::Sync::SyncObject*) {});
    inBlock([&] {
      p->options()->setStartDate(GDateTime(2024, 1, 1));
      p->options()->setFinishDate(GDateTime(2024, 12, 31));
      int week = 0;
      for (TaskTreeNode* t : {a, a1, a2, a3, b, b1}) {
        t->setPlannedDates(day(4 + 7 * week, 8), day(8 + 7 * week, 17));
        ++week;
      }
    });
    tree = std::make_unique<ProjectTreeDataProvider>(p);
    grantAll(*tree);
    tree->setFilter(true, false);
    grid = std::make_unique<TreeGrid>(nullptr, tree.get());
    grid->setColumnCount(1);
    grid->beginUpdate(false);
    grid->endUpdate(TreeGrid::kSelectFirstRow);
    grid->expandAll();
    chart = std::make_unique<TaskCalendarDataProvider>(grid.get(), p);
    chart->services().accessOf = [this](Vexil::Odb::OdbObject*) { return access; };
    chart->services().now = [this] { return now; };
  }
  void TearDown() override {
    chart.reset();
    grid.reset();
    tree.reset();
    AppLogic::OperationController::instance().setCheckoutFunction(nullptr);
    SampleProjectTest::TearDown();
  }

  // Day d of March 2024 at hour h.
  static GDateTime day(int d, int h) {
    const GDateTime first(2024, 3, 1);
    return GDateTime::fromParts(first.dayNumber() + d - 1, h * 3600000);
  }
  static GDateTime plusDays(const GDateTime& t, int days) {
    return GDateTime::fromParts(t.dayNumber() + days, t.msOfDay());
  }
  int line(const Vexil::Odb::OdbObject* o) const { return grid->findRow(o->getId()); }
  // The task's state: the first state of the group, with its actual dates.
  void enterGroup(TaskTreeNode* task, std::uint8_t group, const GDateTime& start = {}, const GDateTime& end = {}) {
    inBlock([&] { task->getExtra()->setUpgradedState(p->taskStateModel()->findStateInGroup(group), start, end); });
    ASSERT_EQ(task->getExtra()->group(), group);
  }
  void setEstimate(TaskTreeNode* task, const GDateTime& edc) {
    inBlock([&] { task->todoList()->setOwnEstimatedCompletion(edc); });
  }
  static bool inTransaction() { return Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction(); }

  std::unique_ptr<ProjectTreeDataProvider> tree;
  std::unique_ptr<TreeGrid> grid;
  std::unique_ptr<TaskCalendarDataProvider> chart;
  std::uint32_t access = 2;
  GDateTime now = day(20, 12);
};

}  // namespace AppLogicTest

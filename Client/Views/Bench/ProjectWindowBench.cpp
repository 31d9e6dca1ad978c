// The project window's two views over a generated 10,000-task project (four
// levels, finish-to-start links between neighbours, some tasks running or
// done): opening the task tree with every row expanded, and painting one
// screen of the tree grid and of the Gantt chart into an image, at the top
// and in the middle. The aim is a screen well under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CalendarGraph.h"
#include "GeneratedProject.h"
#include "ProjectTreeDataProvider.h"
#include "TaskCalendarDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"

TASK_TEST_REGISTER_CLASSES()

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

using BenchProject::GeneratedProject;

constexpr int kScreenWidth = 1200;
constexpr int kScreenHeight = 30 + 40 * 19;

struct ProjectScreens;
ProjectScreens* gScreens = nullptr;

// The window's pair: the tree provider and grid, the chart provider and chart.
struct ProjectScreens {
  explicit ProjectScreens(Project* project) : tree(project), grid(nullptr, &tree), chartProvider(&grid, project) {
    tree.services().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    tree.setFilter(false, false);
    grid.setColumnCount(6);
    grid.setClientSize({700, kScreenHeight});
    grid.beginUpdate(false);
    grid.endUpdate(TreeGrid::kSelectFirstRow);
    grid.expandAll();
    chartProvider.services() = tree.services();
    chartProvider.setLabelOptions(true, false);
    chart = std::make_unique<CalendarGraph>(nullptr, &chartProvider);
    chart->setBarStateCount(8);
    chart->fShowLabels = true;
    chart->setClientSize({kScreenWidth, kScreenHeight});
    chart->repaint();
  }
  void showFrom(int line) {
    grid.setTopDataRow(line);
    chart->setTopLine(line);
    chart->timeScale().fKeepOrigin = true;
    chart->timeScale().fOrigin = chartProvider.plannedStart(line);
  }

  ProjectTreeDataProvider tree;
  TreeGrid grid;
  TaskCalendarDataProvider chartProvider;
  std::unique_ptr<CalendarGraph> chart;
};

ProjectScreens& screens() {
  GeneratedProject::beforeRelease = [] {
    delete gScreens;
    gScreens = nullptr;
  };
  if (!gScreens) gScreens = new ProjectScreens(GeneratedProject::instance().generated);
  return *gScreens;
}

void BM_OpenAndExpandAll(benchmark::State& st) {
  Project* project = GeneratedProject::instance().generated;
  int rows = 0;
  for (auto _ : st) {
    ProjectScreens opened(project);
    rows = opened.grid.dataRowCount();
  }
  st.counters["rows"] = rows;
}
BENCHMARK(BM_OpenAndExpandAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void paintGrid(benchmark::State& st, int topLine) {
  ProjectScreens& s = screens();
  s.showFrom(topLine);
  Ui::Bitmap picture(700, kScreenHeight);
  for (auto _ : st) s.grid.paintCells(*picture.canvas());
  st.counters["rows"] = s.grid.dataRowCount();
}

void paintChart(benchmark::State& st, int topLine) {
  ProjectScreens& s = screens();
  s.showFrom(topLine);
  for (auto _ : st) s.chart->repaint();
  st.counters["lines"] = s.chartProvider.lineCount();
}

void BM_GridScreenTop(benchmark::State& st) { paintGrid(st, 0); }
void BM_GridScreenMiddle(benchmark::State& st) { paintGrid(st, 5000); }
void BM_ChartScreenTop(benchmark::State& st) { paintChart(st, 0); }
void BM_ChartScreenMiddle(benchmark::State& st) { paintChart(st, 5000); }
BENCHMARK(BM_GridScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridScreenMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartScreenMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

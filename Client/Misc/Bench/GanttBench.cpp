// One screen of the Gantt chart (about 40 lines with links) at the top and in
// the middle of a 10,000-line plan, and one screen of the tree grid over
// 10,000 expanded rows, painted into an image as the widgets do. The aim is
// well under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../Tests/FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/Variant.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Shared by both benchmarks: the middle variants start at 5000, and the tree's 100 groups of 100
// rows also come to 10,000.
constexpr int kLines = 10000;

// Painting needs no display: the offscreen platform unless one is chosen.
void ensureApplication() {
  // The final 0 keeps a value already set in the environment. Qt reads the variable when the
  // application object is created, so this must come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Ui::ensureApplication();
}

void fillPlan(FakeGanttProvider& p) {
  GDateTime base(2024, 1, 1, 8, 0, 0, 0);
  for (int i = 0; i < kLines; ++i) {
    GDateTime start = base + GTimeDuration::days(i % 60);
    auto& l = p.add(start, start + GTimeDuration::days(3 + i % 5), "Task " + std::to_string(i));
    l.state = i % 8;
    l.label = l.name;
    if (i % 10 == 0) l.summary = 1;
    if (i % 7 == 3) {
      l.progress = 1;
      l.actualStart = start;
      l.actualEnd = start + GTimeDuration::days(1);
      l.estimate = start + GTimeDuration::days(4);
    }
    if (i % 13 == 5) l.milestone = 3;
    if (i > 0) l.preds.push_back({i - 1, i % 4, 0xFF0000});
    if (i > 40 && i % 9 == 0) l.preds.push_back({i - 40, 2, 0x0000FF});
  }
}

void paintChart(benchmark::State& st, int topLine) {
  ensureApplication();
  FakeGanttProvider p;
  fillPlan(p);
  CalendarGraph chart(nullptr, &p);
  chart.setBarStateCount(8);
  chart.fShowLabels = true;
  chart.setClientSize({1200, 30 + 40 * 19});
  // One paint outside the timed loop, so first-time work such as creating the buffer is not
  // measured.
  chart.repaint();
  chart.timeScale().fKeepOrigin = true;
  // Starts run from 1 January to 29 February, so this origin lies inside the plan.
  chart.timeScale().fOrigin = GDateTime(2024, 1, 20);
  chart.setTopLine(topLine);
  for (auto _ : st) chart.repaint();
  // A fixed figure that matches the 40 rows in the client height; change both together.
  st.counters["lines"] = 40;
}

void BM_GanttScreenTop(benchmark::State& st) { paintChart(st, 0); }
void BM_GanttScreenMiddle(benchmark::State& st) { paintChart(st, kLines / 2); }
BENCHMARK(BM_GanttScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GanttScreenMiddle)->Unit(benchmark::kMicrosecond);

// 100 summary rows of 99 tasks each, all expanded.
class BenchTreeProvider final : public TreeGrid::DataProvider {
public:
  static constexpr std::uint32_t kRoot = 1;
  static constexpr std::uint32_t kGroups = 100, kPerGroup = 99;
  // Group 3 has id 4000 and its tasks are 4001 to 4099, so integer division finds the parent: 4057
  // / 1000 * 1000 is 4000. kPerGroup must stay below 1000 or tasks would run into the next group's
  // id.
  static std::uint32_t groupId(std::uint32_t g) { return 1000 + g * 1000; }
  static bool isGroup(std::uint32_t id) { return id % 1000 == 0; }

  std::uint32_t getParent(std::uint32_t id) override { return isGroup(id) ? kRoot : id / 1000 * 1000; }
  int getLevel(std::uint32_t id) override { return id == kRoot ? 0 : isGroup(id) ? 1 : 2; }
  std::uint32_t getRoot() override { return kRoot; }
  bool isReadOnly(std::uint32_t) override { return false; }
  // The root is not counted: 100 * (99 + 1) is 10,000.
  int getCount() override { return kGroups * (kPerGroup + 1); }
  int getChildCount(std::uint32_t id) override { return id == kRoot ? kGroups : isGroup(id) ? kPerGroup : 0; }
  std::uint32_t getChild(std::uint32_t id, int index) override {
    return id == kRoot ? groupId(static_cast<std::uint32_t>(index)) : id + 1 + static_cast<std::uint32_t>(index);
  }
  bool isValidId(std::uint32_t id) override { return id == kRoot || id >= 1000; }
  void getFieldData(std::uint32_t id, int columnId, bool, FieldData& data, std::uintptr_t) override {
    data.fText = columnId == 0 ? "Task " + std::to_string(id) : std::to_string(id % 17);
  }
  void setFieldValue(std::uint32_t, int, const Ui::Variant&, std::uintptr_t) override {}
  void setGrid(TreeGrid*) override {}
};

void paintTree(benchmark::State& st, int topRow) {
  ensureApplication();
  BenchTreeProvider provider;
  TreeGrid grid(nullptr, &provider);
  grid.setColumnCount(4);
  grid.setClientSize({700, 30 + 40 * 19});
  // Expansion comes before the top row is set, since with the groups closed there would be only
  // 100 rows and no row 5000.
  grid.expandAll();
  grid.setTopDataRow(topRow);
  Ui::Bitmap picture(700, 30 + 40 * 19);
  // Cells are painted straight into the bitmap, so the timing leaves out the widget's own update
  // path.
  for (auto _ : st) grid.paintCells(*picture.canvas());
  st.counters["rows"] = grid.dataRowCount();
}

void BM_TreeGridScreenTop(benchmark::State& st) { paintTree(st, 0); }
void BM_TreeGridScreenMiddle(benchmark::State& st) { paintTree(st, kLines / 2); }
BENCHMARK(BM_TreeGridScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeGridScreenMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

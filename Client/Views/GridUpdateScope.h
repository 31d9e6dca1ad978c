// Scopes that close what a command opened on the grid and the chart on
// every path, an exception included, so the window stays usable.
#pragma once

#include <cstdint>
#include <functional>

class CalendarGraph;
class TreeGrid;

namespace Views {

// beginUpdate(keepPicture) now; endUpdate(selectId) at the end of the scope.
class GridUpdateScope {
public:
  GridUpdateScope(TreeGrid& grid, bool keepPicture);
  ~GridUpdateScope();
  GridUpdateScope(const GridUpdateScope&) = delete;
  GridUpdateScope& operator=(const GridUpdateScope&) = delete;

  // The row selected when the scope closes (0: the row current before).
  void selectOnClose(std::uint32_t id) { fSelectId = id; }
  // Closes now (once).
  void close();

private:
  TreeGrid& fGrid;
  std::uint32_t fSelectId = 0;
  bool fOpen = true;
};

// freeze() now; unfreeze() and refresh() at the end (nothing without a chart).
class ChartFreezeScope {
public:
  explicit ChartFreezeScope(CalendarGraph* chart);
  ~ChartFreezeScope();
  ChartFreezeScope(const ChartFreezeScope&) = delete;
  ChartFreezeScope& operator=(const ChartFreezeScope&) = delete;

private:
  CalendarGraph* fChart;
};

// Runs a step at the end of the scope, on every path; a failure of the step
// is logged, never thrown.
class ScopeExit {
public:
  explicit ScopeExit(std::function<void()> step) : fStep(std::move(step)) {}
  ~ScopeExit();
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  std::function<void()> fStep;
};

}  // namespace Views

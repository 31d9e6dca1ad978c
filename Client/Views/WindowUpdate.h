// A grid update around a command of the project window: opened by the
// constructor (keeping the picture, optionally freezing the chart) and
// closed on every way out, an exception included, so the window stays
// usable: the grid's rows rebuilt, the grid focused and the chart unfrozen
// and refreshed, each unless told not to.
#pragma once

#include <cstdint>
#include <functional>

namespace Views {

class ProjectWindowContext;

class WindowUpdate {
public:
  enum Flags : unsigned {
    kFreezeChart = 1,
    kNoFocus = 2,
    kNoChartRefresh = 4,
    // Only the grid's update level.
    kGridOnly = kNoFocus | kNoChartRefresh,
  };
  explicit WindowUpdate(ProjectWindowContext& window, unsigned flags = 0);
  ~WindowUpdate();
  WindowUpdate(const WindowUpdate&) = delete;
  WindowUpdate& operator=(const WindowUpdate&) = delete;

  // The row selected when the update closes (0: the row current before).
  void selectOnClose(std::uint32_t id) { fSelectId = id; }
  // Closes the update now (once), selecting `selectId` when given.
  void close(std::uint32_t selectId = 0);

private:
  ProjectWindowContext& fWindow;
  unsigned fFlags;
  std::uint32_t fSelectId = 0;
  bool fOpen = true;
};

// The chart's refresh, when the window shows one.
void refreshChart(ProjectWindowContext& window);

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

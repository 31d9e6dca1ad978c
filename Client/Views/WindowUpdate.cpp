/*
 * Brackets a command's changes to the project window between the grid's beginUpdate and endUpdate,
 * with the chart frozen meanwhile if asked. The destructor calls close() for the paths that did
 * not. Both destructors here swallow exceptions, since one escaping from a destructor would end
 * the program.
 */
#include "WindowUpdate.h"

#include "CalendarGraph.h"
#include "ProjectWindowContext.h"
#include "TreeGrid.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

WindowUpdate::WindowUpdate(ProjectWindowContext& window, unsigned flags) : fWindow(window), fFlags(flags) {
  fWindow.grid().beginUpdate(true);
  if ((fFlags & kFreezeChart) && fWindow.chart()) fWindow.chart()->freeze();
}

void WindowUpdate::close(std::uint32_t selectId) {
  if (!fOpen) return;
  // Cleared before the steps below, so that if one of them throws, the destructor does not end the
  // update a second time.
  fOpen = false;
  fWindow.grid().endUpdate(selectId ? selectId : fSelectId);
  if (!(fFlags & kNoFocus)) fWindow.focusGrid();
  if (CalendarGraph* chart = fWindow.chart()) {
    if (fFlags & kFreezeChart) chart->unfreeze();
    if (!(fFlags & kNoChartRefresh)) chart->refresh();
  }
}

WindowUpdate::~WindowUpdate() {
  // A failure while rebuilding the rows must not replace the one that is
  // leaving the command, nor leave the grid disabled.
  try {
    close();
  } catch (const std::exception& e) {
    VTRACE(1, "WindowUpdate: closing the update failed (%s)", e.what());
  } catch (...) {
    VTRACE(1, "WindowUpdate: closing the update failed");
  }
}

void refreshChart(ProjectWindowContext& window) {
  if (CalendarGraph* chart = window.chart()) chart->refresh();
}

ScopeExit::~ScopeExit() {
  try {
    if (fStep) fStep();
  } catch (...) {
    VTRACE(1, "a closing step after a command failed");
  }
}

}  // namespace Views

/*
 * Pairs each opening call on the grid or chart with its closing call in a destructor. The
 * destructors catch every exception, because one leaving a destructor would end the program.
 */
#include "GridUpdateScope.h"

#include "CalendarGraph.h"
#include "TreeGrid.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

GridUpdateScope::GridUpdateScope(TreeGrid& grid, bool keepPicture) : fGrid(grid) { fGrid.beginUpdate(keepPicture); }

GridUpdateScope::~GridUpdateScope() {
  // A failure while rebuilding the rows must not replace the one that is
  // leaving the command.
  try {
    close();
  } catch (const std::exception& e) {
    VTRACE(1, "grid update closed with an error: %s", e.what());
  } catch (...) {
    VTRACE(1, "grid update closed with an error");
  }
}

void GridUpdateScope::close() {
  if (!fOpen) return;
  // Cleared before endUpdate: if that throws out of an explicit close(), the destructor finds the
  // scope closed and does not call it again.
  fOpen = false;
  fGrid.endUpdate(fSelectId);
}

ChartFreezeScope::ChartFreezeScope(CalendarGraph* chart) : fChart(chart) {
  if (fChart) fChart->freeze();
}

ChartFreezeScope::~ChartFreezeScope() {
  if (!fChart) return;
  try {
    fChart->unfreeze();
    fChart->refresh();
  } catch (...) {
    VTRACE(1, "chart refresh after a command failed");
  }
}

ScopeExit::~ScopeExit() {
  try {
    if (fStep) fStep();
  } catch (...) {
    VTRACE(1, "a closing step after a command failed");
  }
}

}  // namespace Views

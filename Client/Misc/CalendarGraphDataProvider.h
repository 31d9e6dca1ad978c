// The Gantt chart's contract with whatever supplies its lines: dates, states
// and links of each line, row geometry, working time, and where the user's
// mouse edits go. Lines are numbered from 0 and are the data rows of the tree
// grid beside the chart. Providers include only this header.
#pragma once

#include <cstdint>

#include "_datetime.h"
#include "_string.h"
#include "_vector.h"
#include "Ui/Color.h"

namespace Vexil::Odb {
class OdbObject;
}

class CalendarGraph;

// CalendarGraph::DataProvider. Every per-line call gets 0 <= line < lineCount().
// No virtual destructor: the owner deletes the provider through its own type.
class CalendarGraphDataProvider {
public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  using IntVector = Vexil::Containers::VectorT<int>;

  virtual int lineCount() = 0;
  virtual GDateTime plannedStart(int line) = 0;
  virtual GDateTime plannedEnd(int line) = 0;
  // move: the whole bar moved to start, its duration kept.
  virtual bool setStart(int line, GDateTime start, bool move) = 0;
  virtual bool setEnd(int line, GDateTime end) = 0;
  virtual GDateTime actualStart(int line) = 0;
  virtual GDateTime actualEnd(int line) = 0;
  virtual GDateTime completionEstimate(int line) = 0;
  // 0 normal bar, 1 summary shape; anything else draws no bar body.
  virtual int isSummary(int line) = 0;
  // 0 none, 1 both ends, 2 start only, 3 end only.
  virtual int milestoneKind(int line) = 0;
  virtual int barState(int line);
  // 0 not started, 1 active, 2 closed; 1 and 2 draw the actual bar.
  virtual int progress(int line) = 0;
  virtual int predecessorCount(int line) = 0;
  virtual int successorCount(int line) = 0;
  // Negative: the predecessor is not shown and its link is skipped.
  virtual int predecessorLine(int line, int k) = 0;
  // 0 start-to-start, 1 start-to-finish, 2 finish-to-start, 3 finish-to-finish.
  virtual int linkType(int line, int k) = 0;
  virtual Ui::Color linkColor(int line, int k) = 0;
  virtual void addLink(int successorLine, int predecessorLine, int type) = 0;
  virtual void setGraph(CalendarGraph* graph) = 0;
  virtual bool isTaskLine(int line) = 0;
  virtual Vexil::String::String labelText(int line, bool nameOnly) = 0;
  virtual GDateTime projectStart() = 0;
  virtual GDateTime projectEnd() = 0;
  // May throw the calendar's "no working time" error.
  virtual void findWorkingInterval(GDateTime at, GDateTime& start, GDateTime& end, bool forward) = 0;
  virtual GTimeDuration workingTime(GDateTime from, GDateTime to) = 0;
  virtual void assignFrom(CalendarGraphDataProvider* other);
  virtual Vexil::Odb::OdbObject* lineObject(int line);
  // One entry per line: heights, and tops measured from line 0's top.
  virtual void rowHeights(IntVector& heights, IntVector& tops) = 0;
  // Changes whenever the lines or any line's links may have changed, so the
  // chart may keep which lines have links between paints; 0 (the default):
  // not tracked, and every paint reads every line's links.
  virtual std::uint64_t linkRevision();

protected:
  ~CalendarGraphDataProvider() = default;
};

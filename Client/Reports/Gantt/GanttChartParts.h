// How a printed Gantt chart is cut into page-wide parts: each part holds the
// whole time units that fit, the next part starts at the date where the last
// one ended, and the last part may stretch to the page's right margin.
#pragma once

#include "TimeScale.h"

struct GanttChartPart {
  int width = 0;         // pixels drawn (0: this page carries no part)
  bool continues = false;  // parts remain for further pages
  Vexil::DateTime::GDateTime nextOrigin;  // where the next part starts
};

// origin: the part's first date (on a tick); end: the chart's last date (on
// a tick); available: the free width; atLeftEdge: the part starts at the
// body's left edge, where one unit is always placed (clipped when wider than
// the page) so that printing ends.
GanttChartPart nextChartPart(const TimeScale& scale, Vexil::DateTime::GDateTime origin,
                             Vexil::DateTime::GDateTime end, int available, bool stretch, bool atLeftEdge);

/*
 * Measures how much of the chart fits on one page. The caller passes nextOrigin back as the next
 * origin while continues is true.
 */
#include "GanttChartParts.h"

using Vexil::DateTime::GDateTime;

GanttChartPart nextChartPart(const TimeScale& scale, GDateTime origin, GDateTime end, int available, bool stretch,
                             bool atLeftEdge) {
  GanttChartPart part;
  part.nextOrigin = origin;
  const int x0 = scale.dateToX(origin);
  const int remaining = scale.dateToX(end) - x0;
  if (remaining < available) {
    part.width = stretch ? available : remaining;
    part.nextOrigin = end;
    return part;
  }
  const TimeScaleUnit& unit = scale.fMinorUnit;
  // With units 30 pixels wide and 100 available, three fit and the part is 90 wide.
  GDateTime d = origin;
  for (;;) {
    const GDateTime next = TimeScale::nextTick(unit, d);
    if (!(next > d) || scale.dateToX(next) - x0 > available) break;
    d = next;
  }
  // Away from the left edge the width stays 0 and the origin unchanged, which leaves the unit to
  // the next page.
  if (d == origin && atLeftEdge) {
    const GDateTime next = TimeScale::nextTick(unit, origin);
    if (next > origin) d = next;
  }
  part.width = scale.dateToX(d) - x0;
  part.nextOrigin = d;
  part.continues = d < end;
  return part;
}

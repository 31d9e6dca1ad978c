/*
 * Steps a report period from frame to frame and writes the caption of each frame. Month-based
 * steps share addMonths, which leaves the day to clampedDate; captions work on the last moment
 * inside the frame.
 */
#include "TimeFrame.h"

#include "Ui/DateFormat.h"
#include "_assert.h"

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

constexpr const char* kInternal = "Internal error. Contact developer.";

// The date, or the nearest earlier day of that month that exists.
GDateTime clampedDate(int year, int month, int day) {
  // For 31 April it tries 31, then 30, and returns 30 April.
  for (; day >= 1; --day)
    if (GDateTime::isValidDate(year, month, day)) return GDateTime(year, month, day);
  Vexil::Debug::failAssertion(__FILE__, __LINE__, "day>=1", kInternal);
}

GDateTime addMonths(const GDateTime& start, int months) {
  int year, month, day;
  start.decodeDate(year, month, day);
  month += months;
  // Carries upward only, so months must not be negative: November plus 3 is 14, hence February of
  // the next year.
  while (month > 12) {
    month -= 12;
    ++year;
  }
  return clampedDate(year, month, day);
}

std::string format(const char* pattern, const GDateTime& date) {
  return Ui::formatDateTime(pattern, date.toTDateTime());
}

}  // namespace

GDateTime advanceTimeFrame(const GDateTime& start, ReportTimeFrame frame) {
  switch (frame) {
    case 1: return start + GTimeDuration::days(1);
    case 2: return start + GTimeDuration::days(7);
    case 3: return addMonths(start, 1);
    case 4: return addMonths(start, 3);
    case 5: return addMonths(start, 12);
    default: Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternal);
  }
}

std::string timeFrameCaption(ReportTimeFrame frame, const GDateTime& start, const GDateTime& end) {
  // The end is exclusive. For 1 January to 1 February this falls on 31 January, so the monthly
  // caption names one month instead of a range.
  const GDateTime e = end - GTimeDuration::milliseconds(1);
  const std::string range = format("ddddd", start) + "- " + format("ddddd", e);
  switch (frame) {
    case 1: return format("ddddd", start);
    case 2: return range;
    case 3: return start.month() == e.month() ? format("mmm yyyy", start) : range;
    case 4:
      if (start.year() == e.year()) return format("mmm", start) + "-" + format("mmm yyyy", e);
      return format("mmm yyyy", start) + "- " + format("mmm yyyy", e);
    case 5: return start.month() == 1 && start.day() == 1 ? format("yyyy", start) : range;
    default: Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternal);
  }
}

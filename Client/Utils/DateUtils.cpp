/*
 * Computes the first and last days of weeks, months, quarters and years. periodBounds is the entry
 * for a range: it widens both dates in place, using weekStart and monthBound for the shorter
 * periods. The other month functions apply monthBound to today's month or the one after it.
 */
#include "DateUtils.h"

#include "Messages.h"
#include "Platform/_localefacts.h"

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::kMsPerDay;

namespace DateUtils {

namespace {

constexpr int kFirstOfMonth = 1;

TDateTime lastDayOfMonth(int year, int month) {
  return TDateTime::encodeDate(year, month, GDateTime::daysInMonth(year, month));
}

}  // namespace

TDateTime dateTimePart(TDateTime value, bool timePart) {
  if (!timePart) return value.datePart();
  int ms = value.msOfDay();
  // One millisecond is added unless that would reach the next second: 1500 becomes 1501, while
  // 1999 stays.
  if (ms % 1000 < 999) ++ms;
  return TDateTime(double(ms) / double(kMsPerDay));
}

TDateTime weekStart(TDateTime date) {
  const int firstDay = Vexil::Platforms::firstDayOfWeek();  // 0 Monday ... 6 Sunday
  // Days between the configured week start and the following Monday: 0 for Monday, 1 for Sunday.
  // Wednesday is 2 days after Monday, so in a Sunday week it lies (2 + 1) % 7 = 3 days after the
  // start.
  const int offset = (7 - firstDay) % 7;
  int sinceMonday = date.dayOfWeek() - 2;
  if (sinceMonday < 0) sinceMonday = 6;
  const int sinceWeekStart = (sinceMonday + offset) % 7;
  return date.addDays(-sinceWeekStart);
}

TDateTime monthBound(std::string_view which, TDateTime date) {
  int year = 0, month = 0, day = 0;
  date.decodeDate(year, month, day);
  // Any word other than "frst" gives the last day.
  if (which == "frst") return TDateTime::encodeDate(year, month, kFirstOfMonth);
  return lastDayOfMonth(year, month);
}

TDateTime currentMonthBound(std::string_view which) { return monthBound(which, TDateTime::today()); }

TDateTime nextMonthBound(std::string_view which) {
  int year = 0, month = 0, day = 0;
  TDateTime::today().decodeDate(year, month, day);
  if (++month > 12) month = 1, ++year;
  // The first of the month is passed on because today's day, such as the 31st, may not exist in
  // the next month.
  return monthBound(which, TDateTime::encodeDate(year, month, kFirstOfMonth));
}

bool periodBounds(int kind, TDateTime& from, TDateTime& to) {
  // A reversed range is reported to the user and both dates stay as they were.
  if (from > to) {
    Texts::showPlainMessage(Texts::getMessage(101));
    return false;
  }
  int fromYear = 0, fromMonth = 0, day = 0, toYear = 0, toMonth = 0;
  from.decodeDate(fromYear, fromMonth, day);
  to.decodeDate(toYear, toMonth, day);
  switch (kind) {
    case pkWeek:
      from = weekStart(from).datePart();
      to = weekStart(to).datePart().addDays(6);
      break;
    case pkMonth:
      from = monthBound("frst", from).datePart();
      to = monthBound("last", to).datePart();
      break;
    case pkQuarter: {
      // Integer division finds the quarter: August gives 7 / 3 * 3 + 1 = 7, so July.
      from = TDateTime::encodeDate(fromYear, (fromMonth - 1) / 3 * 3 + 1, kFirstOfMonth);
      // First month of the following quarter, from which one day is taken off. November gives 13,
      // which becomes January of the next year, and the result is 31 December.
      int nextMonth = (toMonth - 1) / 3 * 3 + 4;
      if (nextMonth > 12) nextMonth -= 12, ++toYear;
      to = TDateTime::encodeDate(toYear, nextMonth, kFirstOfMonth).addDays(-1);
      break;
    }
    case pkYear:
      from = TDateTime::encodeDate(fromYear, 1, 1);
      to = TDateTime::encodeDate(toYear, 12, 31);
      break;
    // Other kinds leave both dates untouched, time of day included, and still count as success.
    default:
      break;
  }
  return true;
}

}  // namespace DateUtils

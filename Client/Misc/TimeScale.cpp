/*
 * Maps calendar time to pixel columns and keeps the origin, the covered period and the scroll
 * range in step. setZoom copies two tick units from the zoom table, computeScale turns label
 * widths into minutes per pixel, and dateToX and xToDate convert with that factor from a common
 * epoch. Ticks are found by flooring a date and stepping with nextTick, because months and years
 * vary in length. The scroll position is derived from the origin and the period start, so a change
 * to either must be followed by updateHorizontalRange or updateHorizontalPosition.
 */
#include "TimeScale.h"

#include <algorithm>
#include <cmath>

#include "CalendarGraphDataProvider.h"
#include "Platform/_localefacts.h"
#include "_debug.h"
#include "Ui/Canvas.h"
#include "Ui/DateFormat.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::DateTime::kMsPerDay;

namespace {

// Rows run from coarse to fine, each with the major unit first. The pixel widths are 0 here
// because computeScale sets them in the instance's copies.
const TimeScaleZoom kZooms[TimeScale::kZoomLevels] = {
    {{0, tskYear, 5}, "yyyy", {0, tskYear, 1}, "yyyy"},
    {{0, tskYear, 1}, "yyyy", {0, tskMonth, 3}, "mmm"},
    {{0, tskMonth, 3}, "mmm yyyy", {0, tskMonth, 1}, "mm/yy"},
    {{0, tskMonth, 1}, "mmm yyyy", {0, tskDay, 7}, "dd/mm"},
    {{0, tskDay, 7}, "dd mmm yyyy", {0, tskDay, 1}, "dd/mm"},
    {{0, tskDay, 1}, "dd mmm yyyy", {0, tskHour, 3}, "dd mmm',' h"},
    {{0, tskHour, 1}, "dd mmm ',' hh", {0, tskMinute, 15}, "h:n"},
};

// 1 January 1500, a Monday.
const GDateTime kEpoch(1500, 1, 1);
// Shared by all instances. dateToX and xToDate both apply it, so they stay consistent with each
// other, but a column computed before a change no longer stands for the same date.
GTimeDuration gEpochOffset;

// C++ division truncates toward zero, which would round dates before the epoch up instead of down.
// For -1 and 15 the quotient is 0 with a remainder, the signs differ, and the result becomes -1. b
// must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Milliseconds from the shifted epoch.
std::int64_t msSinceEpoch(GDateTime d) {
  return (d - kEpoch - gEpochOffset).toMilliseconds();
}

// Undoes msSinceEpoch at minute precision, so both must apply the same offset.
GDateTime fromEpochMinutes(std::int64_t minutes) {
  return kEpoch + gEpochOffset + GTimeDuration::minutes(minutes);
}

// Shortens the day to fit the month, so one month after 31 January is the last day of February.
// Year 0 does not exist in the calendar and becomes 1.
GDateTime clampedDate(int year, int month, int day) {
  if (year == 0) year = 1;
  return GDateTime(year, month, std::min(day, GDateTime::daysInMonth(year, month)));
}

// A day-and-month label in the order of the user's short date, so that the
// scale and the dates in the tree beside it read alike.
std::string inUserOrder(const std::string& format) {
  // Only the exact label "dd/mm" is ever swapped. With a short date such as "M/d/yyyy" the month
  // is found at 0 and the day at 2, which gives "mm/dd"; a format lacking either letter keeps the
  // label.
  if (format != "dd/mm") return format;
  const std::string& date = Ui::localeFacts().shortDateFormat;
  const std::size_t day = date.find_first_of("dD"), month = date.find_first_of("mM");
  return month != std::string::npos && day != std::string::npos && month < day ? "mm/dd" : format;
}

// Both bounds are exclusive, so midnight on 1 January 1600 is itself rejected.
bool validPeriodDate(GDateTime d) {
  static const GDateTime kLow(1600, 1, 1);
  static const GDateTime kHigh(10000, 1, 1);
  return d != GDateTime() && d > kLow && d < kHigh;
}

}  // namespace

// level must be within 0 to kZoomLevels - 1; it indexes the table directly.
const TimeScaleZoom& TimeScale::zoom(int level) { return kZooms[level]; }

// Lengths are nominal: a year counts as 360 days and a month as 30. That is enough for widths and
// scroll ranges, while real tick dates come from floorToTick and nextTick. Seven days give 10080;
// an unknown kind gives 0, which callers must handle before dividing.
std::int64_t TimeScale::unitMinutes(const TimeScaleUnit& unit) {
  static const std::int64_t kMinutes[] = {518400, 43200, 1440, 60, 1};
  if (unit.kind < 0 || unit.kind > 4) return 0;
  return kMinutes[unit.kind] * unit.count;
}

double TimeScale::minutesPerPixel(const TimeScaleUnit& unit) {
  return unit.pixels ? static_cast<double>(unitMinutes(unit)) / unit.pixels : 0.0;
}

void TimeScale::readEpochOffset() {
  int day = Vexil::Platforms::firstDayOfWeek();
  // The epoch is a Monday, so an offset of 0 puts seven-day ticks on Mondays and 6 puts them on
  // Sundays. A value outside 0 to 6 falls back to Monday.
  gEpochOffset = GTimeDuration::days(day >= 0 && day <= 6 ? day : 0);
}

GTimeDuration TimeScale::epochOffset() { return gEpochOffset; }

// Returns the last tick at or before d, or the zero date when d is not after day zero.
GDateTime TimeScale::floorToTick(const TimeScaleUnit& unit, GDateTime d) {
  if (d.dayNumber() < 0 || (d.dayNumber() == 0 && d.msOfDay() <= 0)) return GDateTime();
  int y, m, day;
  d.decodeDate(y, m, day);
  int y1 = y - 1, m1 = m - 1;
  int count = unit.count ? unit.count : 1;
  switch (unit.kind) {
    case tskYear:
      // Years are counted from year 1, so five-year ticks fall on 2021 and 2026: for 2023, 2022
      // floors to 2020 and the result is 2021.
      return GDateTime(static_cast<int>(floorDiv(y1, count) * count + 1), 1, 1);
    case tskMonth: {
      // Months are numbered continuously from January of year 1. With three-month ticks, August
      // 2023 is 24271, floors to 24270, and becomes July 2023.
      std::int64_t t = floorDiv(std::int64_t(y1) * 12 + m1, count) * count;
      return GDateTime(static_cast<int>(floorDiv(t, 12) + 1), static_cast<int>(t - floorDiv(t, 12) * 12 + 1), 1);
    }
    default: {
      // The absolute value gives a negated unit the same ticks, and the minimum of 1 keeps an
      // unknown kind or zero count from dividing by zero.
      std::int64_t step = std::max<std::int64_t>(1, std::llabs(unitMinutes(unit)));
      std::int64_t minutes = floorDiv(msSinceEpoch(d), 60000);
      return fromEpochMinutes(floorDiv(minutes, step) * step);
    }
  }
}

// Steps by unit.count without aligning, so d must already be on a tick for the result to be one.
// Year and month steps drop the time of day; the others keep it.
GDateTime TimeScale::nextTick(const TimeScaleUnit& unit, GDateTime d) {
  bool beforeZero = d.dayNumber() < 0 || (d.dayNumber() == 0 && d.msOfDay() < 0);
  // Stepping backwards stops at the zero date once d lies before day zero.
  if (beforeZero && unit.count <= 0) return GDateTime();
  int y, m, day;
  switch (unit.kind) {
    case tskYear:
      d.decodeDate(y, m, day);
      return clampedDate(y + unit.count, m, day);
    case tskMonth: {
      d.decodeDate(y, m, day);
      int month = m + unit.count;
      if (month > 12) {
        y += (month - 1) / 12;
        month = (month - 1) % 12 + 1;
      } else if (month <= 0) {
        // Month 0 borrows one year and becomes December. January less 13 months gives -12, borrows
        // two years and also lands on December.
        int borrow = (12 - month) / 12;
        y -= borrow;
        month += 12 * borrow;
      }
      return clampedDate(y, month, day);
    }
    case tskDay:
      return GDateTime::fromParts(d.dayNumber() + unit.count, d.msOfDay());
    case tskHour:
      return d + GTimeDuration::hours(unit.count);
    case tskMinute:
      return d + GTimeDuration::minutes(unit.count);
    default:
      return d;
  }
}

GDateTime TimeScale::previousTick(const TimeScaleUnit& unit, GDateTime d) {
  TimeScaleUnit back = unit;
  back.count = -unit.count;
  return nextTick(back, d);
}

// A date already on a tick moves on to the following one, so this is always later than the floor
// for a positive count.
GDateTime TimeScale::ceilTick(const TimeScaleUnit& unit, GDateTime d) {
  return nextTick(unit, floorToTick(unit, d));
}

int TimeScale::unitsBetween(const TimeScaleUnit& unit, GDateTime a, GDateTime b) {
  int count = unit.count ? unit.count : 1;
  int ya, ma, da, yb, mb, db;
  switch (unit.kind) {
    case tskYear:
      // Years and months compare calendar fields only, so 31 December to 1 January counts as one
      // year. The smaller kinds measure elapsed time and drop the fraction: 20 days in seven-day
      // units is 2. The result is negative when b precedes a.
      return (b.year() - a.year()) / count;
    case tskMonth:
      a.decodeDate(ya, ma, da);
      b.decodeDate(yb, mb, db);
      return ((yb - ya) * 12 + (mb - ma)) / count;
    case tskDay:
      return static_cast<int>(static_cast<double>((b - a).toMilliseconds()) / kMsPerDay / count);
    case tskHour:
      return static_cast<int>((b - a).toMilliseconds() / 3600000 / count);
    case tskMinute:
      return static_cast<int>((b - a).toMilliseconds() / 60000 / count);
    default:
      return 0;
  }
}

int TimeScale::dateToX(GDateTime d) const {
  double minutes = static_cast<double>(msSinceEpoch(d)) / 60000.0;
  // Falls back to one minute per pixel when no usable scale is set, which avoids a division by
  // zero.
  double mpp = fMinutesPerPixel > 0 ? fMinutesPerPixel : 1.0;
  return static_cast<int>(minutes / mpp);
}

GDateTime TimeScale::xToDate(int x) const {
  // Below one minute per pixel several columns share a date, so converting back can land further
  // left: at 0.4, column 4 gives minute 1, which maps to column 2.
  return fromEpochMinutes(static_cast<std::int64_t>(x * fMinutesPerPixel));
}

void TimeScale::computeScale(Ui::Canvas& canvas) {
  Ui::Font saved = canvas.font();
  if (fPrinting && fPrintFontScale > 0) {
    Ui::Font f = saved;
    f.height = static_cast<int>(f.height / fPrintFontScale);
    canvas.setFont(f);
  }
  std::int64_t minor = unitMinutes(fMinorUnit);
  // The number of minor ticks under one major tick. The major label may spread over all of them,
  // so only its share counts towards the tick width.
  double ratio = minor ? static_cast<double>(unitMinutes(fMajorUnit)) / minor : 1.0;
  double now = GDateTime::now().toTDateTime();
  int w1 = canvas.textWidth(Ui::formatDateTime(fMinorFormat, now));
  int w2 = canvas.textWidth(Ui::formatDateTime(fMajorFormat, now));
  int c = std::max(w1, static_cast<int>(w2 / ratio));
  // Half as much again leaves a gap between labels. With a 40 pixel minor label, a 90 pixel major
  // label and a ratio of 7, the wider need is 40 and the tick becomes 60 pixels.
  int pixels = std::max(1, static_cast<int>(1.5 * c));
  fMajorUnit.pixels = fMinorUnit.pixels = pixels;
  if (fPrinting) {
    canvas.setFont(saved);
    // The horizontal print scale is applied after measuring, with the canvas font already
    // restored.
    pixels = std::max(1, static_cast<int>(pixels * fPrintXScale));
    fMajorUnit.pixels = fMinorUnit.pixels = pixels;
  }
  // Must follow the last change to the pixel width, since whole-pixel rounding changes the factor.
  // One-day ticks of 60 pixels give 24 minutes per pixel.
  fMinutesPerPixel = static_cast<double>(minor) / fMinorUnit.pixels;
}

int TimeScale::setZoom(int level, bool keepPosition, CalendarGraphDataProvider* provider, Ui::Canvas& canvas) {
  if (level < 0 || level >= kZoomLevels) return 0;
  // The period comes first because updateHorizontalRange below depends on it. Without a provider
  // the present period is kept.
  if (provider) {
    computePeriodStart(provider);
    computePeriodEnd(provider);
  }
  double fraction = 0;
  // Taken before the range changes, so the relative place survives the zoom: position 30 of 120 is
  // 0.25, which becomes 100 in a new range of 400.
  if (keepPosition) fraction = static_cast<double>(fHScrollPos) / (fHScrollMax ? fHScrollMax : 1);
  const TimeScaleZoom& z = kZooms[level];
  fZoomLevel = level;
  fMajorUnit = z.major;
  fMajorFormat = z.majorFormat;
  fMinorUnit = z.minor;
  fMinorFormat = inUserOrder(z.minorFormat);
  computeScale(canvas);
  updateHorizontalRange();
  if (keepPosition) scrollToPosition(static_cast<int>(fHScrollMax * fraction));
  return level;
}

bool TimeScale::zoomIn(CalendarGraphDataProvider* provider, Ui::Canvas& canvas) {
  if (fZoomLevel >= kZoomLevels - 1) return false;
  setZoom(fZoomLevel + 1, true, provider, canvas);
  return true;
}

bool TimeScale::zoomOut(CalendarGraphDataProvider* provider, Ui::Canvas& canvas) {
  if (fZoomLevel <= 0) return false;
  setZoom(fZoomLevel - 1, true, provider, canvas);
  return true;
}

void TimeScale::initialise(CalendarGraphDataProvider* provider, Ui::Canvas& canvas) {
  fHScrollMax = fHScrollPos = 0;
  setZoom(kInitialZoom, false, provider, canvas);
  // Today, moved into the period when it lies outside; a period without
  // dates (a new project) keeps today.
  GDateTime now = GDateTime::now();
  if (validPeriodDate(fPeriodStart) && now < fPeriodStart)
    centerOn(fPeriodStart);
  else if (validPeriodDate(fPeriodEnd) && now > fPeriodEnd)
    centerOn(fPeriodEnd);
  else
    centerOn(now);
  // Centring changes only the origin, so the scroll position is derived again here. If the whole
  // period fits, this call may replace the centred origin with one just before the period start.
  updateHorizontalRange();
}

void TimeScale::centerOn(GDateTime d) {
  GTimeDuration half = (xToDate(fWidth) - xToDate(0)) / 2;
  // The origin is the left edge. Flooring it to a tick leaves d up to one tick right of the
  // centre.
  fOrigin = floorToTick(fMinorUnit, d - half);
}

void TimeScale::computePeriodStart(CalendarGraphDataProvider* provider) {
  int n = provider->lineCount();
  if (n < 2) {
    fPeriodStart = provider->projectStart();
    return;
  }
  // Undated lines (a root whose dates are not rolled up yet, a task not
  // begun) are left out, as extendPeriod leaves out bad dates.
  bool first = true;
  GDateTime least;
  for (int line = 0; line < n; ++line) {
    if (!provider->isTaskLine(line)) continue;
    // An actual start counts only once the line has progress.
    for (GDateTime d : {provider->plannedStart(line),
                        provider->progress(line) != 0 ? provider->actualStart(line) : GDateTime()}) {
      if (!validPeriodDate(d)) continue;
      // The flag is needed because the zero date in least would otherwise be earlier than every
      // valid start.
      if (first || d < least) least = d;
      first = false;
    }
  }
  fPeriodStart = first ? provider->projectStart() : least;
}

void TimeScale::computePeriodEnd(CalendarGraphDataProvider* provider) {
  int n = provider->lineCount();
  if (n < 2) {
    fPeriodEnd = provider->projectEnd();
    return;
  }
  // Begins at the zero date, so a line without an end cannot replace a real one.
  GDateTime latest;
  for (int line = 0; line < n; ++line) {
    if (!provider->isTaskLine(line)) continue;
    latest = std::max(latest, provider->plannedEnd(line));
    if (provider->progress(line) != 0) latest = std::max(latest, provider->actualEnd(line));
  }
  fPeriodEnd = latest;
}

void TimeScale::updatePeriod(CalendarGraphDataProvider* provider) {
  computePeriodStart(provider);
  computePeriodEnd(provider);
  updateHorizontalRange();
}

void TimeScale::extendPeriod(GDateTime start, GDateTime end) {
  // Called from storage events during the user's edits, also with the zero
  // actual start of a task not begun: a bad date is logged and left out.
  // A period without dates yet (a new project without tasks or dates) is
  // not widened from day zero but starts at the first date it gets.
  const bool wasEmpty = !validPeriodDate(fPeriodStart);
  for (GDateTime d : {start, end}) {
    if (!validPeriodDate(d)) {
      VTRACE(1, "Gantt period: date (day %d, ms %d) left out", static_cast<int>(d.dayNumber()),
             static_cast<int>(d.msOfDay()));
      continue;
    }
    // Each date is tested against both ends, so the first valid date becomes start and end at
    // once, and a pair in reverse order still widens correctly.
    if (!validPeriodDate(fPeriodStart) || d < fPeriodStart) fPeriodStart = d;
    if (!validPeriodDate(fPeriodEnd) || d > fPeriodEnd) fPeriodEnd = d;
  }
  // Leaves one minor tick free before the period: with one-day ticks, a start on 10 May at 14:00
  // floors to 10 May and the origin becomes 9 May.
  if (wasEmpty && validPeriodDate(fPeriodStart) && !fKeepOrigin)
    fOrigin = previousTick(fMinorUnit, floorToTick(fMinorUnit, fPeriodStart));
}

// The range counts minor ticks of the period that do not fit in the width, plus five spare. A 100
// day period with 30 days visible gives 75 one-day steps. It falls to 0 when the visible span
// exceeds the period by more than four ticks.
bool TimeScale::updateHorizontalRange() {
  GTimeDuration visible = xToDate(fWidth) - xToDate(0);
  GTimeDuration span = fPeriodEnd - fPeriodStart;
  std::int64_t unit = unitMinutes(fMinorUnit);
  if (unit == 0) unit = 1;
  double minutes = static_cast<double>((span - visible).toMilliseconds()) / 60000.0;
  int range = static_cast<int>(minutes / static_cast<double>(unit) + 5);
  if (range < 0) range = 0;
  fHScrollMax = range;
  fHScrollPos = std::clamp(fHScrollPos, 0, range);
  fHasHorizontalRange = range != 0;
  bool moved = false;
  // Without a dated period the origin stays where it is (today for a new
  // chart), not at day zero.
  if (range == 0 && !fKeepOrigin && validPeriodDate(fPeriodStart)) {
    fOrigin = previousTick(fMinorUnit, floorToTick(fMinorUnit, fPeriodStart));
    moved = true;
  }
  updateHorizontalPosition();
  return moved;
}

void TimeScale::updateHorizontalPosition() {
  // Position 1 is the period's first tick and 0 the tick before it, matching the pos - 1 in
  // onHScroll.
  if (unitMinutes(fMinorUnit) != 0 && fHScrollMax != 0)
    fHScrollPos = unitsBetween(fMinorUnit, floorToTick(fMinorUnit, fPeriodStart), fOrigin) + 1;
}

TimeScale::ScrollEffect TimeScale::scrollLeftOneUnit() {
  int before = originX();
  fOrigin = previousTick(fMinorUnit, fOrigin);
  // The shift is measured from the columns because month and year ticks differ in length. It is
  // positive here, as the content moves right.
  return {ScrollEffect::Shift, before - originX()};
}

TimeScale::ScrollEffect TimeScale::scrollRightOneUnit() {
  int before = originX();
  fOrigin = nextTick(fMinorUnit, fOrigin);
  return {ScrollEffect::Shift, before - originX()};
}

TimeScale::ScrollEffect TimeScale::onHScroll(int code, int pos) {
  if (code < 0 || code > 5) return {};
  if (unitMinutes(fMinorUnit) == 0) return {};
  ScrollEffect effect{ScrollEffect::Repaint, 0};
  switch (code) {
    case 0:
      effect = scrollLeftOneUnit();
      break;
    case 1:
      effect = scrollRightOneUnit();
      break;
    case 2:
      // Rounding up going left and down going right keeps the jump within one page, so no dates
      // are passed over unseen.
      fOrigin = ceilTick(fMinorUnit, xToDate(originX() - fWidth));
      break;
    case 3:
      fOrigin = floorToTick(fMinorUnit, xToDate(originX() + fWidth));
      break;
    default: {
      // Positions count from the period's start; without one there is
      // nothing to scroll to.
      if (!validPeriodDate(fPeriodStart)) return {};
      TimeScaleUnit steps = fMinorUnit;
      // Scales the step instead of looping: position 4 with seven-day ticks is 21 days after the
      // first tick, and position 0 steps one tick back.
      steps.count = fMinorUnit.count * (pos - 1);
      fOrigin = nextTick(steps, floorToTick(fMinorUnit, fPeriodStart));
      break;
    }
  }
  updateHorizontalPosition();
  return effect;
}

int TimeScale::printWidth() const {
  // Two nominal minor units are added after the period end before the width is rounded up.
  GDateTime end = fPeriodEnd + GTimeDuration::minutes(2 * unitMinutes(fMinorUnit));
  return snapX(dateToX(end) - originX(), true);
}

// Rounding up moves a column already on a tick to the next one.
int TimeScale::snapX(int x, bool roundUp) const {
  GDateTime f = floorToTick(fMinorUnit, xToDate(x));
  return roundUp ? dateToX(nextTick(fMinorUnit, f)) : dateToX(f);
}

/*
 * Computes with working time on a read-only view of seven week days and a sorted run of special
 * days. Points are turned into 64-bit milliseconds on entry, split into day and time of day with
 * floor division, and turned back on return. getDay decides which day applies to a date, and the
 * searches and sums build on it. Moving by a duration first jumps over whole weeks, checks each
 * jump by counting the working time passed, and leaves the rest to a walk from interval to
 * interval. The searches give up with an exception after kSearchDays days, and the moves pass it
 * on unless it came from trying a jump.
 */
#include "WorkingCalendar.h"

#include <algorithm>

#include "Platform/_localefacts.h"

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::DateTime::kMsPerDay;

namespace {

// Rounds down instead of towards zero, for a positive b. Points before day 0 depend on it: -1 ms
// must fall on day -1, at its last millisecond, and not on day 0 with a negative time.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b < 0) --q;
  return q;
}

std::int64_t toMs(const GDateTime& point) { return point.toMilliseconds(); }
GDateTime fromMs(std::int64_t ms) { return GDateTime() + GTimeDuration::milliseconds(ms); }
std::int32_t dayOf(std::int64_t ms) { return static_cast<std::int32_t>(floorDiv(ms, kMsPerDay)); }
std::int32_t timeOf(std::int64_t ms) { return static_cast<std::int32_t>(ms - floorDiv(ms, kMsPerDay) * kMsPerDay); }
std::int64_t at(std::int64_t day, std::int32_t timeMs) { return day * kMsPerDay + timeMs; }

// Keeps a skipped-to day well inside the day range.
constexpr std::int64_t kSkipDayLimit = 1000000000;
// Skips tried before the walk takes over.
constexpr int kSkipRounds = 16;

}  // namespace

// Widened to 64 bits before the 1 is added, so the largest day number does not overflow. The
// second modulo lifts negative remainders: day -2 gives -1, then 6, a Saturday.
int WorkingCalendar::weekDayIndex(std::int32_t day) { return static_cast<int>(((std::int64_t(day) + 1) % 7 + 7) % 7); }

int WorkingCalendar::weekDayAt(int position) {
  // The platform counts its first day from 0 = Monday, the index from 0 = Sunday; the 1 makes up
  // for that. With Sunday first, position 0 gives (0 + 6 + 1) % 7 = 0.
  return ((position + Vexil::Platforms::firstDayOfWeek() + 1) % 7 + 7) % 7;
}

WorkingDay WorkingCalendar::defaultWeekDay(int index) {
  return index >= 1 && index <= 5 ? WorkingDay::defaultWorkingDay() : WorkingDay();
}

// Binary search for the first special day not before the date. Entries below `low` are earlier
// than the key and those from `high` on are not, which holds only while the run is sorted. The
// result is fSpecialCount when all of them are earlier.
std::uint32_t WorkingCalendar::specialPosition(std::int32_t day) const {
  const GDateTime key = GDateTime::fromParts(day, 0);
  std::uint32_t low = 0, high = fSpecialCount;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (fSpecial[mid].compare(key) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// Returns a reference into the arrays the view was given, so it is valid only as long as they are.
// The bound is tested first because the position may be one past the last special day.
const WorkingDay& WorkingCalendar::getDay(std::int32_t day) const {
  const std::uint32_t p = specialPosition(day);
  if (p < fSpecialCount && fSpecial[p].compare(GDateTime::fromParts(day, 0)) == 0) return fSpecial[p];
  return fWeek[weekDayIndex(day)];
}

bool WorkingCalendar::findIntervalAt(const GDateTime& point, GDateTime& start, GDateTime& end) const {
  const std::int64_t p = toMs(point);
  const std::int32_t day = dayOf(p), m = timeOf(p);
  const WorkingDay& d = getDay(day);
  if (!d.isWorking()) return false;
  for (int i = 0; i < WorkingDay::kSlotCount; ++i) {
    const WorkingInterval slot = d.slot(i);
    // A slot includes its start but not its end: 08:00 is working time on the default day, 12:00
    // is not. When no slot holds the point, `start` and `end` are left as they were.
    if (slot.startMs <= m && m < slot.endMs) {
      start = fromMs(at(day, slot.startMs));
      end = fromMs(at(day, slot.endMs));
      return true;
    }
  }
  return false;
}

bool WorkingCalendar::isWorkingTime(const GDateTime& point) const {
  GDateTime s, e;
  return findIntervalAt(point, s, e);
}

std::int64_t WorkingCalendar::weekDayMs(int index) const { return fWeek[index].workingMs(); }

// A result of 0 also keeps add and subtract from trying a week skip, which would otherwise divide
// by it.
std::int64_t WorkingCalendar::weekMs() const {
  std::int64_t total = 0;
  for (int i = 0; i < 7; ++i) total += weekDayMs(i);
  return total;
}

GTimeDuration WorkingCalendar::weekDayDuration(int index) const { return GTimeDuration::milliseconds(weekDayMs(index)); }

std::int64_t WorkingCalendar::dayPartMs(std::int32_t day, std::int32_t timeMs, DayPart part) const {
  const WorkingDay& d = getDay(day);
  if (!d.isWorking()) return 0;
  if (part == WholeDay) return d.workingMs();
  std::int64_t total = 0;
  for (int i = 0; i < WorkingDay::kSlotCount; ++i) {
    const WorkingInterval slot = d.slot(i);
    // A slot that starts after the time has no part before it, and without this test it would
    // count as negative. On the default day, 14:00 gives 4 h + 1 h = 5 h.
    if (slot.startMs > timeMs) continue;
    total += std::min(slot.endMs, timeMs) - slot.startMs;
  }
  return total;
}

GTimeDuration WorkingCalendar::dayWorkingPart(std::int32_t day, std::int32_t timeMs, DayPart part) const {
  return GTimeDuration::milliseconds(dayPartMs(day, timeMs, part));
}

// Whole weeks multiplied, the remaining week days added, special days put in
// place of their week days, then the partial first and last days.
std::int64_t WorkingCalendar::workingMs(std::int64_t from, std::int64_t to) const {
  std::int64_t sign = 1;
  if (to < from) {
    std::swap(from, to);
    sign = -1;
  }
  // Whole days from the first day up to, but not including, the last are summed first, and the two
  // ends corrected after that. Friday 16:00 to Monday 09:00: 8 h for Friday and none for the
  // weekend, less the 7 h before 16:00, plus 1 h on Monday, makes 2 h.
  const std::int32_t fromDay = dayOf(from), toDay = dayOf(to);
  const std::int64_t n = std::int64_t(toDay) - fromDay;
  std::int64_t total = (n / 7) * weekMs();
  int index = weekDayIndex(fromDay);
  for (std::int64_t i = 0; i < n % 7; ++i) {
    total += weekDayMs(index);
    index = (index + 1) % 7;
  }
  // The same half-open range of days as above. A special day on the last date is left out here,
  // because dayPartMs below already reads it through getDay.
  const std::uint32_t first = specialPosition(fromDay), last = specialPosition(toDay);
  for (std::uint32_t i = first; i < last; ++i) {
    total -= weekDayMs(weekDayIndex(fSpecial[i].dayNumber()));
    total += dayPartMs(fSpecial[i].dayNumber(), 0, WholeDay);
  }
  total -= dayPartMs(fromDay, timeOf(from), BeforeTime);
  total += dayPartMs(toDay, timeOf(to), BeforeTime);
  return sign * total;
}

GTimeDuration WorkingCalendar::workingDuration(const GDateTime& from, const GDateTime& to) const {
  return GTimeDuration::milliseconds(workingMs(toMs(from), toMs(to)));
}

void WorkingCalendar::searchForward(std::int64_t point, std::int64_t& start, std::int64_t& end) const {
  const std::int64_t day0 = dayOf(point);
  const std::int32_t m = timeOf(point);
  for (int k = 0; k < kSearchDays; ++k) {
    const std::int64_t day = day0 + k;
    const WorkingDay& d = getDay(static_cast<std::int32_t>(day));
    if (!d.isWorking()) continue;
    for (int i = 0; i < WorkingDay::kSlotCount; ++i) {
      const WorkingInterval slot = d.slot(i);
      if (slot.isEmpty()) continue;
      // Slots that have ended by the point are passed over on the first day only. A slot holding
      // the point is returned whole, so its start may lie before the point and walkForward has to
      // clip it.
      if (k == 0 && !(m < slot.endMs)) continue;
      start = at(day, slot.startMs);
      end = at(day, slot.endMs);
      return;
    }
  }
  throw CantFindAnyWorkingTime();
}

void WorkingCalendar::searchBackward(std::int64_t point, std::int64_t& start, std::int64_t& end) const {
  const std::int64_t day0 = dayOf(point);
  const std::int32_t m = timeOf(point);
  for (int k = 0; k < kSearchDays; ++k) {
    const std::int64_t day = day0 - k;
    const WorkingDay& d = getDay(static_cast<std::int32_t>(day));
    if (!d.isWorking()) continue;
    for (int i = WorkingDay::kSlotCount - 1; i >= 0; --i) {
      const WorkingInterval slot = d.slot(i);
      if (slot.isEmpty()) continue;
      // The start must lie strictly before the point, since a slot beginning right at it has no
      // time to give backwards. Monday 08:00 therefore leads to Friday 13:00-17:00, and at
      // midnight the point's own day yields nothing.
      if (k == 0 && !(slot.startMs < m)) continue;
      start = at(day, slot.startMs);
      end = at(day, slot.endMs);
      return;
    }
  }
  throw CantFindAnyWorkingTime();
}

void WorkingCalendar::findWorkingIntervalForward(const GDateTime& point, GDateTime& start, GDateTime& end) const {
  // The search fills local values, so the caller's `start` and `end` stay unchanged when it
  // throws.
  std::int64_t s = 0, e = 0;
  searchForward(toMs(point), s, e);
  start = fromMs(s);
  end = fromMs(e);
}

void WorkingCalendar::findWorkingIntervalBackward(const GDateTime& point, GDateTime& start, GDateTime& end) const {
  std::int64_t s = 0, e = 0;
  searchBackward(toMs(point), s, e);
  start = fromMs(s);
  end = fromMs(e);
}

// Whole intervals are consumed while they fit; an exact fit ends at the
// interval's end, not at the next one's start.
std::int64_t WorkingCalendar::walkForward(std::int64_t cur, std::int64_t remaining) const {
  while (remaining > 0) {
    std::int64_t s = 0, e = 0;
    searchForward(cur, s, e);
    // The interval may have begun before `cur`; only the part from there on counts. For 3 h from
    // Monday 10:00, the morning gives 2 h and the walk ends at 13:00 + 1 h = 14:00.
    if (cur > s) s = cur;
    const std::int64_t p = workingMs(s, e);
    if (p > remaining) return s + remaining;
    remaining -= p;
    // The next search passes over a slot that ends at its point, so going on from `e` always makes
    // progress.
    cur = e;
  }
  return cur;
}

// Mirror of walkForward: intervals are clipped at their end, and an exact fit stops at an
// interval's start. For 3 h back from Monday 10:00, 2 h are taken from that morning and the last
// one from Friday, giving 16:00.
std::int64_t WorkingCalendar::walkBackward(std::int64_t cur, std::int64_t remaining) const {
  while (remaining > 0) {
    std::int64_t s = 0, e = 0;
    searchBackward(cur, s, e);
    if (cur < e) e = cur;
    const std::int64_t p = workingMs(s, e);
    if (p > remaining) return e - remaining;
    remaining -= p;
    cur = s;
  }
  return cur;
}

// The skip restarts the walk at a point the plain walk passes with the same
// remainder: an interval end (or a point inside an interval) at or before
// start + q weeks, where q whole weeks of the plain week fit into the
// remaining duration. Special days may make that span shorter or longer:
// a shorter one leaves whole weeks to skip again; a longer one (more working
// time than remains) is not taken, and the walk goes on from where it is.
GDateTime WorkingCalendar::add(const GDateTime& start, const GTimeDuration& duration, bool skipWeeks) const {
  const std::int64_t d = duration.toMilliseconds();
  if (d == 0) return start;
  if (d < 0) return subtract(start, -duration, skipWeeks);
  std::int64_t cur = toMs(start), remaining = d;
  // 0 turns the skip loop off, both for the plain walk and for a week without working time.
  const std::int64_t week = skipWeeks ? weekMs() : 0;
  // Special days leave a remainder of whole weeks after a skip: skip again.
  for (int round = 0; week > 0 && round < kSkipRounds; ++round) {
    const std::int64_t room = std::max<std::int64_t>(0, kSkipDayLimit - std::abs(std::int64_t(dayOf(cur))));
    const std::int64_t q = std::min(remaining / week, room / 7);
    if (q <= 0) break;
    const std::int64_t target = cur + q * 7 * std::int64_t(kMsPerDay);
    std::int64_t s = 0, e = 0;
    try {
      searchBackward(target, s, e);
    } catch (const CantFindAnyWorkingTime&) {
      break;  // no interval near the skipped-to point: walk from here
    }
    // Restarting at an interval's end keeps exact fits equal to the walk. For 40 h from Monday
    // 08:00 the target is the next Monday 08:00, but the result must be Friday 17:00, which is
    // where the search backwards lands. If the target lies inside an interval, the target itself
    // is taken.
    const std::int64_t restart = std::min(e, target);
    if (restart <= cur) break;
    // Counted with the special days included, so `remaining` stays exact even where the skipped
    // weeks differ from the plain one.
    const std::int64_t passed = workingMs(cur, restart);
    if (passed > remaining) break;
    remaining -= passed;
    cur = restart;
  }
  return fromMs(walkForward(cur, remaining));
}

// Mirror of add: the restart is an interval's start at or after the target. For 40 h back from
// Friday 17:00 the target is the Friday before at 17:00, and the search forward moves it to Monday
// 08:00, where the plain walk would end too.
GDateTime WorkingCalendar::subtract(const GDateTime& start, const GTimeDuration& duration, bool skipWeeks) const {
  const std::int64_t d = duration.toMilliseconds();
  if (d == 0) return start;
  if (d < 0) return add(start, -duration, skipWeeks);
  std::int64_t cur = toMs(start), remaining = d;
  const std::int64_t week = skipWeeks ? weekMs() : 0;
  for (int round = 0; week > 0 && round < kSkipRounds; ++round) {
    const std::int64_t room = std::max<std::int64_t>(0, kSkipDayLimit - std::abs(std::int64_t(dayOf(cur))));
    const std::int64_t q = std::min(remaining / week, room / 7);
    if (q <= 0) break;
    const std::int64_t target = cur - q * 7 * std::int64_t(kMsPerDay);
    std::int64_t s = 0, e = 0;
    try {
      searchForward(target, s, e);
    } catch (const CantFindAnyWorkingTime&) {
      break;
    }
    const std::int64_t restart = std::max(s, target);
    if (restart >= cur) break;
    // The earlier point goes first here, so the time passed is not negative and can be compared
    // with what remains.
    const std::int64_t passed = workingMs(restart, cur);
    if (passed > remaining) break;
    remaining -= passed;
    cur = restart;
  }
  return fromMs(walkBackward(cur, remaining));
}

GDateTime WorkingCalendar::addWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const {
  return add(start, duration, true);
}

GDateTime WorkingCalendar::subtractWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const {
  return subtract(start, duration, true);
}

GDateTime WorkingCalendar::addWorkingDurationByWalk(const GDateTime& start, const GTimeDuration& duration) const {
  return add(start, duration, false);
}

GDateTime WorkingCalendar::subtractWorkingDurationByWalk(const GDateTime& start, const GTimeDuration& duration) const {
  return subtract(start, duration, false);
}

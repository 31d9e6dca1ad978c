// Calendars for the working-time tests: the default week with special days
// kept beside it, and points named by week day and time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "WorkingCalendar.h"
#include "WorkingDay.h"
#include "_datetime.h"

namespace CalendarTest {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

constexpr std::int32_t kHour = 3600000;
constexpr std::int32_t kMinute = 60000;

// Monday 1 January 2024 is day 0 of the tests' week numbering.
inline std::int32_t monday() { return GDateTime(2024, 1, 1).dayNumber(); }

// Day `dayOffset` from that Monday (0 Monday .. 4 Friday, 5 Saturday, -3 the
// Friday before) at hh:mm.
inline GDateTime at(int dayOffset, int hour, int minute = 0) {
  return GDateTime::fromParts(monday() + dayOffset, hour * kHour + minute * kMinute);
}

struct TestCalendar {
  std::array<WorkingDay, 7> week;
  std::vector<WorkingDay> special;  // ascending by date

  static TestCalendar defaultWeek() {
    TestCalendar c;
    for (int i = 0; i < 7; ++i) c.week[i] = WorkingCalendar::defaultWeekDay(i);
    return c;
  }
  static TestCalendar nothingWorks() { return TestCalendar(); }

  WorkingCalendar view() const {
    return WorkingCalendar(week.data(), special.data(), static_cast<std::uint32_t>(special.size()));
  }
  // Appends in date order (callers add ascending).
  void addSpecial(std::int32_t day, bool working, std::vector<std::pair<int, int>> slotsMs = {}) {
    WorkingDay d;
    d.setWorking(working);
    d.setSpecial(true);
    d.setDate(GDateTime::fromParts(day, 0));
    for (std::size_t i = 0; i < slotsMs.size(); ++i) d.setSlot(int(i), slotsMs[i].first, slotsMs[i].second);
    special.push_back(d);
  }
};

}  // namespace CalendarTest

// Working-time arithmetic over a calendar's days: seven week days indexed
// 0 = Sunday .. 6 = Saturday and a date-sorted run of special days, each
// overriding the week for its date. The persistent calendar (WorkingTime)
// hands its images to this view; nothing here writes them.
//
// Points and spans are (day, ms) pairs; day 0 is a Monday. Searches look at
// no more than 300 days and throw CantFindAnyWorkingTime beyond.
#pragma once

#include <cstdint>

#include "WorkingDay.h"
#include "_datetime.h"
#include "_exceptions.h"

// No working interval within 300 days of a point: code 0, empty text.
class CantFindAnyWorkingTime : public Vexil::Exceptions::UserExceptionT<int> {
public:
  CantFindAnyWorkingTime() : UserExceptionT<int>("") {}
  int code() const { return 0; }
  static const char* className() { return "CantFindAnyWorkingTime"; }
};

class WorkingCalendar {
public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  static constexpr int kSearchDays = 300;

  // What dayWorkingPart measures.
  enum DayPart { WholeDay = 0, BeforeTime = 1 };

  // `week` holds seven days; `special` holds `specialCount` days ascending
  // by date, one per date.
  WorkingCalendar(const WorkingDay* week, const WorkingDay* special, std::uint32_t specialCount)
      : fWeek(week), fSpecial(special), fSpecialCount(specialCount) {}

  // 0 = Sunday .. 6 = Saturday for any day number.
  static int weekDayIndex(std::int32_t day);
  // The week-day index shown at `position` 0..6 of the user's week (the
  // platform's first day of the week, read on every call).
  static int weekDayAt(int position);
  // The default week: Monday to Friday the default working day, Saturday
  // and Sunday non-working.
  static WorkingDay defaultWeekDay(int index);

  // The special day of that date, else the week day.
  const WorkingDay& getDay(std::int32_t day) const;
  // Index of the special day of that date, or where it would go.
  std::uint32_t specialPosition(std::int32_t day) const;

  bool isWorkingTime(const GDateTime& point) const;
  // The first slot of the point's day holding the point.
  bool findIntervalAt(const GDateTime& point, GDateTime& start, GDateTime& end) const;

  GTimeDuration weekDayDuration(int index) const;
  GTimeDuration dayWorkingPart(std::int32_t day, std::int32_t timeMs, DayPart part) const;
  // Working time in [from, to); negative when `to` comes first.
  GTimeDuration workingDuration(const GDateTime& from, const GDateTime& to) const;

  // The interval holding the point (whole) or the next / previous one.
  void findWorkingIntervalForward(const GDateTime& point, GDateTime& start, GDateTime& end) const;
  void findWorkingIntervalBackward(const GDateTime& point, GDateTime& start, GDateTime& end) const;

  // The earliest point at which `duration` of working time has passed since
  // `start` (a negative duration subtracts); whole weeks are skipped first.
  GDateTime addWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const;
  // The latest point from which `duration` of working time passes until `start`.
  GDateTime subtractWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const;

  // The same two walks interval by interval, without the week skip: the
  // reference the skip must agree with.
  GDateTime addWorkingDurationByWalk(const GDateTime& start, const GTimeDuration& duration) const;
  GDateTime subtractWorkingDurationByWalk(const GDateTime& start, const GTimeDuration& duration) const;

private:
  std::int64_t weekDayMs(int index) const;
  std::int64_t weekMs() const;
  std::int64_t dayPartMs(std::int32_t day, std::int32_t timeMs, DayPart part) const;
  std::int64_t workingMs(std::int64_t from, std::int64_t to) const;
  void searchForward(std::int64_t point, std::int64_t& start, std::int64_t& end) const;
  void searchBackward(std::int64_t point, std::int64_t& start, std::int64_t& end) const;
  std::int64_t walkForward(std::int64_t cur, std::int64_t remaining) const;
  std::int64_t walkBackward(std::int64_t cur, std::int64_t remaining) const;
  GDateTime add(const GDateTime& start, const GTimeDuration& duration, bool skipWeeks) const;
  GDateTime subtract(const GDateTime& start, const GTimeDuration& duration, bool skipWeeks) const;

  const WorkingDay* fWeek;
  const WorkingDay* fSpecial;
  std::uint32_t fSpecialCount;
};

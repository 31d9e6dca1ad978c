// The working-time calendar of a project: for each week day whether it is
// worked and up to three working intervals, and a date-sorted list of
// special days that override the week for one date each. The arithmetic is
// WorkingCalendar's, over this object's images.
#pragma once

#include <cstdint>

#include "DatabaseBase.h"
#include "WorkingCalendar.h"
#include "WorkingDay.h"
#include "_OdbVector.h"
#include "_datetime.h"

#pragma pack(push, 1)
class WorkingTime : public MutableSyncObject {
  ODB_DECLARE_CLASS(WorkingTime)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  using CantFindAnyWorkingTime = ::CantFindAnyWorkingTime;
  using SpecialDays = Vexil::Odb::OdbSortedVectorOld<WorkingDay, GDateTime, 0>;

  // The default week in group g, no special days.
  explicit WorkingTime(std::uint32_t g);
  explicit WorkingTime(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fSpecialDays(tag) {}
  ~WorkingTime() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The arithmetic over this calendar; valid while the calendar is unchanged.
  WorkingCalendar calendar() const;

  // Week-day index (0 = Sunday) of a position 0..6 of the user's week.
  static int weekDayAt(int position) { return WorkingCalendar::weekDayAt(position); }
  static WorkingDay defaultWeekDay(int index) { return WorkingCalendar::defaultWeekDay(index); }
  static WorkingDay defaultWeekDayAt(int position) { return defaultWeekDay(weekDayAt(position)); }
  WorkingDay getWeekDay(int position) const { return fWeekDays[weekDayAt(position)]; }
  void setWeekDay(int position, const WorkingDay& day);

  // The special day of that date, else its week day.
  WorkingDay getDay(std::int32_t day) const { return calendar().getDay(day); }
  std::uint32_t specialDayCount() const { return fSpecialDays.size(); }
  WorkingDay specialDay(std::uint32_t index) const { return fSpecialDays.at(index); }
  // Overwrites the special day of the record's date, or inserts it in date order.
  void setSpecialDay(const WorkingDay& day);
  void removeSpecialDay(std::int32_t day);
  // The other calendar's week and special days.
  void assign(const WorkingTime& other);

  bool isWorkingTime(const GDateTime& point) const { return calendar().isWorkingTime(point); }
  bool findIntervalAt(const GDateTime& point, GDateTime& start, GDateTime& end) const {
    return calendar().findIntervalAt(point, start, end);
  }
  GTimeDuration weekDayDuration(int index) const { return calendar().weekDayDuration(index); }
  GTimeDuration dayWorkingPart(std::int32_t day, std::int32_t timeMs, WorkingCalendar::DayPart part) const {
    return calendar().dayWorkingPart(day, timeMs, part);
  }
  GTimeDuration workingDuration(const GDateTime& from, const GDateTime& to) const {
    return calendar().workingDuration(from, to);
  }
  void findWorkingIntervalForward(const GDateTime& point, GDateTime& start, GDateTime& end) const {
    calendar().findWorkingIntervalForward(point, start, end);
  }
  void findWorkingIntervalBackward(const GDateTime& point, GDateTime& start, GDateTime& end) const {
    calendar().findWorkingIntervalBackward(point, start, end);
  }
  GDateTime addWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const {
    return calendar().addWorkingDuration(start, duration);
  }
  GDateTime subtractWorkingDuration(const GDateTime& start, const GTimeDuration& duration) const {
    return calendar().subtractWorkingDuration(start, duration);
  }

private:
  friend struct WorkingTimeLayout;

  WorkingDay fWeekDays[7];
  SpecialDays fSpecialDays;
  // Copied with the calendar, read by nothing.
  std::uint8_t fReserved;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct WorkingTimeLayout {
  static constexpr std::size_t weekDays = offsetof(WorkingTime, fWeekDays);
  static constexpr std::size_t specialDays = offsetof(WorkingTime, fSpecialDays);
  static constexpr std::size_t reserved = offsetof(WorkingTime, fReserved);
};
#pragma GCC diagnostic pop

static_assert(WorkingTimeLayout::weekDays == 32 && WorkingTimeLayout::specialDays == 438 &&
              WorkingTimeLayout::reserved == 450);
static_assert(sizeof(WorkingTime) == 451, "SyncObject 32, seven 58-byte days, the special-day vector, a byte");

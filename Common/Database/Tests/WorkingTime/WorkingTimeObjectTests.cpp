// The persistent calendar: defaults, week positions, special days kept in
// date order, assignment and copies.
#include <gtest/gtest.h>

#include "CalendarTestSupport.h"
#include "Database/Tests/Support/ModelStorage.h"
#include "Platform/_localefacts.h"
#include "WorkingTime.h"

using namespace CalendarTest;

namespace {

// Gives each test a fresh storage, a group and a calendar created in them. The calendar's
// initializer uses the storage and the group, so the order of these members matters: they are
// initialized in the order of declaration.
class WorkingTimeTest : public ::testing::Test {
protected:
  ModelTest::ModelStorage storage;
  std::uint32_t group = storage.newGroup();
  WorkingTime* calendar = new (storage.get()) WorkingTime(group);

  // Builds a special day for a date. The hours are used for a working day only; a free day is left
  // without a slot set.
  static WorkingDay special(std::int32_t day, bool working, int fromHour = 0, int toHour = 0) {
    WorkingDay d;
    d.setWorking(working);
    d.setSpecial(true);
    d.setDate(GDateTime::fromParts(day, 0));
    if (working) d.setSlot(0, fromHour * kHour, toHour * kHour);
    return d;
  }
};

TEST_F(WorkingTimeTest, NewCalendarHasTheDefaultWeekInItsGroup) {
  EXPECT_EQ(calendar->groupId(), group);
  EXPECT_EQ(WorkingTime::classDescriptor.size, 451u);
  // The day before monday() is a Sunday, so i runs through the week-day indexes 0 to 6 in step
  // with the dates.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(calendar->getDay(monday() - 1 + i), WorkingTime::defaultWeekDay(i)) << i;
  EXPECT_EQ(calendar->specialDayCount(), 0u);
  EXPECT_EQ(calendar->workingDuration(at(0, 8), at(7, 8)), GTimeDuration::hours(40));
  EXPECT_EQ(calendar->addWorkingDuration(at(0, 8), GTimeDuration::hours(40)), at(4, 17));
}

// A position follows the user's first day of the week, while the stored day does not move.
// Position 6 with Monday first and position 0 with Sunday first both lead to index 0, so the short
// day written through one is read through the other.
TEST_F(WorkingTimeTest, WeekPositionsStartAtTheUsersFirstDay) {
  WorkingDay shortDay;
  shortDay.setWorking(true);
  shortDay.setSlot(0, 9 * kHour, 10 * kHour);
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  calendar->setWeekDay(6, shortDay);  // Sunday when Monday comes first
  EXPECT_EQ(calendar->getWeekDay(6), shortDay);
  EXPECT_EQ(calendar->defaultWeekDayAt(0), WorkingDay::defaultWorkingDay());
  Vexil::Platforms::setFirstDayOfWeekOverride(6);
  EXPECT_EQ(calendar->getWeekDay(0), shortDay);  // Sunday first
  EXPECT_EQ(calendar->defaultWeekDayAt(0), WorkingDay());
  Vexil::Platforms::setFirstDayOfWeekOverride(-1);
  // Takes a week-day index, not a position, so the first day of the week has no influence: index 0
  // is the Sunday set above.
  EXPECT_EQ(calendar->weekDayDuration(0), GTimeDuration::hours(1));
}

// The days are set out of date order, and one date twice. The binary search behind getDay needs
// them sorted with one entry per date, so the second entry for a date must replace the first.
TEST_F(WorkingTimeTest, SpecialDaysStayInDateOrderOnePerDate) {
  calendar->setSpecialDay(special(monday() + 9, false));
  calendar->setSpecialDay(special(monday() + 5, true, 9, 11));
  calendar->setSpecialDay(special(monday() + 20, false));
  calendar->setSpecialDay(special(monday() + 5, true, 9, 12));  // overwrites
  ASSERT_EQ(calendar->specialDayCount(), 3u);
  EXPECT_EQ(calendar->specialDay(0).dayNumber(), monday() + 5);
  EXPECT_EQ(calendar->specialDay(1).dayNumber(), monday() + 9);
  EXPECT_EQ(calendar->specialDay(2).dayNumber(), monday() + 20);
  EXPECT_EQ(calendar->getDay(monday() + 5).slot(0).endMs, 12 * kHour);
  // 11:00 is the end of the first version's slot and so outside it; it is working time only if the
  // 09:00-12:00 version took its place.
  EXPECT_TRUE(calendar->isWorkingTime(at(5, 11)));
  EXPECT_EQ(calendar->workingDuration(at(0, 8), at(14, 8)), GTimeDuration::hours(80 + 3 - 8));

  calendar->removeSpecialDay(monday() + 6);  // none there: nothing changes
  EXPECT_EQ(calendar->specialDayCount(), 3u);
  calendar->removeSpecialDay(monday() + 9);
  ASSERT_EQ(calendar->specialDayCount(), 2u);
  EXPECT_EQ(calendar->specialDay(1).dayNumber(), monday() + 20);
  // With the free Wednesday gone, its 8 h return: 80 h plus the 3 h of Saturday.
  EXPECT_EQ(calendar->workingDuration(at(0, 8), at(14, 8)), GTimeDuration::hours(83));
}

// The target starts with three special days and the source has one, so a leftover of the longer
// list would show in the count.
TEST_F(WorkingTimeTest, AssignTakesTheWeekAndReplacesTheSpecialDays) {
  calendar->setSpecialDay(special(monday() + 1, false));
  calendar->setSpecialDay(special(monday() + 2, false));
  calendar->setSpecialDay(special(monday() + 3, false));
  auto* other = new (storage.get()) WorkingTime(group);
  WorkingDay saturday;
  saturday.setWorking(true);
  saturday.setSlot(0, 10 * kHour, 14 * kHour);
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  other->setWeekDay(5, saturday);
  Vexil::Platforms::setFirstDayOfWeekOverride(-1);
  other->setSpecialDay(special(monday() + 30, true, 8, 9));

  calendar->assign(*other);
  EXPECT_EQ(calendar->getDay(monday() + 5), saturday);
  ASSERT_EQ(calendar->specialDayCount(), 1u);
  EXPECT_EQ(calendar->specialDay(0), other->specialDay(0));
  // Assigning a calendar to itself must not lose its special days, as clearing the list before
  // reading it would.
  calendar->assign(*calendar);
  EXPECT_EQ(calendar->specialDayCount(), 1u);
}

TEST_F(WorkingTimeTest, CopiesCarryTheWeekAndTheSpecialDays) {
  calendar->setSpecialDay(special(monday() + 5, true, 9, 11));
  calendar->setSpecialDay(special(monday() + 9, false));
  auto* copy = new (storage.get()) WorkingTime(group);
  copy->copyFrom(calendar);
  ASSERT_EQ(copy->specialDayCount(), 2u);
  // Changing the source after the copy shows that the copy has its own special days: it still
  // counts 80 + 2 - 8 = 74 h.
  calendar->removeSpecialDay(monday() + 5);
  EXPECT_EQ(copy->specialDayCount(), 2u);
  EXPECT_EQ(copy->workingDuration(at(0, 8), at(14, 8)), GTimeDuration::hours(74));
  delete copy;
}

}  // namespace

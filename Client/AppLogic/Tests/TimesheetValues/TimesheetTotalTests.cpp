// Totals of timesheet values: one kind over a period clipped to the
// timesheet, Time scaled by the working day, the first day of a check box,
// and the time of one day with or without the kinds left out of totals.
#include <gtest/gtest.h>

#include "../Support/TimesheetFixture.h"
#include "DbTodoList.h"
#include "TimesheetModelAccess.h"

using namespace AppLogicTest;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

class TimesheetTotals : public TimesheetFixture {
protected:
  GTimeDuration timeSum(int from, int to, std::uint16_t id, std::uint8_t mode = 0) {
    return m->sumValues(todo, day(from), day(to), id, mode).toGTimeDuration();
  }
};

TEST_F(TimesheetTotals, AToDoWithoutATimesheetGivesTheEmptyTotalOfEachType) {
  ASSERT_EQ(todo->timesheet(), nullptr);
  const auto sum = [&](std::uint16_t id) { return m->sumValues(todo, day(0), day(7), id, 0); };
  EXPECT_EQ(sum(standard).toGTimeDuration(), GTimeDuration());
  EXPECT_EQ(sum(numeric).toDouble(), 0.0);
  EXPECT_EQ(sum(currency).toDouble(), 0.0);
  EXPECT_EQ(sum(check).toInt32(), 0);
  // A duration, a float and a signed number.
  EXPECT_EQ(sum(standard).getType(), 76);
  EXPECT_EQ(sum(currency).getType(), 4);
  EXPECT_EQ(sum(check).getType(), 3);
  EXPECT_TRUE(sum(popup).getType() == 0);
  EXPECT_EQ(m->dayTimeTotal(todo, day(0)), GTimeDuration());
}

TEST_F(TimesheetTotals, APeriodIsClippedToTheTimesheetsDays) {
  // Days 1 to 3 hold 1, 2 and 4 hours.
  set(todo, 1, standard, hours(1));
  set(todo, 2, standard, hours(2));
  set(todo, 3, standard, hours(4));
  struct Case {
    int from, to;
    int hours;
  };
  const Case cases[] = {
      {-10, 20, 7},  // starts before the first day, ends after the last
      {2, 4, 6},     // up to and including the last day
      {1, 3, 3},     // the to date is not counted
      {2, 2, 0},     // an empty period
      {5, 9, 0},     // wholly after the timesheet
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeSum(c.from, c.to, standard), GTimeDuration::hours(c.hours)) << c.from << ".." << c.to;
  // Times of day are cut off both dates.
  EXPECT_EQ(m->sumValues(todo, day(2) + GTimeDuration::hours(20), day(3) + GTimeDuration::hours(1), standard, 0)
                .toGTimeDuration(),
            GTimeDuration::hours(2));
}

TEST_F(TimesheetTotals, ModeTwoCountsTimeInWorkingDays) {
  inBlock([&] { p->options()->setWorkingDayDuration(GTimeDuration::hours(8)); });
  set(todo, 0, standard, hours(4));
  set(todo, 1, standard, hours(8));
  EXPECT_EQ(timeSum(0, 1, standard, 2), GTimeDuration::hours(12));  // half a day
  EXPECT_EQ(timeSum(0, 2, standard, 2), GTimeDuration::hours(36));
  for (std::uint8_t mode : {0, 1, 3}) EXPECT_EQ(timeSum(0, 2, standard, mode), GTimeDuration::hours(12)) << int(mode);
}

TEST_F(TimesheetTotals, ModeTwoWithAWorkingDayOfZeroLeavesTheValues) {
  inBlock([&] { p->options()->setWorkingDayDuration(GTimeDuration()); });
  set(todo, 0, standard, hours(4));
  EXPECT_EQ(timeSum(0, 1, standard, 2), GTimeDuration::hours(4));
}

TEST_F(TimesheetTotals, OtherTypesSumAsFloatsOrLookAtTheFirstDay) {
  set(todo, 0, numeric, PolyVar(1.5f));
  set(todo, 2, numeric, PolyVar(2.25f));
  set(todo, 0, currency, PolyVar(10.0f));
  set(todo, 1, check, PolyVar(1u));
  set(todo, 2, check, PolyVar(1u));
  set(todo, 1, popup, PolyVar(3u));
  EXPECT_EQ(m->sumValues(todo, day(0), day(7), numeric, 0).toDouble(), 3.75);
  EXPECT_EQ(m->sumValues(todo, day(0), day(7), currency, 0).toDouble(), 10.0);
  // A check box: only the period's first day.
  EXPECT_EQ(m->sumValues(todo, day(0), day(3), check, 0).toInt32(), 0);
  EXPECT_EQ(m->sumValues(todo, day(1), day(2), check, 0).toInt32(), 1);
  EXPECT_TRUE(m->sumValues(todo, day(0), day(7), popup, 0).getType() == 0);
}

TEST_F(TimesheetTotals, ADaysTimeCountsTimeKindsAndTheIncludedOnesApart) {
  set(todo, 0, standard, hours(6));   // Time, in totals
  set(todo, 0, overtime, hours(2));   // Time, not in totals
  set(todo, 0, numeric, PolyVar(5.0f));
  set(todo, 0, check, PolyVar(1u));
  EXPECT_EQ(m->dayTimeTotal(todo, day(0)), GTimeDuration::hours(8));
  EXPECT_EQ(m->dayIncludedTimeTotal(todo, day(0)), GTimeDuration::hours(6));
  // One value inline.
  set(todo, 1, overtime, hours(3));
  EXPECT_EQ(m->dayTimeTotal(todo, day(1)), GTimeDuration::hours(3));
  EXPECT_EQ(m->dayIncludedTimeTotal(todo, day(1)), GTimeDuration());
  EXPECT_EQ(m->dayTimeTotal(todo, day(4)), GTimeDuration());
}

// Totals are kept between reads; each kind of change must still show.
TEST_F(TimesheetTotals, ATotalReadAgainShowsEveryChangeSinceTheLastRead) {
  set(todo, 1, standard, hours(1));
  EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(1));
  set(todo, 2, standard, hours(2));
  EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(3));
  remove(todo, 1, standard);
  EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(2));
  // Written to the to-do's timesheet without the manager.
  inBlock([&] {
    todo->timesheet()->setValue(day(2), standard, TaskTimesheet::encodeValue(storage.get(), standard, hours(5)));
  });
  EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(5));
  // Read inside a transaction that is then rolled back.
  struct Undone {};
  try {
    inBlock([&] {
      m->setValue(todo, day(3), standard, hours(4));
      EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(9));
      throw Undone{};
    });
  } catch (const Undone&) {
  }
  EXPECT_EQ(timeSum(0, 7, standard), GTimeDuration::hours(5));
}

}  // namespace

namespace {

// The model asks the account's manager: a to-do's value over a period, and
// the day's time that approving the day moves to the to-date effort.
TEST_F(TimesheetTotals, TheModelsQuestionsGoToTheAccountsManager) {
  AppLogic::TimesheetModelAccess access;
  TimesheetAccess::install(&access);
  set(todo, 0, standard, hours(6));
  set(todo, 0, overtime, hours(2));
  set(todo, 1, standard, hours(3));
  TimesheetValueQuery query;
  query.from = day(0);
  query.to = day(7);
  EXPECT_EQ(todo->getTimesheetValue(query, standard).toGTimeDuration(), GTimeDuration::hours(9));
  EXPECT_EQ(todo->getTimesheetValue(query, overtime).toGTimeDuration(), GTimeDuration::hours(2));
  inBlock([&] { todo->approveTimesheet(day(0).dayNumber()); });
  EXPECT_EQ(todo->getToDateEffort().getDuration(), GTimeDuration::hours(8));
  EXPECT_EQ(todo->bookedEffort().getDuration(), GTimeDuration::hours(3));
  // Every manager taken for a question was given back.
  EXPECT_EQ(m->refCount(), 1);
  TimesheetAccess::install(&timesheet);
}

}  // namespace

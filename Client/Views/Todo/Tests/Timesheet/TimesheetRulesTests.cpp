// The timesheet's window-free rules: weeks, the menu item of a week, edit
// kinds, a day's values as typed, the export's refusals and the value-kind
// editor's checks.
#include <gtest/gtest.h>

#include "TimesheetViewRules.h"

namespace timesheet_rules_tests {

using namespace TodoViews;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Checks the rule functions with literal input, needing neither a window nor the fixture. The
// tests are independent of one another, but within a test the state carries on: the row facts are
// altered step by step, and one decimals variable serves several calls. Expected values sit on
// both sides of a limit where there is one, so a shifted bound shows up at once.
TEST(TimesheetRules, WeeksAndTheirMenuItem) {
  // Wednesday 12 March 2025, 10:00.
  const GDateTime now(2025, 3, 12, 10, 0, 0, 0);
  // The second argument is the first weekday, counted from 0 for Monday. Wednesday less two days
  // gives the 10th, and the 10:00 is kept.
  EXPECT_EQ(weekStartOf(now, 0), GDateTime(2025, 3, 10, 10, 0, 0, 0));
  EXPECT_EQ(weekStartOf(now, 6), GDateTime(2025, 3, 9, 10, 0, 0, 0));
  // With Wednesday as first day, the day itself is the start, not the Wednesday before.
  EXPECT_EQ(weekStartOf(now, 2), GDateTime(2025, 3, 12, 10, 0, 0, 0));
  // Any day of a week selects its item: 10 to 16 March is current, 3 to 9 last, 17 to 23 next. The
  // 2nd and the 24th lie just outside.
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 16), now, 0), wiCurrent);
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 9), now, 0), wiLast);
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 3), now, 0), wiLast);
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 2), now, 0), wiOther);
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 23), now, 0), wiNext);
  EXPECT_EQ(weekItemFor(GDateTime(2025, 3, 24), now, 0), wiOther);
}

TEST(TimesheetRules, DayCellsTakeTypedTextOnlyForTextKindsOnOpenDays) {
  TimesheetRowFacts row;
  row.ownList = row.editable = true;
  row.mainKindType = vtTime;
  EXPECT_EQ(timesheetElementCellEditKind(tsFirstDay, row, false), ceText);
  EXPECT_EQ(timesheetElementCellEditKind(tsFirstDay, row, true), ceReadOnly);
  EXPECT_EQ(timesheetElementCellEditKind(tsEdc, row, false), ceDate);
  for (int type : {vtPopupList, vtCheckBox}) {
    row.mainKindType = type;
    EXPECT_EQ(timesheetElementCellEditKind(tsLastDay, row, false), ceReadOnly) << type;
  }
  // Without a main kind there is nothing a typed text could be stored as.
  row.mainKindType.reset();
  EXPECT_EQ(timesheetElementCellEditKind(tsFirstDay, row, false), ceReadOnly);
  row.mainKindType = vtNumeric;
  // The row is still own and editable here, so the notification flag alone closes the day cell,
  // while the description stays open.
  row.notification = true;
  EXPECT_EQ(timesheetElementCellEditKind(tsFirstDay, row, false), ceReadOnly);
  EXPECT_EQ(timesheetElementCellEditKind(tsDescription, row, false), ceText);
  EXPECT_TRUE(timesheetCellBlank(tsPlanned, 2));
  EXPECT_TRUE(timesheetCellBlank(tsEdc, 2));
  EXPECT_FALSE(timesheetCellBlank(tsStatus, 2));
  EXPECT_FALSE(timesheetCellBlank(tsFirstDay, 0));
}

TEST(TimesheetRules, ADaysValuesAsTyped) {
  const DurationTextUnits units;
  // A bare number means hours, and 24 is the highest accepted value; 24.5 is refused below.
  EXPECT_EQ(dayTimeFromText("24", units), GTimeDuration::hours(24));
  // 90 minutes are 90 * 60 * 1000 = 5400000 milliseconds, with 0 days.
  EXPECT_EQ(dayTimeFromText("90m", units), GTimeDuration::fromParts(0, 5400000));
  EXPECT_FALSE(dayTimeFromText("24.5", units));
  EXPECT_FALSE(dayTimeFromText("abc", units));
  EXPECT_EQ(numberText(3.5, 2), "3.50");
  EXPECT_EQ(numberFromText(" 2.25 "), 2.25f);
  EXPECT_FALSE(numberFromText("2,5x"));
  // The empty choice takes index 0, so Office is 1 and Home is 2, the index used in the plan
  // below.
  EXPECT_EQ(popupChoices("Office,Home"), (std::vector<std::string>{"", "Office", "Home"}));

  // Writes keep the order of the rows. Empty text, or index 0 for a list or check box, becomes a
  // Remove.
  const DayValuesPlan plan = planDayValues(
      {{1, vtTime, "8h", 0}, {2, vtNumeric, "", 0}, {3, vtPopupList, "Home", 2}, {4, vtCheckBox, "", 0}}, units);
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan.writes.size(), 4u);
  EXPECT_EQ(plan.writes[0].op, DayValueWrite::SetTime);
  EXPECT_EQ(plan.writes[0].time, GTimeDuration::hours(8));
  EXPECT_EQ(plan.writes[1].op, DayValueWrite::Remove);
  EXPECT_EQ(plan.writes[2].op, DayValueWrite::SetIndex);
  EXPECT_EQ(plan.writes[2].index, 2);
  EXPECT_EQ(plan.writes[3].op, DayValueWrite::Remove);
  // One refused row stores nothing of the day.
  const DayValuesPlan refused = planDayValues({{1, vtTime, "6", 0}, {2, vtTime, "25", 0}}, units);
  // The 6 would pass alone, but 25 is over the 24 hours of a day and refuses the whole plan.
  EXPECT_EQ(refused.refusedMessage, 222);
  EXPECT_TRUE(refused.writes.empty());
  EXPECT_FALSE(planDayValues({{2, vtCurrency, "x", 0}}, units).ok());
}

TEST(TimesheetRules, ExportAndValueKindChecks) {
  EXPECT_EQ(exportUsersText({"ann", "bob", "cy"}), " ann, bob, cy");
  EXPECT_EQ(exportRefusal(" ", 1, 2), ExportRefusal::EmptyFileName);
  EXPECT_EQ(exportRefusal("a.csv", 3, 2), ExportRefusal::FromAfterTo);
  // Equal bounds are a valid period of one day.
  EXPECT_EQ(exportRefusal("a.csv", 2, 2), ExportRefusal::None);

  int decimals = -1;
  // The name is trimmed and checked first, so the bad decimals "x" go unreported here and in the
  // next case.
  EXPECT_EQ(valueKindRefusal(" Km ", {"Km"}, "x", decimals), ValueKindRefusal::Duplicate);
  EXPECT_EQ(valueKindRefusal(" ", {"Km"}, "x", decimals), ValueKindRefusal::Missing);
  EXPECT_EQ(valueKindRefusal("Cost", {"Km"}, "x", decimals), ValueKindRefusal::NotANumber);
  EXPECT_EQ(valueKindRefusal("Cost", {"Km"}, "256", decimals), ValueKindRefusal::BadDecimals);
  EXPECT_EQ(valueKindRefusal("Cost", {"Km"}, " 7 ", decimals), ValueKindRefusal::None);
  // Starting from -1, the 7 shows that the accepted text was trimmed and written to the output
  // argument.
  EXPECT_EQ(decimals, 7);

  // Arguments are count, removed index and main index; the result counts in the list before
  // removal. Removing 1 leaves main at 2, removing the main itself picks the first other one, and
  // -1 means none is left.
  EXPECT_EQ(mainKindAfterRemoval(3, 1, 2), 2);
  EXPECT_EQ(mainKindAfterRemoval(3, 0, 0), 1);
  EXPECT_EQ(mainKindAfterRemoval(3, 2, 2), 0);
  EXPECT_EQ(mainKindAfterRemoval(1, 0, 0), -1);
}

}  // namespace timesheet_rules_tests

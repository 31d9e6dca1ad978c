// Duration texts: reading them with a project's unit words, writing the span
// between two dates, and the report form of a duration.
#include <gtest/gtest.h>

#include "../Support/PlanningFixture.h"
#include "ProjectModel.h"
#include "DurationTexts.h"
#include "WorkingTime.h"

using namespace AppLogicTest;
using AppLogic::formatDurationText;
using AppLogic::formatTimeValue;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

// Gives each test a fresh project, whose unit words and lengths of day and week decide how a text
// is read and written.
class DurationTexts : public PlanningFixture {
protected:
  void SetUp() override {
    PlanningFixture::SetUp();
    inBlock([&] { p = project("P"); });
  }
  Project* p = nullptr;
};

TEST_F(DurationTexts, ReadsNumberUnitAndElapsedMarker) {
  // Units are 0 for minutes, 1 for hours, 2 for days and 3 for weeks. A number without a unit
  // means days, so "8" is 8 days of 8 hours, or 3840 minutes. "1.5w" is 60 hours, from a week of
  // 40.
  struct Case {
    const char* text;
    std::int64_t minutes;
    std::uint8_t unit;
    bool working;
  };
  const Case cases[] = {
      {"8", 8 * 8 * 60, 2, true},      {"90m", 90, 0, true},        {"1.5w", 60 * 60, 3, true},
      {"2h", 120, 1, true},            {"2ed", 16 * 60, 2, false},  {"2 ed", 16 * 60, 2, false},
      {"2e d", 16 * 60, 2, false},     {"2.5ed", 20 * 60, 2, false}, {"6:30", 390, 1, true},
      {"  3 h", 180, 1, true},         {"2e", 16 * 60, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at a value that is no unit, so a call that fails to set it is noticed.
    std::uint8_t unit = 99;
    const GTimeDuration d = AppLogic::durationFromText(c.text, p, unit);
    // An elapsed day is still read as the project's 8 hours: "2ed" gives 960 minutes, the same as
    // "2d". The marker changes the working-time flag, not the length.
    EXPECT_EQ(d.toMilliseconds(), c.minutes * 60000);
    EXPECT_EQ(unit, c.unit);
    EXPECT_EQ(AppLogic::parseDurationText(c.text, p).useWorkingTime, c.working);
  }
}

TEST_F(DurationTexts, ProjectWordsDecideTheUnit) {
  // The project's word replaces the default one instead of being added to it, which is why "3h" is
  // refused below.
  inBlock([&] { p->options()->setHourUnit("hr"); });
  std::uint8_t unit = 99;
  EXPECT_EQ(AppLogic::durationFromText("3hr", p, unit), GTimeDuration::hours(3));
  EXPECT_EQ(unit, 1);
  // A word the project does not use is no unit: refused, not days.
  EXPECT_THROW(AppLogic::durationFromText("3h", p, unit), Vexil::Exceptions::UserExceptionT<int>);
  // A whole word holding an "e" is that word, not the elapsed marker.
  inBlock([&] { p->options()->setHourUnit("hre"); });
  EXPECT_EQ(AppLogic::durationFromText("3hre", p, unit), GTimeDuration::hours(3));
  EXPECT_EQ(unit, 1);
}

TEST_F(DurationTexts, RefusedTextsAreMessage222) {
  for (const char* text : {"", "d", "abc", "e", " ed", "h3", "2x", "3 weeks", "-1h", "-0"}) {
    SCOPED_TRACE(text);
    // The value 7 must still be there after the exception: a refused text leaves the caller's unit
    // untouched.
    std::uint8_t unit = 7;
    try {
      AppLogic::durationFromText(text, p, unit);
      ADD_FAILURE() << "accepted";
    } catch (const Vexil::Exceptions::UserExceptionT<int>& e) {
      EXPECT_STREQ(e.message(), "Invalid duration.");
    }
    EXPECT_EQ(unit, 7);
  }
}

TEST_F(DurationTexts, FormatsTheSpanInTheUnit) {
  const GDateTime monday(2024, 3, 4, 8, 0, 0, 0);
  const GDateTime wednesday(2024, 3, 6, 12, 0, 0, 0);  // 20 working hours later
  // 20 working hours divided by a day of 8 gives 2.5.
  EXPECT_EQ(formatDurationText(p, monday, wednesday, 2, true), "2.5d");
  EXPECT_EQ(formatDurationText(p, monday, GDateTime(2024, 3, 5, 17, 0, 0, 0), 2, true), "2d");
  EXPECT_EQ(formatDurationText(p, monday, monday, 2, true), "0d");
  // Elapsed time counts the clock hours, nights included, and puts an "e" in front of the unit
  // word.
  EXPECT_EQ(formatDurationText(p, monday, monday + GTimeDuration::hours(36), 1, false), "36eh");
  // From Monday 8:00 to Tuesday 8:00 there are 8 working hours, and 8 of 40 is 0.2 weeks.
  EXPECT_EQ(formatDurationText(p, monday, GDateTime(2024, 3, 5, 8, 0, 0, 0), 3, true), "0.2w");
  EXPECT_EQ(formatDurationText(p, monday, monday + GTimeDuration::minutes(90), 0, false), "90em");
  // An unknown unit gives a bare "0" without a unit word and does not throw.
  EXPECT_EQ(formatDurationText(p, monday, wednesday, 9, true), "0");
  // A zero-length working day or week shows 0 instead of dividing by it.
  inBlock([&] {
    p->options()->setWorkingDayDuration(GTimeDuration());
    p->options()->setWorkingWeekDuration(GTimeDuration());
  });
  EXPECT_EQ(formatDurationText(p, monday, wednesday, 2, true), "0d");
  EXPECT_EQ(formatDurationText(p, monday, wednesday, 3, false), "0ew");
}

TEST_F(DurationTexts, TimeValuesForReports) {
  // The separator is fixed so that the results do not depend on the machine's settings. It is set
  // back to 0 below, as the override outlasts a single call.
  AppLogic::setDecimalSeparatorOverride('.');
  EXPECT_EQ(formatTimeValue(-GTimeDuration::minutes(90), 0), "-1:30");
  // Days are folded into the hours: 2 days and 3 hours make 51. The 59 seconds are cut off, not
  // rounded up to the next minute.
  EXPECT_EQ(formatTimeValue(GTimeDuration::fromParts(2, 3 * 3600000 + 5 * 60000 + 59000), 0), "51:05");
  const GTimeDuration dayAndSix = GTimeDuration::hours(30);
  EXPECT_EQ(formatTimeValue(dayAndSix, 1), "30.00h");
  // A day has 24 hours here, so 30 hours are 1.25 days. No project is passed in, and its working
  // day plays no part.
  EXPECT_EQ(formatTimeValue(dayAndSix, 2), "1.25d");
  AppLogic::setDecimalSeparatorOverride(',');
  EXPECT_EQ(formatTimeValue(dayAndSix, 2), "1,25d");
  AppLogic::setDecimalSeparatorOverride(0);
  EXPECT_THROW(formatTimeValue(dayAndSix, 3), Vexil::Debug::ExAssertFailed);
}

TEST_F(DurationTexts, EndFromTextFollowsTheTasksFlag) {
  TaskTreeNode* t = nullptr;
  inBlock([&] { t = addTask(p->taskTreeRoot(), "T"); });
  const GDateTime friday(2024, 3, 8, 16, 0, 0, 0);
  inBlock([&] { t->setUseWorkingTime(true); });
  // Working time: one hour on Friday, then Monday and Tuesday until 16:00.
  EXPECT_EQ(AppLogic::endFromDurationText(t, friday, "2d"), GDateTime(2024, 3, 12, 16, 0, 0, 0));
  // The text's marker is not what decides here.
  EXPECT_EQ(AppLogic::endFromDurationText(t, friday, "2ed"), GDateTime(2024, 3, 12, 16, 0, 0, 0));
  // Going back from the end by the same text must give the start again, across the weekend too.
  EXPECT_EQ(AppLogic::startFromDurationText(t, GDateTime(2024, 3, 12, 16, 0, 0, 0), "2d"), friday);
  inBlock([&] { t->setUseWorkingTime(false); });
  // Without working time the 2 days are 16 hours on the clock, so Friday 16:00 leads to Saturday
  // 8:00.
  EXPECT_EQ(AppLogic::endFromDurationText(t, friday, "2d"), GDateTime(2024, 3, 9, 8, 0, 0, 0));
  EXPECT_EQ(AppLogic::startFromDurationText(t, GDateTime(2024, 3, 9, 8, 0, 0, 0), "2d"), friday);
}

}  // namespace

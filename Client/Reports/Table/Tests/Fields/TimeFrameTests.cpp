// Time-frame steps and captions, in a pinned English locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimeFrame.h"
#include "Ui/DateFormat.h"
#include "_assert.h"

namespace {

using Vexil::DateTime::GDateTime;

// The member holds the English locale facts for as long as a test runs. gtest builds a fresh
// fixture for every test, so the pin is set before the body starts and released after it. The
// expected captions below depend on it for month names, date order and separators.
class TimeFrames : public ::testing::Test {
protected:
  Ui::ScopedLocaleFacts locale{Ui::LocaleFacts::english()};
};

// A shortened day is not restored later: 31 January 2003 steps to 28 February and then to 28
// March, because the step sees just the date it is given.
TEST_F(TimeFrames, StepsKeepTheDayReachedSoFar) {
  struct Case {
    int frame;
    GDateTime start;
    std::vector<GDateTime> next;
  };
  const Case cases[] = {
      {3, GDateTime(2003, 1, 31), {GDateTime(2003, 2, 28), GDateTime(2003, 3, 28), GDateTime(2003, 4, 28)}},
      {3, GDateTime(2004, 1, 31), {GDateTime(2004, 2, 29), GDateTime(2004, 3, 29)}},
      {4, GDateTime(2003, 11, 30), {GDateTime(2004, 2, 29), GDateTime(2004, 5, 29)}},
      {5, GDateTime(2004, 2, 29), {GDateTime(2005, 2, 28), GDateTime(2006, 2, 28)}},
      // Months start at midnight; days and weeks keep the time of day.
      {3, GDateTime(2003, 12, 15, 10, 0, 0, 0), {GDateTime(2004, 1, 15)}},
      {1, GDateTime(2003, 12, 31, 10, 0, 0, 0), {GDateTime(2004, 1, 1, 10, 0, 0, 0)}},
      {2, GDateTime(2003, 12, 29), {GDateTime(2004, 1, 5), GDateTime(2004, 1, 12)}},
  };
  for (const Case& c : cases) {
    GDateTime s = c.start;
    for (const GDateTime& expected : c.next) {
      // The result becomes the next start, so a wrong step also spoils the expectations after it
      // in the same case.
      s = advanceTimeFrame(s, static_cast<ReportTimeFrame>(c.frame));
      EXPECT_EQ(s, expected) << "frame " << c.frame << " from day " << c.start.dayNumber();
    }
  }
}

TEST_F(TimeFrames, CaptionsFollowTheFrameAndItsBounds) {
  struct Case {
    int frame;
    GDateTime start, end;
    const char* caption;
  };
  // The end is exclusive, so a printed range stops one day before it: the week from 31 March to 7
  // April ends in 06/04/2003. Frames 3 to 5 get a short caption when they start on the first of a
  // month (frame 5: of January), and a quarter names both years when it crosses a new year.
  const Case cases[] = {
      {1, GDateTime(2003, 3, 1), GDateTime(2003, 3, 2), "01/03/2003"},
      {2, GDateTime(2003, 3, 31), GDateTime(2003, 4, 7), "31/03/2003- 06/04/2003"},
      {3, GDateTime(2003, 3, 1), GDateTime(2003, 4, 1), "Mar 2003"},
      {3, GDateTime(2003, 3, 15), GDateTime(2003, 4, 15), "15/03/2003- 14/04/2003"},
      {4, GDateTime(2003, 1, 1), GDateTime(2003, 4, 1), "Jan-Mar 2003"},
      {4, GDateTime(2003, 11, 1), GDateTime(2004, 2, 1), "Nov 2003- Jan 2004"},
      {4, GDateTime(2004, 2, 1), GDateTime(2004, 5, 1), "Feb-Apr 2004"},
      {5, GDateTime(2003, 1, 1), GDateTime(2004, 1, 1), "2003"},
      {5, GDateTime(2003, 7, 1), GDateTime(2004, 7, 1), "01/07/2003- 30/06/2004"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeFrameCaption(static_cast<ReportTimeFrame>(c.frame), c.start, c.end), c.caption) << c.caption;
}

TEST_F(TimeFrames, QuarterChainFromNovember) {
  GDateTime s(2003, 11, 1);
  std::vector<std::string> captions;
  for (int i = 0; i < 2; ++i) {
    // One frame's exclusive end is the next one's start, which leaves no gap between captions.
    const GDateTime n = advanceTimeFrame(s, 4);
    captions.push_back(timeFrameCaption(4, s, n));
    s = n;
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Nov 2003- Jan 2004", "Feb-Apr 2004"}));
}

TEST_F(TimeFrames, CaptionsUseTheLocalesShortDate) {
  Ui::LocaleFacts us = Ui::LocaleFacts::english();
  us.shortDateFormat = "mm/dd/yyyy";
  // This pin is nested in the fixture's own and ends before it.
  Ui::ScopedLocaleFacts pinned(us);
  EXPECT_EQ(timeFrameCaption(2, GDateTime(2003, 3, 31), GDateTime(2003, 4, 7)), "03/31/2003- 04/06/2003");
}

TEST_F(TimeFrames, UnknownFramesAreInternalErrors) {
  // These values lie just outside the frames 1 to 5 used above.
  for (int frame : {0, 6, 7}) {
    EXPECT_THROW(advanceTimeFrame(GDateTime(2003, 1, 1), static_cast<ReportTimeFrame>(frame)),
                 Vexil::Debug::ExAssertFailed);
    EXPECT_THROW(timeFrameCaption(static_cast<ReportTimeFrame>(frame), GDateTime(2003, 1, 1), GDateTime(2003, 1, 2)),
                 Vexil::Debug::ExAssertFailed);
  }
}

}  // namespace

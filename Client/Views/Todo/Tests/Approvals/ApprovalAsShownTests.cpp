// Approvals take the times the view showed: a day or a booked total that
// changed after it was shown (here changed in the profile, as the change's
// refresh from the server brings it) stays waiting and is counted; the
// others are approved. The view's notice is seen in the real client on a
// shared server (ApproveAsShownE2eTests).
#include <gtest/gtest.h>

#include "ApprovalAsShown.h"
#include "TimesheetFixture.h"
#include "TimesheetModelAccess.h"

namespace approval_as_shown_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Vexil::Containers::PolyVar;

class ApprovalAsShown : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    // Approving reads the day's hours through the client's own access.
    TimesheetAccess::install(&access);
    writableTasks = {t1->getId(), t2->getId(), t3->getId()};
    book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(3)));
    book(e2, monday, kStandard, PolyVar(GTimeDuration::hours(2)));
    logIn(a->getId());
  }
  void TearDown() override {
    TimesheetAccess::install(nullptr);
    TimesheetFixture::TearDown();
  }
  std::int32_t day() const { return monday.dayNumber(); }
  std::int64_t toDateHours(TodoElem* e) const { return e->getToDateEffort().getDuration().toMilliseconds() / 3600000; }

  AppLogic::TimesheetModelAccess access;
};

TEST_F(ApprovalAsShown, ADayChangedSinceShownStaysWaitingTheOthersAreApproved) {
  const std::vector<ShownDay> shown = shownDays(storage.get(), {{e1->getId(), day()}, {e2->getId(), day()}});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].ms, 3 * 3600000);
  book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(5)));
  int changed = -1;
  inBlock([&] { changed = approveShownDays(storage.get(), shown); });
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(e1->isTimesheetDayPending(day()));
  EXPECT_EQ(toDateHours(e1), 0);
  EXPECT_FALSE(e2->isTimesheetDayPending(day()));
  EXPECT_EQ(toDateHours(e2), 2);
}

TEST_F(ApprovalAsShown, ABookedTotalIsApprovedOnlyAsShown) {
  struct Case {
    TodoElem* element;
    int hoursTypedMeanwhile;  // 0: nothing changed
    int changed;
    std::int64_t toDate;
  };
  for (const Case c : {Case{e1, 0, 0, 3}, Case{e2, 4, 1, 0}}) {
    SCOPED_TRACE(c.hoursTypedMeanwhile);
    const ShownBooked shown = shownBooked(storage.get(), c.element->getId());
    if (c.hoursTypedMeanwhile) book(c.element, monday, kStandard, PolyVar(GTimeDuration::hours(c.hoursTypedMeanwhile)));
    int changed = -1;
    inBlock([&] { changed = approveShownBooked(storage.get(), shown); });
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(toDateHours(c.element), c.toDate);
  }
}

TEST(ApprovalAsShownText, CountsInWords) {
  EXPECT_EQ(changedSinceShownText(1),
            "One time changed on the server after this view showed it and was not approved. The view now shows "
            "the new time; it waits for approval.");
  EXPECT_EQ(changedSinceShownText(3),
            "3 times changed on the server after this view showed them and were not approved. The view now shows "
            "the new times; they wait for approval.");
}

}  // namespace approval_as_shown_tests

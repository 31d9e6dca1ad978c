// No estimate and no approved hour lost: the ETC follows bookings and their
// corrections exactly, an approval never stores a negative ETC, and a day
// approved while the future-day question was open is not overwritten.
#include <gtest/gtest.h>

#include "EffortCorrectionForm.h"
#include "TimesheetFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace approvals_no_lost_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Vexil::Containers::PolyVar;

class BookedEstimate : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    logIn(b->getId());
  }
};

// ETC 2 h, 7 h booked by mistake, then corrected to 1 h: 1 h of the ETC
// is used, 1 h is left; on the way the ETC was 5 h below 0.
TEST_F(BookedEstimate, ACorrectedBookingGivesTheEstimateBackExactly) {
  inBlock([&] { e1->setETC(DurationValue(GTimeDuration::hours(2), duHours)); });
  book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(7)));
  EXPECT_EQ(e1->etc().getDuration(), -GTimeDuration::hours(5));
  book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(1)));
  EXPECT_EQ(e1->etc().getDuration(), GTimeDuration::hours(1));
  EXPECT_EQ(e1->bookedEffort().getDuration(), GTimeDuration::hours(1));
  // Taken back altogether, the estimate is whole again.
  book(e1, monday, kStandard, PolyVar(GTimeDuration()));
  EXPECT_EQ(e1->etc().getDuration(), GTimeDuration::hours(2));
}

// A day approved by someone else while the question about a future day was
// open keeps its approved hours; the cell shows them again.
TEST_F(BookedEstimate, ADayApprovedDuringTheFutureDayQuestionIsNotOverwritten) {
  const GDateTime thursday = monday + GTimeDuration::fromParts(3, 0);
  TodoViews::TodoViewServices s = services();
  bool asked = false;
  s.confirm = [&](int, const std::string&) {
    asked = true;
    book(e1, thursday, kStandard, PolyVar(GTimeDuration::hours(2)));
    inBlock([&] { e1->approveTimesheet(thursday.dayNumber()); });
    return true;
  };
  auto view = std::make_unique<T_TimesheetViewForm>(s);
  wire(*view);
  view->firstPaint();
  CombiGridItem* row = rowOf(*view, e1->getId());
  ASSERT_NE(row, nullptr);
  view->commitCellEdit(row, tsFirstDay + 3, "5", 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(e1->isTimesheetDayApproved(thursday.dayNumber()));
  EXPECT_EQ(hoursOn(e1, thursday), GTimeDuration::hours(2));
  EXPECT_FALSE(e1->isTimesheetDayPending(thursday.dayNumber()));
}

// A's to-do view of B's list, the approval dialog answered by the test.
class NegativeEtcApproval : public TodoListTest::TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    setState(t1, sDoing);
    writableTasks = {t1->getId()};
  }
  std::unique_ptr<T_TodoViewForm> openBsList() {
    logIn(a->getId());
    TodoViews::TodoViewServices s = services();
    s.approveEffort = [this](TodoElem* element, bool editable) {
      return askEffortApproval(approvalDialog, element, editable);
    };
    auto view = std::make_unique<T_TodoViewForm>(static_cast<TodoCustomView*>(nullptr), s);
    view->elementDialog = elementDialog.get();
    view->documentDialog = documentDialog.get();
    view->firstPaint();
    view->UserCb->setCurrentIndex(userBoxIndexOf(*view, b));
    view->UserCbChange();
    return view;
  }
  TEffortCorrectionForm approvalDialog;
};

// An ETC that bookings took 3 h below 0 is proposed as 0, and Approve All
// with that proposal stores 0, never -3 h; a negative text typed is refused.
TEST_F(NegativeEtcApproval, ApproveAllProposesAndStoresZeroForANegativeEtc) {
  inBlock([&] {
    e1->setBookedEffort(DurationValue(GTimeDuration::hours(1), duHours));
    e1->setETC(DurationValue(-GTimeDuration::hours(3), duHours));
  });
  auto view = openBsList();
  view->grid()->focusCell(0, view->grid()->getItemRow(rowOf(*view, e1->getId())));
  std::string shown;
  QTimer::singleShot(0, &approvalDialog, [&] {
    shown = approvalDialog.ETCEdit->text().toStdString();
    approvalDialog.AllBtnClick();
  });
  view->ApproveActionExecute();
  EXPECT_EQ(shown, "0h");
  EXPECT_EQ(e1->etc().getDuration(), GTimeDuration());
  EXPECT_EQ(e1->getEstimatedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration::hours(1));

  EffortApprovalChoice typed;
  typed.etc = true;
  typed.etcText = "-3h";
  EXPECT_EQ(effortApprovalProblem(typed, durationUnitsOf(p)), EffortApprovalProblem::invalidEtc);
}

}  // namespace approvals_no_lost_tests

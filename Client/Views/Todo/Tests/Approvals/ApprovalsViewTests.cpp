// The approvals view: its columns and sort, the rows of the approval list
// in every week, a waiting day's colour, notification rows, the properties
// of a row in approver mode, and that nothing is marked read.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ClientDatabaseRoot.h"
#include "ProfileOptions.h"
#include "TimesheetFixture.h"
#include "Ui/Menus.h"

namespace approvals_view_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Vexil::Containers::PolyVar;

// Gives every test two waiting bookings and A as the logged-in approver. The approval colour is
// set in the profile, so the tests compare cells with a value they chose and not with a default.
class ApprovalsView : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    inBlock([&] {
      a->setCanManageProjects(Account::rsYes);
      root->profileOptions()->todoListOptions()->setApprovalColour(kWaiting);
    });
    // Ben books Monday on his first two to-dos: they wait for A.
    book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(6)));
    book(e2, monday, kStandard, PolyVar(GTimeDuration::hours(2)));
    logIn(a->getId());
  }
  static std::vector<std::uint32_t> rows(const TApprovalsForm& view) { return view.shownElements(); }
  static constexpr Ui::Color kWaiting = 0x0000FF;
};

// The hidden fields are collected in column order, so the comparison below fixes their order as
// well as which they are.
TEST_F(ApprovalsView, TwentyFiveReadOnlyColumnsSortedByAssignedTo) {
  auto view = openApprovals();
  ASSERT_EQ(view->grid()->fAllCols.size(), 25u);
  std::vector<int> hidden;
  for (const CombiGrid::ColState& c : view->grid()->fAllCols) {
    EXPECT_TRUE(c.readOnly) << c.field;
    if (!c.visible) hidden.push_back(c.field);
    // The ascending mark must sit on the Assigned To column and on no other, which rules out a
    // second sort column.
    EXPECT_EQ(c.sortMark, c.field == apAssignedTo ? std::uint32_t(smAscending) : 0u) << c.field;
  }
  EXPECT_EQ(hidden, (std::vector<int>{3, 4, 6, 22, 23, 24}));
  EXPECT_EQ(view->sortColumn(), apAssignedTo);
  EXPECT_EQ(view->windowTitle().toStdString(), Texts::msg(196));
  EXPECT_EQ(rows(*view).size(), 2u);
  const QImage picture = view->grab().toImage();
  EXPECT_TRUE(picture.save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/approvals_view_offscreen.png"));
}

// Changing the week must change only the day cells, not the list of rows. The steps go one week
// back and then two forward, so the view ends one week after the current one (-1 + 2 = +1).
TEST_F(ApprovalsView, TheSameRowsInEveryWeekWithTheWaitingDayColoured) {
  auto view = openApprovals();
  const std::vector<std::uint32_t> thisWeek = rows(*view);
  CombiGridItem* row = rowOf(*view, e1->getId());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fCells[apFirstDay].text, "6h");
  CombiGridItem::fieldattribute a;
  // The same attribute object serves both cells, so each call is checked for success before its
  // colour is compared.
  ASSERT_TRUE(row->getFieldAttribute(apFirstDay, a));
  EXPECT_EQ(a.fontColor, kWaiting);
  ASSERT_TRUE(row->getFieldAttribute(apBooked, a));
  EXPECT_EQ(a.fontColor, kWaiting);
  view->prevSpBtnClick();
  EXPECT_EQ(rows(*view), thisWeek);
  // The 6 h belong to this week's Monday, so the same row shows 0 h a week earlier.
  EXPECT_EQ(rowOf(*view, e1->getId())->fCells[apFirstDay].text, "0h");
  view->nextSpBtnClick();
  view->nextSpBtnClick();
  EXPECT_EQ(rows(*view), thisWeek);
  EXPECT_TRUE(view->NextweekMI->checked());
}

TEST_F(ApprovalsView, ANotificationRowLeavesItsEffortsAndDaysEmpty) {
  TodoElem* note = nullptr;
  inBlock([&] {
    note = new (storage.get()) TodoElem(b, t3, 1, a);
    b->addTodo(note);
    // The element is given 8 booked hours on purpose: an empty cell then shows that the view
    // leaves them out, not that there was nothing to show.
    note->setBookedEffort(DurationValue(GTimeDuration::hours(8), duDays));
  });
  auto view = openApprovals();
  CombiGridItem* row = rowOf(*view, note->getId());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fCells[apDescription].text, "Ship");
  // Relies on the columns from apPlanned to apAssignedBy being numbered without a gap.
  for (int c = apPlanned; c <= apAssignedBy; ++c) EXPECT_EQ(row->fCells[std::size_t(c)].text, "") << c;
}

// The focused column chooses the dialog: the booked column opens the element's, a day column the
// timesheet's. Each flag starts at the opposite of its expected value, so a dialog that never
// appears fails the test.
TEST_F(ApprovalsView, PropertiesOpenTheElementDialogsAsApprover) {
  auto view = openApprovals();
  focus(*view, e1->getId(), apBooked);
  bool approver = false, bookedVisible = true;
  // Registered before the properties action, which does not return until the dialog closes.
  // Visibility is read while the dialog is up, because it is lost on closing.
  whenShown(elementDialog.get(), [&] {
    approver = elementDialog->approverMode;
    bookedVisible = elementDialog->BookedEffortCtrl->isVisible();
    elementDialog->CancelButton->click();
  });
  view->ElemPropertiesExecute();
  EXPECT_TRUE(approver);
  EXPECT_FALSE(bookedVisible);

  focus(*view, e1->getId(), apFirstDay);
  bool editable = true, approvedShown = false;
  GDateTime day;
  whenShown(timesheetDialog.get(), [&] {
    editable = timesheetDialog->timesheet;
    approvedShown = timesheetDialog->AppLabel->isVisible();
    day = timesheetDialog->fDay;
    timesheetDialog->CancelButton->click();
  });
  view->ElemPropertiesExecute();
  EXPECT_FALSE(editable);
  EXPECT_TRUE(approvedShown);
  EXPECT_EQ(day, monday);
}

TEST_F(ApprovalsView, NothingIsMarkedRead) {
  // Without an unread element at the start, the last check would prove nothing.
  ASSERT_TRUE(e1->isChanged());
  auto view = openApprovals();
  EXPECT_FALSE(view->marksRead());
  focus(*view, e1->getId(), apDescription);
  EXPECT_EQ(view->markReadElement(), 0u);
  EXPECT_TRUE(e1->isChanged());
}

}  // namespace approvals_view_tests

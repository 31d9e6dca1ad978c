// The base form's shared actions: the action list and the three menus as
// designed, and the week and task approvals over the grid's element rows,
// each row only with the write right on its task.
#include <gtest/gtest.h>

#include "TodoListFixture.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"

namespace shared_actions_tests {

using TodoViewTest::StubView;
using Strings = std::vector<std::string>;

using TodoViewTest::GDateTime;

// A stub view that shows a week, as the timesheet views do.
class WeekStub : public StubView {
public:
  using StubView::StubView;
  // Both ends belong to the week, hence six days and not seven: a start of 10 March gives an end
  // of 16 March.
  void showWeekOf(const GDateTime& start) {
    fWeekStart = start;
    fWeekEnd = start + Vexil::DateTime::GTimeDuration::days(6);
  }
};

// Puts all three tasks into the same running state and offers helpers to book time, open a week
// and focus a row. What the user may write is set by each test through writableTasks.
class SharedActions : public TodoListTest::TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
  }
  static Strings names(const std::vector<Ui::TMenuItem*>& items) {
    Strings out;
    for (Ui::TMenuItem* i : items) out.push_back(i->objectName().toStdString());
    return out;
  }
  // Separators are kept, so an index in the result is the item's position in the menu; the tests
  // below rely on that when they pick items by number.
  static std::vector<Ui::TMenuItem*> itemsOf(Ui::TMenuItem* menu) {
    std::vector<Ui::TMenuItem*> out;
    for (int i = 0; i < menu->count(); ++i) out.push_back(menu->item(i));
    return out;
  }
  static std::vector<Ui::TMenuItem*> itemsOf(Ui::TPopupMenu* menu) {
    std::vector<Ui::TMenuItem*> out;
    for (int i = 0; i < menu->count(); ++i) out.push_back(menu->item(i));
    return out;
  }
  // Monday 10 March 2025 and Tuesday 11 March hold time on every element.
  void bookTwoDays() {
    // ensureTimesheet() comes before the values are set, so that there is a timesheet to hold
    // them. Each element ends up with two pending days, 2 h and 3 h, which the approval tests
    // count on.
    inBlock([&] {
      for (TodoElem* e : {e1, e2, e3}) {
        e->ensureTimesheet();
        e->setTimesheetValue(monday, Vexil::DateTime::GTimeDuration::hours(2));
        e->setTimesheetValue(monday + 1, Vexil::DateTime::GTimeDuration::hours(3));
      }
    });
  }
  // Time must be booked before this is called. The view is painted first, then switched to b's
  // elements, and then given the week that starts on the booked Monday.
  std::unique_ptr<WeekStub> openWeekView() {
    auto view = std::make_unique<WeekStub>(services());
    view->firstPaint();
    view->UserCbChange(TodoViewFixture::userBoxIndexOf(*view, b));
    view->showWeekOf(GDateTime::fromParts(monday, 0));
    return view;
  }
  // Rows are matched by element id from row 1 on, and column 0 gets the focus, which is no day
  // column. If no row matches, the focus stays where it was without any failure.
  void select(WeekStub& view, TodoElem* element) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (view.grid()->getRowItem(r)->fId == element->getId()) view.grid()->focusCell(0, r);
  }

  // A day number, not a date, so monday + 1 is simply Tuesday 11 March.
  const std::int32_t monday = GDateTime(2025, 3, 10).dayNumber();
};

TEST_F(SharedActions, ActionListAndMenusAsDesigned) {
  logIn(a->getId());
  auto view = openView();
  Strings actions;
  for (Ui::Action* action : view->ActionList1) actions.push_back(action->objectName().toStdString());
  // The comparison covers the order as well as the names, so inserting or moving an action means
  // changing this list too.
  EXPECT_EQ(actions, (Strings{"Editaction", "Checkin", "CheckOut", "RefreshAction", "HistoryAction", "DeleteAction",
                              "ExpandAction", "CollapseAction", "DocChangeAction", "ShowGantAction", "AttachAction",
                              "UnarchiveAction", "EmailAboutTaskAction", "ArchiveAction", "ApproveWeekAction",
                              "ApproveDayAction", "ApproveTaskAction", "ApproveEntryAction", "ApproveAction"}));
  EXPECT_EQ(view->ApproveWeekAction->caption().toStdString(), "Approve &Week");
  EXPECT_EQ(view->ApproveEntryAction->imageIndex(), 27);
  EXPECT_EQ(names(itemsOf(view->MainMI)),
            (Strings{"Archive1", "Unarchive1", "Remove3", "N2", "CheckIn2", "CheckOut2", "N3", "Expand1", "Collapse1",
                     "SubmitCompletion1", "AttachedDocs", "N9", "SendEmail1"}));
  // The item's name and its action differ, so the binding is checked by pointer.
  EXPECT_EQ(view->SubmitCompletion1->boundAction(), view->ShowGantAction);
  const std::vector<Ui::TMenuItem*> document = itemsOf(view->DocumMI);
  ASSERT_EQ(document.size(), 11u);
  // Positions 4 and 7 are left out of the name check, while the size check above still counts
  // them.
  EXPECT_EQ(names({document[0], document[1], document[2], document[3], document[5], document[6], document[8],
                   document[9], document[10]}),
            (Strings{"Edit2", "Approve2", "Properties3", "Remove4", "CheckIn3", "CheckOut3", "DocChangeStatusMMI",
                     "Reopen1", "ShowGanttChart1"}));
  // This item is bound to no action, so updating the action list does not reach it.
  EXPECT_EQ(view->Properties3->boundAction(), nullptr);
  const std::vector<Ui::TMenuItem*> popup = itemsOf(view->DocPopupMenu);
  ASSERT_EQ(popup.size(), 11u);
  EXPECT_EQ(names({popup[0], popup[1], popup[2], popup[3], popup[5], popup[6], popup[8], popup[9], popup[10]}),
            (Strings{"Edit1", "Approve3", "Properties4", "Remove5", "CheckIn4", "CheckOut4", "DocChangeStatusMI",
                     "History1", "ShowGanttChart2"}));
  EXPECT_EQ(popup[4]->caption().toStdString(), "-");

  // Without a row only Refresh and Change Status (its submenus) stay enabled.
  view->grid()->focusCell(0, 1);
  // The enabled states are recomputed here; without the call they would not reflect the focus set
  // just before.
  Ui::updateActions(view.get());
  for (Ui::Action* action : view->ActionList1)
    EXPECT_EQ(action->isEnabled(), action == view->RefreshAction || action == view->DocChangeAction)
        << action->objectName().toStdString();
}

TEST_F(SharedActions, ApproveWeekReachesEveryRowTheUserMayWrite) {
  bookTwoDays();
  logIn(a->getId());
  // t2 is left out on purpose, which makes e2 the row without the write right.
  writableTasks = {t1->getId(), t3->getId()};
  auto view = openWeekView();

  // With e2 focused even the week approval is off, although e1 and e3 could be approved: the
  // focused row's right decides whether the action is offered.
  select(*view, e2);
  Ui::updateActions(view.get());
  EXPECT_FALSE(view->ApproveWeekAction->isEnabled());
  EXPECT_FALSE(view->ApproveTaskAction->isEnabled());
  select(*view, e1);
  Ui::updateActions(view.get());
  EXPECT_TRUE(view->ApproveWeekAction->isEnabled());
  EXPECT_TRUE(view->ApproveTaskAction->isEnabled());
  // Column 0 is no day: the day approvals wait for a day column.
  EXPECT_FALSE(view->ApproveDayAction->isEnabled());
  EXPECT_FALSE(view->ApproveEntryAction->isEnabled());

  // Run with e1 focused, yet e3 must be approved as well: the week approval goes over the rows and
  // checks the right on each one.
  view->ApproveWeekAction->execute();
  for (TodoElem* e : {e1, e3}) {
    EXPECT_FALSE(e->isTimesheetDayPending(monday));
    EXPECT_FALSE(e->isTimesheetDayPending(monday + 1));
  }
  // The row without the write right is skipped.
  EXPECT_TRUE(e2->isTimesheetDayPending(monday));
  EXPECT_TRUE(e2->isTimesheetDayPending(monday + 1));
}

TEST_F(SharedActions, ApproveTaskApprovesAllOfTheSelectedElementOnly) {
  bookTwoDays();
  logIn(a->getId());
  // All three tasks are writable, so if e1 and e3 stay pending it is because of the selection and
  // not for want of a right.
  writableTasks = {t1->getId(), t2->getId(), t3->getId()};
  auto view = openWeekView();
  select(*view, e2);
  view->ApproveTaskAction->execute();
  // Both days of e2 are approved at once, while the other two keep their two pending days.
  EXPECT_EQ(e2->pendingDayCount(), 0u);
  EXPECT_EQ(e1->pendingDayCount(), 2u);
  EXPECT_EQ(e3->pendingDayCount(), 2u);
}

}  // namespace shared_actions_tests

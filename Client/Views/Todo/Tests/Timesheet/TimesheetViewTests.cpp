// The timesheet view over a fixed clock: the week and its captions in three
// locales, the week menu, the rows, day and week texts, what another
// account's timesheet allows, day cell edits, the properties of a row, the
// day approvals, the export and a restored view; and the start view rule.
#include <gtest/gtest.h>

#include "DesktopLayouts.h"
#include "MainWindowRules.h"
#include "TimesheetFixture.h"
#include "Ui/Action.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/Timer.h"

namespace timesheet_view_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Strings = std::vector<std::string>;

// Drives the timesheet form through its click handlers, cell commits and modal dialogs, then
// compares grid cells, menu marks and stored values. A typical test books values, logs in and
// opens the view in that order, because the view is painted for the account and data present at
// that time. Actions on an open view follow, and dialog answers are queued before the call that
// shows the dialog. The final test needs no fixture and checks the start view rule on plain
// rights.
class TimesheetView : public TimesheetFixture {
protected:
  // A missing row gives a readable text, so the comparison fails with a message instead of reading
  // through null.
  static std::string cell(const T_TimesheetViewForm& view, TodoElem* e, int column) {
    CombiGridItem* row = rowOf(view, e->getId());
    return row ? row->fCells[std::size_t(column)].text : "<no row>";
  }
  // Needs the row to exist, unlike cell. A result of 0 is what the tests expect of a cell that
  // cannot be edited.
  static int kindOf(const T_TimesheetViewForm& view, TodoElem* e, int column) {
    return rowOf(view, e->getId())->fCells[std::size_t(column)].kind();
  }
  // Commits straight to the view without the grid's editor, which lets a test push a value at a
  // read-only cell.
  void edit(T_TimesheetViewForm& view, TodoElem* e, int column, const std::string& text) {
    view.commitCellEdit(rowOf(view, e->getId()), column, text, 0);
  }
  // Gives the name of the first checked item in this order, or an empty string when none is
  // checked.
  static std::string checkedWeekItem(const T_TimesheetViewForm& view) {
    for (Ui::TMenuItem* item : {view.CurrentMI, view.LostweekMI, view.NextweekMI, view.Other})
      if (item->checked()) return item->objectName().toStdString();
    return {};
  }
};

TEST_F(TimesheetView, WeekStartsOnTheLocalesFirstDayWithItsCaptions) {
  struct Case {
    int firstDay;  // 0 Monday
    GDateTime start;
    const char* firstCaption;
  } cases[] = {{0, GDateTime(2025, 3, 10), "Mon"}, {6, GDateTime(2025, 3, 9), "Sun"}, {5, GDateTime(2025, 3, 8), "Sat"}};
  logIn(b->getId());
  for (const Case& c : cases) {
    // A copy is changed, so the fixture's facts stay as they were for the next case.
    Ui::LocaleFacts f = facts;
    f.firstDayOfWeek = c.firstDay;
    // Has to be in force before the view opens, and outlives the view because it is declared
    // first.
    Ui::ScopedLocaleFacts pinned(f);
    auto view = openTimesheet();
    // Day numbers are compared, so a time of day in the start would not matter.
    EXPECT_EQ(view->weekStart().dayNumber(), c.start.dayNumber()) << c.firstDay;
    // The caption names the last day of the week, not the first day of the next: 10 to 16 March
    // for a Monday start.
    const GDateTime end = c.start + GTimeDuration::days(6);
    EXPECT_EQ(view->WdatePanel->caption().toStdString(),
              Ui::formatDateTime("ddddd", c.start.toTDateTime()) + " - " + Ui::formatDateTime("ddddd", end.toTDateTime()));
    EXPECT_EQ(view->grid()->fAllCols[tsFirstDay].caption, c.firstCaption) << c.firstDay;
    EXPECT_EQ(view->windowTitle().toStdString(), "Timesheet");
  }
}

TEST_F(TimesheetView, WeekMenuFollowsTheButtonsAndThePicker) {
  logIn(b->getId());
  auto view = openTimesheet();
  EXPECT_EQ(checkedWeekItem(*view), "CurrentMI");
  // One step back is 3 to 9 March; the second step reaches 24 February, which has no item of its
  // own.
  view->prevSBtnClick();
  EXPECT_EQ(checkedWeekItem(*view), "LostweekMI");
  view->prevSBtnClick();
  EXPECT_EQ(checkedWeekItem(*view), "Other");
  view->CurrentMIClick();
  EXPECT_EQ(checkedWeekItem(*view), "CurrentMI");
  view->nextSBtnClick();
  EXPECT_EQ(checkedWeekItem(*view), "NextweekMI");
  // The picker cancelled keeps the week; "This Week" shows today's.
  const std::int32_t shown = view->weekStart().dayNumber();
  // The view now shows 17 to 23 March, so keeping the week and jumping to today's give different
  // results.
  whenShown(picker.get(), [&] { picker->CancelBtn->click(); });
  view->OtherClick();
  EXPECT_EQ(view->weekStart().dayNumber(), shown);
  whenShown(picker.get(), [&] { picker->Button1->click(); });
  view->OtherClick();
  EXPECT_EQ(view->weekStart().dayNumber(), monday.dayNumber());
  EXPECT_EQ(checkedWeekItem(*view), "CurrentMI");
}

TEST_F(TimesheetView, RowsAreTheWeeksToDosWithDayAndWeekTotals) {
  // The 11th lies inside the week, so it is the planned state that keeps this one out; "Later"
  // falls after the week's Sunday, the 16th.
  TodoElem* planning = plannedTodo("Someday", GDateTime(2025, 3, 11), sPlanned);
  TodoElem* nextWeek = plannedTodo("Later", GDateTime(2025, 3, 18));
  // 7 * 3600000 + 1800000 = 27000000 milliseconds, shown as 7.5h.
  book(e1, monday, kStandard, Vexil::Containers::PolyVar(GTimeDuration::fromParts(0, 7 * 3600000 + 1800000)));
  book(e1, monday + GTimeDuration::days(1), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(2)));
  const std::uint16_t overtime = addKind("Overtime", TimesheetValueDescr::vtTime);
  book(e1, monday + GTimeDuration::days(1), overtime, Vexil::Containers::PolyVar(GTimeDuration::hours(1)));
  logIn(b->getId());
  auto view = openTimesheet();
  const std::vector<std::uint32_t>& shown = view->shownElements();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), planning->getId()), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), nextWeek->getId()), 0);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(cell(*view, e1, tsFirstDay), "7.5h");
  EXPECT_EQ(cell(*view, e1, tsFirstDay + 2), "0h");
  // Overtime carries no include-in-total flag: Tuesday counts 2 hours.
  EXPECT_EQ(cell(*view, e1, tsFirstDay + 1), "2h");
  // 7.5 on Monday plus 2 on Tuesday; the overtime hour is left out here as well.
  EXPECT_EQ(cell(*view, e1, tsWeekTotal), "9.5h");
  // Two kinds on Tuesday: the corner mark.
  EXPECT_LT(rowOf(*view, e1->getId())->fCells[tsFirstDay + 1].value, 0);
  // Monday holds a single kind, so the value that carries the mark stays 0.
  EXPECT_EQ(rowOf(*view, e1->getId())->fCells[tsFirstDay].value, 0);
  EXPECT_EQ(kindOf(*view, e1, tsFirstDay), CombiGridItem::kText);
  EXPECT_EQ(kindOf(*view, e1, tsStatus), CombiGridItem::kList);
}

TEST_F(TimesheetView, AnotherAccountsTimesheetEditsNothing) {
  // Given before the view opens, since the test needs b to be offered in the user box.
  inBlock([&] { a->setCanManageProjects(Account::rsYes); });
  logIn(a->getId());
  auto view = openTimesheet();
  const int index = boxIndexOf(*view, b);
  ASSERT_GE(index, 0);
  view->UserCb->setCurrentIndex(index);
  ASSERT_EQ(view->shownAccountId(), b->getId());
  // Every column is checked, including the description and status that b could edit in the own
  // view.
  for (int c = 0; c < kTimesheetColumnCount; ++c) EXPECT_EQ(kindOf(*view, e1, c), 0) << c;
}

TEST_F(TimesheetView, DayCellEdits) {
  logIn(b->getId());
  auto view = openTimesheet();
  const GDateTime tuesday = monday + GTimeDuration::days(1);
  // The cases build on each other in one cell: a refused text leaves the value of the case before
  // it. So "25" leaves 0h, and "abc" leaves the 1.5h that "90m" stored.
  struct Case {
    const char* text;
    bool refused;
    const char* shown;
  } cases[] = {{"25", true, "0h"}, {"24", false, "24h"}, {"90m", false, "1.5h"}, {"abc", true, "1.5h"}};
  for (const Case& c : cases) {
    shown.clear();
    messages.clear();
    edit(*view, e1, tsFirstDay + 1, c.text);
    EXPECT_EQ(!messages.empty() && messages[0] == Texts::msg(222), c.refused) << c.text;
    EXPECT_EQ(cell(*view, e1, tsFirstDay + 1), c.shown) << c.text;
  }
  // The store is checked too: 90 minutes are 5400000 milliseconds, untouched by the refused "abc".
  EXPECT_EQ(hoursOn(e1, tuesday), GTimeDuration::fromParts(0, 5400000));

  // Tomorrow asks; No keeps the day as it was.
  int asked = 0;
  // openTimesheet takes the standard services, so the view is built by hand here with a confirm
  // that answers No.
  TodoViews::TodoViewServices s = services();
  s.confirm = [&](int number, const std::string&) {
    asked = number;
    return false;
  };
  auto asking = std::make_unique<T_TimesheetViewForm>(s);
  wire(*asking);
  asking->firstPaint();
  // Three days after Monday is Thursday the 13th, one day past the fixed clock's Wednesday.
  edit(*asking, e1, tsFirstDay + 3, "3");
  EXPECT_EQ(asked, 183);
  EXPECT_EQ(cell(*asking, e1, tsFirstDay + 3), "0h");
  EXPECT_EQ(hoursOn(e1, monday + GTimeDuration::days(3)), GTimeDuration());
}

TEST_F(TimesheetView, ApprovedDaysAndListKindsAreReadOnly) {
  book(e1, monday, kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(4)));
  inBlock([&] { e1->approveTimesheet(monday.dayNumber()); });
  logIn(b->getId());
  auto view = openTimesheet();
  EXPECT_EQ(kindOf(*view, e1, tsFirstDay), 0);
  // Approval holds for a single day, so Tuesday in the same row still takes text.
  EXPECT_EQ(kindOf(*view, e1, tsFirstDay + 1), CombiGridItem::kText);
  // A dropped edit of the approved day shows the stored value again and
  // says why.
  edit(*view, e1, tsFirstDay, "8");
  EXPECT_EQ(cell(*view, e1, tsFirstDay), "4h");
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration::hours(4));
  ASSERT_EQ(messages.size(), 1u);
  // The text is checked in two pieces around the date, which leaves the date's format out of the
  // test.
  EXPECT_NE(messages[0].find("The value was not taken: the time booked on Monday, "), std::string::npos)
      << messages[0];
  EXPECT_NE(messages[0].find(" is approved and can no longer be changed."), std::string::npos) << messages[0];
  // Typed over in the grid: no editor opens, and the user is told; an open
  // day takes the typing into its editor without a word.
  messages.clear();
  struct Typed {
    int column;
    bool told;
  } typing[] = {{tsFirstDay, true}, {tsFirstDay + 1, false}, {tsPlanned, false}};
  for (const Typed& t : typing) {
    focus(*view, e1->getId(), t.column);
    char32_t key = U'8';
    view->grid()->keyPress(key);
    EXPECT_EQ(messages.size(), t.told ? 1u : 0u) << t.column;
    // Just the open Tuesday gets an editor. The planned column refuses the key as well, but
    // without a message, so the notice belongs to approved days.
    EXPECT_EQ(view->grid()->editorVisible(), t.column == tsFirstDay + 1) << t.column;
    // Closed again so that the next case does not start with an editor already visible.
    if (view->grid()->editorVisible()) view->grid()->hideEditor();
    messages.clear();
  }

  const std::uint16_t place = addKind("Place", TimesheetValueDescr::vtPopupList, "Office,Home");
  // Day cells follow the main kind, and a list kind takes no typed text, so Tuesday turns
  // read-only after the refresh.
  inBlock([&] { kinds()->setDefault(kinds()->findById(place)); });
  view->RefreshActionExecute();
  EXPECT_EQ(kindOf(*view, e1, tsFirstDay + 1), 0);
}

TEST_F(TimesheetView, PropertiesOfADayOpenTheTimesheetDialogElseTheTodoDialogWithoutBooked) {
  logIn(b->getId());
  auto view = openTimesheet();
  focus(*view, e1->getId(), tsFirstDay + 1);
  GDateTime shownDay;
  bool timesheetShown = false;
  // The state is recorded while the dialog is up and compared later, since Cancel hides it before
  // runDefaultAction returns.
  whenShown(timesheetDialog.get(), [&] {
    timesheetShown = timesheetDialog->isVisible();
    shownDay = timesheetDialog->fDay;
    timesheetDialog->CancelButton->click();
  });
  view->runDefaultAction();
  EXPECT_TRUE(timesheetShown);
  // The day comes from the focused column: one past the first day column is Tuesday.
  EXPECT_EQ(shownDay, monday + GTimeDuration::days(1));

  focus(*view, e1->getId(), tsDescription);
  // Both start at the wrong answer, so the checks fail if the dialog never appears.
  bool bookedVisible = true, elementShown = false;
  whenShown(elementDialog.get(), [&] {
    elementShown = elementDialog->isVisible();
    bookedVisible = elementDialog->BookedEffortCtrl->isVisible();
    elementDialog->CancelButton->click();
  });
  view->runDefaultAction();
  EXPECT_TRUE(elementShown);
  EXPECT_FALSE(bookedVisible);
}

TEST_F(TimesheetView, DayApprovalsReachTheRowsTheManagerMayWrite) {
  for (TodoElem* e : {e1, e2}) book(e, monday, kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(3)));
  book(e1, monday + GTimeDuration::days(1), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(1)));
  inBlock([&] { a->setCanManageProjects(Account::rsYes); });
  logIn(a->getId());
  // The right covers e1's task and not e2's, which separates the two rows in the checks below.
  writableTasks = {t1->getId()};
  auto view = openTimesheet();
  view->UserCb->setCurrentIndex(boxIndexOf(*view, b));
  focus(*view, e1->getId(), tsDescription);
  // Enabled states depend on the focused cell, so they are recomputed after every move of the
  // focus.
  Ui::updateActions(view.get());
  // The description column names no day, so the week can be approved but a day cannot.
  EXPECT_TRUE(view->ApproveWeekAction->isEnabled());
  EXPECT_FALSE(view->ApproveDayAction->isEnabled());
  focus(*view, e2->getId(), tsFirstDay);
  Ui::updateActions(view.get());
  // A day column is not enough: the focused row's task must be writable too.
  EXPECT_FALSE(view->ApproveDayAction->isEnabled());
  focus(*view, e1->getId(), tsFirstDay);
  Ui::updateActions(view.get());
  EXPECT_TRUE(view->ApproveDayAction->isEnabled());
  EXPECT_TRUE(view->ApproveEntryAction->isEnabled());

  // Works on Monday's column across the rows, so e1's hour on Tuesday stays pending.
  view->ApproveDayAction->execute();
  EXPECT_FALSE(e1->isTimesheetDayPending(monday.dayNumber()));
  EXPECT_TRUE(e1->isTimesheetDayPending(monday.dayNumber() + 1));
  // No write right on e2's task: skipped.
  EXPECT_TRUE(e2->isTimesheetDayPending(monday.dayNumber()));
  focus(*view, e1->getId(), tsFirstDay + 1);
  view->ApproveEntryAction->execute();
  // Monday went with the day approval and Tuesday with the single entry, so nothing of e1 is left.
  EXPECT_EQ(e1->pendingDayCount(), 0u);
}

TEST_F(TimesheetView, ExportHandsTheDialogsChoicesToTheWriter) {
  logIn(b->getId());
  auto view = openTimesheet();
  std::vector<TimesheetExportRequest> written;
  // Collects the requests, so the dialog's choices can be compared without reading a file.
  view->exportWriter = [&](const TimesheetExportRequest& r) { written.push_back(r); };
  whenShown(exportDialog.get(), [&] {
    exportDialog->FileNameCtrl->setText("week.csv");
    exportDialog->OverwriteBtn->setChecked(true);
    exportDialog->IgnoreExportedFlagCtrl->setChecked(true);
    exportDialog->Button2->click();
  });
  view->ExportToCSVActionExecute();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].accounts, (std::vector<Account*>{b}));
  EXPECT_EQ(written[0].from.dayNumber(), monday.dayNumber());
  // The end is inclusive: Monday plus 6 is Sunday the 16th.
  EXPECT_EQ(written[0].to.dayNumber(), monday.dayNumber() + 6);
  EXPECT_EQ(written[0].fileName, "week.csv");
  // Overwrite in the dialog arrives as append being false.
  EXPECT_FALSE(written[0].append);
  EXPECT_TRUE(written[0].ignoreExported);
}

TEST_F(TimesheetView, ARestoredViewShowsItsWeek) {
  logIn(b->getId());
  auto view = openTimesheet();
  // Two weeks back puts the view on a week that a freshly opened one would not show, so the saved
  // week has to be used.
  view->prevSBtnClick();
  view->prevSBtnClick();
  ProfileDesktop* desktop = nullptr;
  TodoAndTimesheetFormDisplayOptions* saved = nullptr;
  inBlock([&] {
    desktop = root->profileDesktop();
    saved = view->saveDesktopState(*desktop);
  });
  // Saving returns the base type, while the restoring constructor is given the timesheet's own
  // options.
  auto* options = dynamic_cast<TimesheetFormDisplayOptions2*>(saved);
  ASSERT_NE(options, nullptr);
  auto restored = std::make_unique<T_TimesheetViewForm>(options, services());
  wire(*restored);
  // Stops the test before the first paint if the saved state could not be taken over.
  ASSERT_FALSE(restored->restoreFailed());
  restored->firstPaint();
  EXPECT_EQ(restored->weekStart().dayNumber(), monday.dayNumber() - 14);
}

TEST_F(TimesheetView, FormCloseGivesTheManagersBack) {
  logIn(b->getId());
  auto view = openTimesheet();
  EXPECT_EQ(view->heldManagers(), 1u);
  // The test holds a reference of its own, so the count can still be read after the view has
  // closed. That reference is part of withView, and closing takes off exactly one.
  Manager* m = Manager::get(b);
  const int withView = m->refCount();
  view->close();
  EXPECT_EQ(view->heldManagers(), 0u);
  EXPECT_EQ(m->refCount(), withView - 1);
  Manager::release(m);
}

TEST(TimesheetStartView, AnAccountWithoutProjectRightsStartsOnItsList) {
  AppLogic::AccountRights r;
  r.todoListUser = true;
  EXPECT_EQ(AppLogic::startViewFor(r), AppLogic::StartView::Todo);
  r.todoListUser = false;
  r.timesheetUser = true;
  EXPECT_EQ(AppLogic::startViewFor(r), AppLogic::StartView::Timesheet);
  // timesheetUser is still set here, so this shows that project rights outweigh it.
  r.manageProjects = true;
  EXPECT_EQ(AppLogic::startViewFor(r), AppLogic::StartView::None);
  EXPECT_EQ(AppLogic::startViewFor(AppLogic::AccountRights{}), AppLogic::StartView::None);
}

}  // namespace timesheet_view_tests

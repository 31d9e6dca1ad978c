// The run dialog: the period aligned to the time frame, the refused period,
// the filter kept for the same design, the active window's object listed
// once and only while its window is open; the filter formula and the sort
// list's moves.
#include <gtest/gtest.h>

#include "DesignDialogRules.h"
#include "DialogTestSupport.h"
#include "Messages.h"
#include "Platform/_localefacts.h"
#include "TDateTimeQt.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>

namespace prepare_tests {

using namespace ReportDesignDialogs;

// Collects the messages shown and fixes the clock for each test. These hooks are global, so what
// is set here or in a test has to be undone in TearDown.
class report_prepare : public DialogTest::DialogFixture {
protected:
  void SetUp() override {
    DialogTest::DialogFixture::SetUp();
    Texts::setPlainMessageSink([this](std::string_view text) { messages.emplace_back(text); });
    // A fixed day keeps results that depend on today the same on any date the tests run.
    Vexil::DateTime::setNowSource([] { return ReportFixture::day(2); });
  }
  // The message sink captures this fixture, so it must be removed before the fixture is gone. The
  // weekday override is put back to -1 here because a test may leave its last value behind.
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    Texts::setPlainMessageSink(nullptr);
    DialogTest::DialogFixture::TearDown();
  }
  // The action and the result are registered before execute, which shows the dialog and returns
  // its answer: 1 for Ok, 2 for Cancel. The default is Cancel, so a test that only wants the
  // dialog filled need not run a report.
  int run(IterReportDesign* design, std::function<void()> act = {}, Ui::ModalResult result = Ui::ModalResult::Cancel) {
    whenShown(*ReportPrepareForm, std::move(act), result);
    return ReportPrepareForm->execute(design);
  }
  std::vector<std::string> messages;
};

class report_filter_sort : public report_prepare {};

// Months and days are not padded, so 3 March 2024 reads "2024-3-3" and the expected texts must be
// written the same way.
std::string dateOf(TDateTime t) {
  int y = 0, m = 0, d = 0;
  t.decodeDate(y, m, d);
  return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

TEST_F(report_prepare, PeriodsAlignToTheLocalesWeeksAndToQuarters) {
  struct Case {
    // The frame is 2 for weeks, 4 for quarters and 5 for years. The first day counts from Monday
    // as 0 to Sunday as 6.
    int frame, firstDay;
    TDateTime from, to;
    const char* start;
    const char* end;
  };
  const TDateTime wednesday = TDateTime::encodeDate(2024, 3, 6);
  // 6 March 2024 is a Wednesday: weeks from Sunday give 3 to 9 March, weeks from Monday 4 to 10
  // March. For quarters each end is aligned on its own, so 14 August to 5 November becomes 1 July
  // to 31 December, and a period may run into the next year.
  const Case cases[] = {
      {2, 6, wednesday, wednesday, "2024-3-3", "2024-3-9"},
      {2, 0, wednesday, wednesday, "2024-3-4", "2024-3-10"},
      {4, 0, TDateTime::encodeDate(2024, 8, 14), TDateTime::encodeDate(2024, 11, 5), "2024-7-1", "2024-12-31"},
      {4, 0, TDateTime::encodeDate(2024, 1, 9), TDateTime::encodeDate(2025, 2, 2), "2024-1-1", "2025-3-31"},
      {5, 0, wednesday, wednesday, "2024-1-1", "2024-12-31"},
  };
  for (const Case& c : cases) {
    Vexil::Platforms::setFirstDayOfWeekOverride(c.firstDay);
    // alignPeriod changes its arguments in place, so it works on copies of the table's dates.
    TDateTime from = c.from, to = c.to;
    ASSERT_TRUE(alignPeriod(c.frame, from, to));
    EXPECT_EQ(dateOf(from), c.start) << c.frame << "/" << c.firstDay;
    EXPECT_EQ(dateOf(to), c.end) << c.frame << "/" << c.firstDay;
  }
}

TEST_F(report_prepare, AStartAfterTheEndIsRefusedAndTheDialogStays) {
  // The design is set directly and the OK action called without showing the dialog, so the modal
  // result can be read after each attempt.
  ReportPrepareForm->fDesign = f.effortByWeek;
  ReportPrepareForm->AlignChB->setChecked(true);
  // Alignment to weeks does not repair this order: with weeks from Monday, 9 March goes back to
  // the 4th while 1 March only goes on to the 3rd.
  ReportPrepareForm->StartPicker->setDateTime(toQDateTime(TDateTime::encodeDate(2024, 3, 9)));
  ReportPrepareForm->EndPicker->setDateTime(toQDateTime(TDateTime::encodeDate(2024, 3, 1)));
  ReportPrepareForm->OKActionExecute();
  EXPECT_NE(ReportPrepareForm->modalResult(), Ui::ModalResult::Ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Texts::getMessage(101));
  // Without alignment the dates pass as chosen.
  ReportPrepareForm->AlignChB->setChecked(false);
  // The same reversed dates are accepted now, since only the alignment box has changed.
  ReportPrepareForm->OKActionExecute();
  EXPECT_EQ(ReportPrepareForm->modalResult(), Ui::ModalResult::Ok);
}

TEST_F(report_prepare, TheSameDesignKeepsTheFilterAnotherResetsItTheActiveProjectIsListedOnce) {
  // Both hooks are asked on every run, so running the same design twice offers alpha and amy
  // twice; the checks below expect one id each.
  ReportPrepareForm->ActiveWindowObjects = [this] { return TReportPrepareForm::ActiveObjects{f.alpha, f.amy}; };
  TReportPrepareForm& form = *ReportPrepareForm;
  // The run ends with Cancel and answers 2, yet the filter entered in it is still there in the
  // next run.
  EXPECT_EQ(run(f.effortByWeek, [&] {
              form.UseFilterCtrl->setChecked(true);
              form.UseFilterCtrlClick();
              form.FilterVar[0]->setItemIndex(1);
              form.FilterVal[0]->setText("8");
            }),
            2);
  EXPECT_EQ(form.Label1->text(), "Select Weeks");
  // No action is given, so whatever the checks find was kept from the run before.
  run(f.effortByWeek);
  EXPECT_TRUE(form.UseFilterCtrl->isChecked());
  EXPECT_EQ(form.FilterVar[0]->itemIndex(), 1);
  // The value is quoted in the formula even when it looks like a number.
  EXPECT_EQ(form.FormulaCtrl->text(), "Planned_Effort=\"8\"");
  EXPECT_EQ(form.fModel.projects, ReportObjectIds{f.alpha->getId()});
  EXPECT_EQ(form.fModel.accounts, ReportObjectIds{f.amy->getId()});
  // Another design clears the filter row, because its fields may differ, but the listed project
  // stays: it belongs to the window and not to the design.
  run(f.teamTodos);
  EXPECT_FALSE(form.UseFilterCtrl->isChecked());
  EXPECT_EQ(form.FilterVar[0]->itemIndex(), 0);
  EXPECT_TRUE(form.FilterVal[0]->text().isEmpty());
  EXPECT_EQ(form.fModel.projects, ReportObjectIds{f.alpha->getId()});
  // The organisation page is never shown.
  EXPECT_FALSE(form.TabSheet4->tabVisible());
}

// A run lists the project of its window while that window is open; once it
// has closed, a run is not narrowed to it. What the user added stays.
TEST_F(report_prepare, WhatAWindowListedLeavesWithTheWindowWhatTheUserAddedStays) {
  TReportPrepareForm& form = *ReportPrepareForm;
  // Both hooks capture these locals by reference, so assigning to them later changes what the next
  // run sees.
  TReportPrepareForm::ActiveObjects active{f.alpha, nullptr};
  ReportObjectIds open{f.alpha->getId()};
  form.ActiveWindowObjects = [&] { return active; };
  form.OpenWindowObjects = [&] { return open; };
  run(f.effortByWeek);
  EXPECT_EQ(form.fModel.projects, ReportObjectIds{f.alpha->getId()});

  // Beta's window comes forward, Alpha's stays open; the user adds cat.
  active = {f.beta, nullptr};
  // Alpha is no longer active but still open, so it stays in the list and beta is added after it.
  open = {f.alpha->getId(), f.beta->getId()};
  run(f.effortByWeek, [&] {
    // The add action works on the current page, so the accounts page must be in front before it is
    // called.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.PageControl1Change();
    // The selection dialog opens inside the add action, so its answer has to be registered first.
    whenShown(*SelectReportUsersForm, [&] {
      Ui::TListView* users = SelectReportUsersForm->UserLV;
      for (int r = 0; r < users->itemCount(); ++r)
        if (users->itemObject(r) == f.cat) users->setItemChecked(r, true);
    }, Ui::ModalResult::Ok);
    form.AddAction1Execute();
  });
  EXPECT_EQ(form.fModel.projects, (ReportObjectIds{f.alpha->getId(), f.beta->getId()}));
  EXPECT_EQ(form.fModel.accounts, ReportObjectIds{f.cat->getId()});

  // Every window closed: the run covers what its levels name.
  active = {};
  open = {};
  // Ok is needed here because the run parameters are read afterwards. With no window open, alpha
  // and beta both leave the list, while cat, added by hand, stays.
  ASSERT_EQ(run(f.effortByWeek, {}, Ui::ModalResult::Ok), 1);
  EXPECT_EQ(form.ProjLV->itemCount(), 0);
  PreparedRun prepared;
  form.fillRun(prepared);
  // The parameter points to an empty list and is not null, so it can be dereferenced even when no
  // project is listed.
  EXPECT_TRUE(prepared.params.manualProjects->empty());
  EXPECT_EQ(*prepared.params.manualAccounts, ReportObjectList{f.cat});
}

TEST_F(report_prepare, ADesignWithATimesheetFormulaIsStoredDaily) {
  IterReportDesign* d = newDesign();
  inBlock([&] {
    auto* column = new (storage.get()) IterReportDesignColumn();
    column->set(27, "Hours", 64, 0x02, 0, "#[16,1]");
    d->columns()->append(column);
  });
  run(d);
  // The frame is written to the design itself when the dialog opens, even though this run is
  // cancelled: the formula's timesheet field needs days.
  EXPECT_EQ(d->timeFrame(), 1);
  EXPECT_EQ(ReportPrepareForm->Label1->text(), "Select Days");
  EXPECT_TRUE(ReportPrepareForm->TabSheet3->tabVisible());
  EXPECT_EQ(ReportPrepareForm->reportColumns().size(), 1u);
}

TEST_F(report_filter_sort, ConditionsMakeTheFormulaXorIsWrittenOut) {
  TReportPrepareForm& form = *ReportPrepareForm;
  run(f.effortByWeek, [&] {
    form.UseFilterCtrl->setChecked(true);
    form.UseFilterCtrlClick();
    form.FilterVar[0]->setItemIndex(0);
    form.FilterVal[0]->setText("abc");
  });
  EXPECT_EQ(form.FormulaCtrl->text(), "Name=\"abc\"");
  // The third row takes no part below: the flag after the rows brings in the second condition, the
  // one after the first operator the third. An empty value still makes a condition, as in
  // Status<>"".
  const FilterCondition rows[3] = {{"Name", "=", "abc"}, {"Status", "<>", ""}, {"PBS", ">", "1"}};
  EXPECT_EQ(filterFormula(true, rows, true, "and", false, ""), "Name=\"abc\" and Status<>\"\"");
  // The xor is spelled out as "one or the other, and not both", with brackets around each
  // condition so that its parts keep together.
  EXPECT_EQ(filterFormula(true, rows, true, "xor", false, ""),
            "((Name=\"abc\") or (Status<>\"\")) and not ((Name=\"abc\") and (Status<>\"\"))");
  EXPECT_EQ(filterFormula(false, rows, false, "", false, ""), "");
  // The manual filter wins, trimmed.
  PreparedRun prepared;
  // With the manual flag on, the text replaces the formula from the rows instead of being joined
  // to it. Each header line ends with a CR LF, the last one too.
  fillRunParams(prepared, {}, {"Task effort", "March"}, "Name=\"abc\"", true, "  Name=\"x\" \n");
  EXPECT_EQ(prepared.params.filter, "Name=\"x\"");
  EXPECT_EQ(prepared.params.headerText, "Task effort\r\nMarch\r\n");
}

TEST_F(report_filter_sort, DropsAppendOrInsertAndDirectionsSurviveMoves) {
  // Only "b" is ascending, so a direction that stayed at its position instead of moving with its
  // item would show up.
  std::vector<SortItem> list = {{"a", 0, false}, {"b", 1, true}, {"c", 2, false}};
  struct Case {
    int from, to, ended;
    const char* order;
  };
  // The target is counted before the item is taken out. Moving "a" from 0 to 2 puts it in front of
  // "c", where it ends at 1; a target equal to the size, 3, appends it.
  const Case cases[] = {{0, 3, 2, "bca"}, {2, 0, 0, "cab"}, {0, 2, 1, "bac"}, {1, 1, 1, "abc"}};
  for (const Case& c : cases) {
    std::vector<SortItem> l = list;
    EXPECT_EQ(moveSortItem(l, c.from, c.to), c.ended);
    std::string order;
    for (const SortItem& s : l) order += s.caption;
    EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
    EXPECT_TRUE(std::find_if(l.begin(), l.end(), [](const SortItem& s) { return s.caption == "b"; })->ascending);
  }
  TReportPrepareForm& form = *ReportPrepareForm;
  run(f.effortByWeek);
  ASSERT_GE(form.reportColumns().size(), 3u);
  // A new sort column starts descending, so the single flip below makes it ascending.
  form.sortDrop(form.RepColsLV, 0, -1);  // an empty area: appended
  form.flipDirection(0);
  // Column 0 has left the report list, so row 1 there is now column 2; it goes in front of column
  // 0.
  form.sortDrop(form.RepColsLV, 1, 0);  // on the first item: first
  ASSERT_EQ(form.sortColumns().size(), 2u);
  EXPECT_EQ(form.sortColumns()[0].column, 2);
  EXPECT_EQ(form.sortColumns()[1].column, 0);
  EXPECT_TRUE(form.sortColumns()[1].ascending);
  form.SortColsLV->setSelectedIndex(1);
  // The removed column returns to the end of the report list, which is why the last row is
  // selected next. Adding it again brings back its ascending direction, so the direction is
  // remembered across the removal.
  form.SpeedButton2Click();
  form.RepColsLV->setSelectedIndex(static_cast<int>(form.reportColumns().size()) - 1);
  form.SpeedButton1Click();
  EXPECT_EQ(form.sortColumns().back().column, 0);
  EXPECT_TRUE(form.sortColumns().back().ascending);
}

// A click in the sort list selects its row; in the arrow zone, from the
// first column's width + 4 to 8 pixels on, it flips the row's direction.
TEST_F(report_filter_sort, AClickInTheArrowZoneFlipsTheDirection) {
  TReportPrepareForm& form = *ReportPrepareForm;
  // Row 0 is added twice on purpose: an added column leaves the report list, and the next one
  // moves up into its row.
  run(f.effortByWeek, [&] {
    form.RepColsLV->setSelectedIndex(0);
    form.SpeedButton1Click();
    form.RepColsLV->setSelectedIndex(0);
    form.SpeedButton1Click();
  });
  ASSERT_EQ(form.sortColumns().size(), 2u);
  auto* view = static_cast<QTreeView*>(form.SortColsLV->currentView());
  view->resize(300, 200);
  QWidget* viewport = view->viewport();
  // The zone is computed from the real column width, so the test does not depend on font or style.
  const int x0 = view->columnWidth(0) + 4;
  // The events go to the viewport, which is where an item view receives the mouse. They are sent
  // and not posted, so each click is fully handled before the checks that follow.
  const auto click = [&](int row, int x) {
    const int y = view->visualRect(view->model()->index(row, 0)).center().y();
    const QPoint at(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  };
  // The starting directions are kept, so the checks are about the change and not about a
  // particular default.
  const bool first = form.sortColumns()[0].ascending, second = form.sortColumns()[1].ascending;
  click(1, x0 + 4);
  EXPECT_EQ(form.SortColsLV->selectedIndex(), 1);
  EXPECT_EQ(form.sortColumns()[1].ascending, !second);
  EXPECT_EQ(form.sortColumns()[0].ascending, first);
  // A second flip brings the direction back to where it started.
  click(1, x0 + 8);  // the zone's last pixel
  EXPECT_EQ(form.sortColumns()[1].ascending, second);
  struct Miss {
    int x;
    const char* where;
  };
  // Row 1 is selected when the loop begins, so the first miss also shows that a click outside the
  // zone moves the selection. The offsets -1 and +9 are the nearest pixels on either side of the
  // zone.
  for (const Miss& m : {Miss{20, "on the caption"}, Miss{x0 - 1, "before the zone"}, Miss{x0 + 9, "after it"}}) {
    click(0, m.x);
    EXPECT_EQ(form.SortColsLV->selectedIndex(), 0) << m.where;
    EXPECT_EQ(form.sortColumns()[0].ascending, first) << m.where;
  }
}

}  // namespace prepare_tests

// The main window's table report commands over the fixture: a menu tag
// runs its design through the run dialog; a cancelled dialog shows
// nothing; the run parameters as the dialog had them; the custom design is
// made once.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "ReportParams.h"
#include "TableReportCommands.h"
#include "TableReportRun.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace report_commands_tests {

using namespace ReportDesignDialogs;

class mainwindow_report_commands : public DialogTest::DialogFixture {};

// Takes the place of the real viewer and only counts its calls, so a test can tell whether a
// report got as far as being shown.
class CountingViewer final : public TableReportViewer {
public:
  void showReport(TGanttPrintForm&, DBPageProperties*) override { ++shown; }
  int shown = 0;
};

TEST_F(mainwindow_report_commands, AnItemRunsTheDesignAtItsTagACancelShowsNothing) {
  // The tag is an index into the list of designs. The fixture has three, so 3 is the first tag
  // past the end; it and a negative tag give null.
  ASSERT_EQ(tableReportDesignAt(0), designs()->at(0));
  EXPECT_EQ(tableReportDesignAt(3), nullptr);
  EXPECT_EQ(tableReportDesignAt(-1), nullptr);
  CountingViewer viewer;
  // An answer is registered before each run, since each run shows the dialog once more.
  whenShown(*ReportPrepareForm, {}, Ui::ModalResult::Cancel);
  EXPECT_FALSE(prepareAndRunTableReport(tableReportDesignAt(0), viewer));
  EXPECT_EQ(viewer.shown, 0);
  whenShown(*ReportPrepareForm, {}, Ui::ModalResult::Ok);
  EXPECT_TRUE(prepareAndRunTableReport(tableReportDesignAt(0), viewer));
  EXPECT_EQ(viewer.shown, 1);
}

TEST_F(mainwindow_report_commands, TheRunParametersAreTheDialogs) {
  TReportPrepareForm& form = *ReportPrepareForm;
  form.ActiveWindowObjects = [this] { return TReportPrepareForm::ActiveObjects{f.beta, f.cat}; };
  // Alpha is listed before the dialog runs; the active window's beta is added behind it, which
  // gives the order checked below.
  form.fModel.projects = {f.alpha->getId()};
  whenShown(form, [&] {
    form.HeaderMemo->setPlainText("Task effort\nMarch");
    form.RightTBtn->setChecked(true);
    form.RepColsLV->setSelectedIndex(1);
    form.SpeedButton1Click();
    // One flip is enough for an ascending sort, as an added column starts out descending.
    form.flipDirection(0);
    form.UseFilterCtrl->setChecked(true);
    form.UseFilterCtrlClick();
    form.ManualFilterChB->setChecked(true);
    form.ManualFilterChBClick();
    // The blanks around the text must not reach the run's filter.
    form.ManualFilterEdit->setPlainText(" Name=\"Design\" ");
  }, Ui::ModalResult::Ok);
  ASSERT_EQ(form.execute(f.effortByWeek), 1);
  PreparedRun run;
  form.fillRun(run);
  const ReportParams& p = run.params;
  EXPECT_EQ(*p.manualProjects, (ReportObjectList{f.alpha, f.beta}));
  EXPECT_EQ(*p.manualAccounts, ReportObjectList{f.cat});
  EXPECT_TRUE(p.manualOrgStructs->empty());
  EXPECT_EQ(p.headerText, "Task effort\r\nMarch\r\n");
  // 2 stands for right alignment, chosen above with RightTBtn.
  EXPECT_EQ(p.headerAlignment, 2);
  ASSERT_EQ(p.sortColumns->size(), 1u);
  EXPECT_EQ((*p.sortColumns)[0].column, 1);
  EXPECT_EQ((*p.sortColumns)[0].ascending, 1);
  EXPECT_EQ(p.filter, "Name=\"Design\"");
  EXPECT_EQ(p.timeFrame, f.effortByWeek->timeFrame());
  EXPECT_NE(p.headerFont, nullptr);
}

TEST_F(mainwindow_report_commands, TheCustomTableReportDesignIsMadeOnce) {
  ASSERT_EQ(root->reportDesign(), nullptr);
  // The first call makes the design and the second must return the same pointer. It is not added
  // to the list of table designs, whose size stays 3, so the menu tags keep their meaning.
  IterReportDesign* first = customTableReportDesign(*root);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(customTableReportDesign(*root), first);
  EXPECT_EQ(designs()->size(), 3u);
}

}  // namespace report_commands_tests

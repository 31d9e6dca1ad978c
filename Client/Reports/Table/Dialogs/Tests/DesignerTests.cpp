// The table report designer: the model's level and column rules, and the
// form's OK (stored as designed, reopened alike), Cancel and failing save.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "Platform/_localefacts.h"
#include "SharedLists.h"

namespace designer_tests {

using namespace ReportDesignDialogs;
using DialogTest::level;
namespace I = ReportIterIndex;

// Exercises the report designer on two levels. Some tests work directly on a DesignerModel, to pin
// how levels bring and remove columns and how timesheet columns and the time frame depend on each
// other. The others drive NewReportDesignForm as a user would: fDesign is set before FormShow,
// which loads it, the level picker's answer is queued with whenShown before the action that opens
// it, and Button5Click stores the result. Edits stay in the form until then, so these tests read
// the design itself to see what was saved.
class report_designer : public DialogTest::DialogFixture {
protected:
  DesignerModel loaded(IterReportDesign& d) {
    DesignerModel m(reportFieldNamesOf(storage.get()));
    m.load(d, {});
    return m;
  }
  static int countKind(const std::vector<ColAtr>& list, IterRepAttrib kind) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [kind](const ColAtr& c) { return c.kind == kind; }));
  }
  // Gives the row of the first column of that kind, or -1 if there is none. The row is what
  // addAvailable expects, so it has to be looked up again after the list changes.
  static int rowOf(const std::vector<ColAtr>& list, IterRepAttrib kind) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].kind == kind) return static_cast<int>(i);
    return -1;
  }
  // Projects ▸ Tasks, as a user builds it.
  static LevelNode* projectsAndTasks(DesignerModel& m) {
    // A null parent makes the picked level the root. Later picks need an existing node as parent,
    // so this call has to come first.
    m.applyPicked(nullptr, {{level(I::AllProjectIter), true}});
    // The entries carry the picker's tick: tasks are added below the root, while the unticked
    // accounts level, which is not in the tree, adds nothing.
    return m.applyPicked(m.root.get(), {{level(I::TaskIter), true}, {level(I::AccountsByProjectIter), false}});
  }
};

TEST_F(report_designer, ANewDesignOpensWithTheDefaultsAnEmptyTreeAndOkDisabled) {
  IterReportDesign* d = newDesign();
  NewReportDesignForm->fDesign = d;
  NewReportDesignForm->FormShow();
  const DesignerModel& m = NewReportDesignForm->model();
  EXPECT_EQ(m.root, nullptr);
  EXPECT_EQ(NewReportDesignForm->fTree->topLevelItemCount(), 0);
  // With no root level there is nothing to store, so OK stays disabled until the first level is
  // picked.
  EXPECT_FALSE(NewReportDesignForm->Button5->isEnabled());
  EXPECT_TRUE(NewReportDesignForm->TotalColChB->isChecked());
  EXPECT_EQ(m.headerColor, 0xFFFFFF);
  EXPECT_EQ(m.totalColor, 0xFFFFFF);
  EXPECT_EQ(NewReportDesignForm->TimeFrameRG->itemIndex(), 0);
  EXPECT_EQ(NewReportDesignForm->ColLV->itemCount(), 0);
  EXPECT_EQ(NewReportDesignForm->ManagerCB->itemIndex(), 0);
  EXPECT_EQ(m.headerFont, PrintPlatform::current().defaultGuiFont());
}

TEST_F(report_designer, LevelsBringTheirFieldsOnceAndTakeThemAlongWhenTheyGo) {
  DesignerModel m(reportFieldNamesOf(storage.get()));
  m.applyPicked(nullptr, {{level(I::AllProjectIter), true}});
  // The project level puts one column straight into the selected list; its other fields wait in
  // the available list.
  ASSERT_EQ(m.columns.selected.size(), 1u);
  EXPECT_EQ(m.columns.selected[0].caption, "Name");
  EXPECT_EQ(m.columns.selected[0].width, 128);
  LevelNode* tasks = m.applyPicked(m.root.get(), {{level(I::TaskIter), true}});
  ASSERT_NE(tasks, nullptr);
  // Planned Effort is offered by both levels and listed once.
  EXPECT_EQ(countKind(m.columns.available, ReportAttrib::PlannedEffort), 1);
  // Takes the PBS row out of the available list into the selected one, so the removal below is
  // tested on a column the user has already chosen.
  m.columns.addAvailable(rowOf(m.columns.available, ReportAttrib::PBS));
  m.columns.addTimesheetValue(0);
  // Width is passed as text and the formula refers to fields by identifier. The column belongs to
  // no level, which is why it outlives the task level.
  m.columns.addCalculated("Left", "70", "Planned_Effort-Actual_Effort");
  // PBS is a task field: it goes with the level; the value and the calculated column stay.
  m.remove(tasks);
  EXPECT_EQ(countKind(m.columns.selected, ReportAttrib::PBS), 0);
  // The field must not fall back into the available list either, since no remaining level offers
  // it.
  EXPECT_EQ(countKind(m.columns.available, ReportAttrib::PBS), 0);
  EXPECT_EQ(countKind(m.columns.selected, ReportAttrib::TimesheetValue), 1);
  EXPECT_EQ(countKind(m.columns.selected, ReportAttrib::Calculated), 1);
  // One class is left, that of the root.
  EXPECT_EQ(m.classes().size(), 1u);
  // Unchecking a level in the picker removes it the same way.
  m.applyPicked(m.root.get(), {{level(I::TaskIter), true}});
  m.applyPicked(m.root.get(), {{level(I::TaskIter), false}});
  EXPECT_TRUE(m.root->children.empty());
  // Removing the root empties both lists and refills every timesheet value.
  m.remove(m.root.get());
  EXPECT_TRUE(m.columns.selected.empty());
  EXPECT_TRUE(m.columns.available.empty());
  // The value added above had left this list, so equal sizes show that it came back once its
  // column was gone.
  EXPECT_EQ(m.columns.values.size(), m.columns.names().timesheetValues.size());
  EXPECT_FALSE(m.canSave());
}

TEST_F(report_designer, TimesheetColumnsNeedATimeFrameAllClearsTotalsCalculatedColumnsStay) {
  DesignerModel m(reportFieldNamesOf(storage.get()));
  projectsAndTasks(m);
  ColumnsModel& c = m.columns;
  ASSERT_EQ(c.timeFrame(), tfNone);
  // Returns the new column's row in the selected list. The first timesheet column also turns the
  // frame from none to daily, because its values need a period to be split by.
  const int value = c.addTimesheetValue(0);
  EXPECT_EQ(c.timeFrame(), tfDaily);
  // chooseTimeFrame returns the frame in force after the call, so a refused choice shows as the
  // old frame coming back.
  EXPECT_EQ(c.chooseTimeFrame(tfNone), tfDaily);  // refused
  c.setTotal(value, true);
  EXPECT_EQ(c.chooseTimeFrame(tfAll), tfAll);
  // The total was set just before. Choosing the all frame clears it on the timesheet column.
  EXPECT_FALSE(c.selected[static_cast<std::size_t>(value)].total);
  EXPECT_TRUE(c.takeOut(value));
  // With the last timesheet column gone the frame falls back to none, even though it had been set
  // to all by hand.
  EXPECT_EQ(c.timeFrame(), tfNone);
  c.addCalculated("Left", "64", "Planned_Effort-Actual_Effort");
  // The calculated column was appended last, so size minus one is its row. takeOut answers false
  // and leaves it in place.
  EXPECT_FALSE(c.takeOut(static_cast<int>(c.selected.size()) - 1));
  EXPECT_EQ(c.selected.back().kind, ReportAttrib::Calculated);
  // The width must be a whole number: 64 passed above, while 6x throws instead of being cut to 6.
  EXPECT_THROW(c.addCalculated("Bad", "6x", "Planned_Effort"), Vexil::Exceptions::ExceptionBase);
}

TEST_F(report_designer, OkStoresTheDesignAndItReopensAlike) {
  IterReportDesign* d = newDesign();
  NewReportDesignForm->fDesign = d;
  NewReportDesignForm->FormShow();
  // Queued before the action runs, because the picker is modal and the action does not return
  // until the queued step has closed it. Entry 2 is the all projects level here, as the stored
  // root confirms below.
  whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(2, true); }, Ui::ModalResult::Ok);
  NewReportDesignForm->NodeSubItemsExecute();
  ASSERT_EQ(NewReportDesignForm->fTree->topLevelItemCount(), 1);
  EXPECT_TRUE(NewReportDesignForm->Button5->isEnabled());
  // The selected node is the parent for the next pick, so the root is selected before the picker
  // opens again.
  NewReportDesignForm->fTree->setCurrentItem(NewReportDesignForm->fTree->topLevelItem(0));
  // The picker now lists the levels allowed below projects, so the entry numbers differ from the
  // first time: entry 0 is tasks.
  whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(0, true); }, Ui::ModalResult::Ok);
  NewReportDesignForm->NodeSubItemsExecute();
  NewReportDesignForm->ValueLV->setSelectedIndex(0);
  NewReportDesignForm->AddTimesheetColActionExecute();
  NewReportDesignForm->TitleEdit->setText("Task effort");
  NewReportDesignForm->Button5Click();
  EXPECT_EQ(NewReportDesignForm->modalResult(), Ui::ModalResult::Ok);

  ASSERT_NE(d->rootNode(), nullptr);
  // Kept to compare after the second OK, which must reuse this node instead of making a new one.
  const std::uint32_t rootId = d->rootNode()->getId();
  EXPECT_EQ(d->rootNode()->iteratorIndex(), I::AllProjectIter);
  ASSERT_EQ(d->rootNode()->childCount(), 1u);
  EXPECT_EQ(d->rootNode()->childAt(0)->iteratorIndex(), I::TaskIter);
  // The first column came along with the project level, the second is the timesheet value added
  // above.
  ASSERT_EQ(d->columns()->size(), 2u);
  EXPECT_EQ(d->columns()->at(0)->kind(), 0);
  EXPECT_EQ(d->columns()->at(1)->kind(), 22);
  // No frame was clicked: adding the timesheet column switched it on. The stored number is also
  // the radio group's index when the design is reopened.
  EXPECT_EQ(d->timeFrame(), 1);
  EXPECT_EQ(std::string(d->title().c_str()), "Task effort");

  // Reopened alike; a second OK keeps the root node and replaces the rest.
  NewReportDesignForm->FormShow();
  EXPECT_EQ(NewReportDesignForm->fTree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(NewReportDesignForm->ColLV->itemCount(), 2);
  EXPECT_EQ(NewReportDesignForm->TimeFrameRG->itemIndex(), 1);
  NewReportDesignForm->Button5Click();
  EXPECT_EQ(d->rootNode()->getId(), rootId);
  EXPECT_EQ(d->rootNode()->childAt(0)->iteratorIndex(), I::TaskIter);
}

// A frame chosen for a design of plain fields is stored, reopens and still
// steers the run dialog's dates.
TEST_F(report_designer, AFrameChosenWithoutTimesheetColumnsIsKeptAndTheRunAlignsToIt) {
  IterReportDesign* d = newDesign();
  NewReportDesignForm->fDesign = d;
  NewReportDesignForm->FormShow();
  whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(2, true); }, Ui::ModalResult::Ok);
  NewReportDesignForm->NodeSubItemsExecute();
  NewReportDesignForm->TimeFrameRG->setItemIndex(tfWeekly);
  // The handler is called explicitly to carry the chosen index into the model.
  NewReportDesignForm->TimeFrameRGClick();
  NewReportDesignForm->Button5Click();
  ASSERT_EQ(NewReportDesignForm->modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(d->timeFrame(), tfWeekly);
  NewReportDesignForm->FormShow();
  EXPECT_EQ(NewReportDesignForm->TimeFrameRG->itemIndex(), tfWeekly);

  // Pins the first day of the week so that the expected Monday to Sunday span does not depend on
  // the machine's locale. It is set before execute, which aligns the dates, and given back
  // afterwards so later tests are unaffected.
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  // Cancelling is enough: the label and the pickers are filled when the dialog opens and keep
  // their values after it closes.
  whenShown(*ReportPrepareForm, {}, Ui::ModalResult::Cancel);
  ReportPrepareForm->execute(d);
  Vexil::Platforms::setFirstDayOfWeekOverride(-1);
  EXPECT_EQ(ReportPrepareForm->Label1->text(), "Select Weeks");
  EXPECT_EQ(ReportPrepareForm->StartPicker->dateTime().date().dayOfWeek(), Qt::Monday);
  EXPECT_EQ(ReportPrepareForm->EndPicker->dateTime().date().dayOfWeek(), Qt::Sunday);
}

TEST_F(report_designer, CancelLeavesTheDesignAsItWasAndAFailingSaveKeepsTheFormOpen) {
  IterReportDesign* d = f.effortByWeek;
  // Flattens the stored design into one string. Column ids are included, so columns replaced by
  // equal ones would show up as a change too.
  const auto dump = [&] {
    std::string s = std::string(d->title().c_str()) + "|" + std::to_string(d->timeFrame()) + "|";
    for (std::uint32_t i = 0; i < d->columns()->size(); ++i)
      s += std::to_string(d->columns()->at(i)->getId()) + ":" + d->columns()->at(i)->caption().c_str() + ",";
    return s + std::to_string(d->rootNode()->childCount());
  };
  const std::string before = dump();
  NewReportDesignForm->fDesign = d;
  NewReportDesignForm->FormShow();
  NewReportDesignForm->TitleEdit->setText("Changed");
  NewReportDesignForm->ColLV->setSelectedIndex(0);
  // Takes the column out of the form's list only; the design keeps it as long as OK is not
  // pressed.
  NewReportDesignForm->ColsOutActionExecute();
  NewReportDesignForm->RemoveTreeItemExecute();  // nothing selected: nothing happens
  EXPECT_EQ(dump(), before);

  // Replaces just the storing step, so Button5Click runs its normal path up to the save and then
  // meets the exception.
  struct FailingForm final : TNewReportDesignForm {
    void saveDesign(IterReportDesign&) override { throw Vexil::Exceptions::UserException("disk full"); }
  } failing;
  failing.fDesign = d;
  failing.FormShow();
  EXPECT_ANY_THROW(failing.Button5Click());
  // The result must not be set to Ok before the save has succeeded, otherwise the form would close
  // and the user's edits would be lost.
  EXPECT_NE(failing.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(dump(), before);
}

}  // namespace designer_tests

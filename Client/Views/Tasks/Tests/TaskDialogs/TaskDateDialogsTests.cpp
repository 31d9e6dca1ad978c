// The task date dialogs offscreen, reached as the state-change events ask
// for them, on one dated task.
#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "TaskActualDateForm.h"
#include "ProjectSideDialogs.h"
#include "TaskDateRules.h"
#include "TaskEdcForm.h"
#include "TaskStartEndSetForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "WorkingTime.h"

namespace TaskDialogsTest {
namespace {

using Vexil::DateTime::GDateTime;

// Makes the two date forms and one task planned from day0 at 08:00 to day0 + 2 at 17:00. The tests
// reach the rules directly or open the forms through askTaskDates, and they recognise planned
// dates by these odd hours, which a plain picked day, being midnight, cannot give.
class TaskDateDialogs : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    TaskActualDateForm = new TTaskActualDateForm;
    TaskStartEndSetForm = new TTaskStartEndSetForm;
    inBlock([&] {
      task = addTask(project("Apollo")->taskTreeRoot(), "Countdown");
      task->setPlannedDates(plannedStart, plannedEnd);
      task->recomputeSpan();
    });
  }
  void TearDown() override {
    delete TaskActualDateForm.data();
    delete TaskStartEndSetForm.data();
    SmallDialogsFixture::TearDown();
  }

  static constexpr int day0 = 739403;  // 2 June 2025, a Monday
  // The second part is milliseconds of the day: 8 * 3600000 is 08:00, and 17 * 3600000 below is
  // 17:00.
  const GDateTime plannedStart = GDateTime::fromParts(day0, 8 * 3600000);
  const GDateTime plannedEnd = GDateTime::fromParts(day0 + 2, 17 * 3600000);
  TaskTreeNode* task = nullptr;
};

TEST_F(TaskDateDialogs, PickedDaysAndTimes) {
  // An exact time counts 1 ms more; a plain day is its midnight.
  EXPECT_EQ(TaskDialogs::pickedDateTime({day0, true, 3600000}), GDateTime::fromParts(day0, 3600001));
  EXPECT_EQ(TaskDialogs::pickedDateTime({day0, false, 3600000}), GDateTime::fromParts(day0, 0));
  // The second argument selects start or end, and a true last argument puts the task's planned
  // date in place of the picked day. With false the pick counts: 60000 gives 60001.
  EXPECT_EQ(TaskDialogs::actualDateOf(task, true, {day0 + 5, false, 0}, true), plannedStart);
  EXPECT_EQ(TaskDialogs::actualDateOf(task, false, {day0 + 5, true, 0}, true), plannedEnd);
  EXPECT_EQ(TaskDialogs::actualDateOf(task, false, {day0 + 5, true, 60000}, false), GDateTime::fromParts(day0 + 5, 60001));
  // Start and end on one day without times: both midnight, refused.
  EXPECT_TRUE(TaskDialogs::startEndOf(task, {day0, false, 0}, {day0, false, 0}, false).refused);
  // The exact time 0 counts as 1 ms, so the end falls just after the start's midnight and the same
  // day is accepted.
  EXPECT_FALSE(TaskDialogs::startEndOf(task, {day0, false, 0}, {day0, true, 0}, false).refused);
  // The picks refused above pass here, since with the last argument true the planned dates are
  // taken in their place.
  const TaskDialogs::StartEndResult planned = TaskDialogs::startEndOf(task, {day0, false, 0}, {day0, false, 0}, true);
  EXPECT_FALSE(planned.refused);
  EXPECT_EQ(planned.start, plannedStart);
  EXPECT_EQ(planned.end, plannedEnd);
}

// One form serves both events, and the event code decides whether it asks for the start or the
// end. Its caption must be back to the bare prefix after each showing, or the second one would
// carry both suffixes.
TEST_F(TaskDateDialogs, TheActualDateCaptionCarriesOnlyThisShowingsSuffix) {
  std::vector<QString> captions;
  StateDateAnswer start;
  start.task = task;
  whenShown(TaskActualDateForm, [&] {
    captions.push_back(TaskActualDateForm->windowTitle());
    TaskActualDateForm->PlanTimeCB->click();
    TaskActualDateForm->OKBtn->click();
  });
  ASSERT_TRUE(askTaskDates(TaskTreeNodeExtra::evStart, &start));
  // The planned start comes back exactly, without the extra millisecond of a picked time.
  EXPECT_EQ(start.date, plannedStart);
  EXPECT_EQ(start.usePlannedDates, 1);

  StateDateAnswer end;
  end.task = task;
  whenShown(TaskActualDateForm, [&] {
    captions.push_back(TaskActualDateForm->windowTitle());
    picture(TaskActualDateForm, "task_actual_date.png");
    TaskActualDateForm->CancelBtn->click();
  });
  EXPECT_FALSE(askTaskDates(TaskTreeNodeExtra::evCloseActive, &end));
  EXPECT_EQ(captions, (std::vector<QString>{"Task Actual Start Date", "Task Actual End Date"}));
  EXPECT_EQ(TaskActualDateForm->windowTitle(), "Task Actual ");
}

TEST_F(TaskDateDialogs, StartAndEndOnOneDayAreRefusedAndThePlannedDatesWinOverThePickers) {
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  // The answer has to be ready before the form is shown, because the refusal raises its message
  // inside the OK click below.
  prompts.answerMessage(Ui::ModalResult::Ok);
  StateDatesAnswer answer;
  answer.task = task;
  bool stayedOpen = false;
  QString shownStart;
  whenShown(TaskStartEndSetForm, [&] {
    shownStart = TaskStartEndSetForm->StartDateDTP->date().toString(Qt::ISODate);
    TaskStartEndSetForm->EndDateDTP->setDate(TaskStartEndSetForm->StartDateDTP->date());
    TaskStartEndSetForm->OKBtn->click();
    // Read right after the click, while the showing still lasts: the refused OK must leave the
    // form open for another try.
    stayedOpen = TaskStartEndSetForm->isVisible();
    picture(TaskStartEndSetForm, "task_start_end.png");
    // The start moves to 11 June while the end stays on 2 June, so these picks are in the wrong
    // order. The second OK can succeed only because the planned dates are ticked.
    TaskStartEndSetForm->StartDateDTP->setDate(TaskStartEndSetForm->StartDateDTP->date().addDays(9));
    TaskStartEndSetForm->PlanTimeCB->click();
    TaskStartEndSetForm->OKBtn->click();
  });
  ASSERT_TRUE(askTaskDates(TaskTreeNodeExtra::evCloseInactive, &answer));
  EXPECT_EQ(shownStart, "2025-06-02");
  EXPECT_TRUE(stayedOpen);
  // One message for two OK clicks: the second raised none.
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, " Start time could not be later then End time. ");
  EXPECT_EQ(answer.start, plannedStart);
  EXPECT_EQ(answer.end, plannedEnd);
  EXPECT_EQ(answer.usePlannedDates, 1);
}

}  // namespace
}  // namespace TaskDialogsTest

namespace TaskDialogsTest {
namespace {

class SetTaskEdc : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    SetTaskEDCForm = new TSetTaskEDCForm;
  }
  void TearDown() override {
    delete SetTaskEDCForm.data();
    SmallDialogsFixture::TearDown();
  }
};

// Three showings of one form object: the first changes the day, the second the choice, and the
// third checks what the second left behind.
TEST_F(SetTaskEdc, TheChoiceAndThePickersVisibilityStayForTheNextShowing) {
  static constexpr int day0 = 739403;
  Views::EdcAnswer answer;
  answer.taskName = "Countdown";
  answer.edc = GDateTime::fromParts(day0, 17 * 3600000);
  whenShown(SetTaskEDCForm, [&] {
    SetTaskEDCForm->EDCPicker->setDate(SetTaskEDCForm->EDCPicker->date().addDays(3));
    SetTaskEDCForm->Button1->click();
  });
  ASSERT_TRUE(SetTaskEDCForm->ask(answer));
  EXPECT_EQ(answer.mode, 0);
  EXPECT_EQ(answer.edc, GDateTime::fromParts(day0 + 3, 17 * 3600000)) << "the day entered, the time kept";

  whenShown(SetTaskEDCForm, [&] {
    SetTaskEDCForm->TypeRG->setItemIndex(2);
    // The click handler is called directly, since the index is set from code here and the picker's
    // visibility has to follow the choice.
    SetTaskEDCForm->TypeRGClick();
    SetTaskEDCForm->Button1->click();
  });
  ASSERT_TRUE(SetTaskEDCForm->ask(answer));
  EXPECT_EQ(answer.mode, 2);

  // Both start with values the test does not expect, so a callback that never ran would fail the
  // checks.
  int shownIndex = -1;
  bool pickerShown = true;
  whenShown(SetTaskEDCForm, [&] {
    shownIndex = SetTaskEDCForm->TypeRG->itemIndex();
    // Has to be read while the form is up: a child widget of a closed window is never visible, so
    // a later check would pass for any choice.
    pickerShown = SetTaskEDCForm->EDCPicker->isVisible();
    picture(SetTaskEDCForm, "task_set_edc.png");
    SetTaskEDCForm->Button2->click();
  });
  EXPECT_FALSE(SetTaskEDCForm->ask(answer));
  EXPECT_EQ(shownIndex, 2);
  EXPECT_FALSE(pickerShown);
}

}  // namespace
}  // namespace TaskDialogsTest

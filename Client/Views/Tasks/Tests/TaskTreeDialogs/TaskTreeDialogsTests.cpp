// The small task-tree dialogs: the repeat-task checks as a table of
// entries, then the three forms offscreen (what each keeps or resets
// between showings).
#include <QDateTime>

#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "AssignMeForm.h"
#include "CreateRepeatTasksForm.h"
#include "DbProject.h"
#include "ProjectSideDialogs.h"
#include "RegeneratePBSForm.h"
#include "TaskTreeDialogRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace TaskTreeDialogsTest {
namespace {

using Vexil::DateTime::GDateTime;

class TaskTreeDialogs : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    inBlock([&] { plan = project("Apollo"); });
  }
  Project* plan = nullptr;
};

TEST_F(TaskTreeDialogs, RepeatTaskEntriesAreCheckedInTheDialogsOrder) {
  const std::string e209 = "Description Missing !", e210 = "Invalid Numeric !", e222 = "Invalid duration.";
  struct Case {
    const char* what;
    std::string name, duration, count;
    int kind;
    std::string hours, days, weeks;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"the name is trimmed", " Weekly ", "2h", "3", 0, "4", "1", "1", ""},
      {"no name", "  ", "x", "x", 0, "x", "x", "x", e209},
      {"count 0", "R", "1d", "0", 0, "1", "1", "1", e210},
      {"count -1", "R", "1d", "-1", 0, "1", "1", "1", e210},
      {"the chosen interval 0", "R", "1d", "2", 1, "1", "0", "1", e210},
      {"an unused interval 0", "R", "1d", "2", 1, "0", "1", "0", ""},
      {"an unused interval negative", "R", "1d", "2", 2, "-3", "1", "1", e210},
      {"weeks read first", "R", "1d", "y", 0, "1", "1", "x", "'x' is not a valid integer value"},
      {"a count that is no number", "R", "1d", "3 ", 0, "1", "1", "1", "'3 ' is not a valid integer value"},
      {"numbers before the duration", "R", "", "-2", 0, "1", "1", "1", e210},
      {"an empty duration", "R", "", "2", 0, "1", "1", "1", e222},
      {"a duration without a number", "R", "d", "2", 0, "1", "1", "1", e222},
  };
  for (const Case& c : cases) {
    TaskDialogs::RepeatTasksEntry entry{c.name, GDateTime::fromParts(739403, 13 * 3600000 + 45 * 60000), c.duration,
                                        c.count, c.kind, c.hours, c.days, c.weeks};
    Views::RepeatTasksAnswer answer;
    answer.project = plan;
    const TaskDialogs::RepeatTasksCheck check = TaskDialogs::checkRepeatTasks(entry, answer);
    EXPECT_EQ(check.accepted, c.error.empty()) << c.what;
    EXPECT_EQ(check.error, c.error) << c.what;
    EXPECT_EQ(check.start, GDateTime::fromParts(739403, 0)) << c.what << ": midnight of the picked day";
    if (!check.accepted) { EXPECT_EQ(answer.count, 0) << c.what << ": nothing answered"; }
  }
  // The accepted answer, in full.
  TaskDialogs::RepeatTasksEntry entry{" Weekly ", GDateTime::fromParts(739403, 5000), "2h", "3", 2, "4", "5", "6"};
  Views::RepeatTasksAnswer answer;
  answer.project = plan;
  ASSERT_TRUE(TaskDialogs::checkRepeatTasks(entry, answer).accepted);
  EXPECT_EQ(answer.name, "Weekly");
  EXPECT_EQ(answer.startDate, GDateTime::fromParts(739403, 0));
  EXPECT_EQ(answer.durationText, "2h");
  EXPECT_EQ(answer.count, 3);
  EXPECT_EQ(answer.intervalKind, 2);
  EXPECT_EQ(answer.hours, 4);
  EXPECT_EQ(answer.days, 5);
  EXPECT_EQ(answer.weeks, 6);
}

TEST_F(TaskTreeDialogs, ThePbsBoxIsClearedAtEveryShowing) {
  TRegeneratePBSForm form;
  bool tickedAtShow = true;
  QString name;
  form.RecursiveCB->setChecked(true);
  form.taskName = "Design";
  whenShown(&form, [&] {
    tickedAtShow = form.RecursiveCB->isChecked();
    name = form.NameLabel->text();
    form.RecursiveCB->setChecked(true);
    form.Button1->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
  EXPECT_FALSE(tickedAtShow);
  EXPECT_EQ(name, "Design");
  EXPECT_TRUE(form.RecursiveCB->isChecked()) << "the caller reads the tick after OK";

  whenShown(&form, [&] {
    tickedAtShow = form.RecursiveCB->isChecked();
    form.Button2->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Cancel);
  EXPECT_FALSE(tickedAtShow);
}

TEST_F(TaskTreeDialogs, TheRepeatFormKeepsItsNumbersStartsAtNowAndStaysOpenOnABadEntry) {
  TCreateRepeatTasksForm form;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Ok);
  Views::RepeatTasksAnswer answer;
  answer.project = plan;
  answer.durationText = "1d";
  QString duration;
  QDateTime shownStart;
  bool stayedOpen = false;
  const QDateTime before = QDateTime::currentDateTime();
  whenShown(&form, [&] {
    duration = form.DurEdit->text();
    shownStart = form.StartDateDTP->dateTime();
    form.NameEdit->setText("  Check ");
    form.NumberEdit->setText("0");
    form.OKBtn->click();
    stayedOpen = form.isVisible();
    form.NumberEdit->setText("3");
    form.IntervalRG->setItemIndex(1);
    form.DayEdit->setText("7");
    form.HourEdit->setText("5");
    form.OKBtn->click();
  });
  ASSERT_TRUE(form.ask(answer));
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_EQ(duration, "1d") << "the caller's preset";
  EXPECT_TRUE(shownStart.date() >= before.date() && shownStart.date() <= after.date());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "Invalid Numeric !");
  EXPECT_EQ(answer.name, "Check");
  EXPECT_EQ(answer.count, 3);
  EXPECT_EQ(answer.intervalKind, 1);
  EXPECT_EQ(answer.days, 7);
  EXPECT_EQ(answer.startDate.msOfDay(), 0);
  EXPECT_EQ(answer.startDate.dayNumber(), int(shownStart.date().toJulianDay() - 1721426));
  EXPECT_EQ(form.NameEdit->text(), "Check") << "written back trimmed";
  EXPECT_EQ(form.StartDateDTP->time(), QTime(0, 0)) << "written back at midnight";

  // The next showing: a new name and the hours chosen, the numbers kept.
  int kind = -1;
  QString name, count, days, hours;
  whenShown(&form, [&] {
    kind = form.IntervalRG->itemIndex();
    name = form.NameEdit->text();
    count = form.NumberEdit->text();
    days = form.DayEdit->text();
    hours = form.HourEdit->text();
    picture(&form, "create_repeat_tasks.png");
    form.Button2->click();
  });
  Views::RepeatTasksAnswer again;
  again.project = plan;
  again.durationText = "1d";
  EXPECT_FALSE(form.ask(again));
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(count, "3");
  EXPECT_EQ(days, "7");
  EXPECT_EQ(hours, "5");
  EXPECT_EQ(again.count, 0) << "a cancelled showing answers nothing";
}

TEST_F(TaskTreeDialogs, AssignMeKeepsEffortAndNotesAfterACancel) {
  TAssignMeForm form;
  whenShown(&form, [&] {
    form.EfortEdit->setText("2d");
    form.TodoMemo->setPlainText("ask Bob");
    form.SelectDatabaseCancelButton->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Cancel);
  QString effort, notes;
  whenShown(&form, [&] {
    effort = form.EfortEdit->text();
    notes = form.TodoMemo->toPlainText();
    form.OKButton->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
  EXPECT_EQ(effort, "2d");
  EXPECT_EQ(notes, "ask Bob");
}

}  // namespace
}  // namespace TaskTreeDialogsTest

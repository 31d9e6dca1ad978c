// The working time dialog over a working copy: the user's week order, the
// shown times, Working/NoWorking/Default, special days, refused times, and
// no copy left behind after OK or Cancel.
#include <QCalendarWidget>
#include <QListWidget>

#include "ChangeWorkingTimeForm.h"
#include "ProjectDialogsFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "WorkingTimeEditor.h"
#include "Platform/_localefacts.h"

namespace ProjectDialogsTest {
namespace {

using ProjectDialogs::WorkingTimeEditor;
using Vexil::DateTime::GDateTime;

// Checks the working time dialog, from the text of a single time up to whole sessions on a
// project's calendar. The fixture replaces `apply` with a lambda that counts its calls and either
// refuses or passes the working copy to changeWorkingTime inside a block. A session is queued with
// whenShown, then execute opens the dialog and tells whether the change was taken. The first day
// of the week is an override outside the fixture, so tests that depend on row positions set it
// themselves and TearDown puts it back.
TEST(WorkingTimeTexts, TimesShowAndParse) {
  EXPECT_EQ(WorkingTimeEditor::timeText(8 * 3600000 + 30 * 60000), "8:30");
  EXPECT_EQ(WorkingTimeEditor::timeText(13 * 3600000 + 5 * 60000), "13:05");
  EXPECT_EQ(WorkingTimeEditor::parseTime("13:05").value_or(-1), 13 * 3600000 + 5 * 60000);
  for (const char* bad : {"25:00", "8", "8:60", "x:10", "", "-1:00"})
    EXPECT_FALSE(WorkingTimeEditor::parseTime(bad)) << bad;
}

class WorkingTimeDialog : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    inBlock([&] { AppLogic::AccessRights::instance().setAccess(p, alice, AppLogic::AccessRights::oarWrite); });
    form = std::make_unique<TChangeWorkingTimeForm>();
    // The result decides what execute returns: with `refuse` set the call is still counted, but
    // the session ends as false and the project keeps its calendar.
    form->apply = [this](Project* project, WorkingTime* copy) {
      ++applied;
      if (refuse) return false;
      inBlock([&] { project->changeWorkingTime(*copy); });
      return true;
    };
  }
  void TearDown() override {
    form.reset();
    // The override would outlive this test and move the week rows of the next one.
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    ProjectDialogsFixture::TearDown();
  }
  // Setting text from code does not count as typing in a Qt line edit, so the modified flag is set
  // by hand before the exit handler runs. The object name tells the handler whether an end or a
  // start was left: "EndEdit1" gives true, "StartEdit1" false.
  void type(Ui::TEdit* edit, const char* text) {
    edit->setText(QString::fromUtf8(text));
    edit->setModified(true);
    form->TimeEditExit(edit, edit->objectName().startsWith("End"));
  }
  std::unique_ptr<TChangeWorkingTimeForm> form;
  int applied = 0;
  bool refuse = false;
};

TEST_F(WorkingTimeDialog, FirstListPositionFollowsTheLocaleWeek) {
  // Both rounds work on the same project, so the second one meets the half day stored by the
  // first.
  for (int first : {0, 6}) {  // Monday first, Sunday first
    Vexil::Platforms::setFirstDayOfWeekOverride(first);
    QString firstName, start1, end2, start3;
    int item = -1;
    whenShown(form.get(), [&] {
      firstName = form->ListBox1->item(0)->text();
      start1 = form->StartEdit1->text();
      end2 = form->EndEdit2->text();
      start3 = form->StartEdit3->text();
      item = form->MakeDatesRG->itemIndex();
      if (first == 0) picture(form.get(), "working_time_week.png");
      // Position 0 becomes a half day.
      type(form->EndEdit1, "11:30");
      form->OKBtn->click();
    });
    ASSERT_TRUE(form->execute(p));
    const int index = first == 0 ? 1 : 0;
    EXPECT_EQ(firstName, first == 0 ? "Monday" : "Sunday");
    if (first == 0) {
      EXPECT_EQ(start1, "8:00");
      EXPECT_EQ(end2, "17:00");
      EXPECT_EQ(start3, "") << "the empty third interval";
      EXPECT_EQ(item, 0);
    } else {
      EXPECT_EQ(start1, "") << "Sunday does not work";
      // Index 1 of the radio group is a day off, 0 a working day and 2 the default.
      EXPECT_EQ(item, 1);
    }
    const WorkingDay day = WorkingTime::defaultWeekDay(index);
    (void)day;
    Vexil::Platforms::setFirstDayOfWeekOverride(first);
    // In the Monday round position 0 ends at 11:30, which is 41400000 ms. In the Sunday round the
    // same call gives 0 although Monday keeps its 11:30: position 0 now means Sunday, and an end
    // typed without a start made no interval.
    EXPECT_EQ(p->workingTime()->getWeekDay(0).slot(0).endMs, first == 0 ? 11 * 3600000 + 30 * 60000 : 0)
        << "position 0 is week-day index " << index;
  }
}

TEST_F(WorkingTimeDialog, NoWorkingThenWorkingRestoresDefaultIntervals) {
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  inBlock([&] {
    // A single interval from 9:00 to 10:00 differs from the default day, so the restored default
    // cannot be mistaken for the stored day.
    WorkingDay odd = WorkingDay::defaultWorkingDay();
    odd.setSlot(0, 9 * 3600000, 10 * 3600000);
    odd.clearSlot(1);
    p->workingTime()->setWeekDay(1, odd);
  });
  QString start1, end2;
  whenShown(form.get(), [&] {
    form->ListBox1->setCurrentRow(1);
    // The way to a day off and back must fill in the default intervals, not bring back 9:00 to
    // 10:00. The handler is called after each change of the index.
    form->MakeDatesRG->setItemIndex(1);
    form->MakeDatesRGClick();
    form->MakeDatesRG->setItemIndex(0);
    form->MakeDatesRGClick();
    start1 = form->StartEdit1->text();
    end2 = form->EndEdit2->text();
    type(form->StartEdit1, "25:00");  // no time: the text comes back
    type(form->EndEdit1, "7:00");     // before its start: refused alike
    form->OKBtn->click();
  });
  ASSERT_TRUE(form->execute(p));
  EXPECT_EQ(start1, "8:00");
  EXPECT_EQ(end2, "17:00");
  const WorkingDay tuesday = p->workingTime()->getWeekDay(1);
  EXPECT_TRUE(tuesday.isWorking());
  // The two refused entries left no trace: the first interval is still 8:00 to 12:00.
  EXPECT_EQ(tuesday.slot(0).startMs, 8 * 3600000);
  EXPECT_EQ(tuesday.slot(0).endMs, 12 * 3600000);
  EXPECT_EQ(tuesday.slot(1).endMs, 17 * 3600000);
}

TEST_F(WorkingTimeDialog, SpecialDaysTakeTypedTimesAndDefaultRemovesThem) {
  const GDateTime saturday(2026, 5, 16);
  QString afterDefault;
  whenShown(form.get(), [&] {
    // The radio group serves both the week list and the calendar, so the calendar page has to be
    // current before it is used for a date.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->MonthCalendar2->setSelectedDate(QDate(2026, 5, 16));
    form->MakeDatesRG->setItemIndex(0);
    form->MakeDatesRGClick();
    // The start is typed while the end is still empty, and must be kept until the end follows.
    type(form->StartEdit3, "18:00");
    type(form->EndEdit3, "19:15");
    form->OKBtn->click();
  });
  ASSERT_TRUE(form->execute(p));
  ASSERT_EQ(p->workingTime()->specialDayCount(), 1u);
  const WorkingDay special = p->workingTime()->getDay(saturday.dayNumber());
  EXPECT_TRUE(special.isSpecial());
  EXPECT_EQ(special.slot(2).startMs, 18 * 3600000);
  EXPECT_EQ(special.slot(2).endMs, 19 * 3600000 + 15 * 60000);

  whenShown(form.get(), [&] {
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    // QCalendarWidget signals only a real change of date. Going to the 17th first makes sure that
    // choosing the 16th is one.
    form->MonthCalendar2->setSelectedDate(QDate(2026, 5, 17));
    form->MonthCalendar2->setSelectedDate(QDate(2026, 5, 16));
    form->MakeDatesRG->setItemIndex(2);
    form->MakeDatesRGClick();
    afterDefault = form->StartEdit1->text();
    form->OKBtn->click();
  });
  ASSERT_TRUE(form->execute(p));
  EXPECT_EQ(p->workingTime()->specialDayCount(), 0u);
  EXPECT_EQ(afterDefault, "") << "the Saturday follows its week day again";
}

TEST_F(WorkingTimeDialog, CancelAndRefusalLeaveTheCalendarAndNoCopy) {
  // The commit comes first, so that the count is taken from a settled storage and a leftover
  // working copy would show as a difference.
  storage->commit();
  const std::uint32_t before = objectCount();
  whenShown(form.get(), [&] {
    form->MakeDatesRG->setItemIndex(1);
    form->MakeDatesRGClick();
    form->CancelBtn->click();
  });
  EXPECT_FALSE(form->execute(p));
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(objectCount(), before);
  // No week override is set here. In a week that starts on Sunday position 0 is a day off and
  // Monday stands at position 1, so either may be the working one.
  EXPECT_TRUE(p->workingTime()->getWeekDay(0).isWorking() || p->workingTime()->getWeekDay(1).isWorking());

  refuse = true;  // the planning logic met an approved task
  // The day is held by value, so it can be compared after the refused session. 11 May 2026 is a
  // Monday.
  const WorkingDay monday = p->workingTime()->getDay(GDateTime(2026, 5, 11).dayNumber());
  whenShown(form.get(), [&] {
    form->MakeDatesRG->setItemIndex(1);
    form->MakeDatesRGClick();
    form->OKBtn->click();
  });
  EXPECT_FALSE(form->execute(p));
  // This time OK did reach `apply`; the count stood at 0 after Cancel.
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(objectCount(), before);
  EXPECT_TRUE(p->workingTime()->getDay(GDateTime(2026, 5, 11).dayNumber()) == monday);
}

TEST_F(WorkingTimeDialog, WithoutWriteAccessOkIsDisabled) {
  // Carol holds no right on a project of the server.
  Account* other = nullptr;
  inBlock([&] {
    other = person("carol", "Carol Clerk");
    p->setOnServer();
  });
  ASSERT_FALSE(other->isSystemAdministrator());
  AppLogic::AccessRights::instance().setAccount(other);
  // Each flag starts opposite to its expected value, so a body that never ran would fail the
  // checks.
  bool ok = true, edit = true, list = false;
  whenShown(form.get(), [&] {
    ok = form->OKBtn->isEnabled();
    edit = form->StartEdit1->isEnabled();
    list = form->ListBox1->isEnabled();
    form->CancelBtn->click();
  });
  EXPECT_FALSE(form->execute(p));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(edit);
  // The week list stays usable, so the calendar can still be read without the right to change it.
  EXPECT_TRUE(list);
}

}  // namespace
}  // namespace ProjectDialogsTest

// The task information dialog: its date rules headless, the form offscreen
// on a profile with a project of three tasks.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QStandardItemModel>
#include <QTimer>

#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "AccessRights.h"
#include "AppMessages.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTimesheet.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DurationTexts.h"
#include "IconsEditor.h"
#include "OtherUserConnectForm.h"
#include "ProgramEditDialogs.h"
#include "TaskInfoRules.h"
#include "TaskInformationForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"

#include <cstring>

namespace TaskDialogsTest {
namespace {

using Vexil::DateTime::GDateTime;

class TaskInformation : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    TaskInformationForm = new TTaskInformationForm;
    inBlock([&] {
      plan = project("Apollo");
      parent = addTask(plan->taskTreeRoot(), "Launch");
      first = addTask(parent, "Countdown");
      second = addTask(parent, "Ignition");
      // Monday 2 June 2025 for two days.
      start = GDateTime::fromParts(day0 + 0, 0);
      first->setPlannedDates(start, GDateTime::fromParts(day0 + 1, 86399999));
      first->recomputeSpan();
      // The summary spans its subtasks: undated (day 0) it would lie before
      // any project start, and every plan change would ask to widen it.
      parent->setPlannedDates(start, GDateTime::fromParts(day0 + 1, 86399999));
      parent->recomputeSpan();
    });
  }
  void TearDown() override {
    delete TaskInformationForm.data();
    SmallDialogsFixture::TearDown();
  }
  void setBehaviour(std::uint8_t flags) {
    inBlock([&] { root->profileOptions()->setBehaviourFlags(flags); });
  }
  // Runs `body` once the dialog shows.
  void whenOpen(std::function<void()> body) { whenShown(TaskInformationForm, std::move(body)); }

  static constexpr int day0 = 739403;  // 2 June 2025, a Monday
  Project* plan = nullptr;
  TaskTreeNode* parent = nullptr;
  TaskTreeNode* first = nullptr;
  TaskTreeNode* second = nullptr;
  GDateTime start;
};

TEST_F(TaskInformation, AFinishPickMovesTheStartOrTheDurationByTheAutoDurationBox) {
  TaskDialogs::DateEdit edit{first->plannedStart(), first->plannedEnd()};
  // Without automatic duration the start follows a later finish (two
  // working days kept) and the stored start stays.
  TaskDialogs::DatePickResult r = TaskDialogs::pickDate(first, edit, false, day0 + 4, false, "2d");
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.finishDay, day0 + 4);
  EXPECT_EQ(r.startDay, day0 + 3);
  EXPECT_EQ(edit.workStart, first->plannedStart());
  EXPECT_FALSE(r.durationChanged);

  // With it the start stays and the duration follows.
  edit = {first->plannedStart(), first->plannedEnd()};
  r = TaskDialogs::pickDate(first, edit, false, day0 + 4, true, "2d");
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.startDay, day0);
  EXPECT_EQ(edit.workEnd, TaskDialogs::dayEndOf(day0 + 4));
  EXPECT_TRUE(r.durationChanged);
  EXPECT_EQ(r.duration, AppLogic::formatTaskDuration(first, edit.workStart, edit.workEnd));

  // A finish before the start is refused and the pickers keep the stored dates.
  const TaskDialogs::DateEdit before = edit;
  r = TaskDialogs::pickDate(first, edit, false, day0 - 1, true, "2d");
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(edit.workEnd, before.workEnd);
  EXPECT_EQ(r.finishDay, day0 + 4);
  // A start on the finish day is still earlier than the finish's last ms.
  r = TaskDialogs::pickDate(first, edit, true, day0 + 4, true, "2d");
  EXPECT_FALSE(r.refused);
  r = TaskDialogs::pickDate(first, edit, true, day0 + 5, true, "2d");
  EXPECT_TRUE(r.refused);
}

TEST_F(TaskInformation, TheFormRefusesAStartAfterTheFinishWithMessage101) {
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Ok);
  QString shownStart;
  whenOpen([&] {
    TaskInformationForm->AutoDurChB->setChecked(true);
    TaskInformationForm->StartDateDTP->setDate(TaskInformationForm->StartDateDTP->date().addDays(10));
    shownStart = TaskInformationForm->StartDateDTP->date().toString(Qt::ISODate);
    TaskInformationForm->CancelBtn->click();
  });
  EXPECT_EQ(TaskInformationForm->execute(first, false, true), Ui::ModalResult::Cancel);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, " Start time could not be later then End time. ");
  EXPECT_EQ(shownStart, "2025-06-02") << "the picker went back";
}

TEST_F(TaskInformation, ANewTaskWithoutTheDialogIsNamedAfterItsParentsSubtaskCount) {
  // Bit 3: the project-range question is answered "Yes to All" unasked.
  // Nothing is asked: the project's range holds the new task's day.
  setBehaviour(0);
  TaskTreeNode* added = nullptr;
  inBlock([&] {
    added = addTask(parent, "");
    plan->options()->setStartDate(GDateTime::fromParts(day0 - 7, 0));
    plan->options()->setFinishDate(GDateTime::fromParts(day0 + 30, 0));
  });
  TaskInformationForm->defaultStart = start;
  TaskInformationForm->defaultEnd = GDateTime::fromParts(day0, 86399999);
  EXPECT_EQ(TaskInformationForm->execute(added, true, true), Ui::ModalResult::Ok);
  EXPECT_FALSE(TaskInformationForm->isVisible());
  EXPECT_EQ(forms.warnings, 0);
  EXPECT_STREQ(added->name().c_str(), "SubTask 3");
  EXPECT_EQ(added->plannedStart().dayNumber(), day0);
}

TEST_F(TaskInformation, ANewTaskBeforeTheProjectStartAsksToWidenTheProject) {
  setBehaviour(0);
  TaskTreeNode* added = nullptr;
  inBlock([&] {
    added = addTask(parent, "");
    plan->options()->setStartDate(GDateTime::fromParts(day0 + 7, 0));
    plan->options()->setFinishDate(GDateTime::fromParts(day0 + 30, 0));
  });
  TaskInformationForm->defaultStart = start;
  TaskInformationForm->defaultEnd = GDateTime::fromParts(day0, 86399999);
  // The fixture has no warning form: the question is answered Cancel.
  EXPECT_THROW(TaskInformationForm->execute(added, true, true), UserAbort);
  EXPECT_EQ(forms.warnings, 1);
  // Bit 3 answers it "Yes to All" unasked, and the project starts earlier.
  setBehaviour(0x08);
  EXPECT_EQ(TaskInformationForm->execute(added, true, true), Ui::ModalResult::Ok);
  EXPECT_EQ(forms.warnings, 1);
  EXPECT_EQ(plan->options()->startDate().dayNumber(), day0);
}

TEST_F(TaskInformation, OkWritesTheEditedNameAndAnUntouchedDialogAnswersCancel) {
  setBehaviour(0);
  ProgramEditDialogs dialogs;
  Views::TaskInformationDialog& dialog = dialogs.taskInformation();
  ASSERT_EQ(&dialog, static_cast<Views::TaskInformationDialog*>(TaskInformationForm.data()));
  QString name, parentPbs;
  whenOpen([&] {
    name = TaskInformationForm->NameEdit->text();
    parentPbs = TaskInformationForm->ParentPbsCtrl->caption();
    TaskInformationForm->NameEdit->setText(QStringLiteral("  Final countdown "));
    TaskInformationForm->NotesMemo->setPlainText(QStringLiteral("T minus ten"));
    picture(TaskInformationForm, "task_information.png");
    TaskInformationForm->OKBtn->click();
  });
  dialog.selectFirstPage();
  ASSERT_EQ(dialog.show(first, false, true), Ui::ModalResult::Ok);
  EXPECT_EQ(name, "Countdown");
  EXPECT_STREQ(first->name().c_str(), "Final countdown");
  EXPECT_STREQ(first->notes().c_str(), "T minus ten");
  EXPECT_EQ(first->plannedStart().dayNumber(), day0) << "dates untouched";

  whenOpen([&] { TaskInformationForm->OKBtn->click(); });
  EXPECT_EQ(dialog.show(first, false, true), Ui::ModalResult::Cancel) << "nothing edited";

  // An empty name stays open with message 100.
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Ok);
  bool stayedOpen = false;
  whenOpen([&] {
    TaskInformationForm->NameEdit->setText(QStringLiteral("   "));
    TaskInformationForm->OKBtn->click();
    QTimer::singleShot(0, TaskInformationForm, [&] {
      stayedOpen = TaskInformationForm->isVisible();
      TaskInformationForm->CancelBtn->click();
    });
  });
  EXPECT_EQ(dialog.show(first, false, true), Ui::ModalResult::Cancel);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, " Task name missing.");
  EXPECT_STREQ(first->name().c_str(), "Final countdown");
}

// A change refused because another account holds the task keeps the
// dialog open with what was typed; the notice names the task as the dialog
// shows it. Cancel then leaves the task as it was.
TEST_F(TaskInformation, AChangeRefusedByTheHolderKeepsTheDialogOpenWithTheTypedText) {
  inBlock([&] {
    if (first->isCheckedOutByCurrentAccount())
      Vexil::Sync::SyncClientGroupMngr::instance().checkoutableStateChange(first,
                                                                          Vexil::Sync::CHECKOUT_STATE_CHECKED_IN);
    auto* bytes = reinterpret_cast<std::uint8_t*>(static_cast<Vexil::Sync::SyncCheckoutable*>(first));
    bytes[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 1;
    const std::uint32_t holder = bob->getId();
    std::memcpy(bytes + Vexil::Sync::SyncCheckoutableLayout::owner, &holder, 4);
  });
  ASSERT_TRUE(first->isCheckedOut());
  ASSERT_FALSE(first->isCheckedOutByCurrentAccount());
  OtherUserConnectForm = new TOtherUserConnectForm;
  ProgramEditDialogs dialogs;
  Views::TaskInformationDialog& dialog = dialogs.taskInformation();
  QString notice, typedAfter;
  bool stayedOpen = false;
  whenOpen([&] {
    TaskInformationForm->NameEdit->setText(QStringLiteral("Countdown, revised"));
    TaskInformationForm->NotesMemo->setPlainText(QStringLiteral("T minus ten"));
    whenShown(OtherUserConnectForm, [&] {
      notice = OtherUserConnectForm->TaskLabel->text();
      picture(OtherUserConnectForm, "task_information_held.png");
      OtherUserConnectForm->Button1->click();
    });
    TaskInformationForm->OKBtn->click();
    QTimer::singleShot(0, TaskInformationForm, [&] {
      stayedOpen = TaskInformationForm->isVisible();
      typedAfter = TaskInformationForm->NameEdit->text() + "|" + TaskInformationForm->NotesMemo->toPlainText();
      TaskInformationForm->CancelBtn->click();
    });
  });
  EXPECT_EQ(dialog.show(first, false, true), Ui::ModalResult::Cancel);
  delete OtherUserConnectForm.data();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(typedAfter, "Countdown, revised|T minus ten");
  EXPECT_EQ(notice, "Task \"Countdown, revised\" is Checked out by user \"bob\".");
  EXPECT_STREQ(first->name().c_str(), "Countdown");
  EXPECT_STREQ(first->notes().c_str(), "");
}

TEST_F(TaskInformation, ARemovedManagerKeepsNoRightOnTheTask) {
  AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
  inBlock([&] { rights.setAccess(first, bob, AppLogic::AccessRights::oarWrite); });
  ASSERT_EQ(rights.getAccessListCount(first), 1u);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Yes);
  int listed = 0;
  whenOpen([&] {
    listed = TaskInformationForm->ManagerLV->itemCount();
    TaskInformationForm->ManagerLV->setSelectedIndex(0);
    TaskInformationForm->RemoveButton->click();
    TaskInformationForm->OKBtn->click();
  });
  TaskInformationForm->execute(first, false, true);
  EXPECT_EQ(listed, 1);
  ASSERT_FALSE(prompts.asked().empty());
  EXPECT_NE(prompts.asked()[0].text.find("bob"), std::string::npos);
  EXPECT_EQ(rights.getAccessListCount(first), 0u) << "no fall-back to right 3";
}

// A colour panel's double click does what its button does, only while the
// button is enabled; the managers list shows each account's picture.
TEST_F(TaskInformation, ColourPanelsAnswerDoubleClicksAndManagersShowTheirPictures) {
  TIconsEdit icons;
  IconsEdit = &icons;
  inBlock([&] {
    auto* team = new (storage.get()) AccountGroup(directory(), "Team");
    directory()->addGroup(team);
    bob->addGroup(team);
    AppLogic::AccessRights::instance().setAccess(first, bob, AppLogic::AccessRights::oarWrite);
  });
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerColor(Ui::Color(0x0000FF));
  prompts.answerColor(Ui::Color(0x00FF00));
  bool withIcon = false;
  std::size_t askedWhileOff = 0;
  whenOpen([&] {
    TTaskInformationForm& form = *TaskInformationForm;
    withIcon = form.ManagerLV->itemCount() == 1 && !form.ManagerLV->model()->item(0, 0)->icon().isNull();
    form.AttrCB->setChecked(false);
    form.AttrCBClick();
    QTest::mouseDClick(form.FcolPanel, Qt::LeftButton);
    askedWhileOff = prompts.asked().size();
    form.AttrCB->setChecked(true);
    form.AttrCBClick();
    QTest::mouseDClick(form.FcolPanel, Qt::LeftButton);
    QTest::mouseDClick(form.ColorPanel, Qt::LeftButton);
    form.CancelBtn->click();
  });
  TaskInformationForm->execute(first, false, true);
  IconsEdit = nullptr;
  EXPECT_TRUE(withIcon);
  EXPECT_EQ(askedWhileOff, 0u) << "the buttons are disabled without a special format";
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[0].kind, Ui::ScriptedPrompts::Kind::Color);
  EXPECT_EQ(prompts.asked()[1].kind, Ui::ScriptedPrompts::Kind::Color);
}

class TaskInformation_built_ahead_faults : public TaskInformation {};

// The typed estimate is a duration (message 222) and a special font size a
// whole number (message 2), clamped to the spinner's 0 to 200: a text the
// lenient readings stored as 0, negative or wrapped is refused first, and
// the dialog stays open with nothing written.
TEST_F(TaskInformation_built_ahead_faults, TypedEstimateAndFontSizeAreCheckedBeforeAnything) {
  setBehaviour(0);
  inBlock([&] { first->setEstimatedEffort(DurationValue(Vexil::DateTime::GTimeDuration::hours(16), duDays)); });
  const struct {
    const char* estimate;
    const char* fontSize;  // null: no special format
    int message;           // 0: stored
    std::int64_t storedMs;
    int storedSize;
  } cases[] = {
      {"abc", nullptr, 222, 0, 0},
      {"-1d", nullptr, 222, 0, 0},
      {"-99999999999999999999h", nullptr, 222, 0, 0},
      {"2", "big", 2, 0, 0},
      {"5h", "5000", 0, 5 * 3600000LL, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.estimate);
    Ui::ScriptedPrompts prompts;
    Ui::ScopedPrompts scoped(prompts);
    if (c.message) prompts.answerMessage(Ui::ModalResult::Ok);
    const DurationValue before = first->estimatedEffort();
    bool stayedOpen = false;
    whenOpen([&] {
      TaskInformationForm->EstimEdit->setText(QString::fromUtf8(c.estimate));
      if (c.fontSize) {
        TaskInformationForm->AttrCB->click();
        TaskInformationForm->sizeEdit->setText(QString::fromUtf8(c.fontSize));
      }
      TaskInformationForm->OKBtn->click();
      stayedOpen = TaskInformationForm->isVisible();
      if (stayedOpen) TaskInformationForm->CancelBtn->click();
    });
    const Ui::ModalResult result = TaskInformationForm->execute(first, false, true);
    if (!c.message) {
      EXPECT_EQ(result, Ui::ModalResult::Ok);
      EXPECT_EQ(first->estimatedEffort().getDuration().toMilliseconds(), c.storedMs);
      TaskAttribute attribute;
      ASSERT_TRUE(plan->taskAttributes()->findAttribute(first, attribute));
      EXPECT_EQ(attribute.fontSize, c.storedSize);
      continue;
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, c.message == 222 ? AppLogic::appMessage(222)
                                                         : AppLogic::appMessage(2, {c.fontSize}));
    EXPECT_EQ(first->estimatedEffort(), before);
  }
}

// A subtask added without the dialog is saved with its own estimate, not
// with what the box kept from the dialog's last showing.
TEST_F(TaskInformation_built_ahead_faults, ANewTaskWithoutTheDialogTakesItsOwnEstimate) {
  setBehaviour(0x08);
  inBlock([&] { first->setEstimatedEffort(DurationValue(Vexil::DateTime::GTimeDuration::hours(40), duDays)); });
  whenOpen([&] { TaskInformationForm->CancelBtn->click(); });
  TaskInformationForm->execute(first, false, true);
  ASSERT_EQ(TaskInformationForm->EstimEdit->text().toStdString(), "5d");
  TaskTreeNode* added = nullptr;
  inBlock([&] { added = addTask(parent, ""); });
  TaskInformationForm->defaultStart = start;
  TaskInformationForm->defaultEnd = GDateTime::fromParts(day0, 86399999);
  ASSERT_EQ(TaskInformationForm->execute(added, true, true), Ui::ModalResult::Ok);
  EXPECT_EQ(added->estimatedEffort().getDuration().toMilliseconds(), 0);
}

// A typed start that is no date ("99/99/9999 garbage") is refused with a
// message when the field is left, and the task keeps its start; the field
// once bent it into another day without a word.
TEST_F(TaskInformation_built_ahead_faults, AStartTypedAsNoDateIsRefusedAndTheOldDateKept) {
  setBehaviour(0);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Ok);
  QString shownAfter;
  whenOpen([&] {
    Ui::TDateTimePicker* picker = TaskInformationForm->StartDateDTP;
    picker->setFocus();
    QApplication::processEvents();
    picker->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(picker, QStringLiteral("99/99/9999 garbage"));
    TaskInformationForm->NameEdit->setFocus();
    QApplication::processEvents();
    shownAfter = picker->date().toString(Qt::ISODate);
    TaskInformationForm->NameEdit->setText(QStringLiteral("Countdown again"));
    TaskInformationForm->OKBtn->click();
  });
  ASSERT_EQ(TaskInformationForm->execute(first, false, true), Ui::ModalResult::Ok);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "'99/99/9999 garbage' is not a valid date");
  EXPECT_EQ(shownAfter, "2025-06-02");
  EXPECT_EQ(first->plannedStart().dayNumber(), day0);
  EXPECT_STREQ(first->name().c_str(), "Countdown again");
}

// A start typed as no date and OK clicked (or Return pressed) while the
// field still has the focus: the message, then the dialog stays open with
// the field as it was, so the user can put the date right; it once closed
// with the old date after the message.
TEST_F(TaskInformation_built_ahead_faults, ARefusedStartLeavesTheDialogOpen) {
  setBehaviour(0);
  for (const bool byReturn : {false, true}) {
    SCOPED_TRACE(byReturn);
    Ui::ScriptedPrompts prompts;
    Ui::ScopedPrompts scoped(prompts);
    prompts.answerMessage(Ui::ModalResult::Ok);
    bool openAfter = false;
    QString shownAfter;
    whenOpen([&] {
      Ui::TDateTimePicker* picker = TaskInformationForm->StartDateDTP;
      picker->setFocus();
      QApplication::processEvents();
      picker->findChild<QLineEdit*>()->selectAll();
      QTest::keyClicks(picker, QStringLiteral("4 Jan 2027bage Dec 2026"));
      if (byReturn) QTest::keyClick(picker, Qt::Key_Return);
      else TaskInformationForm->OKBtn->click();
      QApplication::processEvents();
      openAfter = TaskInformationForm->isVisible();
      shownAfter = picker->date().toString(Qt::ISODate);
      TaskInformationForm->CancelBtn->click();
    });
    EXPECT_EQ(TaskInformationForm->execute(first, false, true), Ui::ModalResult::Cancel);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "'4 Jan 2027bage Dec 2026' is not a valid date");
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(shownAfter, "2025-06-02");
    EXPECT_EQ(first->plannedStart().dayNumber(), day0);
  }
}

}  // namespace
}  // namespace TaskDialogsTest

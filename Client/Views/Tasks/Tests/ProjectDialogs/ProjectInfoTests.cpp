// The project information dialog: durations shown and stored, state models
// chosen once and frozen only with a whole OK, the public group, managers and
// the default view copy that never outlives the dialog.
#include <QDate>

#include "AppMessages.h"
#include "ProjectDialogsFixture.h"
#include "ProjectInfoForm.h"
#include "ProjectInfoRules.h"
#include "ProjectViewEditRules.h"
#include "ProjectViewEditForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace ProjectDialogsTest {
namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using ProjectDialogs::hoursMinutesOf;

// Checks the project information dialog from its arithmetic up to what it stores. The first tests
// call the duration rules directly. The others open the form on the fixture's project, fill in or
// read its controls from a body queued with whenShown, and compare the project, its options, its
// models and its access list after execute or executeNew returns. A refused OK leaves the form
// open, so such bodies end by clicking Cancel; without that the modal call would not return.
TEST(ProjectInfoRules, DurationsShowAsHoursAndMinutes) {
  const struct {
    GTimeDuration stored;
    int hours, minutes;
  } cases[] = {
      {GTimeDuration::hours(8) + GTimeDuration::minutes(20), 8, 20},  // 19.99998 min before the 0.1
      {GTimeDuration::hours(8), 8, 0},
      {GTimeDuration::hours(40), 40, 0},
      {GTimeDuration::hours(7) + GTimeDuration::minutes(30), 7, 30},
      {GTimeDuration::hours(37) + GTimeDuration::minutes(45), 37, 45},
  };
  for (const auto& c : cases) {
    const ProjectDialogs::HoursMinutes shown = hoursMinutesOf(c.stored);
    EXPECT_EQ(shown.hours, c.hours) << c.stored.toMilliseconds();
    EXPECT_EQ(shown.minutes, c.minutes) << c.stored.toMilliseconds();
  }
}

// Zero hours with zero minutes means "not given" and yields the third argument, 8 hours for a day
// and 40 for a week. Any other value is used as entered, so 30 hours 15 minutes ignores the 8-hour
// fallback.
TEST(ProjectInfoRules, ZeroDurationsFallBackAndHoursCarryIntoDays) {
  EXPECT_EQ(ProjectDialogs::durationOf(0, 0, GTimeDuration::hours(8)).toMilliseconds(),
            GTimeDuration::hours(8).toMilliseconds());
  EXPECT_EQ(ProjectDialogs::durationOf(0, 0, GTimeDuration::hours(40)).toMilliseconds(),
            GTimeDuration::hours(40).toMilliseconds());
  const GTimeDuration d = ProjectDialogs::durationOf(30, 15, GTimeDuration::hours(8));
  // 30 hours are one day of 24 plus 6 hours, so the rest of the day is 6 h 15 min, or 375 minutes,
  // which is 22,500,000 ms.
  EXPECT_EQ(d.dayCount(), 1);
  EXPECT_EQ(d.msOfDay(), (6 * 60 + 15) * 60000);
  // Text counts as a number only when digits make up the whole of it: blanks, a sign, a fraction
  // or a trailing unit give no value.
  for (const char* bad : {"", " ", "x", "-1", "1.5", "8h"}) EXPECT_FALSE(ProjectDialogs::wholeNumber(bad)) << bad;
  // A leading zero is accepted and read as decimal, so "08" is 8.
  EXPECT_EQ(ProjectDialogs::wholeNumber("08").value_or(-1), 8);
}

// Adds the dialog and the view editor it opens, with helpers that prepare the stored project
// before the dialog is shown.
class ProjectInfo : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    form = std::make_unique<TProjectInfoForm>();
    viewEditor = std::make_unique<TProjectViewEditForm>();
    // The Customize button reaches the editor through this global, so a body queued on viewEditor
    // runs when that button opens it.
    ProjectViewEditForm = viewEditor.get();
  }
  void TearDown() override {
    // Both forms are destroyed while the storage and managers still exist.
    form.reset();
    viewEditor.reset();
    ProjectDialogsFixture::TearDown();
  }
  // An account with write right on the project is what the dialog lists as a manager, so the order
  // of these calls also sets up the rows of ManagerLV.
  void grantWrite(Account* a) {
    inBlock([&] { AppLogic::AccessRights::instance().setAccess(p, a, AppLogic::AccessRights::oarWrite); });
  }
  void storeDurations(GTimeDuration day, GTimeDuration week) {
    inBlock([&] {
      p->options()->setWorkingDayDuration(day);
      p->options()->setWorkingWeekDuration(week);
    });
  }
  // Gives the project a stored default view with two columns, ids 0 and 3, and otherwise default
  // switches. The column count of 2 lets a test recognise the view after the dialog has replaced
  // it by a copy.
  ProjectView* giveDefaultView() {
    ProjectView* view = nullptr;
    inBlock([&] {
      view = ProjectDialogs::newViewFor(p);
      ProjectDialogs::ProjectViewSwitches s;
      std::vector<TreeGridColumn> columns(2);
      columns[0].fId = 0;
      columns[1].fId = 3;
      ProjectDialogs::storeView(*view, s, columns);
      // The options are opened for change before the view is set and marked modified after it, all
      // in the block that created the view.
      p->options()->beginModify();
      p->options()->setDefaultView(view);
      p->options()->markModified();
    });
    return view;
  }
  std::unique_ptr<TProjectInfoForm> form;
  std::unique_ptr<TProjectViewEditForm> viewEditor;
};

TEST_F(ProjectInfo, ExistingProjectShowsItsValuesAndFixedStateModels) {
  grantWrite(alice);
  // 8 h 20 min must appear as "8" and "20" in separate fields, and 40 hours as "40" and "0".
  storeDurations(GTimeDuration::hours(8) + GTimeDuration::minutes(20), GTimeDuration::hours(40));
  inBlock([&] { p->setTaskStateModel(taskModels[1]); });
  QString day, dayMinutes, week, weekMinutes, taskModel;
  bool modelsEnabled = true, viewPageShown = false;
  int managerRows = 0;
  whenShown(form.get(), [&] {
    day = form->WDayDurEdit->text();
    dayMinutes = form->WDaymDurEdit->text();
    week = form->WWeekDurEdit->text();
    weekMinutes = form->WWeekmDurEdit->text();
    taskModel = form->StateModelCB->currentText();
    // Joined with "or", so one enabled model box is enough to fail the check.
    modelsEnabled = form->StateModelCB->isEnabled() || form->DocStateModelCB->isEnabled();
    viewPageShown = form->DefaultViewSheet->tabVisible();
    managerRows = form->ManagerLV->itemCount();
    picture(form.get(), "project_info_general.png");
    // The page is switched just for the pictures; the values were read before.
    form->PageControl1->setCurrentWidget(form->OptionsSheet);
    picture(form.get(), "project_info_options.png");
    form->PageControl1->setCurrentWidget(form->AdvancedSheet);
    picture(form.get(), "project_info_advanced.png");
    form->CancelBtn->click();
  });
  EXPECT_EQ(form->execute(p, false), Ui::ModalResult::Cancel);
  EXPECT_EQ(day, "8");
  EXPECT_EQ(dayMinutes, "20");
  EXPECT_EQ(week, "40");
  EXPECT_EQ(weekMinutes, "0");
  EXPECT_EQ(taskModel, "Engineering");
  EXPECT_FALSE(modelsEnabled) << "state models are chosen once, at creation";
  EXPECT_TRUE(viewPageShown);
  EXPECT_EQ(managerRows, 1);
}

TEST_F(ProjectInfo, NewProjectStoresChoicesAndMarksModelsInUseOnOk) {
  // Both flags start at the opposite of what is expected, so a body that did not run cannot pass.
  bool modelsEnabled = false, viewPageShown = true;
  QString first, managerCaption;
  whenShown(form.get(), [&] {
    modelsEnabled = form->StateModelCB->isEnabled() && form->DocStateModelCB->isEnabled();
    first = form->StateModelCB->currentText();
    viewPageShown = form->DefaultViewSheet->tabVisible();
    // The caption is read only if there is exactly one row. With none or several it stays empty
    // and the later comparison with "alice" fails.
    managerCaption = form->ManagerLV->itemCount() == 1 ? form->ManagerLV->itemCaption(0) : QString();
    form->NameEdit->setText("Gemini");
    // Index 1 is the second model of each list, so the stored result can be told from the
    // preselected "Standard".
    form->StateModelCB->setItemIndex(1);
    form->DocStateModelCB->setItemIndex(1);
    form->StartDateDTP->setDate(QDate(2026, 3, 2));
    form->FinishDateDTP->setDate(QDate(2026, 6, 30));
    // Zeros in the four fields make OK store the fallbacks, checked below as 8 and 40 hours.
    for (Ui::TEdit* e : {form->WDayDurEdit, form->WDaymDurEdit, form->WWeekDurEdit, form->WWeekmDurEdit})
      e->setText("0");
    form->BAUProjectChB->setChecked(true);
    form->OKBtn->click();
  });
  // Stops here if OK was refused, since the checks below would then describe an unchanged project.
  ASSERT_EQ(form->executeNew(p), Ui::ModalResult::Ok);
  EXPECT_TRUE(modelsEnabled);
  EXPECT_EQ(first, "Standard") << "a new project starts on the first model";
  EXPECT_FALSE(viewPageShown);
  EXPECT_EQ(managerCaption, "alice") << "no write entry: the logged-in account is listed";
  EXPECT_STREQ(p->name().c_str(), "Gemini");
  EXPECT_EQ(p->taskStateModel(), taskModels[1]);
  EXPECT_EQ(p->docStateModel(), docModels[1]);
  // Creating a project on a model marks that model as in use, in contrast to OK on an existing
  // project, which leaves the mark alone.
  EXPECT_TRUE(taskModels[1]->inUse());
  EXPECT_TRUE(docModels[1]->inUse());
  ProjectOptions* o = p->options();
  EXPECT_EQ(o->workingDayDuration().toMilliseconds(), GTimeDuration::hours(8).toMilliseconds());
  EXPECT_EQ(o->workingWeekDuration().toMilliseconds(), GTimeDuration::hours(40).toMilliseconds());
  EXPECT_EQ(o->startDate().dayNumber(), GDateTime(2026, 3, 2).dayNumber());
  EXPECT_EQ(o->startDate().msOfDay(), 0) << "dates are stored without their time of day";
  EXPECT_EQ(o->finishDate().msOfDay(), 0);
  EXPECT_EQ(o->publicGroup(), nullptr) << "[NONE]";
  EXPECT_STREQ(o->minuteUnit().c_str(), "m");
  EXPECT_STREQ(o->pbsSeparator().c_str(), ".");
  EXPECT_TRUE(p->isBau());
  EXPECT_EQ(AppLogic::AccessRights::instance().getAccessListCount(p), 0u)
      << "the listed logged-in account alone writes no right";
}

TEST_F(ProjectInfo, BadHourTextStopsOkBeforeAnyModelIsFrozen) {
  Ui::ScopedPrompts scoped(prompts);
  // The refusal shows a message box, and the queued answer closes it so that the body can go on.
  prompts.answerMessage(Ui::ModalResult::Ok);
  bool stayedOpen = false;
  whenShown(form.get(), [&] {
    form->NameEdit->setText("Gemini");
    form->StateModelCB->setItemIndex(1);
    form->DocStateModelCB->setItemIndex(1);
    // An empty hour field is not a whole number, unlike "0", which would fall back to the default.
    form->WDayDurEdit->setText("");
    form->OKBtn->click();
    // Read straight after the click: the dialog must still be up and must have turned to the page
    // with the bad field.
    stayedOpen = form->isVisible() && form->PageControl1->currentWidget() == form->OptionsSheet;
    form->CancelBtn->click();
  });
  EXPECT_EQ(form->executeNew(p), Ui::ModalResult::Cancel);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Error);
  // Both models were chosen in the form before the failing field was met, so these checks show
  // that nothing is marked ahead of validation.
  EXPECT_FALSE(taskModels[1]->inUse());
  EXPECT_FALSE(docModels[1]->inUse());
  EXPECT_STREQ(p->name().c_str(), "Apollo");
}

TEST_F(ProjectInfo, ExistingProjectOkMarksNoModelAndStoresTheGroup) {
  grantWrite(alice);
  // Sets the model directly, without the dialog, so it starts out not in use and a mark made by OK
  // would show.
  inBlock([&] { p->setTaskStateModel(taskModels[1]); });
  whenShown(form.get(), [&] {
    form->PublicGroupCB->setItemIndex(form->PublicGroupCB->findText("Team"));
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  EXPECT_FALSE(taskModels[1]->inUse());
  EXPECT_EQ(p->taskStateModel(), taskModels[1]);
  EXPECT_EQ(p->options()->publicGroup(), team);

  whenShown(form.get(), [&] {
    // Entry 0 stands for no group, so choosing it must clear the group stored by the first run.
    form->PublicGroupCB->setItemIndex(0);
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  EXPECT_EQ(p->options()->publicGroup(), nullptr);
}

TEST_F(ProjectInfo, ReadOnlyShowingDisablesOk) {
  grantWrite(alice);
  bool okEnabled = true, nameEnabled = true, cancelEnabled = false;
  whenShown(form.get(), [&] {
    okEnabled = form->OKBtn->isEnabled();
    nameEnabled = form->NameEdit->isEnabled();
    cancelEnabled = form->CancelBtn->isEnabled();
    form->CancelBtn->click();
  });
  // The second argument opens the form read-only. Cancel has to stay enabled, as it is the way
  // out.
  form->execute(p, true);
  EXPECT_FALSE(okEnabled);
  EXPECT_FALSE(nameEnabled);
  EXPECT_TRUE(cancelEnabled);
}

TEST_F(ProjectInfo, DefaultViewCopyIsGoneAfterOkAndCancel) {
  grantWrite(alice);
  giveDefaultView();
  // The view is committed before the objects are counted, so the baseline holds it and later
  // differences come from the dialog.
  storage->commit();
  const std::uint32_t before = objectCount();
  bool copyMade = false;
  whenShown(form.get(), [&] {
    // The dialog works on its own copy of the default view, which exists while the form is open
    // and enables the Customize button.
    copyMade = form->defaultViewCopy != nullptr && form->CustomizeDefaultViewBtn->isEnabled();
    form->CancelBtn->click();
  });
  form->execute(p, false);
  EXPECT_TRUE(copyMade);
  // The copy is a stored object, so a forgotten one would raise the count by itself and its
  // columns.
  EXPECT_EQ(objectCount(), before) << "Cancel";
  EXPECT_EQ(form->defaultViewCopy, nullptr);

  whenShown(form.get(), [&] { form->OKBtn->click(); });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  // OK stores a new view in place of the old one. The count stays equal only if the old view and
  // the page's working copy are both deleted.
  EXPECT_EQ(objectCount(), before) << "OK replaces the view by a fresh copy; the page's copy is deleted";
  ASSERT_NE(p->options()->defaultView(), nullptr);
  EXPECT_EQ(p->options()->defaultView()->columnCount(), 2u);

  bool clearEnabledAfter = true;
  whenShown(form.get(), [&] {
    form->PageControl1->setCurrentWidget(form->DefaultViewSheet);
    picture(form.get(), "project_info_default_view.png");
    form->ClearDefaultViewBtn->click();
    // Clearing leaves nothing to clear, so the button disables itself at once, while the project
    // loses its view when OK is clicked.
    clearEnabledAfter = form->ClearDefaultViewBtn->isEnabled();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  EXPECT_FALSE(clearEnabledAfter);
  EXPECT_EQ(p->options()->defaultView(), nullptr);
}

TEST_F(ProjectInfo, CustomizeChangesTheCopyThatOkStores) {
  grantWrite(alice);
  giveDefaultView();
  whenShown(form.get(), [&] {
    // Queued before the Customize click, because that click opens the editor modally and does not
    // return until this inner body has closed it.
    whenShown(viewEditor.get(), [&] {
      viewEditor->GantChB->setChecked(false);
      // The click handler is called explicitly after the box is changed, so the editor takes over
      // the new state before its OK.
      viewEditor->GantChBClick();
      viewEditor->OKBtn->click();
    });
    form->CustomizeDefaultViewBtn->click();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  ASSERT_NE(p->options()->defaultView(), nullptr);
  // The editor changed just the dialog's copy. The project sees the change because the dialog's
  // own OK stores that copy.
  EXPECT_FALSE(p->options()->defaultView()->showGantt());
}

TEST_F(ProjectInfo, RemovingAManagerWithdrawsRights) {
  grantWrite(alice);
  grantWrite(bob);
  Ui::ScopedPrompts scoped(prompts);
  // Removing a manager asks for confirmation, and this is the answer to it.
  prompts.answerMessage(Ui::ModalResult::Yes);
  whenShown(form.get(), [&] {
    // Alice was granted the right first, so row 1 is bob.
    form->ManagerLV->setSelectedIndex(1);
    form->RemoveButton->click();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  ASSERT_EQ(prompts.asked().size(), 1u);
  // The question must name the user being removed, in quotes.
  EXPECT_NE(prompts.asked()[0].text.find("\"bob\""), std::string::npos) << prompts.asked()[0].text;
  std::uint32_t right = 0;
  EXPECT_EQ(AppLogic::AccessRights::instance().getAccessListCount(p), 1u);
  // One entry is left and it is alice's, so bob's was withdrawn entirely and not just lowered.
  EXPECT_EQ(AppLogic::AccessRights::instance().getAccessListEntry(p, 0, right), alice);
}

// Adds a lookup of a single account's right on the project to the dialog fixture.
class ProjectInfo_built_ahead_faults : public ProjectInfo {
protected:
  // Walks the project's access list and returns the right of the first entry for the account. An
  // account that is not listed gives oarNoEntry, so a missing entry can be compared like a right.
  std::uint32_t rightOf(Account* account) {
    AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
    for (int i = 0; i < int(rights.getAccessListCount(p)); ++i) {
      std::uint32_t right = 0;
      if (rights.getAccessListEntry(p, i, right) == account) return right;
    }
    return AppLogic::AccessRights::oarNoEntry;
  }
};

// A unit-less duration reads as one of the four unit words, so an empty or
// shared word would change what every stored duration of the project
// means: OK refuses it (message 2) before anything is written.
TEST_F(ProjectInfo_built_ahead_faults, EmptyOrSharedUnitWordsAreRefused) {
  grantWrite(alice);
  // The refused rows come first because they must leave the stored words untouched. The accepted
  // row is last, as it changes them and the check for "m" would then fail.
  const struct {
    const char* minute;
    const char* hour;
    const char* day;
    const char* week;
    const char* refused;  // the word the message names; null: stored
  } cases[] = {
      {"", "h", "d", "w", ""},       {"m", "h", "d", "", ""},       {"m", "m", "d", "w", "m"},
      {"h", "h", "d", "w", "h"},     {"m", "h", "w", "w", "w"},     {"min", "hr", "day", "wk", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.minute) + "/" + c.hour + "/" + c.day + "/" + c.week);
    // Each case has its own script, so the count of one question is not mixed with those of
    // earlier cases.
    Ui::ScriptedPrompts answers;
    Ui::ScopedPrompts scoped(answers);
    // The accepted case gets no answer because it is expected to ask nothing.
    if (c.refused) answers.answerMessage(Ui::ModalResult::Ok);
    bool stayedOpen = false;
    whenShown(form.get(), [&] {
      // The name is valid and changed together with the words. Finding "Apollo" afterwards proves
      // that a refused OK wrote none of the fields.
      form->NameEdit->setText("Renamed");
      form->MinuteEdit->setText(c.minute);
      form->HourEdit->setText(c.hour);
      form->DayEdit->setText(c.day);
      form->WeekEdit->setText(c.week);
      form->OKBtn->click();
      stayedOpen = form->isVisible() && form->PageControl1->currentWidget() == form->OptionsSheet;
      // In the accepted case OK has already closed the form, so Cancel is clicked only if it is
      // still up.
      if (form->isVisible()) form->CancelBtn->click();
    });
    const Ui::ModalResult result = form->execute(p, false);
    if (!c.refused) {
      EXPECT_EQ(result, Ui::ModalResult::Ok);
      EXPECT_STREQ(p->options()->minuteUnit().c_str(), "min");
      EXPECT_STREQ(p->options()->weekUnit().c_str(), "wk");
      continue;
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(answers.asked().size(), 1u);
    // For "m/m/d/w" the message names "m", the shared word; for a missing unit it names the empty
    // text.
    EXPECT_EQ(answers.asked()[0].text, AppLogic::appMessage(2, {c.refused}));
    EXPECT_STREQ(p->name().c_str(), "Apollo");
    EXPECT_STREQ(p->options()->minuteUnit().c_str(), "m");
  }
}

// Changing the managers withdraws only the removed managers' write right
// (right 3 stays where they hold task entries); a task manager's right 3
// on the project, which keeps the project open to them, stays.
TEST_F(ProjectInfo_built_ahead_faults, ChangingManagersKeepsTheTaskManagersRight) {
  Account *carol = nullptr, *dave = nullptr;
  inBlock([&] {
    carol = person("carol", "Carol Cook");
    dave = person("dave", "Dave Diver");
  });
  // The grants in this order make alice, carol and dave rows 0 to 2 of the manager list.
  for (Account* a : {alice, carol, dave}) grantWrite(a);
  inBlock([&] {
    AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
    TaskTreeNode* task = addTask(p->taskTreeRoot(), "Launch");
    rights.setAccess(task, bob, AppLogic::AccessRights::oarWrite);
    // Bob gets write on a task and the lower oarSomeTasks on the project, so he is not listed as a
    // manager.
    rights.raiseAccess(p, bob, AppLogic::AccessRights::oarSomeTasks);
    // Carol is both a manager and a holder of a task entry, while dave is just a manager. Removing
    // both shows the two outcomes: carol drops to oarSomeTasks and dave loses his entry.
    rights.setAccess(task, carol, AppLogic::AccessRights::oarWrite);
  });
  // Confirms the starting point, as the later check on bob would mean little if he had not held
  // this right before.
  ASSERT_EQ(rightOf(bob), AppLogic::AccessRights::oarSomeTasks);
  Ui::ScopedPrompts scoped(prompts);
  // One answer for each of the two removals.
  prompts.answerMessage(Ui::ModalResult::Yes);
  prompts.answerMessage(Ui::ModalResult::Yes);
  whenShown(form.get(), [&] {
    // Rows: alice, carol, dave (the managers, in list order).
    form->ManagerLV->setSelectedIndex(2);
    form->RemoveButton->click();
    // Dave was removed first from the end of the list, so carol is still at row 1.
    form->ManagerLV->setSelectedIndex(1);
    form->RemoveButton->click();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  EXPECT_EQ(rightOf(alice), AppLogic::AccessRights::oarWrite);
  EXPECT_EQ(rightOf(bob), AppLogic::AccessRights::oarSomeTasks) << "the task manager keeps the project";
  EXPECT_EQ(rightOf(carol), AppLogic::AccessRights::oarSomeTasks) << "a former manager with task entries";
  EXPECT_EQ(rightOf(dave), AppLogic::AccessRights::oarNoEntry) << "a former manager without any";
}

// "Save Current View As Default" is there only while the project's own
// window is the active one, and fills the page's copy from it.
TEST_F(ProjectInfo_built_ahead_faults, SaveCurrentViewTakesTheActiveWindowsView) {
  grantWrite(alice);
  bool windowActive = false;
  int captured = 0;
  // Stands in for the project window. Its result tells whether the window of this project is
  // active, and a view passed in is filled from that window.
  form->captureWindowView = [&](Project* project, ProjectView* view) {
    if (!windowActive || project != p) return false;
    // A call with a null view just asks whether the window is active. It is not counted, so
    // captured tells how many views were really filled.
    if (view) {
      ++captured;
      ProjectDialogs::ProjectViewSwitches s;
      // The view is made unlike the default, without the Gantt part and with a single column, so
      // the stored result can be recognised below.
      s.gantt = false;
      std::vector<TreeGridColumn> columns(1);
      columns[0].fId = 0;
      ProjectDialogs::storeView(*view, s, columns);
    }
    return true;
  };
  bool enabledWithout = true, enabledWith = false;
  whenShown(form.get(), [&] {
    enabledWithout = form->SaveCurrentViewAsDefaultBtn->isEnabled();
    windowActive = true;
    // Changing the flag does not touch the button by itself. The form asks the callback again in
    // updateActions and enables the button then.
    form->updateActions();
    enabledWith = form->SaveCurrentViewAsDefaultBtn->isEnabled();
    form->SaveCurrentViewAsDefaultBtn->click();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->execute(p, false), Ui::ModalResult::Ok);
  EXPECT_FALSE(enabledWithout);
  EXPECT_TRUE(enabledWith);
  // Exactly one fill belongs to the one click; OK stores the copy already held without capturing
  // the window again.
  EXPECT_EQ(captured, 1);
  ASSERT_NE(p->options()->defaultView(), nullptr);
  EXPECT_FALSE(p->options()->defaultView()->showGantt());
  EXPECT_EQ(p->options()->defaultView()->columnCount(), 1u);
}

}  // namespace
}  // namespace ProjectDialogsTest

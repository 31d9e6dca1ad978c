// The operation controller's two questions answered by the real forms
// offscreen: the project-range warning and the recursive state change.
#include <QKeyEvent>
#include <QApplication>

#include "DbPlanPropagation.h"
#include "DbProject.h"
#include "DbTask.h"
#include "OperationController.h"
#include "ProfileOptions.h"
#include "SmallDialogsFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "_SyncAbort.h"

namespace SmallDialogsTest {
namespace {

using AppLogic::OperationController;

// Puts the two questions to OperationController as events: the address of a struct travels in the
// last argument of onOdbEvent, and the answer comes back as the return value or inside the struct.
// The controller shows the global forms itself, so a test registers its button presses with
// whenShown before it asks. Whether a form appears depends on the profile's flags and on
// forms.shift, and the counters in forms tell if it did. The controller is shared by all tests, so
// its remembered answer is cleared before and after each one.
class Questions : public SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    WarningForm = new TWarningForm;
    RecursiveStateChangeForm = new TRecursiveStateChangeForm;
    inBlock([&] {
      plan = project("Apollo");
      // Launch gets a subtask and Review none, which decides whether the recursive question can
      // come up for them.
      parent = addTask(plan->taskTreeRoot(), "Launch");
      addTask(parent, "Countdown");
      leaf = addTask(plan->taskTreeRoot(), "Review");
    });
    // A "Yes to All" of an earlier test's operation is not this one's.
    OperationController::instance().clearProjectRangeAnswer();
  }
  void TearDown() override {
    // The forms go before the fixture's own teardown, in the reverse order of their creation.
    delete WarningForm.data();
    delete RecursiveStateChangeForm.data();
    OperationController::instance().clearProjectRangeAnswer();
    SmallDialogsFixture::TearDown();
  }
  ProfileOptions* options() { return root->profileOptions(); }
  void setFlags(std::uint8_t behaviour, std::uint8_t state) {
    inBlock([&] {
      options()->setBehaviourFlags(behaviour);
      options()->setStateFlags(state);
    });
  }
  // The controller's answer to "the task would start before its project".
  int beforeProjectStart(TaskTreeNode* task) {
    // The question lives on this stack frame and is passed as an integer, so its address is valid
    // only during the call. A result of 0 lets the change go on, and 1 refuses it.
    PlanChangeInfo::DateQuestion question{task, {}};
    return OperationController::instance().onOdbEvent(task->getId(), OperationController::kBeforeProjectStart, 0,
                                                      reinterpret_cast<std::intptr_t>(&question));
  }
  // Here the event's return value is ignored: the controller writes its decision into answer. When
  // the user cancels, UserAbort passes through this helper and no answer is returned.
  StateChangeAnswer recursiveState(TaskTreeNode* task) {
    StateChangeAnswer answer;
    answer.task = task;
    OperationController::instance().onOdbEvent(task->getId(), OperationController::kRecursiveState, 0,
                                               reinterpret_cast<std::intptr_t>(&answer));
    return answer;
  }
  static void pressEscape(QWidget* form) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key directly, so the form has handled it by the time this returns.
    QApplication::sendEvent(form, &press);
  }

  Project* plan = nullptr;
  TaskTreeNode* parent = nullptr;
  TaskTreeNode* leaf = nullptr;
};

TEST_F(Questions, ShiftOnlyWarningWithoutShiftAnswersYesToAllUnasked) {
  setFlags(0x77 | ProfileOptions::kNoOutOfProjectWarning, 0x01);
  EXPECT_EQ(beforeProjectStart(leaf), 0) << "the change goes on";
  EXPECT_EQ(forms.warnings, 0);
}

TEST_F(Questions, TheWarningShowsTheQuestionAndStoresItsBoxWhenClicked) {
  setFlags(0x77 | ProfileOptions::kNoOutOfProjectWarning, 0x01);
  forms.shift = true;
  bool checkedOnShow = false;
  QString text;
  whenShown(WarningForm, [&] {
    // The box and the text are copied while the form is up and before the click changes the box.
    checkedOnShow = WarningForm->CheckBox1->isChecked();
    text = WarningForm->WarningLabel->text();
    picture(WarningForm, "small_dialogs_warning.png");
    WarningForm->CheckBox1->click();  // cleared: stored at once
    WarningForm->BitBtn3->click();
  });
  EXPECT_EQ(beforeProjectStart(leaf), 1) << "Cancel refuses the change";
  EXPECT_EQ(forms.warnings, 1);
  EXPECT_TRUE(checkedOnShow);
  EXPECT_NE(text.indexOf("Review"), -1) << text.toStdString();
  EXPECT_NE(text.indexOf("Apollo"), -1) << text.toStdString();
  // Unchecking the box removes only kNoOutOfProjectWarning, which leaves the other flags at 0x77.
  EXPECT_EQ(options()->behaviourFlags(), 0x77) << "the box is kept although the answer was Cancel";
}

// Asks the form directly, without the controller. Escape and the close box must count as Cancel,
// so that leaving without an answer never agrees to the change.
TEST_F(Questions, TheWarningsButtonsAndEscapeGiveTheirResults) {
  const struct {
    const char* name;
    std::function<void()> end;
    Ui::ModalResult result;
  } cases[] = {
      {"Yes", [] { WarningForm->BitBtn1->click(); }, Ui::ModalResult::Yes},
      {"Yes to All", [] { WarningForm->BitBtn2->click(); }, Ui::ModalResult::YesToAll},
      {"Cancel", [] { WarningForm->BitBtn3->click(); }, Ui::ModalResult::Cancel},
      {"Escape", [] { pressEscape(WarningForm); }, Ui::ModalResult::Cancel},
      {"close box", [] { WarningForm->close(); }, Ui::ModalResult::Cancel},
  };
  for (const auto& c : cases) {
    whenShown(WarningForm, c.end);
    EXPECT_EQ(WarningForm->ask("Sure?"), c.result) << c.name;
  }
  EXPECT_EQ(options()->behaviourFlags(), root->profileOptions()->behaviourFlags());
}

TEST_F(Questions, ATaskWithoutSubtasksIsNeverAsked) {
  // The show bit and Shift would each bring up the question, so only the missing subtasks can be
  // what suppresses it.
  setFlags(0x77, 0x01);
  forms.shift = true;
  EXPECT_EQ(recursiveState(leaf).applyToSubtasks, 0);
  EXPECT_EQ(forms.recursiveQuestions, 0);
}

TEST_F(Questions, WithTheShowBitClearAndNoShiftTheChangeGoesOnUnasked) {
  // 0x02 is the recursive default without the show bit. Although that default is on, an unasked
  // change is not applied to the subtasks.
  setFlags(0x77, 0x02);
  EXPECT_EQ(recursiveState(parent).applyToSubtasks, 0);
  EXPECT_EQ(forms.recursiveQuestions, 0);
}

TEST_F(Questions, OkAnswersTheRecursiveBoxAndStoresShiftOnly) {
  setFlags(0x77, ProfileOptions::kShowStateChangeDialog | ProfileOptions::kRecursiveStateChange);
  // Both start as the opposite of what is expected, so the test fails if the steps never run.
  bool recursiveOnShow = false, shiftOnlyOnShow = true;
  QString name;
  whenShown(RecursiveStateChangeForm, [&] {
    recursiveOnShow = RecursiveStateChangeForm->RecursiveChB->isChecked();
    shiftOnlyOnShow = RecursiveStateChangeForm->ShowonlyChB->isChecked();
    name = RecursiveStateChangeForm->Label1->text();
    picture(RecursiveStateChangeForm, "small_dialogs_recursive.png");
    // Ticking this box makes OK clear the show bit. The recursive box is left as the profile set
    // it, which gives the answer 1.
    RecursiveStateChangeForm->ShowonlyChB->setChecked(true);
    RecursiveStateChangeForm->OKBtn->click();
  });
  EXPECT_EQ(recursiveState(parent).applyToSubtasks, 1);
  EXPECT_TRUE(recursiveOnShow) << "from the profile's default";
  EXPECT_FALSE(shiftOnlyOnShow);
  EXPECT_EQ(name, "Launch");
  EXPECT_EQ(options()->stateFlags(), ProfileOptions::kRecursiveStateChange) << "shown only with Shift from now on";

  // Asked again only while Shift is held.
  EXPECT_EQ(recursiveState(parent).applyToSubtasks, 0);
  // The count stays at 1: the second request was answered without showing the form, although the
  // recursive default is still stored.
  EXPECT_EQ(forms.recursiveQuestions, 1);
}

TEST_F(Questions, CancelKeepsThePreferenceAndAbortsTheChange) {
  setFlags(0x77, ProfileOptions::kShowStateChangeDialog);
  whenShown(RecursiveStateChangeForm, [&] {
    RecursiveStateChangeForm->ShowonlyChB->setChecked(true);
    RecursiveStateChangeForm->CancelBtn->click();
  });
  EXPECT_THROW(recursiveState(parent), UserAbort);
  EXPECT_EQ(options()->stateFlags(), ProfileOptions::kShowStateChangeDialog);

  // The form can appear again without Shift only because the cancelled showing left the show bit
  // set.
  whenShown(RecursiveStateChangeForm, [&] { pressEscape(RecursiveStateChangeForm); });
  EXPECT_THROW(recursiveState(parent), UserAbort);
}

}  // namespace
}  // namespace SmallDialogsTest

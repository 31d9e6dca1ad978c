// The effort approval dialog ("Approve All" with and without a requested
// state, the requested state's name, no tick on plain "Approve") and the
// add-assignment dialog's reset, group list and user list, offscreen, with
// their pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "AddUserToDoTaskForm.h"
#include "EffortCorrectionForm.h"
#include "TodoListFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace TodoListTest {
namespace {

// Each test sets the element first and then calls fill(), which loads the dialog from it; nothing
// here opens the form modally, so the handlers are called directly and modalResult() tells how it
// would have closed.
class ApprovalDialog : public TodoListFixture {
protected:
  TEffortCorrectionForm dialog;
  // The label is looked up among StatPanel's children by the object name "text"; findChild gives
  // null when no child has that name, so renaming the label would crash here and not just fail an
  // expectation.
  QString statusText() const { return dialog.StatPanel->findChild<QLabel*>(QStringLiteral("text"))->text(); }
};

TEST_F(ApprovalDialog, ApproveAllTicksTheStatusOnlyWhenAStateIsRequested) {
  logIn(a->getId());
  dialog.element = e1;
  dialog.fill();
  EXPECT_TRUE(dialog.StatusPanel->isHidden());
  EXPECT_TRUE(dialog.BookedEdit->isReadOnly());
  EXPECT_EQ(dialog.TastNameLabel->text().toStdString(), "Build");
  EXPECT_EQ(dialog.UserNameLabel->text().toStdString(), "Ben User");
  dialog.AllBtnClick();
  EXPECT_EQ(dialog.modalResult(), Ui::ModalResult::Ok);
  EXPECT_TRUE(dialog.BookedChB->isChecked() && dialog.ETCChB->isChecked() && dialog.EDCChB->isChecked());
  // No state change is pending on e1 yet, so approving everything covers the three effort figures
  // and leaves the status box alone.
  EXPECT_FALSE(dialog.StatusCB->isChecked());

  // The pending flag and the requested state are set together in one block; the dialog sees them
  // only through the next fill().
  inBlock([&] {
    e1->setStateChangePending(true);
    e1->setRequestedState(sReview);
  });
  // Filling the same dialog again must also drop the ticks left by the first "Approve All",
  // otherwise figures would go into the next approval unasked.
  dialog.fill();
  EXPECT_FALSE(dialog.BookedChB->isChecked());
  EXPECT_FALSE(dialog.StatusPanel->isHidden());
  EXPECT_EQ(statusText().toStdString(), "Review");
  dialog.AllBtnClick();
  EXPECT_TRUE(dialog.StatusCB->isChecked());

  // "Approve" with nothing ticked says so and stays open, ticking nothing.
  dialog.fill();
  // The earlier "Approve All" left Ok in the modal result. Without this reset the check for None
  // below could not tell a dialog that stays open from a stale value.
  dialog.setModalResult(Ui::ModalResult::None);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  // The answer has to be queued before the click, because OKButtonClick() asks its message while
  // it runs.
  prompts.answerMessage(Ui::ModalResult::Ok);
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.modalResult(), Ui::ModalResult::None);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "Nothing is ticked to approve.");
  for (Ui::TCheckBox* box : {dialog.BookedChB, dialog.ETCChB, dialog.EDCChB, dialog.StatusCB})
    EXPECT_FALSE(box->isChecked());
  dialog.show();
  dialog.grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/effort_approval.png"));
  dialog.hide();
}

// Adds to the base data a group with one live member and one deleted one (Team) and a group
// without members (Empty), so that the user list can be checked for filtering and for emptiness.
class AssignmentDialog : public TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    dialog = std::make_unique<TAddUserToDoTaskForm>();
    // The dialog asks for the directory through this callback, which captures the fixture; the
    // dialog must therefore be gone before the fixture's own data is torn down.
    dialog->directory = [this] { return directory(); };
    inBlock([&] {
      team = new (storage.get()) AccountGroup(directory(), "Team");
      directory()->addGroup(team);
      b->addGroup(team);
      empty = new (storage.get()) AccountGroup(directory(), "Empty");
      directory()->addGroup(empty);
      gone = person("gone", "Gone Person");
      gone->addGroup(team);
    });
    // Deleted in a block of its own, after the one that created the account and put it into Team.
    // That leaves an account marked as deleted that had been a group member, the case both user
    // lists must leave out.
    inBlock([&] { directory()->deleteAccount("gone"); });
  }
  // The reverse of SetUp: the dialog goes first, while the storage and accounts it refers to still
  // exist.
  void TearDown() override {
    dialog.reset();
    TodoListFixture::TearDown();
  }
  std::vector<std::string> userIds() const {
    std::vector<std::string> out;
    for (Account* account : dialog->listedAccounts()) out.push_back(account->userId().c_str());
    return out;
  }
  // findText gives -1 for an unknown name, and choosing -1 would clear the box without an error,
  // so the name must match a group created in SetUp.
  int groupIndex(const char* name) const { return dialog->GroupCB->findText(QString::fromUtf8(name)); }

  std::unique_ptr<TAddUserToDoTaskForm> dialog;
  // Plain pointers to objects created in the fixture's storage; the fixture does not delete them
  // itself.
  AccountGroup *team = nullptr, *empty = nullptr;
  Account* gone = nullptr;
};

TEST_F(AssignmentDialog, EachShowingStartsFreshWithAllUsersLessDeletedOnes) {
  logIn(a->getId());
  ASSERT_TRUE(gone->isDeleted());
  dialog->fill();
  // Action, effort, note and group are all moved off their defaults, so the second fill() has
  // something to reset in each of them.
  dialog->TCB->setCurrentIndex(3);
  dialog->EfortEdit->setText(QStringLiteral("5d"));
  dialog->TodoMemo->setPlainText(QStringLiteral("note"));
  dialog->GroupCB->setCurrentIndex(groupIndex("Team"));
  dialog->fill();
  EXPECT_EQ(dialog->assignmentAction(), 0);
  EXPECT_EQ(dialog->effortText(), "0");
  EXPECT_EQ(dialog->noteText(), "");
  EXPECT_EQ(dialog->GroupCB->currentIndex(), 0);
  EXPECT_EQ(dialog->GroupCB->itemText(0).toStdString(), Texts::msg(208));
  EXPECT_FALSE(dialog->AllUsersChB->isEnabled());
  const std::vector<std::string> ids = userIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "gone"), 0);
  // Exactly once, although this user is also a member of Team: the full list must not repeat
  // someone for each group.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "buser"), 1);
  EXPECT_TRUE(dialog->SelectButton->isEnabled());
  EXPECT_EQ(dialog->TCB->itemText(5).toStdString(), "Notify / put in Todo when starts");
}

TEST_F(AssignmentDialog, GroupChoiceDrivesTheUserListAndTheAllUsersBox) {
  logIn(a->getId());
  dialog->fill();
  dialog->GroupCB->setCurrentIndex(groupIndex("Team"));
  // Team was given two members, buser and gone; only the live one is listed.
  EXPECT_EQ(userIds(), (std::vector<std::string>{"buser"}));
  EXPECT_TRUE(dialog->AllUsersChB->isEnabled());
  // Ticking the box assigns to the group as a whole: chosenGroup() then returns the group, and the
  // manager box is locked.
  dialog->AllUsersChB->setChecked(true);
  EXPECT_FALSE(dialog->ManagerCB->isEnabled());
  EXPECT_EQ(dialog->chosenGroup(), team);
  // Back to "All Users": the box unchecks and the user list comes back.
  dialog->GroupCB->setCurrentIndex(0);
  EXPECT_FALSE(dialog->AllUsersChB->isChecked());
  EXPECT_TRUE(dialog->ManagerCB->isEnabled());
  EXPECT_EQ(dialog->chosenGroup(), nullptr);
  // An empty group: nothing to select.
  dialog->GroupCB->setCurrentIndex(groupIndex("Empty"));
  EXPECT_TRUE(userIds().empty());
  EXPECT_FALSE(dialog->SelectButton->isEnabled());
  dialog->GroupCB->setCurrentIndex(0);
  dialog->show();
  dialog->grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/add_assignment.png"));
  dialog->hide();
}

// A 300-character log-in and a long group name: the dialog keeps its width
// (the offscreen screen is 800 wide) and the long entries are elided.
TEST_F(AssignmentDialog, LongNamesNeverWidenTheDialogPastTheScreen) {
  logIn(a->getId());
  dialog->fill();
  dialog->show();
  // The width is taken before the long names exist and serves as the reference for the second
  // showing.
  const int usual = dialog->width();
  dialog->hide();
  inBlock([&] {
    person(std::string(300, 'w').c_str(), "Wide Name");
    directory()->addGroup(new (storage.get()) AccountGroup(directory(), std::string(200, 'g').c_str()));
  });
  // The new account and group reach the lists only when the dialog is filled again.
  dialog->fill();
  dialog->show();
  EXPECT_EQ(dialog->width(), usual);
  // screen() may return null, so the test stops here before the next line would dereference it.
  ASSERT_NE(dialog->screen(), nullptr);
  // The frame is compared, not just the contents, so the window's borders count towards the limit
  // too.
  EXPECT_LE(dialog->frameGeometry().width(), dialog->screen()->availableGeometry().width());
  dialog->grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/add_assignment_long_names.png"));
  dialog->hide();
}

}  // namespace
}  // namespace TodoListTest

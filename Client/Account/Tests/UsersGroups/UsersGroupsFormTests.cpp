// The real users and groups window and its two dialogs offscreen in an MDI
// frame: opening once, the pages and their tool buttons, the group filter,
// adding and editing users and groups through the dialogs, the refused and
// confirmed removals, the saved desktop entry, the mail link, and pictures
// of the window and the dialogs for a person to look at.
#include <QAbstractItemView>
#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "ClientSettingsPlatform.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "DetailLayoutRenderer.h"
#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "NewGroupAddingForm.h"
#include "NewUserAddForm.h"
#include "UserAccountsForm.h"
#include "UserAccountsRules.h"
#include "UserAccountsWindowOpen.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/MdiFrame.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/Shell.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "Tests/Support/ForcedRetry.h"

namespace {

using AppLogic::Answer;

// Runs the commands of the accounts window against a test directory and checks the stored accounts
// as well as the lists on screen. SetUp creates the two dialogs in the globals that the window's
// commands use, and gives bob a name, an address and a group. A test opens the window, queues the
// dialog's input with whenShown and then executes the action, which blocks until the dialog
// closes; queueing afterwards would be too late. Questions and messages are scripted and recorded
// in frame, colour choices in prompts, and opened links in shell.
class UsersGroupsForm : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    Ui::ensureApplication();
    // No image list: the program makes none for these windows yet.
    Ui::setShell(&shell);
    mainFrame = std::make_unique<Ui::MdiFrame>("MainForm");
    mainFrame->resize(900, 560);
    mainFrame->show();
    NewUserAddForm = new TNewUserAddForm(mainFrame.get());
    NewGroupAddingForm = new TNewGroupAddingForm(mainFrame.get());
    inBlock([&] {
      bob->setFullName("Bob Smith");
      bob->setEmail("bob@example.org");
      bob->addGroup(directory()->findGroup("Users"));
    });
  }
  void TearDown() override {
    // The global is null once the window has been destroyed, so a test may close it itself.
    // Closing only schedules the deletion, hence the flush.
    if (UserAccountsForm) UserAccountsForm->close();
    flush();
    // The dialogs are children of the frame. Deleted first, they take themselves off its child
    // list, so resetting the frame does not delete them again.
    delete NewUserAddForm;
    delete NewGroupAddingForm;
    mainFrame.reset();
    // The shell is a member of this fixture, so the global pointer to it is cleared before it
    // goes.
    Ui::setShell(nullptr);
    OperationsFixture::TearDown();
  }
  static void flush() {
    // Deferred deletions are sent explicitly because processEvents alone does not carry them out
    // when no event loop is running. Without this a closed window would still exist for the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  // Gives the open window or makes one; the flush lets its pending events finish before a test
  // looks at it.
  TUserAccountsForm* open() {
    showUserAccountsWindow(*mainFrame);
    flush();
    return UserAccountsForm;
  }
  static std::vector<std::string> captions(const Ui::TListView* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->itemCount(); ++i) out.push_back(list->itemCaption(i).toStdString());
    return out;
  }
  // Gives the first row with exactly this caption, or -1 if there is none. Passed on to
  // setSelectedIndex, -1 clears the selection, so a misspelt name shows up as a command that does
  // nothing.
  static int rowOf(const Ui::TListView* list, const char* caption) {
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->itemCaption(i) == QString::fromUtf8(caption)) return i;
    return -1;
  }
  // Runs `fill` on the shown dialog, then presses its button.
  template <class Dialog, class Fill>
  static void whenShown(Dialog* dialog, Fill fill, Ui::TButton* Dialog::*button) {
    // Captures by value, because this function has returned long before the timer fires in the
    // dialog's loop. What fill itself holds by reference must live until the action has returned.
    QTimer::singleShot(0, [dialog, fill, button] {
      // An ASSERT that fails in fill leaves only fill; the button is still pressed, so the dialog
      // cannot hang the test.
      fill(*dialog);
      (dialog->*button)->click();
      // A refused OK leaves it open: close it so the test goes on.
      if (dialog->isVisible()) dialog->CancelBtn->click();
    });
  }
  Accounts& dir() { return *directory(); }

  Ui::FakeShell shell;
  std::unique_ptr<Ui::MdiFrame> mainFrame;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
};

TEST_F(UsersGroupsForm, OpensOnceWithPagesFilterAndToolButtons) {
  TUserAccountsForm* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(open(), w);
  EXPECT_EQ(w->windowState(), Ui::WindowState::Maximized);
  EXPECT_EQ(w->windowTitle(), "User Accounts");
  EXPECT_EQ(captions(w->UserLV), (std::vector<std::string>{"Admin", "bob"}));
  EXPECT_EQ(w->UserLV->subItem(rowOf(w->UserLV, "bob"), 1), "Bob Smith");
  EXPECT_EQ(w->UserLV->subItem(rowOf(w->UserLV, "bob"), 3), "bob@example.org");
  // One entry more than there are groups: item 0 stands for no filter, and the groups follow it.
  ASSERT_EQ(w->GroupCB->count(), 1 + static_cast<int>(dir().groupCount()));
  // A single Add button serves both pages; switching the page gives it the other action.
  EXPECT_EQ(w->AddBtn->action(), w->AddUser);
  EXPECT_TRUE(w->Panel2->isVisibleTo(w));

  // Filter by "Users": only bob.
  w->GroupCB->setCurrentIndex(UserAccounts::filterItemOf(dir(), dir().findGroup("Users")));
  EXPECT_EQ(captions(w->UserLV), std::vector<std::string>{"bob"});
  // A refresh keeps the filter and does not rebuild the list.
  w->UserLV->clear();
  // The list was emptied by hand, so a refresh that rebuilt it would be seen by its rows. It stays
  // at 0 while the filter text is kept.
  w->refresh();
  EXPECT_EQ(w->GroupCB->currentText(), "Users");
  EXPECT_EQ(w->UserLV->itemCount(), 0);
  w->GroupCB->setCurrentIndex(0);

  // Groups page: first row selected, its members beside it.
  w->UserLV->setSelectedIndex(-1);
  // Called by hand in place of an idle pass. Despite its name it also sets the state of Sendmail,
  // which needs a selected user.
  w->RemoveUserUpdate();
  EXPECT_FALSE(w->Sendmail->isEnabled());
  w->PageControl->setCurrentIndex(1);
  EXPECT_EQ(w->AddBtn->action(), w->AddGroup);
  EXPECT_FALSE(w->Panel2->isVisibleTo(w));
  // Switching to the groups page selects the first row by itself, and this fills the member list
  // checked next.
  EXPECT_EQ(w->GroupLV->selectedIndex(), 0);
  EXPECT_EQ(w->GroupUsersLV->columnCaption(0), "Group \"Administrators\" Users");
  EXPECT_EQ(captions(w->GroupUsersLV), std::vector<std::string>{"Admin"});
  w->RemoveUserUpdate();
  EXPECT_FALSE(w->Sendmail->isEnabled());

  w->close();
  flush();
  // The global goes back to null with the window, so the next open builds a new one instead of
  // using a deleted object.
  EXPECT_EQ(UserAccountsForm, nullptr);
  EXPECT_NE(open(), nullptr);
}

TEST_F(UsersGroupsForm, AddUserThroughTheDialog) {
  TUserAccountsForm* w = open();
  whenShown(
      NewUserAddForm.data(),
      [](TNewUserAddForm& d) {
        // Add mode defaults: only "Users" checked, rights grayed.
        for (int r = 0; r < d.ListView->itemCount(); ++r)
          EXPECT_EQ(d.ListView->itemChecked(r), d.ListView->itemCaption(r) == "Users");
        // The third state is neither granted nor denied; only a box that was set or cleared gives
        // the definite Yes and No checked after the dialog.
        EXPECT_EQ(d.AccauntChB->checkState(), Qt::PartiallyChecked);
        d.NameEdit->setText("carol");
        d.PaswordEdit->setText("pw");
        d.AgainEdit->setText("pw");
        d.RealNameEdit->setText("Carol Jones");
        d.MailEdit->setText("carol@example.org");
        d.TodoChB->setCheckState(Qt::Checked);
        d.TimesheetUserCHB->setCheckState(Qt::Checked);  // unchecks Todo
        EXPECT_EQ(d.TodoChB->checkState(), Qt::Unchecked);
      },
      &TNewUserAddForm::OkBtn);
  // Returns only after the dialog has closed, so the account can be looked up on the next line.
  w->AddUser->execute();
  Account* carol = dir().findAccountByLogin("carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(std::string(carol->fullName().c_str()), "Carol Jones");
  EXPECT_TRUE(carol->checkPassword("pw"));
  EXPECT_TRUE(carol->isInGroup(dir().findGroup("Users")));
  EXPECT_EQ(carol->timesheetUserSetting(), Account::rsYes);
  EXPECT_EQ(carol->todoListUserSetting(), Account::rsNo);
  EXPECT_EQ(w->UserLV->itemCaption(w->UserLV->selectedIndex()), "carol");
}

TEST_F(UsersGroupsForm, RefusedOkKeepsTheDialogOpenAndAddsNothing) {
  TUserAccountsForm* w = open();
  const std::uint32_t before = dir().count();
  whenShown(
      NewUserAddForm.data(),
      [this](TNewUserAddForm& d) {
        d.NameEdit->setText("dave");
        d.PaswordEdit->setText("a");
        d.AgainEdit->setText("b");
        d.RealNameEdit->setText("Dave");
        // The first refusal, for two different passwords: both password boxes are emptied and the
        // other input stays.
        d.OkBtn->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.PaswordEdit->text().isEmpty());
        EXPECT_TRUE(d.AgainEdit->text().isEmpty());
        EXPECT_EQ(d.RealNameEdit->text(), "Dave");
        // Sets up the second refusal. whenShown presses OK with a login that exists already, and
        // then Cancel, as the dialog is still open.
        d.NameEdit->setText("bob");
      },
      &TNewUserAddForm::OkBtn);
  w->AddUser->execute();
  EXPECT_EQ(dir().count(), before);
  // One message for each refused OK, in the order pressed: 7 for the differing passwords, then 31
  // for the attempt as bob.
  EXPECT_EQ(frame.messages, (std::vector<int>{7, 31}));
}

TEST_F(UsersGroupsForm, EditUserShowsNoPasswordAndKeepsIt) {
  inBlock([&] { bob->setPassword("secret"); });
  TUserAccountsForm* w = open();
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  whenShown(
      NewUserAddForm.data(),
      [](TNewUserAddForm& d) {
        EXPECT_TRUE(d.NameEdit->isReadOnly());
        EXPECT_EQ(d.NameEdit->text(), "bob");
        // The stored password is not shown. Leaving the box empty must keep it, which the check of
        // "secret" proves after OK.
        EXPECT_TRUE(d.PaswordEdit->text().isEmpty());
        d.RealNameEdit->setText("Robert Smith");
      },
      &TNewUserAddForm::OkBtn);
  // Calls the double-click handler directly; it opens the same dialog as the Edit command.
  w->UserLVDblClick();
  EXPECT_EQ(std::string(bob->fullName().c_str()), "Robert Smith");
  EXPECT_TRUE(bob->checkPassword("secret"));
  EXPECT_EQ(w->UserLV->subItem(w->UserLV->selectedIndex(), 1), "Robert Smith");
}

TEST_F(UsersGroupsForm, NumericDetailsMustBeNumbersAndEmptyMeansZero) {
  TUserAccountsForm* w = open();
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  const AccountExtraParamDescr* numeric = nullptr;
  QLineEdit* edit = nullptr;
  // Finds the descriptor and its line edit by type, not by a fixed index, so the test does not
  // depend on the layout's order. It is run again at every showing, because the controls may have
  // been rebuilt since.
  const auto findNumeric = [&](TNewUserAddForm& d) {
    const DetailLayoutRenderer& details = d.detailControls();
    for (int i = 0; i < details.detailCount(); ++i)
      if (details.descriptor(i)->type() == AccountExtraParamDescr::ptNumeric) {
        numeric = details.descriptor(i);
        edit = qobject_cast<QLineEdit*>(details.control(i));
      }
  };
  whenShown(
      NewUserAddForm.data(),
      [&](TNewUserAddForm& d) {
        findNumeric(d);
        ASSERT_NE(edit, nullptr);
        edit->setText("abc");
        d.OkBtn->click();
        EXPECT_TRUE(d.isVisible());  // refused, nothing written
        // Only blanks: the OK pressed by whenShown accepts this as 0, so the one message counted
        // below belongs to "abc".
        edit->setText("  ");
      },
      &TNewUserAddForm::OkBtn);
  w->EditUser->execute();
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(frame.messages.size(), 1u);
  // The entry must exist: an empty number is stored as 0 and not left out.
  const AccountExtraParam* entry = bob->customDetails()->details().findEntry(numeric);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(DbCustomDetails::read(*entry, true).toDouble(), 0.0);
  // Shown as "0.00" the next time.
  QString shown;
  whenShown(
      NewUserAddForm.data(),
      [&](TNewUserAddForm& d) {
        findNumeric(d);
        shown = edit ? edit->text() : QString();
      },
      &TNewUserAddForm::CancelBtn);
  w->EditUser->execute();
  EXPECT_EQ(shown, "0.00");
}

TEST_F(UsersGroupsForm, RemovalsAskAndSpareTheLastAdministrator) {
  TUserAccountsForm* w = open();
  // The only administrator: nothing asked, nothing removed.
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "Admin"));
  // Removing the last administrator is refused silently, before any question is put.
  w->RemoveUser->execute();
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_NE(dir().findAccountByLogin("Admin"), nullptr);
  // No keeps bob, Yes removes him and selects the row before.
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  // Exactly one answer is queued for the one question. The text is checked for the login so that
  // the user is told who would be removed.
  frame.answers = {Answer::No};
  w->RemoveUser->execute();
  EXPECT_NE(dir().findAccountByLogin("bob"), nullptr);
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_NE(frame.texts[0].find("\"bob\""), std::string::npos) << frame.texts[0];
  frame.answers = {Answer::Yes};
  w->RemoveUser->execute();
  EXPECT_EQ(dir().findAccountByLogin("bob"), nullptr);
  EXPECT_EQ(captions(w->UserLV), std::vector<std::string>{"Admin"});
  // bob was in row 1, so the selection moves to row 0 and the list is not left without one.
  EXPECT_EQ(w->UserLV->selectedIndex(), 0);
}

TEST_F(UsersGroupsForm, GroupsAddEditAndRemove) {
  TUserAccountsForm* w = open();
  w->PageControl->setCurrentIndex(1);
  whenShown(
      NewGroupAddingForm.data(),
      [](TNewGroupAddingForm& d) {
        EXPECT_TRUE(d.GroupEdit->isEnabled());
        EXPECT_TRUE(d.TodoChB->isChecked());
        EXPECT_FALSE(d.TimeSheetChB->isChecked());
        // A new group starts with mid grey, equal parts of all three colours.
        EXPECT_EQ(d.colour(), 0x808080u);
        d.GroupEdit->setText("Designers");
        d.DeskrEdit->setText("Draws");
        d.TimeSheetChB->setChecked(true);
        // The two rights exclude each other here as in the user dialog: ticking one clears the
        // other.
        EXPECT_FALSE(d.TodoChB->isChecked());
      },
      &TNewGroupAddingForm::OkBtn);
  w->AddGroup->execute();
  AccountGroup* designers = dir().findGroup("Designers");
  ASSERT_NE(designers, nullptr);
  EXPECT_TRUE(designers->has(AccountGroup::kTimesheetUser));
  EXPECT_EQ(w->GroupLV->itemCaption(w->GroupLV->selectedIndex()), "Designers");
  // The filter on the users page has to learn of the new group too, though the groups page is the
  // one showing.
  EXPECT_NE(w->GroupCB->findText("Designers"), -1);

  // A built-in group: name and rights locked, the colour may change.
  w->GroupLV->setSelectedIndex(rowOf(w->GroupLV, "Administrators"));
  // Queued before the dialog opens, since Button1 asks for the colour while the dialog is still
  // running.
  prompts.answerColor(0x00AA00);
  whenShown(
      NewGroupAddingForm.data(),
      [](TNewGroupAddingForm& d) {
        EXPECT_FALSE(d.GroupEdit->isEnabled());
        EXPECT_FALSE(d.GroupBox1->isEnabled());
        d.Button1->click();
      },
      &TNewGroupAddingForm::OkBtn);
  w->GroupLVDblClick();
  EXPECT_EQ(dir().findGroup("Administrators")->colour(), 0x00AA00u);

  // Built-in groups are not removed and nothing is asked.
  w->RemoveGroup->execute();
  EXPECT_TRUE(frame.messages.empty());
  w->GroupLV->setSelectedIndex(rowOf(w->GroupLV, "Designers"));
  frame.answers = {Answer::Yes};
  w->RemoveGroup->execute();
  EXPECT_EQ(dir().findGroup("Designers"), nullptr);
  EXPECT_EQ(rowOf(w->GroupLV, "Designers"), -1);
  // The removed group must leave the filter box as well, or it could be chosen there without
  // existing.
  EXPECT_EQ(w->GroupCB->findText("Designers"), -1);
}

TEST_F(UsersGroupsForm, DesktopEntryStylesAndMail) {
  TUserAccountsForm* w = open();
  w->PageControl->setCurrentIndex(1);
  // Changes only the list of the page that is showing: the groups list goes to style 1 and the
  // users list keeps 3.
  w->setListViewStyle(1);
  EXPECT_EQ(int(w->GroupLV->viewStyle()), 1);
  EXPECT_EQ(int(w->UserLV->viewStyle()), 3);
  ProfileDesktop* desktop = root->profileDesktop();
  // The count before saving is also the index of the entry that is appended, which is how it is
  // found below.
  const std::uint32_t saved = desktop->savedForms().size();
  w->saveDesktopState(*desktop);
  ASSERT_EQ(desktop->savedForms().size(), saved + 1);
  auto* entry = dynamic_cast<AccountsFormDisplayOptions*>(desktop->savedForms()[saved]);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->activePage(), 1);
  w->close();
  flush();
  // Re-created from the entry: on its page, the groups list in its style.
  Ui::MdiChild* restored = openUserAccountsWindowForDesktop(*mainFrame, entry);
  flush();
  // Restoring goes through the same global, so a later open finds this window and does not make a
  // second one.
  ASSERT_EQ(restored, UserAccountsForm.data());
  EXPECT_EQ(UserAccountsForm->PageControl->currentIndex(), 1);
  EXPECT_EQ(int(UserAccountsForm->GroupLV->viewStyle()), 1);
  EXPECT_NE(desktopHooksOfUserAccountsWindow(restored), nullptr);

  UserAccountsForm->PageControl->setCurrentIndex(0);
  UserAccountsForm->UserLV->setSelectedIndex(rowOf(UserAccountsForm->UserLV, "bob"));
  UserAccountsForm->RemoveUserUpdate();
  ASSERT_TRUE(UserAccountsForm->Sendmail->isEnabled());
  UserAccountsForm->Sendmail->execute();
  // An address with a question mark would add fields of its own to the mail link. Nothing is
  // opened for it, so the list below still holds just the first link.
  inBlock([&] { bob->setEmail("x@y.org?attach=/etc/passwd"); });
  UserAccountsForm->Sendmail->execute();
  EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:bob@example.org"});
}

class UsersGroupsForm_built_ahead_faults : public UsersGroupsForm {
protected:
  // A click on the row's item where the list shows it in its current style.
  static void clickRow(Ui::TListView* list, int row) {
    // The view is asked for anew on each click, as the list may show another one after a change of
    // style.
    QAbstractItemView* view = list->currentView();
    const QModelIndex index = list->model()->index(row, 0);
    // The row has to be scrolled into sight first: a click at a rectangle outside the viewport
    // would miss it.
    view->scrollTo(index);
    // Item views take mouse input on their viewport, and visualRect is given in the viewport's
    // coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  }
};

// In every list style a click selects the user, Edit, Remove User and Send
// Mail follow at once (no idle pass between), and Edit opens that user.
TEST_F(UsersGroupsForm_built_ahead_faults, AClickInEveryListStyleSelectsAndEnablesAtOnce) {
  TUserAccountsForm* w = open();
  const int bobRow = rowOf(w->UserLV, "bob");
  for (int style : {Ui::TListView::Icon, Ui::TListView::SmallIcon, Ui::TListView::List, Ui::TListView::Report}) {
    SCOPED_TRACE(style);
    w->setListViewStyle(style);
    // Clears what the previous style left selected, so each round starts with the three actions
    // disabled and the click alone must enable them.
    w->UserLV->setSelectedIndex(-1);
    for (Ui::Action* a : {w->EditUser, w->RemoveUser, w->Sendmail}) EXPECT_FALSE(a->isEnabled());
    clickRow(w->UserLV, bobRow);
    EXPECT_EQ(w->UserLV->selectedIndex(), bobRow);
    for (Ui::Action* a : {w->EditUser, w->RemoveUser, w->Sendmail}) EXPECT_TRUE(a->isEnabled());
    // Filled by reference from the dialog, which has closed by the time execute returns. Cancel
    // leaves bob unchanged for the next style.
    QString opened;
    whenShown(
        NewUserAddForm.data(), [&](TNewUserAddForm& d) { opened = d.NameEdit->text(); }, &TNewUserAddForm::CancelBtn);
    w->EditUser->execute();
    EXPECT_EQ(opened, "bob");
  }
}

// The user dialog's Numeric detail is checked and stored by one reading:
// "+5" is 5, and "1,000" (which the check let through and the store made
// 0) is refused with the conversion message.
TEST_F(UsersGroupsForm_built_ahead_faults, NumericDetailTextsAreStoredAsChecked) {
  TUserAccountsForm* w = open();
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  const AccountExtraParamDescr* numeric = nullptr;
  // Types the first text and saves. With a second text, the first must be refused with the dialog
  // still open, and the second is then saved by the OK of whenShown.
  const auto typeNumber = [&](const char* first, const char* then) {
    whenShown(
        NewUserAddForm.data(),
        [&, first, then](TNewUserAddForm& d) {
          const DetailLayoutRenderer& details = d.detailControls();
          QLineEdit* edit = nullptr;
          for (int i = 0; i < details.detailCount(); ++i)
            if (details.descriptor(i)->type() == AccountExtraParamDescr::ptNumeric) {
              numeric = details.descriptor(i);
              edit = qobject_cast<QLineEdit*>(details.control(i));
            }
          ASSERT_NE(edit, nullptr);
          edit->setText(QString::fromUtf8(first));
          // Without a second text the first is meant to pass, so OK is left to whenShown.
          if (!then) return;
          d.OkBtn->click();
          EXPECT_TRUE(d.isVisible()) << first << " is refused, the dialog stays";
          edit->setText(QString::fromUtf8(then));
        },
        &TNewUserAddForm::OkBtn);
    w->EditUser->execute();
  };
  const auto stored = [&] {
    const AccountExtraParam* entry = bob->customDetails()->details().findEntry(numeric);
    // A missing entry gives -1, which no case here expects, so it cannot be taken for a stored
    // number.
    return entry ? DbCustomDetails::read(*entry, true).toDouble() : -1.0;
  };
  typeNumber("+5", nullptr);
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(stored(), 5.0);
  EXPECT_TRUE(frame.messages.empty());
  // If the comma were let through, the first OK would close the dialog and the visibility check
  // would fail.
  typeNumber("1,000", "7");
  EXPECT_EQ(frame.messages.size(), 1u);
  EXPECT_EQ(frame.texts.back(), "'1,000' is not a valid floating point value");
  EXPECT_EQ(stored(), 7.0);
}

// The edit's block may run again after a refresh that brought another
// administrator's change: the group memberships are written by group, not
// by row, and the chosen organisation node is looked up again.
TEST_F(UsersGroupsForm_built_ahead_faults, ARetriedEditFindsGroupsAndNodeAgain) {
  OrgStructNode* sales = nullptr;
  inBlock([&] {
    // Groups are kept by name, so Alpha comes before Users and Zeta. Once it is deleted, every
    // later group moves up one row, and a membership written by row number would land on the wrong
    // group.
    for (const char* name : {"Alpha", "Zeta"})
      ASSERT_TRUE(dir().addGroup(new (storage.get()) AccountGroup(&dir(), name)));
    auto* orgRoot = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
    ASSERT_NE(orgRoot, nullptr);
    sales = new (storage.get()) OrgStructNode();
    orgRoot->addSubNode(sales);
    sales->setName("Sales");
  });
  TUserAccountsForm* w = open();
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  // The dialog's answers; the retry is armed for the block of its OK (the
  // command runs a block of its own before the dialog shows).
  const auto choose = [&](const char* group, const char* fullName, SyncTest::ForcedRetry& retry) {
    whenShown(
        NewUserAddForm.data(),
        [node = sales, group, fullName, &retry](TNewUserAddForm& d) {
          d.ListView->setItemChecked(rowOf(d.ListView, group), true);
          // Takes the place of the node picker: the browse button calls this and gets the node,
          // with no second dialog to drive.
          d.OnChooseOrgNode = [node]() -> Vexil::Sync::SyncObject* { return node; };
          d.BrBtnClick();
          d.RealNameEdit->setText(QString::fromUtf8(fullName));
          // Armed as the last step, just before whenShown presses OK, so the edit's own block is
          // the one that runs twice.
          retry.arm();
        },
        &TNewUserAddForm::OkBtn);
  };
  {
    // The callback plays the other administrator between the two runs. The inner scope ends this
    // retry before the second one is set up.
    SyncTest::ForcedRetry retry([&] { inBlock([&] { dir().deleteGroup("Alpha"); }); }, false);
    choose("Zeta", "Bob Zeta", retry);
    w->EditUser->execute();
    // Proves that the block really ran again; otherwise the checks below would pass without
    // testing anything.
    EXPECT_EQ(retry.retries(), 1);
  }
  EXPECT_TRUE(bob->isInGroup(dir().findGroup("Zeta")));
  // The earlier membership must survive the repeated run along with the newly ticked group.
  EXPECT_TRUE(bob->isInGroup(dir().findGroup("Users")));
  EXPECT_EQ(std::string(bob->fullName().c_str()), "Bob Zeta");
  EXPECT_EQ(bob->orgStruct(), sales);

  // The chosen node is removed meanwhile: the edit is refused, not pointed
  // at a node that is gone.
  inBlock([&] { setAccountOrgStruct(bob, nullptr); });
  // Read while the node still exists; after the edit the pointer must not be followed, only
  // compared.
  const std::uint32_t salesId = sales->getId();
  SyncTest::ForcedRetry retry(
      [&] {
        inBlock([&] {
          auto* orgRoot = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
          // The count is read again on each pass, so the loop does not run past the end after the
          // removal.
          for (int i = 0; i < orgRoot->getSubNodeCount(); ++i)
            if (orgRoot->getSubNode(i) == sales) orgRoot->removeSubNode(i);
        });
      },
      false);
  choose("Managers", "Bob Gone", retry);
  w->EditUser->execute();
  EXPECT_EQ(retry.retries(), 1);
  // The node is gone from the storage itself and not merely taken out of the tree.
  EXPECT_FALSE(storage->isAllocated(salesId));
  EXPECT_EQ(bob->orgStruct(), nullptr);
  // The edit is refused as a whole: the name stays as the first edit left it and Managers is not
  // joined, although both changes could have been made without the node.
  EXPECT_EQ(std::string(bob->fullName().c_str()), "Bob Zeta");
  EXPECT_FALSE(bob->isInGroup(dir().findGroup("Managers")));
}

TEST_F(UsersGroupsForm, Pictures) {
  TUserAccountsForm* w = open();
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  flush();
  // Grabbed even when no output folder is set, so that painting the window is exercised in every
  // build.
  const QPixmap users = mainFrame->grab();
  EXPECT_FALSE(users.isNull());
#ifdef TOLM_TEST_OUTPUT_DIR
  users.save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/users_groups_window.png"));
  w->PageControl->setCurrentIndex(1);
  flush();
  mainFrame->grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/users_groups_window_groups.png"));
  w->PageControl->setCurrentIndex(0);
  // Selected again after the change of pages, because Edit works on the selected user.
  w->UserLV->setSelectedIndex(rowOf(w->UserLV, "bob"));
  for (int page = 0; page < 3; ++page) {
    whenShown(
        NewUserAddForm.data(),
        [page](TNewUserAddForm& d) {
          d.PageControl1->setCurrentIndex(page);
          // Lets the chosen page be laid out and painted before it is grabbed. Each picture takes
          // a showing of its own, ended by Cancel so that nothing is written.
          flush();
          d.grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/users_groups_user_dialog_%1.png").arg(page));
        },
        &TNewUserAddForm::CancelBtn);
    w->EditUser->execute();
  }
  w->PageControl->setCurrentIndex(1);
  w->GroupLV->setSelectedIndex(rowOf(w->GroupLV, "Managers"));
  whenShown(
      NewGroupAddingForm.data(),
      [](TNewGroupAddingForm& d) {
        flush();
        d.grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/users_groups_group_dialog.png"));
      },
      &TNewGroupAddingForm::CancelBtn);
  w->EditGroup->execute();
#endif
}

}  // namespace

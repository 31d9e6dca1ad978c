// The dialogs offscreen: the options dialog's pages and their at-once and
// OK writes, the notices' answers, the password change, the first
// connection dialog. Each dialog's picture goes to the build folder.
#include <QTimer>
#include <filesystem>
#include <functional>

#include "AskPasswordForm.h"
#include "ChangePasswordForm.h"
#include "ConnectionFixture.h"
#include "FirstTimeConnectForm.h"
#include "NeedOnlineForm.h"
#include "OptionsForm.h"
#include "OtherUserConnectForm.h"
#include "UpdateFixture.h"
#include "UpdateForm.h"
#include "WorkOfflineForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/Shell.h"
#include "Ui/TextControls.h"
#include "_SyncAbort.h"

namespace ConnectionTest {
namespace {

// Grabs the form as it stands and saves it as conn_dialogs/<name> below TOLM_TEST_OUTPUT_DIR.
// Without that macro the body is empty and the calls do nothing, so no check may rest on a picture
// being there.
void picture(QWidget* form, const std::string& name) {
#ifdef TOLM_TEST_OUTPUT_DIR
  const std::string folder = std::string(TOLM_TEST_OUTPUT_DIR) + "/conn_dialogs";
  std::filesystem::create_directories(folder);
  form->grab().save(QString::fromStdString(folder + "/" + name));
#endif
}

// Runs `body` once the modal dialog shows.
void whenShown(QWidget* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }

// Adds the window side to the connection fixture: the Qt application and scripted answers for
// prompts. A test queues its steps with whenShown() and then opens the dialog; the modal call
// blocks, the steps run inside its event loop, and they must close the dialog or the call does not
// return.
class Forms : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    Ui::ensureApplication();
    // Ui is handed the address of a member, so TearDown has to take it back before the fixture
    // object goes.
    Ui::setPrompts(&prompts);
  }
  void TearDown() override {
    Ui::setPrompts(nullptr);
    ConnectionFixture::TearDown();
  }
  Ui::ScriptedPrompts prompts;
};

// The font button writes to the display options at once, so Cancel cannot undo it: the group font
// is Serif afterwards although no commit was counted.
TEST_F(Forms, OptionsPagesLoadPicturesAndCancelKeepsTheAtOnceFont) {
  TOptionsForm form;
  form.TargetsSource = [this] { return targets(); };
  Ui::Font chosen;
  chosen.name = "Serif";
  chosen.setSize(14);
  chosen.style = Ui::fsBold;
  // The answer has to be queued before FFButton is clicked below, as the font question is answered
  // from the script and not by a user.
  prompts.answerFont(chosen);
  whenShown(&form, [&] {
    EXPECT_FALSE(form.NetworkSheet->isEnabled());
    // The stored default is 60000 ms and the field shows seconds, hence 60.
    EXPECT_EQ(form.OnLineEdit->text(), "60");
    EXPECT_EQ(form.TcpServerEdit->text(), QString::fromStdString(options->networkOptions()->tcpHost()));
    // isHidden() tells whether the panel itself was hidden. isVisible() would be false here for
    // both panels, since their page is not the current one.
    EXPECT_FALSE(form.pnlTCPSettings->isHidden());
    EXPECT_TRUE(form.pnlHTTPSettings->isHidden());
    EXPECT_EQ(form.Gp[0]->toolTip(), "RGB(0,0,255)");
    form.resize(form.sizeHint());
    // One name per page, in page order. The loop below runs to pageCount(), so a page added to the
    // dialog needs a name here too, or the index runs past the array; the same holds for the
    // sub-page names.
    const char* names[] = {"options_preferences.png", "options_display.png", "options_dialogs.png",
                           "options_network.png", "options_advanced.png"};
    for (int i = 0; i < form.PageControl1->pageCount(); ++i) {
      form.PageControl1->setCurrentIndex(i);
      picture(&form, names[i]);
    }
    // The display page comes to the front again, because PageControl2 sits on it and its sub-pages
    // would not be in the pictures otherwise.
    form.PageControl1->setCurrentIndex(1);
    const char* sub[] = {"options_display_tasks.png", "options_display_gantt.png", "options_display_todo.png"};
    for (int i = 0; i < form.PageControl2->pageCount(); ++i) {
      form.PageControl2->setCurrentIndex(i);
      picture(&form, sub[i]);
    }
    form.FFButton->click();
    EXPECT_EQ(form.FFPanel->caption(), "Serif, 14");
    form.CancelBtn->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Cancel);
  EXPECT_STREQ(root->displayOptions()->groupFont().name, "Serif");
  EXPECT_EQ(commits, 0);
}

// Two clicks on OK in one showing. The first meets an empty number, reports it and leaves the
// dialog open with nothing stored; the second stores everything, commits once and closes.
TEST_F(Forms, OptionsOkStoresAndARefusedNumberKeepsTheDialogOpen) {
  TOptionsForm form;
  form.TargetsSource = [this] { return targets(); };
  whenShown(&form, [&] {
    form.OnLineEdit->setText("120");
    form.SingleTimeEdit->setText("");
    form.OkBtn->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(frame.texts.back(), "'' is not a valid integer value");
    // 120 was already typed and is valid, yet the stored value is still 60000 ms: one refused
    // field holds back the others as well.
    EXPECT_EQ(root->profileOptions()->goOfflineMs(), 60000u);
    form.SingleTimeEdit->setText("9");
    form.WarningChB->setChecked(false);
    form.OkBtn->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
  // 120 seconds are stored as 120 * 1000 = 120000 ms.
  EXPECT_EQ(root->profileOptions()->goOfflineMs(), 120000u);
  EXPECT_EQ(root->displayOptions()->markReadSeconds(), 9);
  // The box was cleared and the bit is set: the flag means "no warning", the opposite of the box.
  EXPECT_TRUE(root->profileOptions()->behaviourFlags() & ProfileOptions::kNoOutOfProjectWarning);
  EXPECT_EQ(commits, 1);
  // The refused click must not touch the timer, so both clicks together give one entry. ASSERT
  // stops the test here if the list is empty, before online[0] is read.
  ASSERT_EQ(online.size(), 1u);
  EXPECT_TRUE(online[0].on);
}

// Checking the box asks question 258 and, without a Yes, the form clears the box itself. That
// clearing must not ask again, which is why exactly one message is expected at the end.
TEST_F(Forms, IntegrityBoxAsksOnlyWhenChecked) {
  TOptionsForm form;
  form.TargetsSource = [this] { return targets(); };
  whenShown(&form, [&] {
    form.DisableCheckIntegrCB->setChecked(true);  // not Yes: unchecked again
    EXPECT_FALSE(form.DisableCheckIntegrCB->isChecked());
    form.OkBtn->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
  EXPECT_FALSE(options->integrityChecksDisabled());
  EXPECT_EQ(frame.messages, std::vector<int>{258});
  EXPECT_EQ(frame.texts[0], "Are you sure you want to disable database integrity active checking?");
}

// showNetworkOnly() hides the other tabs for one showing and brings them back before it returns,
// so the same form can later be opened in full. The preferences are not stored in this mode, and
// the on-line timer is left alone.
TEST_F(Forms, NetworkOnlyShowsOnePageAndRestoresTheOthers) {
  TOptionsForm form;
  form.TargetsSource = [this] { return targets(); };
  whenShown(&form, [&] {
    EXPECT_FALSE(form.PreferencesSheet->tabVisible());
    EXPECT_TRUE(form.NetworkSheet->tabVisible());
    form.OkBtn->click();
  });
  EXPECT_EQ(form.showNetworkOnly(), Ui::ModalResult::Ok);
  EXPECT_TRUE(form.PreferencesSheet->tabVisible());
  EXPECT_TRUE(online.empty());
}

// execute() returns true for "work off-line" and false for the other two ways out. The form is
// reused, and whenShown() fires once, so the steps are queued anew before each execute().
TEST_F(Forms, WorkOfflineNoticeAnswers) {
  TWorkOfflineForm form;
  whenShown(&form, [&] {
    EXPECT_FALSE(form.btnConnectionSettings->isEnabled());
    picture(&form, "work_offline.png");
    form.btnWorkOffline->click();
  });
  EXPECT_TRUE(form.execute("Could not connect to TOLM server. Server is down or your network settings are incorrect."));
  whenShown(&form, [&] { form.reject(); });  // the close box acts as "Ok"
  EXPECT_FALSE(form.execute("x"));
  whenShown(&form, [&] { form.btnOk->click(); });
  EXPECT_FALSE(form.execute("x"));
}

// askPassword() writes to its argument on OK and leaves it alone on Cancel: "old" becomes "typed"
// after Button1 and is still "typed" after Button2.
TEST_F(Forms, NeedOnlineAndPasswordQuestions) {
  TNeedOnlineForm need;
  whenShown(&need, [&] {
    picture(&need, "need_online.png");
    need.btnConnect->click();
  });
  EXPECT_EQ(need.showModal(), Ui::ModalResult::Ok);

  TAskPasswordForm ask;
  std::string password = "old";
  whenShown(&ask, [&] {
    ask.PswCtrl->setText("typed");
    picture(&ask, "ask_password.png");
    ask.Button1->click();
  });
  EXPECT_TRUE(ask.askPassword(password));
  EXPECT_EQ(password, "typed");
  whenShown(&ask, [&] {
    EXPECT_TRUE(ask.PswCtrl->text().isEmpty());  // not kept from the last question
    ask.Button2->click();
  });
  EXPECT_FALSE(ask.askPassword(password));
  EXPECT_EQ(password, "typed");
}

// The fixture gives Admin a plain address and bob one with a parameter in it. The first becomes a
// link; the second leaves the address disabled and hidden. The first argument of showHolder()
// picks the wording, true for "Document" and false for "Task".
TEST_F(Forms, CheckedOutNoticeNamesTheHolderAndLinksOnlyPlainAddresses) {
  Ui::FakeShell shell;
  // The fake records what would be opened instead of starting a mail program. It is a local
  // object, so it is taken out again before the test ends.
  Ui::setShell(&shell);
  TOtherUserConnectForm form;
  whenShown(&form, [&] {
    EXPECT_EQ(form.TaskLabel->text(), "Document \"Brief\" is Checked out by user \"Admin\".");
    EXPECT_EQ(form.Adres->text(), "admin@example.org");
    EXPECT_TRUE(form.Label1->isVisible());
    picture(&form, "checked_out.png");
    form.AdresClick();
    form.Button1->click();
  });
  form.showHolder(true, "Admin", "Brief");
  whenShown(&form, [&] {
    EXPECT_EQ(form.TaskLabel->text(), "Task \"Design\" is Checked out by user \"bob\".");
    EXPECT_FALSE(form.Adres->isEnabled());
    EXPECT_FALSE(form.Label1->isVisible());
    EXPECT_FALSE(form.Adres->isVisible());
    picture(&form, "checked_out_no_address.png");
    // The handler is called directly, because a hidden, disabled control gets no click. It must
    // still open nothing, and the list checked at the end holds Admin's link alone.
    form.AdresClick();
    form.Button1->click();
  });
  form.showHolder(false, "bob", "Design");
  Ui::setShell(nullptr);
  EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:admin@example.org"});
}

// Two refused attempts in one showing: first a wrong old password, then two new ones that differ.
// Both leave the dialog open and the account's password as it was.
TEST_F(Forms, ChangePasswordRefusesEmptiesAndStaysOpen) {
  TChangePasswordForm form;
  whenShown(&form, [&] {
    // Same letters as the real password but in capitals; the comparison heeds the case, so this
    // counts as wrong.
    form.OldPaswordEdit->setText("SECRET");
    form.PaswordEdit->setText("n");
    form.AgainEdit->setText("n");
    form.Button1Click();
    EXPECT_TRUE(form.OldPaswordEdit->text().isEmpty());
    EXPECT_TRUE(form.PaswordEdit->text().isEmpty());
    // focusWidget() names the form's focused child even when the window is not active, which
    // cannot be relied on offscreen; hasFocus() would depend on that.
    EXPECT_EQ(form.focusWidget(), form.OldPaswordEdit);
    form.OldPaswordEdit->setText("secret");
    form.PaswordEdit->setText("n1");
    form.AgainEdit->setText("n2");
    form.Button1Click();
    EXPECT_TRUE(form.isVisible());
    picture(&form, "change_password.png");
    form.Button2->click();
  });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Cancel);
  // 14 is the wrong old password and 7 the mismatch, the numbers messageOf() gives for these two
  // results.
  EXPECT_EQ(frame.messages, (std::vector<int>{14, 7}));
  EXPECT_EQ(frame.texts[0], " Your pasword is not crrect.Try again. ");
  EXPECT_EQ(frame.texts[1], " Pasword verification failed. Please type in again. ");
  EXPECT_TRUE(admin->checkPassword("secret"));
}

// Connect, Connect, Cancel: both attempts throw UserAbort, and after each the dialog comes back.
// That makes three showings but two attempts, and execute() returns false because the last answer
// was Cancel.
TEST_F(Forms, FirstConnectionShowsTheFixedValuesAndRetries) {
  TFirstTimeConnectForm form;
  int attempts = 0;
  int shown = 0;
  // Declared first and assigned afterwards, so that the lambda can name itself. It captures by
  // reference, so the locals must outlive execute(), which they do.
  std::function<void()> connect;
  connect = [&] {
    ++shown;
    EXPECT_FALSE(form.NameEdit->isEnabled());
    EXPECT_FALSE(form.PortEdit->isEnabled());
    EXPECT_EQ(form.PortEdit->text(), "45123");
    EXPECT_EQ(form.NameEdit->text(), "Admin");
    if (shown == 1) picture(&form, "first_connect.png");
    // The steps for the next showing are queued before the click that ends this one; otherwise the
    // dialog would open again with nobody to answer it.
    if (shown < 3) whenShown(&form, connect);
    if (shown < 3) form.ConnectBtn->click();
    else form.CancelBtn->click();
  };
  whenShown(&form, connect);
  EXPECT_FALSE(form.execute(45123, [&] {
    ++attempts;
    throw UserAbort();
  }));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace ConnectionTest

namespace ConnectionTest {
namespace {

// The offer dialog with its surroundings replaced by members: the channel is a prepared reply, the
// folder is the fixture's own, and starting the update program or closing the client merely
// counts.
class UpdateOffer : public UpdateFixture {
protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    Ui::ensureApplication();
    form = std::make_unique<TUpdateForm>();
    // A reference to the member, so a test may assign a new reply to `channel` after SetUp and the
    // form reads that one.
    form->ChannelSource = [this]() -> ClientUpdate::Channel& { return channel; };
    form->FoldersSource = [this] { return folders; };
    // The form is given the public half of `key`, so a set has to be signed with `key` to be
    // accepted.
    form->KeySource = [this] { return publicOf(key); };
    form->Launch = [this] {
      ++launches;
      return launchResult;
    };
    form->CloseClient = [this] { ++closes; };
  }
  AppLogicTest::ScriptedHost host;
  void TearDown() override {
    // The form goes first, since its hooks reach into this object and the base then deletes the
    // folder and frees the keys.
    form.reset();
    UpdateFixture::TearDown();
  }
  std::unique_ptr<TUpdateForm> form;
  ReplyChannel channel;
  int launches = 0;
  int closes = 0;
  bool launchResult = true;
};

TEST_F(UpdateOffer, DownloadThenRestartStartsTheUpdateProgramAndClosesTheClient) {
  channel = reply(signedSet({{"tolmclnt", "new"}}, key));
  whenShown(form.get(), [&] {
    picture(form.get(), "update_offer.png");
    form->btnUpdate->click();
    EXPECT_TRUE(form->pnlDone->isVisible());
    EXPECT_FALSE(form->pnlProgress->isVisible());
    // One file was sent and signedSet() adds the manifest, so two files arrive. The same two are
    // counted as pending below.
    EXPECT_EQ(form->lblFileCount->text(), "Downloading 2 of 2");
    picture(form.get(), "update_done.png");
    form->Button1->click();
  });
  EXPECT_EQ(form->execute(), AppLogic::UpdateChoice::UpdateStarted);
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(ClientUpdate::pendingCount(folders.listFile()), 2);
}

// Four ways to end without an update, on one form: the server refuses, the set is bad, the program
// does not start, the close box is used. The first three end in WorkOffline; the close box gives
// Closed, so the caller can tell them apart.
TEST_F(UpdateOffer, RefusalAndFailuresEndOffline) {
  // reply() starts with a 1; a 0 in that place is the server's refusal, shown as message 190.
  channel.reply = {0};
  whenShown(form.get(), [&] { form->btnUpdate->click(); });
  EXPECT_EQ(form->execute(), AppLogic::UpdateChoice::WorkOffline);
  EXPECT_EQ(host.messages, std::vector<int>{190});

  // Correctly signed, so it is the name leading out of the folder that gets the set refused.
  // Assigning a whole new channel also puts its read position back to 0.
  channel = reply(signedSet({{"../x", "new"}}, key));
  whenShown(form.get(), [&] {
    // Called directly and not through click(), so that the exception reaches EXPECT_THROW without
    // passing through Qt's signal delivery.
    EXPECT_THROW(form->btnUpdateClick(), Vexil::Exceptions::ExceptionBase);
    EXPECT_TRUE(form->pnlError->isVisible());
    picture(form.get(), "update_error.png");
    form->Button4->click();
  });
  EXPECT_EQ(form->execute(), AppLogic::UpdateChoice::WorkOffline);

  // A set that came but whose program cannot start: off-line, still pending.
  channel = reply(signedSet({{"tolmclnt", "new"}}, key));
  launchResult = false;
  whenShown(form.get(), [&] {
    form->btnUpdate->click();
    form->Button1->click();
  });
  EXPECT_EQ(form->execute(), AppLogic::UpdateChoice::WorkOffline);
  // The client may close only after the update program has started; here it did not, so the client
  // stays open.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(ClientUpdate::pendingCount(folders.listFile()), 2);

  whenShown(form.get(), [&] { form->reject(); });  // the close box
  EXPECT_EQ(form->execute(), AppLogic::UpdateChoice::Closed);
}

}  // namespace
}  // namespace ConnectionTest

// The crash dialogs as the user meets them, driven by UI scripts the way the
// end-to-end runs drive the client: the answers of the error dialog, the
// file list, the close box, and a second creation of the five dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BugAgent.h"
#include "BugAgentForms.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "Ui/Script/ScriptDriver.h"
#include "Ui/TextControls.h"

namespace dialogs_tests {

namespace fs = std::filesystem;

// Runs code while a script answers the dialogs it opens; the failures of the script.
std::vector<std::string> underScript(const char* script, const std::function<void()>& code) {
  // A script that does not parse is reported here, apart from the failures met while it runs.
  Ui::Script::Parsed parsed = Ui::Script::parseScript(script);
  EXPECT_EQ(parsed.error, "");
  std::vector<std::string> failures;
  Ui::Script::DriverOptions options;
  options.log = [](const std::string&) {};
  options.fail = [&](const std::string& why) { failures.push_back(why); };
  {
    // The inner scope ends the driver before the function returns, because its fail callback holds
    // a reference to the local failures.
    Ui::Script::Driver driver(std::move(parsed.lines), options);
    // Started before the code runs: the code stays inside the dialogs it opens until the script
    // has answered them.
    driver.start();
    code();
    // Catches a script that waits for a dialog the code never opened, which would otherwise pass
    // without a word.
    if (!driver.finished()) failures.push_back("the script did not run to its end");
  }
  return failures;
}

class CrashDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // The application has to exist before the forms, since Qt allows no widget without one.
    Ui::ensureApplication();
    ASSERT_TRUE(fData.ok());
    // The log needs to be a real file, as unreadable files are left out of the report and
    // SendItShowsEveryFileForSendingByHand expects it in the list.
    std::ofstream(fData.path("tolmclnt.log")) << "log\n";
    createBugAgentForms();
  }
  void TearDown() override { destroyBugAgentForms(); }

  std::string folder() const { return fData.path("BUGRPT"); }

  Vexil::Testing::TempDir fData;
  // Declared between the folder and the agent on purpose: members are built in this order and
  // destroyed in reverse, so the dialogs the agent is given outlive it.
  BugAgentFormDialogs fDialogs;
  BugAgent fAgent{fData.path("BUGRPT"), fDialogs};
};

TEST_F(CrashDialogs, ForgetItLeavesTheFilesAndNoArchive) {
  // Button3 is the answer that sends nothing. The finished dialog still follows, and system.nfo
  // stays on disk because it is written whatever the answer.
  const auto failures = underScript(
      "expect BugAgentAutoErrorForm\n"
      "click BugAgentAutoErrorForm.Button3\n"
      "expect BugAgentFinishedForm\n"
      "click BugAgentFinishedForm.Button1\n",
      [&] { fAgent.reportError(fData.path("tolmclnt.log"), "Read Access Violation at address: 0x10 caused by f"); });
  // The text after the check is evaluated only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The forms outlive their closing, so their labels can still be read after reportError has
  // returned.
  EXPECT_EQ(BugAgentAutoErrorForm->lblErrorText->text().toStdString(),
            "Read Access Violation at address: 0x10 caused by f");
  EXPECT_EQ(BugAgentFinishedForm->lblMsg->text().toStdString(), kBugAgentRecoverText);
  EXPECT_TRUE(fs::exists(folder() + "/system.nfo"));
  EXPECT_FALSE(fs::exists(fAgent.archivePath()));
}

TEST_F(CrashDialogs, SendItShowsEveryFileForSendingByHand) {
  // Button1 asks to send. That packs the archive and then leads to the dialog that lists the
  // files, which Button4 closes.
  const auto failures = underScript(
      "expect BugAgentAutoErrorForm\n"
      "click BugAgentAutoErrorForm.Button1\n"
      "expect BugAgentCannotSendForm\n"
      "click BugAgentCannotSendForm.Button4\n",
      [&] { fAgent.reportError(fData.path("tolmclnt.log"), "boom"); });
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(fs::exists(fAgent.archivePath()));
  // No sources are given, so the list has just the two files that need no application object, one
  // on each line and without a line break at the end.
  EXPECT_EQ(BugAgentCannotSendForm->fileList->toPlainText().toStdString(),
            folder() + "/system.nfo\n" + fData.path("tolmclnt.log"));
  EXPECT_TRUE(BugAgentCannotSendForm->fileList->isReadOnly());
}

TEST_F(CrashDialogs, SendItMyselfAndTheCloseBox) {
  // Button2 leads to the list for sending by hand, with no finished dialog after it.
  auto failures = underScript(
      "expect BugAgentAutoErrorForm\n"
      "click BugAgentAutoErrorForm.Button2\n"
      "expect BugAgentManualSendForm\n"
      "click BugAgentManualSendForm.Button1\n",
      [&] { fAgent.reportError(fData.path("tolmclnt.log"), "boom"); });
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(BugAgentManualSendForm->Label6->text().toStdString(), kBugAgentManualAddress);

  int result = 0;
  // Opens the error dialog directly, without the agent, to see the value that closing the window
  // returns: the same as the answer that sends nothing.
  failures = underScript("expect BugAgentAutoErrorForm\nclose BugAgentAutoErrorForm\n",
                         [&] { result = BugAgentAutoErrorForm->execute("boom"); });
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(result, BugAgent::kForgetIt);
}

TEST_F(CrashDialogs, ASecondCreationReplacesAndDeletesTheFirst) {
  // Guarded pointers taken before the second creation. QPointer turns null when its object is
  // deleted, so the loop below proves that the old forms are gone and not merely replaced in the
  // global variables.
  const QPointer<QObject> first[] = {BugAgentManualSendForm.data(), BugAgentAutoErrorForm.data(),
                                     BugAgentTerminateAppForm.data(), BugAgentCannotSendForm.data(),
                                     BugAgentFinishedForm.data()};
  createBugAgentForms();
  for (const QPointer<QObject>& old : first) EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(BugAgentManualSendForm && BugAgentAutoErrorForm && BugAgentTerminateAppForm && BugAgentCannotSendForm &&
              BugAgentFinishedForm);
  // The name matters as much as the window: scripts address the form and its buttons by it.
  EXPECT_EQ(BugAgentAutoErrorForm->objectName(), "BugAgentAutoErrorForm");
  EXPECT_EQ(BugAgentAutoErrorForm->windowTitle(), "Bug Agent");
}

}  // namespace dialogs_tests
using namespace dialogs_tests;

// Shown at their designed width, the five dialogs give every wrapped text the
// height it needs: no label runs into the next one.
TEST_F(CrashDialogs, EveryWrappedTextHasTheRoomItNeeds) {
  const std::vector<Ui::Form*> forms = {BugAgentManualSendForm, BugAgentAutoErrorForm, BugAgentTerminateAppForm,
                                        BugAgentCannotSendForm, BugAgentFinishedForm};
  for (Ui::Form* form : forms) {
    ASSERT_NE(form, nullptr);
    form->show();
    // Lets Qt handle the pending show and layout events, so the sizes measured below are the final
    // ones.
    QApplication::processEvents();
    for (QLabel* label : form->findChildren<QLabel*>()) {
      // Only wrapped text grows in height as its label gets narrower, and hidden labels take up no
      // room that the user sees.
      if (!label->wordWrap() || !label->isVisible()) continue;
      // heightForWidth gives the height the text needs at the label's present width; a smaller
      // label would cut off its last lines.
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << form->objectName().toStdString() << "." << label->objectName().toStdString();
    }
    // Hidden again so that the next form is measured with no other one open.
    form->hide();
  }
}

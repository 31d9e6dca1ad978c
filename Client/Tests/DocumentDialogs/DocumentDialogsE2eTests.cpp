// The check-in and check-out dialogs in the real client: a new project goes
// to the server and its new task is checked in and out again through the
// dialogs (the profile asks for them). Pictures are kept for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "ProfileOptions.h"

namespace ClientTest {
namespace {

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientDocumentDialogs, ATaskIsCheckedInAndOutThroughTheDialogs) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "SynchroCheckout=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  // Both dialogs show without the Shift key.
  ASSERT_TRUE(editProfile(home.root(), "Admin", [](ClientDatabaseRoot& root) {
    ProfileOptions* options = root.profileOptions();
    // New tasks take plain names without the properties dialog.
    options->setBehaviourFlags(std::uint8_t((options->behaviourFlags() | ProfileOptions::kShowCheckinDialog |
                                             ProfileOptions::kShowCheckoutDialog) &
                                            ~ProfileOptions::kTaskPropertiesOnAdd));
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action ProjectNewAction\n"
      "expect ProjectInfoForm\n"
      "click ProjectInfoForm.OKBtn\n"
      "wait-for ProjectForm 30\n"
      "action InsertnewsubtaskA\n"
      "close ProjectForm\n"
      "menu Project|Reopen|0 Admin's Project 1\n"
      "wait-for ProjectForm 30\n"
      "action ProjectAddToServerAction\n"
      "expect AddProjectToOrgStructForm\n"
      "click AddProjectToOrgStructForm.AddBtn\n"
      "action CheckinA\n"
      "expect CheckInForm\n"
      "shot client_check_in.png\n"
      "click CheckInForm.OKBtn\n"
      "action CheckoutA\n"
      "expect CheckOutForm\n"
      "shot client_check_out.png\n"
      "click CheckOutForm.OkBtn\n"
      "close MainForm\n");
  for (const char* shot : {"client_check_in.png", "client_check_out.png"})
    keep(home, shot);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "SynchroLogic::checkin(")) << log;
  EXPECT_TRUE(contains(log, "SynchroLogic::checkout(")) << log;
  for (const char* shot : {"client_check_in.png", "client_check_out.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 300) << shot;
  }
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

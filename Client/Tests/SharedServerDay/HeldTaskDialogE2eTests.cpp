// A teammate holds the task while nora renames it in the task dialog of the
// real client: the holder's notice comes, naming him although nora's profile
// was made by her log-in and had not met his account, and the dialog stays
// open with what she typed, so she can try again or cancel; nothing reaches
// the server. Once he has checked in, her next OK checks the task out and
// stores her text. The dialog once closed and dropped her text, the notice
// named nobody, and OK judged from the dialog's stale copy that the task
// was still held. Pictures are kept in the build folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class HeldTaskDialog : public OnSharedServer {
protected:
  void SetUp() override {
    ServerTest::writeFile(nora.path("tolmclnt.trf"), std::string(kTraceLevels) + "OtherUserConnectForm=1\n");
    OnSharedServer::SetUp();
  }
  // Admin makes nora the project's manager and holds its one task; answers
  // the task's id.
  std::string adminHoldsTheTask(ServerTest::ClientProcess& admin) {
    EXPECT_TRUE(admin.start(profiles.path("admin"), folder.dataPort(), "Admin", ""));
    adminId = answerField(admin.readLine().value_or(""), "account");
    EXPECT_FALSE(adminId.empty());
    EXPECT_EQ(admin.ask("fetch"), "OK first=1");
    noraId = answerField(admin.ask("add-account nora n-secret"), "id");
    EXPECT_FALSE(noraId.empty());
    EXPECT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
    const std::string made = admin.ask("add-project Kitchen Sketch");
    const std::string project = answerField(made, "project"), task = answerField(made, "task");
    EXPECT_FALSE(task.empty()) << made;
    EXPECT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
    EXPECT_EQ(admin.ask("checkout " + task), "OK");
    EXPECT_EQ(admin.ask("disconnect"), "OK");
    return task;
  }
  static std::string renameInTheDialog() {
    return "expect LoginForm\n"
           "set LoginForm.UserCb nora\n"
           "set LoginForm.PaswordEdit n-secret\n"
           "click LoginForm.BitBtn2\n"
           "answer no profile Yes\n"
           "wait-for MainForm 60\n" +
           openServerProject("Kitchen") +
           "key ProjectForm.Grid Down\n"
           "action PropertiesA\n"
           "expect TaskInformationForm\n"
           "set TaskInformationForm.NameEdit Sketch, revised\n"
           "shot 1_typed.png\n"
           "click TaskInformationForm.OKBtn\n"
           "expect OtherUserConnectForm\n"
           "shot 2_held_notice.png\n"
           "click OtherUserConnectForm.Button1\n"
           // Still open, with her text.
           "expect TaskInformationForm\n"
           "shot 3_dialog_kept.png\n";
  }

  void keep(const std::string& shot) const { keep(shot, shot); }
  void keep(const std::string& as, const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(nora.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/held_task_dialog_" + as,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  ClientHome nora;
  std::string adminId, noraId;
};

TEST_F(HeldTaskDialog, TheDialogStaysOpenWithTheTypedTextWhenTheHolderRefuses) {
  ServerTest::ClientProcess admin;
  const std::string task = adminHoldsTheTask(admin);
  ASSERT_FALSE(HasFailure());

  const UiScriptTest::Finished done = nora.run(renameInTheDialog() +
                                               "click TaskInformationForm.CancelBtn\n"
                                               "close MainForm\n");
  for (const char* shot : {"1_typed.png", "2_held_notice.png", "3_dialog_kept.png"}) keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();
  EXPECT_TRUE(contains(nora.log(), "Holder notice: Task \"Sketch, revised\" is Checked out by user \"Admin\"."))
      << nora.log();

  ASSERT_EQ(admin.ask("online"), "OK");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Sketch holder=" + adminId);
  end(admin);
}

TEST_F(HeldTaskDialog, OkStoresTheTypedTextOnceTheHolderHasCheckedIn) {
  ServerTest::ClientProcess admin;
  const std::string task = adminHoldsTheTask(admin);
  ASSERT_FALSE(HasFailure());

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(nora, client,
                          renameInTheDialog() +
                              "wait-file released.flag 120\n"
                              "click TaskInformationForm.OKBtn\n"
                              "answer Is not a checked out Yes\n"
                              "expect ProjectForm\n"
                              "shot 4_stored.png\n"
                              // Checked in, what she typed reaches the team.
                              "action CheckinA\n"
                              "expect CheckInForm\n"
                              "click CheckInForm.OKBtn\n"
                              "expect ProjectForm\n"
                              "close MainForm\n",
                          "kept"));
  const bool noticed = waitForFile(nora.root(), "3_dialog_kept.png", kClientWaitMs);
  if (noticed) {
    // Admin checks in while nora's dialog stays open.
    EXPECT_EQ(admin.ask("online"), "OK");
    EXPECT_EQ(admin.ask("checkin " + task), "OK");
    ServerTest::writeFile(nora.path("released.flag"), "released\n");
  }
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"2_held_notice.png", "3_dialog_kept.png", "4_stored.png"}) keep("kept_" + std::string(shot), shot);
  ASSERT_TRUE(noticed) << ServerTest::readFile(nora.path("kept.out")) << nora.log();
  ASSERT_EQ(ended, 0) << ServerTest::readFile(nora.path("kept.out")) << nora.log();

  EXPECT_EQ(admin.ask("read " + task), "OK name=Sketch, revised holder=0");
  end(admin);
}

}  // namespace

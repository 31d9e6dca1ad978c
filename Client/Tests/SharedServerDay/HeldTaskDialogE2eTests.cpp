// A teammate holds the task while nora renames it in the task dialog of the
// real client: the holder's notice comes, and the dialog stays open with
// what she typed, so she can try again or cancel; nothing reaches the
// server. The dialog once closed and dropped her text. Pictures are kept in
// the build folder.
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
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(nora.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/held_task_dialog_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  ClientHome nora;
};

TEST_F(HeldTaskDialog, TheDialogStaysOpenWithTheTypedTextWhenTheHolderRefuses) {
  // Admin makes nora the project's manager and holds its one task.
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(admin.start(profiles.path("admin"), folder.dataPort(), "Admin", ""));
  const std::string adminId = answerField(admin.readLine().value_or(""), "account");
  ASSERT_FALSE(adminId.empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string noraId = answerField(admin.ask("add-account nora n-secret"), "id");
  ASSERT_FALSE(noraId.empty());
  ASSERT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
  const std::string made = admin.ask("add-project Kitchen Sketch");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
  ASSERT_EQ(admin.ask("checkout " + task), "OK");
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  const UiScriptTest::Finished done =
      nora.run("expect LoginForm\n"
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
               "shot 3_dialog_kept.png\n"
               "click TaskInformationForm.CancelBtn\n"
               "close MainForm\n");
  for (const char* shot : {"1_typed.png", "2_held_notice.png", "3_dialog_kept.png"}) keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();

  ASSERT_EQ(admin.ask("online"), "OK");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Sketch holder=" + adminId);
  end(admin);
}

}  // namespace

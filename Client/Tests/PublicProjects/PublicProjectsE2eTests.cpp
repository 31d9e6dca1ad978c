// The main window's "&Public Project List..." and "&BAU Projects..." in the
// real client: each shows the public project list (an administrator gets
// the group box) and Close returns to the main window. A picture is kept.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientPublicProjects, BothMainWindowActionsShowTheList) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "PublicProjectsForm=1\n");
  const UiScriptTest::Finished run = home.run(
      "wait-for MainForm 60\n"
      "action ViewPublicProjectsAction\n"
      "expect PublicProjectsForm\n"
      "set PublicProjectsForm.GroupCB Users\n"
      "shot client_public_projects.png\n"
      "click PublicProjectsForm.CloseButton\n"
      "action ViewBAUAction\n"
      "expect PublicProjectsForm\n"
      "click PublicProjectsForm.CloseButton\n"
      "close MainForm\n");
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_public_projects.png"),
                             std::string(TOLM_TEST_OUTPUT_DIR) + "/client_public_projects.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("client_public_projects.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GE(size->first, 400);
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "TPublicProjectsForm::execute(0)")) << log;
  EXPECT_TRUE(contains(log, "TPublicProjectsForm::execute(1)")) << log;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

// Opening a project through the main window's Open command: the real client
// shows the "Open Project" dialog, the script picks the seeded local project
// on the " Local " page, and its project window opens; the project joins
// the recent-project list. Pictures of both pages are kept for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"

namespace ClientTest {
namespace {

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientOpenProject, TheOpenCommandOpensTheProjectPickedInTheDialog) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"),
                        std::string(kTraceLevels) + "SelectProjectFrom=1\nProjectOperations=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);

  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    addLocalProject(root, "Bridge Survey");
    Project* project = addLocalProject(root, "Harbour Extension");
    projectId = project->getId();
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action ProjectOpenAction\n"
      "expect SelectProjectFrom\n"
      "shot client_open_project_server.png\n"
      "select SelectProjectFrom.PageControl TabSheet1\n"
      "select SelectProjectFrom.ListView Harbour Extension\n"
      "shot client_open_project_local.png\n"
      "click SelectProjectFrom.OpenBtn\n"
      "wait-for ProjectForm 30\n"
      "expect ProjectForm\n"
      "close MainForm\n");
  keep(home, "client_open_project_server.png");
  keep(home, "client_open_project_local.png");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const char* shot : {"client_open_project_server.png", "client_open_project_local.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 400) << shot;
    EXPECT_GE(size->second, 300) << shot;
  }
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "TSelectProjectFrom::selectProject()")) << log;
  EXPECT_TRUE(contains(log, "openProject()")) << log;

  // Opened: the project heads the recent-project list.
  std::vector<std::uint32_t> recent;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    const auto& list = root.profileDesktop()->recentProjects();
    for (std::uint32_t i = 0; i < list.size(); ++i) recent.push_back(list[i]);
  }));
  ASSERT_FALSE(recent.empty()) << log;
  EXPECT_EQ(recent.front(), projectId);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

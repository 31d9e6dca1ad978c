// A project's round trip through the real client: a new project gets two
// tasks, its window is closed and reopened from the Reopen menu, the project
// is exported to a file and imported back as a second project, which is then
// added to the server through the organisation-structure dialog. The profile
// keeps the first as its one local project, both with their tasks, and the
// recent-project list; the private server's database holds the second, filed
// in the organisation root's project folder. A project reopened from the
// list takes its default view.
#include <filesystem>
#include <optional>

#include "../SecondStart/ProfileSeed.h"
#include "DisplayOptions.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "ClientRun.h"

namespace ClientTest {
namespace {

struct StoredProject {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::string> tasks;
  bool onServer = false;
};

struct StoredProfile {
  bool opened = false;
  std::vector<StoredProject> localProjects;
  std::vector<std::uint32_t> recent;
  // The projects of the recent list, in its order.
  std::vector<StoredProject> recentProjects;
};

StoredProject storedProject(Project* p) {
  StoredProject s{p->getId(), p->name().c_str(), {}, p->isOnServer()};
  TaskTreeNode* top = p->taskTreeRoot();
  for (int t = 0; top && t < top->subNodeCount(); ++t) s.tasks.push_back(top->subNode(t)->name().c_str());
  return s;
}

// What the run left in the user's profile database.
StoredProfile readProfile(const std::string& home, const std::string& user) {
  StoredProfile out;
  out.opened = editProfile(home, user, [&](ClientDatabaseRoot& root) {
    LocalProjectList* list = root.localProjectList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i)
      if (Project* p = list->at(i)) out.localProjects.push_back(storedProject(p));
    const auto& recent = root.profileDesktop()->recentProjects();
    for (std::uint32_t i = 0; i < recent.size(); ++i) {
      out.recent.push_back(recent[i]);
      if (auto* p = dynamic_cast<Project*>(root.storage()->findObject(recent[i])))
        out.recentProjects.push_back(storedProject(p));
    }
  });
  return out;
}

TEST(ClientProjectRoundtrip, NewProjectWithTasksReopensAndComesBackFromItsFile) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainFormProjectWindows=1\n");
  const std::string project = "Admin's Project 1";
  // New tasks take their plain names: the profile does not ask for the task
  // properties on adding.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [](ClientDatabaseRoot& root) {
    ProfileOptions* options = root.profileOptions();
    options->setBehaviourFlags(options->behaviourFlags() & ~ProfileOptions::kTaskPropertiesOnAdd);
  }));
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action ProjectNewAction\n"
      // The new project's information step.
      "expect ProjectInfoForm\n"
      "click ProjectInfoForm.OKBtn\n"
      "wait-for ProjectForm 30\n"
      // The first task under the project's top row, the second beside it.
      "action InsertnewsubtaskA\n"
      "action InsertnewtaskA\n"
      "close ProjectForm\n"
      "menu Project|Reopen|0 " + project + "\n"
      "wait-for ProjectForm 30\n"
      "action ProjectExportAction\n"
      "answer Export roundtrip.tpj\n"
      "action ProjectImportAction\n"
      "answer Import roundtrip.tpj\n"
      "expect ProjectInfoForm\n"
      "click ProjectInfoForm.OKBtn\n"
      "wait-for ProjectForm 30\n"
      "shot client_project_roundtrip.png\n"
      // The imported project, whose window the import made the active one,
      // goes to the server, filed in the top node's project folder (selected
      // when the dialog opens).
      "action ProjectAddToServerAction\n"
      "expect AddProjectToOrgStructForm\n"
      "shot client_orgnode_picker.png\n"
      "click AddProjectToOrgStructForm.AddBtn\n"
      "close MainForm\n");
  // Kept for a person to look at.
  std::error_code ignored;
  for (const char* shot : {"client_project_roundtrip.png", "client_orgnode_picker.png"})
    std::filesystem::copy_file(home.path(shot), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  EXPECT_TRUE(std::filesystem::file_size(home.path("roundtrip.tpj"), ignored) > 0) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("client_project_roundtrip.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GT(size->first, 600);
  EXPECT_GT(size->second, 300);
  // The dialog, at its own size.
  const auto pickerSize = UiScriptTest::pngSize(home.path("client_orgnode_picker.png"));
  ASSERT_TRUE(pickerSize) << run.err;
  EXPECT_GE(pickerSize->first, 300);
  EXPECT_LT(pickerSize->first, 600);
  EXPECT_TRUE(contains(home.log(), "showProjectForm()")) << home.log();

  const StoredProfile profile = readProfile(home.root(), "Admin");
  ASSERT_TRUE(profile.opened);
  // The imported project left the local list when it went to the server.
  ASSERT_EQ(profile.localProjects.size(), 1u) << home.log();
  const StoredProject& made = profile.localProjects[0];
  EXPECT_EQ(made.name, project);
  EXPECT_EQ(made.tasks.size(), 2u);
  EXPECT_FALSE(made.onServer);
  // Newest first: the import, then the reopened project (once).
  ASSERT_GE(profile.recentProjects.size(), 2u);
  const StoredProject& imported = profile.recentProjects[0];
  EXPECT_EQ(profile.recent[1], made.id);
  EXPECT_EQ(std::count(profile.recent.begin(), profile.recent.end(), made.id), 1);
  // The file brought the same project back under a new id.
  EXPECT_EQ(imported.name, made.name);
  EXPECT_EQ(imported.tasks, made.tasks);
  EXPECT_NE(imported.id, made.id);
  EXPECT_TRUE(imported.onServer);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));

  // The server stopped with the client: its database holds the project with
  // its tasks, filed in the organisation root's project folder.
  const UiScriptTest::Finished dump =
      UiScriptTest::runProgram({TOLM_SERVER_DB_DUMP_PATH, home.path("Server")}, UiScriptTest::environmentWith({}, {}),
                               home.root(), home.root(), kClientWaitMs);
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::string expected = "project\t" + project + "\t1\t1";
  for (const std::string& task : made.tasks) expected += "\t" + task;
  EXPECT_EQ(dump.out, "folder\tOrganization Structure\t1\n" + expected + "\n") << home.log();
}

// The panels of the first project window the run left on the saved desktop.
std::optional<std::uint8_t> savedPanelFlags(const std::string& home) {
  std::optional<std::uint8_t> flags;
  editProfile(home, "Admin", [&](ClientDatabaseRoot& root) {
    auto& saved = root.profileDesktop()->savedForms();
    for (std::uint32_t i = 0; i < saved.size() && !flags; ++i)
      if (auto* entry = dynamic_cast<ProjectFormDisplayOptions*>(saved.at(i)); entry && entry->views().size() > 0)
        flags = entry->views().at(entry->views().size() - 1)->panelFlags();
  });
  return flags;
}

TEST(ClientProjectRoundtrip, AReopenedProjectTakesItsDefaultView) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  // A local project whose default view shows the tree alone, on the recent list.
  ASSERT_TRUE(editProfile(home.root(), "Admin", [](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Survey");
    auto* view = new (root.storage()) ProjectView();
    view->setName("Tree only");
    view->setShowProjectTasks(true);
    view->setShowGantt(false);
    project->options()->setDefaultView(view);
    root.profileDesktop()->recentProjects().insertAt(0, project->getId());
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "menu Project|Reopen|0 Survey\n"
      "wait-for ProjectForm 30\n"
      "close MainForm\n");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const std::optional<std::uint8_t> flags = savedPanelFlags(home.root());
  ASSERT_TRUE(flags) << home.log();
  EXPECT_TRUE(*flags & ProjectFormView::kTreeShown);
  EXPECT_FALSE(*flags & ProjectFormView::kGanttShown) << "the window took the project's default view";
}

// "Save Current View As Default" in the project's information dialog takes
// the view of the project's window (here the tree alone); OK stores it as
// the project's default view, and the window opened next from the Reopen
// menu takes it, although the window was set back to tree and chart before
// it closed.
TEST(ClientProjectRoundtrip_built_ahead_faults, TheViewSavedAsDefaultIsTakenAtTheNextOpening) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Survey");
    root.profileDesktop()->recentProjects().insertAt(0, project->getId());
  }));
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "menu Project|Reopen|0 Survey\n"
      "wait-for ProjectForm 30\n"
      "action ViewTree\n"
      "action ProjectInfo\n"
      "expect ProjectInfoForm\n"
      "select ProjectInfoForm.PageControl1 DefaultViewSheet\n"
      "click ProjectInfoForm.SaveCurrentViewAsDefaultBtn\n"
      "shot client_project_default_view.png\n"
      "click ProjectInfoForm.OKBtn\n"
      "action ViewCombined\n"
      "close ProjectForm\n"
      "menu Project|Reopen|0 Survey\n"
      "wait-for ProjectForm 30\n"
      "close MainForm\n");
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_project_default_view.png"),
                             (std::string(TOLM_TEST_OUTPUT_DIR) + "/client_project_default_view.png"),
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  bool stored = false;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    LocalProjectList* list = root.localProjectList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i) {
      Project* p = list->at(i);
      if (!p || std::string(p->name().c_str()) != "Survey") continue;
      ProjectView* view = p->options()->defaultView();
      ASSERT_NE(view, nullptr);
      stored = true;
      EXPECT_TRUE(view->showProjectTasks());
      EXPECT_FALSE(view->showGantt());
      EXPECT_GT(view->columnCount(), 0u);
    }
  }));
  EXPECT_TRUE(stored) << home.log();
  const std::optional<std::uint8_t> flags = savedPanelFlags(home.root());
  ASSERT_TRUE(flags) << home.log();
  EXPECT_TRUE(*flags & ProjectFormView::kTreeShown);
  EXPECT_FALSE(*flags & ProjectFormView::kGanttShown) << "the window took the saved default view";
}

}  // namespace
}  // namespace ClientTest

// A project's round trip through the real client: a new project gets two
// tasks, its window is closed and reopened from the Reopen menu, the project
// is exported to a file and imported back as a second local project, and the
// profile keeps both with their tasks and the recent-project list. A project
// reopened from the list takes its default view.
#include <filesystem>
#include <optional>

#include "../SecondStart/ProfileSeed.h"
#include "DisplayOptions.h"
#include "ProjectViews.h"
#include "ClientRun.h"

namespace ClientTest {
namespace {

struct StoredProject {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::string> tasks;
};

struct StoredProfile {
  bool opened = false;
  std::vector<StoredProject> localProjects;
  std::vector<std::uint32_t> recent;
};

// What the run left in the user's profile database.
StoredProfile readProfile(const std::string& home, const std::string& user) {
  StoredProfile out;
  out.opened = editProfile(home, user, [&](ClientDatabaseRoot& root) {
    LocalProjectList* list = root.localProjectList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i) {
      Project* p = list->at(i);
      if (!p) continue;
      StoredProject s{p->getId(), p->name().c_str(), {}};
      TaskTreeNode* top = p->taskTreeRoot();
      for (int t = 0; top && t < top->subNodeCount(); ++t) s.tasks.push_back(top->subNode(t)->name().c_str());
      out.localProjects.push_back(std::move(s));
    }
    const auto& recent = root.profileDesktop()->recentProjects();
    for (std::uint32_t i = 0; i < recent.size(); ++i) out.recent.push_back(recent[i]);
  });
  return out;
}

TEST(ClientProjectRoundtrip, NewProjectWithTasksReopensAndComesBackFromItsFile) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainFormProjectWindows=1\n");
  const std::string project = "Admin's Project 1";
  const UiScriptTest::Finished run = home.run(
      "wait-for MainForm 60\n"
      "action ProjectNewAction\n"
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
      "wait-for ProjectForm 30\n"
      "shot client_project_roundtrip.png\n"
      // No project folder can be chosen yet: the command ends as cancelled,
      // without an error.
      "action ProjectAddToServerAction\n"
      "close MainForm\n");
  // Kept for a person to look at.
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_project_roundtrip.png"),
                             TOLM_TEST_OUTPUT_DIR "/client_project_roundtrip.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  EXPECT_TRUE(std::filesystem::file_size(home.path("roundtrip.tpj"), ignored) > 0) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("client_project_roundtrip.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GT(size->first, 600);
  EXPECT_GT(size->second, 300);
  EXPECT_TRUE(contains(home.log(), "showProjectForm()")) << home.log();

  const StoredProfile profile = readProfile(home.root(), "Admin");
  ASSERT_TRUE(profile.opened);
  ASSERT_EQ(profile.localProjects.size(), 2u) << home.log();
  const StoredProject& made = profile.localProjects[0];
  const StoredProject& imported = profile.localProjects[1];
  EXPECT_EQ(made.name, project);
  EXPECT_EQ(made.tasks.size(), 2u);
  // The file brought the same project back under a new id.
  EXPECT_EQ(imported.name, made.name);
  EXPECT_EQ(imported.tasks, made.tasks);
  EXPECT_NE(imported.id, made.id);
  // Newest first: the import, then the reopened project (once).
  ASSERT_GE(profile.recent.size(), 2u);
  EXPECT_EQ(profile.recent[0], imported.id);
  EXPECT_EQ(profile.recent[1], made.id);
  EXPECT_EQ(std::count(profile.recent.begin(), profile.recent.end(), made.id), 1);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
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

}  // namespace
}  // namespace ClientTest

// Where the real client's Gantt chart first shows a project whose plan lies
// in the past: opened through the Open command, the chart starts on the
// period's end, not on today; the position the desktop saves comes back
// exactly when the window is restored, and again at the next start.
// Pictures of the three windows are kept for a person to look at.
#include <cstdio>
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbTask.h"
#include "_datetime.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// A run of the client on a virtual X display with the xcb platform, where
// the window manager sizes and shows the windows as on a desktop; without
// xvfb-run, offscreen.
UiScriptTest::Finished runShown(const ClientHome& home, const std::string& script) {
  if (!UiScriptTest::inPath("xvfb-run")) return home.run(script);
  ServerTest::writeFile(home.path("script.txt"), script);
  return UiScriptTest::runProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", TOLMCLNT_PATH},
                                  home.environment("script.txt", "xcb"), home.root(), home.root(), kClientWaitMs);
}

// The first start, which makes the profile; under a display the first
// connection goes through its dialog.
bool firstStart(const ClientHome& home) {
  const bool x = UiScriptTest::inPath("xvfb-run");
  const UiScriptTest::Finished run =
      runShown(home, std::string(x ? "wait-for FirstTimeConnectForm 60\nclick FirstTimeConnectForm.ConnectBtn\n" : "") +
                         "wait-for MainForm 60\nclose MainForm\n");
  return run.exitCode && *run.exitCode == 0;
}

struct SavedChart {
  int zoom = -2;
  int position = -1;
};

// The chart of the project's window as the last run saved it.
SavedChart savedChart(const std::string& home, std::uint32_t projectId) {
  SavedChart saved;
  editProfile(home, "Admin", [&](ClientDatabaseRoot& root) {
    auto& forms = root.profileDesktop()->savedForms();
    for (std::uint32_t i = 0; i < forms.size(); ++i) {
      auto* record = dynamic_cast<ProjectFormDisplayOptions*>(forms.at(i));
      if (!record || record->projectId() != projectId || record->views().size() == 0) continue;
      saved.zoom = static_cast<int>(record->views().at(0)->zoomLevel());
      saved.position = static_cast<int>(record->views().at(0)->scrollPosition());
    }
  });
  return saved;
}

TEST(ClientChartFirstPosition, APastPlanOpensOnItsEndAndTheSavedPositionComesBackExactly) {
  ClientHome home;
  ASSERT_TRUE(firstStart(home));

  // Ten working days of March 2024, long before today.
  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Old Plant");
    project->options()->setStartDate(GDateTime(2024, 3, 4, 8, 0, 0, 0));
    project->options()->setFinishDate(GDateTime(2024, 3, 15, 17, 0, 0, 0));
    TaskTreeNode* top = project->taskTreeRoot();
    const int days[][2] = {{4, 5}, {6, 8}, {11, 12}, {13, 15}};
    for (int i = 0; i < 4; ++i) {
      auto* task = new (root.storage()) TaskTreeNode();
      top->addSubNode(task);
      task->setName(("Step " + std::to_string(i + 1)).c_str());
      task->setPlannedDates(GDateTime(2024, 3, days[i][0], 8, 0, 0, 0), GDateTime(2024, 3, days[i][1], 17, 0, 0, 0));
    }
    top->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
    projectId = project->getId();
  }));

  // Opened by hand: the first paint places the chart.
  UiScriptTest::Finished run = runShown(home,
                                        "expect LoginForm\n"
                                        "click LoginForm.BitBtn2\n"
                                        "wait-for MainForm 60\n"
                                        "action ProjectOpenAction\n"
                                        "expect SelectProjectFrom\n"
                                        "select SelectProjectFrom.PageControl TabSheet1\n"
                                        "select SelectProjectFrom.ListView Old Plant\n"
                                        "click SelectProjectFrom.OpenBtn\n"
                                        "wait-for ProjectForm 30\n"
                                        "shot client_chart_first_open.png\n"
                                        "close MainForm\n");
  keep(home, "client_chart_first_open.png");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  const SavedChart first = savedChart(home.root(), projectId);
  EXPECT_EQ(first.zoom, 4) << home.log();
  // Positions count days from the period's first day (position 1). The
  // plan spans 12 days, so a chart on its end starts within them; one on
  // today would start about a thousand days later.
  EXPECT_GE(first.position, 1) << home.log();
  EXPECT_LE(first.position, 12) << home.log();

  // Restored twice from the saved desktop: the same position each time.
  for (const char* shot : {"client_chart_restored.png", "client_chart_restored_again.png"}) {
    SCOPED_TRACE(shot);
    run = runShown(home, std::string("expect LoginForm\n"
                                     "click LoginForm.BitBtn2\n"
                                     "wait-for ProjectForm 60\n"
                                     "shot ") +
                             shot + "\nclose MainForm\n");
    keep(home, shot);
    ASSERT_TRUE(run.exitCode) << run.err;
    ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
    const SavedChart again = savedChart(home.root(), projectId);
    EXPECT_EQ(again.zoom, first.zoom);
    EXPECT_EQ(again.position, first.position) << home.log();
  }
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}


// A new project given three months starting months ahead in its
// information step: the window shows the chart on the project's start, and
// so does the window the desktop restores at the next start.
TEST(ClientChartFirstPosition, ANewFutureProjectOpensAndComesBackOnItsStart) {
  ClientHome home;
  ASSERT_TRUE(firstStart(home));
  const GDateTime today = GDateTime::now();
  auto iso = [](const GDateTime& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return std::string(text);
  };
  const GDateTime start = GDateTime::fromParts(today.dayNumber() + 120, 0);
  UiScriptTest::Finished run =
      runShown(home, "expect LoginForm\n"
                     "click LoginForm.BitBtn2\n"
                     "wait-for MainForm 60\n"
                     "action ProjectNewAction\n"
                     "expect ProjectInfoForm\n"
                     "set ProjectInfoForm.NameEdit Voyager\n"
                     "set ProjectInfoForm.FinishDateDTP " +
                         iso(GDateTime::fromParts(today.dayNumber() + 210, 0)) +
                         "\n"
                         "set ProjectInfoForm.StartDateDTP " +
                         iso(start) +
                         "\n"
                         "shot client_chart_new_future_info.png\n"
                         "click ProjectInfoForm.OKBtn\n"
                         "wait-for ProjectForm 30\n"
                         "shot client_chart_new_future.png\n"
                         "close MainForm\n");
  keep(home, "client_chart_new_future_info.png");
  keep(home, "client_chart_new_future.png");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    LocalProjectList* list = root.localProjectList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i)
      if (Project* p = list->at(i); p && std::string(p->name().c_str()) == "Voyager") {
        projectId = p->getId();
        EXPECT_EQ(p->options()->startDate().dayNumber(), start.dayNumber());
      }
  }));
  ASSERT_NE(projectId, 0u);
  // Positions count days from the period's first day (position 1): a chart
  // centred on the start begins a few days before it; one on today's week
  // would begin about 120 days before it.
  const SavedChart made = savedChart(home.root(), projectId);
  EXPECT_GE(made.position, -10) << home.log();
  EXPECT_LE(made.position, 1) << home.log();

  run = runShown(home,
                 "expect LoginForm\n"
                 "click LoginForm.BitBtn2\n"
                 "wait-for ProjectForm 60\n"
                 "shot client_chart_new_future_restored.png\n"
                 "close MainForm\n");
  keep(home, "client_chart_new_future_restored.png");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_EQ(savedChart(home.root(), projectId).position, made.position) << home.log();
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

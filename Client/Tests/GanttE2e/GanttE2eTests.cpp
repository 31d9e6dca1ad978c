// The Gantt chart end to end: the first start makes the Admin profile; a
// local project of twelve tasks in March 2024 (two links, a milestone) is
// left on the saved desktop; the real client logs in, its desktop restore
// opens the project window, a drag moves task 3's bar end, and closing the
// client keeps the later end in the profile.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbTask.h"
#include "DbTaskLink.h"
#include "_datetime.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;

constexpr int kTasks = 12;

struct TaskDates {
  std::string name;
  GDateTime start, end;
};

// The tasks under the project's root, in order.
std::vector<TaskDates> readTasks(const std::string& home, std::uint32_t projectId) {
  std::vector<TaskDates> tasks;
  editProfile(home, "Admin", [&](ClientDatabaseRoot& root) {
    auto* project = dynamic_cast<Project*>(root.storage()->findObject(projectId));
    if (!project) return;
    TaskTreeNode* top = project->taskTreeRoot();
    for (int i = 0; i < top->subNodeCount(); ++i) {
      TaskTreeNode* t = top->subNode(i);
      tasks.push_back({t->name().c_str(), t->plannedStart(), t->plannedEnd()});
    }
  });
  return tasks;
}

TEST(ClientGanttE2e, TheRestoredWindowShowsTheChartAndADraggedBarEndIsKept) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainLogicDesktop=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);

  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Plant upgrade");
    project->options()->setStartDate(GDateTime(2024, 3, 4, 8, 0, 0, 0));
    project->options()->setFinishDate(GDateTime(2024, 3, 15, 17, 0, 0, 0));
    TaskTreeNode* top = project->taskTreeRoot();
    // Working days of March 2024 from Monday the 4th to Wednesday the 13th,
    // so the whole plan fits the chart at its day scale.
    const int days[kTasks][2] = {{4, 4},   {4, 5},   {5, 6},   {6, 7},   {8, 8},   {8, 11},
                                 {11, 11}, {11, 12}, {12, 12}, {12, 13}, {13, 13}, {13, 13}};
    std::vector<TaskTreeNode*> tasks;
    for (int i = 0; i < kTasks; ++i) {
      auto* task = new (root.storage()) TaskTreeNode();
      top->addSubNode(task);
      task->setName(("Task " + std::to_string(i + 1)).c_str());
      task->setPlannedDates(GDateTime(2024, 3, days[i][0], 8, 0, 0, 0), GDateTime(2024, 3, days[i][1], 17, 0, 0, 0));
      tasks.push_back(task);
    }
    // The last task is the finish milestone.
    tasks[11]->setPlannedDates(GDateTime(2024, 3, 13, 17, 0, 0, 0), GDateTime(2024, 3, 13, 17, 0, 0, 0));
    tasks[11]->setEndMilestone(true);
    top->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 13, 17, 0, 0, 0));
    EXPECT_EQ(TaskLinks::addPredecessor(tasks[4], tasks[3], TaskLink::EndToStart, ""), 1);
    EXPECT_EQ(TaskLinks::addPredecessor(tasks[8], tasks[6], TaskLink::EndToStart, ""), 1);
    projectId = project->getId();
    saveProjectWindow(root, project);
  }));
  const std::vector<TaskDates> before = readTasks(home.root(), projectId);
  ASSERT_EQ(before.size(), std::size_t(kTasks));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "shot client_gantt_window.png\n"
      "drag ProjectForm.Chart bar3.end +48 +0\n"
      "close MainForm\n");
  // Kept for a person to look at.
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_gantt_window.png"), std::string(TOLM_TEST_OUTPUT_DIR) + "/client_gantt_window.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("client_gantt_window.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GT(size->first, 600);
  EXPECT_GT(size->second, 300);
  EXPECT_TRUE(contains(home.log(), "restoreDesktop()")) << home.log();

  const std::vector<TaskDates> after = readTasks(home.root(), projectId);
  ASSERT_EQ(after.size(), std::size_t(kTasks));
  EXPECT_EQ(after[2].name, "Task 3");
  EXPECT_GT(after[2].end, before[2].end) << home.log();
  EXPECT_EQ(after[2].start, before[2].start);
  // The other tasks stay where they were.
  for (int i = 0; i < kTasks; ++i) {
    if (i != 2) { EXPECT_EQ(after[i].end, before[i].end) << after[i].name; }
  }
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

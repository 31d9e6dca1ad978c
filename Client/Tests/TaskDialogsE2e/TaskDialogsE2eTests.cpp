// The task dialogs in the real client: on a seeded project ("Design" with
// two subtasks, "Build" with a document, Design before Build) added to the
// server, a UI script assigns Admin with an effort, edits the link through
// a press on the chart, sets an EDC, creates repeat tasks, renumbers the
// PBS codes, edits the document's reference, saves Design as a template and
// inserts it under Build with its assignments, then saves the project as a
// project template and makes a new project from it. The profile keeps
// every result; the pictures are kept for a person to look at.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DurationText.h"
#include "ProjectModel.h"
#include "_datetime.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TaskTreeNode* addTask(ClientDatabaseRoot& root, TaskTreeNode* parent, const char* name, int firstDay, int lastDay) {
  auto* task = new (root.storage()) TaskTreeNode();
  parent->addSubNode(task);
  task->setName(name);
  task->setPlannedDates(GDateTime(2024, 3, firstDay, 8, 0, 0, 0), GDateTime(2024, 3, lastDay, 17, 0, 0, 0));
  return task;
}

// What the profile holds after the run, read back by name.
struct Outcome {
  std::vector<std::string> designTodos;   // "user effort" of Design, Sketch, Review
  std::vector<std::string> checks;        // the repeat tasks under Design
  std::vector<std::string> pbs;           // Design's subtasks' PBS codes
  std::string reference;                  // of the document "Drawing"
  int insertedCopies = 0;                 // tasks named Design under Build
  int insertedTodos = 0;                  // to-dos on the inserted copy's tree
  int newProjects = 0;                    // projects named "Plant copy"
  int newProjectTodos = 0;
  std::string lagText;                    // of the link Design -> Build
};

std::string todosOf(TaskTreeNode* task) {
  std::string out;
  TaskTodoList* list = task->todoList();
  for (std::uint32_t i = 0; list && i < list->size(); ++i) {
    TodoElem* todo = list->at(i);
    auto* account = dynamic_cast<Account*>(todo->account());
    out += std::string(account ? account->userId().c_str() : "?") + " " +
           formatDurationString(todo->plannedEffort(), durationUnitsOf(task->getProject())).c_str();
  }
  return out;
}

int todoCount(TaskTreeNode* task) {
  int n = task->todoList() ? int(task->todoList()->size()) : 0;
  for (int i = 0; i < task->subNodeCount(); ++i) n += todoCount(task->subNode(i));
  return n;
}

Outcome readOutcome(const std::string& home) {
  Outcome o;
  editProfile(home, "Admin", [&](ClientDatabaseRoot& root) {
    Vexil::Odb::OdbStorage* storage = root.storage();
    for (std::uint32_t id = 1; id < 200000; ++id) {
      if (!storage->isAllocated(id)) continue;
      auto* object = storage->findObject(id);
      if (auto* p = dynamic_cast<Project*>(object); p && std::string(p->name().c_str()) == "Plant copy") {
        ++o.newProjects;
        for (int i = 0; i < p->taskTreeRoot()->subNodeCount(); ++i)
          o.newProjectTodos += todoCount(p->taskTreeRoot()->subNode(i));
      }
      auto* task = dynamic_cast<TaskTreeNode*>(object);
      if (!task || !task->getProject() || std::string(task->getProject()->name().c_str()) != "Plant") continue;
      const std::string name = task->name().c_str();
      TaskTreeNode* parent = task->parent();
      const std::string parentName = parent ? parent->name().c_str() : "";
      if (name == "Design" && parentName == "Build") {
        ++o.insertedCopies;
        o.insertedTodos += todoCount(task);
      }
      if (name != "Design" || parentName == "Build") continue;
      o.designTodos = {todosOf(task), todosOf(task->subNode(0)), todosOf(task->subNode(1))};
      for (int i = 0; i < task->subNodeCount(); ++i) {
        TaskTreeNode* sub = task->subNode(i);
        o.pbs.push_back(sub->pbs().c_str());
        if (std::string(sub->name().c_str()).rfind("Check", 0) == 0) o.checks.push_back(sub->name().c_str());
      }
      for (std::uint32_t k = 0; k < task->successorCount(); ++k)
        if (TaskLink* link = TaskLinks::successorLink(task, k)) o.lagText = link->lagText();
    }
    for (std::uint32_t id = 1; id < 200000; ++id)
      if (storage->isAllocated(id))
        if (auto* d = dynamic_cast<TaskDocument*>(storage->findObject(id)); d && d->name() == "Drawing")
          o.reference = d->reference();
  });
  return o;
}

TEST(ClientTaskDialogs, AssignmentsLinksTaskTreeDialogsAndTemplatesWithAssignments) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Plant");
    project->options()->setStartDate(GDateTime(2024, 3, 4, 8, 0, 0, 0));
    // Far ahead: the repeat tasks start today, inside the project.
    project->options()->setFinishDate(GDateTime(2099, 12, 31, 17, 0, 0, 0));
    TaskTreeNode* top = project->taskTreeRoot();
    TaskTreeNode* design = addTask(root, top, "Design", 4, 6);
    addTask(root, design, "Sketch", 4, 5);
    addTask(root, design, "Review", 6, 6);
    TaskTreeNode* build = addTask(root, top, "Build", 11, 15);
    top->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
    auto* drawing = new (root.storage()) TaskDocument(build, "Drawing", "Text", "drawing.txt", 0);
    build->addDocument(drawing);
    EXPECT_EQ(TaskLinks::addPredecessor(build, design, TaskLink::EndToStart, ""), 1);
    saveProjectWindow(root, project);
  }));

  const std::vector<std::string> shots = {"assignments_dialog.png", "predecessor_from_chart.png",
                                          "instantiate_assignment.png", "task_dialogs_window.png"};
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "action ProjectAddToServerAction\n"
      "expect AddProjectToOrgStructForm\n"
      "click AddProjectToOrgStructForm.AddBtn\n"
      "key ProjectForm.Grid Down\n"
      "action AsignmentAction1\n"
      "expect AssignmentsForm\n"
      "click AssignmentsForm.AddUserBtn\n"
      "expect AddUserToDoTaskForm\n"
      "set AddUserToDoTaskForm.EfortEdit 3d\n"
      "check AddUserToDoTaskForm.RecursiveCB 1\n"
      "click AddUserToDoTaskForm.SelectButton\n"
      "expect AssignmentsForm\n"
      "shot assignments_dialog.png\n"
      "click AssignmentsForm.CancelBtn\n"
      // Build's link from Design, pressed in the chart (Build is line 2).
      "drag ProjectForm.Chart link2.0 +0 +0\n"
      "expect ComboTreeForm\n"
      "set ComboTreeForm.LagEdit 1d\n"
      "shot predecessor_from_chart.png\n"
      "click ComboTreeForm.OKButton\n"
      "action SetEDCAction\n"
      "expect SetTaskEDCForm\n"
      "click SetTaskEDCForm.Button1\n"
      "action RepeatTasks\n"
      "expect CreateRepeatTasksForm\n"
      "set CreateRepeatTasksForm.NameEdit Check\n"
      "set CreateRepeatTasksForm.NumberEdit 3\n"
      "click CreateRepeatTasksForm.OKBtn\n"
      // Rows: Plant, Design, Sketch, Review, Check1 to Check3 (current), Build.
      // A key line holds four keys at most.
      "key ProjectForm.Grid Up, Up, Up, Up\n"
      "key ProjectForm.Grid Up\n"
      "action AutoPBSAction\n"
      "expect RegeneratePBSForm\n"
      "check RegeneratePBSForm.RecursiveCB 1\n"
      "click RegeneratePBSForm.Button1\n"
      "menu View|Show Documents\n"
      "key ProjectForm.Grid Down, Down, Down\n"
      "key ProjectForm.Grid Down, Down, Down\n"
      "key ProjectForm.Grid +\n"
      "key ProjectForm.Grid Down\n"
      "action DocProperties\n"
      "expect DocPropertiesForm\n"
      "set DocPropertiesForm.RefEdit R-1\n"
      "click DocPropertiesForm.BitBtn1\n"
      // Back up to Design from Drawing, save it as a template with its assignments.
      "key ProjectForm.Grid Up, Up, Up, Up\n"
      "key ProjectForm.Grid Up, Up, Up\n"
      "action SaveAsTemplateAction\n"
      "expect TemplatePrejectForm\n"
      "check TemplatePrejectForm.IncAssCB 1\n"
      "check TemplatePrejectForm.IndivRB 1\n"
      "click TemplatePrejectForm.OKButton\n"
      // Down to Build, insert the template under it with its assignments.
      "key ProjectForm.Grid Down, Down, Down\n"
      "key ProjectForm.Grid Down, Down, Down\n"
      "action InsertFromTemplateAction\n"
      "expect TemplatePrejectForm\n"
      "select TemplatePrejectForm.ListView Design\n"
      "check TemplatePrejectForm.IncAssCB 1\n"
      "click TemplatePrejectForm.OKButton\n"
      "expect InsertTemplateAssignmentForm\n"
      "shot instantiate_assignment.png\n"
      "click InsertTemplateAssignmentForm.OKBtn\n"
      // The inserted task's properties follow.
      "expect TaskInformationForm\n"
      "click TaskInformationForm.OKBtn\n"
      "shot task_dialogs_window.png\n"
      // The project as a project template with its assignments, and a new project from it.
      "action ProjectSaveAsTemplateAction\n"
      "expect TemplatePrejectForm\n"
      "set TemplatePrejectForm.NameEdit Plant template\n"
      "check TemplatePrejectForm.IncAssCB 1\n"
      "check TemplatePrejectForm.IndivRB 1\n"
      "click TemplatePrejectForm.OKButton\n"
      "action ProjectNewFromTempAction\n"
      "expect TemplatePrejectForm\n"
      "select TemplatePrejectForm.ListView Plant template\n"
      "set TemplatePrejectForm.NameEdit Plant copy\n"
      "check TemplatePrejectForm.IncAssCB 1\n"
      "click TemplatePrejectForm.OKButton\n"
      "expect AddProjectToOrgStructForm\n"
      "click AddProjectToOrgStructForm.AddBtn\n"
      "expect InsertTemplateAssignmentForm\n"
      "click InsertTemplateAssignmentForm.OKBtn\n"
      "expect ProjectInfoForm\n"
      "click ProjectInfoForm.OKBtn\n"
      "close MainForm\n");
  for (const std::string& shot : shots) keep(home, shot);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const std::string& shot : shots) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot;
    EXPECT_GE(size->first, 300) << shot;
  }
  const Outcome o = readOutcome(home.root());
  EXPECT_EQ(o.designTodos, (std::vector<std::string>{"Admin 3d", "Admin 0d", "Admin 0d"}));
  EXPECT_EQ(o.lagText, "1d") << "the link pressed in the chart";
  EXPECT_EQ(o.checks, (std::vector<std::string>{"Check1", "Check2", "Check3"}));
  EXPECT_EQ(o.pbs, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(o.reference, "R-1");
  EXPECT_EQ(o.insertedCopies, 1);
  EXPECT_EQ(o.insertedTodos, 3) << "Admin's to-dos made from the template's assignments";
  EXPECT_EQ(o.newProjects, 1);
  EXPECT_EQ(o.newProjectTodos, 6);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

// The main window's Remove Project, clipboard and programme commands bound
// in the real window, offscreen, over views that stand in for project
// windows and a profile storage.
#include <QPointer>

#include "../../ProjectOperations/OperationsFixture.h"
#include "DbTask.h"
#include "MainForm.h"
#include "MainFormProjectCommands.h"
#include "MainFormRemoveRefresh.h"
#include "ProjectForm.h"
#include "TaskClipboard.h"
#include "MainWindowRulesChild.h"
#include "ProjectModel.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/Components.h"
#include "Ui/MdiChild.h"

namespace ProjectOperationsTest {
namespace {

using AppLogic::Answer;

// The view of one project; logs its update brackets.
class FakeView : public Ui::MdiChild, public AppLogic::MainWindowChild {
public:
  // Both references are borrowed: the view owns neither the project nor the log, so the log must
  // outlive it.
  FakeView(Project* project, std::vector<std::string>& log) : Ui::MdiChild("FakeView"), fProject(project), fLog(log) {}
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::ProjectWindow; }
  Project* childProject() const override { return fProject; }
  std::uint32_t currentObjectId() const override { return current; }
  void beginUpdate() override { fLog.push_back("begin"); }
  void endUpdate() override { fLog.push_back("end"); }

  // The id that currentObjectId() reports as selected; 0 until a test sets it, so a test of the
  // clipboard commands must set it first.
  std::uint32_t current = 0;

private:
  Project* fProject;
  std::vector<std::string>& fLog;
};

// The profile's storage, as the program's application object answers it.
class ProfileModelHost : public TaskTest::FakeHost {
public:
  Vexil::Odb::OdbStorage* dataStorage() const override { return storage; }
  // Borrowed from the fixture, which keeps the ownership; null until SetUp fills it in.
  Vexil::Odb::OdbStorage* storage = nullptr;
};

// Runs the real main window over two local projects, Apollo with one task "A" and Gemini without.
// Commands are executed through their actions, and a test sees the outcome in the frame's
// messages, the storage, the log or the window's children.
class MainFormCommands : public OperationsFixture {
protected:
  void SetUp() override {
    // The base goes first because the lines below copy its account, user and storage into the
    // profile host.
    OperationsFixture::SetUp();
    Ui::ensureApplication();
    profileHost.account = host.account;
    profileHost.user = host.user;
    profileHost.storage = storage.get();
    // Takes the place of the base fixture's host until TearDown puts that one back.
    ModelHost::install(&profileHost);
    inBlock([&] {
      apollo = project("Apollo");
      gemini = project("Gemini");
      localProjects()->addProject(apollo);
      localProjects()->addProject(gemini);
      task = addTask(apollo->taskTreeRoot(), "A");
    });
    main = std::make_unique<TMainForm>();
    bindRemoveRefreshCommands(*main);
    main->show();
  }
  void TearDown() override {
    // The window goes before anything else, while the log its views write to and the projects they
    // point at still exist.
    main.reset();
    // The hooks are shared state, and a test's lambdas in them capture its fixture or its locals.
    // Left in place, they would be called after those are gone.
    mainWindowViewHooks() = {};
    projectWindowHooks() = {};
    // The profile host is a member of this fixture, so it must not stay installed once the test
    // ends.
    ModelHost::install(&host);
    OperationsFixture::TearDown();
  }
  // Adds a view of the project and makes it the active child, so the view opened last is the one a
  // command acts on.
  FakeView* open(Project* p) {
    auto* view = new FakeView(p, log);
    main->addChild(view);
    view->show();
    view->activate();
    return view;
  }

  ProfileModelHost profileHost;
  std::unique_ptr<TMainForm> main;
  Project* apollo = nullptr;
  Project* gemini = nullptr;
  TaskTreeNode* task = nullptr;
  std::vector<std::string> log;
};

// The views are held in QPointers, which turn null when a view is deleted. That is how the test
// tells a closed window from one still open.
TEST_F(MainFormCommands, RemoveProjectClosesTheProjectsWindowsOnlyAndDeletesIt) {
  QPointer<FakeView> other = open(gemini);
  QPointer<FakeView> first = open(apollo);
  QPointer<FakeView> second = open(apollo);
  ASSERT_EQ(main->activeMdiChild(), second.data());
  // Read now, because after the removal the project object is gone and its storage slot can be
  // asked about by id alone.
  const std::uint32_t id = apollo->getId();

  // The first round answers No: the question 108 is asked, yet both views and the project stay.
  frame.answers = {Answer::No};
  main->action("RemoveProject")->execute();
  EXPECT_EQ(frame.messages, std::vector<int>{108});
  EXPECT_TRUE(first && second);
  EXPECT_TRUE(storage->isAllocated(id));

  frame.answers = {Answer::Yes};
  main->action("RemoveProject")->execute();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  // Gemini's view survives although it is in the same main window: windows are chosen by their
  // project. Of the two local projects one is left.
  EXPECT_TRUE(other);
  EXPECT_FALSE(storage->isAllocated(id));
  EXPECT_EQ(localProjects()->count(), 1u);
}

TEST_F(MainFormCommands, CutAndPasteBracketTheClipboardWithTheViewsUpdateCopyDoesNot) {
  FakeView* view = open(apollo);
  view->current = task->getId();
  // The clipboard itself has its own tests: here only what reaches it.
  mainWindowViewHooks().taskClipboard = [this](const char* command, InProjCheckoutable* object) {
    // Logs the command and whether the object is the fixture's task, so "cut A" shows that the
    // view's current id was resolved to that very node.
    log.push_back(std::string(command) + (object == task ? " A" : " ?"));
  };
  main->action("EditCopy1")->execute();
  main->action("EditCut1")->execute();
  main->action("EditPaste1")->execute();
  // Copy adds one entry; cut and paste add three each, the clipboard call standing between begin
  // and end.
  EXPECT_EQ(log, (std::vector<std::string>{"copy A", "begin", "cut A", "end", "begin", "paste A", "end"}));

  // An id that is no task or document of a project never reaches it.
  log.clear();
  view->current = apollo->getId();
  main->action("EditCopy1")->execute();
  EXPECT_TRUE(log.empty());
}

TEST_F(MainFormCommands, CopyAndCutReachTheTaskClipboard) {
  FakeView* view = open(apollo);
  view->current = task->getId();
  TaskClipboard& clipboard = TaskClipboard::instance();
  // The clipboard is one instance for the whole process. It is emptied here and again at the end,
  // so that no object of another test's storage is left in it.
  clipboard.reset();
  main->action("EditCopy1")->execute();
  EXPECT_EQ(clipboard.objectId(), task->getId());
  EXPECT_FALSE(clipboard.isCut());
  main->action("EditCut1")->execute();
  EXPECT_EQ(clipboard.objectId(), task->getId());
  EXPECT_TRUE(clipboard.isCut());
  // The pair comes from the cut; the copy before it added nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
  clipboard.reset();
}

TEST_F(MainFormCommands, ProgrammeGanttOpensAProgrammeWindowOverThePickedProjects) {
  auto& hooks = mainWindowViewHooks();
  // Captured by reference below, so setting it to true later changes what the installed hook
  // answers.
  bool pick = false;
  hooks.selectProjects = [&](std::vector<Project*>& picked) {
    // The list is filled even when the answer is false, so the first run shows that the answer
    // decides and not the list.
    picked = {apollo, gemini};
    return pick;
  };
  // Its rule wants a log-in with project rights, which this window has not.
  main->action("ProgrammeGanttAction")->OnUpdate = [](Ui::Action& a) { a.setEnabled(true); };
  main->action("ProgrammeGanttAction")->execute();
  EXPECT_EQ(main->mdiChildCount(), 0);
  pick = true;
  main->action("ProgrammeGanttAction")->execute();
  ASSERT_EQ(main->mdiChildCount(), 1);
  Ui::MdiChild* window = main->mdiChild(0);
  EXPECT_EQ(Ui::componentClassName(window), "TMultiProjectForm");
  // The title puts ", " after each project name, the last one included.
  EXPECT_EQ(window->windowTitle().toStdString(), "Programme Gantt View - Apollo, Gemini, ");
  // No single project for Remove Project, export or properties to act on.
  EXPECT_EQ(projectWindowHooks().activeProject(), nullptr);
  EXPECT_FALSE(main->windowState().projectOpen);
}

TEST_F(MainFormCommands, ProjectWindowsOpenInTheMainWindowAndGoWithTheirProject) {
  ProjectWindowHooks& hooks = projectWindowHooks();
  ASSERT_TRUE(hooks.createProjectForm && hooks.showOpenProjectForm && hooks.activeProject);
  // Apollo has no window yet, so there is nothing to bring forward, and the false answer tells the
  // caller so.
  EXPECT_FALSE(hooks.showOpenProjectForm(apollo));
  // Gemini first, then Apollo: the window created last is the active one.
  hooks.createProjectForm(gemini);
  hooks.createProjectForm(apollo);
  ASSERT_EQ(main->mdiChildCount(), 2);
  QPointer<Ui::MdiChild> apolloWindow = main->activeMdiChild();
  ASSERT_NE(dynamic_cast<TProjectForm*>(apolloWindow.data()), nullptr);
  EXPECT_EQ(hooks.activeProject(), apollo);
  // The rules see a local project in the active window.
  const AppLogic::MainWindowState state = main->windowState();
  EXPECT_TRUE(state.projectOpen);
  EXPECT_TRUE(state.projectLocal);

  EXPECT_TRUE(hooks.showOpenProjectForm(gemini));
  EXPECT_EQ(hooks.activeProject(), gemini);
  // Apollo is brought forward again, in the same window as before, because Remove Project below
  // acts on the active one.
  EXPECT_TRUE(hooks.showOpenProjectForm(apollo));
  EXPECT_EQ(main->activeMdiChild(), apolloWindow.data());

  frame.answers = {Answer::Yes};
  main->action("RemoveProject")->execute();
  EXPECT_FALSE(apolloWindow);
  EXPECT_EQ(main->mdiChildCount(), 1);
  EXPECT_EQ(localProjects()->count(), 1u);
}

}  // namespace
}  // namespace ProjectOperationsTest

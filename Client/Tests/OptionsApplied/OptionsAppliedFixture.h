// The real main window offscreen over a logged-in profile with two local
// projects, each open in its project window, a to-do list view and a view
// that counts its refreshes; the options dialog and the level colour
// dialog as the program makes them, colours and fonts answered by script.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <functional>
#include <memory>

#include "AppHost.h"
#include "AppOptions.h"
#include "CalendarGraph.h"
#include "ClientDatabaseRoot.h"
#include "ClientHost.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DisplayOptions.h"
#include "IconsEditor.h"
#include "LevelColorForm.h"
#include "LoginLogic.h"
#include "LoopbackPorts.h"
#include "MainForm.h"
#include "MainFormOptions.h"
#include "MainFormProjectCommands.h"
#include "MainWindowRulesChild.h"
#include "MdiApp.h"
#include "OptionsForm.h"
#include "ProfileOptions.h"
#include "ProjectForm.h"
#include "ProjectModel.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectWindowController.h"
#include "ProjectWindowDesktop.h"
#include "Tests/Support/TempDir.h"
#include "TodoListViewOpen.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/MdiChild.h"
#include "Ui/ScriptedPrompts.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncTransactBlock.h"

namespace OptionsAppliedTest {

using Vexil::DateTime::GDateTime;

// A view of the main window that only counts its refreshes.
class CountingView : public Ui::MdiChild, public AppLogic::MainWindowChild {
public:
  CountingView() : Ui::MdiChild("CountingView") {}
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::Other; }
  void refresh() override { ++refreshes; }
  int refreshes = 0;
};

// Counts the option-change broadcasts it receives.
class CountingReceiver final : public TreeGridOptionChanger::TreeGridOptionChangeHandler {
public:
  void optionsChanged(const void* payload) override {
    ++calls;
    last = payload;
  }
  int calls = 0;
  const void* last = nullptr;
};

inline Vexil::Debug::DbgGroupRegister& fixtureGroup() {
  static Vexil::Debug::DbgGroupRegister g("OptionsAppliedFixture.h", 0);
  return g;
}

class OptionsApplied : public ::testing::Test {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    initDataModel();
    ASSERT_TRUE(dir.ok());
    IconsEdit = &icons;
    app = std::make_unique<MdiApp>(dir.root());
    // Nothing listens there: the refresh after the local log-in fails quietly.
    app->options()->networkOptions()->setTcpHost("127.0.0.1");
    app->options()->networkOptions()->setTcpPort(ClientProgram::findFreePorts().data);
    app->commitOptions();
    host = std::make_unique<ClientHost>(*app);
    AppLogic::AppHost::install(host.get());
    fillProfile();
    logIn();

    main = std::make_unique<TMainForm>();
    main->OnInitProgram = [] { return true; };
    OptionsForm = new TOptionsForm(main.get());
    LevelColorForm = new TLevelColorForm(main.get());
    bindProjectCommands(*main);
    bindOptionsCommands(*main, *app);
    installProjectWindowChart();
    main->resize(1200, 800);
    main->show();
    QApplication::processEvents();

    inBlock([&] {
      apollo = project("Apollo");
      gemini = project("Gemini");
    });
    first = open(apollo);
    second = open(gemini);
    counting = new CountingView;
    main->addChild(counting);
    counting->show();
    todo = showTodoListView(*main, nullptr);
    ASSERT_NE(todo, nullptr);
    QApplication::processEvents();
  }
  void TearDown() override {
    main.reset();
    QApplication::processEvents();
    app->logout();
    AppLogic::AppHost::install(nullptr);
    host.reset();
    app.reset();
    IconsEdit = nullptr;
  }

  // The profile as a server fills it: the common root with Admin.
  void fillProfile() {
    app->setProfile("Admin");
    app->clientRoot()->setCommon(new (app->dataStorage()) CommonRoot());
    app->dataStorage()->commit();
    app->loginAccount("Admin");
    app->logout();
  }
  void logIn() {
    ASSERT_EQ(ClientProgram::logIn(*app, "Admin", ""), ClientProgram::LoginOutcome::Ok);
    ASSERT_TRUE(app->isLoggedIn());
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(fixtureGroup(), body);
  }

  // A local project with a task at level 1 (planned today and tomorrow)
  // and a sub-task under it at level 2.
  Project* project(const char* name) {
    Vexil::Odb::OdbStorage* storage = app->dataStorage();
    const std::uint32_t group = (new (storage) Vexil::Sync::SyncGroupId())->getId();
    auto* p = new (storage) Project(group);
    p->setName(name);
    app->clientRoot()->localProjectList()->addProject(p);
    const GDateTime now = GDateTime::now();
    const GDateTime start = GDateTime::fromParts(now.dayNumber(), 8 * 3600000);
    const GDateTime end = GDateTime::fromParts(now.dayNumber() + 1, 17 * 3600000);
    TaskTreeNode* top = p->taskTreeRoot();
    auto* task = new (storage) TaskTreeNode();
    top->addSubNode(task);
    task->setName("Design");
    task->setPlannedDates(start, end);
    auto* sub = new (storage) TaskTreeNode();
    task->addSubNode(sub);
    sub->setName("Sketch");
    sub->setPlannedDates(start, end);
    top->setPlannedDates(start, end);
    return p;
  }
  TProjectForm* open(Project* p) {
    projectWindowHooks().createProjectForm(p);
    auto* window = dynamic_cast<TProjectForm*>(main->activeMdiChild());
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    window->resize(900, 500);
    window->controller().grid().expandAll();
    QApplication::processEvents();
    return window;
  }

  // Runs the options dialog with `body` inside it; body closes it.
  void options(const std::function<void(TOptionsForm&)>& body) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ran = true;
      body(*OptionsForm);
    });
    main->action("OptionsAction")->execute();
    EXPECT_TRUE(ran) << "the options dialog did not show";
  }
  // The same for the level colour dialog, shown by "Level Colors".
  static void levelColours(TOptionsForm& form, const std::function<void(TLevelColorForm&)>& body) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ran = true;
      body(*LevelColorForm);
    });
    form.Button10->click();
    EXPECT_TRUE(ran) << "the level colour dialog did not show";
  }

  DisplayOptions& display() { return *app->clientRoot()->displayOptions(); }
  ProfileOptions& profile() { return *app->clientRoot()->profileOptions(); }
  std::vector<std::uint32_t> levels() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < display().levelColours().size(); ++i) out.push_back(display().levelColours()[i]);
    return out;
  }
  static TaskTreeNode* designOf(Project* p) { return p->taskTreeRoot()->subNode(0); }
  // What the window's tree shows in the name cell of the task's row.
  static TreeGridDataProvider::FieldData cell(TProjectForm* w, TaskTreeNode* task) {
    TreeGridDataProvider::FieldData data;
    w->controller().provider().getFieldData(task->getId(), 0, false, data, 0);
    return data;
  }
  // Pixels of that colour in the window's chart as it paints now.
  static int chartPixels(TProjectForm* w, Ui::Color colour) {
    CalendarGraph* chart = w->controller().chart();
    if (!chart) return -1;
    chart->refresh();
    QApplication::processEvents();
    const QImage image = chart->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(Ui::redOf(colour), Ui::greenOf(colour), Ui::blueOf(colour));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == wanted;
    return n;
  }

  Vexil::Testing::TempDir dir{"optionsapplied"};
  TIconsEdit icons;
  std::unique_ptr<MdiApp> app;
  std::unique_ptr<ClientHost> host;
  std::unique_ptr<TMainForm> main;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
  Project* apollo = nullptr;
  Project* gemini = nullptr;
  TProjectForm* first = nullptr;
  TProjectForm* second = nullptr;
  CountingView* counting = nullptr;
  T_TodoViewForm* todo = nullptr;
};

}  // namespace OptionsAppliedTest

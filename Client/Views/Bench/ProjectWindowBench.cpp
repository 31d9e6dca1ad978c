// The project window's two views over a generated 10,000-task project (four
// levels, finish-to-start links between neighbours, some tasks running or
// done): opening the task tree with every row expanded, and painting one
// screen of the tree grid and of the Gantt chart into an image, at the top
// and in the middle. The aim is a screen well under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CalendarGraph.h"
#include "DbTaskLink.h"
#include "ProjectTreeDataProvider.h"
#include "TaskCalendarDataProvider.h"
#include "Tests/Support/PlanningFixture.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"

TASK_TEST_REGISTER_CLASSES()

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// 10 top tasks, 9 under each, 10 under those, 10 leaves under each: 10,000.
constexpr int kFanOut[] = {10, 9, 10, 10};
constexpr int kScreenWidth = 1200;
constexpr int kScreenHeight = 30 + 40 * 19;

// A profile storage opened the way the planning tests open theirs (client
// manager, storage, transaction manager, no server, the model test fakes),
// with room for the generated project; opened once for every run.
class GeneratedProject {
public:
  static GeneratedProject& instance() {
    static GeneratedProject* world = [] {
      auto* w = new GeneratedProject();
      w->build();
      std::atexit(release);
      return w;
    }();
    return *world;
  }

  Project* generated = nullptr;
  int taskCount = 0;
  int linkCount = 0;

private:
  static constexpr std::uint32_t kStorageBytes = 512u << 20;

  // The window first, then the storage and its temporary folder.
  static void release();
  void open() {
    initDataModel();
    ModelHost::install(&host);
    PeopleModel::install(&people);
    installProjectTaskModel();
    TimesheetAccess::install(&timesheet);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()),
                                                       kStorageBytes, true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    if (!storage->open()) {
      std::fprintf(stderr, "cannot open the storage in %s\n", dir.path("store").c_str());
      std::exit(1);
    }
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    const std::uint32_t accountGroup = newGroup();
    auto* me = new (storage.get()) TaskTest::FakeAccount(accountGroup);
    me->fName = "alice";
    me->fTodos = AccountTodoList::create(storage.get());
    host.account = me->getId();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(me->getId());
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    AppLogic::OperationController::instance().setStorage(storage.get());
    // Without a server a check-out is only a formality.
    AppLogic::OperationController::instance().setCheckoutFunction([](Vexil::Sync::SyncObject*) {});
  }
  void close() {
    AppLogic::OperationController::instance().setStorage(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->commit();
    storage->close();
    storage.reset();
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(AppLogicTest::PlanningFixture::group(), body);
  }
  void build() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Ui::ensureApplication();
    const auto started = std::chrono::steady_clock::now();
    open();
    inBlock([&] {
      const std::uint32_t projectGroup = newGroup();
      generated = new (storage.get()) Project(projectGroup);
      generated->setName("Generated");
      generated->options()->setStartDate(GDateTime(2024, 1, 1));
      generated->options()->setFinishDate(GDateTime(2026, 12, 31));
    });
    TaskTreeRoot* root = generated->taskTreeRoot();
    inBlock([&] { addLevel(root, 1, 0); });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("generated %d tasks and %d links in %.0f ms\n", taskCount, linkCount, ms);
  }
  // Made apart from the group's object: an allocation inside its arguments
  // would take the object's id.
  std::uint32_t newGroup() { return (new (storage.get()) Vexil::Sync::SyncGroupId())->getId(); }
  TaskTreeNode* addTask(TaskTreeNode* parent, const std::string& name) {
    auto* t = new (storage.get()) TaskTreeNode();
    parent->addSubNode(t);
    t->setName(name.c_str());
    return t;
  }

  Vexil::Testing::TempDir dir{"projectbench"};
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  TaskTest::FakeHost host;
  TaskTest::FakePeople people;
  TaskTest::FakeTimesheet timesheet;
  AppLogicTest::ScriptedHost frame;

  // Children of `parent` at `level` (1 to 4), starting `day` days into 2024;
  // each follows its previous sibling.
  void addLevel(TaskTreeNode* parent, int level, int day) {
    const int n = kFanOut[level - 1];
    TaskTreeNode* previous = nullptr;
    for (int i = 0; i < n; ++i) {
      TaskTreeNode* t = addTask(parent, "Task " + std::to_string(taskCount));
      ++taskCount;
      const GDateTime start = GDateTime(2024, 1, 1, 8, 0, 0, 0) + GTimeDuration::days(day + i * 2);
      t->setPlannedDates(start, start + GTimeDuration::days(level == 4 ? 1 : 20));
      if (level == 4 && taskCount % 7 == 0) {
        t->getExtra()->setUpgradedState(generated->taskStateModel()->findStateInGroup(2), start, {});
        t->todoList()->setOwnEstimatedCompletion(start + GTimeDuration::days(3));
      } else if (level == 4 && taskCount % 11 == 0) {
        t->getExtra()->setUpgradedState(generated->taskStateModel()->findStateInGroup(3), start,
                                        start + GTimeDuration::days(2));
      }
      if (level == 4 && (taskCount % 31) == 0) t->setEndMilestone(true);
      // Linked directly: the generated dates hold already, nothing moves.
      if (previous) {
        auto* link = new (storage.get()) TaskLink(previous, t, TaskLink::EndToStart, GTimeDuration(), 1, 2);
        t->appendPredecessorLink(link, t->predecessorCount());
        previous->appendSuccessorLink(link);
        ++linkCount;
      }
      previous = t;
      if (level < 4) addLevel(t, level + 1, day + i * 2);
    }
  }
};

struct ProjectScreens;
ProjectScreens* gScreens = nullptr;

// The window's pair: the tree provider and grid, the chart provider and chart.
struct ProjectScreens {
  explicit ProjectScreens(Project* project) : tree(project), grid(nullptr, &tree), chartProvider(&grid, project) {
    tree.services().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    tree.setFilter(false, false);
    grid.setColumnCount(6);
    grid.setClientSize({700, kScreenHeight});
    grid.beginUpdate(false);
    grid.endUpdate(TreeGrid::kSelectFirstRow);
    grid.expandAll();
    chartProvider.services() = tree.services();
    chartProvider.setLabelOptions(true, false);
    chart = std::make_unique<CalendarGraph>(nullptr, &chartProvider);
    chart->setBarStateCount(8);
    chart->fShowLabels = true;
    chart->setClientSize({kScreenWidth, kScreenHeight});
    chart->repaint();
  }
  void showFrom(int line) {
    grid.setTopDataRow(line);
    chart->setTopLine(line);
    chart->timeScale().fKeepOrigin = true;
    chart->timeScale().fOrigin = chartProvider.plannedStart(line);
  }

  ProjectTreeDataProvider tree;
  TreeGrid grid;
  TaskCalendarDataProvider chartProvider;
  std::unique_ptr<CalendarGraph> chart;
};

void GeneratedProject::release() {
  delete gScreens;
  gScreens = nullptr;
  GeneratedProject& w = instance();
  w.close();
  delete &w;
}

ProjectScreens& screens() {
  if (!gScreens) gScreens = new ProjectScreens(GeneratedProject::instance().generated);
  return *gScreens;
}

void BM_OpenAndExpandAll(benchmark::State& st) {
  Project* project = GeneratedProject::instance().generated;
  int rows = 0;
  for (auto _ : st) {
    ProjectScreens opened(project);
    rows = opened.grid.dataRowCount();
  }
  st.counters["rows"] = rows;
}
BENCHMARK(BM_OpenAndExpandAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void paintGrid(benchmark::State& st, int topLine) {
  ProjectScreens& s = screens();
  s.showFrom(topLine);
  Ui::Bitmap picture(700, kScreenHeight);
  for (auto _ : st) s.grid.paintCells(*picture.canvas());
  st.counters["rows"] = s.grid.dataRowCount();
}

void paintChart(benchmark::State& st, int topLine) {
  ProjectScreens& s = screens();
  s.showFrom(topLine);
  for (auto _ : st) s.chart->repaint();
  st.counters["lines"] = s.chartProvider.lineCount();
}

void BM_GridScreenTop(benchmark::State& st) { paintGrid(st, 0); }
void BM_GridScreenMiddle(benchmark::State& st) { paintGrid(st, 5000); }
void BM_ChartScreenTop(benchmark::State& st) { paintChart(st, 0); }
void BM_ChartScreenMiddle(benchmark::State& st) { paintChart(st, 5000); }
BENCHMARK(BM_GridScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridScreenMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartScreenTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartScreenMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

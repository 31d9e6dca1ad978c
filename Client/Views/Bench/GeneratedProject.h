// A generated 10,000-task project for benchmarks: four levels (10 top
// tasks, 9 under each, 10 under those, 10 leaves under each), finish-to-start
// links between neighbours, some tasks running or done, in a profile storage
// opened once per run the way the planning tests open theirs.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "DbTaskLink.h"
#include "Tests/Support/PlanningFixture.h"
#include "Ui/Application.h"

namespace BenchProject {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

constexpr int kFanOut[] = {10, 9, 10, 10};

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

  // Runs before the storage closes at exit (the bench's windows go first).
  static inline std::function<void()> beforeRelease;

  Project* generated = nullptr;
  int taskCount = 0;
  int linkCount = 0;

private:
  static constexpr std::uint32_t kStorageBytes = 512u << 20;

  // The window first, then the storage and its temporary folder.
  static void release() {
    if (beforeRelease) beforeRelease();
    GeneratedProject& w = instance();
    w.close();
    delete &w;
  }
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

}  // namespace BenchProject

// Moving the first task of a 10,000-task project whose tasks are linked
// finish-to-start in chains: one working day later (the chain is pushed)
// and back (the chain follows lightly), against moving an unlinked task of
// the same project. Target: one move within a 16 ms frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ProjectModel.h"
#include "DbPlanPropagation.h"
#include "DbTaskLink.h"
#include "ModelHost.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncObject.h"

namespace {

using Vexil::DateTime::GDateTime;

class BenchHost : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::uint32_t account = 0;
};

constexpr int kTasks = 10000;

// One storage with the project, built once per chain length.
struct PlanProject {
  explicit PlanProject(int chainLength) {
    ModelHost::install(&host);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 400000000,
                                                      true, 8);
    storage->open();
    host.account = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(host.account);
    const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    project = new (storage.get()) Project(g);
    project->options()->setStartDate(GDateTime(2024, 1, 1));
    project->options()->setFinishDate(GDateTime(2100, 1, 1));
    TaskTreeRoot* root = project->taskTreeRoot();
    TaskTreeNode* previous = nullptr;
    const GDateTime monday(2024, 3, 4, 8, 0, 0, 0);
    for (int i = 0; i < kTasks; ++i) {
      auto* t = new (storage.get()) TaskTreeNode();
      root->addSubNode(t);
      t->setPlannedDates(monday, GDateTime(2024, 3, 4, 17, 0, 0, 0));
      if (i % chainLength != 0) TaskLinks::insertPredecessorAt(t, 0, previous, TaskLink::EndToStart, LinkLag());
      tasks.push_back(t);
      previous = t;
    }
    loose = new (storage.get()) TaskTreeNode();
    root->addSubNode(loose);
    loose->setPlannedDates(monday, GDateTime(2024, 3, 4, 17, 0, 0, 0));
  }
  ~PlanProject() {
    storage->close();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
    ModelHost::install(nullptr);
  }
  Vexil::Testing::TempDir dir{"planbench"};
  BenchHost host;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  Project* project = nullptr;
  std::vector<TaskTreeNode*> tasks;
  TaskTreeNode* loose = nullptr;
};

void moveBackAndForth(benchmark::State& state, TaskTreeNode* task) {
  const GDateTime monday(2024, 3, 4, 8, 0, 0, 0);
  const GDateTime tuesday(2024, 3, 5, 8, 0, 0, 0);
  bool later = true;
  for (auto _ : state) {
    PlanPropagation::setPlannedStart(task, later ? tuesday : monday, true);
    later = !later;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MoveFirstTaskOfChains(benchmark::State& state) {
  PlanProject p(int(state.range(0)));
  moveBackAndForth(state, p.tasks.front());
  state.counters["chain"] = double(state.range(0));
}
BENCHMARK(BM_MoveFirstTaskOfChains)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The reference: the same move of a task without links in the same project.
void BM_MoveUnlinkedTask(benchmark::State& state) {
  PlanProject p(100);
  moveBackAndForth(state, p.loose);
}
BENCHMARK(BM_MoveUnlinkedTask)->Unit(benchmark::kMillisecond);

}  // namespace

// The collection at the server's start on a master database holding the
// shape of the generated 10,000-task plan (four levels, 10 x 9 x 10 x 10,
// a link between neighbours) under the organisation's project folder:
// the storage's open as the start-up does it, with and without the
// collection. Peak memory: the highest resident size of a child process
// that does only the one start (kilobytes).
//
// Then a 20,000-task plan whose every task also refers to the plan's top:
// the start's collection of it, and the removal of half of the plan from
// the graph of what the root reaches beside it, with the longest a look-up
// of another connection waited meanwhile.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>

#include "../Tests/E2E/DataClient.h"
#include "DbOrgStruct.h"
#include "ReachableObjects.h"
#include "WaitingForHolder.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;

constexpr int kFanOut[] = {10, 9, 10, 10};
constexpr int kLargeFanOut[] = {10, 20, 10, 10};

// The server's model builds no task trees (they change only on clients,
// checked out): the plan's shape is made of folders, one per task, each
// holding its previous sibling as its link, 100 tasks to a group.
struct PlanBuilder {
  OdbStorage& storage;
  const int* fanOut = kFanOut;
  // Each task refers to it (as each task of a plan refers to its plan).
  SyncObjectFolder* top = nullptr;
  int tasks = 0;
  int links = 0;
  std::uint32_t group = 0;

  void addLevel(SyncObjectFolder* parent, int level) {
    SyncObjectFolder* previous = nullptr;
    for (int i = 0; i < fanOut[level - 1]; ++i) {
      if (tasks % 100 == 0) group = (new (&storage) Vexil::Sync::SyncGroupId())->getId();
      auto* t = new (&storage) SyncObjectFolder(group);
      t->setName(("Task " + std::to_string(tasks++)).c_str());
      parent->addSubFolder(t);
      // Filing moves a folder into its parent's group: back into its own,
      // or the groups made here are empty garbage the first start collects.
      t->setGroupId(group);
      if (previous) {
        t->append(previous, false);
        ++links;
      }
      if (top) t->append(top, false);
      previous = t;
      if (level < 4) addLevel(t, level + 1);
    }
  }
};

// The seeded folder, made once.
struct SeededPlan {
  Vexil::Testing::TempDir dir{"gcbench"};
  bool ok = false;
  int tasks = 0;

  SeededPlan() {
    ok = seedMaster(dir.root(), [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
      auto* org = dynamic_cast<OrgStructRoot*>(database.root()->common()->orgStructRoot());
      PlanBuilder builder{storage};
      builder.addLevel(org->getProjectFolder(), 1);
      tasks = builder.tasks;
      std::fprintf(stderr, "seeded %d tasks and %d links\n", builder.tasks, builder.links);
    });
  }
};

SeededPlan& seededPlan() {
  static SeededPlan plan;
  return plan;
}

// The 20,000-task plan under one top folder, made once.
struct LargePlan {
  Vexil::Testing::TempDir dir{"gcbench-large"};
  bool ok = false;
  int tasks = 0;
  std::uint32_t topId = 0, looked = 0;
  std::vector<std::uint32_t> cut;  // the branches the removal takes out

  LargePlan() {
    ok = seedMaster(dir.root(), [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
      auto* org = dynamic_cast<OrgStructRoot*>(database.root()->common()->orgStructRoot());
      const std::uint32_t group = (new (&storage) Vexil::Sync::SyncGroupId())->getId();
      auto* top = new (&storage) SyncObjectFolder(group);
      top->setName("Plan");
      org->getProjectFolder()->addSubFolder(top);
      top->setGroupId(group);
      PlanBuilder builder{storage, kLargeFanOut, top};
      builder.addLevel(top, 1);
      tasks = builder.tasks;
      topId = top->getId();
      looked = top->getSubFolder(0)->getId();
      for (int i = 5; i < int(top->getSubFolderCount()); ++i) cut.push_back(top->getSubFolder(i)->getId());
      std::fprintf(stderr, "seeded %d tasks under one top\n", builder.tasks);
    });
  }
};

// The start-up's storage steps: open, the group manager, the collection
// when asked, then close.
bool openStorage(const std::string& dataDir, bool collect) {
  installServerModel();
  OdbStorage storage(Vexil::String::String((dataDir + "/tolm").c_str()), 0x1400000, false, 20);
  Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
  groups.init(&storage);
  const bool ok = storage.open();
  if (ok) {
    groups.attachSessionContext();
    // As the start-up collects: with the graph of what the root reaches and
    // the server's rules for waiting objects and their holders.
    TolmServer::ReachableObjects reachable;
    reachable.setWaitingRule(&TolmServer::waitsForCheckedOutHolder);
    reachable.setHolderFields(&TolmServer::holderFieldIds);
    if (collect) reachable.collect(storage);
    groups.detachSessionContext();
    storage.close();
  }
  groups.shutdown();
  return ok;
}

// The peak resident size in kilobytes of a child that opens the storage once.
long peakKilobytes(const std::string& dataDir, bool collect) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = openStorage(dataDir, collect);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::FILE* out = std::fopen((dataDir + (collect ? "/peak-gc" : "/peak-open")).c_str(), "w");
    if (out) {
      std::fprintf(out, "%ld\n", ok ? usage.ru_maxrss : -1L);
      std::fclose(out);
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  long kb = -1;
  if (std::FILE* in = std::fopen((dataDir + (collect ? "/peak-gc" : "/peak-open")).c_str(), "r")) {
    if (std::fscanf(in, "%ld", &kb) != 1) kb = -1;
    std::fclose(in);
  }
  return kb;
}

void startStorage(benchmark::State& state, bool collect) {
  SeededPlan& plan = seededPlan();
  if (!plan.ok) {
    state.SkipWithError("the plan could not be seeded");
    return;
  }
  for (auto _ : state)
    if (!openStorage(plan.dir.root(), collect)) state.SkipWithError("the storage did not open");
  state.counters["tasks"] = plan.tasks;
  state.counters["peak_kb"] = double(peakKilobytes(plan.dir.root(), collect));
}

void BM_StartOpenOnly(benchmark::State& state) { startStorage(state, false); }
void BM_StartWithCollection(benchmark::State& state) { startStorage(state, true); }

// The start's collection of the large plan, then the removal of the last
// five of the top's ten branches (half of the tasks) as a commit gives it
// to the graph, while another connection looks up an object over and over.
void BM_RemoveHalfOfTheTasks(benchmark::State& state) {
  static LargePlan plan;
  if (!plan.ok) {
    state.SkipWithError("the plan could not be seeded");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double collectMs = 0, removeMs = 0, longestWaitMs = 0;
  std::size_t removed = 0;
  long lookUps = 0;
  for (auto _ : state) {
    installServerModel();
    OdbStorage storage(Vexil::String::String((plan.dir.root() + "/tolm").c_str()), 0x1400000, false, 20);
    Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
    groups.init(&storage);
    if (!storage.open()) {
      state.SkipWithError("the storage did not open");
      groups.shutdown();
      return;
    }
    groups.attachSessionContext();
    TolmServer::ReachableObjects reachable;
    const Clock::time_point collectStart = Clock::now();
    reachable.collect(storage);
    collectMs = ms(Clock::now() - collectStart);

    // The top as the removal's commit leaves it.
    storage.beginTransaction();
    Vexil::Odb::OdbIdSet ids;
    storage.findObject(plan.topId)->collectReferencedIds(ids, false);
    TolmServer::ReachableObjects::Change change{plan.topId, {}, {}};
    for (const auto& ref : ids)
      if (std::find(plan.cut.begin(), plan.cut.end(), ref.key) == plan.cut.end() &&
          storage.checkId(ref.key) == OdbStorage::isAllocatedId)
        change.references.push_back(ref.key);
    const std::uint32_t looked = plan.looked;
    storage.rollback();

    std::atomic<bool> done{false};
    std::latch looking(1);
    Clock::duration longest{};
    long count = 0;
    std::thread other([&] {
      looking.count_down();
      while (!done.load()) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(reachable.removed(looked));
        longest = std::max(longest, Clock::now() - start);
        ++count;
      }
    });
    looking.wait();
    const Clock::time_point removeStart = Clock::now();
    if (!reachable.firstRemoved({plan.topId})) removed = reachable.apply({change});
    removeMs = ms(Clock::now() - removeStart);
    done = true;
    other.join();
    longestWaitMs = ms(longest);
    lookUps = count;
    groups.detachSessionContext();
    storage.close();
    groups.shutdown();
  }
  state.counters["tasks"] = plan.tasks;
  state.counters["collect_ms"] = collectMs;
  state.counters["remove_ms"] = removeMs;
  state.counters["removed"] = double(removed);
  state.counters["longest_lookup_wait_ms"] = longestWaitMs;
  state.counters["lookups"] = double(lookUps);
}

BENCHMARK(BM_RemoveHalfOfTheTasks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartOpenOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWithCollection)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

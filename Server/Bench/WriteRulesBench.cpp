// The write rules' time for one put of a task writer: n new tasks pasted
// under the task she writes, each with its extra, its lists and an access
// list of one entry; side by side, or nested each under the one before.
// Only the judging once the whole put is in is timed: it grows with the
// put, not with its square, however the tasks nest.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../ServerDatabase/Tests/ServerModel/ReceivedModel.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "MasterDatabase.h"
#include "Server.h"
#include "ServerPeopleModel.h"
#include "Tests/Support/TempDir.h"
#include "WritePolicy.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace {

using Vexil::Sync::SyncObject;

// A master storage with a project whose task W the account "mem" writes.
struct WrittenTask {
  Vexil::Testing::TempDir dir;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  std::unique_ptr<TolmServer::MasterDatabase> database;
  Account* writer = nullptr;
  TaskTreeNode* task = nullptr;

  WrittenTask() {
    installServerModel();
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("tolm").c_str()), 0x1400000,
                                                       false, 20);
    Vexil::Sync::SyncServerManager::instance().init(storage.get());
    if (!storage->open()) return;
    Vexil::Sync::SyncServerManager::instance().attachSessionContext();
    database = TolmServer::createMasterDatabase();
    database->attach(*storage, TolmServer::kServerBuild);
    storage->beginTransaction();
    auto* accounts = dynamic_cast<Accounts*>(database->root()->accounts());
    writer = Account::create(accounts, "mem");
    accounts->addAccount(writer);
    const std::uint32_t group = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    auto* project = new (storage.get()) Project(group);
    task = ServerModelTest::receivedTask(project->taskTreeRoot(), "W");
    task->getExtra()->setAccessRight(writer->getId(), 2);
    if (storage->commit() != 1) task = nullptr;
  }
  ~WrittenTask() {
    if (!storage) return;
    database.reset();
    Vexil::Sync::SyncServerManager::instance().detachSessionContext();
    storage->close();
    Vexil::Sync::SyncServerManager::instance().shutdown();
  }
};

void BM_JudgePutOfNewTasks(benchmark::State& state) {
  WrittenTask seeded;
  if (!seeded.task) {
    state.SkipWithError("the master storage was not seeded");
    return;
  }
  Vexil::Odb::OdbStorage& storage = *seeded.storage;
  const std::set<std::uint32_t> locked = {seeded.task->groupId()};
  TolmServer::WriteSession session;
  session.account = seeded.writer;
  session.lockedGroups = &locked;
  session.storage = &storage;
  const int n = int(state.range(0));
  const bool nested = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    storage.beginTransaction();
    // Written through the storage, so the rollback takes the new sub-tasks
    // out of its list again for the next iteration.
    storage.getWriteableObject(seeded.task->getId());
    TolmServer::StandardWritePolicy policy;
    policy.beginPut();
    // The parent is named and sent; the new tasks arrive below it.
    std::uint32_t refusedId = 0;
    const char* refused = policy.mayReplace(session, seeded.task, "TaskTreeNode");
    if (!refused) refused = policy.mayReplaceByRights(session, seeded.task);
    if (!refused) refused = policy.mayReplaceAllByRights(refusedId);
    policy.noteBefore(seeded.task);
    std::vector<SyncObject*> received;
    TaskTreeNode* parent = seeded.task;
    for (int i = 0; i < n && !refused; ++i) {
      TaskTreeNode* copy = ServerModelTest::receivedTask(parent, "Copy");
      if (nested) parent = copy;
      copy->getExtra()->setAccessRight(seeded.writer->getId(), 2);
      received.insert(received.end(), {copy, copy->getExtra(), copy->todoList(), copy->assignments(),
                                       static_cast<SyncObject*>(copy->getExtra()->accessRights())});
    }
    for (SyncObject* object : received) {
      policy.noteBefore(nullptr);
      if (!refused) refused = policy.mayKeep(session, object, true);
    }
    if (!refused) refused = policy.mayKeep(session, seeded.task, false);
    state.ResumeTiming();
    if (!refused) refused = policy.mayFinishByRights(session, refusedId);
    state.PauseTiming();
    storage.rollback();
    state.ResumeTiming();
    if (refused) {
      state.SkipWithError(refused);
      return;
    }
  }
  state.counters["objects"] = double(5 * n + 1);
}

BENCHMARK(BM_JudgePutOfNewTasks)
    ->ArgNames({"tasks", "nested"})
    ->ArgsProduct({{250, 500, 1000, 2000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

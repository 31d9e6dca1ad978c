// Thread contexts of the server build: log-in with rotating lock ids, the
// full lock-id pool, and the storage section left free by exceptions.
#include <gtest/gtest.h>

#include <latch>

#include "ServerLockSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_OdbContext.h"
#include "_OdbMulti.h"
#include "_assert.h"

using namespace ServerLockTest;

namespace {

// Logs threads in and out of a master storage and checks which lock ids they get, what a full pool
// answers, and what a thread leaves behind after an exception or its log-out. A StorageThread
// stands for one logged-in thread: call() runs work on it and hands back the result or the
// exception, and destroying it logs it out. The context manager is a single shared instance, so
// the pool test reckons with contexts that exist already.
TEST(ServerContexts, LockIdsAreHandedOutInRotation) {
  MasterStorage master(1);
  std::vector<std::unique_ptr<StorageThread>> threads;
  for (int i = 0; i < 7; ++i) threads.push_back(std::make_unique<StorageThread>(master.storage()));
  const std::uint16_t freed = threads.front()->lid();
  const std::uint16_t last = threads.back()->lid();
  // Frees the oldest id while later ones are in use; an allocator looking for the lowest free id
  // would hand it out again.
  threads.front().reset();
  StorageThread next(master.storage());
  ASSERT_TRUE(next.loggedIn());
  EXPECT_NE(next.lid(), freed);
  // After 12 comes 13; after kLastLid the count starts again at kFirstLid.
  EXPECT_EQ(next.lid(), last == OdbContextManager::kLastLid ? OdbContextManager::kFirstLid : last + 1);
}

TEST(ServerContexts, TheFullPoolRefusesTheNextLogIn) {
  MasterStorage master(1);
  OdbContextManager& manager = OdbContextManager::instance();
  // Threads already logged in take up places: with one present, 1019 are left to fill.
  const int free = 1020 - manager.threadCount();
  std::latch loggedIn(free);
  std::latch release(1);
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < free; ++i)
    threads.emplace_back([&] {
      const bool ok = master.storage().login();
      if (!ok) ++refused;
      // Counted down after a refusal too, otherwise the wait below would never end.
      loggedIn.count_down();
      release.wait();
      if (ok) master.storage().logout();
    });
  loggedIn.wait();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(manager.threadCount(), 1020);
  {
    Vexil::Testing::CapturingTracer tracer({"_OdbMulti"});
    StorageThread late(master.storage());
    EXPECT_FALSE(late.loggedIn());
    EXPECT_EQ(late.call([] { return odbThreadContext(); }), nullptr);
    EXPECT_TRUE(tracer.has("Can't allocate Lock Id. Thread's pool is full. Total 1020 threads."));
  }
  // Has to come before the joins, since the threads hold their ids until this latch opens.
  release.count_down();
  for (std::thread& t : threads) t.join();
  StorageThread again(master.storage());
  EXPECT_TRUE(again.loggedIn());
}

TEST(ServerContexts, AnExceptionInAnEntryPointLeavesTheSectionFree) {
  MasterStorage master(1);
  OdbStorage& storage = master.storage();
  StorageThread worker(storage);
  StorageThread stranger(storage, kShortWait, false);
  struct Case {
    const char* name;
    StorageThread* thread;
    std::uint32_t id;
  };
  // An id that was never allocated (no error handler answers), and a
  // thread that never logged in.
  const Case cases[] = {{"bad id", &worker, master.id(0) + 1000}, {"no log-in", &stranger, master.id(0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vexil::Testing::CapturingTracer tracer({"ODB_CSO"});
    EXPECT_THROW(c.thread->call([&] { return storage.getObject(c.id); }), Vexil::Debug::ExAssertFailed);
    ASSERT_FALSE(tracer.lines.empty());
    // rfind from position 0 tests for a prefix: the last thing traced must be the section being
    // left.
    EXPECT_EQ(tracer.lines.back().rfind("CSO leave: ", 0), 0u) << tracer.lines.back();
    EXPECT_NE(tracer.lines.back().find("counter=1"), std::string::npos) << tracer.lines.back();
    EXPECT_EQ(storage.lock().lockCount(), 0);
    // Entering from this thread proves that no other thread holds the section; it is left at once
    // so the next call can enter.
    ASSERT_TRUE(storage.lock().tryEnter());
    storage.lock().leave();
  }
  // The thread that failed goes on working in the storage.
  EXPECT_NE(worker.call([&] { return storage.getObject(master.id(0)); }), nullptr);
}

TEST(ServerContexts, EachThreadHasItsOwnSlotAndUserContext) {
  MasterStorage master(1);
  struct Session : OdbUserContext {
    // Counts its deletions through the pointer, so the test can see that the context was destroyed
    // exactly once.
    explicit Session(int* deleted) : fDeleted(deleted) {}
    ~Session() override { ++*fDeleted; }
    int* fDeleted;
  };
  int deleted = 0;
  {
    StorageThread worker(master.storage());
    worker.call([&] { master.storage().setUserContext(new Session(&deleted)); });
    EXPECT_NE(worker.call([&] { return master.storage().userContext(); }), nullptr);
    // This thread set no user context and must not see the worker's.
    EXPECT_EQ(master.storage().userContext(), nullptr);
    EXPECT_NE(worker.call([&] { return master.storage().threadAtStorage(); }), master.storage().threadAtStorage());
  }
  EXPECT_EQ(deleted, 1);  // with the context at log-out
}

}  // namespace

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "_synchro.h"
#include "_threads.h"

using Vexil::Synchro::CriticalSection;
using Vexil::Synchro::CriticalSectionBlock;
using Vexil::Synchro::EventObject;
using Vexil::Threads::Thread;

namespace {

std::atomic<int> gRuns{0};

int countRun(Thread* thread) {
  ++gRuns;
  return 7 + static_cast<int>(reinterpret_cast<std::intptr_t>(thread->userData()));
}

int loopUntilStopped(Thread* thread) {
  int rounds = 0;
  while (!thread->isStopped()) {
    ++rounds;
    std::this_thread::yield();
  }
  return rounds > 0 ? 1 : 0;
}

// Signals an event from its destructor so the test sees the auto-delete.
class ObservedThread : public Thread {
public:
  ObservedThread(EventObject& deleted) : Thread(true, &countRun), fDeleted(deleted) {}
  ~ObservedThread() override { fDeleted.signal(); }

private:
  EventObject& fDeleted;
};

}  // namespace

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  gRuns = 0;
  Thread thread(true, &countRun);
  thread.setUserData(reinterpret_cast<void*>(std::intptr_t{5}));
  ASSERT_TRUE(thread.isValid());
  EXPECT_TRUE(thread.isSuspended());
  EXPECT_FALSE(thread.waitFor(30));
  EXPECT_EQ(gRuns.load(), 0);
  EXPECT_NE(thread.threadId(), 0u);  // known before the thread runs

  thread.resume();
  EXPECT_FALSE(thread.isSuspended());
  ASSERT_TRUE(thread.waitFor(5000));
  EXPECT_EQ(gRuns.load(), 1);
  EXPECT_EQ(thread.exitCode(), 12);  // set before resume, seen by the thread
}

TEST(Thread, StopEndsTheCallbackLoop) {
  Thread thread(false, &loopUntilStopped);
  EXPECT_FALSE(thread.waitFor(20));
  thread.stop();
  ASSERT_TRUE(thread.waitFor(5000));
  EXPECT_EQ(thread.exitCode(), 1);
}

TEST(Thread, StoppedOrCallbackLessThreadRunsNothing) {
  gRuns = 0;
  Thread stopped(true, &countRun);
  stopped.stop();
  stopped.resume();
  ASSERT_TRUE(stopped.waitFor(5000));
  EXPECT_EQ(stopped.exitCode(), 0);

  Thread empty(false, nullptr);
  ASSERT_TRUE(empty.waitFor(5000));
  EXPECT_EQ(empty.exitCode(), 0);
  EXPECT_EQ(gRuns.load(), 0);
}

TEST(Thread, AutoDeleteDeletesTheObjectAfterRun) {
  gRuns = 0;
  EventObject deleted;
  auto* thread = new ObservedThread(deleted);
  thread->setAutoDelete(true);
  thread->resume();
  EXPECT_EQ(deleted.wait(5000), EventObject::Signalled);
  EXPECT_EQ(gRuns.load(), 1);
}

// Threads that ended, by kernel id: whether they ran.
struct EndLog {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::uint32_t, bool> ended;

  static EndLog& instance() {
    static EndLog log;
    return log;
  }
  static void record(std::uint32_t threadId, bool ran) {
    EndLog& log = instance();
    std::lock_guard guard(log.lock);
    log.ended[threadId] = ran;
    log.changed.notify_all();
  }
  // Whether the thread ran, once it has ended; nothing when it did not end
  // in time.
  std::optional<bool> waitForEnd(std::uint32_t threadId) {
    std::unique_lock guard(lock);
    if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return ended.count(threadId) != 0; }))
      return std::nullopt;
    return ended[threadId];
  }
};

TEST(Thread, DestroyingAnUnresumedThreadNeverRunsIt) {
  gRuns = 0;
  Thread::setEndObserver(&EndLog::record);
  std::uint32_t threadId = 0;
  {
    Thread thread(true, &countRun);
    threadId = thread.threadId();
  }
  // The thread is let go and leaves without running.
  EXPECT_EQ(EndLog::instance().waitForEnd(threadId), std::optional<bool>(false));
  Thread::setEndObserver(nullptr);
  EXPECT_EQ(gRuns.load(), 0);
}

TEST(Synchro, CriticalSectionIsRecursiveForItsOwnerOnly) {
  CriticalSection section;
  CriticalSectionBlock outer(section);
  {
    CriticalSectionBlock inner(&section);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
  }
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = section.tryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);  // still held once by the outer block
}

namespace {

constexpr int kSectionThreads = 8, kSectionRounds = 20000;

// Every thread adds to a plain counter under the section; with `oneProcessor`
// all of them run on one, where a waiter finds its holder on its own
// processor and sleeps at once instead of spinning.
long countUnderTheSection(bool oneProcessor) {
  CriticalSection section;
  long shared = 0;  // plain on purpose: only the section keeps it whole
  cpu_set_t first;
  CPU_ZERO(&first);
  if (oneProcessor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &first);
        break;
      }
  }
  std::latch start(kSectionThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kSectionThreads; ++t)
    threads.emplace_back([&, t] {
      if (oneProcessor) {
        EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof first, &first), 0);
      }
      start.arrive_and_wait();
      for (int i = 0; i < kSectionRounds; ++i) {
        CriticalSectionBlock outer(section);
        CriticalSectionBlock inner(section);
        const long seen = shared;
        // Now and then a holder stays long enough that its waiters sleep,
        // and long enough that they starve.
        if (t == 0 && i % 500 == 0)
          for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1500);
               std::chrono::steady_clock::now() < until;) {
          }
        shared = seen + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(section.tryEnter());
  section.leave();
  return shared;
}

}  // namespace

TEST(Synchro, CriticalSectionExcludesWaitersThatSpinAndWaitersThatSleep) {
  constexpr long kAdds = long(kSectionThreads) * kSectionRounds;
  EXPECT_EQ(countUnderTheSection(false), kAdds);
  EXPECT_EQ(countUnderTheSection(true), kAdds) << "all on one processor";
}

TEST(Synchro, EventObjectReportsHowItWasWoken) {
  EventObject event;
  EXPECT_EQ(event.wait(1), EventObject::TimedOut);

  event.signal();
  EXPECT_EQ(event.wait(0), EventObject::Signalled);
  EXPECT_EQ(event.wait(1), EventObject::TimedOut);  // the wait reset it

  std::thread waker([&] { event.signal(); });
  EXPECT_EQ(event.wait(5000), EventObject::Signalled);
  waker.join();
}

TEST(Synchro, EventObjectCancelWakesTheWaiterWithTheMark) {
  // A wait clears a mark set before it, so the cancel comes once the wait
  // is under way.
  EventObject event;
  EventObject waiting;
  event.setWaitObserver([](void* context) { static_cast<EventObject*>(context)->signal(); }, &waiting);
  std::thread canceller([&] {
    if (waiting.wait(10000) == EventObject::Signalled) event.cancel();
  });
  const EventObject::WaitResult result = event.wait(10000);
  canceller.join();
  event.setWaitObserver(nullptr, nullptr);
  EXPECT_EQ(result, EventObject::Cancelled);
  EXPECT_EQ(event.wait(1), EventObject::TimedOut);

  // A cancel before the wait is only a signal to it.
  event.cancel();
  EXPECT_EQ(event.wait(0), EventObject::Signalled);
}

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

TEST(Thread, DestroyingAnUnresumedThreadNeverRunsIt) {
  gRuns = 0;
  { Thread thread(true, &countRun); }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
  // A wait clears a mark set before it, so the cancel must come while the
  // waiter waits; a cancel that came too early is simply tried again.
  EventObject event;
  EventObject::WaitResult result = EventObject::Signalled;
  for (int delay = 10; delay <= 640 && result != EventObject::Cancelled; delay *= 2) {
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      event.cancel();
    });
    result = event.wait(5000);
    canceller.join();
  }
  EXPECT_EQ(result, EventObject::Cancelled);
  EXPECT_EQ(event.wait(1), EventObject::TimedOut);
}

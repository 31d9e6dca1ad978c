/*
 * Drives a timer multiplexer by hand and checks when its elements fire, re-arm and disappear. A
 * test moves the manual clock and calls tick(), so due times are exact to the millisecond without
 * waiting. A due element reaches fire() with its Owner as the argument; fire() counts the call,
 * logs the name and then runs onCall, through which a test calls back into the timer in mid-tick.
 * The last test uses a real timer thread instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "_synchro.h"
#include "_timers.h"

using namespace std::chrono_literals;
using Vexil::Timers::Timer;
using Vexil::Timers::TimerClock;
using Vexil::Timers::TimerElement;

namespace timer_tests {

class ManualClock : public Vexil::Timers::TimeSource {
public:
  TimerClock::time_point now() override { return fNow; }
  void advance(std::chrono::milliseconds by) { fNow += by; }

private:
  TimerClock::time_point fNow{std::chrono::hours(1)};
};

// A multiplexer driven by hand: its own tick never comes within a test.
class TimerTest : public ::testing::Test {
protected:
  // Declared before timer, which takes its address: members are built in this order and destroyed
  // in reverse.
  ManualClock clock;
  Timer timer{3600 * 1000, &clock};

  struct Owner {
    Owner(TimerTest* owner, std::string label) : test(owner), name(std::move(label)) {}
    TimerTest* test;
    std::string name;
    TimerElement* slot = nullptr;
    int calls = 0;
    // May stay empty: fire() tests it first, as calling an empty std::function throws.
    std::function<void(Owner&)> onCall;
  };

  static void fire(void* argument) {
    auto* owner = static_cast<Owner*>(argument);
    ++owner->calls;
    owner->test->order.push_back(owner->name);
    if (owner->onCall) owner->onCall(*owner);
  }

  // The owner's raw address becomes the callback argument, so the owner must outlive every tick
  // that can still call it.
  void set(Owner& owner, int ms, bool periodic) { timer.set(owner.slot, &fire, &owner, ms, periodic); }

  std::vector<std::string> order;
};

}  // namespace timer_tests
using namespace timer_tests;

TEST_F(TimerTest, OneShotRemovingItselfRunsOnceAndIsFreedOnce) {
  Owner owner{this, "a"};
  owner.onCall = [this](Owner& o) { timer.remove(o.slot); };
  set(owner, 100, false);
  ASSERT_NE(owner.slot, nullptr);

  clock.advance(101ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(owner.slot, nullptr);
  EXPECT_EQ(timer.elementCount(), 0u);

  clock.advance(1000ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 1);
}

TEST_F(TimerTest, DueOnlyWhenStrictlyEarlierThanNow) {
  Owner owner{this, "a"};
  set(owner, 100, false);
  // Now equals the due time, start + 100, which is not yet due; start + 101 is.
  clock.advance(100ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 0);
  clock.advance(1ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(timer.elementCount(), 0u);  // a one-shot goes after its call
}

TEST_F(TimerTest, PeriodicRearmsFromTheTicksNow) {
  Owner owner{this, "p"};
  bool slowFirstCall = true;
  // The first call takes far longer than the period.
  owner.onCall = [&](Owner&) {
    if (slowFirstCall) clock.advance(1000ms);
    slowFirstCall = false;
  };
  set(owner, 100, true);
  clock.advance(150ms);
  timer.tick();  // tick's now = start + 150: next due start + 250
  ASSERT_EQ(owner.calls, 1);

  // Due at start + 250, so it fires without a further advance. Re-arming from the clock after the
  // slow call would have given start + 1250 and no call here.
  timer.tick();  // now = start + 1150
  EXPECT_EQ(owner.calls, 2);

  clock.advance(100ms);  // exactly at the re-armed due time: not yet
  timer.tick();
  EXPECT_EQ(owner.calls, 2);
  clock.advance(1ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 3);
  EXPECT_EQ(timer.elementCount(), 1u);
}

TEST_F(TimerTest, DueElementsFireInVectorOrder) {
  Owner first{this, "first"}, second{this, "second"};
  set(first, 100, false);
  set(second, 10, false);  // due earlier, added later
  clock.advance(200ms);
  timer.tick();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TimerTest, ElementAddedInACallbackFiresOnTheNextTick) {
  Owner added{this, "added"};
  Owner adder{this, "adder"};
  // A delay of 0 makes it due at start + 20, the running tick's own now, so it needs the clock to
  // move on.
  adder.onCall = [&](Owner&) { set(added, 0, false); };
  set(adder, 10, false);
  clock.advance(20ms);
  timer.tick();
  EXPECT_EQ(added.calls, 0);
  EXPECT_NE(added.slot, nullptr);
  clock.advance(1ms);
  timer.tick();
  EXPECT_EQ(added.calls, 1);
}

TEST_F(TimerTest, UpdatePostponesAndIsIgnoredInATickOrForGoneElements) {
  Owner owner{this, "a"};
  set(owner, 100, false);
  clock.advance(80ms);
  set(owner, 100, false);  // slot held: update from now
  // Now start + 160: past the first due time of start + 100, but short of the updated start + 180.
  clock.advance(80ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 0);

  // Inside a tick, update does nothing: the one-shot still goes.
  owner.onCall = [this](Owner& o) { timer.update(o.slot, 500, true); };
  clock.advance(30ms);
  TimerElement* gone = owner.slot;
  timer.tick();
  EXPECT_EQ(owner.calls, 1);
  // Had the update taken effect, the element would be periodic and still counted.
  EXPECT_EQ(timer.elementCount(), 0u);

  timer.update(gone, 10, true);  // deleted already: nothing happens
  clock.advance(100ms);
  timer.tick();
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(timer.elementCount(), 0u);
}

TEST_F(TimerTest, RemovingAnotherElementInATickDropsItUncalled) {
  Owner later{this, "later"};
  Owner remover{this, "remover"};
  set(remover, 10, true);
  set(later, 500, true);
  remover.onCall = [&](Owner&) { timer.remove(later.slot); };
  clock.advance(20ms);
  timer.tick();
  EXPECT_EQ(later.slot, nullptr);
  EXPECT_EQ(timer.elementCount(), 1u);

  // Now start + 1020, well past the 500 at which the removed element would have fired.
  clock.advance(1000ms);
  remover.onCall = nullptr;
  timer.tick();
  EXPECT_EQ(later.calls, 0);
  EXPECT_EQ(remover.calls, 2);
}

TEST_F(TimerTest, RemoveOutsideATickDeletesAndEmptiesTheSlot) {
  Owner owner{this, "a"};
  set(owner, 100, true);
  timer.remove(owner.slot);
  EXPECT_EQ(owner.slot, nullptr);
  EXPECT_EQ(timer.elementCount(), 0u);
  timer.remove(owner.slot);  // empty slot: nothing to do
}

// Real time, short: the timer thread ticks the multiplexer on its own.
TEST(TimerThread, SmokeOneShotFiresOnTheTimerThread) {
  // Declared before timer so that it is destroyed after it, since the timer thread signals it.
  Vexil::Synchro::EventObject fired;
  Timer timer(5);
  ASSERT_TRUE(timer.hasPlatformTimer());
  TimerElement* slot = nullptr;
  timer.set(
      slot, [](void* event) { static_cast<Vexil::Synchro::EventObject*>(event)->signal(); }, &fired, 10, false);
  EXPECT_EQ(fired.wait(2000), Vexil::Synchro::EventObject::Signalled);
}

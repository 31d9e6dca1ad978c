/*
 * Tests events and handlers that know each other, above all when handlers come and go while an
 * event is being raised. Each Listener logs its name and then runs an optional action, which may
 * delete or detach a listener, attach another or raise the event again. The tests compare the log
 * with the expected order of calls. Either side may be destroyed first, and the other must then no
 * longer refer to it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "_events.h"

using Vexil::EventSupport::EventHandler;
using Vexil::EventSupport::MultiEventBase;
using Vexil::EventSupport::MultiEventHandler;
using Vexil::EventSupport::SingleEventBase;

namespace event_tests {

class Listener;
class ChangeEvent : public MultiEventBase<Listener, ChangeEvent> {};

// Event and handler are templates over each other's type, which is why Listener is declared ahead
// of ChangeEvent.
class Listener : public MultiEventHandler<ChangeEvent, Listener> {
public:
  Listener(std::string name, std::vector<std::string>& log) : fName(std::move(name)), fLog(log) {}
  virtual int onChange() {
    fLog.push_back(fName);
    // Copied first: the action may destroy this listener.
    const int result = answer;
    const std::function<void()> run = action;
    if (run) run();
    return result;
  }
  std::function<void()> action;
  // -1 stands for no answer, so raiseUntilAnswered goes on to the next listener.
  int answer = -1;

private:
  std::string fName;
  std::vector<std::string>& fLog;
};

class ErrorHandler;
class ErrorEvent : public SingleEventBase<ErrorEvent, ErrorHandler> {};
class ErrorHandler : public EventHandler<ErrorEvent> {
public:
  virtual int onError() { return 1; }
};

class MultiEventTest : public ::testing::Test {
protected:
  // The event does not own its listeners: a test deletes those it makes, and each one's
  // destruction detaches it.
  Listener* make(const std::string& name) {
    auto* listener = new Listener(name, calls);
    event.attach(listener);
    return listener;
  }
  void raise() {
    event.raise([](Listener& l) { l.onChange(); });
  }
  std::vector<std::string> calls;
  ChangeEvent event;
};

using Names = std::vector<std::string>;

}  // namespace event_tests
using namespace event_tests;

TEST_F(MultiEventTest, HandlerDestroyingItselfDoesNotMakeTheNextMissTheEvent) {
  Listener* a = make("a");
  Listener* b = make("b");
  Listener* c = make("c");
  a->action = [a] { delete a; };
  raise();
  EXPECT_EQ(calls, (Names{"a", "b", "c"}));
  EXPECT_EQ(event.handlerCount(), 2u);
  calls.clear();
  raise();
  EXPECT_EQ(calls, (Names{"b", "c"}));
  delete b;
  delete c;
}

TEST_F(MultiEventTest, DestroyingAnEarlierHandlerKeepsTheRaiseOnCourse) {
  Listener* a = make("a");
  Listener* b = make("b");
  Listener* c = make("c");
  // Removing a moves b from position 0 + 1 to 0 and c from 2 to 1. A raise that simply went on to
  // position 2 would miss c.
  b->action = [a] { delete a; };
  raise();
  EXPECT_EQ(calls, (Names{"a", "b", "c"}));
  delete b;
  delete c;
}

TEST_F(MultiEventTest, DestroyingALaterHandlerRemovesItFromTheRaise) {
  Listener* a = make("a");
  Listener* b = make("b");
  Listener* c = make("c");
  // b goes before its turn, so the raise must not reach it through a stale pointer.
  a->action = [b] { delete b; };
  raise();
  EXPECT_EQ(calls, (Names{"a", "c"}));
  delete a;
  delete c;
}

TEST_F(MultiEventTest, DetachDuringARaiseLeavesBothSidesConsistent) {
  Listener* a = make("a");
  Listener* b = make("b");
  a->action = [&] { event.detach(a); };
  raise();
  EXPECT_EQ(calls, (Names{"a", "b"}));
  EXPECT_EQ(event.handlerCount(), 1u);
  EXPECT_TRUE(a->events().empty());
  event.detach(a);  // no longer attached: nothing happens
  EXPECT_EQ(event.handlerCount(), 1u);
  delete a;
  delete b;
}

TEST_F(MultiEventTest, HandlerAttachedDuringARaiseIsCalledInIt) {
  Listener* a = make("a");
  Listener* late = nullptr;
  // The new listener joins at the end while the raise is running, and the raise still gets to it.
  a->action = [&] {
    if (!late) late = make("late");
  };
  raise();
  EXPECT_EQ(calls, (Names{"a", "late"}));
  delete a;
  delete late;
}

TEST_F(MultiEventTest, NestedRaisesBothSurviveARemoval) {
  Listener* a = make("a");
  Listener* b = make("b");
  Listener* c = make("c");
  bool nested = false;
  b->action = [&] {
    // Stops the inner raise from starting yet another one.
    if (nested) return;
    nested = true;
    raise();  // the inner raise calls a, b, c
    delete b; // then b leaves while the outer raise is at it
  };
  raise();
  // The outer raise calls a and b, the inner one a, b and c; then b is deleted, and the outer
  // raise goes on with c.
  EXPECT_EQ(calls, (Names{"a", "b", "a", "b", "c", "c"}));
  delete a;
  delete c;
}

TEST_F(MultiEventTest, RaiseUntilAnsweredStopsAtTheFirstAnswer) {
  Listener* a = make("a");
  Listener* b = make("b");
  Listener* c = make("c");
  b->answer = 2;
  int answer = event.raiseUntilAnswered([](Listener& l) { return l.onChange(); });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(calls, (Names{"a", "b"}));
  b->answer = -1;
  // With no answer from any of the three, the result is -1.
  EXPECT_EQ(event.raiseUntilAnswered([](Listener& l) { return l.onChange(); }), -1);
  delete a;
  delete b;
  delete c;
}

TEST_F(MultiEventTest, EitherSideDestroyedFirstLeavesTheOtherClean) {
  Listener a("a", calls), b("b", calls), c("c", calls);
  {
    ChangeEvent source;
    source.attach(&a);
    // The static form has to link both sides just as the member function does.
    ChangeEvent::attach(&source, &b);
    source.attach(&c);
    EXPECT_EQ(a.events().size(), 1u);
  }
  EXPECT_TRUE(a.events().empty());
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(c.events().empty());

  auto* d = new Listener("d", calls);
  event.attach(d);
  event.attach(&a);
  // The reverse order: the handler goes first, and only its own entry may leave the event.
  delete d;
  ASSERT_EQ(event.handlerCount(), 1u);
  EXPECT_EQ(event.handlerAt(0), &a);
}

TEST_F(MultiEventTest, HandlerAttachedTwiceIsCalledTwiceAndLeavesBothEntries) {
  Listener* a = make("a");
  event.attach(a);
  raise();
  EXPECT_EQ(calls, (Names{"a", "a"}));
  delete a;
  // One destruction has to remove both entries, or the second would dangle.
  EXPECT_EQ(event.handlerCount(), 0u);
}

TEST(SingleEvent, DestroyingTheEventFirstDetachesTheHandler) {
  ErrorHandler handler;
  {
    ErrorEvent event;
    event.setHandler(&handler);
    EXPECT_EQ(handler.events().size(), 1u);
    EXPECT_EQ(event.handler(), &handler);
  }
  EXPECT_TRUE(handler.events().empty());
}

TEST(SingleEvent, DestroyingTheHandlerFirstLeavesANullHandler) {
  ErrorEvent event;
  {
    ErrorHandler handler;
    event.setHandler(&handler);
  }
  EXPECT_EQ(event.handler(), nullptr);
}

TEST(SingleEvent, SecondHandlerReplacesTheFirst) {
  ErrorHandler first, second;
  ErrorEvent event, other;
  event.setHandler(&first);
  other.setHandler(&first);
  event.setHandler(&second);
  // Replacing the handler of one event takes only that event off the first handler's list; its
  // link to the other stays.
  EXPECT_EQ(first.events(), (std::vector<ErrorEvent*>{&other}));
  EXPECT_EQ(second.events(), (std::vector<ErrorEvent*>{&event}));
  // Setting null detaches the handler, and its list is updated too.
  event.setHandler(nullptr);
  EXPECT_TRUE(second.events().empty());
  EXPECT_EQ(event.handler(), nullptr);
}

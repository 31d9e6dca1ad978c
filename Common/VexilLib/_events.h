// Event support: sources announce events to listeners. Both sides keep
// pointers to each other, and whichever side is destroyed first removes
// itself from the other.
//
// Single-handler event (at most one handler):
//   class ErrorHandler;
//   class ErrorEventBase : public SingleEventBase<ErrorEventBase, ErrorHandler> {};
//   class ErrorHandler : public EventHandler<ErrorEventBase> {
//   public: virtual int onError(...) = 0; };
//   source: if (ErrorHandler* h = fErrorEvent.handler()) h->onError(...); else <default>
//
// Multi-handler event (a list of handlers, in attach order):
//   class ChangeHandler;
//   class ChangeEventBase : public MultiEventBase<ChangeHandler, ChangeEventBase> {};
//   class ChangeHandler : public MultiEventHandler<ChangeEventBase, ChangeHandler> {
//   public: virtual int onChange(...) = 0; };
//   source: fChangeEvent.raise([&](ChangeHandler& h) { h.onChange(...); });
//
// Nothing here is locked: attach, detach, raise and destruction of one event
// and its handlers stay on one thread, or the caller provides the lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Vexil::EventSupport {

template <class EB, class H>
class SingleEventBase;

// The listener's side of single-handler events: the events it is attached
// to, in attach order.
template <class EB>
class EventHandler {
public:
  EventHandler() = default;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  virtual ~EventHandler() {
    for (EB* event : fEvents)
      if (event->isHandledBy(this)) event->forgetHandler();
  }
  // Called by an event that is being destroyed.
  virtual void detachFrom(EB* event) { removeEvent(event); }
  // Erases the first occurrence of the event.
  virtual void removeEvent(EB* event) {
    auto it = std::find(fEvents.begin(), fEvents.end(), event);
    if (it != fEvents.end()) fEvents.erase(it);
  }

  const std::vector<EB*>& events() const { return fEvents; }

private:
  template <class, class>
  friend class SingleEventBase;
  std::vector<EB*> fEvents;
};

// The source's side of a single-handler event: its handler, or null. EB is
// the class that derives from this one; H derives from EventHandler<EB>.
template <class EB, class H>
class SingleEventBase {
public:
  SingleEventBase() = default;
  SingleEventBase(const SingleEventBase&) = delete;
  SingleEventBase& operator=(const SingleEventBase&) = delete;

  ~SingleEventBase() {
    if (fHandler) fHandler->detachFrom(self());
  }

  // Replaces the handler; null detaches.
  void setHandler(H* handler) {
    if (fHandler) fHandler->removeEvent(self());
    fHandler = handler;
    if (handler) static_cast<EventHandler<EB>*>(handler)->fEvents.push_back(self());
  }
  // The attached handler or null (the source then applies its default).
  H* handler() const { return fHandler ? static_cast<H*>(fHandler) : nullptr; }

  bool isHandledBy(const EventHandler<EB>* handler) const { return fHandler && fHandler == handler; }
  void forgetHandler() { fHandler = nullptr; }

private:
  EB* self() { return static_cast<EB*>(this); }
  // Held as the handler base so a handler under destruction is never cast.
  EventHandler<EB>* fHandler = nullptr;
};

template <class H, class EB>
class MultiEventBase;

// The listener's side of multi-handler events: the events it listens to.
template <class EB, class H>
class MultiEventHandler {
public:
  MultiEventHandler() = default;
  MultiEventHandler(const MultiEventHandler&) = delete;
  MultiEventHandler& operator=(const MultiEventHandler&) = delete;

  // Leaves every event, one entry per attach.
  virtual ~MultiEventHandler() {
    for (std::size_t i = 0; i < fEvents.size(); ++i)
      static_cast<MultiEventBase<H, EB>*>(fEvents[i])->eraseHandler(this);
  }
  // Called by an event that is being destroyed: erases its first occurrence.
  virtual void removeEvent(EB* event) {
    auto it = std::find(fEvents.begin(), fEvents.end(), event);
    if (it != fEvents.end()) fEvents.erase(it);
  }

  const std::vector<EB*>& events() const { return fEvents; }

private:
  template <class, class>
  friend class MultiEventBase;
  std::vector<EB*> fEvents;
};

// The source's side of a multi-handler event: its handlers in attach order.
// EB is the class that derives from this one; H derives from
// MultiEventHandler<EB, H>.
template <class H, class EB>
class MultiEventBase {
public:
  MultiEventBase() = default;
  MultiEventBase(const MultiEventBase&) = delete;
  MultiEventBase& operator=(const MultiEventBase&) = delete;

  ~MultiEventBase() {
    for (std::size_t i = 0; i < fHandlers.size(); ++i) fHandlers[i]->removeEvent(self());
  }

  // Appends the pair on both sides. Attaching twice calls the handler twice.
  static void attach(EB* event, H* handler) { event->attach(handler); }
  void attach(H* handler) {
    HandlerBase* base = handler;
    base->fEvents.push_back(self());
    fHandlers.push_back(base);
  }

  // Removes one attachment of the pair on both sides; safe during a raise.
  void detach(H* handler) {
    HandlerBase* base = handler;
    auto it = std::find(base->fEvents.begin(), base->fEvents.end(), self());
    if (it == base->fEvents.end()) return;
    base->fEvents.erase(it);
    eraseHandler(base);
  }

  std::size_t handlerCount() const { return fHandlers.size(); }
  H* handlerAt(std::size_t index) const { return static_cast<H*>(fHandlers[index]); }

  // Calls call(H&) for every handler in attach order. A handler attached
  // during the raise is called in it; a handler that leaves during the raise
  // (itself or one before it) does not make the next one miss the event.
  template <class Call>
  void raise(Call&& call) {
    Cursor cursor(*this);
    for (; cursor.index < static_cast<std::ptrdiff_t>(fHandlers.size()); ++cursor.index)
      call(*static_cast<H*>(fHandlers[static_cast<std::size_t>(cursor.index)]));
  }

  // As raise, but stops at the first answer other than -1 and returns it;
  // -1 when no handler answered.
  template <class Call>
  int raiseUntilAnswered(Call&& call) {
    Cursor cursor(*this);
    for (; cursor.index < static_cast<std::ptrdiff_t>(fHandlers.size()); ++cursor.index) {
      int answer = call(*static_cast<H*>(fHandlers[static_cast<std::size_t>(cursor.index)]));
      if (answer != -1) return answer;
    }
    return -1;
  }

private:
  using HandlerBase = MultiEventHandler<EB, H>;
  template <class, class>
  friend class MultiEventHandler;

  // The position of one running raise; raises may nest.
  struct Cursor {
    explicit Cursor(MultiEventBase& event) : owner(event), next(event.fCursors) { event.fCursors = this; }
    ~Cursor() { owner.fCursors = next; }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    MultiEventBase& owner;
    Cursor* next;
    std::ptrdiff_t index = 0;
  };

  // Erases the first occurrence and moves every running raise back when the
  // erased entry is at or before its position.
  void eraseHandler(HandlerBase* handler) {
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    if (it == fHandlers.end()) return;
    std::ptrdiff_t erased = it - fHandlers.begin();
    fHandlers.erase(it);
    for (Cursor* c = fCursors; c; c = c->next)
      if (erased <= c->index) --c->index;
  }

  EB* self() { return static_cast<EB*>(this); }

  // Held as the handler base so a handler under destruction is never cast.
  std::vector<HandlerBase*> fHandlers;
  Cursor* fCursors = nullptr;
};

}  // namespace Vexil::EventSupport

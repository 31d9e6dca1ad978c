// Software timers multiplexed on one periodic tick. All library timers of a
// process tick on one timer thread; each multiplexer runs its elements on
// every tick of its resolution, under its lock. Due times are on the steady
// clock, so changes of the wall clock neither stall nor burst timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "_synchro.h"

namespace Vexil::Platforms {
class Win32Platform;
}

namespace Vexil::Timers {

using TimerClock = std::chrono::steady_clock;

// Where a multiplexer reads "now"; tests install a clock they move by hand.
class TimeSource {
public:
  virtual ~TimeSource() = default;
  virtual TimerClock::time_point now() = 0;
};

// One software timer. Owners keep a pointer to their element (the slot);
// null means no element.
class TimerElement {
public:
  using Callback = void (*)(void* argument);

  Callback fCallback = nullptr;
  void* fArgument = nullptr;
  bool fPeriodic = false;  // re-armed after each call; else deleted after its call
  int fPeriod = 0;         // milliseconds from set or from the last call
  TimerClock::time_point fDue{};
  bool fRemoved = false;   // removed while a tick runs; the tick drops it without calling it
};

// The process's timer thread: calls callback(owner) every `milliseconds`.
// Stands in for the window timer of the platform layer.
class PlatformTimers {
public:
  using Callback = void (*)(void* owner);
  struct Record;

  // Starts the timer thread on first use. Null when the thread cannot run.
  static Record* setTimer(void* owner, int milliseconds, Callback callback);
  // Stops the ticks and frees the record; waits for a tick of this record
  // that runs on the timer thread, unless called from that thread.
  static void killTimer(Record* record);
};

template <class Platform>
class TimerT {
public:
  using Callback = TimerElement::Callback;

  // Starts the periodic tick at `resolution` milliseconds; `source` (not
  // owned, may be null for the steady clock) gives the due-time clock.
  explicit TimerT(int resolution, TimeSource* source = nullptr);
  ~TimerT();
  TimerT(const TimerT&) = delete;
  TimerT& operator=(const TimerT&) = delete;

  // Updates the slot's element, or adds one and stores it in the slot.
  TimerElement* set(TimerElement*& slot, Callback callback, void* argument, int milliseconds, bool periodic);
  // A new element due `milliseconds` from now; may be called inside a tick.
  TimerElement* add(Callback callback, void* argument, int milliseconds, bool periodic);
  // Re-arms from now; does nothing while a tick runs or for an element that
  // is no longer held.
  void update(TimerElement* element, int milliseconds, bool periodic);
  // Deletes the slot's element (inside a tick: after its call) and empties the slot.
  void remove(TimerElement*& slot);
  // Calls every due element once; run by the timer thread.
  void tick();

  int resolution() const { return fResolution; }
  bool hasPlatformTimer() const { return fPlatformTimer != nullptr; }
  std::size_t elementCount();
  void setTimeSource(TimeSource* source);

private:
  static void tickProc(void* owner);
  TimerClock::time_point now();
  std::ptrdiff_t indexOf(const TimerElement* element) const;

  bool fInTick = false;
  PlatformTimers::Record* fPlatformTimer = nullptr;
  int fResolution;
  std::vector<TimerElement*> fElements;  // owned
  Synchro::CondCriticalSectionObject<1> fLock;
  TimeSource* fSource;
};

extern template class TimerT<Platforms::Win32Platform>;
using Timer = TimerT<Platforms::Win32Platform>;

}  // namespace Vexil::Timers

/*
 * Delivers periodic ticks from one shared thread and runs many software timers on each tick.
 * PlatformTimers keeps a list of records; TimerThread::loop sleeps until the earliest is due and
 * calls it with the list's lock released. For a TimerT that call arrives in tick, which walks the
 * elements under fLock and calls those that are due. Callbacks thus run with fLock held and may
 * call add or remove, so the lock must let its holder enter again.
 */
#include "_timers.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "Platform/_crashdiag.h"

namespace Vexil::Timers {

struct PlatformTimers::Record {
  void* owner;
  Callback callback;
  TimerClock::duration period;
  TimerClock::time_point next;
};

namespace {

// The timer thread's state. Never freed: multiplexers destroyed late in the
// exit sequence may still kill their timers after the thread has ended.
struct TimerThread {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<PlatformTimers::Record*> records;
  std::thread thread;
  std::thread::id threadId;
  pid_t ownerPid = 0;
  bool started = false;
  bool quit = false;
  PlatformTimers::Record* running = nullptr;

  void loop();
};

TimerThread& timerThread() {
  static TimerThread* instance = new TimerThread;
  return *instance;
}

void TimerThread::loop() {
  Debug::ensureAltSignalStack();
  std::unique_lock guard(lock);
  while (!quit) {
    if (records.empty()) {
      changed.wait(guard);
      continue;
    }
    auto earliest = std::min_element(records.begin(), records.end(),
                                      [](const auto* a, const auto* b) { return a->next < b->next; });
    PlatformTimers::Record* record = *earliest;
    TimerClock::time_point now = TimerClock::now();
    if (record->next > now) {
      const TimerClock::time_point due = record->next;  // the record may be killed while we wait
      changed.wait_until(guard, due);
      continue;
    }
    // Like a window timer: a late tick is not repeated to catch up.
    record->next += record->period;
    // With period 10, due time 100 and now 135, the step above gives 110, which is still past, so
    // the next call is set to 145: one call for the whole delay.
    if (record->next <= now) record->next = now + record->period;
    // Names the record in progress, for killTimer to wait on. The callback may kill its own
    // record, so the record is not read after the call.
    running = record;
    guard.unlock();
    record->callback(record->owner);
    guard.lock();
    running = nullptr;
    changed.notify_all();
  }
}

}  // namespace

// Ends the timer thread at process exit.
class TimerKiller {
public:
  TimerKiller() = default;
  TimerKiller(const TimerKiller&) = delete;
  TimerKiller& operator=(const TimerKiller&) = delete;
  ~TimerKiller() {
    TimerThread& t = timerThread();
    std::unique_lock guard(t.lock);
    // A forked child has the state but not the thread.
    if (!t.started || t.ownerPid != ::getpid()) return;
    t.quit = true;
    t.changed.notify_all();
    // The loop needs this lock to see quit and return, so a join while holding it would never
    // finish.
    guard.unlock();
    // If a timer callback calls exit, this destructor runs on the timer thread, which cannot join
    // itself.
    if (std::this_thread::get_id() == t.threadId)
      t.thread.detach();
    else if (t.thread.joinable())
      t.thread.join();
  }
};

PlatformTimers::Record* PlatformTimers::setTimer(void* owner, int milliseconds, Callback callback) {
  TimerThread& t = timerThread();
  std::lock_guard guard(t.lock);
  if (t.quit) return nullptr;
  if (!t.started) {
    try {
      // The new thread blocks on t.lock until setTimer returns, so it finds the id, the pid and
      // the first record in place. On failure started stays false and a later call tries again.
      t.thread = std::thread([&t] { t.loop(); });
    } catch (const std::system_error&) {
      return nullptr;
    }
    t.threadId = t.thread.get_id();
    t.ownerPid = ::getpid();
    t.started = true;
    static TimerKiller killer;
  }
  // Zero or negative intervals become 1 ms, as a zero period would keep the record due without
  // pause.
  auto period = std::chrono::milliseconds(std::max(milliseconds, 1));
  auto* record = new Record{owner, callback, period, TimerClock::now() + period};
  t.records.push_back(record);
  t.changed.notify_all();
  return record;
}

void PlatformTimers::killTimer(Record* record) {
  if (!record) return;
  TimerThread& t = timerThread();
  std::unique_lock guard(t.lock);
  // Taken off the list first, so the loop cannot pick the record again while the wait below has
  // the lock released.
  std::erase(t.records, record);
  // The wait lasts as long as the callback, so the caller must not hold a lock the callback needs.
  // On the timer thread it is skipped, since a callback killing its own record would wait for
  // itself.
  if (std::this_thread::get_id() != t.threadId)
    t.changed.wait(guard, [&] { return t.running != record; });
  t.changed.notify_all();
  delete record;
}

template <class Platform>
TimerT<Platform>::TimerT(int resolution, TimeSource* source) : fResolution(resolution), fSource(source) {
  // Called from the body, when the members are built, because the first tick can arrive before the
  // constructor returns. tick does not read fPlatformTimer, which may still be unset then.
  fPlatformTimer = PlatformTimers::setTimer(this, resolution, &TimerT::tickProc);
}

template <class Platform>
TimerT<Platform>::~TimerT() {
  // Outside the lock: a tick waiting for the lock would otherwise never end.
  PlatformTimers::killTimer(fPlatformTimer);
  fPlatformTimer = nullptr;
  for (TimerElement* element : fElements) delete element;
}

template <class Platform>
void TimerT<Platform>::tickProc(void* owner) {
  static_cast<TimerT*>(owner)->tick();
}

template <class Platform>
TimerClock::time_point TimerT<Platform>::now() {
  return fSource ? fSource->now() : TimerClock::now();
}

template <class Platform>
std::ptrdiff_t TimerT<Platform>::indexOf(const TimerElement* element) const {
  // Compares addresses without following them, so a pointer to a deleted element can be looked up.
  auto it = std::find(fElements.begin(), fElements.end(), element);
  return it == fElements.end() ? -1 : it - fElements.begin();
}

template <class Platform>
void TimerT<Platform>::setTimeSource(TimeSource* source) {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  // Due times already set are not converted; they are compared with the new source from here on.
  fSource = source;
}

template <class Platform>
std::size_t TimerT<Platform>::elementCount() {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  return fElements.size();
}

template <class Platform>
TimerElement* TimerT<Platform>::set(TimerElement*& slot, Callback callback, void* argument, int milliseconds,
                                    bool periodic) {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  if (slot)
    update(slot, milliseconds, periodic);
  else
    slot = add(callback, argument, milliseconds, periodic);
  return slot;
}

template <class Platform>
TimerElement* TimerT<Platform>::add(Callback callback, void* argument, int milliseconds, bool periodic) {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  auto* element = new TimerElement;
  element->fCallback = callback;
  element->fArgument = argument;
  element->fPeriodic = periodic;
  element->fPeriod = milliseconds;
  element->fDue = now() + std::chrono::milliseconds(milliseconds);
  fElements.push_back(element);
  return element;
}

template <class Platform>
void TimerT<Platform>::update(TimerElement* element, int milliseconds, bool periodic) {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  // A tick holds the lock throughout, so fInTick is seen as true only by that tick's own
  // callbacks; other threads wait until it is over.
  if (fInTick || indexOf(element) < 0) return;
  element->fDue = now() + std::chrono::milliseconds(milliseconds);
  element->fPeriod = milliseconds;
  element->fPeriodic = periodic;
}

template <class Platform>
void TimerT<Platform>::remove(TimerElement*& slot) {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  TimerElement* element = slot;
  slot = nullptr;
  // An element the tick has already deleted is not touched again.
  std::ptrdiff_t index = element ? indexOf(element) : -1;
  if (index < 0) return;
  if (fInTick) {
    // Clearing fPeriodic makes tick delete an element that removes itself in its own callback.
    // Erasing it here would shift the indexes tick is using.
    element->fPeriodic = false;
    element->fRemoved = true;
    return;
  }
  fElements.erase(fElements.begin() + index);
  delete element;
}

template <class Platform>
void TimerT<Platform>::tick() {
  Synchro::CondCriticalSectionBlock<1> guard(fLock);
  fInTick = true;
  const TimerClock::time_point tickNow = now();
  // By index over the live vector: callbacks may append elements, which are
  // examined here too; nothing else leaves the vector during the loop.
  for (std::size_t i = 0; i < fElements.size(); ++i) {
    TimerElement* element = fElements[i];
    // The comparison is strict: an element due exactly at tickNow waits for a later tick.
    if (element->fRemoved || !(element->fDue < tickNow)) continue;
    element->fCallback(element->fArgument);
    if (element->fPeriodic) {
      // Counted from this tick, not from the old due time: due at 1000 with period 100, a tick at
      // 1015 gives 1115.
      element->fDue = tickNow + std::chrono::milliseconds(element->fPeriod);
    } else {
      fElements.erase(fElements.begin() + static_cast<std::ptrdiff_t>(i));
      delete element;
      // The next element has moved into this place and must not be skipped. At index 0 the
      // unsigned i wraps, and the loop's ++i brings it back to 0.
      --i;
    }
  }
  // Elements removed during the tick without being due are dropped uncalled.
  std::erase_if(fElements, [](TimerElement* element) {
    if (!element->fRemoved) return false;
    delete element;
    return true;
  });
  fInTick = false;
}

template class TimerT<Platforms::Win32Platform>;

}  // namespace Vexil::Timers

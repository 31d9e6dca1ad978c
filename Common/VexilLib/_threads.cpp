/*
 * Runs a callback on a detached thread that can be held before it starts, waited for and asked for
 * its result. The constructor starts entry, which publishes the kernel id, waits at a latch until
 * resume or the destructor opens it, then calls run and records the exit code. Both sides
 * coordinate through the shared State, whose one condition variable serves id, latch and end
 * alike, hence notify_all.
 */
#include "_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/_crashdiag.h"

namespace Vexil::Threads {

// Shared by the object and its thread, so the thread can report its end even
// after an auto-delete, and a never-resumed thread can be let go.
template <class Platform>
struct ThreadT<Platform>::State {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;   // resumed (or created running)
  bool abandoned = false;  // object destroyed before it was resumed
  bool finished = false;
  bool haveId = false;
  std::uint32_t threadId = 0;
  int exitCode = 0;
};

template <class Platform>
ThreadT<Platform>::ThreadT(bool createSuspended, Callback callback)
    : fCallback(callback), fSuspended(createSuspended) {
  auto state = std::make_shared<State>();
  state->released = !createSuspended;
  try {
    std::thread(&ThreadT::entry, this, state).detach();
    // Assigned only once the thread exists, so a failed start leaves fState null, which the other
    // methods take as having no thread.
    fState = std::move(state);
  } catch (const std::system_error&) {
    fStop.store(true);
  }
}

template <class Platform>
ThreadT<Platform>::~ThreadT() {
  if (!fState) return;
  // A thread that was never resumed would wait at its latch for ever.
  std::lock_guard guard(fState->lock);
  if (!fState->released) {
    fState->abandoned = true;
    fState->changed.notify_all();
  }
}

template <class Platform>
void ThreadT<Platform>::entry(ThreadT* self, std::shared_ptr<State> state) {
  const auto threadId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  bool abandoned;
  {
    std::unique_lock guard(state->lock);
    state->threadId = threadId;
    state->haveId = true;
    state->changed.notify_all();
    state->changed.wait(guard, [&] { return state->released || state->abandoned; });
    abandoned = state->abandoned;
  }
  // The object may already be gone here, so self must not be touched.
  if (abandoned) {
    if (EndObserver observer = sEndObserver.load()) observer(threadId, false);
    return;
  }
  Debug::ensureAltSignalStack();
  int result = self->run();
  // Must run with the state lock free, since the destructor takes it. The state parameter keeps
  // State alive past the delete.
  if (self->fAutoDelete.load()) delete self;
  {
    std::lock_guard guard(state->lock);
    state->exitCode = result;
    // Set after the last use of self, so an owner whose waitFor returned true may destroy the
    // object.
    state->finished = true;
    state->changed.notify_all();
  }
  if (EndObserver observer = sEndObserver.load()) observer(threadId, true);
}

template <class Platform>
int ThreadT<Platform>::run() {
  if (!fCallback || fStop.load()) return 0;
  return fCallback(this);
}

template <class Platform>
bool ThreadT<Platform>::waitFor(int milliseconds) {
  if (!fState) return false;
  std::unique_lock guard(fState->lock);
  auto ended = [this] { return fState->finished; };
  if (milliseconds < 0) {
    fState->changed.wait(guard, ended);
    return true;
  }
  return fState->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ended);
}

template <class Platform>
void ThreadT<Platform>::resume() {
  fSuspended = false;
  if (!fState) return;
  std::lock_guard guard(fState->lock);
  fState->released = true;
  fState->changed.notify_all();
}

template <class Platform>
std::uint32_t ThreadT<Platform>::threadId() const {
  if (!fState) return 0;
  std::unique_lock guard(fState->lock);
  // The constructor can return before the new thread has stored its id. The id is stored ahead of
  // the latch, so this wait also ends for a suspended thread.
  fState->changed.wait(guard, [this] { return fState->haveId; });
  return fState->threadId;
}

template <class Platform>
int ThreadT<Platform>::exitCode() const {
  if (!fState) return 0;
  std::lock_guard guard(fState->lock);
  // Stays 0 until the end is recorded, so 0 from a running thread is not a result.
  return fState->exitCode;
}

template class ThreadT<Platforms::Win32Platform>;

}  // namespace Vexil::Threads

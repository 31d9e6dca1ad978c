// A thread object with a callback. Owners create it suspended, set the user
// data and the auto-delete flag, and then resume it, so the thread never runs
// before its fields are set. The destructor neither stops nor waits for the
// thread: owners call stop() and waitFor() first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vexil::Platforms {
class Win32Platform;
}

namespace Vexil::Threads {

template <class Platform>
class ThreadT {
public:
  // The work; loops until it sees the stop flag. Its result is the exit code.
  using Callback = int (*)(ThreadT* thread);

  // Starts the thread (held at a start latch when suspended). When the
  // thread cannot be created the object is marked stopped and run does nothing.
  ThreadT(bool createSuspended, Callback callback);
  virtual ~ThreadT();
  ThreadT(const ThreadT&) = delete;
  ThreadT& operator=(const ThreadT&) = delete;

  // Runs on the new thread: 0 without a callback or once stopped, else the
  // callback's result.
  virtual int run();

  // Sets the stop flag; does not wait.
  void stop() { fStop.store(true); }
  bool isStopped() const { return fStop.load(); }
  // True when the thread has ended within the time (negative: no limit).
  bool waitFor(int milliseconds);
  // Releases a suspended thread.
  void resume();

  bool isSuspended() const { return fSuspended; }
  // False when the thread could not be created.
  bool isValid() const { return fState != nullptr; }
  // The kernel's id of the thread (0 when it could not be created).
  std::uint32_t threadId() const;
  // The callback's result once the thread has ended.
  int exitCode() const;

  // Called on every thread of this kind as it leaves, with its kernel id and
  // whether run() was called (false for a thread let go unresumed). Lets a
  // test know a thread has ended after its object is gone.
  using EndObserver = void (*)(std::uint32_t threadId, bool ran);
  static void setEndObserver(EndObserver observer) { sEndObserver.store(observer); }

  void setAutoDelete(bool autoDelete) { fAutoDelete.store(autoDelete); }
  bool autoDelete() const { return fAutoDelete.load(); }
  void setUserData(void* data) { fUserData = data; }
  void* userData() const { return fUserData; }
  Callback callback() const { return fCallback; }

private:
  struct State;
  static void entry(ThreadT* self, std::shared_ptr<State> state);

  static inline std::atomic<EndObserver> sEndObserver{nullptr};

  std::atomic<bool> fAutoDelete{false};
  Callback fCallback;
  void* fUserData = nullptr;
  std::atomic<bool> fStop{false};
  std::shared_ptr<State> fState;  // the "handle"; shared with the running thread
  bool fSuspended;
};

extern template class ThreadT<Platforms::Win32Platform>;
using Thread = ThreadT<Platforms::Win32Platform>;

}  // namespace Vexil::Threads

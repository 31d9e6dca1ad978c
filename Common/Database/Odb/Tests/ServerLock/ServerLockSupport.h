// Shared pieces of the server lock tests: a master storage of the server
// build with a few committed objects, and storage threads that a test drives
// step by step (each runs the posted steps in order on its own thread,
// logged in to the storage).
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "_OdbLock.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "Tests/Support/TempDir.h"

namespace ServerLockTest {

using namespace Vexil::Odb;

#pragma pack(push, 1)
class LockItem : public OdbObject {
  ODB_DECLARE_CLASS(LockItem)

public:
  LockItem() = default;
  explicit LockItem(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fValue = 0;
};
#pragma pack(pop)

constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;
// Short enough for the time-out cases, long enough for a loaded machine to
// hand a lock over well within it.
constexpr std::uint32_t kShortWait = 300;
constexpr std::uint32_t kLongWait = 20000;

// Opens a master storage on the calling thread (which stays logged in to it)
// with `count` committed objects.
class MasterStorage {
public:
  explicit MasterStorage(int count);
  ~MasterStorage();

  OdbStorage& storage() { return *fStorage; }
  OdbLockManager& locks() { return fStorage->imp()->lockManager(); }
  std::uint32_t id(int i) const { return fIds.at(std::size_t(i)); }
  const std::vector<std::uint32_t>& ids() const { return fIds; }
  std::uint16_t lockWord(int i) { return locks().globalLockWord(id(i)); }
  std::vector<std::uint16_t> queue(int i);
  // Waits (bounded) until the lock id stands in the object's queue.
  bool waitQueued(int i, std::uint16_t lid);

private:
  Vexil::Testing::TempDir fDir{"odblock"};
  std::unique_ptr<OdbStorage> fStorage;
  std::vector<std::uint32_t> fIds;
};

// A thread logged in to the storage that runs posted steps in order.
class StorageThread {
public:
  // waitMs: its lock wait time. Without login it starts not logged in.
  StorageThread(OdbStorage& storage, std::uint32_t waitMs = kShortWait, bool login = true);
  // Logs out (rolling back what is open) and ends.
  ~StorageThread();
  StorageThread(const StorageThread&) = delete;
  StorageThread& operator=(const StorageThread&) = delete;

  template <class F>
  auto post(F step) -> std::future<decltype(step())> {
    auto task = std::make_shared<std::packaged_task<decltype(step())()>>(std::move(step));
    auto result = task->get_future();
    enqueue([task] { (*task)(); });
    return result;
  }
  template <class F>
  auto call(F step) {
    return post(std::move(step)).get();
  }

  bool loggedIn() const { return fLoggedIn; }
  std::uint16_t lid() const { return fLid; }

private:
  void enqueue(std::function<void()> step);
  void loop(std::uint32_t waitMs, bool login);

  OdbStorage& fStorage;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<std::function<void()>> fSteps;
  bool fStop = false;
  bool fLoggedIn = false;
  std::uint16_t fLid = 0;
  std::promise<void> fStarted;
  std::thread fThread;
};

// True when the future is ready within a generous bound (for steps that
// must finish; a step that must still wait is checked with isWaiting).
// Rounds of each thread of a stress test: ODB_LOCK_STRESS_ITERATIONS, or 60.
inline int stressIterations() {
  const char* text = std::getenv("ODB_LOCK_STRESS_ITERATIONS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 60;
}

template <class T>
bool finishes(std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}
template <class T>
bool isWaiting(std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// The lock error a step threw; -1 when it threw none.
template <class T>
int lockErrorOf(std::future<T>& f) {
  try {
    f.get();
  } catch (const OdbLockError& e) {
    return e.kind();
  }
  return -1;
}

}  // namespace ServerLockTest

#include "ServerLockSupport.h"

#include <chrono>

#include "_OdbContext.h"

namespace ServerLockTest {

ODB_REGISTER_CLASS(LockItem, OdbObject, 1)

MasterStorage::MasterStorage(int count) {
  EXPECT_TRUE(fDir.ok());
  fStorage = std::make_unique<OdbStorage>(Vexil::String::String(fDir.path("master").c_str()), kMaxSize, false,
                                          kLockBudget);
  EXPECT_TRUE(fStorage->open());
  // The manager exists before other threads come.
  static_cast<void>(locks());
  fStorage->beginTransaction();
  for (int i = 0; i < count; ++i) {
    auto* item = new (fStorage.get()) LockItem;
    item->fValue = std::uint32_t(i);
    fIds.push_back(item->getId());
  }
  EXPECT_EQ(fStorage->commit(), 1);
  // Storage work runs inside a transaction, as on a data connection.
  fStorage->beginTransaction();
}

MasterStorage::~MasterStorage() {
  if (fStorage) fStorage->close();
}

std::vector<std::uint16_t> MasterStorage::queue(int i) {
  std::uint16_t lids[64];
  const std::uint32_t n = locks().queuedLids(id(i), lids, 64);
  return std::vector<std::uint16_t>(lids, lids + (n < 64 ? n : 64));
}

bool MasterStorage::waitQueued(int i, std::uint16_t lid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (std::uint16_t queued : queue(i))
      if (queued == lid) return true;
    std::this_thread::yield();
  }
  return false;
}

StorageThread::StorageThread(OdbStorage& storage, std::uint32_t waitMs, bool login) : fStorage(storage) {
  auto started = fStarted.get_future();
  fThread = std::thread([this, waitMs, login] { loop(waitMs, login); });
  started.wait();
}

StorageThread::~StorageThread() {
  {
    std::lock_guard guard(fMutex);
    fStop = true;
  }
  fChanged.notify_all();
  fThread.join();
}

void StorageThread::enqueue(std::function<void()> step) {
  {
    std::lock_guard guard(fMutex);
    fSteps.push_back(std::move(step));
  }
  fChanged.notify_all();
}

void StorageThread::loop(std::uint32_t waitMs, bool login) {
  if (login && fStorage.login()) {
    fLoggedIn = true;
    OdbThreadContext* context = odbThreadContext();
    context->fLockWaitTime = waitMs;
    fLid = context->lid();
  }
  // Like a data connection, the thread keeps a transaction open: a step
  // that ends one finds the next begun.
  auto keepTransaction = [this] {
    if (fLoggedIn && fStorage.imp()->transactionLevel() < 0) fStorage.beginTransaction();
  };
  keepTransaction();
  fStarted.set_value();
  // Steps are kept until the thread ends: a step's result (an exception
  // too) is then released after the test has read it, not while it reads.
  std::vector<std::function<void()>> done;
  for (;;) {
    std::function<void()> step;
    {
      std::unique_lock guard(fMutex);
      fChanged.wait(guard, [this] { return fStop || !fSteps.empty(); });
      if (fSteps.empty()) break;
      step = std::move(fSteps.front());
      fSteps.pop_front();
    }
    step();
    keepTransaction();
    done.push_back(std::move(step));
  }
  if (fLoggedIn) fStorage.logout();
}

}  // namespace ServerLockTest

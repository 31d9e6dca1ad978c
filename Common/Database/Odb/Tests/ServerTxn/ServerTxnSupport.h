// Shared pieces of the server transaction, crash and collection tests: a
// persistent class with a link, a raw-data block and a blob, a master storage
// of the server build in a private folder, and a storage thread that runs
// posted steps in order (logged in to the storage).
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "_OdbAllocators.h"
#include "_OdbBlob.h"
#include "_OdbIdMap.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "Tests/Support/TempDir.h"

namespace ServerTxnTest {

using namespace Vexil::Odb;

#pragma pack(push, 1)
class TxnItem : public OdbObject {
  ODB_DECLARE_CLASS(TxnItem)

public:
  TxnItem() = default;
  explicit TxnItem(OdbVtblTag tag) : OdbObject(tag), fNext(tag), fData(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  bool mayBeRemoved() override { return fKeep == 0; }

  std::uint32_t fValue = 0;
  // Not 0: the collector may not remove it (2 and 3: see copyTo).
  std::uint8_t fKeep = 0;
  OdbObjPtr<TxnItem> fNext;
  OdbRawDataPtr<char> fData;
};

// An item with a blob.
class TxnBlobItem : public TxnItem {
  ODB_DECLARE_CLASS(TxnBlobItem)

public:
  TxnBlobItem() = default;
  explicit TxnBlobItem(OdbVtblTag tag) : TxnItem(tag), fBlob(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  OdbBlob fBlob;
};
#pragma pack(pop)

constexpr std::uint32_t kMaxSize = 20000000;
constexpr std::uint32_t kLockBudget = 8;

// Gives the item a raw-data copy of the text.
void setText(OdbStorage& storage, TxnItem* item, const std::string& text);
std::string textOf(const TxnItem* item);

std::vector<char> pattern(std::size_t n, unsigned seed);
void writeAt(OdbBlob& blob, std::uint32_t pos, const std::vector<char>& bytes);
std::vector<char> contentOf(const OdbBlob& blob);

// Opens (creating it when new) the master storage at `path` on the calling
// thread, which stays logged in.
std::unique_ptr<OdbStorage> openMaster(const std::string& path);

// A test with a master storage open and a transaction begun.
class ServerStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    storage = openMaster(dir.path("master"));
    ASSERT_TRUE(storage);
    storage->beginTransaction();
  }
  void TearDown() override {
    if (storage) {
      storage->rollbackAll();
      storage->close();
    }
  }
  TxnItem* item(std::uint32_t id) { return static_cast<TxnItem*>(storage->findObject(id)); }
  int idState(std::uint32_t id) { return storage->checkId(id); }
  // Commits a new item with the value (and the text) and begins anew.
  std::uint32_t committedItem(std::uint32_t value, const std::string& text = {});
  void commitAndBegin() {
    ASSERT_EQ(storage->commit(), 1);
    storage->beginTransaction();
  }

  Vexil::Testing::TempDir dir{"odbtxn"};
  std::unique_ptr<OdbStorage> storage;
};

// A thread logged in to the storage that runs posted steps in order.
class StorageThread {
public:
  explicit StorageThread(OdbStorage& storage);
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

  // Its lock id in the storage (0 when it could not log in).
  std::uint16_t lid() const { return fLid; }

private:
  void enqueue(std::function<void()> step);
  void loop();

  OdbStorage& fStorage;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<std::function<void()>> fSteps;
  bool fStop = false;
  std::uint16_t fLid = 0;
  std::promise<void> fStarted;
  std::thread fThread;
};

}  // namespace ServerTxnTest

/*
 * Implements the persistent test items, the text and blob helpers, and the worker thread that the
 * transaction tests share. Copying goes field by field through copyFrom and copyTo, with a
 * subclass calling its base first, and fKeep lets a test make one item refuse certain transfer
 * modes. StorageThread's constructor waits until its loop has tried to log in. After that, steps
 * pass through a queue guarded by fMutex and run one at a time on that thread, which logs out once
 * it is stopped and the queue is empty.
 */
#include "ServerTxnSupport.h"

#include <cstring>

#include "_OdbBlobLog.h"
#include "_OdbContext.h"
#include "_OdbTransfer.h"

namespace ServerTxnTest {

ODB_REGISTER_CLASS(TxnItem, OdbObject, 1)
ODB_REGISTER_CLASS(TxnBlobItem, TxnItem, 1)

void TxnItem::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<TxnItem*>(source);
  fValue = s->fValue;
  fKeep = s->fKeep;
  fNext = s->fNext;
  fData = s->fData;
}

void TxnItem::copyTo(OdbObject* destination) {
  // fKeep 2: its references cannot be read; 3: its raw data and blobs.
  const std::int32_t mode = transferMode();
  // Refuses before the base copy starts, so the destination has received no field when the
  // exception leaves.
  if ((fKeep == 2 && mode == tmEnumIds) || (fKeep == 3 && (mode == tmEnumRawData || mode == tmEnumBlobs)))
    throw OdbExceptionBase("unreadable test object");
  OdbObject::copyTo(destination);
  auto* d = static_cast<TxnItem*>(destination);
  d->fValue = fValue;
  d->fKeep = fKeep;
  d->fNext = fNext;
  d->fData = fData;
}

void TxnBlobItem::copyFrom(OdbObject* source) {
  TxnItem::copyFrom(source);
  fBlob = static_cast<TxnBlobItem*>(source)->fBlob;
}

void TxnBlobItem::copyTo(OdbObject* destination) {
  TxnItem::copyTo(destination);
  static_cast<TxnBlobItem*>(destination)->fBlob = fBlob;
}

void setText(OdbStorage& storage, TxnItem* item, const std::string& text) {
  // The new block is allocated before the old one is freed, so an exception from the allocation
  // leaves the item with its old text. The extra byte holds the terminator that textOf relies on.
  auto* raw = static_cast<char*>(storage.allocateRawData(std::uint32_t(text.size() + 1)));
  std::memcpy(raw, text.c_str(), text.size() + 1);
  if (item->fData.get()) storage.freeRawData(item->fData.get());
  item->fData.set(raw);
}

std::string textOf(const TxnItem* item) { return item->fData.get() ? std::string(item->fData.get()) : std::string(); }

std::vector<char> pattern(std::size_t n, unsigned seed) {
  std::vector<char> bytes(n);
  // The i / 251 term breaks the 256-byte period of i * 7: with seed 1, byte 0 is 13 and byte 256
  // is 14. A page that ends up at the wrong offset therefore does not compare equal.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + seed * 13 + i / 251) & 0xFF);
  return bytes;
}

void writeAt(OdbBlob& blob, std::uint32_t pos, const std::vector<char>& bytes) {
  OdbBlobStream stream(blob);
  stream.seek(int(pos), 0);
  stream.writeExact(bytes.data(), unsigned(bytes.size()));
}

std::vector<char> contentOf(const OdbBlob& blob) {
  OdbBlobStream stream(blob);
  std::vector<char> bytes;
  char buffer[4096];
  for (int n; (n = stream.read(buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

std::unique_ptr<OdbStorage> openMaster(const std::string& path) {
  auto storage = std::make_unique<OdbStorage>(Vexil::String::String(path.c_str()), kMaxSize, false, kLockBudget);
  if (!storage->open()) return nullptr;
  return storage;
}

std::uint32_t ServerStorageTest::committedItem(std::uint32_t value, const std::string& text) {
  auto* x = new (storage.get()) TxnItem;
  x->fValue = value;
  if (!text.empty()) setText(*storage, x, text);
  const std::uint32_t id = x->getId();
  commitAndBegin();
  return id;
}

StorageThread::StorageThread(OdbStorage& storage) : fStorage(storage) {
  auto started = fStarted.get_future();
  fThread = std::thread([this] { loop(); });
  started.wait();
}

StorageThread::~StorageThread() {
  {
    std::lock_guard guard(fMutex);
    // Steps already queued still run, because the loop leaves only when the queue is empty.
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

void StorageThread::loop() {
  const bool loggedIn = fStorage.login();
  if (loggedIn) fLid = odbThreadContext()->lid();
  fStarted.set_value();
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
    // Finished steps are kept until the loop returns, after the logout, so their captures are not
    // destroyed between steps.
    done.push_back(std::move(step));
  }
  if (loggedIn) fStorage.logout();
}

}  // namespace ServerTxnTest

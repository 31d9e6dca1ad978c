// Thread contexts and the context manager: lock ids, per-storage slots,
// context life cycle, thread events, blob page bits and the blob log file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "IdMapTestSupport.h"
#include "_OdbBlob.h"
#include "_OdbContext.h"
#include "_OdbException.h"
#include "_OdbMulti.h"
#include "_OdbThreadAtStorage.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace context_tests {

using namespace Vexil::Odb;
using IdMapTest::CapturingTracer;
using IdMapTest::TempDir;

namespace {

// Supplies just what a context asks of its storage: an id, a blob log name and a place to report
// errors. Error codes are collected, not thrown, so an exception seen in a test comes from the
// code under test.
class FakeStorage final : public OdbContextStorage {
public:
  explicit FakeStorage(unsigned id, std::string blobLog = "") : fId(std::uint8_t(id)), fBlobLog(std::move(blobLog)) {}
  std::uint8_t contextStorageId() const override { return fId; }
  Vexil::String::String blobLogFileName() override { return Vexil::String::String(fBlobLog.c_str()); }
  void raiseContextError(int code, const Vexil::String::String&) override { errors.push_back(code); }
  std::vector<int> errors;

private:
  std::uint8_t fId;
  std::string fBlobLog;
};

// A thread that runs the calls given to it, one at a time, and stays alive
// (and logged in) between them.
class Worker {
public:
  Worker() : fThread([this] { loop(); }) {}
  // An empty call is the signal to stop. The thread must have left loop() before the members it
  // uses are destroyed.
  ~Worker() {
    run(nullptr);
    fThread.join();
  }
  // Returns only when the call has finished on the worker, so lambdas may capture the test's
  // locals by reference. It must not be called from inside a call, which would wait for itself.
  void run(std::function<void()> call) {
    std::unique_lock lock(fMutex);
    fCall = std::move(call);
    fPending = true;
    fStop = !fCall;
    fChanged.notify_all();
    // Both sides wait on the same condition variable, one for fPending to be set and the other for
    // it to be cleared, so each wait needs its own predicate.
    fChanged.wait(lock, [this] { return !fPending; });
  }

private:
  void loop() {
    std::unique_lock lock(fMutex);
    for (;;) {
      fChanged.wait(lock, [this] { return fPending; });
      if (fStop) {
        // Without this the run(nullptr) in the destructor would wait forever.
        fPending = false;
        fChanged.notify_all();
        return;
      }
      // Runs with the mutex held. An exception that leaves the call would end the whole process,
      // since nothing in this thread catches it.
      fCall();
      fPending = false;
      fChanged.notify_all();
    }
  }
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::function<void()> fCall;
  bool fPending = false;
  bool fStop = false;
  // Declared last because the thread starts in the constructor and uses the mutex, the condition
  // variable and the flags at once.
  std::thread fThread;
};

// Gives a fixed answer to each event and, if asked, adds its tag to a list shared with other
// handlers. An answer of -1 means not handled, so the next handler is asked.
struct CountingHandler final : OdbThreadHandler {
  explicit CountingHandler(int answer, std::vector<int>* order = nullptr, int tag = 0)
      : fAnswer(answer), fOrder(order), fTag(tag) {}
  int onOdbSysEvent(OdbStorage*, int code, int reserved, OdbStorage*) override {
    lastCode = code;
    EXPECT_EQ(reserved, 0);
    if (fOrder) fOrder->push_back(fTag);
    return fAnswer;
  }
  int lastCode = 0;
  int fAnswer;
  std::vector<int>* fOrder;
  int fTag;
};

// Reports its own destruction through a flag, which must outlive it.
struct TrackedUserContext final : OdbUserContext {
  explicit TrackedUserContext(bool* destroyed) : fDestroyed(destroyed) {}
  ~TrackedUserContext() override { *fDestroyed = true; }
  bool* fDestroyed;
};

}  // namespace

// The search for a lock id goes on from the last one given instead of starting at the lowest. Ids
// start at 4, so two threads get 4 and 5, and the third gets 6 although 4 is free again.
TEST(ContextManager, LockIdsAreHandedOutNextFit) {
  // Declared before the workers, so their threads have ended by the time the manager is destroyed.
  auto manager = std::make_unique<OdbContextManager>();
  FakeStorage storage(1);
  Worker w1, w2, w3;
  std::uint16_t lid1 = 0, lid2 = 0, lid3 = 0;
  auto loginAndRead = [&](std::uint16_t& lid) {
    ASSERT_TRUE(manager->login(&storage));
    lid = OdbContextManager::currentContext()->lid();
  };
  w1.run([&] { loginAndRead(lid1); });
  w2.run([&] { loginAndRead(lid2); });
  EXPECT_EQ(lid1, 4);
  EXPECT_EQ(lid2, 5);
  EXPECT_EQ(manager->threadCount(), 2);
  w1.run([&] {
    manager->logout(&storage);
    // Logging out of its last storage destroys the thread's context.
    EXPECT_EQ(OdbContextManager::currentContext(), nullptr);
  });
  EXPECT_EQ(manager->findThreadContext(4), nullptr);
  w3.run([&] { loginAndRead(lid3); });
  EXPECT_EQ(lid3, 6);  // not the id just freed

  // Run the search to the end of the table; it then wraps to the lowest free id.
  std::uint16_t last = 0;
  while (last != OdbContextManager::kLastLid) last = manager->allocateLid();
  w1.run([&] { loginAndRead(lid1); });
  EXPECT_EQ(lid1, 4);
  // Ids 5 and 6 are skipped because live contexts hold them; 7 was returned by the loop above but
  // never taken.
  EXPECT_EQ(manager->allocateLid(), 7);

  // Ids outside the table assert, while a valid id without a context, like 4 above, gives null.
  EXPECT_THROW(manager->findThreadContext(3), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(manager->findThreadContext(1024), Vexil::Debug::ExAssertFailed);
  // The context belongs to the calling thread, so each worker has to log itself out.
  for (Worker* w : {&w1, &w2, &w3}) w->run([&] { manager->logout(&storage); });
  EXPECT_EQ(manager->threadCount(), 0);
}

// A thread has one context however many storages it uses. Each login adds a slot to it and makes
// that storage the current one; the context goes with the last logout.
TEST(ContextManager, OneContextForTwoStorages) {
  OdbContextManager manager;
  FakeStorage a(1), b(2);
  CapturingTracer tracer({"_OdbMulti"});
  ASSERT_TRUE(manager.login(&a));
  OdbThreadContext* context = OdbContextManager::currentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(manager.findThreadContext(context->lid()), context);
  EXPECT_EQ(context->currStorageId, 1);
  EXPECT_EQ(context->tasAt(1)->storageImp(), &a);
  EXPECT_EQ(context->tasAt(1)->context(), context);
  EXPECT_EQ(context->tasAt(0), nullptr);
  EXPECT_TRUE(tracer.has("Thread 4 logged in to storage  tsid=1. Total 1 threads."));

  ASSERT_TRUE(manager.login(&b));
  EXPECT_EQ(OdbContextManager::currentContext(), context);
  EXPECT_EQ(context->currStorageId, 2);
  EXPECT_EQ(context->currentAtStorage()->storageImp(), &b);
  EXPECT_TRUE(tracer.has("Thread already logged. Total 1 threads."));

  manager.logout(&a);
  EXPECT_EQ(OdbContextManager::currentContext(), context);
  // No storage is current now, even though b was the current one and is still logged in. Code that
  // needs b must ask for it by id.
  EXPECT_EQ(context->currStorageId, 0);
  EXPECT_EQ(context->tasAt(1), nullptr);
  EXPECT_TRUE(tracer.has("Thread 4 logged out from storage tsid=1. Total 1 threads."));

  manager.logout(&b);
  EXPECT_EQ(OdbContextManager::currentContext(), nullptr);
  EXPECT_EQ(manager.findThreadContext(4), nullptr);
  EXPECT_TRUE(tracer.has("Thread 4 logged out from all storages. Total 0 threads."));

  manager.logout(&b);  // no longer logged in: nothing happens
  EXPECT_TRUE(tracer.has("Logout: Thread not logged"));
}

TEST(ContextManager, SlotFollowsTheStorageIdAcrossCloseAndOpen) {
  // Storage 1 closes while 2 stays open; storage 3 opens next. Its state
  // must sit at index 3, where the storage's own login looks for it.
  OdbContextManager manager;
  FakeStorage a(1), b(2), c(3);
  ASSERT_TRUE(manager.login(&a));
  ASSERT_TRUE(manager.login(&b));
  manager.logout(&a);
  ASSERT_TRUE(manager.login(&c));
  OdbThreadContext* context = OdbContextManager::currentContext();
  // Slot 1 is empty at this point, yet c goes to slot 3: the index is the storage id, not the
  // first free slot.
  EXPECT_EQ(context->currStorageId, 3);
  EXPECT_EQ(context->tasAt(3)->storageImp(), &c);
  EXPECT_EQ(context->tasAt(1), nullptr);
  ASSERT_TRUE(manager.login(&a));  // reopened: back at index 1
  EXPECT_EQ(context->currStorageId, 1);
  // A repeated login is refused, so a false result does not mean that the thread has no access to
  // the storage.
  EXPECT_FALSE(manager.login(&a));  // already logged in to it
  for (FakeStorage* s : {&a, &b, &c}) manager.logout(s);
  EXPECT_EQ(OdbContextManager::currentContext(), nullptr);
}

// Slots are indexed by storage id and 0 stands for no storage, so usable ids run from 1 to one
// below the limit. An id equal to the limit is refused like 0, and the storage that was current
// stays current.
TEST(ContextManager, StoragesPerThreadAreLimited) {
  OdbContextManager manager;
  CapturingTracer tracer({"_OdbMulti"});
  std::vector<std::unique_ptr<FakeStorage>> storages;
  for (unsigned id = 1; id < ODB_MAX_STORAGES_PER_THREAD; ++id) {
    storages.push_back(std::make_unique<FakeStorage>(id));
    ASSERT_TRUE(manager.login(storages.back().get())) << id;
  }
  OdbThreadContext* context = OdbContextManager::currentContext();
  FakeStorage beyond(ODB_MAX_STORAGES_PER_THREAD);
  FakeStorage none(0);
  EXPECT_FALSE(manager.login(&beyond));
  EXPECT_FALSE(manager.login(&none));
  EXPECT_TRUE(tracer.has("Attemping to access too many storages in one thread."));
  EXPECT_EQ(context->currStorageId, ODB_MAX_STORAGES_PER_THREAD - 1);
  EXPECT_EQ(OdbContextManager::currentContext(), context);
  // An index past the table asserts; null is the answer only for an empty slot within it.
  EXPECT_THROW(context->tasAt(255), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(context->freeTas(255), Vexil::Debug::ExAssertFailed);
  for (auto& s : storages) manager.logout(s.get());
  EXPECT_EQ(OdbContextManager::currentContext(), nullptr);
}

// The context is made before the storage id is checked, so a refused login still leaves the thread
// with a context and counted. The next login uses that context again, and a logout from that
// storage then frees it.
TEST(ContextManager, FailedLoginKeepsTheContextItMade) {
  OdbContextManager manager;
  FakeStorage none(0), a(1);
  EXPECT_FALSE(manager.login(&none));
  OdbThreadContext* context = OdbContextManager::currentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(manager.findThreadContext(context->lid()), context);
  EXPECT_EQ(manager.threadCount(), 1);
  // With a context but no slot for this storage, logout asserts. Without a context it only writes
  // a trace line.
  EXPECT_THROW(manager.logout(&a), Vexil::Debug::ExAssertFailed);  // "mapIndex>=0"
  ASSERT_TRUE(manager.login(&a));
  EXPECT_EQ(OdbContextManager::currentContext(), context);
  manager.logout(&a);
  EXPECT_EQ(OdbContextManager::currentContext(), nullptr);
  EXPECT_EQ(manager.threadCount(), 0);
}

TEST(ThreadContext, DestroyedContextFreesEverything) {
  // Static because the hooks are lambdas without captures and can only reach variables of static
  // storage.
  static int transactionsMade = 0, transactionsDestroyed = 0;
  static int transactionToken = 0;
  OdbThreadContext::TransactionHooks hooks;
  hooks.create = [](OdbThreadContext*) {
    ++transactionsMade;
    // Only the address counts; it stands for a transaction and is never read as one.
    return reinterpret_cast<OdbThreadTransaction*>(&transactionToken);
  };
  hooks.destroy = [](OdbThreadTransaction*) { ++transactionsDestroyed; };
  // Must come before the context is made, since its transaction exists as soon as it is
  // constructed.
  OdbThreadContext::setTransactionHooks(hooks);

  FakeStorage s1(1), s2(5), s3(200 % ODB_MAX_STORAGES_PER_THREAD);
  CountingHandler h1(-1), h2(-1), h3(-1);
  bool userGone = false;
  auto* context = new OdbThreadContext(9);
  EXPECT_EQ(context->lid(), 9);
  EXPECT_EQ(context->fMode, tmCopy);
  EXPECT_EQ(context->fLockWaitTime, ODB_LOCK_WAIT_TIME);
  EXPECT_EQ(context->transaction(), reinterpret_cast<OdbThreadTransaction*>(&transactionToken));
  context->allocateTas(&s1)->attach(&h1);
  context->allocateTas(&s2)->attach(&h2);
  context->allocateTas(&s3)->attach(&h3);
  // The same handler at a second storage: h1 is now attached twice, and both links have to go with
  // the context.
  context->tasAt(5)->attach(&h1);
  context->setUserContext(new TrackedUserContext(&userGone));
  EXPECT_EQ(h1.events().size(), 2u);
  delete context;

  // The handlers outlive the context, so its end must take it out of their lists or they would
  // keep pointers to freed memory.
  for (CountingHandler* h : {&h1, &h2, &h3}) EXPECT_TRUE(h->events().empty());
  EXPECT_TRUE(userGone);
  EXPECT_EQ(transactionsMade, 1);
  EXPECT_EQ(transactionsDestroyed, 1);
  // The hooks are shared by all contexts; left in place, they would be called for the contexts of
  // later tests.
  OdbThreadContext::setTransactionHooks({});
}

// Leaving a mode has to reset the data that came with it as well, or the next transfer could find
// a pointer to something long gone.
TEST(ThreadContext, TransferModes) {
  OdbThreadContext context(4);
  int ids = 0;
  context.beginEnumerate(&ids, true);
  EXPECT_EQ(context.fMode, tmEnumIds);
  EXPECT_EQ(context.fModeData, &ids);
  EXPECT_EQ(context.fOwnedOnly, 1);
  context.endEnumerate();
  EXPECT_EQ(context.fMode, tmCopy);
  EXPECT_EQ(context.fModeData, nullptr);
  EXPECT_EQ(context.fOwnedOnly, 0);
  context.fMode = tmStreamOut;
  // The pointer is only stored and cleared, so any address will do.
  context.fStream = reinterpret_cast<OdbObjectStream*>(&ids);
  context.endStream();
  EXPECT_EQ(context.fMode, tmCopy);
  EXPECT_EQ(context.fStream, nullptr);
}

TEST(ThreadAtStorage, RaiseAsksHandlersInAttachOrder) {
  FakeStorage s(1);
  OdbThreadContext context(4);
  OdbThreadAtStorage* tas = context.allocateTas(&s);
  // Passed through to the handlers, which ignore it; it must not be used as a real storage.
  auto* storage = reinterpret_cast<OdbStorage*>(&s);
  EXPECT_EQ(tas->raise(storage, EVC_BEFORE_COMMIT), 0);  // nobody attached
  std::vector<int> order;
  CountingHandler quiet(-1, &order, 1), answers(7, &order, 2), late(9, &order, 3);
  tas->attach(&quiet);
  // The handler's -1 does not reach the caller: when no handler answers, raise() returns 0.
  EXPECT_EQ(tas->raise(storage, EVC_AFTER_COMMIT), 0);  // nobody answered
  tas->attach(&answers);
  tas->attach(&late);
  // Drops the tag that the previous event left in the list.
  order.clear();
  EXPECT_EQ(tas->raise(storage, EVC_BEFORE_ROLLBACK), 7);
  // The answer 7 ends the round, so the third handler is not asked and its lastCode keeps its
  // first value.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(answers.lastCode, EVC_BEFORE_ROLLBACK);
  EXPECT_EQ(late.lastCode, 0);
}

// Pages are 4096 bytes, and up to 32 of them have their bits inside the struct. 131072 bytes are
// exactly 32 pages; one byte more makes 33 and moves the bits to an array.
TEST(BlobModifyStruct, PageBits) {
  struct Case {
    std::uint32_t size;
    std::uint32_t pages;
    bool inlineBits;
  } cases[] = {{0, 0, true}, {1, 1, true}, {4096, 1, true}, {131072, 32, true}, {131073, 33, false}, {1000000, 245, false}};
  for (const Case& c : cases) {
    BlobModifyStruct b;
    b.reset(c.size);
    EXPECT_EQ(b.pageCount(), c.pages) << c.size;
    EXPECT_EQ(b.bitsInline(), c.inlineBits) << c.size;
    // Pages past the end count as saved, so a caller never tries to save a page that the blob does
    // not have.
    for (std::uint32_t p = 0; p < c.pages + 2; ++p) ASSERT_EQ(b.isSaved(p), p >= c.pages) << c.size << " " << p;
    // For some sizes this also marks a page past the end, such as page 33 of a blob of 32 pages,
    // which must change nothing.
    for (std::uint32_t p = 0; p < c.pages + 2; p += 3) b.markSaved(p);
    for (std::uint32_t p = 0; p < c.pages; ++p) ASSERT_EQ(b.isSaved(p), p % 3 == 0) << c.size << " " << p;
  }
  // 33 bits need five bytes.
  EXPECT_EQ(BlobModifyStruct::arrayBytes(131073), 5u);
  // Reset clears the bits and moves between the two forms.
  BlobModifyStruct b;
  // 200000 bytes are 49 pages, so the bit for page 40 is in the array; the reset to 8192 bytes
  // goes back to the inline form with two pages.
  b.reset(200000);
  b.markSaved(40);
  b.reset(8192);
  EXPECT_FALSE(b.isSaved(1));
  b.markSaved(1);
  // A reset to the same size must clear the bits too, although the form does not change.
  b.reset(8192);
  EXPECT_FALSE(b.isSaved(1));
}

// The log file is made on the first request, along with the folders above it, and its descriptor
// is kept for later calls. Before that, truncating and asking for data both answer false and
// create nothing.
TEST(ThreadAtStorage, BlobLogFile) {
  TempDir dir;
  const std::string name = dir.path("BLOBS/LOG/BLOB.LOG");
  FakeStorage s(1, name);
  OdbThreadContext context(4);
  OdbThreadAtStorage* tas = context.allocateTas(&s);
  EXPECT_FALSE(tas->truncateBlobLog());
  EXPECT_FALSE(tas->hasBlobLogData());
  const int fd = tas->getBlobLogFile();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(tas->getBlobLogFile(), fd);
  EXPECT_STREQ(tas->blobLogFileName.c_str(), name.c_str());
  // An open but empty log counts as having no data.
  EXPECT_FALSE(tas->hasBlobLogData());
  ASSERT_EQ(::write(fd, "record", 6), 6);
  EXPECT_TRUE(tas->hasBlobLogData());
  EXPECT_EQ(tas->nextBlobLogSeqNo(), 1u);
  EXPECT_EQ(tas->nextBlobLogSeqNo(), 2u);

  EXPECT_TRUE(tas->truncateBlobLog());
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(tas->getBlobLogFile(), fd);  // still open, same name

  context.freeTas(1);
  EXPECT_EQ(::stat(name.c_str(), &st), 0);  // closed, left on disk

  // An existing file is created anew.
  { std::ofstream(name) << "old"; }
  // Built directly and not through the context, so it has no slot there and closes its file at the
  // end of this scope.
  OdbThreadAtStorage again(&s, &context);
  again.getBlobLogFile();
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST(ThreadAtStorage, BlobLogThatCannotBeCreated) {
  TempDir dir;
  { std::ofstream(dir.path("plain")) << "x"; }
  // A plain file stands where a folder is needed, so creation fails whatever rights the test runs
  // with.
  FakeStorage s(1, dir.path("plain/LOG/BLOB.LOG"));
  OdbThreadContext context(4);
  OdbThreadAtStorage* tas = context.allocateTas(&s);
  try {
    tas->getBlobLogFile();
    FAIL() << "no exception";
  } catch (const OdbBlobError& e) {
    // rfind with position 0 matches only at the start of the text. The system's own message
    // follows and is not compared.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create blob log file " + dir.path("plain/LOG/BLOB.LOG") +
                                              ", error message=", 0),
              0u)
        << e.what();
  }
  // The failure is reported to the storage as well as thrown.
  EXPECT_EQ(s.errors, std::vector<int>{6});
  // The descriptor must stay -1, the mark of no open log that later calls rely on.
  EXPECT_EQ(tas->fBlobLogFile, -1);
  // The rollback that follows finds no log and no name.
  EXPECT_FALSE(tas->truncateBlobLog());
}

TEST(ThreadAtStorage, BlobLogThatCannotBeCutRaisesABlobError) {
  TempDir dir;
  const std::string name = dir.path("BLOBS/LOG/BLOB.LOG");
  FakeStorage s(1, name);
  OdbThreadContext context(4);
  OdbThreadAtStorage* tas = context.allocateTas(&s);
  ASSERT_GE(tas->getBlobLogFile(), 0);
  // A descriptor that cannot be written stands in for a failing disk.
  ::close(tas->fBlobLogFile);
  // The file is opened for reading only, so cutting it fails. The first descriptor was closed
  // above because the new one takes its place and the old one would leak.
  tas->fBlobLogFile = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(tas->fBlobLogFile, 0);
  try {
    tas->truncateBlobLog();
    FAIL() << "no exception";
  } catch (const OdbBlobError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot truncate blob log file " + name + ", error message=", 0), 0u)
        << e.what();
  }
}

// The sizes run from 50000 to 1500000 bytes. The first two blobs keep their bits inline and the
// rest use an array, so clearing has to free both forms.
TEST(ThreadAtStorage, ClearModifiedBlobs) {
  FakeStorage s(1);
  OdbThreadContext context(4);
  OdbThreadAtStorage* tas = context.allocateTas(&s);
  for (std::uint32_t id = 1; id <= 30; ++id) {
    auto* m = new BlobModifyStruct;
    m->reset(id * 50000);
    // The table takes over the pointer, so the test does not delete it.
    tas->modifiedBlobs.insert(id, m);
    tas->fDeletedBlobs.insertNew(id + 100, OdbThreadAtStorage::DeletedBlobStruct{id + 100});
  }
  tas->clearModifiedBlobs();
  EXPECT_EQ(tas->modifiedBlobs.size(), 0u);
  EXPECT_EQ(tas->fDeletedBlobs.bucketCount(), 113u);
  // The rest goes with the context (checked by the leak-checking builds).
  auto* m = new BlobModifyStruct;
  // 74 pages, so this struct owns an array as well, and both are still in the table when the
  // context ends.
  m->reset(300000);
  tas->modifiedBlobs.insert(1, m);
}

}  // namespace context_tests

// Shared pieces of the synchronisation tests: persistent test classes, a
// client storage in a private folder bound to the layer's managers, a
// recording sleeper, a scripted server connection and event recorders.
// Each test binary registers the test classes once with
// SYNC_TEST_REGISTER_CLASSES().
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "_OdbAllocators.h"
#include "_assert.h"
#include "_OdbBlob.h"
#include "_OdbStorage.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncObject.h"
#include "_SyncServerConnection.h"
#include "_SyncSleeper.h"
#include "_SyncTransactBlock.h"
#include "Tests/Support/TempDir.h"

namespace SyncTest {

using namespace Vexil::Sync;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;

#pragma pack(push, 1)
// A synchronised object with a number and a text.
class Thing : public SyncObject {
  ODB_DECLARE_CLASS(Thing)

public:
  Thing() = default;
  explicit Thing(std::uint32_t group) : SyncObject(group) {}
  explicit Thing(OdbVtblTag tag) : SyncObject(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    auto* s = static_cast<Thing*>(source);
    fValue = s->fValue;
    fText = s->fText;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    auto* d = static_cast<Thing*>(destination);
    d->fValue = fValue;
    d->fText = fText;
  }
  std::uint32_t fValue;
  // The account holding it checked out (a stand-in for check-out).
  std::uint32_t fHolder;
  Vexil::Odb::OdbString fText;
};

// A synchronised object with a blob.
class BlobThing : public SyncObject {
  ODB_DECLARE_CLASS(BlobThing)

public:
  BlobThing() = default;
  explicit BlobThing(std::uint32_t group) : SyncObject(group) {}
  explicit BlobThing(OdbVtblTag tag) : SyncObject(tag), fBlob(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fBlob = static_cast<BlobThing*>(source)->fBlob;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<BlobThing*>(destination)->fBlob = fBlob;
  }
  Vexil::Odb::OdbBlob fBlob;
};
#pragma pack(pop)

// A Thing's holder: read by class, so it also answers while the object
// is being destroyed.
inline std::uint32_t thingHolder(const SyncObject* object) {
  return object->getClass() == &Thing::classDescriptor ? static_cast<const Thing*>(object)->fHolder : 0;
}

// Installs thingHolder when the tests start. A library may install its own
// query from a static initialiser, and the order of those is not defined.
class ThingHolderEnvironment : public ::testing::Environment {
public:
  void SetUp() override { SyncObject::setCheckoutHolderQuery(&thingHolder); }
};

#define SYNC_TEST_REGISTER_CLASSES()                                          \
  namespace SyncTest {                                                        \
  ODB_REGISTER_CLASS_NAMED(Thing, "SyncTestThing", "SyncObject", 1)           \
  ODB_REGISTER_CLASS_NAMED(BlobThing, "SyncTestBlobThing", "SyncObject", 1)   \
  namespace {                                                                 \
  ::testing::Environment* const holderQueryEnvironment =                      \
      ::testing::AddGlobalTestEnvironment(new ThingHolderEnvironment);        \
  }                                                                           \
  }

constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;
constexpr std::uint32_t kAccount = 0x08000100;

// Records every pause instead of sleeping; its clock moves only by them.
class RecordingSleeper : public SyncSleeper {
public:
  void sleepMs(std::uint32_t ms) override { totalMs += ms; }
  std::uint64_t nowMs() override { return totalMs; }
  std::uint32_t spreadMs(std::uint32_t) override { return 0; }
  std::uint64_t totalMs = 0;
};

// A server that answers every fetch (request 128) with "nothing changed"
// and a new stamp, and accepts every commit and rollback; with `failReads`
// every read fails as a lost socket.
class ScriptedConnection : public ServerConnection {
public:
  class Broken : public Vexil::Exceptions::UserExceptionT<int> {
  public:
    Broken() : UserExceptionT("Disconnected") {}
  };

  void write(const void* data, std::uint32_t n) override {
    const auto* b = static_cast<const std::uint8_t*>(data);
    written.insert(written.end(), b, b + n);
    if (n == 2 && b[0] == 128 && b[1] == 0) {
      ++fetches;
      fetchesInTransaction.push_back(SyncClientTransactMngr::instance().isInTransaction());
      const std::uint8_t reply[] = {0, 0, std::uint8_t(nextStamp), 0, 0, 0, 0, 0, 0, 0, 0};
      replies.insert(replies.end(), reply, reply + sizeof reply);
    }
    // Commit (130) and rollback (131) succeed, a commit unless a status of
    // `commitStatuses` is left for it.
    if (n == 2 && (b[0] == 130 || b[0] == 131) && b[1] == 0) {
      ++(b[0] == 130 ? serverCommits : serverRollbacks);
      std::uint16_t status = 0;
      if (b[0] == 130 && !commitStatuses.empty()) {
        status = commitStatuses.front();
        commitStatuses.pop_front();
      }
      replies.push_back(std::uint8_t(status));
      replies.push_back(std::uint8_t(status >> 8));
    }
  }
  void read(void* data, std::uint32_t n) override {
    if (failReads || replies.size() < n) throw Broken();
    auto* b = static_cast<std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < n; ++i) {
      b[i] = replies.front();
      replies.pop_front();
    }
  }
  bool isConnected() const override { return connected; }
  void closeSocket() override { connected = false; }

  std::vector<std::uint8_t> written;
  std::deque<std::uint8_t> replies;
  std::deque<std::uint16_t> commitStatuses;
  std::vector<bool> fetchesInTransaction;
  int fetches = 0;
  int serverCommits = 0;
  int serverRollbacks = 0;
  std::uint8_t nextStamp = 10;
  bool failReads = false;
  bool connected = true;
};

// Sync events, busy periods and the storage's commits and rollbacks.
class Recorder : public SyncClientTransactMngr::SyncEventHandler,
                 public SyncClientTransactMngr::ProgressEventHandler,
                 public Vexil::Odb::OdbThreadHandler {
public:
  void onSyncEvent(std::uint8_t code) override { syncEvents.push_back(code); }
  void onProgress(int code, const char* text, std::int32_t number) override {
    if (code == PROGRESS_START) ++depth;
    if (code == PROGRESS_END) --depth;
    if (code == PROGRESS_TEXT && text && std::string(text) == "Waiting") waiting = true;
    if (code == PROGRESS_TOTAL && waiting) {
      waitSeconds.push_back(number * 50 / 1000);
      waiting = false;
    }
  }
  int onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) override {
    if (code == Vexil::Odb::EVC_AFTER_COMMIT) ++commits;
    if (code == Vexil::Odb::EVC_AFTER_ROLLBACK) ++rollbacks;
    return -1;
  }

  std::vector<int> syncEvents;
  std::vector<int> waitSeconds;
  int depth = 0;
  bool waiting = false;
  int commits = 0;
  int rollbacks = 0;
};

// A client storage in a private folder, opened the way the client opens
// its profile database: client manager first, then the open, then the
// transaction manager.
class SyncStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    SyncClientTransactMngr::instance().setSleeper(&sleeper);
    if (openAtSetUp()) openStore();
  }
  virtual bool openAtSetUp() const { return true; }
  void TearDown() override {
    closeStore();
    SyncClientTransactMngr::instance().setSleeper(nullptr);
    SyncClientManager::instance().setCurrentAccountId(0);
  }

  std::string storePath() const { return dir.path("store"); }

  void openStore(ServerConnection* connection = nullptr) {
    storage = std::make_unique<OdbStorage>(Vexil::String::String(storePath().c_str()), kMaxSize, true, kLockBudget);
    if (sizeLimit) storage->setSizeLimit(sizeLimit);
    SyncClientManager::instance().init(storage.get());
    SyncClientManager::instance().setCurrentAccountId(kAccount);
    ASSERT_TRUE(storage->open());
    // The cache a new storage gets at its open.
    storage->commit();
    SyncClientTransactMngr::instance().init(storage.get(), connection ? connection : &server);
    SyncClientTransactMngr::instance().syncEvent().attach(&recorder);
    SyncClientTransactMngr::instance().progressEvent().attach(&recorder);
    storage->threadAtStorage()->attach(&recorder);
  }
  void closeStore() {
    if (!storage) return;
    SyncClientTransactMngr::instance().syncEvent().detach(&recorder);
    SyncClientTransactMngr::instance().progressEvent().detach(&recorder);
    storage->threadAtStorage()->detach(&recorder);
    SyncClientTransactMngr::instance().shutdown();
    SyncClientManager::instance().shutdown();
    storage->close();
    storage.reset();
  }

  ClientCache* cache() { return SyncClientGroupMngr::instance().getClientCache(); }
  template <class Body>
  void inBlock(Body&& body) {
    runTransactBlock(testGroup(), body);
  }
  static Vexil::Debug::DbgGroupRegister& testGroup() {
    static Vexil::Debug::DbgGroupRegister group("SyncTests.cpp", 0);
    return group;
  }

  Vexil::Testing::TempDir dir{"synctest"};
  // The size the data file may grow to; 0 for its format's.
  std::uint32_t sizeLimit = 0;
  std::unique_ptr<OdbStorage> storage;
  RecordingSleeper sleeper;
  ScriptedConnection server;
  Recorder recorder;
};

// The text of the assertion that `call` fails with, or "" when it passes.
template <class Call>
std::string assertionOf(Call&& call) {
  try {
    call();
  } catch (const Vexil::Debug::ExAssertFailed& e) {
    return e.what();
  }
  return "";
}

}  // namespace SyncTest

// Handlers that throw while a transaction ends: a view's rollback handler
// (sync event 1) and the handler of the commit's end of busy period. The
// rollback or commit still does all its steps, the exception reaches the
// caller, and the process goes on with the next transaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../Support/SyncTestSupport.h"
#include "_SyncAbort.h"

using namespace SyncTest;

namespace ThrowingHandlersTests {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

class ViewFailure : public Vexil::Exceptions::ExceptionBase {
public:
  ViewFailure() : ExceptionBase("the view failed") {}
};

class ThrowingRollbackHandler : public Manager::SyncEventHandler {
public:
  void onSyncEvent(std::uint8_t code) override {
    if (code == EVC_SYNC_AFTER_ROLLBACK) throw ViewFailure();
  }
};

class ThrowingOnceAtProgressEnd : public Manager::ProgressEventHandler {
public:
  void onProgress(int code, const char*, std::int32_t) override {
    if (code == PROGRESS_END && armed) {
      armed = false;
      throw ViewFailure();
    }
  }
  bool armed = false;
};

class ThrowingHandlers : public SyncStorageTest {
public:
  using SyncStorageTest::inBlock;
  Thing* thing() { return static_cast<Thing*>(storage->findObject(id)); }

protected:
  void SetUp() override {
    SyncStorageTest::SetUp();
    inBlock([&] {
      id = (new (storage.get()) Thing)->getId();
      thing()->fValue = 1;
    });
  }
  // The storage and the manager took the transaction back, and the next
  // transaction runs and commits.
  void expectRolledBackAndUsable() {
    EXPECT_FALSE(manager().isInTransaction());
    EXPECT_EQ(thing()->fValue, 1u);
    EXPECT_EQ(recorder.depth, 0);
    EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
    inBlock([&] { thing()->fValue = 2; });
    EXPECT_EQ(thing()->fValue, 2u);
  }
  std::uint32_t id = 0;
};

struct RollbackCase {
  const char* name;
  // Ends a transaction that changed the thing with a rollback.
  std::function<void(ThrowingHandlers&)> failWith;
  // What reaches the caller.
  const char* message;
};

void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class RollbackHandler : public ThrowingHandlers, public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(RollbackHandler, ThatThrowsReachesTheCallerAfterTheWholeRollback) {
  ThrowingRollbackHandler handler;
  manager().syncEvent().attach(&handler);
  std::string caught;
  try {
    GetParam().failWith(*this);
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    caught = e.what();
  }
  manager().syncEvent().detach(&handler);
  EXPECT_EQ(caught, GetParam().message);
  expectRolledBackAndUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Rollbacks, RollbackHandler,
    ::testing::Values(
        // The block's end rolls back while the body's failure passes: that
        // failure is what the caller sees.
        RollbackCase{"AfterABodyFailure",
                     [](ThrowingHandlers& t) {
                       t.inBlock([&] {
                         t.thing()->fValue = 7;
                         throw UserAbort();
                       });
                     },
                     ""},
        // The rollback before a retry fails: no retry, the caller hears why.
        RollbackCase{"BeforeARetry",
                     [](ThrowingHandlers& t) {
                       int runs = 0;
                       t.inBlock([&] {
                         EXPECT_EQ(runs++, 0);
                         t.thing()->fValue = 7;
                         manager().retryTransaction(false, false);
                       });
                     },
                     "the view failed"},
        RollbackCase{"CalledDirectly",
                     [](ThrowingHandlers& t) {
                       manager().beginTransaction();
                       t.thing()->fValue = 7;
                       manager().rollback();
                     },
                     "the view failed"}),
    [](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.name); });

TEST_F(ThrowingHandlers, CommitsEndOfBusyPeriodThatThrowsReachesTheCallerAfterTheCommit) {
  ThrowingOnceAtProgressEnd handler;
  manager().progressEvent().attach(&handler);
  const int commits = recorder.commits;
  EXPECT_THROW(inBlock([&] {
                 thing()->fValue = 3;
                 // The next busy period to end is the commit's.
                 handler.armed = true;
               }),
               ViewFailure);
  manager().progressEvent().detach(&handler);
  EXPECT_FALSE(handler.armed);
  EXPECT_FALSE(manager().isInTransaction());
  // The commit stands; what the commit read is no longer the next
  // transaction's.
  EXPECT_EQ(recorder.commits, commits + 1);
  EXPECT_TRUE(manager().readObjects().empty());
  EXPECT_EQ(recorder.depth, 0);
  closeStore();
  openStore();
  EXPECT_EQ(thing()->fValue, 3u);
}

}  // namespace ThrowingHandlersTests

// The manager around the storage's life: the stamp of an upgraded database,
// the upgrade of first-version group objects, and per-thread sessions.
#include <thread>

#include "ServerGroupsSupport.h"

namespace ServerGroupsTest {
namespace {

class LegacyStamp : public SyncServerManager::UpgradeLegacyTimeStampEventHandler {
public:
  explicit LegacyStamp(std::uint64_t v) : value(v) {}
  SyncTimeStamp legacyTimeStamp() override { return SyncTimeStamp::of(value); }
  std::uint64_t value;
};

// A database from before the counter existed: opened without the manager,
// which then sees only the upgrade's event.
TEST(UpgradeStamp, AnUpgradedDatabaseContinuesFromTheLegacyStamp) {
  for (std::uint64_t legacy : {0ull, 100ull}) {
    SCOPED_TRACE(legacy);
    Vexil::Testing::TempDir dir{"syncsrv"};
    OdbStorage storage(Vexil::String::String(dir.path("master").c_str()), 20000000, false, 8);
    ASSERT_TRUE(storage.open());
    SyncServerManager& manager = SyncServerManager::instance();
    manager.init(&storage);
    // The open runs the upgrade inside a transaction; so does this test.
    ASSERT_TRUE(storage.beginTransaction());
    LegacyStamp handler(legacy);
    manager.upgradeLegacyTimeStampEvent().setHandler(&handler);
    if (legacy == 0) {
      EXPECT_THROW(manager.onOdbSysEvent(&storage, Vexil::Odb::ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr),
                   Vexil::Debug::ExAssertFailed);
    } else {
      manager.onOdbSysEvent(&storage, Vexil::Odb::ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr);
      // One above every stamp in the database; the upgrade's restamping
      // records its groups in a context of its own.
      EXPECT_EQ(manager.currentTimeStamp().value(), legacy + 1);
      EXPECT_NE(manager.sessionContext(), nullptr);
      EXPECT_NE(storage.getNamedRoot(kSyncServerRootName), nullptr);
      manager.onOdbSysEvent(&storage, Vexil::Odb::ODB_SEV_STORAGE_OPENED, 0, nullptr);
      EXPECT_EQ(manager.sessionContext(), nullptr);
    }
    manager.upgradeLegacyTimeStampEvent().setHandler(nullptr);
    if (storage.isInTransaction()) storage.rollback();
    manager.detachSessionContext();
    storage.close();
    manager.shutdown();
  }
}

class Sessions : public ServerGroupsFixture {};

TEST_F(Sessions, AFirstVersionGroupObjectNamingAnotherGroupIsDiscarded) {
  SyncGroupId* kept = newGroup();
  SyncGroupId* stray = newGroup();
  const std::uint32_t strayId = stray->getId(), recordId = stray->groupTail().objectGroupId;
  // Out of its own chain, then pointing elsewhere as the old images did.
  manager().removeObject(stray);
  stray->storeGroupId(kept->getId());
  setLastModified(stray, stampOf(0));
  SyncGroupId::postUpgrade(stray, 1);
  EXPECT_EQ(storage->checkId(strayId), OdbStorage::isAllocatedId);
  SyncGroupId::postUpgrade(stray, 0);
  EXPECT_NE(storage->checkId(strayId), OdbStorage::isAllocatedId);
  EXPECT_NE(storage->checkId(recordId), OdbStorage::isAllocatedId);
  SyncGroupId::postUpgrade(kept, 0);
  EXPECT_EQ(object<SyncGroupId>(kept->getId()), kept);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

TEST_F(Sessions, UpgradedObjectsGetTheCurrentStamp) {
  SyncGroupId* g = newGroup();
  Item* item = addItems(g, 1, 5)[0];
  manager().newTimeStamp();
  manager().newTimeStamp();
  // After all the object's upgrade hooks ran.
  item->afterUpgrade();
  EXPECT_EQ(lastModifiedOf(item).value(), 6u);
  EXPECT_EQ(recordOf(g)->newestTimeStamp().value(), 6u);
  EXPECT_TRUE(recordOf(g)->checkIntegrity());
}

// Another connection's thread has a context of its own, emptied by its own
// rollback.
TEST_F(Sessions, EachThreadRecordsItsOwnChangedGroups) {
  SyncGroupId* g1 = newGroup();
  SyncGroupId* g2 = newGroup();
  ASSERT_EQ(storage->commit(), 1);
  SyncSessionContext* mine = manager().sessionContext();
  EXPECT_TRUE(mine->modifiedGroups.empty());

  std::size_t seen = 0, afterRollback = 99;
  bool distinct = false;
  std::thread other([&] {
    ASSERT_TRUE(storage->login());
    manager().attachSessionContext();
    storage->beginTransaction();
    new (storage.get()) Item(g2->getId());
    distinct = manager().sessionContext() != mine;
    seen = manager().sessionContext()->modifiedGroups.size();
    storage->rollback();
    afterRollback = manager().sessionContext()->modifiedGroups.size();
    manager().detachSessionContext();
    storage->logout();
  });
  other.join();
  EXPECT_TRUE(distinct);
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(afterRollback, 0u);
  EXPECT_EQ(manager().sessionContext(), mine);
  storage->beginTransaction();
  addItems(g1, 1, 6);
  EXPECT_EQ(mine->modifiedGroups.size(), 1u);
  manager().checkModifiedGroupsIntegrity();
  ASSERT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

}  // namespace
}  // namespace ServerGroupsTest

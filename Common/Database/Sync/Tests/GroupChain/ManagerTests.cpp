// The client manager and its bridge: wiring once, the legacy-cache request
// and the server-objects-upgraded notice with the refresh it triggers.
#include <gtest/gtest.h>

#include <string>

#include "../Support/SyncTestSupport.h"

using namespace SyncTest;

namespace {

class LegacyAnswer : public SyncClientManager::GetLegacyClientCacheHandler {
public:
  OdbObject* getLegacyClientCache() override {
    ++asked;
    return answer;
  }
  OdbObject* answer = nullptr;
  int asked = 0;
};

class UpgradeListener : public SyncClientManager::ServerObjectsUpgradedHandler {
public:
  void onServerObjectsUpgraded() override {
    ++calls;
    if (leave) SyncClientManager::instance().serverObjectsUpgradedEvent().detach(this);
    if (refuse) throw Vexil::Exceptions::UserException("");
  }
  int calls = 0;
  bool leave = false;
  bool refuse = false;
};

using Managers = SyncStorageTest;

TEST_F(Managers, TheBridgeIsWiredOnce) {
  closeStore();
  openStore();
  EXPECT_TRUE(SyncClientManager::instance().wired());
  EXPECT_EQ(SyncClientTransactMngr::instance().serverObjectsUpgradedEvent().handlerCount(), 1u);
  EXPECT_EQ(SyncClientGroupMngr::instance().getLegacyClientCacheEvent().handler(), &EventHandler::instance());
  // Without an application handler nobody has a legacy cache.
  EXPECT_EQ(EventHandler::instance().getLegacyClientCache(), nullptr);
}

// The notice goes to every listener, also when one leaves during the call,
// then the data is refreshed in a transaction of its own and the flag
// cleared, so the next start does not repeat it.
TEST_F(Managers, UpgradedObjectsAreAnnouncedAndRefreshedOnce) {
  storage->beginTransaction();
  cache()->setObjectsUpgraded(true);
  storage->commit();
  UpgradeListener leaving, staying;
  leaving.leave = true;
  auto& event = SyncClientManager::instance().serverObjectsUpgradedEvent();
  event.attach(&leaving);
  event.attach(&staying);

  SyncClientTransactMngr::instance().init(storage.get(), &server);
  EXPECT_EQ(leaving.calls, 1);
  EXPECT_EQ(staying.calls, 1);
  EXPECT_EQ(server.fetches, 1);
  EXPECT_FALSE(cache()->objectsUpgraded());

  SyncClientTransactMngr::instance().init(storage.get(), &server);
  EXPECT_EQ(staying.calls, 1);
  EXPECT_EQ(server.fetches, 1);
  event.detach(&staying);
}

TEST_F(Managers, ARefusedUpgradeNoticeSkipsTheRefresh) {
  storage->beginTransaction();
  cache()->setObjectsUpgraded(true);
  storage->commit();
  UpgradeListener refusing;
  refusing.refuse = true;
  SyncClientManager::instance().serverObjectsUpgradedEvent().attach(&refusing);
  EXPECT_THROW(SyncClientTransactMngr::instance().init(storage.get(), &server), Vexil::Exceptions::UserException);
  EXPECT_EQ(server.fetches, 0);
  EXPECT_TRUE(cache()->objectsUpgraded());
  SyncClientManager::instance().serverObjectsUpgradedEvent().detach(&refusing);
}

// Before the post-upgrade hooks of an old database run, its cache is found
// under the named root, else taken from the application, else made anew.
TEST_F(Managers, LegacyCacheIsAdoptedWhenTheApplicationHasOne) {
  LegacyAnswer legacy;
  SyncClientManager::instance().getLegacyClientCacheEvent().setHandler(&legacy);
  SyncClientGroupMngr& groups = SyncClientGroupMngr::instance();
  storage->beginTransaction();
  auto* old = new (storage.get()) ClientCache;
  old->setTimeStamp(SyncTimeStamp::of(77));
  auto* appRoot = new (storage.get()) Thing;
  storage->setRoot(appRoot);
  const std::uint32_t current = cache()->getId();

  // The named root is there: nobody is asked.
  groups.onOdbSysEvent(storage.get(), Vexil::Odb::ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr);
  EXPECT_EQ(legacy.asked, 0);
  EXPECT_EQ(cache()->getId(), current);

  storage->setNamedRoot(SYNC_NAMED_ROOT, nullptr);
  legacy.answer = old;
  groups.onOdbSysEvent(storage.get(), Vexil::Odb::ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr);
  EXPECT_EQ(legacy.asked, 1);
  EXPECT_EQ(cache(), old);
  EXPECT_EQ(storage->getNamedRoot(SYNC_NAMED_ROOT), old);
  EXPECT_EQ(cache()->timeStamp().value(), 77u);

  // An answer of another class: a new cache.
  storage->setNamedRoot(SYNC_NAMED_ROOT, nullptr);
  legacy.answer = appRoot;
  groups.onOdbSysEvent(storage.get(), Vexil::Odb::ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr);
  EXPECT_NE(cache(), old);
  EXPECT_EQ(cache()->getClass(), &ClientCache::classDescriptor);
  EXPECT_EQ(cache()->timeStamp().value(), 4u);
  storage->rollback();
  groups.onOdbSysEvent(storage.get(), Vexil::Odb::ODB_SEV_STORAGE_OPENED, 0, nullptr);
  SyncClientManager::instance().getLegacyClientCacheEvent().setHandler(nullptr);
}

TEST_F(Managers, CurrentAccountAndRestorePoint) {
  SyncClientManager::instance().setCurrentAccountId(0x08000555);
  EXPECT_EQ(SyncClientManager::instance().currentAccountId(), 0x08000555u);
  const Vexil::Platforms::Guid uuid{1, 2, 3, {4}};
  SyncClientTransactMngr::instance().markInitialRestoreUuid(uuid);
  EXPECT_EQ(SyncClientManager::instance().getRestorePointUuid(), uuid);
  // Only recorded: nothing dropped, no event.
  EXPECT_TRUE(recorder.syncEvents.empty());
}

}  // namespace

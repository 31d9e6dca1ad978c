// Shared pieces of the server group tests: a synchronised test class and a
// master storage of the server build bound to the synchronisation manager,
// with the opener's session context attached and a transaction open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_SyncServerMngr.h"
#include "Tests/Support/TempDir.h"

namespace ServerGroupsTest {

using namespace Vexil::Sync;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;

#pragma pack(push, 1)
class Item : public SyncObject {
  ODB_DECLARE_CLASS(Item)

public:
  Item() = default;
  explicit Item(std::uint32_t group) : SyncObject(group) {}
  explicit Item(OdbVtblTag tag) : SyncObject(tag) {}
  std::uint32_t fValue = 0;
};
#pragma pack(pop)

inline SyncTimeStamp stampOf(std::uint64_t v) { return SyncTimeStamp::of(v); }

class ServerGroupsFixture : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    openStore();
  }
  void TearDown() override { closeStore(); }

  static SyncServerManager& manager() { return SyncServerManager::instance(); }

  void openStore() {
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), 20000000, false, 8);
    manager().init(storage.get());
    ASSERT_TRUE(storage->open());
    manager().attachSessionContext();
    storage->beginTransaction();
  }
  void closeStore() {
    if (!storage) return;
    // A commit ends the transaction; a rollback outside one is refused.
    if (storage->isInTransaction()) storage->rollback();
    manager().detachSessionContext();
    storage->close();
    manager().shutdown();
    storage.reset();
  }
  void commitAndReopen() {
    ASSERT_EQ(storage->commit(), 1);
    closeStore();
    openStore();
  }

  SyncGroupId* newGroup() { return new (storage.get()) SyncGroupId; }
  ObjectGroup* recordOf(const SyncGroupId* group) {
    return dynamic_cast<ObjectGroup*>(storage->findObject(group->groupTail().objectGroupId));
  }
  template <class T = SyncObject>
  T* object(std::uint32_t id) {
    return dynamic_cast<T*>(storage->findObject(id));
  }

  // n new items of the group, chained by the manager with one stamp.
  std::vector<Item*> addItems(SyncGroupId* group, std::uint32_t n, std::uint64_t stamp) {
    std::vector<Item*> items;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < n; ++i) {
      auto* item = new (storage.get()) Item;
      item->storeGroupId(group->getId());
      items.push_back(item);
      ids.push_back(item->getId());
    }
    manager().addObjectsToGroups(ids.data(), n, stampOf(stamp));
    return items;
  }

  static std::vector<std::uint32_t> bucketCounts(const ObjectGroup* record) {
    std::vector<std::uint32_t> counts;
    for (std::uint32_t i = 0; i < record->bucketCount(); ++i) counts.push_back(record->bucket(i).count);
    return counts;
  }
  static std::vector<std::uint64_t> bucketStamps(const ObjectGroup* record) {
    std::vector<std::uint64_t> stamps;
    for (std::uint32_t i = 0; i < record->bucketCount(); ++i) stamps.push_back(record->bucket(i).timeStamp.value());
    return stamps;
  }
  // The chain from its head, through prev links from the newest object.
  std::vector<std::uint32_t> chain(const ObjectGroup* record) {
    std::vector<std::uint32_t> ids;
    if (!record->bucketCount()) return ids;
    for (std::uint32_t id = record->bucket(record->bucketCount() - 1).last; id && ids.size() < 10000;
         id = object(id)->getPrevSyncId())
      ids.insert(ids.begin(), id);
    return ids;
  }
  static std::vector<std::uint32_t> idsOf(const std::vector<Item*>& items) {
    std::vector<std::uint32_t> ids;
    for (Item* item : items) ids.push_back(item->getId());
    return ids;
  }

  Vexil::Testing::TempDir dir{"syncsrv"};
  std::unique_ptr<OdbStorage> storage;
};

}  // namespace ServerGroupsTest

// Group chains of the server: buckets as objects join, finding the first
// object of a stamp, balancing on removal, the manager's runs of an
// incoming transaction and the walk over changed objects.
#include <algorithm>
#include <cstdio>

#include "ServerGroupsSupport.h"
#include "_OdbGroupCommit.h"
#include "_OdbStorageImp.h"
#include "Tests/Support/CapturingTracer.h"

namespace ServerGroupsTest {
// Item is registered under a name that differs from its C++ name, with SyncObject as parent, so
// the tests can chain plain objects that are not groups.
ODB_REGISTER_CLASS_NAMED(Item, "SyncServerTestItem", "SyncObject", 1)

namespace {

class Chains : public ServerGroupsFixture {};

// The cases hold the descriptors by reference, so the registered ones themselves are checked. No
// store is needed, hence TEST and not TEST_F.
TEST(Registrations, ServerRecordsKeepTheirNamesVersionsAndSizes) {
  const struct {
    const Vexil::Odb::OdbClassDescriptor& d;
    const char* name;
    std::uint32_t size;
  } cases[] = {
      {ObjectGroup::classDescriptor, "ObjectGroup", 32},
      {SyncServerTimeStampData::classDescriptor, "SyncServerTimeStampData", 20},
      {SyncServerDataRoot::classDescriptor, "SyncServerDataRoot", 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.d.name, c.name);
    EXPECT_STREQ(c.d.parentName, "OdbObject");
    EXPECT_EQ(c.d.classVersion, 0u);
    EXPECT_EQ(c.d.size, c.size);
    EXPECT_EQ(c.d.postUpgradeOrder, 100);
  }
}

// The group object joins its own chain at FIRST when it is made.
TEST_F(Chains, ANewGroupHoldsItsGroupObject) {
  // No item is added here: the count of 1 and the stamp 4 come from the group object alone. The
  // other tests build on this, so a chain of n added items has n + 1 members.
  SyncGroupId* g = newGroup();
  ObjectGroup* record = recordOf(g);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->groupId(), g->getId());
  EXPECT_EQ(g->groupId(), g->getId());
  EXPECT_EQ(bucketCounts(record), std::vector<std::uint32_t>{1});
  EXPECT_EQ(lastModifiedOf(g).value(), 4u);
  EXPECT_TRUE(record->checkIntegrity());
}

// One row of the bucket test: the runs to add and the bucket counts and stamps they must lead to.
// The counts include the group object, so seven single items give {8}.
struct AddCase {
  const char* name;
  // Runs added after the group object (stamp 4): {stamp, objects}.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> runs;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint64_t> stamps;
};

// A run joins the last bucket while that holds fewer than nine objects, or when its stamp equals
// the bucket's; otherwise it opens a new one. A bucket carries the newest stamp in it. In the last
// case 1 + 20 objects make 21 under stamp 5, the 3 of stamp 6 open a bucket, the 9 of the same
// stamp raise it to 12, and stamp 7 opens the third.
TEST_F(Chains, BucketsFillToNineAndEqualStampsAlwaysJoin) {
  const AddCase cases[] = {
      {"eight objects share a bucket", {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}, {8}, {11}},
      {"the ninth joins a last bucket of eight",
       {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}},
       {9},
       {12}},
      {"the tenth with a newer stamp opens a bucket",
       {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}},
       {9, 1},
       {12, 13}},
      {"the same stamp joins a full bucket", {{5, 8}, {5, 1}, {5, 4}}, {14}, {5}},
      {"a run is placed as one object", {{5, 20}, {6, 3}, {6, 9}, {7, 2}}, {21, 12, 2}, {5, 6, 7}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    SyncGroupId* g = newGroup();
    // The chain must keep the order of joining across buckets, with the group object at its head,
    // so the ids are collected as the runs are added.
    std::vector<std::uint32_t> expected{g->getId()};
    for (auto [stamp, n] : c.runs)
      for (Item* item : addItems(g, n, stamp)) expected.push_back(item->getId());
    ObjectGroup* record = recordOf(g);
    EXPECT_EQ(bucketCounts(record), c.counts);
    EXPECT_EQ(bucketStamps(record), c.stamps);
    EXPECT_EQ(chain(record), expected);
    EXPECT_EQ(record->getTotalCount(), expected.size());
    EXPECT_TRUE(record->checkIntegrity());
  }
}

// The answer is the first object at or above the stamp asked for, so 0, which no object carries,
// gives the group object, and 10, above the newest stamp 9, gives null.
TEST_F(Chains, FindFirstObjectAnswersTheFirstObjectOfAStamp) {
  SyncGroupId* g = newGroup();
  // Bucket 0: the group (4), 5, 6, 6, 7; bucket 1 (after nine): 9, 9.
  std::vector<Item*> items;
  // With the group object these are 1 + 1 + 2 + 1 + 4 = 9 objects, the four of stamp 8 included,
  // which fills bucket 0. The two of stamp 9 therefore open bucket 1, and the search has to choose
  // between buckets as well as within one.
  for (auto [stamp, n] : std::vector<std::pair<std::uint64_t, std::uint32_t>>{{5, 1}, {6, 2}, {7, 1}, {8, 4}})
    for (Item* item : addItems(g, n, stamp)) items.push_back(item);
  for (Item* item : addItems(g, 2, 9)) items.push_back(item);
  ObjectGroup* record = recordOf(g);
  ASSERT_EQ(bucketCounts(record), (std::vector<std::uint32_t>{9, 2}));
  const struct {
    std::uint64_t stamp;
    std::uint32_t expected;
  } cases[] = {
      {0, g->getId()},           {4, g->getId()},          {5, items[0]->getId()},
      {6, items[1]->getId()},    {7, items[3]->getId()},   {8, items[4]->getId()},
      {9, items[8]->getId()},    {10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    SyncObject* first = record->findFirstObject(stampOf(c.stamp));
    EXPECT_EQ(first ? first->getId() : 0u, c.expected);
  }
  EXPECT_EQ(manager().groupTimeStamp(g).value(), 9u);
  // A record without members finds nothing.
  auto* empty = new (storage.get()) ObjectGroup(g->getId());
  // Without members the search gives null, while the newest stamp falls back to 4, the stamp at
  // which a new group object joins.
  EXPECT_EQ(empty->findFirstObject(stampOf(4)), nullptr);
  EXPECT_EQ(empty->newestTimeStamp().value(), 4u);
}

// Removing a single object through the manager also clears its group id, even when the object is
// the group itself. The record stays, with no buckets.
TEST_F(Chains, RemovingTheOnlyObjectEmptiesTheChain) {
  SyncGroupId* g = newGroup();
  ObjectGroup* record = recordOf(g);
  manager().removeObject(g);
  EXPECT_EQ(record->bucketCount(), 0u);
  EXPECT_EQ(record->getTotalCount(), 0u);
  EXPECT_EQ(g->groupId(), 0u);
  // Never stamped: in no chain, the group id stays.
  auto* item = new (storage.get()) Item;
  // storeGroupId only sets the id and chains nothing, so the record has nothing to unlink for this
  // item and must leave the id as it is.
  item->storeGroupId(g->getId());
  record->removeObject(item);
  EXPECT_EQ(item->groupId(), g->getId());
}

// 15 buckets of nine (the group and 134 items, one stamp each); `removed`
// items deleted from the first buckets, then one item opens bucket 16.
// Deleting one more item balances only while 128 objects remain.
TEST_F(Chains, RemovalBalancesLongChainsOnly) {
  // With 7 removed, the last deletion leaves 128 objects and neighbouring buckets merge in pairs:
  // 8+8, 8+8, 8+8, 8+9, 8+9, 9+9, 9+9 and 9+1 give the eight counts. With 8 removed it leaves 127,
  // and the sixteen buckets stay as they are.
  const struct {
    int removedBefore;
    std::vector<std::uint32_t> counts;
  } cases[] = {
      {7, {16, 16, 16, 17, 17, 18, 18, 10}},
      {8, {8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removedBefore);
    SyncGroupId* g = newGroup();
    std::vector<Item*> items;
    // A stamp of its own for each item keeps equal stamps from swelling a bucket: the last bucket
    // takes objects up to nine, then the next stamp opens another. The group object and 134 items
    // make 135 = 15 * 9.
    for (std::uint64_t stamp = 5; stamp < 5 + 134; ++stamp) items.push_back(addItems(g, 1, stamp)[0]);
    ObjectGroup* record = recordOf(g);
    ASSERT_EQ(record->bucketCount(), 15u);
    // Item 1 lies in bucket 0, items 9k+1 in bucket k.
    for (int k = 0; k < c.removedBefore; ++k) delete items[std::size_t(k == 0 ? 1 : 9 * k + 1)];
    // The count is still 15 although at least 127 objects remain, 128 in the first case: these
    // deletions must not balance, or the layout the last one meets would be different.
    ASSERT_EQ(record->bucketCount(), 15u);
    // The last bucket was left untouched and holds nine, so the newer stamp 200 opens bucket 16.
    // The total is 135 - removed + 1, which is the 136 - removed checked below.
    addItems(g, 1, 200);
    ASSERT_EQ(record->bucketCount(), 16u);
    ASSERT_EQ(record->getTotalCount(), std::uint32_t(136 - c.removedBefore));
    // Item 73 is at chain position 74, as the group object comes first, and so lies in bucket 8,
    // from which nothing has been deleted yet.
    delete items[9 * 8 + 1];
    EXPECT_EQ(bucketCounts(record), c.counts);
    EXPECT_TRUE(record->checkIntegrity());
  }
}

// The manager has to find runs whatever the order of the ids, take each out in one step, and later
// chain the same objects again under one new stamp.
TEST_F(Chains, NeighboursChangedTogetherLeaveAsOneRun) {
  Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"}, 2);
  SyncGroupId* g = newGroup();
  std::vector<Item*> items;
  for (std::uint64_t stamp = 5; stamp < 10; ++stamp) items.push_back(addItems(g, 1, stamp)[0]);
  ObjectGroup* record = recordOf(g);
  // Neighbours b, c (given out of order), a new object's id, and d apart.
  const std::uint32_t ids[] = {items[2]->getId(), 0x0FFFFFF0u, items[1]->getId(), items[4]->getId()};
  manager().removeObjectsFromGroups(ids, 4);
  // Six objects less the run of two leave four. That the trace says 4 and not 3 shows that the run
  // went out before the single object.
  EXPECT_TRUE(tracer.has("Removed 2 objects from group " + [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(g->getId()));
    return std::string(text);
  }() + ", left 4 objects "));
  EXPECT_EQ(chain(record), (std::vector<std::uint32_t>{g->getId(), items[0]->getId(), items[3]->getId()}));
  // A run keeps the group id; a single object leaves its group.
  EXPECT_EQ(items[1]->groupId(), g->getId());
  EXPECT_EQ(items[2]->groupId(), g->getId());
  EXPECT_EQ(items[4]->groupId(), 0u);
  EXPECT_TRUE(record->checkIntegrity());
  // The set holds the id of the group's record, not that of the group object.
  EXPECT_EQ(manager().sessionContext()->modifiedGroups, (std::set<std::uint32_t>{record->getId()}));

  // The received images come back: one stamp, ascending ids per group.
  items[4]->storeGroupId(g->getId());
  const std::uint32_t back[] = {items[4]->getId(), items[2]->getId(), items[1]->getId()};
  // The ids are given in descending order but chained in ascending order. Three members and a run
  // of three fit one bucket, which takes the stamp 20.
  manager().addObjectsToGroups(back, 3, stampOf(20));
  EXPECT_EQ(chain(record), (std::vector<std::uint32_t>{g->getId(), items[0]->getId(), items[3]->getId(),
                                                       items[1]->getId(), items[2]->getId(), items[4]->getId()}));
  for (int i : {1, 2, 4}) EXPECT_EQ(lastModifiedOf(items[std::size_t(i)]).value(), 20u);
  EXPECT_EQ(bucketStamps(record), std::vector<std::uint64_t>{20});
  EXPECT_TRUE(record->checkIntegrity());
}

// Ids of two groups come mixed and in descending order, since each is inserted at the front. Each
// chain must receive just its own objects, in ascending order.
TEST_F(Chains, ObjectsOfSeveralGroupsAreChainedPerGroup) {
  SyncGroupId* g1 = newGroup();
  SyncGroupId* g2 = newGroup();
  std::vector<std::uint32_t> ids;
  std::vector<Item*> items;
  for (int i = 0; i < 6; ++i) {
    auto* item = new (storage.get()) Item;
    item->storeGroupId((i % 2 ? g2 : g1)->getId());
    items.push_back(item);
    ids.insert(ids.begin(), item->getId());
  }
  manager().addObjectsToGroups(ids.data(), std::uint32_t(ids.size()), stampOf(7));
  EXPECT_EQ(chain(recordOf(g1)),
            (std::vector<std::uint32_t>{g1->getId(), items[0]->getId(), items[2]->getId(), items[4]->getId()}));
  EXPECT_EQ(chain(recordOf(g2)),
            (std::vector<std::uint32_t>{g2->getId(), items[1]->getId(), items[3]->getId(), items[5]->getId()}));
}

TEST_F(Chains, AnObjectOnlyReadLockedCannotBeReceived) {
  SyncGroupId* g = newGroup();
  Item* item = addItems(g, 1, 5)[0];
  const std::uint32_t id = item->getId();
  // Committing and starting again gets rid of the locks from making the item, so that getObject
  // leaves it with a mere read lock, state 3.
  ASSERT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  ASSERT_NE(storage->getObject(id), nullptr);
  ASSERT_EQ(storage->getLockState(id), 3);
  EXPECT_THROW(manager().removeObjectsFromGroups(&id, 1), Vexil::Debug::ExAssertFailed);
}

TEST_F(Chains, SetGroupIdMovesAnObjectWithTheCurrentStamp) {
  SyncGroupId* g1 = newGroup();
  SyncGroupId* g2 = newGroup();
  // This raises the current stamp from 4 to 5, so the item's stamp can be told from that of the
  // group objects.
  manager().newTimeStamp();
  auto* item = new (storage.get()) Item(g1->getId());
  EXPECT_EQ(lastModifiedOf(item).value(), 5u);
  EXPECT_EQ(chain(recordOf(g1)), (std::vector<std::uint32_t>{g1->getId(), item->getId()}));
  item->setGroupId(g2->getId());
  EXPECT_EQ(chain(recordOf(g1)), std::vector<std::uint32_t>{g1->getId()});
  EXPECT_EQ(chain(recordOf(g2)), (std::vector<std::uint32_t>{g2->getId(), item->getId()}));
  delete item;
  EXPECT_EQ(recordOf(g2)->getTotalCount(), 1u);
  // A group deleted without members takes its record along.
  const std::uint32_t recordId = g2->groupTail().objectGroupId;
  delete g2;
  EXPECT_NE(storage->checkId(recordId), OdbStorage::isAllocatedId);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

// Two groups whose stamps overlap: x has 10, 11 and 12 in g1, y has 11 and 13 in g2, and both
// group objects have 4. A walk from 11 thus starts inside g1 and takes all items of g2.
class ChangedObjects : public ServerGroupsFixture {
protected:
  void SetUp() override {
    ServerGroupsFixture::SetUp();
    g1 = newGroup();
    g2 = newGroup();
    for (std::uint64_t stamp : {10, 11, 12}) x.push_back(addItems(g1, 1, stamp)[0]);
    for (std::uint64_t stamp : {11, 13}) y.push_back(addItems(g2, 1, stamp)[0]);
  }
  // Runs a whole walk and returns the ids in the order met. `full` is the id of a group to walk
  // from its start whatever the stamp, or 0 for none; `skip` may be null. The iterator must report
  // its end once null is returned.
  std::vector<std::uint32_t> walk(std::vector<SyncGroupId*> groups, std::uint64_t stamp, std::uint32_t full,
                                  const SyncTimeStampSet* skip) {
    ChangedObjectsIterator it;
    std::vector<std::uint32_t> ids;
    for (SyncObject* o = manager().firstChangedObject(it, groups.data(), std::int32_t(groups.size()), stampOf(stamp),
                                                      nullptr, full, skip);
         o; o = manager().nextChangedObject(it))
      ids.push_back(o->getId());
    EXPECT_TRUE(it.ended);
    return ids;
  }
  SyncGroupId* g1 = nullptr;
  SyncGroupId* g2 = nullptr;
  std::vector<Item*> x, y;
};

// Skipped stamps are left out of the full group too: from 13 with g1 full, x[2] of stamp 12 is
// missing although x[0] and x[1] are there. Null entries in the group list are passed over.
TEST_F(ChangedObjects, WalksGroupsInOrderAndPassesOverSkippedStamps) {
  const SyncTimeStampSet skip12{stampOf(12)};
  const SyncTimeStampSet skip11{stampOf(11)};
  EXPECT_EQ(walk({g1, g2}, 11, 0, nullptr), (std::vector<std::uint32_t>{x[1]->getId(), x[2]->getId(),
                                                                         y[0]->getId(), y[1]->getId()}));
  EXPECT_EQ(walk({g1, g2}, 11, 0, &skip12),
            (std::vector<std::uint32_t>{x[1]->getId(), y[0]->getId(), y[1]->getId()}));
  EXPECT_EQ(walk({g1, g2}, 11, 0, &skip11), (std::vector<std::uint32_t>{x[2]->getId(), y[1]->getId()}));
  // The full group from FIRST, the others from the client's stamp.
  EXPECT_EQ(walk({g1, g2}, 13, g1->getId(), &skip12),
            (std::vector<std::uint32_t>{g1->getId(), x[0]->getId(), x[1]->getId(), y[1]->getId()}));
  EXPECT_EQ(walk({nullptr, g2, nullptr}, 4, 0, nullptr),
            (std::vector<std::uint32_t>{g2->getId(), y[0]->getId(), y[1]->getId()}));
  EXPECT_TRUE(walk({g1, g2}, 14, 0, nullptr).empty());
}

// Readers leave no locks behind them but on what the walk stands on: the
// object below the stamp goes at once, passed objects as the walk moves on,
// a group object when its group is done.
TEST_F(ChangedObjects, TheWalkGivesBackTheReadLocksItPasses) {
  // A fresh transaction starts without the locks the setup took, so the states below come from the
  // search and the walk.
  ASSERT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  constexpr int kNone = 2, kRead = 3;
  SyncObject* first = recordOf(g1)->findFirstObject(stampOf(11));
  ASSERT_EQ(first, x[1]);
  EXPECT_EQ(storage->getLockState(x[0]->getId()), kNone);
  EXPECT_EQ(storage->getLockState(x[2]->getId()), kRead);
  // The search leaves its result and the newer x[2] read-locked. Both are unlocked by hand, so
  // that the walk's own locks are what the later checks see.
  storage->unlock(x[1]->getId());
  storage->unlock(x[2]->getId());

  // The handler reads the groups it walks.
  std::vector<SyncGroupId*> groups{object<SyncGroupId>(g1->getId()), object<SyncGroupId>(g2->getId())};
  storage->getObject(g1->getId());
  storage->getObject(g2->getId());
  ChangedObjectsIterator it;
  SyncObject* o = manager().firstChangedObject(it, groups.data(), 2, stampOf(11), nullptr, 0);
  ASSERT_EQ(o, x[1]);
  EXPECT_EQ(storage->getLockState(x[1]->getId()), kRead);
  o = manager().nextChangedObject(it);
  ASSERT_EQ(o, x[2]);
  EXPECT_EQ(storage->getLockState(x[1]->getId()), kNone);
  o = manager().nextChangedObject(it);
  ASSERT_EQ(o, y[0]);
  EXPECT_EQ(storage->getLockState(x[2]->getId()), kNone);
  // The record of g2 is already unlocked while the walk still stands on y[0], a member of that
  // group.
  EXPECT_EQ(storage->getLockState(g2->groupTail().objectGroupId), kNone);
  while (manager().nextChangedObject(it)) {
  }
  for (Item* item : y) EXPECT_EQ(storage->getLockState(item->getId()), kNone);
  EXPECT_EQ(storage->getLockState(g1->getId()), kNone);
  EXPECT_EQ(storage->getLockState(g2->getId()), kNone);
}

// The iterator is given a value beforehand to show that a call without groups returns null before
// it resets anything.
TEST_F(ChangedObjects, NoGroupsLeavesTheIteratorAlone) {
  ChangedObjectsIterator it;
  it.index = 5;
  EXPECT_EQ(manager().firstChangedObject(it, nullptr, 0, stampOf(4), nullptr, 0), nullptr);
  EXPECT_EQ(it.index, 5);
}

TEST_F(ChangedObjects, ChangedForAClientMeansAtOrAboveItsStampAndNotItsOwn) {
  SyncSessionContext* context = manager().sessionContext();
  ASSERT_NE(context, nullptr);
  const SyncTimeStampSet skip{stampOf(12)};
  context->clientTimeStamp = stampOf(11);
  // The context takes a pointer to this local set, not a copy, so the pointer must be cleared
  // before the test ends.
  context->skipTimeStamps = &skip;
  EXPECT_FALSE(context->isChangedForClient(stampOf(10)));
  EXPECT_TRUE(context->isChangedForClient(stampOf(11)));
  EXPECT_FALSE(context->isChangedForClient(stampOf(12)));
  EXPECT_TRUE(context->isChangedForClient(stampOf(13)));
  context->skipTimeStamps = nullptr;
  EXPECT_TRUE(context->isChangedForClient(stampOf(12)));
}

// Adding one to 0xFFFFFFFF gives 0x100000000: the low word wraps to 0 and the high word becomes 1.
TEST(Stamps, CounterCarriesIntoTheHighWord) {
  SyncTimeStamp s = SyncTimeStamp::of(0xFFFFFFFFull);
  EXPECT_EQ(s.high, 0u);
  s = SyncTimeStamp::of(s.value() + 1);
  EXPECT_EQ(s.low, 0u);
  EXPECT_EQ(s.high, 1u);
}

TEST_F(Chains, StampsPersistAndOnlyGrow) {
  EXPECT_EQ(manager().currentTimeStamp().value(), 4u);
  EXPECT_EQ(manager().newTimeStamp().value(), 5u);
  EXPECT_EQ(manager().newTimeStamp().value(), 6u);
  commitAndReopen();
  // The next run starts at or above every stamp the last one gave.
  const std::uint64_t reopened = manager().currentTimeStamp().value();
  EXPECT_GE(reopened, 6u);
  EXPECT_EQ(manager().newTimeStamp().value(), reopened + 1);
  // A rolled-back transaction does not give its stamp again.
  EXPECT_EQ(manager().newTimeStamp().value(), reopened + 2);
  // Rollback undoes the transaction but not the counter: the current stamp stays at reopened + 2
  // and the next is reopened + 3.
  EXPECT_TRUE(storage->rollback());
  storage->beginTransaction();
  EXPECT_EQ(manager().currentTimeStamp().value(), reopened + 2);
  EXPECT_EQ(manager().newTimeStamp().value(), reopened + 3);
  EXPECT_TRUE(manager().restorePointId().isNull());
  const auto point = Vexil::Platforms::Guid::generate();
  manager().markDatabaseRestored(point);
  commitAndReopen();
  EXPECT_TRUE(manager().restorePointId() == point);
}

// Stamps given and told in a run whose transactions all rolled back: the
// next run never gives them again, and the reserve is raised durably once,
// not at every stamp.
TEST_F(Chains, StampsOfARunThatCommittedNothingAreNeverGivenAgain) {
  commitAndReopen();
  const std::uint64_t first = manager().newTimeStamp().value();
  const std::uint64_t told = manager().answerTimeStamp().value();
  EXPECT_EQ(told, first + 1);
  // The rollback and the close without a commit leave the durable reserve as the one thing from
  // which the next run can know how far the stamps went.
  EXPECT_TRUE(storage->rollback());
  closeStore();
  openStore();
  EXPECT_GE(manager().newTimeStamp().value(), told);
  // Many stamps of one run: each reserve comes with one durable write.
  storage->rollback();
  Vexil::Odb::OdbStorage& store = *storage;
  const auto writesBefore = store.imp()->groupCommit().writesDone();
  // Here the stamps are taken after a rollback, with no transaction open. Three reserves' worth of
  // stamps may cost at most three writes, where a write for each stamp would cost 3 *
  // kStampsReserved.
  for (std::uint64_t i = 0; i < 3 * SyncServerManager::kStampsReserved; ++i) manager().newTimeStamp();
  EXPECT_LE(store.imp()->groupCommit().writesDone() - writesBefore, 3u);
  storage->beginTransaction();
}

}  // namespace
}  // namespace ServerGroupsTest

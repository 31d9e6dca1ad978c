// The storage's collection and the groups: a collected member leaves its
// chain (so no fetch from an old stamp names it), the record of a live group
// stays, and a group nothing reaches goes with its record and members.
#include "ServerGroupsSupport.h"

namespace ServerGroupsTest {
namespace {

class Collection : public ServerGroupsFixture {};

TEST_F(Collection, ACollectedMemberLeavesItsChainAndTheLiveGroupKeepsItsRecord) {
  SyncGroupId* group = newGroup();
  const std::vector<Item*> items = addItems(group, 3, 10);
  storage->setNamedRoot("FIRST", items[0]);
  storage->setNamedRoot("LAST", items[2]);
  const std::uint32_t groupId = group->getId();
  const std::uint32_t recordId = group->groupTail().objectGroupId;
  const std::vector<std::uint32_t> ids = idsOf(items);
  ASSERT_EQ(storage->commit(), 1);

  storage->GC();
  storage->beginTransaction();
  EXPECT_EQ(storage->checkId(ids[1]), OdbStorage::isDeletedId);
  ASSERT_NE(object(groupId), nullptr);
  ObjectGroup* record = recordOf(object<SyncGroupId>(groupId));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getId(), recordId);
  EXPECT_EQ(chain(record), (std::vector<std::uint32_t>{groupId, ids[0], ids[2]}));
  EXPECT_EQ(record->getTotalCount(), 3u);
  EXPECT_TRUE(record->checkIntegrity());

  // What a client fetching the group from its first stamp receives.
  ChangedObjectsIterator iterator;
  SyncGroupId* groups[] = {object<SyncGroupId>(groupId)};
  std::vector<std::uint32_t> fetched;
  for (SyncObject* o = manager().firstChangedObject(iterator, groups, 1, ServerStamp::first(), nullptr, 0); o;
       o = manager().nextChangedObject(iterator))
    fetched.push_back(o->getId());
  EXPECT_EQ(fetched, (std::vector<std::uint32_t>{groupId, ids[0], ids[2]}));
}

TEST_F(Collection, AGroupNothingReachesGoesWithItsRecordAndMembers) {
  SyncGroupId* group = newGroup();
  const std::vector<std::uint32_t> ids = idsOf(addItems(group, 2, 10));
  const std::uint32_t groupId = group->getId();
  const std::uint32_t recordId = group->groupTail().objectGroupId;
  ASSERT_EQ(storage->commit(), 1);

  storage->GC();
  for (const std::uint32_t id : {groupId, recordId, ids[0], ids[1]})
    EXPECT_EQ(storage->checkId(id), OdbStorage::isDeletedId) << id;
  // The next open checks every chain; a second run finds nothing to do.
  closeStore();
  openStore();
  ASSERT_EQ(storage->commit(), 1);
  storage->GC();
  storage->beginTransaction();
}

}  // namespace
}  // namespace ServerGroupsTest

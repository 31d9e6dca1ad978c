// Group integrity: broken chains found and rebuilt, the fatal object
// without group, the check of a transaction's changed groups, and the
// record a resent group object keeps.
#include <cstdio>
#include <functional>

#include "ServerGroupsSupport.h"
#include "_OdbStorageImp.h"
#include "Tests/Support/CapturingTracer.h"

namespace ServerGroupsTest {
namespace {

// Eight uppercase digits padded with zeros, so 0x123 becomes "00000123". The expected trace texts
// are built from this, so its format has to match the one the checks write.
std::string hex8(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(v));
  return text;
}

// The table-driven tests hand this fixture to their lambdas, so its members are public. The group
// built by makeGroup() stays in the store after a case ends, and the store-wide checks of later
// cases cover it too.
class Integrity : public ServerGroupsFixture {
public:
  // The group object and four items, one stamp each.
  void makeGroup() {
    // Expects items to be empty: items is appended to while expected is assigned anew, so a test
    // that calls this in a loop clears items first. Otherwise items[0] to items[3] would still be
    // the previous group's.
    g = newGroup();
    // Stamps 5, 6, 7 and 8 go to items[0] to items[3], one call for each stamp. The distinct
    // stamps give the chain one definite order, which the broken cases then disturb.
    for (std::uint64_t stamp = 5; stamp < 9; ++stamp) items.push_back(addItems(g, 1, stamp)[0]);
    expected = {g->getId()};
    for (Item* item : items) expected.push_back(item->getId());
  }
  // Gone without its destructor, as a lost write would leave it.
  void freeRaw(OdbObject* o) { storage->imp()->freeObject(o); }
  // Calling rfind with position 0 tests the start of the line alone, not the rest of it. Used for
  // messages whose tail a test does not pin down.
  bool anyLineStartsWith(const Vexil::Testing::RecordingTracer& tracer, const std::string& prefix) {
    for (const auto& line : tracer.lines)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Set by makeGroup(); lambdas read its id for the expected messages.
  SyncGroupId* g = nullptr;
  // In chain order, without the group object. A case that frees or deletes an item leaves a
  // dangling pointer here until the next clear().
  std::vector<Item*> items;
  // Ids of the sound chain, group object first. Being ids and not pointers, they can still be
  // compared after a reopen or a rollback.
  std::vector<std::uint32_t> expected;
  // Noted before a case breaks the group, because the newest member may no longer exist when the
  // message naming it is built.
  std::uint32_t bucketLast = 0;
};

// The first group has its group object and four items, the second its group object alone: 5 + 1 =
// 6 sync objects. A group holding nothing but its own group object counts as empty, and still as
// ok.
TEST_F(Integrity, SoundGroupsPassAndAreCounted) {
  makeGroup();
  newGroup();
  Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
  EXPECT_TRUE(manager().checkGroupsIntegrity(false, false));
  EXPECT_TRUE(tracer.has("SSM: TOTAL: 2 groups (2 - ok!), 6 sync objects (6 -ok.), 1 empty group, errors=0 (0 fatal)"));
}

// Each case goes through the same steps: the record's own check and the store-wide check both
// fail, a store-wide run with the second argument true repairs, and the new chain is compared with
// the members that are left.
TEST_F(Integrity, ABrokenChainIsReportedAndRebuilt) {
  const struct {
    const char* name;
    std::function<void(Integrity&)> breakIt;
    std::function<std::string(Integrity&)> trace;
  } cases[] = {
      {"a prev link skips a member",
       [](Integrity& t) { t.items[2]->setPrevSyncId(t.items[0]->getId()); },
       [](Integrity& t) { return "ObjectGroup::checkIntegrity() error in group " + hex8(t.g->getId()) + " chain "; }},
      {"the last object has a next",
       [](Integrity& t) { t.items[3]->setNextSyncId(t.items[0]->getId()); },
       [](Integrity& t) {
         return "ObjectGroup::checkIntegrity() last object " + hex8(t.items[3]->getId()) + " have next " +
                hex8(t.items[0]->getId());
       }},
      {"the newest member was freed without leaving",
       [](Integrity& t) {
         // Frees the object while its neighbour and the record still name its id. items[3] must
         // not be used from here on.
         t.freeRaw(t.items[3]);
         // The rebuild can chain just what still exists, so four ids are expected instead of five.
         t.expected.pop_back();
       },
       [](Integrity& t) {
         // Uses the noted id, since reading items[3] here would touch freed memory.
         return "ObjectGroup::checkIntegrity() found non SyncObject " + hex8(t.bucketLast) + " in group " +
                hex8(t.g->getId());
       }},
      {"stamps go back along the chain",
       [](Integrity& t) { setLastModified(t.items[2], stampOf(5)); },
       [](Integrity& t) { return "ObjectGroup::checkIntegrity() error in group " + hex8(t.g->getId()) + " chain "; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    items.clear();
    makeGroup();
    ObjectGroup* record = recordOf(g);
    ASSERT_TRUE(record->checkIntegrity());
    // The end of the last bucket is the newest member, here items[3]. It has to be read before
    // breakIt runs.
    bucketLast = record->bucket(record->bucketCount() - 1).last;
    c.breakIt(*this);
    {
      Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
      EXPECT_FALSE(record->checkIntegrity());
      EXPECT_TRUE(tracer.has(c.trace(*this)));
      EXPECT_FALSE(manager().checkGroupsIntegrity(false, false));
      EXPECT_TRUE(anyLineStartsWith(tracer, "SSM::checkGroupsIntegrity() ERROR - "));
    }
    // Read now because the repair replaces the record, after which the pointer is no longer
    // usable.
    const std::uint32_t oldRecord = record->getId();
    {
      // A fresh tracer, so the lines found below come from the repair and not from the failed
      // checks above.
      Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
      EXPECT_TRUE(manager().checkGroupsIntegrity(false, true));
      EXPECT_TRUE(tracer.has("SSM: Incorrect group " + hex8(g->getId())));
      // The number counts the group object too: 5 normally, 4 after the case that frees the newest
      // member.
      EXPECT_TRUE(tracer.has("SSM: Adding " + std::to_string(expected.size()) + " objects to group =" +
                             hex8(g->getId())));
    }
    EXPECT_NE(storage->checkId(oldRecord), OdbStorage::isAllocatedId);
    record = recordOf(g);
    ASSERT_NE(record, nullptr);
    // Rebuilt by stamp, then id.
    std::vector<std::uint32_t> byStamp = expected;
    // The order matters in the case that sets items[2] back to stamp 5. The items then carry 5, 6,
    // 5 and 8, so items[2] now comes before items[1], and its tie with items[0] is settled by the
    // lower id. In the other cases the sort leaves expected as it was.
    std::stable_sort(byStamp.begin(), byStamp.end(), [&](std::uint32_t a, std::uint32_t b) {
      const auto sa = lastModifiedOf(object(a)).value(), sb = lastModifiedOf(object(b)).value();
      return sa != sb ? sa < sb : a < b;
    });
    EXPECT_EQ(chain(record), byStamp);
    EXPECT_TRUE(record->checkIntegrity());
    EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
  }
}

TEST_F(Integrity, AMemberInAnotherGroupMovesThereOnRepair) {
  makeGroup();
  SyncGroupId* other = newGroup();
  // Changes the group the item names but leaves it linked in the chain of g, so item and chain
  // disagree.
  items[1]->storeGroupId(other->getId());
  {
    Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
    EXPECT_FALSE(recordOf(g)->checkIntegrity());
    EXPECT_TRUE(tracer.has("ObjectGroup::checkIntegrity() in group " + hex8(g->getId()) + " found SyncObject " +
                           hex8(items[1]->getId()) + "  with groupId " + hex8(other->getId())));
  }
  // The group an item names wins over the chain it was found in: the repair takes it out of g and
  // chains it behind the other group object.
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, true));
  EXPECT_EQ(chain(recordOf(other)), (std::vector<std::uint32_t>{other->getId(), items[1]->getId()}));
  // Five members less the one that moved.
  EXPECT_EQ(recordOf(g)->getTotalCount(), 4u);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

// Unlike an ordinary member, a group object does not follow a wrong group id to the other group.
// The repair makes it name itself again and gathers its items around it.
TEST_F(Integrity, RepairRebuildsAGroupAroundItsGroupObject) {
  const struct {
    const char* name;
    std::function<void(Integrity&, SyncGroupId* other)> breakIt;
    std::string firstError;
  } cases[] = {
      {"the group object names another group",
       [](Integrity& t, SyncGroupId* other) { t.g->storeGroupId(other->getId()); },
       "SSM::checkGroupsIntegrity() ERROR - found SyncGroupId id="},
      {"the group's record is gone",
       [](Integrity& t, SyncGroupId*) { t.freeRaw(t.recordOf(t.g)); },
       "SSM::checkGroupsIntegrity() ERROR - can't find ObjectGroup for groupId="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    items.clear();
    makeGroup();
    SyncGroupId* other = newGroup();
    c.breakIt(*this, other);
    Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
    EXPECT_TRUE(manager().checkGroupsIntegrity(false, true));
    EXPECT_TRUE(anyLineStartsWith(tracer, c.firstError));
    EXPECT_EQ(g->groupId(), g->getId());
    EXPECT_EQ(chain(recordOf(g)), expected);
    // The other group has gained nothing, although in the first case the group object of g named
    // it.
    EXPECT_EQ(chain(recordOf(other)), std::vector<std::uint32_t>{other->getId()});
    EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
  }
}

TEST_F(Integrity, DuplicateAndStrayRecordsAreDeleted) {
  makeGroup();
  auto* duplicate = new (storage.get()) ObjectGroup(g->getId());
  auto* stray = new (storage.get()) ObjectGroup(0);
  // Both records are deleted by the repair, so their ids are taken while the objects still exist.
  const std::uint32_t duplicateId = duplicate->getId(), strayId = stray->getId();
  Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
  // Without repair the extra records are an error but stay in place, which leaves them for the
  // next call to delete.
  EXPECT_FALSE(manager().checkGroupsIntegrity(false, false));
  EXPECT_TRUE(manager().checkGroupsIntegrity(false, true));
  EXPECT_TRUE(tracer.has("SSM: Found unkap ObjectGroup (id=" + hex8(duplicateId) + ") deleting"));
  EXPECT_TRUE(tracer.has("SSM: Found unkap ObjectGroup (id=" + hex8(strayId) + ") deleting"));
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
  EXPECT_EQ(chain(recordOf(g)), expected);
}

TEST_F(Integrity, ASynchronisedObjectWithoutGroupIsFatal) {
  makeGroup();
  auto* loose = new (storage.get()) Item;
  // A broken chain elsewhere is not repaired either.
  items[2]->setPrevSyncId(items[0]->getId());
  Vexil::Testing::CapturingTracer tracer({"_SyncServerMngr"});
  // Fails even though repair was asked for: with no group id there is no chain to put the object
  // into.
  EXPECT_FALSE(manager().checkGroupsIntegrity(false, true));
  EXPECT_TRUE(tracer.has("SSM::checkGroupsIntegrity() ERROR (FATAL) - found sync object " + hex8(loose->getId()) +
                         " \"SyncServerTestItem\" with groupId=0"));
  // The totals are still written, so the run counted everything before it gave up on correcting.
  EXPECT_TRUE(anyLineStartsWith(tracer, "SSM: TOTAL: "));
  EXPECT_FALSE(anyLineStartsWith(tracer, "SSM: trying correct"));
  // The broken prev link from above is still there, which shows that the fatal error held back the
  // repair of the other group as well.
  EXPECT_FALSE(recordOf(g)->checkIntegrity());
}

TEST_F(Integrity, OpeningTheStorageRepairsItsGroups) {
  makeGroup();
  items[2]->setPrevSyncId(items[0]->getId());
  commitAndReopen();
  g = object<SyncGroupId>(g->getId());
  ASSERT_NE(g, nullptr);
  // No repair is called for here, so the sound chain is the work of the open itself.
  EXPECT_EQ(chain(recordOf(g)), expected);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

TEST_F(Integrity, ChangedGroupsAreCheckedBeforeCommitAndForgottenOnRollback) {
  makeGroup();
  SyncSessionContext* context = manager().sessionContext();
  const std::uint32_t recordId = recordOf(g)->getId();
  // The set holds the id of the record, not of the group. The group object and four items all
  // changed the same record, which gives one entry.
  EXPECT_EQ(context->modifiedGroups, std::set<std::uint32_t>{recordId});
  manager().checkModifiedGroupsIntegrity();
  // A check that passes empties the set, so a later check starts from nothing.
  EXPECT_TRUE(context->modifiedGroups.empty());
  ASSERT_EQ(storage->commit(), 1);

  // A broken group changed by the transaction stops its commit.
  storage->beginTransaction();
  // Puts the record back among the changed ones; the set was emptied above, and the check goes by
  // that set.
  addItems(g, 1, 20);
  // The server build records an object's undo image before it changes.
  storage->getWriteableObject(items[2]->getId());
  items[2]->setPrevSyncId(items[0]->getId());
  EXPECT_THROW(manager().checkModifiedGroupsIntegrity(), Vexil::Debug::ExAssertFailed);
  // A check that throws leaves its entry, so the broken group is not forgotten before the
  // rollback.
  EXPECT_EQ(context->modifiedGroups, std::set<std::uint32_t>{recordId});
  // The rollback forgets what the transaction recorded, records it made too.
  SyncGroupId* fresh = newGroup();
  // The record of g and the one just made for the new group.
  EXPECT_EQ(context->modifiedGroups.size(), 2u);
  static_cast<void>(fresh);
  EXPECT_TRUE(storage->rollback());
  EXPECT_TRUE(context->modifiedGroups.empty());
  storage->beginTransaction();
  manager().checkModifiedGroupsIntegrity();
  // The prev link is right again, because the rollback restored items[2] from the image taken
  // before the change.
  EXPECT_TRUE(recordOf(object<SyncGroupId>(g->getId()))->checkIntegrity());
}

// The commit checks what its transaction changed, not the whole chain: a
// change to one member that breaks the chain where it meets a neighbour
// the transaction did not touch is still found.
TEST_F(Integrity, ABreakBesideAChangedMemberStopsTheCommit) {
  // The chain is the group object, then stamps 5, 6, 7, 8 and a new member with 20. In the stamp
  // case items[2] drops from 7 to 5, below the 6 of items[1] before it.
  const struct {
    const char* name;
    int changed;  // the one member changed
    std::function<void(Integrity&, SyncGroupId* other)> breakIt;
  } cases[] = {
      {"its prev skips a member", 2, [](Integrity& t, SyncGroupId*) { t.items[2]->setPrevSyncId(t.items[0]->getId()); }},
      {"its next skips a member", 1, [](Integrity& t, SyncGroupId*) { t.items[1]->setNextSyncId(t.items[3]->getId()); }},
      {"its stamp is below its prev's", 2, [](Integrity& t, SyncGroupId*) { setLastModified(t.items[2], stampOf(5)); }},
      {"it names another group but stays linked", 1,
       [](Integrity& t, SyncGroupId* other) { t.items[1]->storeGroupId(other->getId()); }},
      {"it names no group but stays linked", 1, [](Integrity& t, SyncGroupId*) { t.items[1]->storeGroupId(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    items.clear();
    makeGroup();
    SyncGroupId* other = newGroup();
    // Makes the sound group the state the rollback returns to. Without this commit the rollback
    // would undo the group as well.
    ASSERT_EQ(storage->commit(), 1);
    storage->beginTransaction();
    // A new member keeps the group among the changed ones.
    addItems(g, 1, 20);
    // Has to come before breakIt, so that the undo image holds the item as it was while sound.
    storage->getWriteableObject(items[std::size_t(c.changed)]->getId());
    c.breakIt(*this, other);
    EXPECT_THROW(manager().checkModifiedGroupsIntegrity(), Vexil::Debug::ExAssertFailed);
    EXPECT_TRUE(storage->rollback());
    storage->beginTransaction();
    // Looks at the whole store, so it also covers the groups left by the earlier cases.
    EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
  }
}

// Deleting cannot fail; a chain it could not leave stops the commit.
TEST_F(Integrity, AnObjectThatCannotLeaveItsChainStopsTheCommit) {
  makeGroup();
  ASSERT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  const std::uint32_t recordId = g->groupTail().objectGroupId;
  storage->getWriteableObject(g->getId());
  // The group object now names a plain item where its record's id belongs, so the deleted member
  // below finds no record to leave through.
  g->groupTail().objectGroupId = items[0]->getId();
  // The delete itself does not throw; the failure shows up in the check that follows.
  delete items[3];
  EXPECT_THROW(manager().checkModifiedGroupsIntegrity(), Vexil::Debug::ExAssertFailed);
  EXPECT_TRUE(storage->rollback());
  storage->beginTransaction();
  manager().checkModifiedGroupsIntegrity();
  EXPECT_EQ(object<SyncGroupId>(g->getId())->groupTail().objectGroupId, recordId);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

// A deleted member and a deleted group come back on rollback as they were
// before they left their chains.
TEST_F(Integrity, DeletedObjectsComeBackInTheirChainsOnRollback) {
  makeGroup();
  SyncGroupId* other = newGroup();
  const std::uint32_t otherId = other->getId();
  const std::uint32_t otherRecord = recordOf(other)->getId();
  ASSERT_EQ(storage->commit(), 1);
  storage->beginTransaction();
  // The pointer is dead after the delete, so the object is looked up by id once the rollback has
  // brought it back.
  const std::uint32_t middle = items[1]->getId();
  delete items[1];
  delete other;
  EXPECT_TRUE(storage->rollback());
  storage->beginTransaction();
  auto* back = object<Item>(middle);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->groupId(), g->getId());
  // The second of the stamps starting at 5: leaving the chain and coming back did not restamp it.
  EXPECT_EQ(lastModifiedOf(back).value(), 6u);
  EXPECT_EQ(chain(recordOf(g)), expected);
  auto* otherBack = object<SyncGroupId>(otherId);
  ASSERT_NE(otherBack, nullptr);
  EXPECT_EQ(otherBack->groupTail().objectGroupId, otherRecord);
  EXPECT_EQ(chain(recordOf(otherBack)), std::vector<std::uint32_t>{otherId});
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

// A client's image of an existing group object carries its own bytes where
// the server keeps the group's record.
TEST_F(Integrity, AResentGroupKeepsItsRecord) {
  makeGroup();
  SyncGroupId* other = newGroup();
  const std::uint32_t ownRecord = recordOf(g)->getId();
  const std::uint32_t otherRecord = recordOf(other)->getId();
  const struct {
    const char* name;
    std::uint32_t received;
    std::uint32_t expected;
  } cases[] = {
      {"the client's chain id", 0x00000123u, ownRecord},
      {"another group's record", otherRecord, ownRecord},
      {"a member, not a record", items[0]->getId(), ownRecord},
      {"its own record", ownRecord, ownRecord},
      {"nothing", 0, ownRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be read before the received bytes land, as they overwrite the field it comes from. From
    // the second case on, it also shows that the previous case was settled correctly.
    const std::uint32_t stored = manager().storedObjectGroupId(g->getId());
    EXPECT_EQ(stored, ownRecord);
    g->groupTail().objectGroupId = c.received;
    // The stored id decides, whatever was received: even the valid record of another group is
    // replaced by the group's own.
    manager().settleReceivedGroup(g, stored);
    EXPECT_EQ(g->groupTail().objectGroupId, c.expected);
  }
  EXPECT_EQ(chain(recordOf(g)), expected);
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));

  // A new group object as a received image lands: it names its own group
  // and the client's bytes; it gets a record of its own.
  for (std::uint32_t received : {0x00000123u, otherRecord}) {
    SCOPED_TRACE(received);
    // An id with no stored group object gives 0, the value passed below for a group that has just
    // arrived.
    EXPECT_EQ(manager().storedObjectGroupId(0x0FFFFFF0u), 0u);
    auto* arrived = static_cast<SyncGroupId*>(storage->imp()->createObject(&SyncGroupId::classDescriptor));
    arrived->storeGroupId(arrived->getId());
    arrived->groupTail().objectGroupId = received;
    manager().settleReceivedGroup(arrived, 0);
    ObjectGroup* record = recordOf(arrived);
    ASSERT_NE(record, nullptr);
    // Taking over the received id would leave two groups sharing one record.
    EXPECT_NE(record->getId(), otherRecord);
    EXPECT_EQ(record->groupId(), arrived->getId());
    const std::uint32_t id = arrived->getId();
    // Settling gives the group its record; linking the group object into the chain is this
    // separate step.
    manager().addObjectsToGroups(&id, 1, manager().newTimeStamp());
    EXPECT_EQ(chain(record), std::vector<std::uint32_t>{id});
  }
  EXPECT_TRUE(manager().checkGroupsIntegrity(true, false));
}

}  // namespace
}  // namespace ServerGroupsTest

// Group chains, the client cache and the group manager over a real client
// storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../Support/SyncTestSupport.h"
#include "_OdbObjectSet.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_SyncModifiedSet.h"

// Builds groups and their chains of objects inside transactions of a real client storage, then
// compares the links walked from the head, the counts and the cache's lists with what each change
// should leave. Objects join and leave a chain through their group id, through deletion or through
// the chain's own calls, and checkIntegrity or the commit judges the result. Two parameterised
// suites damage a sound chain and expect a given assertion, one by a direct check and one at
// commit. Groups known to the server need a master id and a call to the group manager before the
// cache lists them. Later tests cover skipped time stamps, the drop of all server data, read
// marks, modification records and copies.
SYNC_TEST_REGISTER_CLASSES()

namespace SyncTest {
// A label with a text of its own: a vector element holding raw data.
struct Label {
  Vexil::Odb::OdbString text;
};
}  // namespace SyncTest

namespace Vexil {
// Declares that a Label may be moved by copying its bytes. The specialisation must come before the
// first use of OdbVector<Label> that would instantiate the trait, so it stands between Label and
// Labelled.
template <>
struct is_bitwise_movable<SyncTest::Label> : std::true_type {};
}  // namespace Vexil

namespace SyncTest {
#pragma pack(push, 1)
// A synchronised object whose vector's elements hold raw data, as an
// account's custom details do.
class Labelled : public SyncObject {
  ODB_DECLARE_CLASS(Labelled)

public:
  Labelled() = default;
  explicit Labelled(std::uint32_t group) : SyncObject(group) {}
  explicit Labelled(OdbVtblTag tag) : SyncObject(tag) {}
  // The base copies its part first, then the vector is assigned. The cast is unchecked, so the
  // source must be a Labelled.
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fLabels = static_cast<Labelled*>(source)->fLabels;
  }
  // The mirror of copyFrom: it needs a Labelled as destination and must cover the same fields, or
  // the two directions would give different copies.
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<Labelled*>(destination)->fLabels = fLabels;
  }
  Vexil::Odb::OdbVector<Label> fLabels;
};
#pragma pack(pop)
ODB_REGISTER_CLASS_NAMED(Labelled, "SyncTestLabelled", "SyncObject", 0)
}  // namespace SyncTest

namespace Vexil::Sync {
// Injects broken chains.
class ChainTestAccess {
public:
  static void setCounts(ObjectGroupChain* c, std::int32_t objects, std::int32_t checkouts) {
    c->fObjectCount = objects;
    c->fCheckoutCount = checkouts;
  }
  static void setFirst(ObjectGroupChain* c, std::uint32_t id) { c->fFirstObject = id; }
};
}  // namespace Vexil::Sync

using namespace SyncTest;
namespace fs = std::filesystem;

namespace {

// A fixed offset keeps master ids distinct as long as the local ids are: local id 0x20 gives
// 0x08001020.
std::uint32_t masterIdFor(std::uint32_t localId) { return 0x08000000 + 0x1000 + localId; }

// The ids of a chain from its head.
std::vector<std::uint32_t> walk(OdbStorage& storage, const ObjectGroupChain* chain) {
  std::vector<std::uint32_t> ids;
  // Ends at a next id of 0, or after 100 ids so that a chain linked into a ring cannot hang the
  // test. Each id on the way must belong to a live object, as the result of findObject is used
  // unchecked.
  for (std::uint32_t id = chain->firstObjectId(); id && ids.size() < 100;)
    ids.push_back(id), id = static_cast<SyncObject*>(storage.findObject(id))->getNextSyncId();
  return ids;
}

class GroupChain : public SyncStorageTest {
protected:
  // A group the server knows: master id given, chain listed in the cache.
  SyncGroupId* serverGroup() {
    auto* g = new (storage.get()) SyncGroupId;
    // The storage and the group manager must be given the same pair of ids. The manager's call is
    // what puts the chain into the cache; a group made without this step is not counted by
    // chainCount.
    storage->assignMaster(g->getId(), masterIdFor(g->getId()));
    SyncClientGroupMngr::instance().groupIdAssigned(g, g->getId(), masterIdFor(g->getId()));
    return g;
  }
  // Group 0 makes an object that belongs to no chain. Without a text, fText keeps its initial
  // value.
  Thing* thing(std::uint32_t group, const char* text = nullptr) {
    auto* t = new (storage.get()) Thing(group);
    if (text) t->fText = text;
    return t;
  }
};

TEST_F(GroupChain, NewObjectsGoToTheHead) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    // A group object is a member of its own chain: its group id is its own id, and it is the first
    // entry. That is why three added things give a count of 4 below, with the group at the tail.
    EXPECT_EQ(g->groupId(), g->getId());
    EXPECT_EQ(walk(*storage, g->chain()), (std::vector<std::uint32_t>{g->getId()}));
    Thing* a = thing(g->getId());
    Thing* b = thing(g->getId());
    Thing* c = thing(g->getId());
    EXPECT_EQ(walk(*storage, g->chain()), (std::vector<std::uint32_t>{c->getId(), b->getId(), a->getId(), g->getId()}));
    EXPECT_EQ(c->getPrevSyncId(), 0u);
    EXPECT_EQ(c->getNextSyncId(), b->getId());
    EXPECT_EQ(g->chain()->objectCount(), 4);
    // Moving into the current group again: out of the chain, back at the head.
    a->setGroupId(g->getId());
    EXPECT_EQ(walk(*storage, g->chain()), (std::vector<std::uint32_t>{a->getId(), c->getId(), b->getId(), g->getId()}));
    // Deleting the head: its successor leads with no predecessor.
    delete a;
    EXPECT_EQ(walk(*storage, g->chain()), (std::vector<std::uint32_t>{c->getId(), b->getId(), g->getId()}));
    EXPECT_EQ(c->getPrevSyncId(), 0u);
    g->chain()->checkIntegrity(true);
  });
  // The whole block above is one transaction, so one commit is recorded.
  EXPECT_EQ(recorder.commits, 1);
}

TEST_F(GroupChain, OnlyObjectAndEmptyChain) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    // A chain made by hand does not hold the group object, unlike g->chain(), so it can be emptied
    // completely.
    auto* chain = new (storage.get()) ObjectGroupChain(g);
    Thing* loose = thing(0);
    chain->addObject(loose);
    chain->removeObject(loose);
    EXPECT_EQ(chain->firstObjectId(), 0u);
    EXPECT_EQ(chain->objectCount(), 0);
    chain->checkIntegrity(true);
    // Removing from an empty chain must stop at the assertion, before the count could go below 0.
    EXPECT_NE(assertionOf([&] { chain->removeObject(loose); }).find("fObjectCount>0"), std::string::npos);
    // setGroupId(0) on an object in no group changes nothing.
    loose->setGroupId(0);
    EXPECT_EQ(loose->groupId(), 0u);
  });
}

// One way to damage a chain of two objects. The expression is the source text of the assertion
// that must fail, looked up as a part of the failure message, so it has to follow the wording in
// checkIntegrity, spaces included.
struct Break {
  const char* name;
  const char* expression;
  void (*inject)(OdbStorage&, ObjectGroupChain*, Thing* first, Thing* second);
  bool checkCheckouts;
};

// GoogleTest finds this overload by argument lookup and prints the case's name; without it the
// parameter would be shown as raw bytes.
void PrintTo(const Break& b, std::ostream* os) { *os << b.name; }

class ChainIntegrity : public GroupChain, public ::testing::WithParamInterface<Break> {};

TEST_P(ChainIntegrity, FindsTheInjectedBreak) {
  const Break& b = GetParam();
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    auto* chain = new (storage.get()) ObjectGroupChain(g);
    Thing* second = thing(0);
    Thing* first = thing(0);
    // Objects go in at the head, so the second one is added before the first. The chain then reads
    // first, second, with a count of 2.
    chain->addObject(second);
    chain->addObject(first);
    // The chain is sound up to here, so a failure below comes from the injected break.
    chain->checkIntegrity(true);
    b.inject(*storage, chain, first, second);
    const std::string failure = assertionOf([&] { chain->checkIntegrity(b.checkCheckouts); });
    EXPECT_NE(failure.find(b.expression), std::string::npos) << failure;
  });
}

// Each break leaves the earlier checks satisfied so that its own is reached. Three check-outs for
// 2 objects fail at once. A count of 1 fails when the walk meets the second object, a count of 3
// only at the end, where 2 were met. One check-out for 2 objects is within the limit and fails
// only against the recount, which finds none held. Clearing the second object's back link leaves
// the forward walk intact, so only the comparison of neighbours sees it.
INSTANTIATE_TEST_SUITE_P(
    Breaks, ChainIntegrity,
    ::testing::Values(
        Break{"MoreCheckoutsThanObjects", "fCheckoutCount<=fObjectCount",
              [](OdbStorage&, ObjectGroupChain* c, Thing*, Thing*) { ChainTestAccess::setCounts(c, 2, 3); }, true},
        Break{"HeadWithPredecessor", "object->getPrevSyncId()==0",
              [](OdbStorage&, ObjectGroupChain*, Thing* first, Thing*) { first->setPrevSyncId(first->getId()); }, true},
        Break{"CountTooSmall", "_count<=fObjectCount",
              [](OdbStorage&, ObjectGroupChain* c, Thing*, Thing*) { ChainTestAccess::setCounts(c, 1, 0); }, true},
        Break{"BrokenBackLink", "next->getPrevSyncId() == object->id()",
              [](OdbStorage&, ObjectGroupChain*, Thing*, Thing* second) { second->setPrevSyncId(0); }, true},
        Break{"CountTooLarge", "_count==fObjectCount",
              [](OdbStorage&, ObjectGroupChain* c, Thing*, Thing*) { ChainTestAccess::setCounts(c, 3, 0); }, true},
        Break{"CheckoutCountWrong", "_checkoutCount==fCheckoutCount",
              [](OdbStorage&, ObjectGroupChain* c, Thing*, Thing*) { ChainTestAccess::setCounts(c, 2, 1); }, true}),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

// A commit checks the chains its transaction changed where it changed
// them: a break there fails the commit, and the transaction goes.
struct CommitBreak {
  const char* name;
  const char* expression;
  // The chain c, b, a and the group was committed before; the transaction
  // adds d at the head and, when `removeMiddle`, deletes b, then breaks.
  bool removeMiddle;
  // The removed object is passed as an id, because it may be deleted by the time this runs.
  void (*inject)(ObjectGroupChain*, Thing* a, Thing* c, Thing* d, std::uint32_t b);
};

void PrintTo(const CommitBreak& b, std::ostream* os) { *os << b.name; }

class CommitChecksChangedLinks : public GroupChain, public ::testing::WithParamInterface<CommitBreak> {};

// The first block commits a sound chain c, b, a, group. The second changes and damages it, and the
// assertion has to come out of inBlock, whose commit does the checking.
TEST_P(CommitChecksChangedLinks, AndFailsAtTheBreak) {
  const CommitBreak& b = GetParam();
  SyncGroupId* g = nullptr;
  Thing *a = nullptr, *middle = nullptr, *c = nullptr;
  inBlock([&] {
    g = new (storage.get()) SyncGroupId;
    a = thing(g->getId());
    middle = thing(g->getId());
    c = thing(g->getId());
  });
  const std::vector<std::uint32_t> before = walk(*storage, g->chain());
  const std::string failure = assertionOf([&] {
    inBlock([&] {
      Thing* d = thing(g->getId());
      // Read before the delete, as the object cannot be asked afterwards.
      const std::uint32_t removed = middle->getId();
      if (b.removeMiddle) delete middle;
      // Runs after the addition and the removal, since both rewrite links and would otherwise
      // repair the damage.
      b.inject(g->chain(), a, c, d, removed);
    });
  });
  EXPECT_NE(failure.find(b.expression), std::string::npos) << failure;
  // Nothing of it was kept, and the next commit is not held up by it.
  EXPECT_EQ(walk(*storage, g->chain()), before);
  EXPECT_EQ(g->chain()->objectCount(), 4);
  // A further addition must commit normally: 4 objects restored and 1 new make 5.
  inBlock([&] { thing(g->getId()); });
  EXPECT_EQ(g->chain()->objectCount(), 5);
}

// Without a removal the chain is d, c, b, a, group; with it, d, c, a, group. In the first case d
// leads to c while c points back to a. After the removal, a is the object whose predecessor must
// lead to it: either c still leads to the removed b, or a itself still points back to b, so both
// cases fail on the same expression.
INSTANTIATE_TEST_SUITE_P(
    Breaks, CommitChecksChangedLinks,
    ::testing::Values(
        CommitBreak{"NewHeadsSuccessorPointsBackElsewhere", "next == 0 || next->getPrevSyncId() == object->id()", false,
                    [](ObjectGroupChain*, Thing* a, Thing* c, Thing*, std::uint32_t) { c->setPrevSyncId(a->getId()); }},
        CommitBreak{"NewHeadWithPredecessor", "object->getPrevSyncId()==0", false,
                    [](ObjectGroupChain*, Thing* a, Thing*, Thing* d, std::uint32_t) { d->setPrevSyncId(a->getId()); }},
        CommitBreak{"RemovalLeavesALinkToTheRemoved", "prev->getNextSyncId() == object->id()", true,
                    [](ObjectGroupChain*, Thing*, Thing* c, Thing*, std::uint32_t b) { c->setNextSyncId(b); }},
        CommitBreak{"RemovalLeavesABackLinkToTheRemoved", "prev->getNextSyncId() == object->id()", true,
                    [](ObjectGroupChain*, Thing* a, Thing*, Thing*, std::uint32_t b) { a->setPrevSyncId(b); }},
        CommitBreak{"ObjectsWithoutHead", "(fFirstObject==0) == (fObjectCount==0)", false,
                    [](ObjectGroupChain* chain, Thing*, Thing*, Thing*, std::uint32_t) {
                      // The count stays at 5 while the head is 0; the rule is that both are zero
                      // or neither is.
                      ChainTestAccess::setFirst(chain, 0);
                    }},
        CommitBreak{"MoreCheckoutsThanObjects", "fCheckoutCount>=0 && fCheckoutCount<=fObjectCount", false,
                    [](ObjectGroupChain* chain, Thing*, Thing*, Thing*, std::uint32_t) {
                      // 5 objects and 6 check-outs, one above the limit.
                      ChainTestAccess::setCounts(chain, chain->objectCount(), chain->objectCount() + 1);
                    }}),
    [](const ::testing::TestParamInfo<CommitBreak>& info) { return std::string(info.param.name); });

TEST_F(GroupChain, UncheckedCheckoutsAreIgnoredWhenAsked) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    // One object is correct, as the group is its own only member; 5 check-outs would fail the
    // comparison with the object count if it were made.
    ChainTestAccess::setCounts(g->chain(), 1, 5);
    g->chain()->checkIntegrity(false);
    // Put right before the block ends, because the commit checks this new chain too and refuses
    // more check-outs than objects.
    ChainTestAccess::setCounts(g->chain(), 1, 0);
  });
}

TEST_F(GroupChain, CheckoutsCountOnlyForTheLoggedInAccount) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    // Nobody logged in: an object whose holder is 0 is not held by anyone.
    SyncClientManager::instance().setCurrentAccountId(0);
    Thing* unheld = new (storage.get()) Thing;
    unheld->setGroupId(g->getId());
    EXPECT_EQ(g->chain()->checkoutCount(), 0);
    SyncClientManager::instance().setCurrentAccountId(kAccount);
    Thing* held = new (storage.get()) Thing;
    // Set before the object joins the group, since joining is the moment at which its hold is
    // counted.
    held->fHolder = kAccount;
    held->setGroupId(g->getId());
    EXPECT_EQ(g->chain()->checkoutCount(), 1);
    g->chain()->checkIntegrity(true);
    delete held;
    EXPECT_EQ(g->chain()->checkoutCount(), 0);
    // A change of check-out state of an object in no group counts nowhere.
    SyncClientGroupMngr::instance().checkoutableStateChange(new (storage.get()) Thing, CHECKOUT_STATE_CHECKED_OUT);
    EXPECT_EQ(g->chain()->checkoutCount(), 0);
    // The holder field of this object is not touched: the reported state alone moves the count up,
    // and the opposite report below brings it back to 0, in line with the objects.
    SyncClientGroupMngr::instance().checkoutableStateChange(unheld, CHECKOUT_STATE_CHECKED_OUT);
    EXPECT_EQ(g->chain()->checkoutCount(), 1);
    SyncClientGroupMngr::instance().checkoutableStateChange(unheld, CHECKOUT_STATE_CHECKED_IN);
    EXPECT_EQ(g->chain()->checkoutCount(), 0);
  });
}

// Stamps added in this order, the time stamp then set, and the skipped stamps that must remain, in
// their order.
struct SkipCase {
  std::vector<std::uint64_t> skips;
  std::uint64_t stamp;
  std::vector<std::uint64_t> left;
};

class SkipList : public GroupChain, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipList, SetTimeStampDropsOnlyLeadingStampsBelowIt) {
  const SkipCase& c = GetParam();
  inBlock([&] {
    for (std::uint64_t s : c.skips) cache()->addSkipTimeStamp(SyncTimeStamp::of(s));
    cache()->setTimeStamp(SyncTimeStamp::of(c.stamp));
  });
  // Read back after the commit, so the list is compared as the transaction left it.
  std::vector<std::uint64_t> left;
  for (std::uint32_t i = 0; i < cache()->skipTimeStampCount(); ++i) left.push_back(cache()->skipTimeStampAt(i).value());
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(cache()->timeStamp().value(), c.stamp);
}

// Dropping stops at the first stamp that is not below the new one: with 3, 7, 12, 9 and 10, the
// stamps 3 and 7 go, 12 stops it, and 9 stays although it is smaller. An equal stamp stays, as 10
// does at 10. The last case needs all 64 bits: 0x200000000 has a low half of 0, below the 3 of the
// new stamp, but is larger as a whole and must remain.
INSTANTIATE_TEST_SUITE_P(Stamps, SkipList,
                         ::testing::Values(SkipCase{{3, 7, 12, 9}, 10, {12, 9}}, SkipCase{{5, 6}, 1, {5, 6}},
                                           SkipCase{{1, 2}, 10, {}}, SkipCase{{10, 11}, 10, {10, 11}},
                                           SkipCase{{}, 8, {}},
                                           SkipCase{{0x100000002ull, 0x200000000ull}, 0x100000003ull, {0x200000000ull}}));

// Every file of the blob folder but the blob log.
std::size_t blobFileCount(const std::string& folder) {
  std::size_t n = 0;
  const fs::path blobs = fs::path(folder) / "BLOBS";
  // A store without the folder counts as 0 files; the directory iterator would throw on a missing
  // path.
  if (!fs::exists(blobs)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(blobs))
    if (entry.is_regular_file() && entry.path().parent_path().filename() != "LOG") ++n;
  return n;
}

// Reads the class id of the heap block that holds the address. The address must lie in the
// storage's heap, as the result of findBlock is used unchecked. It may belong to a freed block,
// which is how the tests below recognise one.
std::uint16_t blockClassAt(OdbStorage& storage, const void* address) {
  return storage.imp()->heap().findBlock(address)->cid;
}

// Two server groups with three texts and one blob each are dropped, and one local group must
// survive. Objects, text blocks, blob files, cache entries and group tables are checked
// separately, as each could be left behind alone.
TEST_F(GroupChain, InvalidatingAllServerDataFreesObjectsTextsAndBlobs) {
  std::vector<std::uint32_t> serverObjects;
  std::vector<const void*> texts;
  std::uint32_t localGroup = 0, localThing = 0;
  inBlock([&] {
    for (int k = 0; k < 2; ++k) {
      SyncGroupId* g = serverGroup();
      for (int i = 0; i < 3; ++i) {
        Thing* t = thing(g->getId(), "a text long enough to need a block of its own");
        serverObjects.push_back(t->getId());
        // The address of the text's own block is kept, because the object that leads to it will be
        // gone when the block is checked.
        texts.push_back(Vexil::Odb::rawDataOf(t->fText).getRaw());
      }
      auto* b = new (storage.get()) BlobThing(g->getId());
      serverObjects.push_back(b->getId());
      serverObjects.push_back(g->getId());
    }
    auto* local = new (storage.get()) SyncGroupId;
    localGroup = local->getId();
    localThing = thing(localGroup, "kept")->getId();
    // 20 is above the 12 set next, so it is not dropped by setTimeStamp and is still there for the
    // restore to clear.
    cache()->addSkipTimeStamp(SyncTimeStamp::of(20));
    cache()->setTimeStamp(SyncTimeStamp::of(12));
  });
  // The local group is not among them, as the manager was never told of it.
  ASSERT_EQ(cache()->chainCount(), 2u);
  const std::size_t blobsBefore = blobFileCount(dir.root());
  ASSERT_GE(blobsBefore, 2u);
  // Makes sure that each text really has a block of its own; otherwise finding it freed later
  // would prove nothing.
  for (const void* text : texts) ASSERT_EQ(blockClassAt(*storage, text), Vexil::Odb::scRawDataCid);

  // The restore path: the cache drops the server's data, the group tables
  // follow, the new restore point is kept.
  const Vexil::Platforms::Guid restorePoint{7, 7, 7, {7}};
  // Leaves only the events of the restore to compare.
  recorder.syncEvents.clear();
  inBlock([&] {
    SyncClientTransactMngr::instance().restoreDetected(restorePoint);
    // Looked at within the same transaction, before a later allocation could take the freed space.
    for (const void* text : texts) EXPECT_EQ(blockClassAt(*storage, text), Vexil::Odb::scFreeBlock);
  });
  EXPECT_EQ(recorder.syncEvents, (std::vector<int>{EVC_SYNC_RESTORE_DETECTED, EVC_SYNC_BLOCK_END}));
  EXPECT_EQ(cache()->restorePointUuid(), restorePoint);
  for (std::uint32_t id : serverObjects) EXPECT_NE(storage->checkId(id), OdbStorage::isAllocatedId) << id;
  EXPECT_EQ(cache()->chainCount(), 0u);
  EXPECT_EQ(cache()->skipTimeStampCount(), 0u);
  EXPECT_EQ(cache()->timeStamp().value(), 4u);
  // One file fewer for each of the two blob objects.
  EXPECT_EQ(blobFileCount(dir.root()), blobsBefore - 2);
  // A group the server never knew keeps its objects.
  EXPECT_EQ(storage->checkId(localThing), OdbStorage::isAllocatedId);
  static_cast<SyncGroupId*>(storage->getObject(localGroup))->chain()->checkIntegrity(true);
  EXPECT_TRUE(SyncClientGroupMngr::instance().groupIdToIndex().empty());
}

// The server's data dropped with objects whose vector elements hold texts:
// every block goes once, the vector's last.
TEST_F(GroupChain, InvalidatingAllServerDataFreesTheTextsOfVectorElements) {
  std::vector<const void*> blocks;
  inBlock([&] {
    for (int k = 0; k < 2; ++k) {
      auto* labelled = new (storage.get()) Labelled(serverGroup()->getId());
      for (int i = 0; i < 4; ++i) {
        labelled->fLabels.pushBack(Label{});
        // The element is reached through data() each time, since pushBack may have moved the
        // vector's elements.
        labelled->fLabels.data()[i].text = ("label text long enough for a block of its own, " + std::to_string(i)).c_str();
        blocks.push_back(Vexil::Odb::rawDataOf(labelled->fLabels.data()[i].text).getRaw());
      }
      // Taken after the last pushBack, when the vector's block no longer moves. With four texts
      // this gives 5 blocks per object, 10 in all.
      blocks.push_back(labelled->fLabels.data());
    }
  });
  for (const void* block : blocks) ASSERT_EQ(blockClassAt(*storage, block), Vexil::Odb::scRawDataCid);
  inBlock([&] { SyncClientTransactMngr::instance().restoreDetected(Vexil::Platforms::Guid{3, 3, 3, {3}}); });
  for (const void* block : blocks) EXPECT_EQ(blockClassAt(*storage, block), Vexil::Odb::scFreeBlock);
  EXPECT_EQ(cache()->chainCount(), 0u);
}

TEST_F(GroupChain, AssignedGroupsJoinTheCacheAtTheEndAndCountAsRead) {
  inBlock([&] {
    SyncGroupId* first = serverGroup();
    SyncGroupId* second = serverGroup();
    EXPECT_EQ(cache()->groupIdAt(0), first->getId());
    EXPECT_EQ(cache()->groupIdAt(1), second->getId());
    // The index maps a group's id to its position in the cache, so the second group is at 1.
    EXPECT_EQ(SyncClientGroupMngr::instance().groupIdToIndex().at(second->getId()), 1u);
    // No object was read by the test here: assigning the groups is enough to mark them.
    EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{true, true}));
  });
  // The commit stamped and cleared them, and checked the changed chains.
  EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{false, false}));
  EXPECT_EQ(SyncClientGroupMngr::instance().modifiedChainCount(), 0u);
}

TEST_F(GroupChain, ReadsOfServerGroupsAreMarked) {
  std::uint32_t id = 0;
  inBlock([&] { id = thing(serverGroup()->getId())->getId(); });
  // Runs after the commit that created the object, which cleared the marks, so the mark found
  // below comes from this read.
  storage->getObject(id);
  EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{true}));
}

// Reading the group object itself marks nothing; reading a member does,
// also after the group's class was seen first.
TEST_F(GroupChain, ReadsOfAGroupObjectAreNotMarkedAndMembersMarkItAfterEachClearing) {
  std::uint32_t group = 0, member = 0;
  inBlock([&] {
    group = serverGroup()->getId();
    member = thing(group)->getId();
  });
  SyncClientGroupMngr::instance().prepareToCommit();  // clears the marks
  ASSERT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{false}));
  storage->getObject(group);
  EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{false}));
  storage->getObject(member);
  EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{true}));
  // Marked again after the marks were cleared, however often it was read.
  storage->getObject(member);
  // Clears the marks once more after two reads of the member. The next read must set the mark
  // again, so an object already read may not be passed over.
  SyncClientGroupMngr::instance().prepareToCommit();
  storage->getObject(member);
  EXPECT_EQ(SyncClientGroupMngr::instance().accessedGroups(), (std::vector<bool>{true}));
  // The group object is still in the transaction's set of read objects, though reading it marked
  // no group.
  EXPECT_EQ(SyncClientTransactMngr::instance().readObjects().count(group), 1u);
}

// A read must not fail on a group the cache does not list: an assertion in
// builds with test hooks, a log line otherwise.
TEST_F(GroupChain, UnknownServerGroupOnRead) {
  SyncClientGroupMngr& groups = SyncClientGroupMngr::instance();
  // An id that was given to no group, so the manager's index has no entry for it.
  const std::uint32_t unknown = masterIdFor(0x77);
  EXPECT_NE(assertionOf([&] { groups.groupAccessed(unknown); }).find("i!=groupIdToIndex.end()"), std::string::npos);
  groups.setAssertUnknownGroups(false);
  EXPECT_NO_THROW(groups.groupAccessed(unknown));
  // The manager is a single shared instance, so the setting would otherwise carry over into later
  // tests of the same process.
  groups.setAssertUnknownGroups(true);
}

TEST_F(GroupChain, DestroyingAnObjectDeletesItsModificationRecordsNewestFirst) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    Thing* t = thing(g->getId());
    auto* set = new (storage.get()) ClientTransactionModifiedSet;
    ClientTransactionModifiedElem* e = nullptr;
    std::vector<std::uint32_t> elems;
    for (int i = 0; i < 3; ++i) {
      // Each record is given the one before it, so e ends as the newest of three and leads back to
      // the others.
      e = new (storage.get()) ClientTransactionModifiedElem(set, e);
      elems.push_back(e->getId());
    }
    // The object holds only the newest record's id; its deletion must follow the records from
    // there to reach all three.
    t->setModificationElemId(e->getId());
    delete t;
    for (std::uint32_t id : elems) EXPECT_NE(storage->checkId(id), OdbStorage::isAllocatedId);
    // Only the group object itself remains in its chain.
    EXPECT_EQ(g->chain()->objectCount(), 1);
  });
}

TEST_F(GroupChain, CopiesStartOutsideEveryGroup) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    Thing* source = thing(g->getId());
    // A recognisable value that shows whether the tail is copied: the copy must keep this stamp,
    // while its group, links and modification record start at 0.
    source->tail().baseStampLow = 0x5A5A;
    source->setModificationElemId(0x99);
    OdbObject::DuplicateParams params;
    auto* copy = static_cast<Thing*>(source->duplicateObjectSet(params));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->groupId(), 0u);
    EXPECT_EQ(copy->getPrevSyncId(), 0u);
    EXPECT_EQ(copy->getNextSyncId(), 0u);
    EXPECT_EQ(copy->modificationElemId(), 0u);
    EXPECT_EQ(copy->tail().baseStampLow, 0x5A5Au);
    // 0x99 names no record made here, so it is taken off before the transaction ends.
    source->setModificationElemId(0);
    // Into a group when one is given.
    OdbObject::DuplicateParams params2;
    auto* joined = static_cast<Thing*>(source->duplicateObjectSet(params2, g));
    EXPECT_EQ(joined->groupId(), g->getId());
    // A copy joins like any new object, at the head of the chain.
    EXPECT_EQ(g->chain()->firstObjectId(), joined->getId());
  });
}

}  // namespace

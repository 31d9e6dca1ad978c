// Work sent for objects a commit took out of the tree since the start's
// collection (still stored until the next start) or that the collection
// freed: the graph of what the root reaches, then the data handler with it.
#include <algorithm>

#include "DataProtocolSupport.h"
#include "ReachableObjects.h"
#include "_OdbObjPtr.h"

namespace DataProtocolTest {

#pragma pack(push, 1)
// A synchronised object that refers to up to two others.
class Holder : public SyncObject {
  ODB_DECLARE_CLASS(Holder)

public:
  Holder() = default;
  explicit Holder(std::uint32_t group) : SyncObject(group) {}
  explicit Holder(OdbVtblTag tag) : SyncObject(tag), fFirst(tag), fSecond(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fFirst = static_cast<Holder*>(source)->fFirst;
    fSecond = static_cast<Holder*>(source)->fSecond;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<Holder*>(destination)->fFirst = fFirst;
    static_cast<Holder*>(destination)->fSecond = fSecond;
  }
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fFirst;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fSecond;
};
#pragma pack(pop)

ODB_REGISTER_CLASS_NAMED(Holder, "DataProtocolTestHolder", "SyncObject", 1)

namespace {

using Change = ReachableObjects::Change;

// An object as a commit leaves it: what it refers to, and what of that it holds.
Change change(std::uint32_t id, std::vector<std::uint32_t> references, std::vector<std::uint32_t> held = {}) {
  return Change{id, std::move(references), std::move(held)};
}

// A master storage whose root reaches: top -> a -> b -> c, top -> d,
// a -> shared <- d, and the cycle p <-> q under a; `stray` hangs from
// nothing, and the collection frees it.
class Reachable : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), 20000000, false, 8);
    SyncServerManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    SyncServerManager::instance().attachSessionContext();
    storage->beginTransaction();
    const std::uint32_t group = (new (storage.get()) SyncGroupId)->getId();
    const auto make = [&] { return new (storage.get()) Holder(group); };
    Holder *top = make(), *a = make(), *b = make(), *c = make(), *d = make(), *shared = make(), *p = make(),
           *q = make(), *stray = make();
    top->fFirst = a;
    top->fSecond = d;
    a->fFirst = b;
    a->fSecond = shared;
    b->fFirst = c;
    b->fSecond = p;
    d->fFirst = shared;
    p->fFirst = q;
    q->fFirst = p;
    stray->fFirst = a;
    storage->setNamedRoot("top", top);
    for (Holder* h : {top, a, b, c, d, shared, p, q, stray}) ids.push_back(h->getId());
    ASSERT_EQ(storage->commit(), 1);
    reachable.collect(*storage);
  }
  void TearDown() override {
    SyncServerManager::instance().detachSessionContext();
    storage->close();
    SyncServerManager::instance().shutdown();
  }
  // Ids by name: top a b c d shared p q stray.
  std::uint32_t id(const char* name) const {
    static const char* const names[] = {"top", "a", "b", "c", "d", "shared", "p", "q", "stray"};
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (std::string(name) == names[i]) return ids[i];
    return 0;
  }
  std::vector<std::uint32_t> removedOf(const std::vector<const char*>& names) const {
    std::vector<std::uint32_t> out;
    for (const char* n : names)
      if (reachable.removed(id(n))) out.push_back(id(n));
    return out;
  }
  std::uint32_t apply(const std::vector<Change>& changes, ReachableObjects::Applied* applied = nullptr) {
    ReachableObjects::Applied ignored;
    return reachable.applyUnlessRemoved({}, changes, applied ? *applied : ignored);
  }

  Vexil::Testing::TempDir dir{"reachable"};
  std::unique_ptr<OdbStorage> storage;
  ReachableObjects reachable;
  std::vector<std::uint32_t> ids;
};

TEST_F(Reachable, WhatOnlyADroppedReferenceReachedIsRemovedWhatAnotherPathReachesStays) {
  ASSERT_TRUE(reachable.tracking());
  // The collection freed the stray object; nothing is removed yet.
  EXPECT_NE(storage->checkId(id("stray")), OdbStorage::isAllocatedId);
  EXPECT_EQ(reachable.removedCount(), 0u);

  // One after the other; the removed objects after each.
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::vector<const char*> removed;
  };
  const Case cases[] = {
      {"a reference dropped that another path still reaches", {change(id("a"), {id("b")})}, {}},
      {"the last path to it", {change(id("d"), {})}, {"shared"}},
      {"a chain with a cycle below a dropped reference", {change(id("a"), {})}, {"b", "c", "shared", "p", "q"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(apply(k.changes), 0u);
    std::vector<std::uint32_t> want;
    for (const char* n : {"top", "a", "b", "c", "d", "shared", "p", "q"})
      if (std::find_if(k.removed.begin(), k.removed.end(), [&](const char* r) { return std::string(r) == n; }) !=
          k.removed.end())
        want.push_back(id(n));
    EXPECT_EQ(removedOf({"top", "a", "b", "c", "d", "shared", "p", "q"}), want);
  }
}

TEST_F(Reachable, AMoveInOneCommitRemovesNothingANewObjectGoesOnlyOnceSomethingInTheTreeHeldIt) {
  // b moves from a to d in one commit.
  EXPECT_EQ(apply({change(id("a"), {id("shared")}), change(id("d"), {id("shared"), id("b")})}), 0u);
  EXPECT_EQ(reachable.removedCount(), 0u);
  // A new object held by top, then taken off again: removed.
  constexpr std::uint32_t kHeld = 0x0FFFFF00;
  EXPECT_EQ(apply({change(kHeld, {id("c")}), change(id("top"), {id("a"), id("d"), kHeld}, {kHeld})}), 0u);
  EXPECT_FALSE(reachable.waiting(kHeld));
  EXPECT_EQ(apply({change(id("top"), {id("a"), id("d")})}), 0u);
  EXPECT_TRUE(reachable.removed(kHeld));
  EXPECT_FALSE(reachable.removed(id("c")));  // b, under d now, still reaches it
  // A new object whose holder has not sent it yet (a task under a parent
  // its maker holds): only reached through another's reference, it waits,
  // and losing that reference removes nothing. Once its holder sends it, it
  // is in the tree.
  constexpr std::uint32_t kHeldElsewhere = 0x0FFFFF01;
  EXPECT_EQ(apply({change(kHeldElsewhere, {id("d")}), change(id("c"), {kHeldElsewhere})}), 0u);
  EXPECT_TRUE(reachable.waiting(kHeldElsewhere));
  EXPECT_EQ(apply({change(id("c"), {})}), 0u);
  EXPECT_FALSE(reachable.removed(kHeldElsewhere));
  EXPECT_EQ(apply({change(id("d"), {id("shared"), id("b"), kHeldElsewhere}, {kHeldElsewhere})}), 0u);
  EXPECT_FALSE(reachable.waiting(kHeldElsewhere));
  EXPECT_EQ(apply({change(id("d"), {id("shared"), id("b")})}), 0u);
  EXPECT_TRUE(reachable.removed(kHeldElsewhere));
}

TEST_F(Reachable, ACommitTouchingARemovedObjectIsRefusedAndAFailedCommitIsTakenBack) {
  ReachableObjects::Applied first;
  EXPECT_EQ(apply({change(id("b"), {id("p")})}, &first), 0u);
  EXPECT_TRUE(reachable.removed(id("c")));
  // Another transaction that touched c (named it, or hangs work from it).
  ReachableObjects::Applied refused;
  EXPECT_EQ(reachable.applyUnlessRemoved({id("a"), id("c")}, {change(id("a"), {})}, refused), id("c"));
  EXPECT_TRUE(refused.empty());
  EXPECT_FALSE(reachable.removed(id("shared")));  // nothing of it applied

  // The storage's commit failed: c comes back; what a later commit removed stays removed.
  ReachableObjects::Applied second;
  EXPECT_EQ(apply({change(id("a"), {id("shared")})}, &second), 0u);
  EXPECT_TRUE(reachable.removed(id("p")));
  reachable.undo(first);
  EXPECT_TRUE(reachable.removed(id("c")));  // b is gone with a's reference
  reachable.undo(second);
  EXPECT_EQ(reachable.removedCount(), 0u);
}

// The handler with the graph: the fixture's items x and y hang from a
// holder in a group of its own, under the storage's root.
class RemovedObjects : public DataProtocolFixture {
public:
  void SetUp() override {
    DataProtocolFixture::SetUp();
    storage->beginTransaction();
    holderGroup = (new (storage.get()) SyncGroupId)->getId();
    holder = new (storage.get()) Holder(holderGroup);
    holder->fFirst = x;
    holder->fSecond = y;
    storage->setNamedRoot("accounts", accounts);
    storage->setNamedRoot("holder", holder);
    ASSERT_EQ(storage->commit(), 1);
    reachable.collect(*storage);
    ASSERT_TRUE(reachable.tracking());
    setup.reachable = &reachable;
  }
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  // The holder's image with its first reference set to `first`; the stored
  // one stays as it is. (Images are taken before a put names the object:
  // the put's first phase changes the stored object in memory.)
  Bytes holderImage(SyncObject* first) {
    storage->beginTransaction();
    // Locked for writing, so that the rollback puts it back.
    EXPECT_EQ(storage->getWriteableObject(holder->getId()), holder);
    holder->fFirst = first;
    Bytes image = imageOf(holder);
    storage->rollback();
    return image;
  }
  // One object put and committed, stamped current() + 1 (the image taken
  // before the put named it).
  void putAndCommit(Connection& c, std::uint32_t groupId, std::uint32_t objectId, const Bytes& image) {
    const std::uint64_t stamp = current() + 1;
    c.send(Wire().u16(129).u32(1).u32(groupId).u32(1).u32(objectId));
    c.expect(Wire().u16(0).stamp(stamp));
    c.send(Wire().bytes(image));
    c.expect(Wire().u16(0));
    c.send(Wire().u16(130));
    c.expect(Wire().u16(0));
  }
  // A put of the holder without x, committed: x is out of the tree.
  void removeX(Connection& c) { putAndCommit(c, holderGroup, holder->getId(), holderImage(nullptr)); }

  ReachableObjects reachable;
  std::uint32_t holderGroup = 0;
  Holder* holder = nullptr;
};

TEST_F(RemovedObjects, WorkNamingADeletedObjectIsAnsweredDeletedAndTheConnectionAndTheRestGoOn) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  removeX(*c);
  EXPECT_TRUE(reachable.removed(x->getId()));
  EXPECT_FALSE(reachable.removed(y->getId()));
  const std::uint64_t xStamp = x->tail().lastModified.value();

  // A put naming x and y: x is answered deleted before anything changes,
  // and the transaction goes on with y alone.
  c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(2).u32(x->getId()).u32(y->getId()));
  c->expect(Wire().u16(3).u32(x->getId()));
  const std::uint64_t stamp = current() + 1;
  putAndCommit(*c, group->getId(), y->getId(), imageOf(y));
  EXPECT_EQ(y->tail().lastModified.value(), stamp);
  EXPECT_EQ(x->tail().lastModified.value(), xStamp);

  // Every other request answers a removed object, or a freed one, as deleted.
  for (std::uint32_t gone : {x->getId(), 0x0FFFFFF0u}) {
    SCOPED_TRACE(gone);
    c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(gone));
    c->expect(Wire().u16(3).u32(gone));
    c->send(Wire().u16(128).u32(gone).u8(1).stamp(0).u32(0).u32(0));
    c->expect(Wire().u16(3));
    c->send(Wire().u16(132).u32(gone).stamp(0).u32(0));
    c->expect(Wire().u16(3));
    c->send(Wire().u16(133).u32(gone).stamp(0).u32(0));
    c->expect(Wire().u16(3));
    c->send(Wire().u16(134).u32(gone));
    c->expect(Wire().u32(0));
  }
  c->send(Wire().u16(131));
  c->expect(Wire().u16(0));
}

TEST_F(RemovedObjects, APutThatHangsWorkFromARemovedObjectIsRefusedWhole) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  removeX(*c);
  // The holder sent back referring to x again, with y changed beside it.
  const std::uint64_t yStamp = y->tail().lastModified.value();
  const std::uint64_t stamp = current() + 1;
  const Bytes images = Wire().bytes(imageOf(y)).bytes(holderImage(x)).b;
  c->send(Wire().u16(129).u32(2).u32(holderGroup).u32(group->getId()).u32(2).u32(y->getId()).u32(holder->getId()));
  c->expect(Wire().u16(0).stamp(stamp));
  c->send(Wire().bytes(images));
  c->expect(Wire().u16(0xFFFD).str("DataProtocolTestHolder: a reference to an object deleted from the server"));
  // Given up whole; the connection goes on.
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
  EXPECT_EQ(y->tail().lastModified.value(), yStamp);
  EXPECT_EQ(holder->fFirst.getId(), 0u);
  EXPECT_TRUE(reachable.removed(x->getId()));
}

// A connection's put of x is in; another's commit takes x out of the tree
// before the first commits: the first commit is refused, nothing of it kept.
TEST_F(RemovedObjects, ACommitTouchingAnObjectRemovedMeanwhileIsRefused) {
  auto first = connect();
  logIn(*first, alice, "a-secret");
  const std::uint64_t xStamp = x->tail().lastModified.value();
  const std::uint64_t stamp = current() + 1;
  const Bytes xImage = imageOf(x);
  first->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId()));
  first->expect(Wire().u16(0).stamp(stamp));
  first->send(Wire().bytes(xImage));
  first->expect(Wire().u16(0));

  auto second = connect();
  logIn(*second, bob, "b-secret");
  removeX(*second);

  first->send(Wire().u16(130));
  first->expect(Wire().u16(0xFFFF));
  EXPECT_EQ(x->tail().lastModified.value(), xStamp);
  // The connection goes on, in a new transaction.
  first->send(Wire().u16(131));
  first->expect(Wire().u16(0));
}

}  // namespace
}  // namespace DataProtocolTest

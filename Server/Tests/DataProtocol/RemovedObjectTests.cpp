// Work sent for objects a commit took out of the tree since the start's
// collection (still stored until the next start) or that the collection
// freed: the graph of what the root reaches, then the data handler with it.
#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "DataProtocolSupport.h"
#include "ReachableObjects.h"
#include "RemovedObjectGuard.h"
#include "_OdbStorageImp.h"
#include "_OdbObjPtr.h"

namespace DataProtocolTest {

#pragma pack(push, 1)
// A synchronised object that refers to up to two others, and holds a third.
class Holder : public SyncObject {
  ODB_DECLARE_CLASS(Holder)

public:
  Holder() = default;
  explicit Holder(std::uint32_t group) : SyncObject(group) {}
  explicit Holder(OdbVtblTag tag) : SyncObject(tag), fFirst(tag), fSecond(tag), fPart(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fFirst = static_cast<Holder*>(source)->fFirst;
    fSecond = static_cast<Holder*>(source)->fSecond;
    fPart = static_cast<Holder*>(source)->fPart;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<Holder*>(destination)->fFirst = fFirst;
    static_cast<Holder*>(destination)->fSecond = fSecond;
    static_cast<Holder*>(destination)->fPart = fPart;
  }
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fFirst;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fSecond;
  Vexil::Odb::OdbOwnedObjPtr<SyncObject> fPart;
  void set(int k, SyncObject* object) {
    if (k == 0)
      fFirst = object;
    else if (k == 1)
      fSecond = object;
    else
      fPart = object;
  }
};
#pragma pack(pop)

ODB_REGISTER_CLASS_NAMED(Holder, "DataProtocolTestHolder", "SyncObject", 1)

namespace {

using Change = ReachableObjects::Change;

// An object as a commit leaves it: what it refers to, and what holds it.
Change change(std::uint32_t id, std::vector<std::uint32_t> references, std::vector<std::uint32_t> holders = {}) {
  return Change{id, std::move(references), std::move(holders)};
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
  // A commit that stands; the count it removed.
  std::size_t apply(const std::vector<Change>& changes) { return reachable.apply(changes); }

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
      {"reached again through a new reference: back with what it reaches", {change(id("d"), {id("b")})},
       {"shared"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    apply(k.changes);
    std::vector<std::uint32_t> want;
    for (const char* n : {"top", "a", "b", "c", "d", "shared", "p", "q"})
      if (std::find_if(k.removed.begin(), k.removed.end(), [&](const char* r) { return std::string(r) == n; }) !=
          k.removed.end())
        want.push_back(id(n));
    EXPECT_EQ(removedOf({"top", "a", "b", "c", "d", "shared", "p", "q"}), want);
    EXPECT_EQ(reachable.removedCount(), want.size());
  }
}

TEST_F(Reachable, AMoveInOneCommitRemovesNothingANewObjectCountsOnceReachedOrHeld) {
  // b moves from a to d in one commit.
  EXPECT_EQ(apply({change(id("a"), {id("shared")}), change(id("d"), {id("shared"), id("b")})}), 0u);
  EXPECT_EQ(reachable.removedCount(), 0u);
  // A new object the tree refers to (a sub-folder, a group), and what it
  // refers to: losing that reference removes them, owning or not.
  constexpr std::uint32_t kNew = 0x0FFFFF00, kBelowNew = 0x0FFFFF01;
  apply({change(kNew, {kBelowNew, id("c")}), change(kBelowNew, {}), change(id("c"), {kNew})});
  EXPECT_FALSE(reachable.waiting(kNew));
  EXPECT_FALSE(reachable.waiting(kBelowNew));
  apply({change(id("c"), {})});
  EXPECT_TRUE(reachable.removed(kNew));
  EXPECT_TRUE(reachable.removed(kBelowNew));
  EXPECT_FALSE(reachable.removed(id("c")));
  // A new object that names its holder (top) while only another's
  // reference reaches it (a new task a to-do names, its parent not sent
  // yet): losing that reference leaves it waiting. Once its holder lists
  // it, losing that removes it.
  constexpr std::uint32_t kUnsent = 0x0FFFFF02;
  apply({change(kUnsent, {id("top")}, {id("top")}), change(id("c"), {kUnsent})});
  EXPECT_FALSE(reachable.waiting(kUnsent));
  apply({change(id("c"), {})});
  EXPECT_TRUE(reachable.waiting(kUnsent));
  EXPECT_FALSE(reachable.removed(kUnsent));
  apply({change(id("top"), {id("a"), id("d"), kUnsent})});
  EXPECT_FALSE(reachable.waiting(kUnsent));
  apply({change(id("top"), {id("a"), id("d")})});
  EXPECT_TRUE(reachable.removed(kUnsent));
}

TEST_F(Reachable, TheReferrersFollowEveryCommit) {
  const auto sorted = [&](std::uint32_t of) {
    std::vector<std::uint32_t> r = reachable.referrers(of);
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(sorted(id("shared")), (std::vector<std::uint32_t>{id("a"), id("d")}));
  apply({change(id("a"), {id("b")}), change(id("c"), {id("shared")})});
  EXPECT_EQ(sorted(id("shared")), (std::vector<std::uint32_t>{id("c"), id("d")}));
  EXPECT_TRUE(sorted(id("stray")).empty());
}

// Whether the graph called d removed when the storage let go of the
// commit's locks: from then on another connection may lock what it covered.
struct RemovalSeenAtUnlock final : Vexil::Odb::OdbThreadHandler {
  RemovalSeenAtUnlock(ReachableObjects& reachable, std::uint32_t id) : reachable(reachable), id(id) {}
  int onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) override {
    if (code == Vexil::Odb::EVC_AFTER_COMMIT) seen = reachable.removed(id);
    return -1;
  }
  ReachableObjects& reachable;
  std::uint32_t id;
  bool seen = false;
};

// A commit that takes d out of the tree, through the guard as the handler
// commits: until its storage commit stands no other connection is told d
// is deleted, and once its locks go everyone is; a commit that fails
// changes nothing.
TEST_F(Reachable, OthersSeeARemovalOnlyOnceItsCommitStands) {
  for (const bool stands : {false, true}) {
    SCOPED_TRACE(stands ? "the commit stands" : "the commit fails");
    RemovedObjectGuard guard(&reachable, *storage);
    RemovalSeenAtUnlock probe(reachable, id("d"));
    storage->threadAtStorage()->attach(&probe);
    storage->beginTransaction();
    ASSERT_EQ(guard.firstGone({id("top")}), 0u);
    auto* top = static_cast<Holder*>(storage->getWriteableObject(id("top")));
    top->fSecond = static_cast<SyncObject*>(nullptr);
    guard.received(top);
    std::uint32_t removedId = 0;
    ASSERT_TRUE(guard.beforeCommit(removedId));
    EXPECT_FALSE(reachable.removed(id("d")));
    if (stands) {
      ASSERT_EQ(storage->commit(), 1);
      EXPECT_TRUE(probe.seen);
    } else {
      storage->rollback();
    }
    guard.afterCommit(stands);
    EXPECT_EQ(reachable.removed(id("d")), stands);
    EXPECT_FALSE(reachable.removed(id("shared")));  // a still reaches it
    storage->threadAtStorage()->detach(&probe);
  }
}

// b is taken from a and hung from a new holder, not filed yet: b is out of
// the tree. Once the new holder is filed under d, the root reaches b again
// and work on it is accepted again.
TEST_F(Reachable, AnObjectTheRootReachesAgainIsLiveAgain) {
  const auto commit = [&](const std::function<std::vector<Holder*>()>& edit) {
    RemovedObjectGuard guard(&reachable, *storage);
    storage->beginTransaction();
    for (Holder* h : edit()) guard.received(h);
    std::uint32_t removedId = 0, refusedId = 0;
    ASSERT_EQ(guard.refusal(refusedId), nullptr);
    ASSERT_TRUE(guard.beforeCommit(removedId));
    ASSERT_EQ(storage->commit(), 1);
    guard.afterCommit(true);
  };
  const auto writable = [&](const char* name) { return static_cast<Holder*>(storage->getWriteableObject(id(name))); };
  std::uint32_t newHolder = 0;
  commit([&] {
    Holder* a = writable("a");
    auto* fresh = new (storage.get()) Holder(a->groupId());
    fresh->fFirst = static_cast<SyncObject*>(storage->findObject(id("b")));
    a->fFirst = static_cast<SyncObject*>(nullptr);
    newHolder = fresh->getId();
    return std::vector<Holder*>{a, fresh};
  });
  EXPECT_TRUE(reachable.removed(id("b")));
  EXPECT_TRUE(reachable.waiting(newHolder));
  commit([&] {
    Holder* d = writable("d");
    d->fSecond = static_cast<SyncObject*>(storage->findObject(newHolder));
    return std::vector<Holder*>{d};
  });
  for (const char* name : {"b", "c", "p", "q"}) EXPECT_FALSE(reachable.removed(id(name))) << name;
  EXPECT_FALSE(reachable.waiting(newHolder));
  RemovedObjectGuard guard(&reachable, *storage);
  EXPECT_EQ(guard.firstGone({id("b")}), 0u);
}

// Random commits through the guard, as the data handler makes them, on a
// storage of holders: each sets references (owning or not, to stored
// objects, new ones or none) of objects the root reaches, of removed ones
// (refused) and of new ones it has not reached yet, in groups old and new.
// After every commit each object a mark from the root leaves out is removed
// when the last start kept it or a mark reached it since it was made, and
// waiting otherwise; what the mark reaches is neither. Every few commits
// the server restarts, and its collection frees exactly those.
class ReachableAgainstAMark : public Reachable {
public:
  // What a mark from the root reaches in the storage as it stands.
  std::set<std::uint32_t> markFromRoot() {
    std::set<std::uint32_t> marked;
    storage->beginTransaction();
    std::vector<std::uint32_t> work{storage->imp()->systemRoot()->getId()};
    marked.insert(work.back());
    while (!work.empty()) {
      Vexil::Odb::OdbObject* object = storage->findObject(work.back());
      work.pop_back();
      Vexil::Odb::OdbIdSet refs;
      object->collectReferencedIds(refs, false);
      for (const auto& ref : refs)
        if (storage->checkId(ref.key) == OdbStorage::isAllocatedId && marked.insert(ref.key).second)
          work.push_back(ref.key);
    }
    storage->rollback();
    return marked;
  }
  // Compares every object made so far; the count of disagreements. An
  // object the root has reached since it was made (these name no holder)
  // is removed once the mark leaves it out; one never reached is waiting.
  int compare(const std::set<std::uint32_t>& marked) {
    int disagreements = 0;
    settled.insert(marked.begin(), marked.end());
    for (const std::vector<std::uint32_t>* list : {&made, &groupsMade})
      for (std::uint32_t id : *list) {
        if (storage->checkId(id) != OdbStorage::isAllocatedId) continue;
        ++comparisons;
        const bool out = !marked.count(id), removed = reachable.removed(id), waiting = reachable.waiting(id);
        const bool wasReached = settled.count(id) != 0;
        const bool agrees = out ? removed == wasReached && waiting == !wasReached : !removed && !waiting;
        if (!agrees) {
          if (!disagreements && getenv("DIFF_DEBUG"))
            std::printf("id %X group %d removed %d waiting %d out %d settled %d\n", id, list == &groupsMade, removed,
                        waiting, int(out), int(wasReached));
          ++disagreements;
        }
      }
    return disagreements;
  }
  std::uint32_t newGroup() {
    groupsMade.push_back((new (storage.get()) SyncGroupId)->getId());
    return groupsMade.back();
  }
  Holder* make(std::uint32_t group) {
    Holder* h = new (storage.get()) Holder(group);
    made.push_back(h->getId());
    return h;
  }

  std::vector<std::uint32_t> made, groupsMade;  // holders, groups
  std::set<std::uint32_t> settled;               // kept by the last start, or reached since made
  long comparisons = 0;
};

TEST_F(ReachableAgainstAMark, TheGraphCallsRemovedExactlyWhatTheMarkLeavesOut) {
  made = ids;
  std::mt19937 random(20261215);
  const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
  int disagreements = 0, commits = 0, refused = 0, starts = 0;
  long removedSeen = 0, freedAtStarts = 0;
  settled = markFromRoot();
  for (int sequence = 0; sequence < 40; ++sequence) {
    for (int step = 0; step < 40; ++step) {
      RemovedObjectGuard guard(&reachable, *storage);
      storage->beginTransaction();
      const std::size_t madeBefore = made.size(), groupsBefore = groupsMade.size();
      std::uint32_t group = newGroup();
      std::vector<Holder*> changed;
      bool refusedHere = false;
      const int edits = 1 + int(pick(4));
      for (int e = 0; e < edits && !refusedHere; ++e) {
        // Most edits change a stored object (named first, as a put does);
        // some hang a new one from it.
        std::uint32_t id = made[pick(made.size())];
        for (int retry = 0; retry < 3 && reachable.removed(id); ++retry) id = made[pick(made.size())];
        if (storage->checkId(id) != OdbStorage::isAllocatedId) continue;
        if (guard.firstGone({id})) {
          refusedHere = true;
          break;
        }
        auto* h = static_cast<Holder*>(storage->getWriteableObject(id));
        SyncObject* target = nullptr;
        const std::size_t kind = pick(10);
        if (kind < 3) {
          if (pick(3) == 0) group = newGroup();
          Holder* fresh = make(group);
          if (const std::uint32_t other = made[pick(made.size())];
              pick(2) && storage->checkId(other) == OdbStorage::isAllocatedId)
            fresh->set(int(pick(3)), static_cast<SyncObject*>(storage->findObject(other)));
          changed.push_back(fresh);
          target = fresh;
        } else if (kind < 8) {
          std::uint32_t other = made[pick(made.size())];
          for (int retry = 0; retry < 3 && reachable.removed(other); ++retry) other = made[pick(made.size())];
          if (storage->checkId(other) == OdbStorage::isAllocatedId)
            target = static_cast<SyncObject*>(storage->findObject(other));
        }
        h->set(int(pick(3)), target);
        changed.push_back(h);
      }
      for (Holder* h : changed) guard.received(h);
      std::uint32_t refusedId = 0, removedId = 0;
      if (refusedHere || guard.refusal(refusedId) || !guard.beforeCommit(removedId)) {
        ++refused;
        storage->rollback();
        made.resize(madeBefore);
        groupsMade.resize(groupsBefore);
        guard.reset();
        continue;
      }
      ASSERT_EQ(storage->commit(), 1);
      guard.afterCommit(true);
      removedSeen += long(guard.removedByLastCommit());
      ++commits;
      disagreements += compare(markFromRoot());
    }
    // A start: its collection frees what the graph called removed or waiting.
    std::set<std::uint32_t> out, kept;
    for (const std::vector<std::uint32_t>* list : {&made, &groupsMade})
      for (std::uint32_t id : *list)
        if (storage->checkId(id) == OdbStorage::isAllocatedId)
          (reachable.removed(id) || reachable.waiting(id) ? out : kept).insert(id);
    reachable.collect(*storage);
    ++starts;
    for (std::uint32_t id : out)
      if (storage->checkId(id) == OdbStorage::isAllocatedId) ++disagreements;
    for (std::uint32_t id : kept)
      if (storage->checkId(id) != OdbStorage::isAllocatedId) ++disagreements;
    freedAtStarts += long(out.size());
    for (std::vector<std::uint32_t>* list : {&made, &groupsMade})
      list->erase(std::remove_if(list->begin(), list->end(),
                                 [&](std::uint32_t id) { return storage->checkId(id) != OdbStorage::isAllocatedId; }),
                  list->end());
    settled = markFromRoot();
    EXPECT_EQ(reachable.removedCount(), 0u);
    disagreements += compare(settled);
  }
  std::printf("%d starts, %d commits (%d refused), %ld removed by commits, %ld freed at starts, %ld comparisons, "
              "%d disagreements\n",
              starts, commits, refused, removedSeen, freedAtStarts, comparisons, disagreements);
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(removedSeen, 0);
  EXPECT_GT(freedAtStarts, 0);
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

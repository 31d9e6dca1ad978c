// What a lock or a fetch answers stands: a write lock (132, 133) is judged
// on the object and group as they are once nothing can change them, against
// what the connection was actually sent, and leaves nothing locked when it
// is refused; a fetch sends no image of another session's unfinished put.
// The test's own transaction (and a second storage thread) stand for the
// other sessions.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DataProtocolSupport.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"

namespace lock_isolation_tests {

using namespace DataProtocolTest;

class LockIsolation : public DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  static Wire records(const std::vector<SyncObject*>& objects) {
    Wire w;
    for (SyncObject* object : objects) w.u8(1).u32(object->getId()).bytes(imageOf(object));
    return w;
  }
  static Wire fetch(std::uint64_t clientStamp, const std::vector<std::uint32_t>& groupIds) {
    Wire w = Wire().u16(128).u32(0).u8(0).stamp(clientStamp).u32(std::uint32_t(groupIds.size()));
    for (std::uint32_t id : groupIds) w.u32(id);
    return w.u32(0);
  }
  // alice's connection, sent the fixture's group as it stands; `seen`: the
  // stamp it was answered.
  std::unique_ptr<Connection> aliceSentTheGroup(std::uint64_t& seen) {
    auto c = connect();
    logIn(*c, alice, "a-secret");
    seen = current() + 1;
    c->send(fetch(seen, {group->getId()}));
    c->expect(Wire().u16(0).stamp(seen).u8(0));
    return c;
  }
  // alice logged in on `c`, sent the fixture's group and `other`, holding
  // the write lock of `member` (of `other`); the stamp she was answered.
  std::uint64_t aliceHoldingALockIn(Connection& c, SyncGroupId* other, Item* member) {
    logIn(c, alice, "a-secret");
    const std::uint64_t seen = current() + 1;
    c.send(fetch(seen, {group->getId(), other->getId()}));
    c.expect(Wire().u16(0).stamp(seen).u8(0));
    c.send(Wire().u16(132).u32(member->getId()).stamp(seen).u32(0));
    c.expect(Wire().u16(0));
    return seen;
  }
  // bob's connection, on which he has locked y, put it back and committed:
  // a change of the group through the data service.
  std::unique_ptr<Connection> bobCommitsY() {
    auto b = connect();
    logIn(*b, bob, "b-secret");
    const std::uint64_t bobSeen = current() + 1;
    b->send(fetch(bobSeen, {group->getId()}));
    b->expect(Wire().u16(0).stamp(bobSeen).u8(0));
    b->send(Wire().u16(132).u32(y->getId()).stamp(bobSeen).u32(0));
    b->expect(Wire().u16(0));
    const Bytes image = imageOf(y);
    const std::uint64_t bobs = current() + 1;
    b->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(y->getId()));
    b->expect(Wire().u16(0).stamp(bobs));
    b->send(Wire().bytes(image));
    b->expect(Wire().u16(0));
    b->send(Wire().u16(130));
    b->expect(Wire().u16(0));
    return b;
  }
  SyncGroupId* newGroup(Item** member = nullptr) {
    storage->beginTransaction();
    auto* made = new (storage.get()) SyncGroupId;
    if (member) *member = new (storage.get()) Item(made->getId());
    EXPECT_EQ(storage->commit(), 1);
    return made;
  }
  // Another session's committed change of the item: a new stamp and value.
  void change(Item* item, std::uint32_t value) {
    storage->beginTransaction();
    groups().restampObject(item, groups().newTimeStamp());
    item->fValue = value;
    ASSERT_EQ(storage->commit(), 1);
  }
  // Another session's committed move of the item into another group.
  void move(Item* item, SyncGroupId* to) {
    storage->beginTransaction();
    groups().removeObject(item);
    item->storeGroupId(to->getId());
    groups().addObject(item, groups().newTimeStamp());
    ASSERT_EQ(storage->commit(), 1);
  }
  // Whether another session could write-lock each of these at once.
  bool freeToWrite(const std::vector<std::uint32_t>& ids) {
    storage->beginTransaction();
    bool free = true;
    for (std::uint32_t id : ids) free = free && storage->getObjectIfWritable(id) != nullptr;
    storage->rollback();
    return free;
  }
  bool someoneWaitsFor(std::uint32_t id) {
    std::uint16_t lids[4];
    return storage->imp()->lockManager().queuedLids(id, lids, 4) > 0;
  }
  // Bounded: until a connection waits for the object, or `c` is answered.
  bool waitsFor(std::uint32_t id, Connection& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!someoneWaitsFor(id) && std::chrono::steady_clock::now() < until)
      if (c.answered(10)) return false;
    return someoneWaitsFor(id);
  }
};

// An object moved out of a group the connection fetched into one whose
// later changes it was not sent: the client's copy predates the move
// whatever its stamp, so its lock is refused as changed and leaves nothing
// locked (the client then fetches the object with its group). Told by the
// group lock the client asked first (its copy's group), or by fetches that
// sent the new group only up to before the move. A client that was sent
// the move locks the new group.
TEST_F(LockIsolation, AnObjectMovedOutOfTheClientsGroupIsNotLockedFromItsOlderCopy) {
  struct Case {
    const char* name;
    bool newGroupFetchedBefore, newGroupFetchedAfter;
    bool asksForTheOldGroup;  // else the new one
    std::vector<std::uint16_t> statuses;
  };
  for (const Case& k : {Case{"its group lock named the group it left", false, false, true, {0xFFFF, 0xFFFF}},
                        Case{"its fetches sent the new group only before", true, false, false, {0xFFFF}},
                        Case{"it was sent the move", true, true, false, {0}}}) {
    SCOPED_TRACE(k.name);
    SyncGroupId* other = newGroup();
    storage->beginTransaction();
    Item* moved = new (storage.get()) Item(group->getId());
    ASSERT_EQ(storage->commit(), 1);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t before = current() + 1;
    std::vector<std::uint32_t> held = {group->getId()};
    if (k.newGroupFetchedBefore) held.push_back(other->getId());
    c->send(fetch(before, held));
    c->expect(Wire().u16(0).stamp(before).u8(0));

    move(moved, other);
    // The first group changes as well: its lock is refused.
    change(y, 3);
    if (!k.newGroupFetchedAfter) held = {group->getId()};
    const std::uint64_t seen = current() + 1;
    c->send(fetch(before, held));
    const Wire sent = k.newGroupFetchedAfter ? records({y, moved}) : records({y});
    c->expect(Wire().u16(0).stamp(seen).bytes(sent.b).u8(0));
    change(x, 4);

    std::vector<Wire> requests;
    if (k.asksForTheOldGroup) requests.push_back(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
    if (k.newGroupFetchedAfter)
      requests.push_back(Wire().u16(133).u32(other->getId()).stamp(seen).u32(0));
    else
      requests.push_back(Wire().u16(132).u32(moved->getId()).stamp(seen).u32(0));
    ASSERT_EQ(requests.size(), k.statuses.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      c->send(requests[i]);
      c->expect(Wire().u16(k.statuses[i]));
    }
    EXPECT_EQ(freeToWrite({other->getId(), moved->getId()}), k.statuses.back() != 0)
        << "a refused lock leaves the object and its group free";
    c->close();
  }
}

// A change committed while a lock waits for the group: the lock compares
// the object and group as they stand once it has them, and refuses.
TEST_F(LockIsolation, AChangeCommittedWhileTheLockWaitsForTheGroupIsSeen) {
  struct Case {
    const char* name;
    bool wholeGroup;
  };
  for (const Case& k : {Case{"object lock", false}, Case{"group lock", true}}) {
    SCOPED_TRACE(k.name);
    std::uint64_t seen = 0;
    auto c = aliceSentTheGroup(seen);

    storage->beginTransaction();
    ASSERT_TRUE(storage->getWriteableObject(group->getId()));
    if (k.wholeGroup)
      c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
    else
      c->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
    ASSERT_TRUE(waitsFor(group->getId(), *c)) << "answered before the group's holder ended";
    groups().restampObject(x, groups().newTimeStamp());
    x->fValue = 7;
    ASSERT_EQ(storage->commit(), 1);

    c->expect(Wire().u16(0xFFFF));
    EXPECT_TRUE(freeToWrite({group->getId(), x->getId()}));
    c->close();
  }
}

// An object moved into another group while its fetch with lock waited for
// the group: the group it would lock and send is no longer the object's,
// so the transaction is given up as busy (the client runs it again from
// its next fetch), with nothing left locked.
TEST_F(LockIsolation, AnObjectMovedWhileItsFetchWithLockWaitsIsAnsweredBusy) {
  SyncGroupId* other = newGroup();
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(group->getId()));
  c->send(Wire().u16(128).u32(x->getId()).u8(1).stamp(seen).u32(1).u32(group->getId()).u32(0));
  ASSERT_TRUE(waitsFor(group->getId(), *c)) << "answered before the group's holder ended";
  groups().removeObject(x);
  x->storeGroupId(other->getId());
  groups().addObject(x, groups().newTimeStamp());
  ASSERT_EQ(storage->commit(), 1);
  c->expect(Wire().u16(0xFFFC));
  EXPECT_TRUE(freeToWrite({group->getId(), other->getId(), x->getId()}));
}

// A lock refused as changed since the client saw it leaves neither the
// group nor the object locked; a granted one holds both.
TEST_F(LockIsolation, ARefusedLockLeavesNothingLocked) {
  std::uint64_t seen = 0;
  auto c = aliceSentTheGroup(seen);
  change(y, 5);
  const struct {
    const char* name;
    Wire request;
  } refused[] = {
      {"group changed", Wire().u16(133).u32(group->getId()).stamp(seen).u32(0)},
      {"object changed", Wire().u16(132).u32(y->getId()).stamp(seen).u32(0)},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.name);
    c->send(k.request);
    c->expect(Wire().u16(0xFFFF));
    EXPECT_TRUE(freeToWrite({group->getId(), y->getId()}));
  }
  c->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
  c->expect(Wire().u16(0));
  EXPECT_FALSE(freeToWrite({group->getId()}));
  EXPECT_FALSE(freeToWrite({x->getId()}));
}

// The same after a granted lock: the refused request leaves the
// transaction as it found it, holding what it held and nothing more.
TEST_F(LockIsolation, ARefusedLockAfterAGrantedOneLeavesOnlyThatLocked) {
  Item* member = nullptr;
  SyncGroupId* other = newGroup(&member);
  std::uint64_t seen = 0;
  auto c = aliceSentTheGroup(seen);
  c->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
  c->expect(Wire().u16(0));
  change(member, 5);
  c->send(Wire().u16(132).u32(member->getId()).stamp(seen).u32(0));
  c->expect(Wire().u16(0xFFFF));
  EXPECT_TRUE(freeToWrite({other->getId(), member->getId()}));
  EXPECT_FALSE(freeToWrite({group->getId()}));
  EXPECT_FALSE(freeToWrite({x->getId()}));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
}

// Two writers lock one group while a refresh reads it: they queue for it
// in turn, neither is given up as busy (each reading it and then waiting
// for the other's read to go would be a cycle).
TEST_F(LockIsolation, TwoWritersOfOneGroupBesideAReaderQueueForIt) {
  auto first = connect();
  auto second = connect();
  const std::uint64_t seen = current() + 1;
  logIn(*first, alice, "a-secret");
  logIn(*second, bob, "b-secret");
  for (Connection* c : {first.get(), second.get()}) {
    c->send(fetch(seen, {group->getId()}));
    c->expect(Wire().u16(0).stamp(seen).u8(0));
  }
  const auto queued = [&] {
    std::uint16_t lids[4];
    return storage->imp()->lockManager().queuedLids(group->getId(), lids, 4);
  };
  const auto queuedBoth = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queued() < 2 && std::chrono::steady_clock::now() < until)
      if (second->answered(10)) return false;
    return queued() == 2;
  };
  storage->beginTransaction();
  ASSERT_TRUE(storage->getObject(group->getId()));
  first->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  ASSERT_TRUE(waitsFor(group->getId(), *first)) << "the first lock did not wait for the reader";
  second->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  ASSERT_TRUE(queuedBoth()) << "the second lock was answered beside the first";
  storage->rollback();
  first->expect(Wire().u16(0));
  EXPECT_FALSE(second->answered(0));
  first->send(Wire().u16(131));
  first->expect(Wire().u16(0));
  second->expect(Wire().u16(0));
  EXPECT_FALSE(freeToWrite({group->getId()}));
}

// The same with two puts that each add a new object to the group: each
// judges the group under a look it lets go of before it asks for the write
// lock, so the two queue for it in turn and neither is answered busy.
TEST_F(LockIsolation, TwoPutsIntoOneGroupBesideAReaderQueueForIt) {
  Vexil::Testing::TempDir clientDir{"putclient"};
  OdbStorage client(Vexil::String::String(clientDir.path("local").c_str()), 20000000, true, 8);
  ASSERT_TRUE(client.open());
  client.beginTransaction();
  auto* added = new (&client) Item;
  added->storeGroupId(group->getId());
  const Bytes image = imageOf(added);
  const std::uint32_t local = added->getId();
  client.commit();
  client.close();

  auto first = connect();
  auto second = connect();
  logIn(*first, alice, "a-secret");
  logIn(*second, bob, "b-secret");
  const Wire put = Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(local);
  const auto queuedBoth = [&] {
    std::uint16_t lids[4];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (storage->imp()->lockManager().queuedLids(group->getId(), lids, 4) < 2 &&
           std::chrono::steady_clock::now() < until)
      if (second->answered(10)) return false;
    return storage->imp()->lockManager().queuedLids(group->getId(), lids, 4) == 2;
  };
  storage->beginTransaction();
  ASSERT_TRUE(storage->getObject(group->getId()));
  first->send(put);
  ASSERT_TRUE(waitsFor(group->getId(), *first)) << "the first put did not wait for the reader";
  second->send(put);
  ASSERT_TRUE(queuedBoth()) << "the second put was answered beside the first";
  storage->rollback();
  // Status and stamp, the new object's mapping record and the end; then the
  // commit lets the second put have the group.
  for (Connection* c : {first.get(), second.get()}) {
    const Bytes head = c->read(2 + 8);
    ASSERT_EQ(head.size(), 10u);
    ASSERT_EQ(Bytes(head.begin(), head.begin() + 2), Wire().u16(0).b) << "answered busy";
    c->send(Wire().bytes(image));
    const Bytes mapped = c->read(2 + 4 + 4 + 2);
    ASSERT_EQ(mapped.size(), 12u);
    EXPECT_EQ(Bytes(mapped.begin(), mapped.begin() + 6), Wire().u16(1).u32(local).b);
    EXPECT_EQ(Bytes(mapped.begin() + 10, mapped.end()), Wire().u16(0).b);
    c->send(Wire().u16(130));
    c->expect(Wire().u16(0));
  }
}

#pragma pack(push, 1)
// A synchronised object with a count its image carries.
class Counter : public SyncObject {
  ODB_DECLARE_CLASS(Counter)

public:
  Counter() = default;
  explicit Counter(std::uint32_t group) : SyncObject(group) {}
  explicit Counter(OdbVtblTag tag) : SyncObject(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fCount = static_cast<Counter*>(source)->fCount;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<Counter*>(destination)->fCount = fCount;
  }
  std::uint32_t fCount = 0;
};
#pragma pack(pop)

// Rules that let every object through; a test's own rule overrides what it
// judges.
class AcceptingPolicy : public WritePolicy {
public:
  const char* mayReplace(const WriteSession&, SyncObject*, const char*) override { return nullptr; }
  const char* mayReceive(const WriteSession&, const char*, Vexil::Odb::OdbObject*, const char*) override {
    return nullptr;
  }
  void noteBefore(Vexil::Odb::OdbObject*) override {}
  const char* mayKeep(const WriteSession&, SyncObject*, bool) override { return nullptr; }
};

// A rule that judges a change by what is stored: a count may only go up by
// one from the stored count (as a task's to-do list totals must follow from
// the stored ones and the changes below). Refused by rights, the client
// hears why and the connection goes on.
class OneUpFromStored final : public AcceptingPolicy {
public:
  void noteBefore(Vexil::Odb::OdbObject* stored) override {
    if (auto* counter = dynamic_cast<Counter*>(stored)) fBefore = counter->fCount;
  }
  const char* mayKeep(const WriteSession&, SyncObject* received, bool) override {
    if (auto* counter = dynamic_cast<Counter*>(received)) fReceived = counter->fCount;
    return nullptr;
  }
  const char* mayFinishByRights(const WriteSession&, std::uint32_t& refusedId) override {
    if (fReceived == fBefore + 1) return nullptr;
    refusedId = 0;
    return "Counter: the count does not follow from the stored one";
  }

private:
  std::uint32_t fBefore = 0, fReceived = 0;
};

// Another member's change commits while alice's object lock waits for the
// group. Her change, made on the copy her client holds once the lock is
// answered (fetched anew when refused as changed), follows from what is
// stored and is kept, as when the two changes come one after the other:
// no refusal by the rules under load.
TEST_F(LockIsolation, AChangeMadeUnderAGrantedLockFollowsFromWhatIsStored) {
  OneUpFromStored rules;
  DataServerSetup own = setup;
  own.policy = &rules;
  Connection c(service, own);
  logIn(c, alice, "a-secret");
  storage->beginTransaction();
  auto* counter = new (storage.get()) Counter(group->getId());
  ASSERT_EQ(storage->commit(), 1);
  const std::uint32_t before = counter->fCount;
  const auto imageWith = [&](std::uint32_t value) {
    storage->beginTransaction();
    storage->getWriteableObject(counter->getId());
    counter->fCount = value;
    Bytes image = imageOf(counter);
    storage->rollback();
    return image;
  };
  const std::uint64_t seen = current() + 1;
  c.send(fetch(seen, {group->getId()}));
  c.expect(Wire().u16(0).stamp(seen).u8(0));
  Bytes mine = imageWith(before + 1);

  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(group->getId()));
  c.send(Wire().u16(132).u32(counter->getId()).stamp(seen).u32(0));
  ASSERT_TRUE(waitsFor(group->getId(), c));
  groups().restampObject(counter, groups().newTimeStamp());
  counter->fCount = before + 1;
  ASSERT_EQ(storage->commit(), 1);

  const Bytes status = c.read(2);
  ASSERT_EQ(status.size(), 2u);
  if (status[0] == 0xFF && status[1] == 0xFF) {
    // The client's full scheme: the object locked and fetched anew.
    mine = imageWith(counter->fCount + 1);
    const std::uint64_t now = current() + 1;
    c.send(Wire().u16(128).u32(counter->getId()).u8(1).stamp(seen).u32(1).u32(group->getId()).u32(0));
    c.expect(Wire().u16(0).stamp(now).bytes(records({counter}).b).u8(0));
  }
  const std::uint64_t next = current() + 1;
  c.send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(counter->getId()));
  c.expect(Wire().u16(0).stamp(next));
  c.send(Wire().bytes(mine));
  c.expect(Wire().u16(0));
  c.send(Wire().u16(130));
  c.expect(Wire().u16(0));
  c.close();
  EXPECT_EQ(counter->fCount, before + 2) << "both changes kept";
}

// The connection's own put is the group's newest change, and another
// session's change lies below it, which the connection was never sent (its
// put took only the object it had locked alone). The group lock asked for
// next, with the put's stamp as the client's own, must not take the group
// as unchanged: the client would change the other object from its older
// copy. With no other change below, the own change alone leaves the group
// as the client holds it.
TEST_F(LockIsolation, AGroupWhoseNewestChangeIsOwnIsChangedForAnotherChangeBelowIt) {
  struct Case {
    const char* name;
    bool otherChangeBelow;
    std::uint16_t groupLock;
  };
  for (const Case& k : {Case{"another's change below the own one", true, 0xFFFF},
                        Case{"only the own change", false, 0}}) {
    SCOPED_TRACE(k.name);
    std::uint64_t seen = 0;
    auto c = aliceSentTheGroup(seen);
    if (k.otherChangeBelow) change(y, 3);

    c->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
    c->expect(Wire().u16(0));
    const Bytes image = imageOf(x);
    const std::uint64_t own = current() + 1;
    c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId()));
    c->expect(Wire().u16(0).stamp(own));
    c->send(Wire().bytes(image));
    c->expect(Wire().u16(0));
    c->send(Wire().u16(130));
    c->expect(Wire().u16(0));

    c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(1).stamp(own));
    c->expect(Wire().u16(k.groupLock));
    c->close();
  }
}

// One storage thread of its own holding an object's write lock until told.
class ThreadHoldingALock {
public:
  ThreadHoldingALock(OdbStorage& storage, std::uint32_t id) : fThread([this, &storage, id] { run(storage, id); }) {
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return fHolding; });
  }
  ~ThreadHoldingALock() {
    release();
    fThread.join();
  }
  void release() {
    std::lock_guard lock(fLock);
    fReleased = true;
    fChanged.notify_all();
  }

private:
  void run(OdbStorage& storage, std::uint32_t id) {
    const bool in = storage.login();
    if (in) {
      storage.beginTransaction();
      storage.getWriteableObject(id);
    }
    {
      std::unique_lock lock(fLock);
      fHolding = true;
      fChanged.notify_all();
      fChanged.wait(lock, [this] { return fReleased; });
    }
    if (in) {
      storage.rollbackAll();
      storage.logout();
    }
  }
  std::mutex fLock;
  std::condition_variable fChanged;
  bool fHolding = false;
  bool fReleased = false;
  std::thread fThread;
};

// Another's commit the client was not sent refuses its group lock at once,
// even while a third session holds the group: judged under the group's
// look, the refusal would first wait for that holder to finish.
TEST_F(LockIsolation, AGroupChangedByACommitIsRefusedWithoutWaitingForItsHolder) {
  std::uint64_t seen = 0;
  auto c = aliceSentTheGroup(seen);
  auto b = bobCommitsY();

  ThreadHoldingALock holder(*storage, group->getId());
  c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  ASSERT_TRUE(c->answered(10000)) << "the refusal waited for the group's holder";
  c->expect(Wire().u16(0xFFFF));
  holder.release();
  c->send(Wire().u16(131));
  c->expect(Wire().u16(0));
  b->close();
  c->close();
}

// The same with the client's own commit on top of the other's change, as a
// writer that commits again and again finds it; once she has put the
// other's object again herself, nothing is news to her and the group's look
// grants the lock. A log-in on her session commits what she put as a commit
// does.
class LockBelowTheClientsOwn : public LockIsolation {
public:
  void run(bool putAgainCommittedByLogIn) {
    std::uint64_t seen = 0;
    auto c = aliceSentTheGroup(seen);
    auto b = bobCommitsY();

    // alice commits x: refused the group, she locks x alone.
    std::vector<std::uint64_t> own;
    const auto commitOwn = [&](Item* item, bool fetchWithLock, bool byLogIn) {
      const Bytes image = imageOf(item);
      c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
      c->expect(Wire().u16(0xFFFF));
      if (fetchWithLock) {
        const std::uint64_t now = current() + 1;
        Wire w = Wire().u16(128).u32(item->getId()).u8(1).stamp(seen).u32(0).u32(std::uint32_t(own.size()));
        for (std::uint64_t stamp : own) w.stamp(stamp);
        c->send(w);
        c->expect(Wire().u16(0).stamp(now).bytes(records({group, item}).b).u8(0));
      } else {
        c->send(Wire().u16(132).u32(item->getId()).stamp(seen).u32(0));
        c->expect(Wire().u16(0));
      }
      own.push_back(current() + 1);
      c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(item->getId()));
      c->expect(Wire().u16(0).stamp(own.back()));
      c->send(Wire().bytes(image));
      c->expect(Wire().u16(0));
      if (byLogIn) {
        logIn(*c, alice, "a-secret");
      } else {
        c->send(Wire().u16(130));
        c->expect(Wire().u16(0));
      }
    };
    const auto groupLock = [&] {
      Wire w = Wire().u16(133).u32(group->getId()).stamp(seen).u32(std::uint32_t(own.size()));
      for (std::uint64_t stamp : own) w.stamp(stamp);
      return w;
    };
    commitOwn(x, false, false);
    {
      ThreadHoldingALock holder(*storage, group->getId());
      c->send(groupLock());
      ASSERT_TRUE(c->answered(10000)) << "the refusal waited for the group's holder";
      c->expect(Wire().u16(0xFFFF));
      holder.release();
    }
    c->send(Wire().u16(131));
    c->expect(Wire().u16(0));

    // bob's y, fetched with its lock and put again by alice, is hers now.
    commitOwn(y, true, putAgainCommittedByLogIn);
    {
      ThreadHoldingALock holder(*storage, group->getId());
      c->send(groupLock());
      ASSERT_TRUE(waitsFor(group->getId(), *c)) << "refused without the group's look";
      holder.release();
    }
    c->expect(Wire().u16(0));
    c->send(Wire().u16(131));
    c->expect(Wire().u16(0));
    b->close();
    c->close();
  }
};

TEST_F(LockBelowTheClientsOwn, IsRefusedWithoutWaitingUntilSheHasPutItsObjectsAgain) { run(false); }

TEST_F(LockBelowTheClientsOwn, IsRefusedWithoutWaitingUntilALogInCommitsWhatSheHasPutAgain) { run(true); }

// A fetch of two groups waits in the second for another session's lock; a
// put in the first meanwhile (an object taken out of its chain, a count
// changed, neither committed) must not reach the reply: what it sends is
// what is committed.
TEST_F(LockIsolation, AFetchSendsNoImageOfAnUnfinishedPutThatCameDuringItsWalk) {
  storage->beginTransaction();
  auto* counter = new (storage.get()) Counter(group->getId());
  ASSERT_EQ(storage->commit(), 1);
  Item* z = nullptr;
  SyncGroupId* second = newGroup(&z);
  const Wire committed = records({group, x, y, counter, second, z});
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t next = current() + 1;
  {
    ThreadHoldingALock holdsZ(*storage, z->getId());
    c->send(fetch(0, {group->getId(), second->getId()}));
    ASSERT_TRUE(waitsFor(z->getId(), *c)) << "the fetch did not reach the second group";
    // The put, as far as it gets without waiting: never past the reply's
    // read locks.
    storage->beginTransaction();
    if (storage->getObjectIfWritable(group->getId()) && storage->getObjectIfWritable(x->getId()))
      groups().removeObject(x);
    if (storage->getObjectIfWritable(counter->getId())) counter->fCount = 99;
    holdsZ.release();
    c->expect(Wire().u16(0).stamp(next).bytes(committed.b).u8(0));
    storage->rollback();
  }
  // Once sent, the reply's locks are let go.
  EXPECT_TRUE(freeToWrite({group->getId(), x->getId(), y->getId(), counter->getId(), second->getId(), z->getId()}));
}

// A fetch that read the first group waits in the second for a writer, who
// then asks for what the fetch read: a cycle. The fetch, holding no write
// lock, gives way (it lets go and walks again) instead of the writer being
// given up, and its reply then carries the writer's commit.
TEST_F(LockIsolation, AFetchInAWritersWayGivesWayAndSendsTheWritersCommit) {
  Item* z = nullptr;
  SyncGroupId* second = newGroup(&z);
  auto c = connect();
  logIn(*c, alice, "a-secret");
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(z->getId()));
  c->send(fetch(0, {group->getId(), second->getId()}));
  ASSERT_TRUE(waitsFor(z->getId(), *c)) << "the fetch did not reach the second group";
  try {
    ASSERT_TRUE(storage->getWriteableObject(x->getId()));
  } catch (const Vexil::Odb::OdbLockError& e) {
    FAIL() << "the writer was refused: " << e.what();
  }
  groups().restampObject(x, groups().newTimeStamp());
  x->fValue = 7;
  ASSERT_EQ(storage->commit(), 1);

  // The same fetch now, on a connection of its own, is what the first sends.
  const Bytes image = imageOf(x);
  const std::size_t size = 2 + 8 + records({group, x, y, second, z}).b.size() + 1;
  const Bytes sent = c->read(size);
  auto again = connect();
  logIn(*again, bob, "b-secret");
  again->send(fetch(0, {group->getId(), second->getId()}));
  EXPECT_EQ(again->read(size), sent);
  EXPECT_NE(std::search(sent.begin(), sent.end(), image.begin(), image.end()), sent.end());
  EXPECT_TRUE(freeToWrite({group->getId(), x->getId(), second->getId(), z->getId()}));
}

// Another session's put has taken its stamp, but not yet moved the object
// out of the group, when a fetch looks for moves; the fetch then waits for
// the group, and the move commits. The reply's stamp covers the move, so
// the fetch must follow it (send the object's new group whole), or the
// client would never hear of it.
TEST_F(LockIsolation, AMoveCommittedWhileTheFetchWaitsForTheGroupIsFollowed) {
  SyncGroupId* other = newGroup();
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(group->getId()));
  ASSERT_TRUE(storage->getWriteableObject(other->getId()));
  const SyncTimeStamp stamp = groups().newTimeStamp();
  c->send(fetch(seen, {group->getId()}));
  ASSERT_TRUE(waitsFor(group->getId(), *c)) << "the fetch did not wait for the group";
  x->setGroupId(other->getId());
  ASSERT_EQ(storage->commit(), 1);
  c->expect(Wire().u16(0).stamp(stamp.value() + 1).bytes(records({other, x}).b).u8(0));
}

// A lock's rights check that reads two objects to judge, as the standard
// rules read a member's project and its access list.
class ReadsTwoToJudge final : public AcceptingPolicy {
public:
  ReadsTwoToJudge(OdbStorage& storage, std::uint32_t first, std::uint32_t second)
      : fStorage(storage), fFirst(first), fSecond(second) {}
  const char* mayLockObject(const WriteSession&, SyncObject*) override {
    ++fRuns;
    fStorage.findObject(fFirst);
    fStorage.findObject(fSecond);
    return nullptr;
  }
  std::atomic<int> fRuns{0};

private:
  OdbStorage& fStorage;
  std::uint32_t fFirst, fSecond;
};

// Another session's writer, holding one object until told to write-lock a
// second, then ending.
class WriterInTwoSteps {
public:
  // ticket: the age of its transaction (0: none).
  WriterInTwoSteps(OdbStorage& storage, std::uint32_t held, std::uint32_t next, std::uint64_t ticket = 0)
      : fThread([this, &storage, held, next, ticket] { run(storage, held, next, ticket); }) {
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return fStep >= 1; });
  }
  ~WriterInTwoSteps() {
    go();
    fThread.join();
  }
  void go() {
    std::lock_guard lock(fLock);
    if (fStep < 2) fStep = 2;
    fChanged.notify_all();
  }
  // Bounded: whether the second write lock was granted (false when refused
  // or not answered in time).
  bool granted(int ms) {
    std::unique_lock lock(fLock);
    fChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fStep >= 3; });
    return fStep >= 3 && fGranted;
  }
  // Bounded: whether the second write lock was granted or refused.
  bool answered(int ms) {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fStep >= 3; });
  }

private:
  void run(OdbStorage& storage, std::uint32_t held, std::uint32_t next, std::uint64_t ticket) {
    const bool in = storage.login();
    if (in) {
      if (ticket) Vexil::Odb::setTransactionTicket(ticket);
      storage.beginTransaction();
      storage.getWriteableObject(held);
    }
    std::unique_lock lock(fLock);
    fStep = 1;
    fChanged.notify_all();
    fChanged.wait(lock, [this] { return fStep >= 2; });
    lock.unlock();
    bool granted = false;
    try {
      granted = in && storage.getWriteableObject(next) != nullptr;
    } catch (const Vexil::Odb::OdbLockError&) {
      granted = false;
    }
    if (in) {
      storage.rollbackAll();
      storage.logout();
    }
    lock.lock();
    fGranted = granted;
    fStep = 3;
    fChanged.notify_all();
  }
  std::mutex fLock;
  std::condition_variable fChanged;
  int fStep = 0;
  bool fGranted = false;
  std::thread fThread;
};

// A lock's rights check waits for another session's writer, which then asks
// for what the check read: a cycle. The check gives way, lets go of what it
// read and judges again once the writer has ended; the writer is not given
// up, though the connection holds a write lock of an earlier request and
// the writer's transaction would be the one to go.
TEST_F(LockIsolation, ALockChecksReadsGiveWayToAWriterTheyStandInACycleWith) {
  Item* member = nullptr;
  SyncGroupId* other = newGroup(&member);
  ReadsTwoToJudge rules(*storage, x->getId(), y->getId());
  DataServerSetup own = setup;
  own.policy = &rules;
  Connection c(service, own);
  const std::uint64_t seen = aliceHoldingALockIn(c, other, member);
  {
    WriterInTwoSteps writer(*storage, y->getId(), x->getId());
    c.send(Wire().u16(132).u32(group->getId()).stamp(seen).u32(0));
    ASSERT_TRUE(waitsFor(y->getId(), c)) << "the check did not wait for the writer";
    writer.go();
    EXPECT_TRUE(writer.granted(10000)) << "the writer was given up for the check";
  }
  ASSERT_TRUE(c.answered(10000));
  c.expect(Wire().u16(0));
  EXPECT_GE(rules.fRuns.load(), 3) << "the check was not judged again";
  c.send(Wire().u16(131));
  c.expect(Wire().u16(0));
}

// The writer asks instead for the object the lock is for, which the request
// read before its check: the check's giving way frees nothing the writer
// waits for. Its last round waits as any reader does, and the cycle ends by
// the ages as ever: the younger writer is given up, or the check's
// transaction of locks alone lets go of them and takes them again after the
// older writer. Either way the connection gets its lock.
TEST_F(LockIsolation, ACheckInACycleThroughTheRequestsOwnReadEndsByTheAges) {
  for (const bool writerOlder : {false, true}) {
    SCOPED_TRACE(writerOlder ? "older writer" : "younger writer");
    Item* member = nullptr;
    SyncGroupId* other = newGroup(&member);
    ReadsTwoToJudge rules(*storage, member->getId(), y->getId());
    DataServerSetup own = setup;
    own.policy = &rules;
    std::uint64_t ticket = writerOlder ? Vexil::Odb::nextTransactionTicket() : 0;
    Connection c(service, own);
    const std::uint64_t seen = aliceHoldingALockIn(c, other, member);
    if (!writerOlder) ticket = Vexil::Odb::nextTransactionTicket();
    {
      WriterInTwoSteps writer(*storage, y->getId(), x->getId(), ticket);
      c.send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
      ASSERT_TRUE(waitsFor(y->getId(), c)) << "the check did not wait for the writer";
      writer.go();
      ASSERT_TRUE(writer.answered(10000)) << "the cycle was left to the lock-wait time-out";
      EXPECT_EQ(writer.granted(0), writerOlder);
    }
    ASSERT_TRUE(c.answered(10000));
    c.expect(Wire().u16(0));
    c.send(Wire().u16(131));
    c.expect(Wire().u16(0));
  }
}

}  // namespace lock_isolation_tests

ODB_REGISTER_CLASS_NAMED(lock_isolation_tests::Counter, "LockIsolationCounter", "SyncObject", 1)

// An object that leaves a group the client holds: the next fetch of that
// group sends the object with its new group whole, and no lock is granted
// on a copy the client may hold from before a move it was not told of.
// Where the server no longer knows every move out of the group since the
// client's stamp (more than it keeps of one group; older than its moves
// log after a restart), the fetch lists the group's members instead.
#include <algorithm>
#include <chrono>

#include "DataProtocolSupport.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"
#include "_SyncMovesOutLog.h"

namespace moved_object_tests {

using namespace DataProtocolTest;

class MovedObject : public DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  static Wire records(const std::vector<SyncObject*>& objects) {
    Wire w;
    for (SyncObject* object : objects) w.u8(1).u32(object->getId()).bytes(imageOf(object));
    return w;
  }
  static Wire fetch(std::uint64_t clientStamp, const std::vector<std::uint32_t>& groupIds,
                    const std::vector<std::uint64_t>& own = {}) {
    Wire w = Wire().u16(128).u32(0).u8(0).stamp(clientStamp).u32(std::uint32_t(groupIds.size()));
    for (std::uint32_t id : groupIds) w.u32(id);
    w.u32(std::uint32_t(own.size()));
    for (std::uint64_t stamp : own) w.stamp(stamp);
    return w;
  }
  SyncGroupId* newGroup() {
    storage->beginTransaction();
    auto* made = new (storage.get()) SyncGroupId;
    EXPECT_EQ(storage->commit(), 1);
    return made;
  }
  // A committed put that carries the item into another group; its stamp.
  std::uint64_t putInto(Item* item, SyncGroupId* to) {
    storage->beginTransaction();
    const std::uint32_t id = item->getId();
    EXPECT_TRUE(storage->getWriteableObject(id));
    const SyncTimeStamp stamp = groups().newTimeStamp();
    groups().removeObjectsFromGroups(&id, 1);
    item->storeGroupId(to->getId());
    groups().addObjectsToGroups(&id, 1, stamp);
    EXPECT_EQ(storage->commit(), 1);
    return stamp.value();
  }
  // New items of the group, committed.
  std::vector<Item*> newItems(SyncGroupId* in, std::size_t n) {
    std::vector<Item*> items;
    storage->beginTransaction();
    for (std::size_t i = 0; i < n; ++i) items.push_back(new (storage.get()) Item(in->getId()));
    EXPECT_EQ(storage->commit(), 1);
    return items;
  }
  // One committed put that carries the items into another group.
  void moveAll(const std::vector<Item*>& items, SyncGroupId* to) {
    storage->beginTransaction();
    std::vector<std::uint32_t> ids;
    for (Item* item : items) {
      ids.push_back(item->getId());
      EXPECT_TRUE(storage->getWriteableObject(item->getId()));
    }
    const SyncTimeStamp stamp = groups().newTimeStamp();
    groups().removeObjectsFromGroups(ids.data(), std::uint32_t(ids.size()));
    for (Item* item : items) item->storeGroupId(to->getId());
    groups().addObjectsToGroups(ids.data(), std::uint32_t(ids.size()), stamp);
    EXPECT_EQ(storage->commit(), 1);
  }
  // The server stops and starts again on its folder; the fixture's
  // objects are looked up anew.
  void restart() {
    const std::uint32_t accountsId = accounts->getId(), aliceId = alice->getId(), groupId = group->getId(),
                        xId = x->getId(), yId = y->getId();
    storage->rollbackAll();
    groups().detachSessionContext();
    storage->close();
    groups().shutdown();
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), 20000000, false, 8);
    groups().init(storage.get());
    ASSERT_TRUE(storage->open());
    groups().attachSessionContext();
    storage->beginTransaction();
    accounts = dynamic_cast<Accounts*>(storage->findObject(accountsId));
    alice = dynamic_cast<Account*>(storage->findObject(aliceId));
    group = dynamic_cast<SyncGroupId*>(storage->findObject(groupId));
    x = dynamic_cast<Item*>(storage->findObject(xId));
    y = dynamic_cast<Item*>(storage->findObject(yId));
    storage->rollback();
    ASSERT_TRUE(accounts && alice && group && x && y);
    directory.fAccounts = accounts;
    directory.fStorage = storage.get();
    setup.storage = storage.get();
  }
  // The rest of the reply: the list of the fixture's group's members (the
  // group, x and y, in any order), and the end.
  void expectTheGroupsMembers(Connection& c) {
    const auto u32 = [&] {
      const Bytes b = c.read(4);
      return b.size() == 4 ? std::uint32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24) : 0u;
    };
    EXPECT_EQ(c.read(1), Wire().u8(2).b);
    EXPECT_EQ(u32(), group->getId());
    std::vector<std::uint32_t> members(u32());
    for (std::uint32_t& id : members) id = u32();
    std::sort(members.begin(), members.end());
    std::vector<std::uint32_t> held{group->getId(), x->getId(), y->getId()};
    std::sort(held.begin(), held.end());
    EXPECT_EQ(members, held);
    c.expect(Wire().u8(0));
  }
  bool freeToWrite(const std::vector<std::uint32_t>& ids) {
    storage->beginTransaction();
    bool free = true;
    for (std::uint32_t id : ids) free = free && storage->getObjectIfWritable(id) != nullptr;
    storage->rollback();
    return free;
  }
  // Bounded: until a connection waits for the object, or `c` is answered.
  bool waitsFor(std::uint32_t id, Connection& c) {
    std::uint16_t lids[4];
    const auto queued = [&] { return storage->imp()->lockManager().queuedLids(id, lids, 4) > 0; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!queued() && std::chrono::steady_clock::now() < until)
      if (c.answered(10)) return false;
    return queued();
  }
};

// Another session's put moved x out of the group the client holds into one
// it does not: the fetch sends that group whole, x in it. A move the client
// made itself (its own stamp) it knows of.
TEST_F(MovedObject, AFetchFollowsAnObjectOutOfTheClientsGroup) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "its own move" : "another session's move");
    SyncGroupId* other = newGroup();
    Item* moved = nullptr;
    storage->beginTransaction();
    moved = new (storage.get()) Item(group->getId());
    ASSERT_EQ(storage->commit(), 1);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t seen = current() + 1;
    c->send(fetch(seen, {group->getId()}));
    c->expect(Wire().u16(0).stamp(seen).u8(0));

    const std::uint64_t stamp = putInto(moved, other);
    const std::uint64_t next = current() + 1;
    c->send(fetch(seen, {group->getId()}, own ? std::vector<std::uint64_t>{stamp} : std::vector<std::uint64_t>{}));
    const Wire sent = own ? Wire() : records({other, moved});
    c->expect(Wire().u16(0).stamp(next).bytes(sent.b).u8(0));
    c->close();
  }
}

// x leaves the client's group, then as many more objects as the group
// keeps moves of, or one more: up to that bound x is followed into its
// group, past it the fetch lists what the group holds (x no longer).
TEST_F(MovedObject, PastTheMovesAGroupKeepsAFetchListsTheGroupsMembers) {
  for (const std::size_t more : {SyncServerManager::kMovesKeptPerGroup - 1, SyncServerManager::kMovesKeptPerGroup}) {
    SCOPED_TRACE(std::to_string(more) + " more moves");
    SyncGroupId* other = newGroup();
    SyncGroupId* far = newGroup();
    Item* moved = newItems(group, 1).front();
    std::vector<Item*> leaving = newItems(group, more);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t seen = current() + 1;
    c->send(fetch(seen, {group->getId()}));
    c->expect(Wire().u16(0).stamp(seen).u8(0));

    putInto(moved, other);
    moveAll(leaving, far);
    const std::uint64_t next = current() + 1;
    c->send(fetch(seen, {group->getId()}));
    std::vector<SyncObject*> farWhole{far};
    std::sort(leaving.begin(), leaving.end(), [](Item* a, Item* b) { return a->getId() < b->getId(); });
    farWhole.insert(farWhole.end(), leaving.begin(), leaving.end());
    if (more < SyncServerManager::kMovesKeptPerGroup) {
      Wire sent = records({other, moved});
      sent.bytes(records(farWhole).b);
      c->expect(Wire().u16(0).stamp(next).bytes(sent.b).u8(0));
    } else {
      c->expect(Wire().u16(0).stamp(next).bytes(records(farWhole).b));
      expectTheGroupsMembers(*c);
    }
    c->close();
  }
}

// x leaves the client's group, then as many objects of another group move
// as the moves log keeps, or one more, and the server restarts: up to that
// bound x is followed into its group, past it the fetch lists what the
// client's group holds.
TEST_F(MovedObject, PastTheMovesARestartKeepsAFetchListsTheGroupsMembers) {
  for (const std::uint32_t more : {SyncMovesOutLog::kCapacity - 1, SyncMovesOutLog::kCapacity}) {
    SCOPED_TRACE(std::to_string(more) + " more moves");
    SyncGroupId* other = newGroup();
    SyncGroupId* elsewhere = newGroup();
    SyncGroupId* far = newGroup();
    Item* moved = newItems(group, 1).front();
    const std::vector<Item*> leaving = newItems(elsewhere, more);
    const std::uint32_t otherId = other->getId(), movedId = moved->getId();
    const std::uint64_t seen = current() + 1;
    putInto(moved, other);
    moveAll(leaving, far);
    restart();
    ASSERT_FALSE(HasFatalFailure());

    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t next = current() + 1;
    c->send(fetch(seen, {group->getId()}));
    if (more < SyncMovesOutLog::kCapacity) {
      storage->beginTransaction();
      const Wire sent = records({dynamic_cast<SyncObject*>(storage->findObject(otherId)),
                                 dynamic_cast<SyncObject*>(storage->findObject(movedId))});
      storage->rollback();
      c->expect(Wire().u16(0).stamp(next).bytes(sent.b).u8(0));
    } else {
      c->expect(Wire().u16(0).stamp(next));
      expectTheGroupsMembers(*c);
    }
    c->close();
  }
}

// A put that moves x out of the client's group has its stamp but has not
// committed when a fetch of that group comes; the fetch waits for the
// group. The move is below the stamp the fetch answers, so no later fetch
// looks for it: this one must send x in its new group.
TEST_F(MovedObject, AFetchThatWaitedForAnUnfinishedMoveFollowsIt) {
  SyncGroupId* other = newGroup();
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  c->send(fetch(seen, {group->getId()}));
  c->expect(Wire().u16(0).stamp(seen).u8(0));

  // The put's first phase: its locks, its stamp, x out of its chain.
  storage->beginTransaction();
  const std::uint32_t id = x->getId();
  ASSERT_TRUE(storage->getWriteableObject(group->getId()));
  ASSERT_TRUE(storage->getWriteableObject(id));
  const SyncTimeStamp stamp = groups().newTimeStamp();
  groups().removeObjectsFromGroups(&id, 1);
  c->send(fetch(seen, {group->getId()}));
  ASSERT_TRUE(waitsFor(group->getId(), *c)) << "answered beside the unfinished put";
  x->storeGroupId(other->getId());
  groups().addObjectsToGroups(&id, 1, stamp);
  ASSERT_EQ(storage->commit(), 1);

  c->expect(Wire().u16(0).stamp(stamp.value() + 1).bytes(records({other, x}).b).u8(0));
  c->close();
}

// An object asked for by id (a reference the client follows) is let go
// before its group is read: moved in between, the group read is no longer
// its own, and the reply must still carry it, in its new group.
TEST_F(MovedObject, AnObjectAskedForByIdThatMovesBeforeItsGroupIsReadComesInItsNewGroup) {
  SyncGroupId* other = newGroup();
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(group->getId()));
  c->send(Wire().u16(128).u32(x->getId()).u8(0).stamp(seen).u32(0).u32(0));
  ASSERT_TRUE(waitsFor(group->getId(), *c)) << "answered beside the group's holder";
  groups().removeObject(x);
  x->storeGroupId(other->getId());
  groups().addObject(x, groups().newTimeStamp());
  ASSERT_EQ(storage->commit(), 1);

  // Its stamp, whether taken before or after the wait, then the objects.
  c->expect(Wire().u16(0));
  EXPECT_EQ(c->read(8).size(), 8u);
  c->expect(records({group, y, other, x}).u8(0));
  c->close();
}

// A lock of one object (132) only where a fetch of the connection listed
// the object's group: a copy the client holds otherwise may be from a group
// the object left when no fetch could follow it (before the server's
// start), whatever the client's stamp. Refused, nothing stays locked, and
// the client fetches the object with its lock.
TEST_F(MovedObject, AnObjectLockNeedsTheConnectionToHaveSentItsGroup) {
  SyncGroupId* other = newGroup();
  struct Case {
    const char* name;
    std::vector<std::uint32_t> fetched;  // none: no fetch on the connection
    std::uint16_t status;
  };
  for (const Case& k : {Case{"its fetches listed the group", {group->getId()}, 0},
                        Case{"its fetches never listed the group", {other->getId()}, 0xFFFF},
                        Case{"no fetch on the connection yet", {}, 0xFFFF}}) {
    SCOPED_TRACE(k.name);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    // The client's stamp: what its last fetch answered.
    const std::uint64_t clientStamp = current() + 1;
    if (!k.fetched.empty()) {
      c->send(fetch(clientStamp, k.fetched));
      c->expect(Wire().u16(0).stamp(clientStamp).u8(0));
    }
    c->send(Wire().u16(132).u32(x->getId()).stamp(clientStamp).u32(0));
    c->expect(Wire().u16(k.status));
    if (k.status) {
      EXPECT_TRUE(freeToWrite({group->getId(), x->getId()})) << "a refused lock leaves nothing locked";
    }
    c->close();
  }
}

}  // namespace moved_object_tests

// An object that leaves a group the client holds: the next fetch of that
// group sends the object with its new group whole, and no lock is granted
// on a copy the client may hold from before a move it was not told of.
#include <chrono>

#include "DataProtocolSupport.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"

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

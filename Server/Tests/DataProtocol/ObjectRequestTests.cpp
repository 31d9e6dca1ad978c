// Object requests against the master storage: the fetch of a group list,
// a put of new objects with its id mapping, the write rules of a put, the
// lock requests and two connections meeting on one group.
#include "DataProtocolSupport.h"
#include "WritePolicy.h"
#include "_OdbLock.h"

namespace DataProtocolTest {
namespace {

class Objects : public DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  static std::uint64_t stampOf(SyncObject* object) { return object->tail().lastModified.value(); }
  // The records a fetch sends for these objects.
  static Wire records(const std::vector<SyncObject*>& objects) {
    Wire w;
    for (SyncObject* object : objects) w.u8(1).u32(object->getId()).bytes(imageOf(object));
    return w;
  }
};

TEST_F(Objects, FetchSendsTheGroupsChangedObjectsSkippingListedStampsAndUnknownGroups) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t next = current() + 1;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> groupIds;
    std::vector<std::uint64_t> skip;
    std::uint64_t clientStamp;
    std::vector<SyncObject*> sent;
  };
  const Case cases[] = {
      {"the whole group", {group->getId()}, {}, 0, {group, x, y}},
      {"an unknown group id is passed over", {0x0FFFFFF0u, group->getId()}, {}, 0, {group, x, y}},
      {"nothing changed since the client's stamp", {group->getId()}, {}, next, {}},
      {"the client's own stamps are not sent back", {group->getId()}, {stampOf(x)}, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Wire request = Wire().u16(128).u32(0).u8(0).stamp(k.clientStamp).u32(std::uint32_t(k.groupIds.size()));
    for (std::uint32_t id : k.groupIds) request.u32(id);
    request.u32(std::uint32_t(k.skip.size()));
    for (std::uint64_t s : k.skip) request.stamp(s);
    c->send(request);
    std::vector<SyncObject*> sent = k.sent;
    // Objects made in the fixture's one transaction share one stamp.
    if (!k.skip.empty())
      for (SyncObject* o : std::vector<SyncObject*>{group, x, y})
        if (stampOf(o) != k.skip[0]) sent.push_back(o);
    Wire reply = Wire().u16(0).stamp(next).bytes(records(sent).b).u8(0);
    c->expect(reply);
  }
  // An object that does not exist: 3, and the connection goes on.
  c->send(Wire().u16(128).u32(0x0FFFFFF0u).u8(0).stamp(0).u32(0).u32(0));
  c->expect(Wire().u16(3));
  // An object of a group the client did not list brings its whole group.
  c->send(Wire().u16(128).u32(x->getId()).u8(0).stamp(next).u32(0).u32(0));
  c->expect(Wire().u16(0).stamp(next).bytes(records({group, x, y}).b).u8(0));
  c->send(Wire().u16(134).u32(y->getId()));
  c->expect(Wire().bytes(imageOf(y)));
}

// New objects arrive under the client's local ids: each gets a server id,
// the answer maps them in ascending order of client id, and they join
// their new group under the put's stamp.
TEST_F(Objects, APutOfANewGroupAndObjectMapsEveryLocalId) {
  Vexil::Testing::TempDir clientDir{"dataclient"};
  OdbStorage client(Vexil::String::String(clientDir.path("local").c_str()), 20000000, true, 8);
  ASSERT_TRUE(client.open());
  client.beginTransaction();
  auto* newGroup = new (&client) SyncGroupId;
  auto* item = new (&client) Item;
  item->storeGroupId(newGroup->getId());
  const Bytes groupImage = imageOf(newGroup), itemImage = imageOf(item);
  const std::uint32_t localGroup = newGroup->getId(), localItem = item->getId();
  client.commit();
  client.close();

  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t stamp = current() + 1;
  c->send(Wire().u16(129).u32(0).u32(2).u32(localItem).u32(localGroup));
  c->expect(Wire().u16(0).stamp(stamp));
  c->send(Wire().bytes(itemImage).bytes(groupImage));
  const Bytes mapping = c->read(2 * 10 + 2);
  ASSERT_EQ(mapping.size(), 22u);
  auto u32At = [&](std::size_t at) {
    return std::uint32_t(mapping[at]) | std::uint32_t(mapping[at + 1]) << 8 | std::uint32_t(mapping[at + 2]) << 16 |
           std::uint32_t(mapping[at + 3]) << 24;
  };
  const bool groupFirst = localGroup < localItem;
  const std::uint32_t lowLocal = groupFirst ? localGroup : localItem, highLocal = groupFirst ? localItem : localGroup;
  EXPECT_EQ(Bytes(mapping.begin(), mapping.begin() + 2), Wire().u16(1).b);
  EXPECT_EQ(u32At(2), lowLocal);
  EXPECT_EQ(Bytes(mapping.begin() + 10, mapping.begin() + 12), Wire().u16(1).b);
  EXPECT_EQ(u32At(12), highLocal);
  EXPECT_EQ(Bytes(mapping.begin() + 20, mapping.end()), Wire().u16(0).b);
  const std::uint32_t serverGroup = groupFirst ? u32At(6) : u32At(16);
  const std::uint32_t serverItem = groupFirst ? u32At(16) : u32At(6);
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
  c->close();

  storage->beginTransaction();
  auto* stored = dynamic_cast<Item*>(storage->findObject(serverItem));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->groupId(), serverGroup);
  EXPECT_EQ(stampOf(stored), stamp);
  EXPECT_TRUE(groups().checkGroupsIntegrity(true, false));
  storage->rollback();
}

TEST_F(Objects, AnEmptyPutIsAnsweredAndCommits) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t next = current() + 1;
  c->send(Wire().u16(129).u32(0).u32(0));
  c->expect(Wire().u16(0).stamp(next).u16(0));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(131));
  c->expect(Wire().u16(0));
}

// A put of the wrong form ends the connection before anything was
// overwritten; one the account's rights refuse answers the refusal with its
// reason, changes nothing and leaves the connection usable. So does a lock
// of a group that holds nothing the account may change.
TEST_F(Objects, PutsOutsideTheWriteRulesAreRefused) {
  struct Case {
    const char* name;
    Account* who;
    const char* password;
    std::uint32_t lockGroup;  // 0: none
    std::uint32_t objectId;
    const char* reason;      // null: given up as busy (0xFFFC), the connection goes on
    const char* lockReason;  // null: the lock is granted
  };
  const Case cases[] = {
      // As for an object that moved to another group since the client read
      // it: nothing changes, and the client may run its transaction again.
      {"an object of a group the transaction did not lock", alice, "a-secret", 0, 0, nullptr, nullptr},
      {"the account directory by a member", erin, "e-secret", 3, 3, "Accounts: only an administrator",
       "no write right on anything the group holds"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::uint32_t objectId = k.objectId == 0 ? x->getId() : accounts->getId();
    const std::uint32_t lockGroup = k.lockGroup == 0 ? 0 : accounts->groupId();
    const std::uint32_t before = x->fValue;
    auto c = connect();
    logIn(*c, k.who, k.password);
    if (lockGroup) {
      c->send(Wire().u16(133).u32(lockGroup).stamp(current() + 1).u32(0));
      c->expect(k.lockReason ? Wire().u16(0xFFFD).str(k.lockReason) : Wire().u16(0));
    }
    c->send(Wire().u16(129).u32(lockGroup ? 1 : 0).bytes(lockGroup ? Wire().u32(lockGroup).b : Bytes{}).u32(1).u32(objectId));
    if (k.reason) {
      c->expect(Wire().u16(0xFFFD).str(k.reason));
      c->send(Wire().u16(131));
      c->expect(Wire().u16(0));
    } else {
      c->expect(Wire().u16(0xFFFC));
      c->send(Wire().u16(131));
      c->expect(Wire().u16(0));
    }
    EXPECT_EQ(x->fValue, before);
  }
  // The administrator may.
  auto c = connect();
  logIn(*c, admin, "root");
  c->send(Wire().u16(133).u32(bob->groupId()).stamp(current() + 1).u32(0));
  c->expect(Wire().u16(0));
  const std::uint64_t next = current() + 1;
  const Bytes bobImage = imageOf(bob);
  c->send(Wire().u16(129).u32(1).u32(bob->groupId()).u32(1).u32(bob->getId()));
  c->expect(Wire().u16(0).stamp(next));
  c->send(Wire().bytes(bobImage));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
}

// Granting rights updates the grantee's account record, so a user's put may
// carry someone else's account; any field but the two lists those changes
// keep up to date refuses the put, and the connection goes on.
TEST_F(Objects, AnotherUsersAccountArrivesOnlyWithItsOtherFieldsAsStored) {
  storage->beginTransaction();
  bob->setFullName("Mallory");
  const Bytes renamed = imageOf(bob);
  storage->rollback();
  struct Case {
    const char* name;
    Bytes image;
    std::uint16_t answer;
  };
  // A refusal names its rule for the user.
  const Case cases[] = {
      {"nothing of bob's changed", imageOf(bob), 0},
      {"bob's name changed", renamed, 0xFFFD},
  };
  // She may create projects: a member who takes part in none may not even
  // lock another account's record.
  storage->beginTransaction();
  erin->setCanCreateProjects(Account::rsYes);
  ASSERT_EQ(storage->commit(), 1);
  auto c = connect();
  logIn(*c, erin, "e-secret");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::uint64_t next = current() + 1;
    const Bytes stored = imageOf(bob);
    c->send(Wire().u16(133).u32(bob->groupId()).stamp(next).u32(0));
    c->expect(Wire().u16(0));
    c->send(Wire().u16(129).u32(1).u32(bob->groupId()).u32(1).u32(bob->getId()));
    c->expect(Wire().u16(0).stamp(next));
    c->send(Wire().bytes(k.image));
    c->expect(k.answer ? Wire().u16(k.answer).str("Account: only an administrator changes another account")
                       : Wire().u16(k.answer));
    if (k.answer == 0) {
      c->send(Wire().u16(130));
      c->expect(Wire().u16(0));
    } else {
      EXPECT_EQ(imageOf(bob), stored) << "a refused put leaves the record as it was";
    }
    EXPECT_STREQ(bob->fullName().c_str(), "");
  }
}

TEST_F(Objects, LockRequestsAnswerChangedOrLocked) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t next = current() + 1;
  const std::uint64_t xStamp = stampOf(x);
  // An object is locked from what the connection was sent of its group.
  c->send(Wire().u16(128).u32(0).u8(0).stamp(next).u32(1).u32(group->getId()).u32(0));
  c->expect(Wire().u16(0).stamp(next).u8(0));
  const struct {
    const char* name;
    Wire request;
    std::uint16_t status;
  } cases[] = {
      {"group changed since the client's stamp", Wire().u16(133).u32(group->getId()).stamp(xStamp).u32(0), 0xFFFF},
      {"group changed only by the client itself",
       Wire().u16(133).u32(group->getId()).stamp(xStamp).u32(1).stamp(xStamp), 0},
      {"group unchanged", Wire().u16(133).u32(group->getId()).stamp(next).u32(0), 0},
      {"object stamped at the client's stamp", Wire().u16(132).u32(x->getId()).stamp(xStamp).u32(0), 0xFFFF},
      {"object unchanged", Wire().u16(132).u32(y->getId()).stamp(next).u32(0), 0},
      {"no such object", Wire().u16(132).u32(0x0FFFFFF0u).stamp(next).u32(0), 3},
      // Deleted with what it held: answered as a deleted object is.
      {"no such group", Wire().u16(133).u32(0x0FFFFFF0u).stamp(next).u32(0), 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c->send(k.request);
    c->expect(Wire().u16(k.status));
  }
  // An object that is no group ends the connection.
  c->send(Wire().u16(133).u32(x->getId()).stamp(next).u32(0));
  c->expect(Wire().u16(0xFFFF));
  c->expectClosed();
}

// The undo of a check-out reads its object (134) and puts it back in the
// same transaction: the read keeps no lock that would refuse the put, and
// leaves a write lock the transaction already had.
TEST_F(Objects, AnObjectReadOnItsOwnCanBePutInTheSameTransaction) {
  struct Case {
    const char* name;
    bool lockedFirst;
  };
  const Case cases[] = {{"read alone", false}, {"read after its lock", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t next = current() + 1;
    if (k.lockedFirst) {
      c->send(Wire().u16(128).u32(0).u8(0).stamp(next).u32(1).u32(group->getId()).u32(0));
      c->expect(Wire().u16(0).stamp(next).u8(0));
      c->send(Wire().u16(132).u32(x->getId()).stamp(next).u32(0));
      c->expect(Wire().u16(0));
    }
    const Bytes xImage = imageOf(x);
    c->send(Wire().u16(134).u32(x->getId()));
    c->expect(Wire().bytes(xImage));
    c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId()));
    c->expect(Wire().u16(0).stamp(next));
    c->send(Wire().bytes(xImage));
    c->expect(Wire().u16(0));
    c->send(Wire().u16(130));
    c->expect(Wire().u16(0));
    c->close();
    EXPECT_EQ(stampOf(x), next);
  }
  storage->beginTransaction();
  EXPECT_TRUE(groups().checkGroupsIntegrity(true, false));
  storage->rollback();
}

// A locks the group and puts X; B's lock waits for A's commit and then
// hears that the group changed; B's fetch brings X with A's stamp.
TEST_F(Objects, ASecondLockOnAGroupWaitsForTheCommitAndSeesTheChange) {
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;
  a->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  a->expect(Wire().u16(0));
  const Bytes xImage = imageOf(x);
  a->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId()));
  const std::uint64_t stamp = seen;
  a->expect(Wire().u16(0).stamp(stamp));
  a->send(Wire().bytes(xImage));
  a->expect(Wire().u16(0));
  b->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  a->send(Wire().u16(130));
  a->expect(Wire().u16(0));
  b->expect(Wire().u16(0xFFFF));
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));
  b->send(Wire().u16(128).u32(0).u8(0).stamp(seen).u32(1).u32(group->getId()).u32(0));
  const Bytes head = b->read(2 + 8 + 1 + 4);
  EXPECT_EQ(head, Wire().u16(0).stamp(stamp + 1).u8(1).u32(x->getId()).b);
  b->close();
  a->close();
  EXPECT_EQ(stampOf(x), stamp);
}


// The standard rules, except that the check of the put's first received
// object meets a wait cycle, as a read of another's locked object can.
class ConflictOnFirstKeep final : public WritePolicy {
public:
  const char* mayReplace(const WriteSession& s, SyncObject* stored, const char* storedClass) override {
    return fRules.mayReplace(s, stored, storedClass);
  }
  const char* mayReceive(const WriteSession& s, const char* className, Vexil::Odb::OdbObject* stored,
                         const char* storedClass) override {
    return fRules.mayReceive(s, className, stored, storedClass);
  }
  void noteBefore(Vexil::Odb::OdbObject* stored) override { fRules.noteBefore(stored); }
  const char* mayKeep(const WriteSession& s, SyncObject* received, bool isNew) override {
    if (!conflicts++)
      throw Vexil::Odb::OdbLockError(Vexil::Odb::OdbLockError::kDeadlock, "Deadlock detected", received->getId(), 0,
                                     nullptr);
    return fRules.mayKeep(s, received, isNew);
  }
  void beginPut() override { fRules.beginPut(); }
  int conflicts = 0;

private:
  StandardWritePolicy fRules;
};

// A conflict met while a put's objects come in gives the transaction up as
// busy once every image is read: nothing of it stays, and the connection
// runs the same put again and commits.
TEST_F(Objects, AConflictWhileThePutsObjectsComeInIsAnsweredBusyAfterTheLastOne) {
  ConflictOnFirstKeep policy;
  DataServerSetup own = setup;
  own.policy = &policy;
  Connection c(service, own);
  logIn(c, alice, "a-secret");
  const std::uint64_t xBefore = stampOf(x), yBefore = stampOf(y);
  const Bytes images = Wire().bytes(imageOf(x)).bytes(imageOf(y)).b;
  const auto put = [&] {
    // Read before the put takes it.
    const std::uint64_t next = current() + 1;
    c.send(Wire().u16(129).u32(1).u32(group->getId()).u32(2).u32(x->getId()).u32(y->getId()));
    c.expect(Wire().u16(0).stamp(next));
    c.send(Wire().bytes(images));
  };
  put();
  c.expect(Wire().u16(0xFFFC));
  EXPECT_EQ(stampOf(x), xBefore);
  EXPECT_EQ(stampOf(y), yBefore);
  put();
  c.expect(Wire().u16(0));
  c.send(Wire().u16(130));
  c.expect(Wire().u16(0));
  c.close();
  EXPECT_NE(stampOf(x), xBefore);
  EXPECT_NE(stampOf(y), yBefore);
}

}  // namespace
}  // namespace DataProtocolTest

// Server replies that break the protocol: each ends in a protocol error
// before anything of it is used, the data socket is closed (so no rollback
// request is sent on it) and the client storage is as it was.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace {

using Manager = SyncClientTransactMngr;

// The client state a refused reply could have altered: values, the parent's reference, the cache's
// stamp and skip count, and the group's size. The chain holds 4 objects after set-up (the group,
// two things, a node), so a new child left behind by the put tests would show as 5.
struct Snapshot {
  std::uint32_t a, b, child;
  std::uint64_t stamp;
  std::uint32_t skips;
  std::int32_t chainObjects;
  bool operator==(const Snapshot&) const = default;
};

class MalformedReply : public ProtocolTest {
protected:
  Snapshot snapshot() {
    return {thing(aId)->fValue, thing(bId)->fValue, node(pId)->fChild.getId(), cache()->timeStamp().value(),
            cache()->skipTimeStampCount(), chain()->objectCount()};
  }
  // Takes the snapshot before the block opens and compares it once the block has rolled back. Call
  // it once per test, because the close count checked below covers the peer's whole life. An
  // exception of another type is not caught and fails the test.
  void expectProtocolError(const std::function<void()>& body) {
    const Snapshot before = snapshot();
    try {
      inBlock(body);
      // Non-fatal, so the state checks below still run when nothing was thrown.
      ADD_FAILURE() << "a protocol error must reach the caller";
    } catch (const Manager::ProtocolError& e) {
      EXPECT_STREQ(e.message(), "Invalid response from server");
    }
    EXPECT_EQ(peer.closes, 1);
    EXPECT_TRUE(snapshot() == before);
    // An equal object count would not reveal broken links in the chain, so its structure is
    // checked as well.
    chain()->checkIntegrity(true);
    EXPECT_FALSE(Manager::instance().isInTransaction());
    EXPECT_EQ(recorder.syncEvents.back(), EVC_SYNC_AFTER_ROLLBACK);
  }
};

// ---- fetch replies (request 128) ----

class MalformedFetch;
struct FetchCase {
  const char* name;
  // The items after status and stamp, before the end mark.
  std::function<Bytes(MalformedFetch&)> items;
};
// GoogleTest finds this by argument lookup and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

class MalformedFetch : public MalformedReply, public ::testing::WithParamInterface<FetchCase> {
public:
  // The local a keeps its value 1, so an image applied by mistake would show up as 42.
  Bytes thingA() { return serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 42; }); }
  Bytes groupObject() { return streamed(storage->findObject(gId)); }
  Bytes cacheObject() { return streamed(cache()); }
};

TEST_P(MalformedFetch, EndsInAProtocolErrorWithTheStorageAsItWas) {
  // Built before the block starts, since building a server version opens and rolls back a
  // transaction of its own.
  const Bytes items = GetParam().items(*this);
  // Status 0, stamp 80, the case's items, then end mark 0. The client holds stamp 4, so a stamp
  // taken over too early would be noticed.
  peer.reply(Wire().u16(0).stamp(80).bytes(items).u8(0));
  peer.dropAfterReplies();
  expectProtocolError([&] { Manager::instance().refresh(); });
  // The request, and nothing after it: no rollback on a connection out of step.
  EXPECT_EQ(peer.takeRequests(), fetch128(0, false).b);
  EXPECT_EQ(storage->findObject(0x08000700), nullptr);
}

// The length is passed separately from the text, so a case can choose the prefix itself;
// "NoSuchClass" goes with its true length, 11.
Bytes nameOnly(std::uint32_t length, const std::string& name) {
  Wire w;
  w.u32(length);
  w.b.insert(w.b.end(), name.begin(), name.end());
  return w.b;
}

const FetchCase kFetchCases[] = {
    {"UnknownItemMark", [](MalformedFetch&) { return Wire().u8(3).b; }},
    {"MembersOfAGroupNotHeld", [](MalformedFetch&) { return Wire().u8(2).u32(0x08000700).u32(1).u32(kA).b; }},
    {"MembersOfALocalId", [](MalformedFetch&) { return Wire().u8(2).u32(5).u32(0).b; }},
    {"MemberListAboveItsLimit", [](MalformedFetch&) { return Wire().u8(2).u32(kG).u32(0x7FFFFFFF).b; }},
    {"LocalObjectId",
     [](MalformedFetch& t) {
       return Wire().u8(1).u32(5).object(t.thingA()).b;
     }},
    {"ItemIdOtherThanTheObjects",
     [](MalformedFetch& t) {
       // The item announces b while the object's own bytes carry a's master id.
       return Wire().u8(1).u32(kB).object(t.thingA()).b;
     }},
    {"ObjectUnderALocalId",
     [](MalformedFetch& t) {
       return Wire().u8(1).u32(kA).object(withId(t.thingA(), 5)).b;
     }},
    {"NotASynchronisedClass",
     [](MalformedFetch& t) {
       // Both ids are made to agree, which leaves the class as the only thing to refuse.
       return Wire()
           .u8(1)
           .u32(0x08000700)
           .object(withId(t.cacheObject(), 0x08000700))
           .b;
     }},
    {"ClassOtherThanTheHeldObjects",
     [](MalformedFetch& t) {
       return Wire().u8(1).u32(kA).object(withId(t.groupObject(), kA)).b;
     }},
    {"UnknownClass", [](MalformedFetch&) { return Wire().u8(1).u32(kA).bytes(nameOnly(11, "NoSuchClass")).u32(kA).b; }},
    {"OversizedClassName", [](MalformedFetch&) { return Wire().u8(1).u32(kA).u32(0x7FFFFFFF).b; }},
    {"TruncatedObject",
     [](MalformedFetch& t) {
       // Cut inside the payload; what follows is read as the rest of it.
       Bytes b = t.thingA();
       // Sixteen filler bytes replace the four removed, so twelve surplus bytes stand ahead of the
       // end mark.
       b.resize(b.size() - 4);
       return Wire().u8(1).u32(kA).object(b).bytes(Bytes(16, 0xFF)).b;
     }},
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, MalformedFetch, ::testing::ValuesIn(kFetchCases),
                         [](const ::testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

// ---- put replies (request 129) ----

struct PutCase {
  const char* name;
  // The put reply for a send of the parent and its new child.
  std::function<Bytes(std::uint32_t childId, std::uint32_t parentId)> reply;
};
void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }

class MalformedPut : public MalformedReply, public ::testing::WithParamInterface<PutCase> {};

TEST_P(MalformedPut, EndsInAProtocolErrorWithTheStorageAsItWas) {
  std::uint32_t childId = 0;
  // Answers the group lock that the parent's first modification requests.
  peer.reply(Wire().u16(0));
  const std::uint32_t taken = kB;
  expectProtocolError([&] {
    Node* parent = node(pId);
    parent->beginModify();
    auto* child = new (storage.get()) Node(gId);
    childId = child->getId();
    parent->fChild = child;
    parent->markModified();
    // Queued inside the block because the reply names the child's local id, which exists only once
    // the child is created. The closing 0 ends the list of assignments; no commit status follows
    // it.
    peer.reply(Wire().u16(0).stamp(90).bytes(GetParam().reply(childId, pId)).u16(0));
    peer.dropAfterReplies();
  });
  // The rollback must also release the local id the child had taken.
  EXPECT_NE(storage->checkId(childId), Vexil::Odb::OdbStorage::isAllocatedId);
  EXPECT_EQ(storage->getMasterId(aId), kA);
  // Matters for the case that offers b's master id to the child: the id must still lead to b.
  EXPECT_EQ(storage->findObject(taken), thing(bId));
  // Several cases offer this otherwise usable master id, and none may leave an object under it.
  EXPECT_EQ(storage->findObject(0x08000600), nullptr);
}

const PutCase kPutCases[] = {
    {"MasterIdInTheLocalRange", [](std::uint32_t child, std::uint32_t) { return Wire().u16(1).u32(child).u32(0x123).b; }},
    {"MasterIdBeyondTheGlobalRange",
     [](std::uint32_t child, std::uint32_t) { return Wire().u16(1).u32(child).u32(0x10000001).b; }},
    {"MasterIdOfAnotherObject", [](std::uint32_t child, std::uint32_t) { return Wire().u16(1).u32(child).u32(kB).b; }},
    {"ObjectNotInTheSend", [](std::uint32_t, std::uint32_t) { return Wire().u16(1).u32(0x7777).u32(0x08000600).b; }},
    {"ObjectSentWithItsMasterId",
     [](std::uint32_t, std::uint32_t parent) { return Wire().u16(1).u32(parent).u32(0x08000600).b; }},
    {"NewObjectTwice",
     [](std::uint32_t child, std::uint32_t) {
       // The first assignment would be acceptable alone; the second, for the same child, must undo
       // the whole reply.
       return Wire().u16(1).u32(child).u32(0x08000600).u16(1).u32(child).u32(0x08000601).b;
     }},
    {"ServerRequest", [](std::uint32_t, std::uint32_t) { return Wire().u16(2).u32(kA).b; }},
    {"UnknownCode", [](std::uint32_t, std::uint32_t) { return Wire().u16(7).b; }},
};

INSTANTIATE_TEST_SUITE_P(Replies, MalformedPut, ::testing::ValuesIn(kPutCases),
                         [](const ::testing::TestParamInfo<PutCase>& info) { return std::string(info.param.name); });

}  // namespace

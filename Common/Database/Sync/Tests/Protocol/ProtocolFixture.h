// The protocol tests' client: a storage holding one group of the server
// (master 0x08000010) with two things and a node, bound to a scripted peer.
#pragma once

#include <functional>
#include <string>

#include "../Support/SyncPeer.h"
#include "../Support/SyncTestSupport.h"
#include "_OdbObjPtr.h"
#include "_SyncModifiedSet.h"

namespace SyncTest {

#pragma pack(push, 1)
// A synchronised object that refers to another (a parent to a new child).
class Node : public SyncObject {
  ODB_DECLARE_CLASS(Node)

public:
  Node() = default;
  explicit Node(std::uint32_t group) : SyncObject(group) {}
  explicit Node(OdbVtblTag tag) : SyncObject(tag), fChild(tag) {}
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    fChild = static_cast<Node*>(source)->fChild;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    static_cast<Node*>(destination)->fChild = fChild;
  }
  Vexil::Odb::OdbObjPtr<Node, 0> fChild;
};
#pragma pack(pop)

constexpr std::uint32_t kG = 0x08000010;
constexpr std::uint32_t kA = 0x08000011;
constexpr std::uint32_t kB = 0x08000012;
constexpr std::uint32_t kP = 0x08000013;

// Client requests as the client must write them.
inline Wire lock133(std::uint32_t group, std::uint64_t stamp = 4, const std::vector<std::uint64_t>& skips = {}) {
  Wire w;
  w.u16(133).u32(group).stamp(stamp).u32(std::uint32_t(skips.size()));
  for (auto s : skips) w.stamp(s);
  return w;
}
inline Wire lock132(std::uint32_t object, std::uint64_t stamp = 4) {
  return Wire().u16(132).u32(object).stamp(stamp).u32(0);
}
inline Wire fetch128(std::uint32_t object, bool lock, std::uint64_t stamp = 4) {
  return Wire().u16(128).u32(object).u8(lock ? 1 : 0).stamp(stamp).u32(1).u32(kG).u32(0);
}
inline Wire put129(std::initializer_list<std::uint32_t> groups, std::initializer_list<std::uint32_t> ids) {
  Wire w;
  w.u16(129).u32(std::uint32_t(groups.size()));
  for (auto g : groups) w.u32(g);
  w.u32(std::uint32_t(ids.size()));
  for (auto i : ids) w.u32(i);
  return w;
}

// An object's stream bytes with another id.
inline Bytes withId(Bytes b, std::uint32_t id) {
  const std::uint32_t nameLength = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8);
  for (int i = 0; i < 4; ++i) b[4 + nameLength + i] = std::uint8_t(id >> (8 * i));
  return b;
}

// Makes the next local commit fail before anything is written, once armed.
struct FailingCommit : Vexil::Odb::OdbThreadHandler {
  int onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) override {
    if (armed && code == Vexil::Odb::EVC_BEFORE_COMMIT) {
      armed = false;
      throw Vexil::Odb::OdbExceptionBase("disk full");
    }
    return -1;
  }
  bool armed = false;
};

// The notices that unsent changes were not kept, each with the objects it
// names, while it lives.
class NotKeptRecorder : public SyncClientTransactMngr::SyncEventHandler {
public:
  NotKeptRecorder() { SyncClientTransactMngr::instance().syncEvent().attach(this); }
  ~NotKeptRecorder() override { SyncClientTransactMngr::instance().syncEvent().detach(this); }
  void onSyncEvent(std::uint8_t code) override {
    if (code == EVC_SYNC_CHANGES_NOT_KEPT) notices.push_back(SyncClientTransactMngr::instance().changesNotKept());
  }
  std::vector<std::vector<std::uint32_t>> notices;
};

class ProtocolTest : public SyncStorageTest {
protected:
  bool openAtSetUp() const override { return false; }
  void SetUp() override {
    SyncStorageTest::SetUp();
    openStore(&peer);
    inBlock([&] {
      auto* g = new (storage.get()) SyncGroupId;
      gId = g->getId();
      aId = (new (storage.get()) Thing(gId))->getId();
      bId = (new (storage.get()) Thing(gId))->getId();
      pId = (new (storage.get()) Node(gId))->getId();
      thing(aId)->fValue = 1;
      thing(bId)->fValue = 2;
      storage->assignMaster(gId, kG);
      SyncClientGroupMngr::instance().groupIdAssigned(g, gId, kG);
      storage->assignMaster(aId, kA);
      storage->assignMaster(bId, kB);
      storage->assignMaster(pId, kP);
    });
    ASSERT_TRUE(peer.takeRequests().empty());
    recorder.syncEvents.clear();
  }

  Thing* thing(std::uint32_t id) { return static_cast<Thing*>(storage->findObject(id)); }
  Node* node(std::uint32_t id) { return static_cast<Node*>(storage->findObject(id)); }
  ObjectGroupChain* chain() { return static_cast<SyncGroupId*>(storage->findObject(gId))->chain(); }

  // The object as the server would send it after `change`; the local copy
  // stays as it was.
  Bytes serverVersion(std::uint32_t id, const std::function<void(OdbObject*)>& change) {
    // The server's side: nothing here is a read of the client's transaction.
    SyncClientTransactMngr::instance().setAccessTracking(false);
    storage->beginTransaction();
    OdbObject* o = storage->findObject(id);
    change(o);
    Bytes b = streamed(o);
    storage->rollback();
    SyncClientTransactMngr::instance().setAccessTracking(true);
    return b;
  }
  // What the client writes for a change of one thing under the group's
  // lock: the lock, the put with the thing, the commit.
  Bytes sentChange(std::uint32_t id, std::uint32_t master) {
    return Wire().bytes(lock133(kG).b).bytes(put129({kG}, {master}).b).object(streamed(thing(id))).u16(130).b;
  }
  // Modifies a thing the way model code does.
  void change(std::uint32_t id, std::uint32_t value) {
    Thing* t = thing(id);
    t->beginModify();
    t->fValue = value;
    t->markModified();
  }

  PeerConnection peer;
  std::uint32_t gId = 0, aId = 0, bId = 0, pId = 0;
};

}  // namespace SyncTest

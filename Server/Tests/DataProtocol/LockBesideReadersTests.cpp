// A write lock (132, 133) asked for while another session reads the group
// (a refresh writing its reply, a rights check) waits for that reader and
// is then granted: the reader waits for nothing of the connection's, so
// there is no deadlock to answer "busy" for. The test's own transaction
// stands for the reader.
#include <chrono>

#include "DataProtocolSupport.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"

namespace lock_beside_readers_tests {

using namespace DataProtocolTest;

class LockBesideReaders : public DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  bool someoneWaitsFor(std::uint32_t id) {
    std::uint16_t lids[4];
    return storage->imp()->lockManager().queuedLids(id, lids, 4) > 0;
  }
  // Bounded: until a connection waits for the object, or `c` is answered.
  bool waitsFor(std::uint32_t id, Connection& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!someoneWaitsFor(id) && std::chrono::steady_clock::now() < until)
      if (c.answered(10)) return false;
    return someoneWaitsFor(id);
  }
  bool freeToWrite(std::uint32_t id) {
    storage->beginTransaction();
    const bool free = storage->getObjectIfWritable(id) != nullptr;
    storage->rollback();
    return free;
  }
};

TEST_F(LockBesideReaders, ALockWaitsForAReaderOfItsGroupAndIsGranted) {
  struct Case {
    const char* name;
    bool wholeGroup;
  };
  for (const Case& k : {Case{"object lock", false}, Case{"group lock", true}}) {
    SCOPED_TRACE(k.name);
    auto c = connect();
    logIn(*c, alice, "a-secret");
    const std::uint64_t seen = current() + 1;
    c->send(Wire().u16(128).u32(0).u8(0).stamp(seen).u32(1).u32(group->getId()).u32(0));
    c->expect(Wire().u16(0).stamp(seen).u8(0));

    storage->beginTransaction();
    ASSERT_TRUE(storage->findObject(group->getId()));
    if (k.wholeGroup)
      c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
    else
      c->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
    ASSERT_TRUE(waitsFor(group->getId(), *c)) << "answered while the reader still read";
    storage->rollback();

    c->expect(Wire().u16(0));
    EXPECT_FALSE(freeToWrite(group->getId()));
    c->send(Wire().u16(131));
    c->expect(Wire().u16(0));
    EXPECT_TRUE(freeToWrite(group->getId()));
    c->close();
  }
}

}  // namespace lock_beside_readers_tests

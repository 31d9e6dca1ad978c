// A holder of write locks that keeps asking for what it holds already is
// as idle as one that asks nothing: it is given up at the bound once
// another transaction waits, and the waiter goes through.
#include <chrono>
#include <functional>

#include "DataProtocolSupport.h"
#include "DataServerReplies.h"

namespace idle_hold_tests {

using namespace DataProtocolTest;

class IdleHold : public DataProtocolFixture {
public:
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
};

TEST_F(IdleHold, AskingAgainForWhatItHoldsDoesNotRestartTheBound) {
  using TolmServer::DataReplies::kBusy;
  constexpr int kRounds = 20;
  setup.idleLockLimit = std::chrono::milliseconds(1000);
  struct Case {
    const char* what;
    // Sent again and again; after its status, what the rest of the reply
    // is as long as the holder is not given up.
    std::function<Wire(std::uint64_t seen)> request;
    std::size_t restOfReply;
  };
  const Case cases[] = {
      {"the group lock it holds", [this](std::uint64_t seen) {
         return Wire().u16(133).u32(group->getId()).stamp(seen).u32(0);
       }, 0},
      {"the object lock it holds", [this](std::uint64_t seen) {
         return Wire().u16(132).u32(x->getId()).stamp(seen).u32(0);
       }, 0},
      // Status, stamp, and the final status: no object, no mapping.
      {"a put of nothing", [](std::uint64_t) { return Wire().u16(129).u32(0).u32(0); }, 8 + 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto b = connect();
    auto a = connect();
    logIn(*b, bob, "b-secret");
    logIn(*a, alice, "a-secret");
    const std::uint64_t seen = current() + 1;
    b->send(Wire().u16(128).u32(0).u8(0).stamp(seen).u32(1).u32(group->getId()).u32(0));
    b->expect(Wire().u16(0).stamp(seen).u8(0));
    b->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
    b->expect(Wire().u16(0));
    b->send(Wire().u16(132).u32(x->getId()).stamp(seen).u32(0));
    b->expect(Wire().u16(0));
    a->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
    int rounds = 0;
    for (; rounds < kRounds && !a->answered(300); ++rounds) {
      b->send(k.request(seen));
      const Bytes status = b->read(2);
      if (status == Wire().u16(kBusy).b) break;  // given up meanwhile
      ASSERT_EQ(status, Wire().u16(0).b) << "round " << rounds;
      if (k.restOfReply) {
        ASSERT_EQ(b->read(k.restOfReply).size(), k.restOfReply);
      }
    }
    EXPECT_LT(rounds, kRounds) << "the holder kept the group while the other waited";
    ASSERT_TRUE(a->answered(10000));
    a->expect(Wire().u16(0));
    a->send(Wire().u16(130));
    a->expect(Wire().u16(0));
    b->close();
    a->close();
  }
}

}  // namespace idle_hold_tests

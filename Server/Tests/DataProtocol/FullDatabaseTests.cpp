// A database at the size it may grow to: a put of new objects is refused
// before its images come, in words that name the database and what to do,
// and the connection goes on; reads, locks and a new computer's
// certificate are still served from the room kept for them, and so is a
// put that only changes stored objects (a removal, which frees room at the
// next start) while half that room is left.
#include "DataProtocolSupport.h"

namespace DataProtocolTest {
namespace {

constexpr std::uint32_t kHeadroom = 2u << 20;

class FullDatabase : public DataProtocolFixture {
protected:
  FullDatabase() { sizeLimit = 8u << 20; }
  void SetUp() override {
    DataProtocolFixture::SetUp();
    setup.putHeadroom = kHeadroom;
    // Filled until less than a put's headroom is left.
    storage->beginTransaction();
    Vexil::String::String why;
    while (storage->hasRoomFor(kHeadroom, why)) storage->allocateRawData(128u << 10);
    ASSERT_EQ(storage->commit(), 1);
    refusal = why.c_str();
    ASSERT_TRUE(storage->hasRoomFor(kHeadroom / 4, why));
  }
  std::uint64_t current() { return groups().currentTimeStamp().value(); }

  std::string refusal;
};

TEST_F(FullDatabase, RefusesPutsInWordsAndServesReadsLocksAndCertificates) {
  EXPECT_NE(refusal.find(dir.path("master.odb") + " is full"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("Remove projects and other data you no longer need"), std::string::npos) << refusal;
  ASSERT_EQ(refusal.back(), '.');
  const std::string said = refusal.substr(0, refusal.size() - 1);  // the client adds its own full stop

  auto c = connect();
  logIn(*c, alice, "a-secret");
  // A new object (a client's local id).
  c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(0x00000123u));
  c->expect(Wire().u16(0xFFFD).str(said));
  // The connection goes on: a read, a lock and a put of the stored x.
  c->send(Wire().u16(134).u32(y->getId()));
  c->expect(Wire().bytes(imageOf(y)));
  c->send(Wire().u16(133).u32(group->getId()).stamp(current() + 1).u32(0));
  c->expect(Wire().u16(0));
  const Wire putX = Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId());
  const Bytes image = imageOf(x);
  // The stamp the put is answered with, read before the server may take it.
  const std::uint64_t putStamp = current() + 1;
  c->send(putX);
  c->expect(Wire().u16(0).stamp(putStamp));
  c->send(Wire().bytes(image));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
  // Below half the room kept, that put is refused too.
  storage->beginTransaction();
  Vexil::String::String why;
  while (storage->hasRoomFor(kHeadroom / 2, why)) storage->allocateRawData(128u << 10);
  ASSERT_EQ(storage->commit(), 1);
  ASSERT_FALSE(storage->hasRoomFor(kHeadroom, why));
  c->send(Wire().u16(133).u32(group->getId()).stamp(current() + 1).u32(0));
  c->expect(Wire().u16(0));
  c->send(putX);
  c->expect(Wire().u16(0xFFFD).str(std::string(why.c_str(), why.length() - 1)));
  c->send(Wire().u16(131));
  c->expect(Wire().u16(0));

  // A computer the server has not seen gets its certificate.
  auto fresh = connect();
  fresh->send(Wire().u16(153).str("bob"));
  const Bytes reply = fresh->read(2 + 16 + 4);
  ASSERT_EQ(reply.size(), 22u);
  EXPECT_EQ(reply[0] | reply[1] << 8, 0);
}

}  // namespace
}  // namespace DataProtocolTest

// A transaction of fetches alone changes nothing: its commit waits for no
// write and causes none. A transaction that locked something commits as
// before, with a write.
#include "DataProtocolSupport.h"
#include "_OdbGroupCommit.h"
#include "_OdbStorageImp.h"

namespace read_only_commit_tests {

using namespace DataProtocolTest;

class ReadOnlyCommit : public DataProtocolFixture {
public:
  std::uint64_t writesDone() { return storage->imp()->groupCommit().writesDone(); }
  Wire fetchOf(std::uint64_t clientStamp) {
    return Wire().u16(128).u32(0).u8(0).stamp(clientStamp).u32(1).u32(group->getId()).u32(0);
  }
};

}  // namespace read_only_commit_tests

using namespace read_only_commit_tests;

TEST_F(ReadOnlyCommit, FetchesAloneCommitWithoutAWriteAndALockStillWrites) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  const std::uint64_t seen = groups().currentTimeStamp().value() + 1;
  const std::uint64_t before = writesDone();

  for (int round = 0; round < 2; ++round) {
    c->send(fetchOf(seen));
    c->expect(Wire().u16(0).stamp(seen).u8(0));
    c->send(Wire().u16(130));
    c->expect(Wire().u16(0));
  }
  EXPECT_EQ(writesDone(), before);

  c->send(Wire().u16(133).u32(group->getId()).stamp(seen).u32(0));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(130));
  c->expect(Wire().u16(0));
  EXPECT_EQ(writesDone(), before + 1);
}

// Whether a group holds a change a client was not sent: its stamp, its own
// stamps since, and the runs of one stamp the answer steps over.
#include "ServerGroupsSupport.h"

namespace ServerGroupsTest {
namespace {

class ChangeNotSent : public ServerGroupsFixture {
public:
  // The group object (4); another's change (7); a run of 20 inside the
  // first bucket (10); a run of 12 opening the second (12); one (13).
  void makeGroup() {
    g = newGroup();
    addItems(g, 1, 7);
    runA = addItems(g, 20, 10);
    addItems(g, 12, 12);
    addItems(g, 1, 13);
    ASSERT_EQ(bucketStamps(recordOf(g)), (std::vector<std::uint64_t>{10, 12, 13}));
  }
  bool notSent(std::uint64_t clientStamp, std::initializer_list<std::uint64_t> own) {
    SyncTimeStampSet stamps;
    for (std::uint64_t s : own) stamps.insert(stampOf(s));
    return manager().hasChangeNotSent(g, stampOf(clientStamp), stamps);
  }

  SyncGroupId* g = nullptr;
  std::vector<Item*> runA;
};

TEST_F(ChangeNotSent, OnlyAChangeAtOrAboveTheStampThatIsNotTheClientsCounts) {
  makeGroup();
  const struct {
    std::uint64_t clientStamp;
    std::initializer_list<std::uint64_t> own;
    bool expected;
  } cases[] = {
      {8, {10, 12, 13}, false}, {5, {10, 12, 13}, true}, {8, {12, 13}, true}, {8, {10, 13}, true},
      {8, {10, 12}, true},      {11, {12, 13}, false},   {14, {}, false},     {13, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stamp " << c.clientStamp << ", own " << c.own.size());
    EXPECT_EQ(notSent(c.clientStamp, c.own), c.expected);
  }
}

// A run's noted start is a hint: the member it names may have moved on.
TEST_F(ChangeNotSent, ARunWhoseStartMovedOnIsWalked) {
  makeGroup();
  manager().restampObject(runA[0], stampOf(14));
  EXPECT_TRUE(notSent(5, {10, 12, 13, 14}));
  EXPECT_FALSE(notSent(8, {10, 12, 13, 14}));
  EXPECT_TRUE(notSent(8, {12, 13, 14}));
}

}  // namespace
}  // namespace ServerGroupsTest

// The sessions still open, as the monitor's history list shows them beside
// the ended ones: the user as its history record will name it, the
// activity "Connected", and gone from the list once the record is written.
#include <algorithm>

#include "DataProtocolSupport.h"

namespace DataProtocolTest {
namespace {

class OpenSessions : public DataProtocolFixture {
public:
  std::vector<std::string> openUsers() {
    std::vector<std::string> users;
    for (const HistoryElement& session : service.openSessions()) {
      EXPECT_EQ(session.computer, "127.0.0.1");
      EXPECT_EQ(session.activity, "Connected");
      EXPECT_EQ(session.days, 0);
      users.push_back(session.user);
    }
    std::sort(users.begin(), users.end());
    return users;
  }
};

TEST_F(OpenSessions, EachOpenDataSessionIsListedUntilItsRecordIsWritten) {
  auto loggedIn = connect();
  logIn(*loggedIn, alice, "a-secret");
  auto anonymous = connect();
  anonymous->send(Wire().u16(0));
  anonymous->expect(Wire().u32(133));
  EXPECT_EQ(openUsers(), (std::vector<std::string>{"Anonymous", "alice"}));

  loggedIn->close();
  EXPECT_EQ(openUsers(), (std::vector<std::string>{"Anonymous"}));
  const std::vector<HistoryElement> ended = history.recentElements(10);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].user, "alice");
  EXPECT_EQ(ended[0].activity, "");
}

}  // namespace
}  // namespace DataProtocolTest

// The places of the cap kept for the control service, against the real
// program: they go only to an administrator's control log-in.
// - Members' monitor log-ins take no kept place, and each account holds
//   one control connection: with the cap held by them, the administrator
//   still logs in.
// - Peers without a log-in fill every place, the control service's kept
//   ones too, and keep reconnecting: the administrator's connection ends
//   the oldest idle one, logs in and stays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../E2E/DataClient.h"

// Named: the folder's files are compiled as one unit.
namespace KeptPlacesTest {

using namespace ServerTest;

// Kept for the control service: 2; one address's share without a log-in: 4.
constexpr int kCap = 16;
constexpr int kKept = 2;
constexpr const char* kKeptForAdministrator = "the places left of the cap are kept for an administrator";
constexpr const char* kOneControlConnection = "the account has a control connection already";

std::string memberOf(int i) { return "member" + std::to_string(i); }

class KeptPlaces : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage&, TolmServer::MasterDatabase& database) {
      for (int i = 0; i < kCap; ++i) addAccount(database, memberOf(i).c_str(), "secret", false);
    }));
    folder.set("General", "Max Connections", std::to_string(kCap));
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }
  void TearDown() override {
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }
  std::unique_ptr<Connection> monitor(const char* from = nullptr) {
    return std::make_unique<Connection>(folder.controlPort(), "127.0.0.1", from);
  }
  static std::optional<std::uint16_t> logIn(Connection& c, const std::string& login) {
    c.u16(kLogin).text(login).text("secret").send();
    return c.readU16();
  }

  ServerFolder folder;
  ServerProcess server;
};

TEST_F(KeptPlaces, MembersMonitorLogInsLeaveThemToTheAdministrator) {
  std::vector<std::unique_ptr<Connection>> members;
  for (int i = 0; i < kCap; ++i) {
    members.push_back(monitor());
    // The places outside the kept ones take a member's log-in each.
    EXPECT_EQ(logIn(*members.back(), memberOf(i)), i < kCap - kKept ? 0 : 1) << memberOf(i);
  }
  // A member's second control connection: refused, the first one stays.
  auto again = monitor();
  EXPECT_EQ(logIn(*again, memberOf(0)), 1);
  EXPECT_EQ(ping(*members[0]), 0);

  auto admin = monitor();
  EXPECT_EQ(adminLogin(*admin), 0);
  EXPECT_EQ(ping(*admin), 0);
  EXPECT_EQ(logLines(log(), kKeptForAdministrator).size(), std::size_t(kKept)) << log();
  EXPECT_EQ(logLines(log(), kOneControlConnection).size(), 1u) << log();
}

TEST_F(KeptPlaces, PeersWithoutALogInThatKeepReconnectingLeaveTheAdministratorIn) {
  // Four addresses fill the data service's places (the cap less the kept
  // ones), a fifth the control service's.
  std::vector<std::unique_ptr<Connection>> idle;
  for (int address = 1; address <= 4; ++address) {
    const std::string from = "127.0.2." + std::to_string(address);
    for (int i = 0; i < 4; ++i) {
      idle.push_back(std::make_unique<Connection>(folder.dataPort(), "127.0.0.1", from.c_str()));
      // Answered, or closed beyond the data service's places: either way
      // the server has taken it in.
      idle.back()->u16(0).send();
      idle.back()->readU32();
    }
  }
  for (int i = 0; i < kKept; ++i) {
    idle.push_back(monitor("127.0.2.5"));
    ASSERT_EQ(ping(*idle.back()), 0);
  }
  auto admin = monitor();
  ASSERT_EQ(adminLogin(*admin), 0);
  // The peers reconnect again and again: each new one finds the cap and
  // ends an older one of its own, never the administrator's.
  for (int round = 0; round < 20; ++round) {
    auto again = monitor("127.0.2.5");
    EXPECT_EQ(ping(*admin), 0) << "round " << round;
    idle.push_back(std::move(again));
  }
  EXPECT_EQ(ping(*admin), 0);
  EXPECT_FALSE(logLines(log(), "the cap is reached and a control connection from").empty()) << log();
}

}  // namespace KeptPlacesTest

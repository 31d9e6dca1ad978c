// A data connection that drops in the middle of the log-in exchange: the
// connection alone owns its data socket, so a reconnect under an open
// sensitive section frees the old socket without the section touching it
// afterwards; the controller starts the exchange over once on a new link
// (never a log-in inside the log-in) and reports a second break.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../Handshake/FakeDataServer.h"
#include "../Support/ScriptedHost.h"
#include "ConnectionIdentity.h"
#include "ServerConnection.h"
#include "SynchroLogic.h"
#include "_nettrans.h"

using namespace AppLogicTest;
using AppLogic::SynchroLogic;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

Transport::ConnectionSettings settingsFor(std::uint16_t port) {
  Transport::ConnectionSettings s;
  s.tcpPort = port;
  return s;
}

// Reconnects whenever the connection finds its link down.
class Reconnector final : public Transport::ServerConnection::EnsureConnectedHandler {
public:
  explicit Reconnector(Transport::ServerConnection& c) : fConnection(c) { c.ensureConnectedEvent().attach(this); }
  void onEnsureConnected() override {
    ++calls;
    fConnection.connect();
  }
  int calls = 0;

private:
  Transport::ServerConnection& fConnection;
};

TEST(LoginReconnect, ASensitiveSectionFollowsTheSocketAReconnectPutsInItsPlace) {
  // The first connection closes at the first request; the next one answers.
  int versions = 0;
  FakeDataServer server([&versions](std::uint16_t code, FakeDataServer::Link& link) {
    if (code != 0 || ++versions == 1) return false;
    link.put32(133);
    return true;
  });
  Transport::ServerConnection c(settingsFor(server.port()));
  Reconnector reconnector(c);
  c.connect();
  ASSERT_TRUE(c.isConnected());
  {
    Transport::ServerConnection::SensitiveSection sensitive(c);
    EXPECT_TRUE(c.dataSocket()->isSensitive());
    c.writeWord(0);
    EXPECT_ANY_THROW(c.readU32());  // the peer closed
    EXPECT_FALSE(c.isConnected());
    // The next request reconnects inside the section: the old socket is
    // freed by its owner, and the new one is sensitive in its place.
    c.writeWord(0);
    EXPECT_EQ(reconnector.calls, 1);
    ASSERT_TRUE(c.isConnected());
    EXPECT_TRUE(c.dataSocket()->isSensitive());
    EXPECT_EQ(c.readU32(), 133u);
    EXPECT_EQ(server.connections(), 2);  // the answer came from the new link
  }
  // The section's end reached the socket of the moment, and only it.
  EXPECT_FALSE(c.dataSocket()->isSensitive());
}

// The link goes down under the exchange, between two of its requests, as
// when the socket's flush fails in the background: the next request raises
// the ensure-connected event inside the log-in.
class LinkDroppingHost final : public ScriptedHost {
public:
  void setStatusText(int panel, const std::string& text) override {
    ScriptedHost::setStatusText(panel, text);
    if (logic && drops > 0 && logic->connection() && logic->connection()->isConnected()) {
      --drops;
      logic->connection()->disconnect();
    }
  }
  SynchroLogic* logic = nullptr;
  int drops = 0;
};

TEST(LoginReconnect, ALinkLostUnderTheExchangeIsNotLoggedInFromInsideIt) {
  FakeDataServer server([](std::uint16_t code, FakeDataServer::Link& link) {
    if (code == 0) {
      link.put32(133);
      return true;
    }
    std::string login, password;
    std::uint8_t certificate[20];
    if (code != 151 || !link.text(login) || !link.text(password) || !link.read(certificate, sizeof certificate))
      return false;
    link.put16(0);
    link.put32(0x1234);
    link.putBytes(0x5A, 16);
    link.putBytes(0, 16);
    return true;
  });
  for (int drops : {1, 2}) {
    SCOPED_TRACE(std::to_string(drops) + " drops");
    LinkDroppingHost host;
    AppLogic::MemoryIdentity identity;
    const std::uint8_t uuid[16] = {0xC1};
    identity.setClientCertificate(uuid, 0x77);
    SynchroLogic logic;
    host.logic = &logic;
    host.drops = drops;
    const std::size_t before = server.codes().size();
    if (drops == 1) {
      logic.connectLogin(settingsFor(server.port()), &identity, "bob", "pw");
      EXPECT_TRUE(logic.isConnected());
      // One whole log-in, on the second link; none nested inside the first.
      const std::vector<std::uint16_t> codes = server.codes();
      EXPECT_EQ(std::vector<std::uint16_t>(codes.begin() + std::ptrdiff_t(before), codes.end()),
                (std::vector<std::uint16_t>{0, 151}));
      logic.disconnect();
    } else {
      EXPECT_THROW(logic.connectLogin(settingsFor(server.port()), &identity, "bob", "pw"),
                   SyncClientTransactMngr::ProtocolError);
      EXPECT_FALSE(logic.isConnected());
      EXPECT_EQ(server.codes().size(), before);
    }
  }
}

// Where the first connection of a log-in breaks.
enum class Drop { AfterTheVersion, BeforeTheLogInAnswer, InTheLogInAnswer, Always };

struct DropCase {
  const char* name;
  Drop drop;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class DroppingServer {
public:
  explicit DroppingServer(Drop drop)
      : fDrop(drop), fServer([this](std::uint16_t code, FakeDataServer::Link& link) { return answer(code, link); }) {}
  std::uint16_t port() const { return fServer.port(); }
  FakeDataServer& fake() { return fServer; }
  std::vector<std::size_t> passwordLengths;

private:
  bool answer(std::uint16_t code, FakeDataServer::Link& link) {
    if (code == 0) ++fConnection;  // every link starts with the version
    const bool drops = fDrop == Drop::Always || fConnection == 1;
    if (code == 0) {
      link.put32(133);
      if (drops && (fDrop == Drop::AfterTheVersion || fDrop == Drop::Always)) {
        link.send();
        return false;
      }
      return true;
    }
    if (code != 151) return false;
    std::string login, password;
    std::uint8_t certificate[20];
    if (!link.text(login) || !link.text(password) || !link.read(certificate, sizeof certificate)) return false;
    passwordLengths.push_back(password.size());
    if (drops && fDrop == Drop::BeforeTheLogInAnswer) return false;
    link.put16(0);
    link.put32(0x1234);
    if (drops && fDrop == Drop::InTheLogInAnswer) {
      link.send();
      return false;
    }
    link.putBytes(0x5A, 16);
    link.putBytes(0, 16);
    return true;
  }

  Drop fDrop;
  int fConnection = 0;
  FakeDataServer fServer;
};

class LoginReconnectAt : public ::testing::TestWithParam<DropCase> {
protected:
  LoginReconnectAt() {
    // A client with its certificate: the exchange is 0 and then 151.
    const std::uint8_t uuid[16] = {0xC1};
    identity.setClientCertificate(uuid, 0x77);
    logic.setLogObserver([this](const std::string& line) { log.push_back(line); });
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  ScriptedHost host;
  AppLogic::MemoryIdentity identity;
  SynchroLogic logic;
  std::vector<std::string> log;
};

TEST_P(LoginReconnectAt, TheLogInStartsOverOnANewLinkOnce) {
  DroppingServer server(GetParam().drop);
  // A password longer than the socket's buffer: the request goes out in
  // pieces while it is written, so a dead link shows in the middle of it.
  const std::string password(3000, 'p');
  if (GetParam().drop == Drop::Always) {
    EXPECT_THROW(logic.connectLogin(settingsFor(server.port()), &identity, "bob", password),
                 SyncClientTransactMngr::ProtocolError);
    EXPECT_FALSE(logic.isConnected());
    EXPECT_EQ(server.fake().connections(), 2);  // one fresh attempt, no more
  } else {
    logic.connectLogin(settingsFor(server.port()), &identity, "bob", password);
    EXPECT_TRUE(logic.isConnected());
    EXPECT_EQ(host.status, " Online");
    EXPECT_EQ(server.fake().connections(), 2);
    // The second link carried one whole log-in: no request of the first
    // was finished on it.
    const std::vector<std::uint16_t> codes = server.fake().codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(std::vector<std::uint16_t>(codes.end() - 2, codes.end()), (std::vector<std::uint16_t>{0, 151}));
    EXPECT_EQ(server.passwordLengths.back(), password.size());
  }
  EXPECT_TRUE(logged("The connection broke during the log-in. Connecting again."));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, LoginReconnectAt,
    ::testing::Values(DropCase{"AfterTheVersion", Drop::AfterTheVersion},
                      DropCase{"BeforeTheLogInAnswer", Drop::BeforeTheLogInAnswer},
                      DropCase{"InTheLogInAnswer", Drop::InTheLogInAnswer}, DropCase{"Always", Drop::Always}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace

// The connect and log-in handshake against a fake data server: the request
// order, the answers to each status, identities, and broken replies.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "../Support/ScriptedHost.h"
#include "ConnectionIdentity.h"
#include "FakeDataServer.h"
#include "SynchroLogic.h"
#include "AppOptions.h"
#include "Tests/Support/SettingsTestSupport.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncClientCache.h"
#include "_SyncClntManager.h"
#include "_SyncTransactBlock.h"

using namespace AppLogicTest;
using AppLogic::SynchroLogic;
using Vexil::Sync::SyncClientTransactMngr;

// Connects real SynchroLogic clients to a FakeDataServer and checks what each side saw: the
// request codes and passwords on the server, the messages, notices and status on the scripted
// host, and the identities the client keeps. The script answers code 0 with the version, 153 with
// a client identity and certificate number, and 151 with a log-in status. Tests steer it by
// changing the fixture's ServerBehaviour, which it reads afresh at each request. RestoredServer
// adds a database with cached server data, logs in once, and then lets the server report another
// restore point.
VEXIL_TRACE_GROUP()

namespace {

// How the fake server answers the handshake requests.
struct ServerBehaviour {
  // This is the version the client goes on with; 132 makes it offer an update instead.
  std::uint32_t version = 133;
  std::vector<std::uint16_t> loginStatuses{0};  // one per login request, the last repeats
  std::uint8_t serverUuidFill = 0x5A;
  std::uint8_t restoreFill = 0;
  std::size_t extraAfterVersion = 0;
  bool truncateVersion = false;
};

// The script keeps references to both arguments, so they must outlive the server. What it collects
// in `logins` are the passwords, in the order they arrive.
FakeDataServer::Script scriptFor(ServerBehaviour& b, std::vector<std::string>& logins) {
  // The count is shared because std::function may copy the script, and the copies must go on with
  // the same count. It runs on across connections, so a retry on a new link gets the next status.
  auto logins151 = std::make_shared<std::size_t>(0);
  return [&b, &logins, logins151](std::uint16_t code, FakeDataServer::Link& link) {
    switch (code) {
      case 0:
        if (b.truncateVersion) {
          // Two of the version's four bytes are sent, then the link is closed. The send has to
          // happen here, because the server drops unsent bytes when the script returns false.
          link.put16(std::uint16_t(b.version));
          link.send();
          return false;
        }
        link.put32(b.version);
        link.putBytes(0xEE, b.extraAfterVersion);
        return true;
      case 153: {
        std::string login;
        if (!link.text(login)) return false;
        link.put16(0);
        link.putBytes(0xC1, 16);
        link.put32(0x77);
        return true;
      }
      case 151: {
        std::string login, password;
        std::uint8_t certificate[20];
        // The whole request has to be read even though the login and the certificate are not
        // checked; bytes left over would be taken for the next request code.
        if (!link.text(login) || !link.text(password) || !link.read(certificate, sizeof certificate)) return false;
        logins.push_back(password);
        // The index stops at the last entry: with {5, 0} the first log-in gets 5, the second 0,
        // and a third gets min(2, 1) = 1, which is 0 again. The list must hold at least one
        // status, or size() - 1 wraps around.
        const std::size_t i = std::min(*logins151, b.loginStatuses.size() - 1);
        ++*logins151;
        const std::uint16_t status = b.loginStatuses[i];
        link.put16(status);
        // A refusal is the bare status; the session number and the two 16-byte identities follow a
        // success only.
        if (status == 0) {
          link.put32(0x1234);
          link.putBytes(b.serverUuidFill, 16);
          link.putBytes(b.restoreFill, 16);
        }
        return true;
      }
      default:
        // An unexpected request gets no reply, just a closed link.
        return false;
    }
  };
}

Transport::ConnectionSettings settingsFor(std::uint16_t port) {
  Transport::ConnectionSettings s;
  s.tcpPort = port;
  return s;
}

class Handshake : public ::testing::Test {
protected:
  Handshake() : server(scriptFor(behaviour, passwords)) {}
  void connect(const std::string& password = "pw") {
    logic.connectLogin(settingsFor(server.port()), &identity, "bob", password);
  }

  ScriptedHost host;
  ServerBehaviour behaviour;
  std::vector<std::string> passwords;
  // Declared after the behaviour and the passwords its script refers to, and before the client.
  // The client therefore goes first, and the server's thread is joined while the referred-to
  // members still exist.
  FakeDataServer server;
  AppLogic::MemoryIdentity identity;
  SynchroLogic logic;
};

TEST_F(Handshake, AFirstConnectionGetsACertificateALaterOneOnlyLogsIn) {
  connect();
  EXPECT_TRUE(logic.isConnected());
  EXPECT_FALSE(logic.isOffline());
  EXPECT_EQ(host.status, " Online");
  EXPECT_EQ(server.codes(), (std::vector<std::uint16_t>{0, 153, 151}));
  ASSERT_TRUE(identity.hasClientUuid());
  EXPECT_EQ(identity.clientUuid()[0], 0xC1);
  EXPECT_EQ(identity.certificateId(), 0x77u);
  EXPECT_TRUE(identity.hasServerUuid());

  // The fake server serves one connection at a time.
  logic.disconnect();
  SynchroLogic later;
  later.connectLogin(settingsFor(server.port()), &identity, "bob", "pw");
  EXPECT_TRUE(later.isConnected());
  const auto codes = server.codes();
  // The first three codes belong to the first connection. The identity already holds a
  // certificate, so 153 is missing from the second.
  EXPECT_EQ(std::vector<std::uint16_t>(codes.begin() + 3, codes.end()), (std::vector<std::uint16_t>{0, 151}));
}

// The user may answer the question after the server's time to log in: the
// retry goes on a connection of its own, starting with the version.
TEST_F(Handshake, ARejectedPasswordTriedAgainGoesOnANewConnection) {
  behaviour.loginStatuses = {5, 0};
  host.retryPasswords = {"second"};
  connect("first");
  EXPECT_TRUE(logic.isConnected());
  // The certificate was handed out before the password was refused, so the second connection
  // repeats the version request but not 153.
  EXPECT_EQ(server.codes(), (std::vector<std::uint16_t>{0, 153, 151, 0, 151}));
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(passwords, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(host.passwordAsks, 1);
}

TEST_F(Handshake, TheOwnerSecretGoesOnlyInPlaceOfAnEmptyPassword) {
  Transport::ConnectionSettings s = settingsFor(server.port());
  s.ownerSecret = "0wner";
  logic.connectLogin(s, &identity, "Admin", "");
  EXPECT_TRUE(logic.isConnected());
  logic.disconnect();
  SynchroLogic other;
  other.connectLogin(s, &identity, "bob", "pw");
  other.disconnect();
  SynchroLogic elsewhere;
  elsewhere.connectLogin(settingsFor(server.port()), &identity, "Admin", "");
  // The list shows what reached the server: the secret takes the place of the password Admin left
  // out, bob's own password stands although the settings carry the secret, and settings without a
  // secret send the password as it is.
  EXPECT_EQ(passwords, (std::vector<std::string>{"0wner", "pw", ""}));
}

TEST_F(Handshake, ARejectedPasswordNotTriedAgainIsACancel) {
  behaviour.loginStatuses = {5};
  EXPECT_THROW(connect(), UserAbort);
  EXPECT_FALSE(logic.isConnected());
}

TEST_F(Handshake, AnUnknownAccountLeavesTheClientOfflineWhateverTheNoticeAnswers) {
  for (bool workOffline : {false, true}) {
    // The script's log-in count runs on through both passes, but a list of one status repeats it.
    behaviour.loginStatuses = {4};
    host.chooseWorkOffline = workOffline;
    SynchroLogic one;
    try {
      one.connectLogin(settingsFor(server.port()), &identity, "bob", "pw");
      // Reached only if the log-in went through, as both outcomes the test accepts leave
      // connectLogin by an exception.
      ADD_FAILURE() << "connected";
    } catch (const SynchroLogic::WorkingOffline&) {
      EXPECT_TRUE(workOffline);
    } catch (const UserAbort&) {
      EXPECT_FALSE(workOffline);
    }
    EXPECT_TRUE(one.isOffline());
    EXPECT_FALSE(one.isConnected());
    // Notices pile up over the two passes, so only the latest is looked at.
    EXPECT_EQ(host.notices.back(), 51);
  }
}

TEST_F(Handshake, AnAccountLoggedInElsewhereIsMessage99) {
  behaviour.loginStatuses = {6};
  try {
    connect();
    ADD_FAILURE() << "connected";
  } catch (const SynchroLogic::Error& e) {
    EXPECT_EQ(e.message, 99);
    EXPECT_STREQ(e.what(), "User already logged in from other client");
  }
  EXPECT_FALSE(logic.isConnected());
}

TEST_F(Handshake, OtherLoginStatusesAreMessage53) {
  // Statuses 4, 5 and 6 have outcomes of their own in the tests above; this value stands for the
  // rest.
  behaviour.loginStatuses = {0xFFFF};
  try {
    connect();
    ADD_FAILURE() << "connected";
  } catch (const SynchroLogic::Error& e) {
    EXPECT_EQ(e.message, 53);
  }
}

TEST_F(Handshake, AnotherTransportVersionOffersTheUpdate) {
  behaviour.version = 132;
  EXPECT_THROW(connect(), UserAbort);
  EXPECT_EQ(host.offeredVersions, (std::vector<std::uint32_t>{132}));
  // The client stops after the version reply, so neither a certificate request nor a password goes
  // to a server of another version.
  EXPECT_EQ(server.codes(), (std::vector<std::uint16_t>{0}));
}

TEST_F(Handshake, AnAllZeroRestorePointIsIgnored) {
  host.profile = true;
  behaviour.restoreFill = 0;
  connect();
  EXPECT_TRUE(logic.isConnected());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(logic.restoreMarkPending());
}

TEST_F(Handshake, WithoutAProfileTheRestorePointIsOnlyRemembered) {
  behaviour.restoreFill = 0x33;
  connect();
  EXPECT_TRUE(logic.restoreMarkPending());
  // The 16 bytes are equal, so the expected number is the same in either byte order.
  EXPECT_EQ(logic.restoreUuid().data1, 0x33333333u);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Handshake, AnotherServerDatabaseIsMessage54AndStaysOffline) {
  connect();
  logic.disconnect();
  // The first log-in stored the server identity made of 0x5A. This one differs, as if another
  // database now answered on the same port.
  behaviour.serverUuidFill = 0x6B;
  host.chooseWorkOffline = true;
  SynchroLogic other;
  EXPECT_THROW(other.connectLogin(settingsFor(server.port()), &identity, "bob", "pw"), SynchroLogic::WorkingOffline);
  EXPECT_EQ(host.notices, (std::vector<int>{54}));
  EXPECT_TRUE(other.isOffline());
  EXPECT_FALSE(other.isConnected());
  // The stored identity must survive the refusal; if it were overwritten, the next log-in would
  // accept the other database.
  EXPECT_EQ(identity.serverUuid()[0], 0x5A);
}

TEST_F(Handshake, AnUnreachableServerIsMessage55) {
  host.chooseWorkOffline = true;
  Transport::ConnectionSettings s;
  s.tcpPort = 1;  // nothing listens on a privileged port here
  EXPECT_THROW(logic.connectLogin(s, &identity, "bob", "pw"), SynchroLogic::WorkingOffline);
  EXPECT_EQ(host.notices, (std::vector<int>{55}));
  EXPECT_TRUE(logic.isOffline());
}

TEST_F(Handshake, BrokenRepliesAreProtocolErrorsThatCloseTheLink) {
  struct Case {
    const char* name;
    bool truncate;
    std::size_t extra;
  };
  // The first case closes the link after 2 of the version's 4 bytes. The second sends 4 + 3 = 7
  // bytes, so the reply is longer than the version it should consist of.
  for (const Case& c : {Case{"truncated version", true, 0}, Case{"oversized version", false, 3}}) {
    SCOPED_TRACE(c.name);
    behaviour.truncateVersion = c.truncate;
    behaviour.extraAfterVersion = c.extra;
    SynchroLogic one;
    EXPECT_THROW(one.connectLogin(settingsFor(server.port()), &identity, "bob", "pw"),
                 SyncClientTransactMngr::ProtocolError);
    EXPECT_FALSE(one.isConnected());
  }
}

TEST_F(Handshake, OfflineWhilePaintingRefusesWithoutADialog) {
  connect();
  logic.setOffline();
  EXPECT_EQ(host.status, " Offline");
  logic.setInPaint(true);
  EXPECT_THROW(logic.ensureConnected(), SynchroLogic::WorkingOffline);
  // While painting, the refusal comes from the exception alone. Once painting is over, the same
  // call asks the user first, which the count of 1 below shows.
  EXPECT_EQ(host.needOnlineAsks, 0);
  logic.setInPaint(false);
  EXPECT_THROW(logic.ensureConnected(), SynchroLogic::WorkingOffline);
  EXPECT_EQ(host.needOnlineAsks, 1);
}

// On-line or off-line, the log-out leaves the panel empty: nobody is
// logged in to be either.
TEST_F(Handshake, TheLogOutClearsTheOnlinePanel) {
  // The second pass logs the same client in again, so it also shows that a log-out does not
  // prevent a new connection.
  for (bool offline : {false, true}) {
    connect();
    if (offline) logic.setOffline();
    EXPECT_EQ(host.status, offline ? " Offline" : " Online");
    logic.logout();
    EXPECT_EQ(host.status, "") << offline;
  }
}

TEST_F(Handshake, TheIdleTimerClosesTheLinkAndTheNextRequestReconnects) {
  host.profile = true;
  connect();
  Transport::ServerConnection& c = *logic.connection();
  c.timer().setInterval(1000);
  c.timer().setEnabled(true);
  // Fired by hand, so the test does not wait for the interval of 1000 to run out.
  c.timer().fire();
  EXPECT_FALSE(logic.isConnected());
  // Closing an idle link is not going off-line: the panel stays as it was, and the next request
  // may reconnect without asking.
  EXPECT_EQ(host.status, " Online");
  // The next request logs in again before its first byte goes out.
  c.writeWord(154);
  EXPECT_TRUE(logic.isConnected());
  // The new log-in's replies were read, so the server saw both requests.
  const auto codes = server.codes();
  // Five codes are certain: three from the first connection and two from the new log-in. Whether
  // the 154 has already been recorded is left open, so the count is a lower bound.
  ASSERT_GE(codes.size(), 5u);
  EXPECT_EQ(std::vector<std::uint16_t>(codes.begin() + 3, codes.begin() + 5), (std::vector<std::uint16_t>{0, 151}));
  EXPECT_EQ(server.connections(), 2);
}

TEST(ServerConnection, ARequestOnAClosedLinkWithNoHandlerIsAUserAbort) {
  Transport::ConnectionSettings s;
  s.tcpPort = 1;
  Transport::ServerConnection c(s);
  EXPECT_FALSE(c.isConnected());
  // The connection was never opened, and nothing is set up here to log in for it, so the request
  // cannot reconnect as it does in the test above.
  EXPECT_THROW(c.writeWord(0), UserAbort);
}

}  // namespace

namespace {

// The identities a first connection receives are committed in the option
// database by themselves: a rollback of what else was open keeps them, and
// a reopened database serves the next connection without a new certificate.
TEST_F(Handshake, TheOptionDatabaseKeepsTheIdentitiesItCommitted) {
  SettingsTest::PlatformScope platforms;
  Vexil::Testing::TempDir dir("identityoptions");
  SettingsTest::Store options(dir.path("tolmopt"));
  ASSERT_TRUE(options.open());
  options->setRoot(new (options.get()) AppOptions());
  // The root is committed before the log-in, so the rollback further down cannot take it away
  // along with what was left open.
  options->commit();
  {
    // The identity works on the options of the open database. Its scope ends before the rollback
    // and the reopening, after which the root is fetched anew.
    AppLogic::NetworkOptionsIdentity stored(options.root<AppOptions>()->networkOptions());
    logic.connectLogin(settingsFor(server.port()), &stored, "bob", "pw");
    ASSERT_TRUE(logic.isConnected());
    logic.disconnect();
  }
  // Drops what is not yet committed, so the identities can still be found below only if the log-in
  // committed them itself.
  options->rollback();
  ASSERT_TRUE(options.reopen());
  AppLogic::NetworkOptionsIdentity reopened(options.root<AppOptions>()->networkOptions());
  ASSERT_TRUE(reopened.hasClientUuid());
  EXPECT_EQ(reopened.clientUuid()[0], 0xC1);
  EXPECT_EQ(reopened.certificateId(), 0x77u);
  ASSERT_TRUE(reopened.hasServerUuid());
  // The last of the 16 bytes, which shows that the identity was stored in full.
  EXPECT_EQ(reopened.serverUuid()[15], 0x5A);
  SynchroLogic later;
  later.connectLogin(settingsFor(server.port()), &reopened, "bob", "pw");
  EXPECT_TRUE(later.isConnected());
  const auto codes = server.codes();
  // No 153 follows the version request: the certificate read from the reopened database was
  // enough.
  EXPECT_EQ(std::vector<std::uint16_t>(codes.begin() + 3, codes.end()), (std::vector<std::uint16_t>{0, 151}));
}

}  // namespace

namespace {

class SyncEvents final : public SyncClientTransactMngr::SyncEventHandler {
public:
  void onSyncEvent(std::uint8_t code) override { codes.push_back(code); }
  std::vector<std::uint8_t> codes;
};

// A profile whose synchronisation data recorded the server's restore point
// 0x11..; the server has since been restored and reports 0x22...
class RestoredServer : public Handshake {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    logic.setLogObserver([this](const std::string& line) { log.push_back(line); });
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("main").c_str()), 0x1400000,
                                                       true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->commit();
    // A new profile: the first log-in's restore point is recorded with the
    // storage.
    behaviour.restoreFill = 0x11;
    connect();
    // The storage is attached after the log-in, and this is the moment the restore point 0x11..
    // gets recorded; the next check relies on it.
    logic.setStorage(storage.get());
    ASSERT_EQ(clientRestorePoint().data1, 0x11111111u);
    // Server data fetched since then.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // These two values mark the cached server data, so the tests can tell whether it is still
      // there or has been dropped.
      cache().setTimeStamp(Vexil::Sync::SyncTimeStamp::of(42));
      cache().addSkipTimeStamp(Vexil::Sync::SyncTimeStamp::of(41));
    });
    logic.disconnect();
    // Attached after the block above, so the recorded events are those of the test itself.
    SyncClientTransactMngr::instance().syncEvent().attach(&events);
    // Together with the new restore point below, this makes the next log-in meet a restored
    // server. Both are set after the disconnect, so the first log-in is not affected.
    host.profile = true;
    behaviour.restoreFill = 0x22;
  }
  void TearDown() override {
    logic.logout();
    // The manager works on the storage, so it is shut down before the storage closes.
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->close();
  }
  static Vexil::Platforms::Guid clientRestorePoint() {
    return Vexil::Sync::SyncClientManager::instance().getRestorePointUuid();
  }
  static Vexil::Sync::ClientCache& cache() { return *SyncClientTransactMngr::instance().clientCache(); }
  void expectServerDataDropped() {
    EXPECT_EQ(clientRestorePoint().data1, 0x22222222u);
    // The time stamp is back at its default and the skip list is empty, so neither the 42 nor the
    // 41 from SetUp() is left.
    EXPECT_EQ(cache().timeStamp().value(), Vexil::Sync::SyncTimeStamp::kDefault);
    EXPECT_EQ(cache().skipTimeStampCount(), 0u);
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  Vexil::Testing::TempDir dir{"restoredserver"};
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  std::vector<std::string> log;
  SyncEvents events;
};

// The request that met it ends (its command unwinds with the data it
// holds still there); the cached server data goes from the top of the event
// loop, and nothing reaches the server before.
TEST_F(RestoredServer, AnotherRestorePointIsMessage204AndTheCachedServerDataGoesOnceTheCommandEnded) {
  EXPECT_THROW(logic.ensureConnected(), SynchroLogic::RestoreMet);
  ASSERT_EQ(host.messages, (std::vector<int>{204}));
  EXPECT_EQ(host.texts[0],
            "TOLM:Server database has been restore from a backup copy. All changes done after backup point are lost.");
  // The message has been shown, but the cached data is still in place, as the running command may
  // be using it.
  EXPECT_EQ(cache().timeStamp().value(), 42u);
  // Until the data is dropped, another attempt is refused in the same way, without showing the
  // message a second time.
  EXPECT_THROW(logic.ensureConnected(), SynchroLogic::RestoreMet);
  EXPECT_EQ(host.messages.size(), 1u);

  // Runs the calls the client has left for the top of the event loop; the drop of the cached data
  // is among them.
  host.runCallsAtTop();
  EXPECT_TRUE(logged("Marking new restore UUID."));
  expectServerDataDropped();
  EXPECT_EQ(events.codes,
            (std::vector<std::uint8_t>{Vexil::Sync::EVC_SYNC_RESTORE_DETECTED, Vexil::Sync::EVC_SYNC_BLOCK_END}));
  // The restore is recorded: the next log-in says nothing.
  logic.ensureConnected();
  EXPECT_TRUE(logic.isConnected());
  EXPECT_EQ(host.messages.size(), 1u);
}

// A log-in inside an open transaction (the link came back during it): the
// block is given up, never run again on what the restore drops.
TEST_F(RestoredServer, InsideATransactionTheBlockEndsAndTheDataGoesAfterIt) {
  int attempts = 0;
  EXPECT_THROW(Vexil::Sync::runTransactBlock(vexilDbgGroup,
                                             [&] {
                                               // Counts the runs of the block; a second run would
                                               // mean that the restore was treated as a conflict to
                                               // be tried again.
                                               ++attempts;
                                               logic.ensureConnected();
                                             }),
               SynchroLogic::RestoreMet);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(host.messages, (std::vector<int>{204}));
  // So far only the rollback has been reported. The restore event comes after the queued drop has
  // run, when the transaction is already over.
  EXPECT_EQ(events.codes, (std::vector<std::uint8_t>{Vexil::Sync::EVC_SYNC_AFTER_ROLLBACK}));
  host.runCallsAtTop();
  expectServerDataDropped();
  EXPECT_EQ(events.codes,
            (std::vector<std::uint8_t>{Vexil::Sync::EVC_SYNC_AFTER_ROLLBACK, Vexil::Sync::EVC_SYNC_RESTORE_DETECTED,
                                       Vexil::Sync::EVC_SYNC_BLOCK_END}));
}

}  // namespace

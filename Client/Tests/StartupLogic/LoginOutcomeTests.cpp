// The log-in dialog's decisions on profiles this computer already holds:
// a filled profile logs in locally, a wrong password keeps the dialog, a
// refused account loses only its own profile, an unknown login is offered
// the server and may decline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "../../AppLogic/Tests/Handshake/FakeDataServer.h"
#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "../Support/FilledProfile.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "LoginLogic.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "SynchroLogic.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"

namespace {

using ClientProgram::LoginOutcome;

class LoginOutcomes : public ::testing::Test {
protected:
  void SetUp() override {
    app = ClientTest::appWithoutServer(dir.root());
    ClientTest::fillProfile(*app, "bob", "pw", true);
    ClientTest::fillProfile(*app, "carol", "pw", false);
  }
  void TearDown() override { app.reset(); }

  bool hasProfile(const char* login) { return app->options()->findProfile(login) != nullptr; }

  Vexil::Testing::TempDir dir{"clientlogin"};
  AppLogicTest::ScriptedHost host;
  std::unique_ptr<MdiApp> app;
};

TEST_F(LoginOutcomes, AFilledProfileLogsInLocally) {
  EXPECT_EQ(ClientProgram::logIn(*app, "bob", "pw"), LoginOutcome::Ok);
  EXPECT_TRUE(app->isLoggedIn());
  EXPECT_EQ(app->getUserName(), "bob");
  EXPECT_EQ(app->options()->lastUser(), "bob");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(LoginOutcomes, AWrongPasswordKeepsTheDialogWithTheProfileClosed) {
  for (const char* wrong : {"PW", "", "pw "}) {
    EXPECT_EQ(ClientProgram::logIn(*app, "bob", wrong), LoginOutcome::WrongPassword) << wrong;
    EXPECT_FALSE(app->isLoggedIn());
  }
  EXPECT_EQ(host.messages, (std::vector<int>{14, 14, 14}));
  EXPECT_TRUE(hasProfile("bob"));
}

TEST_F(LoginOutcomes, ARefusedAccountDeletesOnlyItsOwnProfile) {
  const std::string carolFolder = app->folders().profileFolderOf("carol");
  ASSERT_TRUE(std::filesystem::exists(carolFolder));
  EXPECT_EQ(ClientProgram::logIn(*app, "carol", "pw"), LoginOutcome::NotAllowed);
  EXPECT_EQ(host.messages, std::vector<int>{247});
  EXPECT_FALSE(app->isLoggedIn());
  EXPECT_FALSE(hasProfile("carol"));
  EXPECT_FALSE(std::filesystem::exists(carolFolder));
  EXPECT_TRUE(hasProfile("bob"));
  EXPECT_TRUE(std::filesystem::exists(app->folders().profileFolderOf("bob")));
}

TEST_F(LoginOutcomes, AnUnknownLoginIsOfferedTheServerAndMayDecline) {
  host.answers.push_back(AppLogic::Answer::No);
  EXPECT_EQ(ClientProgram::logIn(*app, "dave", "x"), LoginOutcome::Declined);
  EXPECT_EQ(host.messages, std::vector<int>{26});
  EXPECT_FALSE(hasProfile("dave"));
}

// A profile whose first filling from the server was cut off (its session
// ended before the shared data came) holds nothing to work with off-line:
// with the server away, Work Offline at its log-in says so and the dialog
// stays, instead of coming back to the dialog without a word.
TEST_F(LoginOutcomes, WorkOfflineWithNoDataOfTheLoginHereSaysWhy) {
  app->setProfile("erin");
  app->dataStorage()->commit();
  app->closeProfile();
  ASSERT_TRUE(hasProfile("erin"));
  host.answers.push_back(AppLogic::Answer::Yes);  // message 26: connect to the server
  host.chooseWorkOffline = true;                   // it is not there: Work Offline
  EXPECT_EQ(ClientProgram::logIn(*app, "erin", "x"), LoginOutcome::NoLocalData);
  EXPECT_EQ(host.notices, std::vector<int>{55});
  ASSERT_EQ(host.messages, (std::vector<int>{26, -1}));
  EXPECT_NE(host.texts.back().find("\"erin\" never reached this computer"), std::string::npos) << host.texts.back();
  EXPECT_FALSE(app->isLoggedIn());
}

// Overwrites the stack below the caller's frame, where a function that
// returned kept its locals.
[[gnu::noinline]] void overwriteReturnedFrames() {
  char bytes[64 * 1024];
  std::memset(bytes, 0, sizeof bytes);
  asm volatile("" : : "r"(bytes) : "memory");
}

// The connection's identity (client certificate, server id) is read again
// at every reconnect of the session, long after the log-in returned: a
// server restarted while the user works, then a refresh.
TEST_F(LoginOutcomes, AReconnectAfterTheLogInReadsALiveIdentity) {
  AppLogicTest::FakeDataServer server([](std::uint16_t code, AppLogicTest::FakeDataServer::Link& link) {
    if (code != 0) return false;  // the certificate request: the server went away
    link.put32(AppLogic::SynchroLogic::kTransportVersion);
    return true;
  });
  app->options()->networkOptions()->setTcpPort(server.port());
  app->commitOptions();
  ASSERT_EQ(ClientProgram::logIn(*app, "bob", "pw"), LoginOutcome::Ok);
  const std::size_t before = server.codes().size();
  overwriteReturnedFrames();
  EXPECT_ANY_THROW(AppLogic::SynchroLogic::instance().refreshDatabase());
  const std::vector<std::uint16_t> codes = server.codes();
  // The refresh got past the version to the identity's question.
  EXPECT_NE(std::find(codes.begin() + std::ptrdiff_t(before), codes.end(), 153), codes.end());
}

TEST_F(LoginOutcomes, ThePortFollowsThePrivateServerOnlyForALocalHost) {
  NetworkOptions* network = app->options()->networkOptions();
  network->setFirstConnectDone(true);
  network->setTcpHost("planning.example.org");
  network->setTcpPort(2000);
  ClientProgram::storePrivateDataPort(*app, 40001);
  EXPECT_EQ(network->tcpPort(), 2000);
  network->setTcpHost("localhost");
  ClientProgram::storePrivateDataPort(*app, 40001);
  EXPECT_EQ(network->tcpPort(), 40001);
}

}  // namespace

// The log-in dialog's decisions on profiles this computer already holds:
// a filled profile logs in locally, a wrong password keeps the dialog, a
// refused account loses only its own profile, an unknown login is offered
// the server and may decline.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "LoginLogic.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"

namespace {

using ClientProgram::LoginOutcome;

class LoginOutcomes : public ::testing::Test {
protected:
  void SetUp() override {
    initDataModel();
    app = std::make_unique<MdiApp>(dir.root());
    // Nothing listens on the stored server: the refresh after a local log-in fails quietly.
    app->options()->networkOptions()->setTcpHost("127.0.0.1");
    app->options()->networkOptions()->setTcpPort(ClientProgram::findFreePorts().data);
    app->commitOptions();
    fill("bob", "pw", true);
    fill("carol", "pw", false);
  }
  void TearDown() override { app.reset(); }

  // A profile filled as if from a server: the common root with the user's account.
  void fill(const char* login, const char* password, bool canLogIn) {
    app->setProfile(login);
    auto* common = new (app->dataStorage()) CommonRoot();
    app->clientRoot()->setCommon(common);
    auto* accounts = dynamic_cast<Accounts*>(common->accounts());
    Account* account = Account::create(accounts, login);
    account->setPassword(password);
    account->setCanLogIn(canLogIn ? Account::rsYes : Account::rsNo);
    accounts->addAccount(account);
    app->dataStorage()->commit();
    app->loginAccount(login);
    app->logout();
  }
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

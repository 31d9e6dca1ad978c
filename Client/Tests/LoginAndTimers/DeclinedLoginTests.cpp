// A log-in that does not end in a session leaves nobody logged in: the
// password is checked before anything else of the profile is used (a
// wrong one asks nothing else), and the upgrade question (message 131)
// answered Cancel closes the profile again.
#include <gtest/gtest.h>

#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "LoginLogic.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"

namespace {

using ClientProgram::LoginOutcome;

class DeclinedLogin : public ::testing::Test {
protected:
  void SetUp() override {
    initDataModel();
    app = std::make_unique<MdiApp>(dir.root());
    // Nothing listens on the stored server.
    app->options()->networkOptions()->setTcpHost("127.0.0.1");
    app->options()->networkOptions()->setTcpPort(ClientProgram::findFreePorts().data);
    app->commitOptions();
    // bob's profile, filled from a server before; the server's objects
    // were upgraded since, so the next session asks message 131.
    app->setProfile("bob");
    auto* common = new (app->dataStorage()) CommonRoot();
    app->clientRoot()->setCommon(common);
    auto* accounts = dynamic_cast<Accounts*>(common->accounts());
    Account* account = Account::create(accounts, "bob");
    account->setPassword("pw");
    account->setCanLogIn(Account::rsYes);
    accounts->addAccount(account);
    Vexil::Sync::SyncClientGroupMngr::instance().getClientCache()->setObjectsUpgraded(true);
    app->dataStorage()->commit();
    app->loginAccount("bob");
    app->logout();
  }
  void TearDown() override { app.reset(); }

  Vexil::Testing::TempDir dir{"declinedlogin"};
  AppLogicTest::ScriptedHost host;
  std::unique_ptr<MdiApp> app;
};

TEST_F(DeclinedLogin, CancelAtTheUpgradeQuestionLeavesNobodyLoggedIn) {
  host.answers.push_back(AppLogic::Answer::Cancel);
  EXPECT_THROW(ClientProgram::logIn(*app, "bob", "pw"), UserAbort);
  EXPECT_EQ(host.messages, std::vector<int>{131});
  EXPECT_FALSE(app->isLoggedIn());
  EXPECT_EQ(app->currentAccount(), nullptr);
  EXPECT_EQ(app->dataStorage(), nullptr);
  EXPECT_EQ(host.status, "") << "nobody is on-line";
}

TEST_F(DeclinedLogin, AWrongPasswordIsToldBeforeAnythingElseIsAsked) {
  EXPECT_EQ(ClientProgram::logIn(*app, "bob", "PW"), LoginOutcome::WrongPassword);
  EXPECT_EQ(host.messages, std::vector<int>{14});
  EXPECT_FALSE(app->isLoggedIn());
}

}  // namespace

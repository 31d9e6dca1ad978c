// A log-in that does not end in a session leaves nobody logged in: the
// password is checked before anything else of the profile is used (a
// wrong one asks nothing else), and the upgrade question (message 131)
// answered Cancel closes the profile again.
#include <gtest/gtest.h>

#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "FilledProfile.h"
#include "LoginLogic.h"
#include "Tests/Support/TempDir.h"
#include "_SyncAbort.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"

namespace {

using ClientProgram::LoginOutcome;

class DeclinedLogin : public ::testing::Test {
protected:
  void SetUp() override {
    app = ClientTest::appWithoutServer(dir.root());
    // Filled from a server before; the server's objects were upgraded
    // since, so the next session asks message 131.
    ClientTest::fillProfile(*app, "bob", "pw", true, [] {
      Vexil::Sync::SyncClientGroupMngr::instance().getClientCache()->setObjectsUpgraded(true);
    });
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

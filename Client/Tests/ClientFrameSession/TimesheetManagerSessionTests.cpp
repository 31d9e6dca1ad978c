// The timesheet managers belong to the open profile: a log-out closes them,
// so after the next log-in no manager of the closed profile's accounts (its
// objects unmapped) is handed out again.
#include <gtest/gtest.h>

#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "../Support/FilledProfile.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "LoginLogic.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "Tests/Support/TempDir.h"
#include "TimesheetAccessManager.h"
#include "_OdbStorage.h"

namespace {

using Manager = AppLogic::TimesheetAccessManager;

class TimesheetManagerSession : public ::testing::Test {
protected:
  void SetUp() override {
    app = ClientTest::appWithoutServer(dir.root());
    ClientTest::fillProfile(*app, "bob", "pw", true);
  }
  void TearDown() override { app.reset(); }

  Account* logIn() {
    EXPECT_EQ(ClientProgram::logIn(*app, "bob", "pw"), ClientProgram::LoginOutcome::Ok);
    return app->currentAccount();
  }

  Vexil::Testing::TempDir dir{"clientframesession"};
  AppLogicTest::ScriptedHost host;
  std::unique_ptr<MdiApp> app;
};

TEST_F(TimesheetManagerSession, ALogOutClosesTheManagersAndTheNextLogInGetsNewOnes) {
  Account* first = logIn();
  ASSERT_NE(first, nullptr);
  // Held over the log-out, as a view closing late would hold it.
  Manager* before = Manager::get(first);
  ASSERT_EQ(before->refCount(), 1);
  EXPECT_GE(before->recordCount(), 0u);
  app->logout();

  Account* second = logIn();
  ASSERT_NE(second, nullptr);
  Manager* after = Manager::get(second);
  EXPECT_EQ(after->refCount(), 1) << "a manager of the closed profile was handed out";
  EXPECT_EQ(after->account(), second);
  // Reading through it reads the open profile's blob.
  EXPECT_EQ(after->recordCount(), 0u);
  Manager::release(after);
  app->logout();
}

}  // namespace

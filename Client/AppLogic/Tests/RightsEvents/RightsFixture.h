// A profile storage with the real model classes, a logged-in account and a
// scripted client frame, for the access-right and event-answer tests.
#pragma once

#include "../Support/ScriptedHost.h"
#include "AccessRights.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "ProjectFiling.h"
#include "OperationController.h"
#include "Tests/Support/TaskTestSupport.h"

namespace AppLogicTest {

class RightsFixture : public TaskTest::TaskStoreTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    open();
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    alice = account("alice");
    bob = account("bob");
    logIn(alice->getId());
    AppLogic::AccessRights::instance().setAccount(alice);
    frame.account = alice;
  }
  void TearDown() override {
    AppLogic::OperationController::instance().setStorage(nullptr);
    AppLogic::AccessRights::instance().setAccount(nullptr);
    TaskStoreTest::TearDown();
    ProjectFilingHooks::install(nullptr);
  }
  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  Account* account(const char* userId) {
    Account* a = Account::create(directory(), userId);
    EXPECT_TRUE(directory()->addAccount(a));
    return a;
  }
  AppLogic::AccessRights& rights() { return AppLogic::AccessRights::instance(); }

  ScriptedHost frame;
  Account* alice = nullptr;
  Account* bob = nullptr;
};

}  // namespace AppLogicTest

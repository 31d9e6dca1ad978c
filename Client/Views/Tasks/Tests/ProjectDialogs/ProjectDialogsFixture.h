// A profile storage as the client opens it (a client database root over a
// common root with real accounts, the transaction manager without a
// server), two task and two document state models, a group, and the
// logged-in account alice. Forms run offscreen; questions are scripted.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "AccessRights.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "OperationController.h"
#include "ProjectModel.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/Application.h"
#include "Ui/ScriptedPrompts.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace ProjectDialogsTest {

// Builds a fresh store for each test and takes it down again in reverse dependency. SetUp opens
// the storage, gives it its roots, starts the transaction manager and then fills in accounts,
// models, the group and a project within one transaction block. Tests change stored data through
// inBlock and reach a modal form through whenShown, whose zero timer fires once the form's event
// loop runs. For that reason whenShown is called before the call that opens the form.
class ProjectDialogsFixture : public TaskTest::TaskStoreTest {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    // The root and its common part must be in place before build runs, since build reaches
    // accounts and state models through common().
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    AppLogic::OperationController::instance().setStorage(storage.get());
    inBlock([&] { build(); });
    // Alice is created by build, so the access rights can be given their account only after that
    // block.
    AppLogic::AccessRights::instance().setAccount(alice);
  }
  void TearDown() override {
    // The account is an object in the storage, so the references to it are dropped first and the
    // base class is torn down last.
    AppLogic::AccessRights::instance().setAccount(nullptr);
    AppLogic::AccessRights::instance().clearCache();
    AppLogic::OperationController::instance().setStorage(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    TaskStoreTest::TearDown();
  }
  void build() {
    alice = person("alice", "Alice Archer");
    bob = person("bob", "Bob Baker");
    logIn(alice->getId());
    // Each list starts with its "Standard" model.
    taskModels[0] = common()->taskStateModels()->at(0);
    docModels[0] = common()->docStateModels()->at(0);
    // The second model of each list carries the list's group id and lands at index 1, which is the
    // index the dialog tests choose.
    taskModels[1] = new (storage.get()) TaskStateModel(common()->taskStateModels()->groupId(), "Engineering", false);
    docModels[1] = new (storage.get()) DocStateModel(common()->docStateModels()->groupId(), "Reviewed", false);
    common()->taskStateModels()->append(taskModels[1], false);
    common()->docStateModels()->append(docModels[1], false);
    team = new (storage.get()) AccountGroup(directory(), "Team");
    directory()->addGroup(team);
    p = project("Apollo");
  }

  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("ProjectDialogsFixture.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }
  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  // Call it inside a transaction block, as it adds to the stored directory. A refused user id is
  // reported as a test failure, but the account is still returned.
  Account* person(const char* userId, const char* fullName) {
    Account* a = Account::create(directory(), userId);
    EXPECT_TRUE(directory()->addAccount(a));
    a->setFullName(fullName);
    return a;
  }

  // Runs `body` once the modal form is up.
  static void whenShown(QObject* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }
  static void picture(QWidget* widget, const char* name) {
#ifdef TOLM_TEST_OUTPUT_DIR
    // Pictures are written only when the build defines an output directory. Otherwise the call
    // does nothing.
    EXPECT_TRUE(widget->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/" + name)) << name;
#else
    (void)widget, (void)name;
#endif
  }

  ClientDatabaseRoot* root = nullptr;
  Account* alice = nullptr;
  Account* bob = nullptr;
  AccountGroup* team = nullptr;
  TaskStateModel* taskModels[2] = {};
  DocStateModel* docModels[2] = {};
  Project* p = nullptr;
  // Takes effect in a test that installs it with Ui::ScopedPrompts; answers are queued before the
  // questions come up.
  Ui::ScriptedPrompts prompts;
};

}  // namespace ProjectDialogsTest

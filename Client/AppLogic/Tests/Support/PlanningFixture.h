// A profile storage with the real model classes, opened the way the client
// opens it (client manager, storage, transaction manager) but without a
// server: every object is local, so client transaction blocks commit and
// roll back in the storage alone. A scripted frame answers the dialogs.
#pragma once

#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "DataModelInit.h"
#include "OperationController.h"
#include "Tests/Support/TaskTestSupport.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace AppLogicTest {

class PlanningFixture : public TaskTest::TaskStoreTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    PeopleModel::install(&people);
    installProjectTaskModel();
    TimesheetAccess::install(&timesheet);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000, true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    me = account("alice");
    logIn(me->getId());
    frame.account = nullptr;
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    AppLogic::OperationController::instance().setStorage(storage.get());
  }
  void TearDown() override {
    AppLogic::OperationController::instance().setStorage(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    TaskStoreTest::TearDown();
  }
public:
  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("PlanningFixture.h", 0);
    return g;
  }

protected:
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }
  ScriptedHost frame;
};

}  // namespace AppLogicTest

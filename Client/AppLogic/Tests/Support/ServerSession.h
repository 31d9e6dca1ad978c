// A logic test against the real server: the server on a temporary data
// folder and free loopback ports, the client frame (dialogs from a script,
// the project folder the test chose), the model's host (the account, root
// and storage in use), a retry wait that goes on at once, and one profile
// at a time.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "ConnectionIdentity.h"
#include "DataModelInit.h"
#include "DbRoot.h"
#include "ModelHost.h"
#include "Process/ServerProcess.h"
#include "ScriptedHost.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncSleeper.h"

namespace AppLogicTest {

// Retries of a lost transaction go on at once.
class NoWait final : public Vexil::Sync::SyncSleeper {
public:
  void sleepMs(std::uint32_t) override {}
};

class ServerSessionHost : public ScriptedHost {
public:
  DatabaseRoot* databaseRoot() const override { return root; }
  Vexil::Sync::SyncObject* chooseProjectFolder(Project*) override { return folder; }
  void removeLocalProject(Project* project) override { removedLocal.push_back(project); }
  DatabaseRoot* root = nullptr;
  Vexil::Sync::SyncObject* folder = nullptr;
  std::vector<Project*> removedLocal;
};

class ModelAccount : public ModelHost {
public:
  std::uint32_t currentAccountId() const override {
    return Vexil::Sync::SyncClientManager::instance().currentAccountId();
  }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return storage; }
  Vexil::Odb::OdbObject* root = nullptr;
  Vexil::Odb::OdbStorage* storage = nullptr;
};

class ServerSession : public ::testing::Test {
protected:
  explicit ServerSession(const char* profilesName) : profiles(profilesName) {}
  void SetUp() override {
    ASSERT_TRUE(profiles.ok());
    initDataModel();
    ModelHost::install(&model);
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    settings.tcpPort = folder.dataPort();
    Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(&noWait);
  }
  void TearDown() override {
    closeProfile();
    Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(nullptr);
    ModelHost::install(nullptr);
    server.signal(SIGTERM);
    server.waitExit();
  }
  // A new profile storage (of the first mapping `size`) with an empty
  // database root.
  void openProfile(const std::string& name, std::uint32_t size = 0x1400000) {
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(profiles.path(name).c_str()), size,
                                                       true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    storage->commit();
    host.root = root;
    model.root = root;
    model.storage = storage.get();
  }
  // Logged out, the profile closed.
  void closeProfile() {
    AppLogic::AccessRights::instance().setAccount(nullptr);
    logic.logout();
    if (!storage) return;
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->close();
    storage.reset();
  }

  Vexil::Testing::TempDir profiles;
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ServerSessionHost host;
  ModelAccount model;
  NoWait noWait;
  Transport::ConnectionSettings settings;
  AppLogic::SynchroLogic logic;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
};

}  // namespace AppLogicTest

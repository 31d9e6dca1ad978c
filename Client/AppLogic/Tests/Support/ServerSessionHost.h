// What a logic test against the real server stands in for: the client
// frame (dialogs from a script, the project folder the test chose), the
// model's host (the account, root and storage in use) and a retry wait
// that goes on at once.
#pragma once

#include <vector>

#include "DbRoot.h"
#include "ModelHost.h"
#include "ScriptedHost.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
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

}  // namespace AppLogicTest

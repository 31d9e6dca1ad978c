// Between two runs of the client: opens a user's profile database as the
// client does (no server, every change a client transaction) to add a local
// project and a saved desktop naming it, or to read back what a run left.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "OperationController.h"
#include "DesktopLayouts.h"
#include "ModelHost.h"
#include "ProfileFolders.h"
#include "ProfileOptions.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncObject.h"
#include "_SyncTransactBlock.h"

namespace ClientTest {

// The user's account, as the client's session names it to the model.
class SeedHost final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::uint32_t account = 0;
};

inline Vexil::Debug::DbgGroupRegister& seedGroup() {
  static Vexil::Debug::DbgGroupRegister group("ProfileSeed.h", 0);
  return group;
}

// Runs `body` inside one client transaction on the user's profile and
// commits; false when the profile cannot be opened.
inline bool editProfile(const std::string& home, const std::string& user,
                        const std::function<void(ClientDatabaseRoot&)>& body) {
  initDataModel();
  const ProfileFolders folders(home);
  Vexil::Odb::OdbStorage storage(Vexil::String::String(folders.databasePathOf(user).c_str()), 20000000, true, 8);
  Vexil::Sync::SyncClientManager::instance().init(&storage);
  bool done = false;
  if (storage.open()) {
    auto* root = dynamic_cast<ClientDatabaseRoot*>(storage.getRoot());
    auto* accounts = root && root->common() ? dynamic_cast<Accounts*>(root->common()->accounts()) : nullptr;
    if (Account* account = accounts ? accounts->findAccountByLogin(user.c_str()) : nullptr) {
      // Logged in as the user: the operation controller checks local objects out.
      SeedHost host;
      host.account = account->getId();
      ModelHost::install(&host);
      Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(host.account);
      Vexil::Sync::SyncClientTransactMngr::instance().init(&storage, nullptr);
      AppLogic::OperationController::instance().setStorage(&storage);
      Vexil::Sync::runTransactBlock(seedGroup(), [&] { body(*root); });
      AppLogic::OperationController::instance().setStorage(nullptr);
      Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
      Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
      ModelHost::install(nullptr);
      done = true;
    }
    storage.commit();
    storage.close();
  }
  Vexil::Sync::SyncClientManager::instance().shutdown();
  return done;
}

// A new project kept only in this profile, as the client's new-project
// command makes it.
inline Project* addLocalProject(ClientDatabaseRoot& root, const char* name) {
  Vexil::Odb::OdbStorage* storage = root.storage();
  const std::uint32_t group = (new (storage) Vexil::Sync::SyncGroupId())->getId();
  auto* project = new (storage) Project(group);
  project->setName(name);
  root.localProjectList()->addProject(project);
  return project;
}

// The saved desktop: one project window, maximised, the tree beside the
// chart with the project's top row expanded and no log panel.
inline void saveProjectWindow(ClientDatabaseRoot& root, Project* project) {
  Vexil::Odb::OdbStorage* storage = root.storage();
  auto* entry = new (storage) ProjectFormDisplayOptions(FormBounds{2, 0, 0, 500, 800}, project->getId());
  auto* view = new (storage) ProjectFormView(ProjectFormView::kLastClosedState);
  view->setPanelFlags(ProjectFormView::kGanttShown | ProjectFormView::kTreeShown);
  view->setTreeWidth(220);
  view->setZoomLevel(4);  // weeks over days
  view->grid()->expandedRows().append(project->taskTreeRoot()->getId());
  entry->views().append(view);
  ProfileDesktop* desktop = root.profileDesktop();
  desktop->savedForms().clear();
  desktop->savedForms().append(entry);
}

}  // namespace ClientTest

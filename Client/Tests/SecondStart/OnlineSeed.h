// Between two runs of the client, for what only the server can give: the
// private server is started on the client's folder and the user's profile
// logs in to it with the installation's own identity, so that `body` runs in
// a client transaction that the server takes (objects of the server's
// groups, such as an account's to-do list, can only change that way).
//
// Needs TOLMSRV9X_PATH and the server process helper of the server's tests.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "ConnectionIdentity.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "ModelHost.h"
#include "OperationController.h"
#include "Platform/_ini.h"
#include "ProfileFolders.h"
#include "ServerProcess.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncTransactBlock.h"

namespace ClientTest {

namespace OnlineSeedDetail {

// Nobody sits at the seeding session: every question is answered Yes.
class Host final : public AppLogic::AppHost {
public:
  AppLogic::Answer message(int, const std::string&, AppLogic::BoxKind, unsigned) override {
    return AppLogic::Answer::Yes;
  }
  bool profileOpen() const override { return root != nullptr; }
  DatabaseRoot* databaseRoot() const override { return root; }
  Account* currentAccount() const override { return account; }
  ClientDatabaseRoot* root = nullptr;
  Account* account = nullptr;
};

class Model final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account ? account->getId() : 0; }
  std::string userName() const override { return user; }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return root ? root->storage() : nullptr; }
  ClientDatabaseRoot* root = nullptr;
  Account* account = nullptr;
  std::string user;
};

inline Vexil::Debug::DbgGroupRegister& group() {
  static Vexil::Debug::DbgGroupRegister g("OnlineSeed.h", 0);
  return g;
}

inline std::string privateServerSetting(const std::string& home, const char* section, const char* key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  if (ini.load((home + "/Server/TolsSrv.ini").c_str())) ini.read(section, key, value);
  return value;
}

inline std::uint16_t dataPortOf(const std::string& home) {
  return std::uint16_t(std::stoul("0" + privateServerSetting(home, "TCP Server Service", "Listen Port")));
}

}  // namespace OnlineSeedDetail

// Runs body(root, account) in one client transaction of the user logged in
// to the private server, then checks in what `checkins` names (filled by
// the body). Empty when it worked, else what failed.
inline std::string editProfileOnline(
    const std::string& home, const std::string& user,
    const std::function<void(ClientDatabaseRoot&, Account&, std::vector<Vexil::Sync::SyncObject*>&)>& body) {
  using namespace OnlineSeedDetail;
  const std::uint16_t port = dataPortOf(home);
  if (port == 0) return "no data port in the private server's ini";
  ServerTest::ServerProcess server;
  if (!server.start({"--data-dir", home + "/Server"}) || !server.waitReady())
    return "the private server did not start: " + server.stderrText();
  initDataModel();
  std::string failure;
  Vexil::Odb::OdbStorage options(Vexil::String::String((home + "/tolmopt").c_str()), 5000000, true, 8);
  Vexil::Odb::OdbStorage profile(Vexil::String::String(ProfileFolders(home).databasePathOf(user).c_str()), 40000000,
                                 true, 8);
  Vexil::Sync::SyncClientManager::instance().init(&profile);
  auto* appOptions = options.open() ? dynamic_cast<AppOptions*>(options.getRoot()) : nullptr;
  if (!appOptions) failure = "the option database did not open";
  else if (!profile.open()) failure = "the profile did not open";
  Host host;
  Model model;
  model.user = user;
  AppLogic::SynchroLogic& logic = AppLogic::SynchroLogic::instance();
  if (failure.empty()) {
    host.root = model.root = dynamic_cast<ClientDatabaseRoot*>(profile.getRoot());
    auto* accounts = host.root ? dynamic_cast<Accounts*>(host.root->common()->accounts()) : nullptr;
    host.account = model.account = accounts ? accounts->findAccountByLogin(user.c_str()) : nullptr;
    if (!host.account) failure = "no " + user + " in the profile";
  }
  if (failure.empty()) {
    AppLogic::AppHost::install(&host);
    ModelHost::install(&model);
    AppLogic::NetworkOptionsIdentity identity(appOptions->networkOptions());
    Transport::ConnectionSettings settings;
    settings.tcpHost = "127.0.0.1";
    settings.tcpPort = port;
    // An empty password counts from this machine only with the secret the
    // client's last start gave its private server.
    settings.ownerSecret = privateServerSetting(home, "General", "Owner Secret");
    try {
      logic.offlineInit(&profile, settings, &identity, user, "");
      logic.connect();
      Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(host.account->getId());
      AppLogic::AccessRights::instance().setAccount(host.account);
      AppLogic::OperationController::instance().setStorage(&profile);
      std::vector<Vexil::Sync::SyncObject*> checkins;
      Vexil::Sync::runTransactBlock(group(), [&] {
        checkins.clear();
        body(*host.root, *host.account, checkins);
      });
      for (Vexil::Sync::SyncObject* object : checkins) logic.checkin(object, false, false);
    } catch (const std::exception& e) {
      failure = std::string("seeding failed: ") + e.what();
    }
    AppLogic::OperationController::instance().setStorage(nullptr);
    AppLogic::AccessRights::instance().setAccount(nullptr);
    logic.logout();
    ModelHost::install(nullptr);
    AppLogic::AppHost::install(nullptr);
  }
  Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
  if (profile.isOpen()) {
    profile.commit();
    profile.close();
  }
  Vexil::Sync::SyncClientManager::instance().shutdown();
  if (options.isOpen()) {
    options.commit();
    options.close();
  }
  server.signal(SIGTERM);
  if (!server.waitExit()) failure += " (the server did not stop)";
  if (!failure.empty()) failure += "\n" + server.stderrText();
  return failure;
}

// A project on the server, filed in the organisation root's folder, with a
// task for each name (a working day each from `start`, in progress, so its
// to-do is listed) and, on each task, a to-do of the account, which becomes
// a to-do list user. The tasks go into `checkins`.
inline void addServerProjectWithTodos(ClientDatabaseRoot& root, Account& account, const char* name,
                                      const std::vector<std::string>& tasks, const Vexil::DateTime::GDateTime& start,
                                      std::vector<Vexil::Sync::SyncObject*>& checkins) {
  Vexil::Odb::OdbStorage* storage = root.storage();
  auto* org = dynamic_cast<OrgStructNode*>(root.common()->orgStructRoot());
  ASSERT_NE(org, nullptr);
  ProjectFolder* folder = org->getProjectFolder();
  auto* project = new (storage) Project(folder->groupId());
  project->setName(name);
  folder->addProject(project);
  project->setOnServer();
  project->options()->setAccessRight(account.getId(), 2);
  account.setTodoListUser(Account::rsYes);
  constexpr std::uint8_t kInProgress = 2;  // of the standard task states
  Vexil::DateTime::GDateTime day = start;
  for (const std::string& taskName : tasks) {
    auto* task = new (storage) TaskTreeNode();
    project->taskTreeRoot()->addSubNode(task);
    task->setName(taskName.c_str());
    task->setPlannedDates(day, day + Vexil::DateTime::GTimeDuration::hours(8));
    TaskTreeNodeExtra* extra = task->getExtra();
    extra->beginModify();
    extra->setUpgradedState(kInProgress, day, {});
    extra->markModified();
    account.addTodo(new (storage) TodoElem(&account, task, 0, &account));
    checkins.push_back(task);
    day = day + Vexil::DateTime::GTimeDuration::days(1);
  }
}

}  // namespace ClientTest

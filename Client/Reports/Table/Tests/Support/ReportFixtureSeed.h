// The report fixture on a client's data folder, for the end-to-end tests of
// the real client: after its first start, the private server is started on
// its folder, Admin's profile logs in to it with the installation's own
// identity, and the fixture is built and booked in client transactions that
// the server takes, then checked in. The server and the profile so hold the
// same objects, and a later log-in of the client keeps them.
//
// Needs TOLMSRV9X_PATH and the server process helper of the server's tests.
#pragma once

#include <csignal>
#include <sstream>
#include <string>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "ConnectionIdentity.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "ModelHost.h"
#include "OperationController.h"
#include "Platform/_ini.h"
#include "ProfileFolders.h"
#include "ReportFixture.h"
#include "ServerProcess.h"
#include "SynchroLogic.h"
#include "TimesheetAccessManager.h"
#include "TimesheetModelAccess.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace ReportTest {

namespace SeedDetail {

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
  std::string userName() const override { return "Admin"; }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return root ? root->storage() : nullptr; }
  ClientDatabaseRoot* root = nullptr;
  Account* account = nullptr;
};

inline Vexil::Debug::DbgGroupRegister& group() {
  static Vexil::Debug::DbgGroupRegister g("ReportFixtureSeed.h", 0);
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

// The server log's lines that say why it refused or failed something.
inline std::string refusalsIn(const std::string& log) {
  std::string lines, line;
  std::istringstream in(ServerTest::readFile(log));
  while (std::getline(in, line))
    if (line.find("refused") != std::string::npos || line.find("rror") != std::string::npos) lines += line + "\n";
  return lines;
}

}  // namespace SeedDetail

// Empty when the fixture is in place, else what failed.
inline std::string seedReportFixture(const std::string& home) {
  using namespace SeedDetail;
  const std::uint16_t port = dataPortOf(home);
  if (port == 0) return "no data port in the private server's ini";
  ServerTest::ServerProcess server;
  if (!server.start({"--data-dir", home + "/Server"}) || !server.waitReady())
    return "the private server did not start: " + server.stderrText();
  initDataModel();
  std::string failure;
  Vexil::Odb::OdbStorage options(Vexil::String::String((home + "/tolmopt").c_str()), 5000000, true, 8);
  Vexil::Odb::OdbStorage profile(
      Vexil::String::String(ProfileFolders(home).databasePathOf("Admin").c_str()), 40000000, true, 8);
  Vexil::Sync::SyncClientManager::instance().init(&profile);
  auto* appOptions = options.open() ? dynamic_cast<AppOptions*>(options.getRoot()) : nullptr;
  if (!appOptions) failure = "the option database did not open";
  else if (!profile.open()) failure = "Admin's profile did not open";
  Host host;
  Model model;
  AppLogic::TimesheetModelAccess timesheet;
  AppLogic::SynchroLogic& logic = AppLogic::SynchroLogic::instance();
  if (failure.empty()) {
    host.root = model.root = dynamic_cast<ClientDatabaseRoot*>(profile.getRoot());
    auto* accounts = host.root ? dynamic_cast<Accounts*>(host.root->common()->accounts()) : nullptr;
    host.account = model.account = accounts ? accounts->findAccountByLogin("Admin") : nullptr;
    if (!host.account) failure = "no Admin in the profile";
  }
  if (failure.empty()) {
    AppLogic::AppHost::install(&host);
    ModelHost::install(&model);
    TimesheetAccess::install(&timesheet);
    AppLogic::NetworkOptionsIdentity identity(appOptions->networkOptions());
    Transport::ConnectionSettings settings;
    settings.tcpHost = "127.0.0.1";
    settings.tcpPort = port;
    // Admin's empty password counts from this machine only with the secret
    // the client's last start gave its private server.
    settings.ownerSecret = privateServerSetting(home, "General", "Owner Secret");
    try {
      logic.offlineInit(&profile, settings, &identity, "Admin", "");
      logic.connect();
      Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(host.account->getId());
      AppLogic::AccessRights::instance().setAccount(host.account);
      AppLogic::OperationController::instance().setStorage(&profile);
      ReportFixture::Fixture f;
      Vexil::Sync::runTransactBlock(group(), [&] { f = ReportFixture::build(*host.root, *host.account); });
      Vexil::Sync::runTransactBlock(group(), [&] { ReportFixture::bookTimesheetValues(f); });
      // What Admin made stays checked out until it is checked in.
      for (TaskTreeNode* task : f.tasks()) logic.checkin(task, false, false);
      for (TaskDocument* document : {f.drawing, f.minutes}) logic.checkin(document, false, false);
    } catch (const std::exception& e) {
      failure = std::string("seeding failed: ") + e.what();
    }
    AppLogic::TimesheetAccessManager::closeAll();
    AppLogic::OperationController::instance().setStorage(nullptr);
    AppLogic::AccessRights::instance().setAccount(nullptr);
    logic.logout();
    TimesheetAccess::install(nullptr);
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
  if (!failure.empty()) failure += "\n" + server.stderrText() + refusalsIn(home + "/Server/tolmsrv9x.log");
  return failure;
}

}  // namespace ReportTest

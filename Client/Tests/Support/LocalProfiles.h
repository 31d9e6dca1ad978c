// The application object of the log-in tests: a private data folder whose
// stored server is a port nobody listens on (a refresh after a local log-in
// fails quietly), and profiles filled as if from a server.
#pragma once

#include <memory>
#include <string>

#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "_OdbStorage.h"

namespace ClientTest {

inline std::unique_ptr<MdiApp> appWithUnreachableServer(const std::string& dataFolder) {
  initDataModel();
  auto app = std::make_unique<MdiApp>(dataFolder);
  app->options()->networkOptions()->setTcpHost("127.0.0.1");
  app->options()->networkOptions()->setTcpPort(ClientProgram::findFreePorts().data);
  app->commitOptions();
  return app;
}

// The profile holds the common root with the user's account, as a first
// log-in from the server leaves it; closed again.
inline void fillProfile(MdiApp& app, const char* login, const char* password, bool canLogIn = true) {
  app.setProfile(login);
  auto* common = new (app.dataStorage()) CommonRoot();
  app.clientRoot()->setCommon(common);
  auto* accounts = dynamic_cast<Accounts*>(common->accounts());
  Account* account = Account::create(accounts, login);
  account->setPassword(password);
  account->setCanLogIn(canLogIn ? Account::rsYes : Account::rsNo);
  accounts->addAccount(account);
  app.dataStorage()->commit();
  app.loginAccount(login);
  app.logout();
}

}  // namespace ClientTest

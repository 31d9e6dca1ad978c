// The application object of a log-in test: a data folder whose stored
// server is a free loopback port nobody listens on (a refresh after a local
// log-in fails quietly), and profiles filled as if from a server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "_OdbStorage.h"

namespace ClientTest {

inline std::unique_ptr<MdiApp> appWithoutServer(const std::string& folder) {
  initDataModel();
  auto app = std::make_unique<MdiApp>(folder);
  app->options()->networkOptions()->setTcpHost("127.0.0.1");
  app->options()->networkOptions()->setTcpPort(ClientProgram::findFreePorts().data);
  app->commitOptions();
  return app;
}

// The login's profile holding the common root with its account, as a first
// log-in leaves it; `more` adds to the profile before it is stored. The
// profile is closed again.
inline void fillProfile(MdiApp& app, const char* login, const char* password, bool canLogIn,
                        const std::function<void()>& more = {}) {
  app.setProfile(login);
  auto* common = new (app.dataStorage()) CommonRoot();
  app.clientRoot()->setCommon(common);
  auto* accounts = dynamic_cast<Accounts*>(common->accounts());
  Account* account = Account::create(accounts, login);
  account->setPassword(password);
  account->setCanLogIn(canLogIn ? Account::rsYes : Account::rsNo);
  accounts->addAccount(account);
  if (more) more();
  app.dataStorage()->commit();
  app.loginAccount(login);
  app.logout();
}

}  // namespace ClientTest

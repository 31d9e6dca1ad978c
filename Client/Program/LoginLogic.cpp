#include "LoginLogic.h"

#include "AppHost.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "ConnectionIdentity.h"
#include "DamagedProfile.h"
#include "DbAccounts.h"
#include "LoopbackPorts.h"
#include "MdiApp.h"
#include "OwnerSecret.h"
#include "Messages.h"
#include "SynchroLogic.h"
#include "_OdbException.h"
#include "_OdbStorage.h"
#include "_OdbStorageDamagedError.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace ClientProgram {

namespace {

using AppLogic::AppHost;
using AppLogic::SynchroLogic;

AppLogic::Answer box(int number, AppLogic::BoxKind kind, unsigned buttons) {
  return AppHost::current().message(number, Texts::msg(number), kind, buttons);
}

// Refused accounts lose their profile on this computer.
LoginOutcome refuse(MdiApp& app, const std::string& user) {
  box(247, AppLogic::BoxKind::Warning, AppLogic::btOk);
  app.logout();
  app.closeProfile();
  app.deleteProfile(user);
  app.log("Login: \"%s\" may not log in; the profile was deleted.", user.c_str());
  return LoginOutcome::NotAllowed;
}

// Every way out of a failed log-in leaves no profile open (and the
// synchronisation layer bound to none): whatever leaves `body` after the
// profile opened closes it again.
template <class Body>
LoginOutcome withProfileClosedOnFailure(MdiApp& app, Body&& body) {
  try {
    return body();
  } catch (...) {
    app.log("Login: the log-in failed; the profile is closed.");
    app.logout();
    app.closeProfile();
    throw;
  }
}

// A new profile filled from the server.
LoginOutcome connectNewProfile(MdiApp& app, const std::string& user, const std::string& password) {
  NetworkOptions* network = app.options()->networkOptions();
  SynchroLogic& logic = SynchroLogic::instance();
  try {
    logic.connectLogin(withOwnerSecret(AppLogic::connectionSettingsOf(*network)), &app.connectionIdentity(), user,
                       password);
  } catch (...) {
    // Nobody logged in: the connection of the failed attempt is not kept.
    logic.logout();
    throw;
  }
  app.setProfile(user);
  return withProfileClosedOnFailure(app, [&] {
    logic.setStorage(app.dataStorage());
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      logic.getInitialDatabase(app.dataStorage());
      app.loginAccount(user);
    });
    Account* account = app.currentAccount();
    if (account && account->canLogIn()) return LoginOutcome::Ok;
    return refuse(app, user);
  });
}

// Why the open profile is not the member's: its stored account names
// nothing in it, or another member (another profile's files, or another
// data folder's, put in its place). Empty when it is the member's.
std::string notTheMembersProfile(MdiApp& app, const std::string& user) {
  auto* stored = dynamic_cast<Account*>(app.dataStorage()->findObject(app.profile()->accountId()));
  auto* common = app.clientRoot() ? app.clientRoot()->common() : nullptr;
  auto* accounts = common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
  if (stored && accounts && accounts->findAccountByLogin(user.c_str()) == stored) return {};
  const std::string whose = "The profile of \"" + user + "\" in " + app.folders().profileFolderOf(user) +
                           " is not this member's: ";
  if (stored)
    return whose + "it holds the data of \"" + stored->userId().c_str() +
           "\" (its files were taken from another member's profile).";
  return whose +
         "it does not hold the account its settings name (its files come from another data folder, or are damaged).";
}

// A profile filled before: decided here, without the server. The password
// is checked before anything else of the profile is used; only then may
// the synchronisation layer take the profile (which can ask message 131).
LoginOutcome logInLocally(MdiApp& app, const std::string& user, const std::string& password) {
  auto* account = dynamic_cast<Account*>(app.dataStorage()->findObject(app.profile()->accountId()));
  VEXIL_ASSERT(account, "account");
  // Stored passwords are salted hashes: the one check of every log-in.
  if (!account->checkPassword(password.c_str())) {
    app.closeProfile();
    box(14, AppLogic::BoxKind::Error, AppLogic::btOk);
    return LoginOutcome::WrongPassword;
  }
  if (!account->canLogIn()) return refuse(app, user);
  NetworkOptions* network = app.options()->networkOptions();
  SynchroLogic& logic = SynchroLogic::instance();
  logic.offlineInit(app.dataStorage(), withOwnerSecret(AppLogic::connectionSettingsOf(*network)),
                    &app.connectionIdentity(), user, password);
  app.loginAccount(user);
  if (!logic.isOffline()) {
    try {
      logic.refreshDatabase();
    } catch (...) {
      app.log("Login: the refresh after a local log-in failed; working on.");
    }
    // Told of a restore: no window holds the data yet, so it goes now.
    logic.dropSessionAfterRestore();
  }
  return LoginOutcome::Ok;
}

// A new profile from the server, or the word why there is none.
LoginOutcome connectNewProfileTold(MdiApp& app, const std::string& user, const std::string& password) {
  try {
    return connectNewProfile(app, user, password);
  } catch (const SynchroLogic::WorkingOffline&) {
    // The notice's Work Offline, with nothing of this login stored here
    // (a first log-in cut off, or none yet): said, not left in silence.
    app.log("Login: \"%s\" has no data here to work with off-line.", user.c_str());
    AppHost::current().message(-1,
                               "The data of \"" + user +
                                   "\" never reached this computer, so there is nothing to work with "
                                   "off-line. Log in once while the server can be reached.",
                               AppLogic::BoxKind::Information, AppLogic::btOk);
    return LoginOutcome::NoLocalData;
  }
}

// A failed write of the option database (at an earlier log-in, say) left
// it refusing commits: it is opened again, which recovers its last good
// commit, as the next log-in does for a profile. When even that fails the
// program cannot go on without its options.
void recoverOptionStorage(MdiApp& app) {
  if (!app.optionStorageRefusesCommits()) return;
  try {
    app.reopenOptionStorage();
    return;
  } catch (const std::exception& e) {
    app.log("Login: the option database could not be opened again: %s", e.what());
    AppHost::current().message(-1,
                               std::string("The program's settings file could not be saved after a disk write "
                                           "failed, and opening it again failed too (") +
                                   e.what() + "). The program ends now. Start it again once the disk works.",
                               AppLogic::BoxKind::Error, AppLogic::btOk);
  }
  AppHost::current().endProgram();
  throw UserAbort();
}

}  // namespace

LoginOutcome logIn(MdiApp& app, const std::string& user, const std::string& password) {
  recoverOptionStorage(app);
  if (app.options()->findProfile(user.c_str())) {
    try {
      app.setProfile(user);
    } catch (const Vexil::Odb::OdbLogRefusedError& refused) {
      if (!offerToSetDamagedProfileAside(app, user, refused.what())) return LoginOutcome::Declined;
      return connectNewProfileTold(app, user, password);
    } catch (const Vexil::Odb::OdbStorageDamagedError& damaged) {
      if (!offerToSetDamagedProfileAside(app, user, damaged.what())) return LoginOutcome::Declined;
      return connectNewProfileTold(app, user, password);
    } catch (const Vexil::Exceptions::ExceptionBase&) {
      // Something of the wrong kind in the profile's place goes aside with
      // it; files this account may not use are told with what to do.
      const PathProblem problem = profileFolderProblem(app.folders(), user);
      if (problem.kind == PathProblem::Kind::Access) throw Vexil::Exceptions::UserException(problem.text);
      if (problem.kind != PathProblem::Kind::WrongKind) throw;
      if (!offerToSetDamagedProfileAside(app, user, problem.text)) return LoginOutcome::Declined;
      return connectNewProfileTold(app, user, password);
    }
    if (app.profileFilled()) {
      if (const std::string whose = notTheMembersProfile(app, user); !whose.empty()) {
        app.logout();
        app.closeProfile();
        if (!offerToSetDamagedProfileAside(app, user, whose)) return LoginOutcome::Declined;
        return connectNewProfileTold(app, user, password);
      }
      return withProfileClosedOnFailure(app, [&] { return logInLocally(app, user, password); });
    }
    app.closeProfile();
  }
  if (box(26, AppLogic::BoxKind::Information, AppLogic::btYes | AppLogic::btNo) != AppLogic::Answer::Yes)
    return LoginOutcome::Declined;
  return connectNewProfileTold(app, user, password);
}

void firstConnect(MdiApp& app, std::uint16_t privateDataPort) {
  NetworkOptions* network = app.options()->networkOptions();
  network->setConnectionType(NetworkOptions::ctTcp);
  network->setTcpHost("127.0.0.1");
  if (privateDataPort) network->setTcpPort(privateDataPort);
  // Host and port stay stored when the attempt fails.
  app.commitOptions();
  app.log("First connection with the stored defaults: %s:%u, user Admin.", network->tcpHost().c_str(),
          unsigned(network->tcpPort()));
  const LoginOutcome outcome = connectNewProfile(app, "Admin", "");
  if (outcome != LoginOutcome::Ok) throw UserAbort();
  network->setFirstConnectDone(true);
  app.commitOptions();
  app.log("First connection done.");
}

void storePrivateDataPort(MdiApp& app, std::uint16_t privateDataPort) {
  NetworkOptions* network = app.options()->networkOptions();
  const std::uint16_t port =
      tcpPortAfterStart(network->firstConnectDone(), network->tcpHost(), network->tcpPort(), privateDataPort);
  if (port == network->tcpPort()) return;
  network->setTcpPort(port);
  app.commitOptions();
  app.log("TCP port set to the private server's data port %u.", unsigned(port));
}

}  // namespace ClientProgram

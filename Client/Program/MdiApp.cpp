/*
 * Keeps two object databases: the option database, open for the object's whole life, and the
 * profile database, open between setProfile() and closeProfile(). A session runs setProfile(),
 * then loginAccount(), then logout(), which lets the other layers go before it closes the profile.
 * The profile entry itself lives in the option database, while the root and the accounts live in
 * the profile database. The raw pointers to these objects are not owned here and must be cleared
 * whenever their storage closes.
 */
#include "MdiApp.h"

#include <cstdarg>
#include <cstdio>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "ConnectionIdentity.h"
#include "DbAccounts.h"
#include "DataFolder.h"
#include "DbRoot.h"
#include "OperationController.h"
#include "PendingReport.h"
#include "ReportSources.h"
#include "SessionHoldings.h"
#include "SynchroLogic.h"
#include "TaskClipboard.h"
#include "TimesheetAccessManager.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncClntManager.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncClientManager;

namespace {

// Set by the constructor and cleared by the destructor only if it still points to the object being
// destroyed.
MdiApp* gInstance = nullptr;
constexpr std::uint32_t kOptionSize = 100000;
constexpr std::uint32_t kProfileSize = 20000000;
constexpr std::uint32_t kLockBudget = 8;

}  // namespace

MdiApp* MdiApp::instance() { return gInstance; }

void MdiApp::log(const char* format, ...) const {
  // Text beyond 1023 characters is cut off; vsnprintf() still ends it with a null.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  VTRACE(1, "%s", text);
}

MdiApp::MdiApp(std::string dataFolder) : fDataFolder(std::move(dataFolder)), fFolders(fDataFolder) {
  log("MdiApp::MdiApp()");
  ClientProgram::makeOwnFolder(fFolders.profilesFolder().substr(0, fFolders.profilesFolder().size() - 1));
  openOptionStorage();
  // Needs fOptions, so the option storage has to be open by now.
  fConnectionIdentity = std::make_unique<AppLogic::NetworkOptionsIdentity>(fOptions->networkOptions());
  gInstance = this;
  PendingReport::recordSources(crashReportSourcesOf(this));
  ModelHost::install(this);
  SyncClientManager::instance().getLegacyClientCacheEvent().setHandler(this);
  SyncClientManager::instance().serverObjectsUpgradedEvent().attach(this);
  // Ids remembered for a paste name nothing once the session's data went.
  static const bool clipboardHeld = [] {
    // The static initialiser runs once per process, so constructing another MdiApp does not
    // register the callback twice. The callback captures nothing and so cannot outlive anything it
    // refers to.
    AppLogic::SessionHoldings::instance().add([] { TaskClipboard::instance().reset(); });
    return true;
  }();
  (void)clipboardHeld;
}

MdiApp::~MdiApp() {
  log("MdiApp::~MdiApp()");
  // Comes first because the log-out hook and closeProfile() still use this object, its option
  // storage and the installed host.
  logout();
  ModelHost::install(nullptr);
  if (gInstance == this) gInstance = nullptr;
  PendingReport::recordSources(CrashReportSources{});
  if (fOptionStorage && fOptionStorage->isOpen()) {
    // A storage that refuses commits is closed as it stands; the next open goes back to its last
    // good commit.
    if (!fOptionStorage->refusesCommits()) fOptionStorage->commit();
    fOptionStorage->close();
  }
}

void MdiApp::commitOptions() { fOptionStorage->commit(); }

void MdiApp::openOptionStorage() {
  fOptionStorage = std::make_unique<OdbStorage>(Vexil::String::String((fDataFolder + "/" + kOptionDatabaseName).c_str()),
                                                kOptionSize, true, kLockBudget);
  if (!fOptionStorage->open()) throw Vexil::Exceptions::ExceptionBase("Could not open the option database.");
  // The cast gives null both for a database without a root and for a root of another type. In
  // either case a new AppOptions is made inside the storage and committed at once, so the next
  // open finds it.
  fOptions = dynamic_cast<AppOptions*>(fOptionStorage->getRoot());
  if (!fOptions) {
    fOptions = new (fOptionStorage.get()) AppOptions();
    fOptionStorage->setRoot(fOptions);
    fOptionStorage->commit();
  }
}

bool MdiApp::optionStorageRefusesCommits() const { return fOptionStorage && fOptionStorage->refusesCommits(); }

void MdiApp::reopenOptionStorage() {
  VEXIL_ASSERT(!fProfile, "no profile open");
  log("MdiApp::reopenOptionStorage(): a write failed; the open recovers its last good commit.");
  // Cleared before the storage goes, since it points into it; if the open below throws, no stale
  // pointer is left.
  fOptions = nullptr;
  fOptionStorage->close();
  fOptionStorage.reset();
  openOptionStorage();
  // The identity object is kept and only pointed at the new options, so references handed out by
  // connectionIdentity() stay valid across the reopen.
  fConnectionIdentity->rebind(fOptions->networkOptions());
}

void MdiApp::setProfile(const std::string& user) {
  log("MdiApp::setProfile(%s)", user.c_str());
  closeProfile();
  fProfile = fOptions->findProfile(user.c_str());
  if (!fProfile) {
    // The folder is made before the entry, so a failure here leaves no committed entry without a
    // folder.
    fFolders.createProfileFolder(user);
    fProfile = new (fOptionStorage.get()) UserProfile(user.c_str(), fFolders);
    fOptions->insertProfile(fProfile);
    fOptionStorage->commit();
  }
  try {
    // Repeated for a profile that already had an entry but whose folder may have gone since.
    fFolders.createProfileFolder(user);
    fDataStorage = std::make_unique<OdbStorage>(Vexil::String::String(fFolders.databasePathOf(user).c_str()),
                                                kProfileSize, true, kLockBudget);
    // The synchronisation manager is given the storage, and the account id if the profile has one,
    // before the storage is opened. An account id of 0 means the profile has not been bound to an
    // account yet.
    SyncClientManager::instance().init(fDataStorage.get());
    if (fProfile->accountId()) SyncClientManager::instance().setCurrentAccountId(fProfile->accountId());
    if (!fDataStorage->open()) throw Vexil::Exceptions::ExceptionBase("Could not open database.");
    fDatabaseRoot = dynamic_cast<ClientDatabaseRoot*>(fDataStorage->getRoot());
    // A new database has no root yet; it gets one, committed before anything else uses it.
    if (!fDatabaseRoot) {
      fDatabaseRoot = new (fDataStorage.get()) ClientDatabaseRoot();
      fDataStorage->setRoot(fDatabaseRoot);
      fDataStorage->commit();
    }
    log("Database created by build %u, last accessed by build %u", unsigned(fDatabaseRoot->createdByBuild()),
        unsigned(fDatabaseRoot->lastAccessBuild()));
    // Written only when the build differs, so opening again with the same build makes no commit.
    if (fDatabaseRoot->lastAccessBuild() != ClientDatabaseRoot::kBuildNumber) {
      fDatabaseRoot->setLastAccessBuild(ClientDatabaseRoot::kBuildNumber);
      fDataStorage->commit();
    }
    // The model's questions (check-outs, plan range, template accounts)
    // reach the user through the operation controller.
    AppLogic::OperationController::instance().setStorage(fDataStorage.get());
    PendingReport::recordSources(crashReportSourcesOf(this));
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    // Puts the object back to having no open profile, closing the storage without a commit, and
    // passes the error on. A profile entry created above stays in the option database, so the next
    // try finds it.
    SyncClientManager::instance().setCurrentAccountId(0);
    fProfile = nullptr;
    fDatabaseRoot = nullptr;
    if (fDataStorage && fDataStorage->isOpen()) fDataStorage->close();
    fDataStorage.reset();
    throw;
  }
}

void MdiApp::closeProfile() {
  log("MdiApp::closeProfile()");
  // A remembered id means nothing in the next profile's database.
  TaskClipboard::instance().reset();
  // Without a data storage there is nothing to commit or close, which makes repeated calls
  // harmless; setProfile() relies on this at its start.
  if (!fDataStorage) {
    fProfile = nullptr;
    return;
  }
  // The managers hold the profile's accounts: none may outlive them.
  AppLogic::TimesheetAccessManager::closeAll();
  // The controller must drop its storage pointer before the storage is destroyed below.
  AppLogic::OperationController::instance().setStorage(nullptr);
  if (fDataStorage->isOpen()) {
    // A storage that refuses commits keeps its log for the next open,
    // which recovers its last good commit.
    if (!fDataStorage->refusesCommits()) fDataStorage->commit();
    fDataStorage->close();
  }
  fDataStorage.reset();
  fProfile = nullptr;
  fDatabaseRoot = nullptr;
  // With fProfile and the storage gone, the recorded sources name only the option database.
  PendingReport::recordSources(crashReportSourcesOf(this));
}

void MdiApp::deleteProfile(const std::string& user) {
  VEXIL_ASSERT(!fProfile || user != fProfile->userName(), "fProfile==0 || user!=fProfile->userName()");
  // The entry is removed and committed before the folder, so a failure in between leaves a spare
  // folder rather than an entry whose folder is gone.
  fOptions->removeProfile(user.c_str(), true);
  fOptionStorage->commit();
  fFolders.removeProfileFolder(user);
  log("MdiApp::deleteProfile(%s)", user.c_str());
}

std::string MdiApp::setProfileAside(const std::string& user) {
  VEXIL_ASSERT(!fProfile || user != fProfile->userName(), "fProfile==0 || user!=fProfile->userName()");
  // Here the folder moves first, the reverse of deleteProfile(): if the move fails, the entry must
  // stay.
  const std::string where = fFolders.setProfileFolderAside(user);
  if (where.empty()) return where;
  fOptions->removeProfile(user.c_str(), true);
  fOptionStorage->commit();
  log("MdiApp::setProfileAside(%s): %s", user.c_str(), where.c_str());
  return where;
}

void MdiApp::loginAccount(const std::string& login) {
  log("MdiApp::loginAccount(%s)", login.c_str());
  VEXIL_ASSERT(fDataStorage, "fDataStorage!=0");
  // The accounts hang off the common root, which is null until data has been fetched from a
  // server. The login must therefore be in the profile database before this call, or the assertion
  // below fails.
  auto* common = fDatabaseRoot ? fDatabaseRoot->common() : nullptr;
  auto* accounts = common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
  Account* account = accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
  VEXIL_ASSERT(account, "account");
  fUserName = login;
  // Committed with the options below, so the next setProfile() can give the id to the
  // synchronisation manager before any log-in.
  fProfile->setAccountId(account->getId());
  fOptions->setLastUser(login);
  fOptionStorage->commit();
  AppLogic::AccessRights::instance().setAccount(account);
  SyncClientManager::instance().setCurrentAccountId(account->getId());
}

void MdiApp::logout() {
  log("MdiApp::logout()");
  // Makes a second log-out, such as the one from the destructor, do nothing.
  if (!fDataStorage) return;
  if (fLogoutHook) {
    // The destructor also comes through here, and an exception leaving it would end the process,
    // so everything the hook throws stops here.
    try {
      fLogoutHook();
    } catch (const std::exception& e) {
      log("MdiApp::logout(): the log-out hook failed: %s", e.what());
    } catch (...) {
      log("MdiApp::logout(): the log-out hook failed.");
    }
  }
  // The timesheet managers end their blocks while the transactions still run.
  AppLogic::SessionHoldings::instance().drop();
  // The link and the synchronisation layer let go of the storage before it closes.
  AppLogic::SynchroLogic::instance().logout();
  SyncClientManager::instance().shutdown();
  closeProfile();
}

AppLogic::ConnectionIdentity& MdiApp::connectionIdentity() const { return *fConnectionIdentity; }

bool MdiApp::profileFilled() const { return fDatabaseRoot && fDatabaseRoot->common(); }

Account* MdiApp::currentAccount() const {
  // The account is looked up by id on each call rather than kept, so no pointer outlives the
  // storage; a missing object or one of another type gives null.
  if (!fDataStorage || !fProfile || fProfile->accountId() == 0) return nullptr;
  return dynamic_cast<Account*>(fDataStorage->findObject(fProfile->accountId()));
}

Vexil::Odb::OdbObject* MdiApp::getLegacyClientCache() {
  // Reads the root from the storage again instead of relying on fDatabaseRoot, which setProfile()
  // fills in only after the open. The call thus also works between the two.
  fDatabaseRoot = fDataStorage ? dynamic_cast<ClientDatabaseRoot*>(fDataStorage->getRoot()) : nullptr;
  VEXIL_ASSERT(fDatabaseRoot, "fDatabaseRoot");
  const std::uint32_t id = fDatabaseRoot->legacyCacheId();
  return id ? fDataStorage->findObject(id) : nullptr;
}

void MdiApp::onServerObjectsUpgraded() {
  log("MdiApp::onServerObjectsUpgraded()");
  if (AppLogic::AppHost::current().message(131, AppLogic::appMessage(131), AppLogic::BoxKind::Confirmation,
                                           AppLogic::btOk | AppLogic::btCancel) != AppLogic::Answer::Ok)
    throw UserAbort();
}

std::uint32_t MdiApp::currentAccountId() const { return SyncClientManager::instance().currentAccountId(); }

void MdiApp::setProfileAccountId(std::uint32_t id) {
  // Does nothing without an open profile, and does not commit, unlike loginAccount().
  if (fProfile) fProfile->setAccountId(id);
}

Vexil::Odb::OdbObject* MdiApp::databaseRoot() const { return fDatabaseRoot; }

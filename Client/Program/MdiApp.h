// The client's application object: the option database, the open user's
// profile database and the logged-in account. One per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ModelHost.h"
#include "ProfileFolders.h"
#include "_SyncClntManager.h"

class Account;
class AppOptions;
class ClientDatabaseRoot;
class UserProfile;
namespace Vexil::Odb {
class OdbStorage;
}
namespace AppLogic {
class ConnectionIdentity;
class NetworkOptionsIdentity;
}  // namespace AppLogic

// It answers the synchronisation layer's two questions: the cache of a
// legacy profile database and the notice that server objects were upgraded.
class MdiApp final : public ModelHost,
                     public Vexil::Sync::SyncClientManager::GetLegacyClientCacheHandler,
                     public Vexil::Sync::SyncClientManager::ServerObjectsUpgradedHandler {
public:
  // The option database's name (without extension) in the data folder.
  static constexpr const char* kOptionDatabaseName = "tolmopt";

  // Opens (or creates) the option database in the data folder and the
  // profiles folder; throws Vexil::Exceptions::ExceptionBase when it cannot
  // (ClientProgram::DataFolderError for the profiles folder, the storage's
  // damage and log refusal errors when the database is damaged).
  explicit MdiApp(std::string dataFolder);
  ~MdiApp() override;
  MdiApp(const MdiApp&) = delete;
  MdiApp& operator=(const MdiApp&) = delete;

  static MdiApp* instance();

  AppOptions* options() const { return fOptions; }
  Vexil::Odb::OdbStorage* optionStorage() const { return fOptionStorage.get(); }
  void commitOptions();
  // The option database refuses commits once a write of it failed; opened
  // again (with no profile open) it holds its last good commit. Pointers
  // taken from options() before are stale after the reopen.
  bool optionStorageRefusesCommits() const;
  void reopenOptionStorage();
  // The certificate and server id the network options keep. The
  // synchronisation controller reads it at every reconnect of a session,
  // so it lives as long as the options.
  AppLogic::ConnectionIdentity& connectionIdentity() const;
  const ProfileFolders& folders() const { return fFolders; }
  const std::string& dataFolder() const { return fDataFolder; }

  // Opens the user's profile database, creating the profile when missing;
  // throws "Could not open database." when it cannot be opened.
  void setProfile(const std::string& user);
  void closeProfile();
  // Removes the user's profile entry (committed) and its folder; never the open one.
  void deleteProfile(const std::string& user);
  // Removes the user's profile entry (committed) and keeps its folder under
  // another name (ProfileFolders::setProfileFolderAside); never the open
  // one. Where the folder went; empty, with the entry kept, when it could
  // not be moved.
  std::string setProfileAside(const std::string& user);
  // Binds the open profile to the account with that login.
  void loginAccount(const std::string& login);
  // Runs the log-out hook first, while the session can still store.
  void logout();
  // Called at the start of every log-out of an open profile (also the one
  // at exit); what it throws is logged, the log-out goes on.
  void setLogoutHook(std::function<void()> hook) { fLogoutHook = std::move(hook); }

  bool isLoggedIn() const { return fProfile != nullptr; }
  UserProfile* profile() const { return fProfile; }
  ClientDatabaseRoot* clientRoot() const { return fDatabaseRoot; }
  Account* currentAccount() const;
  std::string getUserName() const { return fUserName; }
  // True when the open profile holds the common root fetched from a server before.
  bool profileFilled() const;

  // ModelHost
  std::uint32_t currentAccountId() const override;
  std::string userName() const override { return fUserName; }
  void setProfileAccountId(std::uint32_t id) override;
  Vexil::Odb::OdbObject* databaseRoot() const override;
  Vexil::Odb::OdbStorage* dataStorage() const override { return fDataStorage.get(); }

  // The object the profile root names as its legacy client cache; null for
  // none. The layer adopts it only when it is a cache of today's format.
  Vexil::Odb::OdbObject* getLegacyClientCache() override;
  // Message 131 (OK, Cancel); anything but OK throws UserAbort.
  void onServerObjectsUpgraded() override;

  // Trace lines of the application object also go here (tests watch it).
  void log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
  std::string fDataFolder;
  ProfileFolders fFolders;
  void openOptionStorage();

  std::unique_ptr<Vexil::Odb::OdbStorage> fOptionStorage;
  AppOptions* fOptions = nullptr;
  std::unique_ptr<AppLogic::NetworkOptionsIdentity> fConnectionIdentity;
  std::unique_ptr<Vexil::Odb::OdbStorage> fDataStorage;
  UserProfile* fProfile = nullptr;
  ClientDatabaseRoot* fDatabaseRoot = nullptr;
  std::string fUserName;
  std::function<void()> fLogoutHook;
};

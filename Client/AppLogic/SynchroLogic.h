// The client's synchronisation controller: owns the link to the server,
// logs the user in, knows whether the client works on-line or off-line, and
// runs the user-level synchronisation operations (initial database and
// refresh, check-out and check-in, projects on the server, password).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConnectionSettings.h"
#include "ModelErrors.h"
#include "ServerConnection.h"
#include "_SyncAbort.h"
#include "_SyncClntTrnsMngr.h"
#include "Platform/_guid.h"

class Account;
class Project;
class TaskAssignment;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

class ConnectionIdentity;

class SynchroLogic : public Transport::ServerConnection::EnsureConnectedHandler,
                     public Vexil::Sync::SyncClientTransactMngr::ProgressEventHandler,
                     public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  static constexpr std::uint32_t kTransportVersion = 133;

  class Error : public Vexil::Exceptions::UserExceptionT<int> {
  public:
    Error(int number, const std::string& text) : UserExceptionT<int>(text), message(number) {}
    int message;
  };
  class AlreadyCheckoutError : public Error {
  public:
    using Error::Error;
  };
  class WorkingOffline : public UserAbort {};
  // The command under way met a restore of the server: the user was told,
  // the command ends with nothing of it stored, and the session's data goes
  // once it has unwound (dropSessionAfterRestore).
  class RestoreMet : public Vexil::Sync::RestoreEndsOperation {};

  static SynchroLogic& instance();
  SynchroLogic();
  ~SynchroLogic() override;

  // ---- connection and login ----
  void offlineInit(Vexil::Odb::OdbStorage* storage, const Transport::ConnectionSettings& settings,
                   ConnectionIdentity* identity, const std::string& login, const std::string& password);
  void connectLogin(const Transport::ConnectionSettings& settings, ConnectionIdentity* identity,
                    const std::string& login, const std::string& password);
  void connect();
  void connectWithProgress();
  void ensureConnected();
  // The connection's link went down under a request. During the log-in
  // exchange itself it is not logged in again from inside (the request half
  // written would go to the new link): the exchange starts over instead.
  void onEnsureConnected() override;
  bool isConnected() const;
  bool isOffline() const { return fOffline; }
  void setInPaint(bool value) { fInPaint = value; }
  void setOffline();
  void setOnline();
  // The user's going back on-line: on-line, and connected (or told why not).
  void goOnline();
  void disconnect();
  void updateStatusText();
  void logout();
  void onIdleTimer();

  void showProgress(const std::string& text);
  void hideProgress();
  void onProgress(int code, const char* text, std::int32_t number) override;
  void onSyncEvent(std::uint8_t code) override;

  // ---- initial database and refresh ----
  void setStorage(Vexil::Odb::OdbStorage* storage);
  void getInitialDatabase(Vexil::Odb::OdbStorage* storage);
  void refreshDatabase();
  void getCommonRoot();
  // The object with the server's id `id` (serverIdOf), with its group.
  void getObjectRecursive(std::uint32_t id);
  static std::uint32_t serverIdOf(Vexil::Sync::SyncObject* object);
  bool refreshProjectFromServer(Project* project);
  void refreshObject(Vexil::Sync::SyncObject* object);

  // ---- check-out, check-in, undo ----
  void checkout(Vexil::Sync::SyncObject* object);
  void checkin(Vexil::Sync::SyncObject* object, bool keepCheckedOut, bool force);
  // Runs before an object this account holds is checked in: the program
  // binds the document watcher, so that a document's last save in its
  // program goes with its check-in. What it throws stops the check-in.
  using BeforeCheckIn = std::function<void(Vexil::Sync::SyncObject* object)>;
  void setBeforeCheckIn(BeforeCheckIn hook) { fBeforeCheckIn = std::move(hook); }
  void undoCheckout(Vexil::Sync::SyncObject* object);
  // Tells the user which held objects lost their unsent changes to the
  // server's version (they were checked in elsewhere).
  void tellChangesNotKept();
  // Unsent changes left out of a send: their objects were deleted.
  void tellDeletedNotSent();
  // After a restore dropped the server's data: the logged-in account's
  // object is fetched again and the rights follow it.
  void accountAfterRestore();
  // "name", ... of the objects for a notice (the first few, then a count).
  std::string namesOf(const std::vector<std::uint32_t>& ids) const;
  // The profile's storage refuses commits: the user is told, and the
  // program ends (its next start recovers the storage).
  void endOnStorageFailure();

  // ---- projects on the server, assignments, password ----
  void addProjectToServer(Project* project);
  void checkProjectOnServer(Project* project);
  void addAssignment(Account* account, TaskTreeNode* task, std::uint8_t assignmentType);
  void removeAssignment(TaskAssignment* assignment);
  void changePassword(const std::string& newPassword);

  Transport::ServerConnection* connection() const { return fConnection.get(); }
  Vexil::Odb::OdbStorage* storage() const { return fStorage; }
  bool restoreMarkPending() const { return fRestoreMarkPending; }
  // A restore was told and the session's data has not gone yet: no request
  // reaches the server meanwhile.
  bool restoreDropPending() const { return fRestoreDropPending; }
  // Closes the windows over the server's data, drops the session's holdings
  // and the cache's copy of the server's data, and marks the restore point.
  // Only where nothing on the stack holds the data (the top of the event
  // loop, a log-in before any window).
  void dropSessionAfterRestore();
  // After the server's data went for a restore: the member's own changes
  // the server had taken (SentChangesJournal) that the restored server no
  // longer has, listed by name after the notice and logged one a line.
  void tellWhatTheRestoreTook();
  const Vexil::Platforms::Guid& restoreUuid() const { return fRestoreUuid; }
  // Every line this controller logs also goes here (tests watch it).
  void setLogObserver(std::function<void(const std::string&)> observer) { fLogObserver = std::move(observer); }
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
  void prepare(const Transport::ConnectionSettings& settings, ConnectionIdentity* identity, const std::string& login,
               const std::string& password);
  // The log-in exchange, started over once on a new link when the link
  // breaks in it; a second break is a broken reply.
  void handshake();
  void exchange();
  [[noreturn]] void workOfflineNotice(int number);
  // The rest of the handshake after status 0.
  void afterLogin();
  // The server's database was restored since this profile last saw it:
  // message 204, and the profile's copy of the server's data goes. Met
  // inside a command, the command ends (RestoreMet) and the data goes from
  // the top of the event loop.
  void serverWasRestored(bool insideCommand);
  // Whether the server's restore point, against the profile's `last`, is a
  // restore to tell.
  bool restoreToTell(const Vexil::Platforms::Guid& last) const;

  Vexil::Odb::OdbStorage* fStorage = nullptr;
  std::unique_ptr<Transport::ServerConnection> fConnection;
  ConnectionIdentity* fIdentity = nullptr;
  std::string fLogin;
  std::string fPassword;
  // Sent in place of an empty password (the private server's owner proof).
  std::string fOwnerSecret;
  bool fOffline = false;
  bool fInPaint = false;
  bool fHandlersAttached = false;
  bool fInHandshake = false;
  bool fRestoreMarkPending = false;
  bool fRestoreDropPending = false;
  bool fDroppingRestore = false;
  Vexil::Platforms::Guid fRestoreUuid{};
  std::function<void(const std::string&)> fLogObserver;
  BeforeCheckIn fBeforeCheckIn;
};

}  // namespace AppLogic

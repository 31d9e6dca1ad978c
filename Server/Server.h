// The server's application object: the master storage, the settings, the
// five services, the connection threads and the history, with start-up and
// the orderly shut-down that both the control protocol and SIGTERM/SIGINT
// take.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ConnectionThreads.h"
#include "ControlAccounts.h"
#include "HistoryManager.h"
#include "LoopbackOwner.h"
#include "MasterDatabase.h"
#include "ReachableObjects.h"
#include "ServerSettings.h"
#include "Services.h"

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

inline constexpr std::uint32_t kServerBuild = 162;
inline constexpr std::uint32_t kTransportVersion = 133;

enum ServiceIndex : int {
  kHttpService = 0,
  kTcpService = 1,
  kControlService = 2,
  kWwwService = 3,
  kNetBiosService = 4,
  kServiceCount = 5,
};

// Exit codes of the program.
inline constexpr int kExitStartupFailed = 1;
inline constexpr int kExitShutdownTimedOut = 3;
// The main database refused commits after a failed write: the server
// stopped so that its next start recovers the database from its page log.
inline constexpr int kExitStorageFailed = 4;
inline constexpr int kExitDatabaseRefused = 255;  // damaged or restore id unusable

// Start-up refused: the message is logged and the process ends with the code.
class StartupError : public std::runtime_error {
public:
  StartupError(int exitCode, const std::string& message) : std::runtime_error(message), fExitCode(exitCode) {}
  int exitCode() const { return fExitCode; }

private:
  int fExitCode;
};

struct ServerOptions {
  std::string dataDir;  // absolute
  std::string iniPath;
  std::string wwwRoot;
};

struct ConnectionHandlers {
  ConnectionHandler data;
  ConnectionHandler control;
  ConnectionHandler www;
};

class Server {
public:
  Server(ServerOptions options, std::unique_ptr<MasterDatabase> database, std::unique_ptr<ControlAccounts> accounts);
  // Runs the shut-down when it has not run yet.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The one server of the process, null outside its lifetime.
  static Server* instance();

  // Reads the settings, opens (or creates) the master storage and builds the
  // services. Throws StartupError when the database must not be opened.
  void init(const ConnectionHandlers& handlers);
  // Starts the TCP data service and the control service. Throws
  // StartupError when the data service cannot listen.
  void start();
  // Stops the five services, the control service included. The first call
  // begins the orderly stop: its time limit runs from here.
  void stop();
  // Stops the services, asks every connection to stop at once and joins
  // them within what is left of the stop's time limit, closes the storage,
  // hands over to the control thread that asked for the shut-down and frees
  // the services. False when connections did not end in time (the storage
  // is then left for recovery at the next start).
  bool shutdown();

  int serviceCount() const { return kServiceCount; }
  ServiceBase* service(int index) const;
  HistoryManager& history() { return fHistory; }
  Vexil::Odb::OdbStorage* storage() const { return fStorage.get(); }
  MasterDatabase& database() { return *fDatabase; }
  // What the root reaches since the start's collection.
  ReachableObjects& reachableObjects() { return fReachable; }
  ControlAccounts& accounts() { return *fAccounts; }
  // Who logs in without a password from this machine (read by init).
  const LoopbackOwner& loopbackOwner() const { return fLoopbackOwner; }
  const ServerOptions& options() const { return fOptions; }
  ConnectionThreads& connections() { return *fConnections; }
  bool integrityChecks() const { return fIntegrityChecks; }
  // "Idle Lock Time Limit" of the settings (read by init).
  std::chrono::milliseconds idleLockLimit() const { return fIdleLockLimit; }
  // The room a put must leave in the data file; 0: the data service's own.
  std::uint32_t putHeadroom() const { return fPutHeadroom; }
  void setIntegrityChecks(bool on);

  // The shut-down hand-over. A control connection with a valid shut-down
  // request claims it (only the first one does) and posts the quit.
  bool claimShutdown(ServerSocketThread* controlThread);
  void postQuit();
  // Becomes readable once the quit was posted.
  int quitDescriptor() const { return fQuitFd; }
  // Waits until the main thread has closed the storage.
  bool waitStopped(std::chrono::milliseconds timeout);

  // The main database refuses commits (a write failed): said once, in the
  // log and on standard error, and the orderly stop begins. Any thread.
  void storageRefusesCommits(const std::string& why);
  bool storageFailed() const { return fStorageFailed.load(); }

private:
  void collectGarbage();
  // Test builds: the data file's size limit from the environment.
  void takeTestSizeLimit();
  void adoptNewRoot();
  void createServices(const ConnectionHandlers& handlers, std::vector<std::string>& warnings);
  void closeStorage();
  // Notes when the stop began and logs it, once.
  void beginStop();
  std::chrono::milliseconds sinceStopBegan() const;

  ServerOptions fOptions;
  std::unique_ptr<MasterDatabase> fDatabase;
  std::unique_ptr<ControlAccounts> fAccounts;
  LoopbackOwner fLoopbackOwner;
  HistoryManager fHistory;
  SettingsFile fSettings;
  std::unique_ptr<ConnectionThreads> fConnections;
  std::unique_ptr<Vexil::Odb::OdbStorage> fStorage;
  ReachableObjects fReachable;
  std::unique_ptr<ServiceBase> fServices[kServiceCount];
  std::atomic<bool> fIntegrityChecks{true};
  std::atomic<bool> fStorageFailed{false};
  bool fShutdownDone = false;

  int fQuitFd = -1;
  std::mutex fStopLock;
  std::condition_variable fStoppedChanged;
  bool fStopped = false;
  ServerSocketThread* fControlThread = nullptr;
  bool fShutdownClaimed = false;
  std::chrono::milliseconds fStopTimeLimit{kDefaultStopTimeLimitMs};
  std::chrono::milliseconds fIdleLockLimit{kDefaultIdleLockLimitMs};
  std::uint32_t fPutHeadroom = 0;
  bool fStopBegun = false;
  std::chrono::steady_clock::time_point fStopBegan;
};

}  // namespace TolmServer

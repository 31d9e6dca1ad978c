#include "Server.h"

#include "ServerPeopleModel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ServerLog.h"
#include "TestSizeSettings.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace TolmServer {

using Vexil::Odb::OdbStorage;

namespace {

Server* gServer = nullptr;

constexpr std::uint32_t kMasterStorageSize = 0x1400000;
constexpr std::uint32_t kMasterLockBudget = 20;
// The control connection that asked for the shut-down ends once it has sent
// its reply.
constexpr auto kControlThreadJoinTimeout = std::chrono::milliseconds(30000);
// At a stop for a failed write, how long a logged-in peer between requests
// may take to send its next one (the next step of its work) and hear why
// nothing is saved.
constexpr auto kNextRequestGrace = std::chrono::milliseconds(2000);

struct ServiceDefinition {
  const char* name;
  std::uint16_t port;
  SocketKind kind;
};

constexpr ServiceDefinition kServiceDefinitions[kServiceCount] = {
    {"HTTP Server Service", 2001, SocketKind::Http},
    {"TCP Server Service", 2000, SocketKind::Tcp},
    {"Server Control Service", 2002, SocketKind::Tcp},
    {"WWW Server Service", 80, SocketKind::Tcp},
    {"NetBios Server Service", 15, SocketKind::NetBios},
};

// Storage errors go to the log: a server thread never waits on a window,
// least of all while it holds the storage. The storage then takes its own
// failure path.
class StorageErrorLogger final : public Vexil::Odb::OdbErrorHandler {
public:
  int onOdbError(OdbStorage* storage, int code, const char* message, void*) override {
    // The storage's texts may end with a line break; the log's lines add their own.
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    SRV_ERROR("Database error %d: %s", code, text.c_str());
    if (storage && storage->refusesCommits() && gServer) gServer->storageRefusesCommits(text);
    return 0;
  }
};
StorageErrorLogger gStorageErrorLogger;

// The restore point's text as the monitor writes it: no braces.
bool parseRestoreId(const std::string& text, Vexil::Platforms::Guid& guid) {
  if (text.size() != 36) return false;
  return Vexil::Platforms::textToGuid(text.c_str(), guid);
}

}  // namespace

Server::Server(ServerOptions options, std::unique_ptr<MasterDatabase> database,
               std::unique_ptr<ControlAccounts> accounts)
    : fOptions(std::move(options)),
      fDatabase(std::move(database)),
      fAccounts(std::move(accounts)),
      fHistory(fOptions.dataDir + "/history"),
      fSettings(fOptions.iniPath) {
  SRV_LOG("Server::Server(this=%p)", static_cast<void*>(this));
  fQuitFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  gServer = this;
}

Server::~Server() {
  if (!fShutdownDone) shutdown();
  if (fQuitFd >= 0) ::close(fQuitFd);
  if (gServer == this) gServer = nullptr;
}

Server* Server::instance() { return gServer; }

ServiceBase* Server::service(int index) const {
  return index >= 0 && index < kServiceCount ? fServices[index].get() : nullptr;
}

void Server::init(const ConnectionHandlers& handlers) {
  // The flags of a restore are read before the storage is touched: a
  // half-restored database must not be opened, collected or given a root.
  SRV_LOG("SRV: Loading server configuration from %s.", fOptions.iniPath.c_str());
  ServerSettings settings;
  if (!fSettings.readGeneral(settings))
    throw StartupError(kExitStartupFailed, "Cannot read the settings file " + fOptions.iniPath + ": " +
                                               std::strerror(errno));
  for (const std::string& warning : settings.warnings) SRV_ERROR("WARN: %s", warning.c_str());
  if (settings.damaged)
    throw StartupError(kExitDatabaseRefused,
                       "Database is damaged. Probably an earlier attempt to restore the database failed. Try again.");
  Vexil::Platforms::Guid restorePoint;
  if (settings.restored && !parseRestoreId(settings.restoreId, restorePoint))
    throw StartupError(kExitDatabaseRefused, "db_restore_id is not a valid UUID: " + settings.restoreId);
  fConnections = std::make_unique<ConnectionThreads>(settings.connectionCap,
                                                     std::chrono::milliseconds(settings.peerTimeLimitMs));
  fLoopbackOwner = LoopbackOwner(settings.ownerSecret, settings.allowEmptyPasswordFromLoopback);
  if (fLoopbackOwner.hasSecret())
    SRV_LOG("SRV: An empty password from this machine needs the owner's secret.");
  else if (fLoopbackOwner.allowsEmptyPasswordFromLoopback())
    SRV_LOG("SRV: WARN: Empty passwords are accepted from every account of this machine "
            "(Allow Empty Password From Loopback).");
  else
    SRV_LOG("SRV: Empty passwords are refused.");
  fStopTimeLimit = std::chrono::milliseconds(settings.stopTimeLimitMs);
  fIdleLockLimit = std::chrono::milliseconds(settings.idleLockLimitMs);

  SRV_LOG("SRV: Opening main database.");
  // The model's upgrades run while the storage opens.
  installServerModel();
  const std::string storagePath = fOptions.dataDir + "/tolm";
  fStorage = std::make_unique<OdbStorage>(Vexil::String::String(storagePath.c_str()), kMasterStorageSize, false,
                                          kMasterLockBudget);
  fStorage->setErrorHandler(&gStorageErrorLogger);
  takeTestSizeLimit();
  // The synchronisation manager sees the open: it finds or creates the
  // stamp counter and checks (and repairs) every group chain.
  Vexil::Sync::SyncServerManager::instance().init(fStorage.get());
  if (!fStorage->open()) {
    Vexil::Sync::SyncServerManager::instance().shutdown();
    fStorage.reset();
    throw StartupError(kExitStartupFailed, "Cannot open the main database " + storagePath);
  }
  // What an unclean stop left open is undone by the open: the operator
  // reads here that it happened, and how much.
  if (const std::uint32_t restored = fStorage->restoredImageCount())
    SRV_LOG("SRV: Main database restored from its page log: %u changes of unfinished transactions undone.",
            unsigned(restored));
  SRV_LOG("SRV: Initializing group manager.");
  Vexil::Sync::SyncServerManager::instance().attachSessionContext();
  collectGarbage();
  setIntegrityChecks(settings.integrityChecks);
  fStorage->heapStatistics();

  // A root made here is new since the collection: what it holds is added.
  const bool newRoot = fStorage->getRoot() == nullptr;
  fDatabase->attach(*fStorage, kServerBuild);
  if (newRoot) adoptNewRoot();
  SRV_LOG("SRV: Database created by build %u, last accessed by build %u", unsigned(fDatabase->createdByBuild()),
          unsigned(fDatabase->lastAccessBuild()));
  if (fDatabase->lastAccessBuild() != kServerBuild) fDatabase->setLastAccessBuild(kServerBuild);

  if (settings.restored) {
    SRV_LOG("SRV: Restored database is detected.");
    SRV_LOG("SRV: Restored point UUID is %s", settings.restoreId.c_str());
    fDatabase->markRestored(restorePoint);
    if (!fSettings.write(kGeneralSection, "db_restored", "0"))
      SRV_ERROR("Cannot write \"db_restored\" to %s: %s", fOptions.iniPath.c_str(), std::strerror(errno));
  }

  SRV_LOG("SRV: Initializing services.");
  std::vector<std::string> warnings;
  createServices(handlers, warnings);
  for (const std::string& warning : warnings) SRV_ERROR("WARN: %s", warning.c_str());
}

// Tests meet the data file's size limit at a size they fill in seconds:
// TOLM_TEST_DATA_LIMIT_MB sets it, and the room a put must leave shrinks
// with it (a sixteenth, as 128 MB is of the format's 2047 MB).
void Server::takeTestSizeLimit() {
  std::uint32_t bytes = 0;
  if (const std::optional<std::uint32_t> megabytes = testSizeSetting("TOLM_TEST_DATA_LIMIT_MB");
      megabytes && *megabytes > 0 && *megabytes < 2047)
    bytes = *megabytes << 20;
  if (const std::optional<std::uint32_t> limit = testSizeSetting("TOLM_TEST_DATABASE_LIMIT")) bytes = *limit;
  if (bytes) {
    fStorage->setSizeLimit(bytes);
    fPutHeadroom = bytes / 16;
    SRV_LOG("SRV: Test build: the main database's size limit is %u bytes.", unsigned(bytes));
  }
  if (const std::optional<std::uint32_t> headroom = testSizeSetting("TOLM_TEST_PUT_HEADROOM")) fPutHeadroom = *headroom;
}

// Objects nothing reaches any more (what clients deleted: they send no
// deletions) go before any client is served. A collection that fails has
// rolled back; the start ends there, as for any other error of the open
// storage, since serving a storage whose collection could not read a
// reachable object would let its garbage, and its damage, grow unseen.
void Server::collectGarbage() {
  SRV_LOG("SRV: Calling GC.");
  try {
    fReachable.collect(*fStorage);
  } catch (const std::exception& failure) {
    throw StartupError(kExitStartupFailed,
                       std::string("The garbage collection of the main database failed and was undone: ") +
                           failure.what());
  }
}

// Read only: the looks take read locks, which the rollback gives back.
void Server::adoptNewRoot() {
  fStorage->beginTransaction();
  try {
    fReachable.adoptFromRoot(*fStorage);
  } catch (...) {
    fStorage->rollback();
    throw;
  }
  fStorage->rollback();
}

void Server::createServices(const ConnectionHandlers& handlers, std::vector<std::string>& warnings) {
  SRV_LOG("SRV: Loading service configurations.");
  for (int i = 0; i < kServiceCount; ++i) {
    const ServiceDefinition& definition = kServiceDefinitions[i];
    auto service = std::make_unique<ServiceBase>(definition.name, definition.port, definition.kind, *fConnections);
    if (i == kControlService) {
      service->setStoppable(false);
      service->setKeepsRoom(true);
      service->setHandler(handlers.control);
    } else if (i == kWwwService) {
      service->setHandler(handlers.www);
    } else {
      service->setHandler(handlers.data);
    }
    const ServiceSettings settings = fSettings.readService(definition.name, definition.port, warnings);
    service->setPort(settings.port);
    service->setListenAddress(settings.listenAddress);
    service->setListenEnabled(settings.listenEnabled);
    fServices[i] = std::move(service);
  }
}

void Server::start() {
  for (int index : {int(kTcpService), int(kControlService)}) {
    ServiceBase& service = *fServices[index];
    if (!service.listenEnabled()) {
      SRV_LOG("SRV: %s: listening is switched off.", service.name().c_str());
      continue;
    }
    if (service.start()) {
      SRV_LOG("SRV: %s listens on %s:%u.", service.name().c_str(), service.listenAddress().c_str(),
              unsigned(service.port()));
      std::printf("tolmsrv9x: %s listening on %s:%u\n", service.name().c_str(), service.listenAddress().c_str(),
                  unsigned(service.port()));
      std::fflush(stdout);
    } else if (index == kTcpService) {
      // A server nobody can reach must not say it is ready.
      throw StartupError(kExitStartupFailed, service.name() + " cannot listen on " + service.listenAddress() + ":" +
                                                 std::to_string(service.port()) + ": " + service.listenFailure());
    }
  }
}

void Server::beginStop() {
  std::lock_guard<std::mutex> guard(fStopLock);
  if (fStopBegun) return;
  fStopBegun = true;
  fStopBegan = std::chrono::steady_clock::now();
  SRV_LOG("SRV: Stopping: %zu connections open; they end within %lld ms.",
          fConnections ? fConnections->running() : std::size_t(0), static_cast<long long>(fStopTimeLimit.count()));
}

std::chrono::milliseconds Server::sinceStopBegan() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fStopBegan);
}

void Server::stop() {
  beginStop();
  for (auto& service : fServices) {
    if (!service) continue;
    service->setStoppable(true);
    service->stop();
  }
}

void Server::setIntegrityChecks(bool on) {
  fIntegrityChecks = on;
  if (fStorage) fStorage->setBlobIntegrityChecks(on);
  if (on)
    SRV_LOG("SRV: Blob integrity checks enabled.");
  else
    SRV_LOG("SRV: WARN: Blob integrity checks disabled!");
}

void Server::closeStorage() {
  if (!fStorage) return;
  Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
  if (groups.manages(fStorage.get())) groups.detachSessionContext();
  if (fStorage->isOpen()) fStorage->close();
  groups.shutdown();
  fStorage.reset();
  SRV_LOG("SRV: Main database closed.");
}

bool Server::shutdown() {
  fShutdownDone = true;
  stop();
  ServerSocketThread* controlThread = nullptr;
  {
    // A shut-down request that comes later finds it under way and waits for nothing.
    std::lock_guard<std::mutex> guard(fStopLock);
    fShutdownClaimed = true;
    controlThread = fControlThread;
  }
  bool inTime = true;
  if (fConnections) {
    // No connection may still work in the storage when it closes. They are
    // all asked at once (a connection without a handler yet included), and
    // the stop has one time limit for them all.
    // After a failed write, a transaction in progress hears why nothing
    // of it is saved instead of finding its connection gone.
    fConnections->requestStopAll(controlThread, storageFailed());
    // A request waiting on a silent peer would outlast any limit: what has
    // not ended when two thirds of the time are gone is cut off, and has the
    // last third to end.
    const auto leftUntil = [this](std::chrono::milliseconds at) {
      return std::max(at - sinceStopBegan(), std::chrono::milliseconds(0));
    };
    // A member between two transactions of one piece of work sends the
    // next one at once: it is heard and told why nothing is saved, in
    // place of finding its connection gone. Then the quiet ones end.
    if (storageFailed()) {
      fConnections->joinAll(std::min(kNextRequestGrace, leftUntil(fStopTimeLimit * 2 / 3)), controlThread);
      fConnections->endQuietAll(controlThread);
    }
    inTime = fConnections->joinAll(leftUntil(fStopTimeLimit * 2 / 3), controlThread);
    if (!inTime) {
      fConnections->cutOffAll(controlThread);
      inTime = fConnections->joinAll(leftUntil(fStopTimeLimit), controlThread);
    }
  }
  if (!inTime) {
    SRV_ERROR("SRV: Connections did not end within %lld ms; the database is left for recovery at the next start.",
              static_cast<long long>(fStopTimeLimit.count()));
    return false;
  }
  SRV_LOG("SRV: All connections ended, %lld ms after the stop began.", static_cast<long long>(sinceStopBegan().count()));
  closeStorage();
  {
    std::lock_guard<std::mutex> guard(fStopLock);
    fStopped = true;
  }
  fStoppedChanged.notify_all();
  if (controlThread && !fConnections->join(controlThread, kControlThreadJoinTimeout)) {
    SRV_ERROR("SRV: The control connection that asked for the shut-down did not end in time.");
    return false;
  }
  for (auto& service : fServices) service.reset();
  SRV_LOG("SRV: Server stopped.");
  return true;
}

bool Server::claimShutdown(ServerSocketThread* controlThread) {
  {
    std::lock_guard<std::mutex> guard(fStopLock);
    if (fShutdownClaimed) return false;
    fShutdownClaimed = true;
    fControlThread = controlThread;
  }
  postQuit();
  return true;
}

void Server::postQuit() {
  const std::uint64_t one = 1;
  if (fQuitFd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fQuitFd, &one, sizeof one);
  }
}

void Server::storageRefusesCommits(const std::string& why) {
  if (fStorageFailed.exchange(true)) return;
  // Memory and files of the storage part ways after a failed write; only
  // the open's recovery brings them back in line, so the server serves
  // nothing more from this process and a restart recovers the database.
  SRV_ERROR("SRV: The main database refuses commits since a write failed (%s). The server stops; free room on "
            "its disk or mend it, then start it again: it recovers the database from its page log.",
            why.c_str());
  postQuit();
}

bool Server::waitStopped(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(fStopLock);
  return fStoppedChanged.wait_for(lock, timeout, [this] { return fStopped; });
}

}  // namespace TolmServer

// The program entry of tolmsrv9x: headless, in the foreground, on one data
// folder. SIGTERM and SIGINT take the same orderly shut-down as the control
// protocol's shut-down request.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "Platform/_crashdiag.h"
#include "Platform/_namedlock.h"
#include "Server.h"
#include "ServerLog.h"
#include "ServerLogic/ControlServerLogic.h"
#include "ServerLogic/DataServerLogic.h"
#include "ServerLogic/MasterDataDirectory.h"
#include "ServerLogic/WaitingForHolder.h"
#include "WwwService.h"
#include "_logstart.h"

#ifdef TOLM_SERVER_TRAY
#include "GUI/TrayIcon.h"
#endif

using namespace TolmServer;

namespace {

// The lock that keeps a second server off the folder; the monitor looks for it too.
constexpr const char* kServerLockName = "Tolm_9x_Server_Mutex";

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: tolmsrv9x [--data-dir DIR] [--ini FILE] [--www-root DIR]\n"
               "  --data-dir DIR  folder of the database, logs and history (default: the current folder)\n"
               "  --ini FILE      settings file (default: TolsSrv.ini in the data folder)\n"
               "  --www-root DIR  folder of the static web files (default: wwwRoot beside the program)\n");
}

struct Arguments {
  std::string dataDir = ".";
  std::string iniPath;
  std::string wwwRoot;
};

bool parseArguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) return false;
    if (option == "--data-dir")
      arguments.dataDir = argv[++i];
    else if (option == "--ini")
      arguments.iniPath = argv[++i];
    else if (option == "--www-root")
      arguments.wwwRoot = argv[++i];
    else
      return false;
  }
  return true;
}

// A data folder the server makes holds the database, logs and history of
// its users alone: 0700. One that exists keeps its mode.
void makeDataFolder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::absolute(path, error).lexically_normal();
  if (fs::exists(folder, error)) return;
  const fs::path parent = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
  fs::create_directories(parent, error);
  ::mkdir(folder.c_str(), 0700);
}

// Waits for the quit (a shut-down request) or SIGTERM/SIGINT.
void waitForQuit(int signalFd, int quitFd) {
  pollfd fds[2] = {{signalFd, POLLIN, 0}, {quitFd, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SRV_ERROR("Waiting for the shut-down failed: %s", std::strerror(errno));
      return;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info))
        SRV_LOG("SRV: Signal %s received: shutting down.", info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM");
      return;
    }
    if (fds[1].revents & POLLIN) {
      SRV_LOG("SRV: Shut-down request received.");
      return;
    }
  }
}

// A server started by hand refuses an empty password from everywhere: an
// administrator who still has one (a new database's Admin) could never log
// in, so the way in is told where the person who started it looks.
void tellRefusedEmptyPasswords(const LoopbackOwner& owner, DirectoryControlAccounts& accounts,
                               const std::string& iniPath) {
  if (owner.hasSecret() || owner.allowsEmptyPasswordFromLoopback()) return;
  for (const std::string& login : accounts.administratorsWithEmptyPassword())
    std::printf("tolmsrv9x: %s has an empty password, which this server refuses. For the first log-in, set "
                "\"Allow Empty Password From Loopback=1\" in [General] of %s, restart the server, log in as %s "
                "on this machine and give %s a password; then remove the setting.\n",
                login.c_str(), iniPath.c_str(), login.c_str(), login.c_str());
}

int runServer(const Arguments& arguments, int signalFd) {
  namespace fs = std::filesystem;
  const std::string dataDir = fs::absolute(arguments.dataDir).lexically_normal().string();
  ServerOptions options;
  options.dataDir = dataDir.size() > 1 && dataDir.back() == '/' ? dataDir.substr(0, dataDir.size() - 1) : dataDir;
  options.iniPath = arguments.iniPath.empty() ? options.dataDir + "/TolsSrv.ini"
                                              : fs::absolute(arguments.iniPath).lexically_normal().string();
  options.wwwRoot = arguments.wwwRoot.empty() ? Vexil::Debug::executableDirectory() + "/wwwRoot"
                                              : fs::absolute(arguments.wwwRoot).lexically_normal().string();

  std::unique_ptr<MasterDatabase> database = createMasterDatabase();
  auto accounts = std::make_unique<DirectoryControlAccounts>(*database);
  DirectoryControlAccounts& directoryAccounts = *accounts;
  Server server(options, std::move(database), std::move(accounts));
  // New work whose holder is still checked out survives the start's collection.
  server.reachableObjects().setWaitingRule(&waitsForCheckedOutHolder);
  server.reachableObjects().setHolderFields(&holderFieldIds);
  ConnectionHandlers handlers;
  MasterDataDirectory directory([]() -> Vexil::Odb::OdbStorage* {
    return Server::instance() ? Server::instance()->storage() : nullptr;
  });
  const std::string updateFolder = options.dataDir + "/AutoUpdate";
  // The storage exists once init has run: each connection takes it then.
  const std::string spoolFolder = options.dataDir;
  auto committedStamps = std::make_shared<CommittedGroupStamps>();
  handlers.data = [&directory, updateFolder, spoolFolder, committedStamps](ServerSocketThread& thread) {
    Server* running = Server::instance();
    DataServerSetup setup;
    setup.storage = running ? running->storage() : nullptr;
    setup.directory = &directory;
    setup.history = running ? &running->history() : nullptr;
    setup.updateFolder = updateFolder;
    setup.spoolFolder = spoolFolder;
    setup.loopbackOwner = running ? &running->loopbackOwner() : nullptr;
    setup.reachable = running ? &running->reachableObjects() : nullptr;
    setup.committedStamps = committedStamps;
    if (running) setup.idleLockLimit = running->idleLockLimit();
    if (running && running->putHeadroom()) setup.putHeadroom = running->putHeadroom();
    setup.storageCannotWrite = [](const std::string& why) {
      if (Server* server = Server::instance()) server->storageRefusesCommits(why);
    };
    setup.stoppingForStorageFailure = [] { return Server::instance() && Server::instance()->storageFailed(); };
    dataConnectionHandler(setup)(thread);
  };
  handlers.control = &controlConnectionThread;
  const std::string wwwRoot = options.wwwRoot;
  handlers.www = [wwwRoot](ServerSocketThread& thread) { wwwConnectionThread(thread, wwwRoot); };
  try {
    server.init(handlers);
    server.start();
  } catch (const StartupError& error) {
    SRV_ERROR("Aborting. %s", error.what());
    return server.storageFailed() ? kExitStorageFailed : error.exitCode();
  } catch (const std::exception& failure) {
    // A write of the database that failed while it opened or collected is
    // the failed write's stop (its next start recovers), not a refused start.
    if (!server.storageFailed()) throw;
    SRV_ERROR("Aborting. %s", failure.what());
    return kExitStorageFailed;
  }
  tellRefusedEmptyPasswords(server.loopbackOwner(), directoryAccounts, options.iniPath);
  std::printf("tolmsrv9x: ready, data folder %s\n", options.dataDir.c_str());
  std::fflush(stdout);

#ifdef TOLM_SERVER_TRAY
  if (!runTrayLoopUntilQuit(signalFd, server.quitDescriptor())) waitForQuit(signalFd, server.quitDescriptor());
#else
  waitForQuit(signalFd, server.quitDescriptor());
#endif
  if (!server.shutdown()) {
    // Threads still run in the server's objects: nothing may be destroyed.
    Vexil::Debug::fileTracer().closeLog();
    std::fflush(nullptr);
    std::_Exit(kExitShutdownTimedOut);
  }
  if (server.storageFailed()) {
    SRV_ERROR("SRV: Stopped because the main database refused commits; start the server again to recover it.");
    return kExitStorageFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    usage(stderr);
    return 2;
  }
  // Before any thread starts: the signals of the shut-down arrive through a
  // descriptor only, and a vanished peer shows as a failed send.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  makeDataFolder(arguments.dataDir);
  Vexil::Platforms::NamedLock lock(kServerLockName, arguments.dataDir);
  if (!lock.tryAcquire()) {
    std::fprintf(stderr, "tolmsrv9x: another server runs on the data folder %s\n", arguments.dataDir.c_str());
    return kExitStartupFailed;
  }

  Vexil::Debug::LogToFileTracer::ThreadRegistrar registrar;
  Vexil::Debug::startLog(arguments.dataDir, "tolmsrv9x");
  Vexil::Debug::installCrashHandlers();
  SRV_LOG("Tolm Server 9x starting. Build %u, Client/Server Transport %u.", unsigned(kServerBuild),
          unsigned(kTransportVersion));

  int code = 0;
  try {
    code = runServer(arguments, signalFd);
  } catch (const std::exception& failure) {
    SRV_ERROR("Aborting. %s", failure.what());
    code = kExitStartupFailed;
  } catch (...) {
    SRV_ERROR("Aborting. Unknown error.");
    code = kExitStartupFailed;
  }
  SRV_LOG("Tolm Server 9x ended with exit code %d.", code);
  return code;
}

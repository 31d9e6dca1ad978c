/*
 * Runs a server process of the client's own, from choosing its ports to reaping it. start() clears
 * away a left-over server, writes the ini file with ports and secret, spawns the child and reads
 * its output until the server reports ready. Only then is the secret remembered for log-ins. When
 * a port turns out to be taken, the child is ended by signal and the start is repeated with new
 * ports. The run file exists from the spawn to the stop, so that a later run can find a server
 * that outlived its client.
 */
#include "PrivateServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ControlStop.h"
#include "DataFolder.h"
#include "FolderAccess.h"
#include "OwnerSecret.h"
#include "ServerIni.h"
#include "ServerRunFile.h"
#include "ServerStartLines.h"

namespace ClientProgram {

namespace {

bool isExecutable(const std::string& path) {
  struct stat st {};
  // Directories can pass the X_OK check too, so a regular file is required as well.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What the server printed into its output file from `from` on.
std::string printedSince(const std::string& output, std::uintmax_t from) {
  // A file that cannot be opened yields an empty string, which the callers treat as nothing
  // printed yet.
  std::ifstream in(output, std::ios::binary);
  in.seekg(std::streamoff(from));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

PrivateServer::PrivateServer(PrivateServerSettings settings) : fSettings(std::move(settings)) {}

PrivateServer::~PrivateServer() { stop(); }

void PrivateServer::log(const std::string& line) const {
  if (fSettings.log) fSettings.log(line);
}

std::string PrivateServer::findProgram(const std::string& clientDirectory) {
  // The program beside the client wins over the one in Server/ when both exist.
  for (const std::string& candidate : {clientDirectory + "/tolmsrv9x", clientDirectory + "/Server/tolmsrv9x"})
    if (isExecutable(candidate)) return candidate;
  return {};
}

void PrivateServer::stopLeftOver() {
  const auto entry = readRunFile(runFilePath());
  if (!entry) return;
  // The system may have given the recorded pid to another process since, so the process is touched
  // only if it is recognised as the server of this folder. The run file goes in either case.
  if (isOurServer(entry->pid, fSettings.folder)) {
    log("Private server: stopping the server pid " + std::to_string(entry->pid) + " left by an earlier run.");
    ServerChild leftOver;
    // It was started with the secret its run wrote, still in the file.
    if (leftOver.adopt(entry->pid))
      log("Private server: left-over " + stopProcess(leftOver, entry->controlPort, readOwnerSecret(iniPath()), fSettings));
  }
  ::unlink(runFilePath().c_str());
}

bool PrivateServer::start() {
  // The folder holds the owner secret: the owner's alone, whatever it was.
  fFolderProblem.clear();
  if (!makeFolder(fSettings.folder) || ::chmod(fSettings.folder.c_str(), 0700) != 0) {
    // Saved at once, because the calls made by pathProblem() may change errno.
    const int error = errno;
    const PathProblem problem = pathProblem(fSettings.folder, PathKind::Folder);
    fFolderProblem = problem ? problem.text : fSettings.folder + " cannot be made: " + std::strerror(error) + ".";
    log("Private server: cannot use its folder: " + fFolderProblem);
    return false;
  }
  // Must come before writeServerIni(), which replaces the secret the left-over server was started
  // with and needs for its stop request.
  stopLeftOver();
  // One secret serves all attempts of this start; only the ports change between them.
  fOwnerSecret = newOwnerSecret();
  if (fOwnerSecret.empty()) {
    log(std::string("Private server: no random secret could be made; the server is not started: ") +
        std::strerror(errno));
    return false;
  }
  if (fSettings.program.empty()) {
    log("Private server: tolmsrv9x not found; the server is not started.");
    return false;
  }
  const std::string folder = std::filesystem::absolute(fSettings.folder).string();
  const std::string output = folder + "/tolmsrv9x.out";
  // Only PortTaken leads to another round; every other outcome returns. With portAttempts at 3,
  // the server is spawned at most three times.
  for (int attempt = 1; attempt <= fSettings.portAttempts; ++attempt) {
    fPorts = fSettings.choosePorts ? fSettings.choosePorts() : findFreePorts();
    if (!fPorts.found()) {
      log("Private server: no free port found; the server is not started.");
      return false;
    }
    if (!writeServerIni(iniPath(), fPorts, fOwnerSecret)) {
      log("Private server: cannot write " + iniPath() + ": " + std::strerror(errno));
      return false;
    }
    // The output file is appended to: this start's lines come after its end.
    std::error_code ignored;
    // On an error file_size() returns uintmax_t(-1), which is turned into 0 below, so the file is
    // then read from its beginning.
    const std::uintmax_t outputFrom = std::filesystem::exists(output, ignored)
                                          ? std::filesystem::file_size(output, ignored)
                                          : 0;
    if (!fChild.spawn({fSettings.program, "--data-dir", folder}, folder, output)) {
      log("Private server: cannot start " + fSettings.program + ": " + std::strerror(errno));
      return false;
    }
    // Written before the wait for readiness, so a client that dies during the wait still leaves
    // the pid and control port for stopLeftOver().
    writeRunFile(runFilePath(), RunFileEntry{fChild.pid(), fPorts.control});
    log("Private server: started pid " + std::to_string(fChild.pid()) + ", data port " + std::to_string(fPorts.data) +
        ", control port " + std::to_string(fPorts.control) + ".");
    switch (waitUntilReady(output, outputFrom == std::uintmax_t(-1) ? 0 : outputFrom)) {
      case Readiness::Ready:
        // Only now are the ports known to belong to this server, so only now may log-ins send the
        // secret there.
        rememberPrivateServer(fPorts.data, fOwnerSecret);
        return true;
      case Readiness::PortTaken:
        log("Private server: a port was taken by another program before the server could listen on it" +
            (fListenFailure.empty() ? std::string() : " (" + fListenFailure + ")") + "; starting again on other ports.");
        endUnconfirmed();
        // Continues the for loop, not the switch.
        continue;
      case Readiness::NotUp:
        log("Private server: it did not come up.");
        endUnconfirmed();
        return false;
    }
  }
  log("Private server: no ports of its own after " + std::to_string(fSettings.portAttempts) +
      " starts; the server is not started.");
  return false;
}

PrivateServer::Readiness PrivateServer::waitUntilReady(const std::string& output, std::uintmax_t outputFrom) {
  // Cleared so that the log line of a repeated start does not quote the failure of the one before.
  fListenFailure.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(fSettings.readyWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Reads everything since outputFrom anew on each look, so a line caught half written is seen
    // whole the next time. Ready lines alone are not enough: both services must listen on exactly
    // the chosen ports.
    const ServerStartLines lines(printedSince(output, outputFrom));
    if (lines.ready())
      return lines.listens(kDataServiceName, fPorts.data) && lines.listens(kControlServiceName, fPorts.control)
                 ? Readiness::Ready
                 : Readiness::PortTaken;
    // The bounded pause between looks is the wait for the child's exit.
    if (fChild.waitExit(50)) {
      // Its last words were written before it ended.
      fListenFailure = ServerStartLines(printedSince(output, outputFrom)).listenFailure(kDataServiceName, fPorts.data);
      // An exit without a reported listen failure has some other cause that new ports would not
      // cure, so it does not lead to a retry.
      return fListenFailure.empty() ? Readiness::NotUp : Readiness::PortTaken;
    }
  }
  return Readiness::NotUp;
}

void PrivateServer::endUnconfirmed() {
  // A child that has already exited needs no signal, but its run file still has to go.
  if (fChild.running()) fChild.terminate(fSettings.termWaitMs);
  ::unlink(runFilePath().c_str());
}

std::string PrivateServer::stopProcess(ServerChild& child, std::uint16_t controlPort, const std::string& ownerSecret,
                                       const PrivateServerSettings& s) {
  // The owner's secret stands for Admin's empty password.
  if (requestServerStop(controlPort, "Admin", ownerSecret, s.stopWaitMs) && child.waitExit(s.stopWaitMs))
    return "accepted";
  // Reached when the request was refused or when the process did not exit in time after accepting
  // it. A refused request skips the exit wait and goes straight to the signal.
  child.signal(SIGTERM);
  if (child.waitExit(s.termWaitMs)) return "terminated";
  child.signal(SIGKILL);
  // SIGKILL cannot be caught, so this wait, of up to 60 seconds, is there to reap the process.
  child.waitExit(60000);
  return "killed";
}

void PrivateServer::stop() {
  // Lets the destructor call stop() after an explicit stop or a failed start.
  if (!fChild.running()) return;
  // Forgotten before the server ends: once it has exited, another program could take the port, and
  // a log-in must not carry the secret there.
  forgetPrivateServer();
  const std::string how = stopProcess(fChild, fPorts.control, fOwnerSecret, fSettings);
  // The child has already been waited for, so a wait of 0 just fetches the exit code; -1 is logged
  // when there is none.
  log("Private server: stop " + how + ", exit code " + std::to_string(fChild.waitExit(0).value_or(-1)) + ".");
  ::unlink(runFilePath().c_str());
}

}  // namespace ClientProgram

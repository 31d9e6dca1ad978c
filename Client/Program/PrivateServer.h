// The client's own tolmsrv9x: started on two free loopback ports in
// <data>/Server at the client's start with a fresh owner secret, stopped at
// its end (control commands 0 then 19 with that secret, else SIGTERM, then
// SIGKILL), always reaped. A run file names it so that a server left by a
// crashed client is stopped at the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LoopbackPorts.h"
#include "ServerChild.h"

namespace ClientProgram {

struct PrivateServerSettings {
  std::string program;       // the tolmsrv9x to start
  std::string folder;        // <data>/Server
  int readyWaitMs = 20000;   // for the server to say it is ready
  int stopWaitMs = 10000;    // for the exit after an accepted stop
  int termWaitMs = 5000;     // after SIGTERM, before SIGKILL
  int portAttempts = 3;      // starts on fresh ports when one was taken meanwhile
  std::function<void(const std::string&)> log;
  // Picks the two ports of a start; findFreePorts unless set.
  std::function<PortPair()> choosePorts;
};

class PrivateServer {
public:
  explicit PrivateServer(PrivateServerSettings settings);
  ~PrivateServer();

  // The tolmsrv9x beside the client binary, or in Server/ beside it; empty when none.
  static std::string findProgram(const std::string& clientDirectory);

  // Stops a server a crashed run left behind (by its run file).
  void stopLeftOver();
  // Ports, ini, start and the wait until it says it is ready, listening on
  // both ports. A port that someone else took between its choice and the
  // server's listen is noticed there, and the server starts again on other
  // ports: the client never talks to a stranger's port as to its own server.
  // False when it did not come up; the client then runs on as with an
  // unreachable server.
  bool start();
  // The stop sequence; the process is gone afterwards.
  void stop();

  const PortPair& ports() const { return fPorts; }
  bool running() const { return fChild.running(); }
  pid_t pid() const { return fChild.pid(); }
  std::string iniPath() const { return fSettings.folder + "/TolsSrv.ini"; }
  std::string runFilePath() const { return fSettings.folder + "/tolmsrv9x.run"; }

  // The secret written for this start (empty before it).
  const std::string& ownerSecret() const { return fOwnerSecret; }
  // Why its folder could not be made or used (the last start): the path,
  // the system's reason and what to do; empty when it could.
  const std::string& folderProblem() const { return fFolderProblem; }

  // The protocol and signal sequence for any server process, as stop() runs
  // it, with the secret that server was started with. Returns how it ended:
  // "accepted", "terminated" or "killed".
  static std::string stopProcess(ServerChild& child, std::uint16_t controlPort, const std::string& ownerSecret,
                                 const PrivateServerSettings& s);

private:
  enum class Readiness { Ready, PortTaken, NotUp };

  void log(const std::string& line) const;
  // Reads what the server printed into `output` from `outputFrom` on,
  // until it is ready.
  Readiness waitUntilReady(const std::string& output, std::uintmax_t outputFrom);
  // Ends a server whose ports are not known to be its own: by signal, never
  // by a request to a port that may be someone else's.
  void endUnconfirmed();

  PrivateServerSettings fSettings;
  PortPair fPorts;
  std::string fOwnerSecret;
  ServerChild fChild;
  // The server's line saying its data service could not listen (last start).
  std::string fListenFailure;
  std::string fFolderProblem;
};

}  // namespace ClientProgram

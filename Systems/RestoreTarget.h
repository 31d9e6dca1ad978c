// Which server folder a restore works on, and the server around it: a
// running server holds its lock in its data folder; after a restore that
// stopped it, the server beside the monitor's program is started again.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Systems {

// The lock name the server takes in its data folder.
inline constexpr const char* kServerLockName = "Tolm_9x_Server_Mutex";

// True when a server holds the lock of that folder now.
bool serverRunsIn(const std::string& folder);

// The folder a control connection named (command 30) when a restore may stop
// that server and restart it: an absolute, existing local folder whose lock
// is held. Empty otherwise, and the folder is then asked for.
std::string stoppableServerFolder(const std::string& reportedPath);

// True when both name the same existing folder.
bool sameFolder(const std::string& a, const std::string& b);

// Waits until the folder's lock is free, polling through `sleep` (ms) for at
// most `timeoutMs`; false when it is still held.
bool waitForServerExit(const std::string& folder, int timeoutMs, const std::function<void(int)>& sleep);

// "tolmsrv9x" in the folder of the running program.
std::string serverProgramBesideMonitor();

// A server program started in a session of its own; `ended` turns true once
// it has ended (a thread of the monitor reaps it).
struct StartedServer {
  pid_t pid = -1;
  std::shared_ptr<const std::atomic<bool>> ended;
};

// Starts `program --data-dir folder`, not waited for; no descriptor of the
// monitor is inherited. Nothing when it could not be started.
std::optional<StartedServer> startServerDetached(const std::string& program, const std::string& folder);

// Where a server on the folder is reached, from the folder's settings file
// (TolsSrv.ini): the address its control service listens on (this machine's
// name when it listens on all addresses) and the ports of its control and
// data services, the built-in ones where the file names none.
struct ServerAddress {
  std::string host = "localhost";
  std::uint16_t controlPort = 2002;
  std::uint16_t dataPort = 2000;
};
ServerAddress serverAddressOf(const std::string& folder);

// True when the control port answers a request (the ping) within the time.
bool controlPortAnswers(const ServerAddress& address, int timeoutMs);

// Waits until the control port answers, asking again after each pause of
// `sleep`; false once `ended` holds or `timeoutMs` has passed.
bool waitForServerAnswer(const ServerAddress& address, const std::function<bool()>& ended, int timeoutMs,
                         const std::function<void(int)>& sleep);

// The server's log in the folder.
std::string serverLogPath(const std::string& folder);
// The texts of the last `count` lines of that log, oldest first, without
// their time and thread columns.
std::vector<std::string> lastServerLogLines(const std::string& folder, std::size_t count);

// What the monitor says of the server that holds the folder a restore goes
// into, when it must log in to that server to stop it.
std::string serverToStopText(const std::string& question, const std::string& folder, const ServerAddress& address);
// What it says when the server started again after a restore did not answer.
std::string serverSilentText(const std::string& failure, const std::string& folder, const ServerAddress& address,
                             bool ended, const std::vector<std::string>& logLines);

}  // namespace Systems

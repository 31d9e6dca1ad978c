// Which server folder a restore works on, and the server around it: a
// running server holds its lock in its data folder; after a restore that
// stopped it, the server beside the monitor's program is started again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// Starts `program --data-dir folder` in a session of its own, not waited
// for; no descriptor of the monitor is inherited. False when it could not
// be started.
bool startServerDetached(const std::string& program, const std::string& folder);

}  // namespace Systems

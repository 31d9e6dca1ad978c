// The optional notification-area icon (build option TOLM_SERVER_TRAY): shows
// that the server runs; a double click starts the monitor that lies beside
// the server's executable.
#pragma once

namespace TolmServer {

// Runs the window system's event loop with the icon until a signal arrives
// on `signalFd` or the quit on `quitFd`. False at once without a display:
// the server then runs headless as without the option.
bool runTrayLoopUntilQuit(int signalFd, int quitFd);

}  // namespace TolmServer

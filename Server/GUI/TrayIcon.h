// The optional notification-area icon (build option TOLM_SERVER_TRAY): shows
// that the server runs; a double click starts the monitor that lies beside
// the server's executable.
#pragma once

namespace TolmServer {

// Runs the window system's event loop with the icon until a signal arrives
// on `signalFd` or the quit on `quitFd`. Without a display the server runs
// headless as without the option.
void runTrayLoopUntilQuit(int signalFd, int quitFd);

}  // namespace TolmServer

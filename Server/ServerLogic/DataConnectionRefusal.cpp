/*
 * Logs the refusal, sends two 0xFF bytes without reading the request, then closes the socket and
 * marks the connection's thread as stopped.
 */
#include "DataConnectionRefusal.h"

#include <cstdint>

#include "ConnectionThreads.h"
#include "ServerLog.h"

namespace TolmServer {

void refuseDataConnection(ServerSocketThread& thread) {
  SRV_LOG("Data connection from %s refused: this server does not serve data connections yet",
          thread.peerAddress().c_str());
  const std::uint8_t failed[2] = {0xFF, 0xFF};
  thread.dataSocket()->write(failed, 2);
  thread.closeSocket();
  thread.setStop();
}

}  // namespace TolmServer

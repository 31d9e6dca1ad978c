/*
 * Turns a "host:port" text into a server address and stores it in the application's network
 * options. Text that does not parse gives no server, just as an unset variable does.
 */
#include "SharedServer.h"

#include <charconv>
#include <cstdlib>

#include "AppOptions.h"
#include "MdiApp.h"

namespace ClientProgram {

std::optional<SharedServer> sharedServerFromText(const std::string& text) {
  // The last colon separates the port, so "[::1]:4000" gives the host "[::1]" and port 4000.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  unsigned port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, port);
  // "80x" fails because parsing stops before the end, 65536 because of the range.
  if (error != std::errc() || end != last || port == 0 || port > 65535) return std::nullopt;
  return SharedServer{text.substr(0, colon), std::uint16_t(port)};
}

std::optional<SharedServer> sharedServerFromEnvironment() {
  const char* text = std::getenv("TOLM_SERVER");
  return text && *text ? sharedServerFromText(text) : std::nullopt;
}

void useSharedServer(MdiApp& app, const SharedServer& server) {
  NetworkOptions* network = app.options()->networkOptions();
  network->setConnectionType(NetworkOptions::ctTcp);
  network->setTcpHost(server.host);
  network->setTcpPort(server.port);
  network->setFirstConnectDone(true);
  app.commitOptions();
  app.log("Shared server %s:%u.", server.host.c_str(), unsigned(server.port));
}

}  // namespace ClientProgram

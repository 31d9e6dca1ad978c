/*
 * Turns the connection settings into a client socket object that already has its server address.
 * Only the fields of the chosen type are used, and ServerConnection calls connect on the result
 * later.
 */
#include "ClientSockets.h"

#include "_debug.h"
#include "_httptunnel.h"
#include "_nettrans.h"

VEXIL_TRACE_GROUP()

namespace Transport {

using Vexil::Net::TCPSocketAddress;
using Str = Vexil::String::String;

std::unique_ptr<Vexil::Net::ClientSocket> makeClientSocket(const ConnectionSettings& settings) {
  switch (settings.type) {
    case ConnectionSettings::netBios:
      // Only the low byte of the port is passed on: 15 stays 15, and 271 gives 15 too.
      return std::make_unique<Vexil::Net::NBClientSocket>(new Vexil::Net::NBSocketAddress(
          Str(settings.netBiosName.c_str()), std::uint8_t(settings.netBiosPort & 0xFF)));
    case ConnectionSettings::http: {
      auto socket = std::make_unique<Vexil::Net::HTTPClientSocket>(
          new TCPSocketAddress(Str(settings.httpHost.c_str()), settings.httpPort));
      // The tunnel keeps its server address as the target; the proxy is set in addition to it.
      if (settings.useProxy) {
        socket->setUseProxy(true);
        socket->setProxyAddress(new TCPSocketAddress(Str(settings.proxyHost.c_str()), settings.proxyPort));
      }
      return socket;
    }
    // TCP leaves the switch for the common return below, which also serves unknown types.
    case ConnectionSettings::tcp:
      break;
    default:
      VTRACE(1, "Unknown connection type %d, using TCP", int(settings.type));
      break;
  }
  return std::make_unique<Vexil::Net::TCPClientSocket>(
      new TCPSocketAddress(Str(settings.tcpHost.c_str()), settings.tcpPort));
}

}  // namespace Transport

// The client socket of a connection type: TCP, the NetBIOS stand-in or the
// HTTP tunnel (through a proxy when asked).
#pragma once

#include <memory>

#include "ConnectionSettings.h"

namespace Vexil::Net {
class ClientSocket;
}

namespace Transport {

// A type outside 0..2 is logged and taken as TCP: the options dialog is
// only reachable after a connection, so refusing would lock the user out.
std::unique_ptr<Vexil::Net::ClientSocket> makeClientSocket(const ConnectionSettings& settings);

}  // namespace Transport

// The private server's owner secret: a loopback address is no identity (every
// account of this computer shares it), so the client proves that the private
// server is its own with a fresh random secret it writes into the server's
// settings file (0600, in a 0700 folder) at each start. The secret stands in
// for the empty password of the data log-in and of the control stop.
#pragma once

#include <cstdint>
#include <string>

#include "ConnectionSettings.h"

namespace ClientProgram {

// 32 bytes from the system's random source as 64 hex digits; empty when
// the source fails.
std::string newOwnerSecret();

// The running private server, for the log-ins of this process.
void rememberPrivateServer(std::uint16_t dataPort, const std::string& secret);
void forgetPrivateServer();

// Settings that reach the private server (TCP to this computer on its data
// port) carry its secret; any other server never sees it.
Transport::ConnectionSettings withOwnerSecret(Transport::ConnectionSettings settings);

}  // namespace ClientProgram

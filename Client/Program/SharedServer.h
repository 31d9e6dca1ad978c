// A team's shared server instead of the private one: TOLM_SERVER names it
// as "host:port". The client then keeps that host and port in its network
// options at every start (its private server's port does not replace
// them) and asks each user to log in with their own account, rather than
// making the first connection as Admin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class MdiApp;

namespace ClientProgram {

struct SharedServer {
  std::string host;
  std::uint16_t port = 0;
};

// "host:port" with a port from 1 to 65535; none for anything else.
std::optional<SharedServer> sharedServerFromText(const std::string& text);
// TOLM_SERVER, when set and valid.
std::optional<SharedServer> sharedServerFromEnvironment();
// Stores the server in the network options (TCP) and marks the first
// connection as made, so that the log-in dialog comes next.
void useSharedServer(MdiApp& app, const SharedServer& server);

}  // namespace ClientProgram

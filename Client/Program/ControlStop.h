// Asks a server to shut down over its control protocol: log-in (command 0)
// with the login and password, then shut-down (command 19) with the same.
#pragma once

#include <cstdint>
#include <string>

namespace ClientProgram {

// True when the server on 127.0.0.1:port accepted both requests. Every
// socket step is bounded by timeoutMs; nothing throws.
bool requestServerStop(std::uint16_t port, const std::string& login, const std::string& password, int timeoutMs);

}  // namespace ClientProgram

// The two ports of the private server and the rule for storing its data port.
#pragma once

#include <cstdint>
#include <string>

namespace ClientProgram {

struct PortPair {
  std::uint16_t data = 0;
  std::uint16_t control = 0;
  bool found() const { return data != 0 && control != 0; }
};

// Two distinct ports free on 127.0.0.1 (both sockets stay bound until both
// are known); {0, 0} when none could be had.
PortPair findFreePorts();

// True for the names and addresses that mean this computer.
bool isLoopbackHost(const std::string& host);

// The TCP port to store after a start: the private server's data port when
// the first connection was made, the stored host is this computer and a data
// port was found; otherwise the stored port stays, so a user pointed at a
// remote server keeps it.
std::uint16_t tcpPortAfterStart(bool firstConnectDone, const std::string& tcpHost, std::uint16_t storedPort,
                                std::uint16_t privateDataPort);

}  // namespace ClientProgram

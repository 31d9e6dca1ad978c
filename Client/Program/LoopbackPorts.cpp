#include "LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ClientProgram {

namespace {

// A socket bound to a port the system chose on 127.0.0.1; -1 on failure.
int bindAny(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // The port in the zeroed address is 0, which asks bind() to choose one; getsockname() then reads
  // the choice back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

PortPair findFreePorts() {
  PortPair ports;
  const int first = bindAny(ports.data);
  if (first < 0) return {};
  const int second = bindAny(ports.control);
  ::close(first);
  // Returns a fresh pair because ports.data is already filled in here.
  if (second < 0) return {};
  ::close(second);
  return ports;
}

bool isLoopbackHost(const std::string& host) {
  std::string h = host;
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (h.empty() || h == "localhost" || h == "localhost." || h == "::1" || h == "[::1]" ||
      h == "ip6-localhost")
    return true;
  in_addr a{};
  if (::inet_pton(AF_INET, h.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
  return false;
}

std::uint16_t tcpPortAfterStart(bool firstConnectDone, const std::string& tcpHost, std::uint16_t storedPort,
                                std::uint16_t privateDataPort) {
  if (!firstConnectDone || privateDataPort == 0 || !isLoopbackHost(tcpHost)) return storedPort;
  return privateDataPort;
}

}  // namespace ClientProgram

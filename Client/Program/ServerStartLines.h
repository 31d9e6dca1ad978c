// What a starting tolmsrv9x prints on its standard output: one line for each
// service that listens ("tolmsrv9x: <service> listening on <address>:<port>")
// and "tolmsrv9x: ready" once it serves. Only these lines prove that a port
// is held by our own server and not by whoever took it since it was chosen.
#pragma once

#include <cstdint>
#include <string>

namespace ClientProgram {

inline constexpr const char* kDataServiceName = "TCP Server Service";
inline constexpr const char* kControlServiceName = "Server Control Service";

class ServerStartLines {
public:
  explicit ServerStartLines(const std::string& output) : fOutput(output) {}

  bool ready() const;
  // True when the server said that this service listens on this port.
  bool listens(const std::string& service, std::uint16_t port) const;

private:
  std::string fOutput;
};

}  // namespace ClientProgram

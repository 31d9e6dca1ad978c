// What a starting tolmsrv9x prints on its standard output: one line for each
// service that listens ("tolmsrv9x: <service> listening on <address>:<port>")
// and "tolmsrv9x: ready" once it serves. Only these lines prove that a port
// is held by our own server and not by whoever took it since it was chosen.
// A server whose data service cannot listen ends at once, saying so
// ("tolmsrv9x: Aborting. <service> cannot listen on <address>:<port>: ...").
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
  // The line in which a server that ended said this service could not
  // listen on this port (the reason follows the port); empty: none.
  std::string listenFailure(const std::string& service, std::uint16_t port) const;

private:
  std::string fOutput;
};

}  // namespace ClientProgram

/*
 * Answers questions about the server's start from a copy of its output. Each call scans the text
 * again from the top and keeps no position, so the calls may come in any order.
 */
#include "ServerStartLines.h"

#include <sstream>

namespace ClientProgram {

namespace {
constexpr const char* kPrefix = "tolmsrv9x: ";
}

bool ServerStartLines::ready() const {
  std::istringstream in(fOutput);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(std::string(kPrefix) + "ready", 0) == 0) return true;
  return false;
}

bool ServerStartLines::listens(const std::string& service, std::uint16_t port) const {
  const std::string head = kPrefix + service + " listening on ";
  // The colon belongs to the match: port 80 gives ":80", which does not fit a line ending in
  // ":8080".
  const std::string tail = ":" + std::to_string(port);
  std::istringstream in(fOutput);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size()) continue;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

std::string ServerStartLines::listenFailure(const std::string& service, std::uint16_t port) const {
  const std::string what = service + " cannot listen on ";
  const std::string where = ":" + std::to_string(port) + ":";
  std::istringstream in(fOutput);
  for (std::string line; std::getline(in, line);) {
    // The service name may stand anywhere after the prefix, as "Aborting. " can come before it;
    // the port must follow the name.
    if (line.rfind(kPrefix, 0) != 0) continue;
    const std::size_t at = line.find(what);
    if (at != std::string::npos && line.find(where, at + what.size()) != std::string::npos) return line;
  }
  return {};
}

}  // namespace ClientProgram

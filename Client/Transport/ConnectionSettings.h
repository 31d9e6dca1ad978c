// Where and how the client reaches its server: the network options as the
// transport needs them, without the option database.
#pragma once

#include <cstdint>
#include <string>

namespace Transport {

struct ConnectionSettings {
  enum Type : std::uint8_t { netBios = 0, tcp = 1, http = 2 };
  Type type = tcp;
  std::string netBiosName;
  std::uint16_t netBiosPort = 15;  // its low byte is the NetBIOS number
  std::string tcpHost = "127.0.0.1";
  std::uint16_t tcpPort = 2000;
  std::string httpHost = "127.0.0.1";
  std::uint16_t httpPort = 2001;
  bool useProxy = false;
  std::string proxyHost = "127.0.0.1";
  std::uint16_t proxyPort = 8080;
  // The secret of the client's own private server, when these settings
  // reach it: presented where the log-in's password is empty.
  std::string ownerSecret;
};

}  // namespace Transport

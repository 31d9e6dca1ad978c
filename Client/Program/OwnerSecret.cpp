/*
 * Makes the owner secret, remembers it together with the private server's data port, and puts it
 * into matching connection settings. The remembered pair is shared by the whole process and is
 * replaced or emptied as one. A data port of 0 means that no private server is known.
 */
#include "OwnerSecret.h"

#include <sys/random.h>

#include <cerrno>

#include "LoopbackPorts.h"

namespace ClientProgram {

namespace {

// Main thread only, as every log-in of the client.
struct PrivateServerOwner {
  std::uint16_t dataPort = 0;
  std::string secret;
};

PrivateServerOwner& owner() {
  static PrivateServerOwner o;
  return o;
}

}  // namespace

std::string newOwnerSecret() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // goes on until all 32 are there.
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += std::size_t(n);
  }
  static const char digits[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    secret += digits[b >> 4];
    secret += digits[b & 15];
  }
  return secret;
}

void rememberPrivateServer(std::uint16_t dataPort, const std::string& secret) {
  owner().dataPort = dataPort;
  owner().secret = secret;
}

void forgetPrivateServer() { rememberPrivateServer(0, {}); }

Transport::ConnectionSettings withOwnerSecret(Transport::ConnectionSettings settings) {
  const PrivateServerOwner& o = owner();
  if (o.dataPort && settings.type == Transport::ConnectionSettings::tcp && settings.tcpPort == o.dataPort &&
      isLoopbackHost(settings.tcpHost))
    settings.ownerSecret = o.secret;
  else
    settings.ownerSecret.clear();
  return settings;
}

}  // namespace ClientProgram

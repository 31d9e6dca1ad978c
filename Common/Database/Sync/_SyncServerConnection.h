// The client's data connection to the server as the synchronisation layer
// sees it. The client frame implements it over its data socket (reconnecting
// or asking the user before a read or write when needed); tests script it.
// Fields are little-endian with no framing.
#pragma once

#include <cstdint>

#include "_SyncTimeStamp.h"

namespace Vexil::Sync {

class ServerConnection {
public:
  virtual ~ServerConnection() = default;

  // Writes n bytes; reads exactly n bytes. Failures throw (the frame's
  // socket error, or the user's abort when no connection can be had).
  virtual void write(const void* data, std::uint32_t n) = 0;
  virtual void read(void* data, std::uint32_t n) = 0;
  // The socket's own state; no reconnect.
  virtual bool isConnected() const = 0;
  virtual void closeSocket() = 0;
  // Connects (a new server session) when the link is down, as the next
  // read or write would; nothing where the link reconnects by itself.
  virtual void ensureConnected() {}

  void writeU8(std::uint8_t v) { write(&v, 1); }
  void writeU16(std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    write(b, 2);
  }
  void writeU32(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    write(b, 4);
  }
  void writeStamp(SyncTimeStamp s) {
    writeU32(s.low);
    writeU32(s.high);
  }
  std::uint8_t readU8() {
    std::uint8_t v = 0;
    read(&v, 1);
    return v;
  }
  std::uint16_t readU16() {
    std::uint8_t b[2] = {};
    read(b, 2);
    return std::uint16_t(b[0] | (b[1] << 8));
  }
  std::uint32_t readU32() {
    std::uint8_t b[4] = {};
    read(b, 4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  }
  SyncTimeStamp readStamp() {
    SyncTimeStamp s;
    s.low = readU32();
    s.high = readU32();
    return s;
  }
};

}  // namespace Vexil::Sync

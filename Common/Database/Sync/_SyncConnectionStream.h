// An object stream over the server connection, so that objects travel in
// the exchanges of the data protocol. Bytes put back with unread() are read
// again before the connection's: the fetch looks at an object's class and id
// before it lets the object stream store anything.
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbStream.h"

namespace Vexil::Sync {

class ServerConnection;

class ServerConnectionStream : public Odb::OdbObjectInStream, public Odb::OdbObjectOutStream {
public:
  explicit ServerConnectionStream(ServerConnection& connection) : fConnection(connection) {}

  void read(void* data, std::uint32_t n) override;
  void write(const void* data, std::uint32_t n) override;
  // The next reads answer these bytes first.
  void unread(const void* data, std::uint32_t n);

private:
  ServerConnection& fConnection;
  std::vector<std::uint8_t> fPending;
  std::size_t fPendingPos = 0;
};

}  // namespace Vexil::Sync

/*
 * Reads drain the bytes put back with unread before touching the connection, and one read may span
 * both sources; writes go straight to the connection.
 */
#include "_SyncConnectionStream.h"

#include <cstring>

#include "_SyncServerConnection.h"

namespace Vexil::Sync {

void ServerConnectionStream::read(void* data, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(data);
  const std::size_t buffered = fPending.size() - fPendingPos;
  if (buffered > 0) {
    const std::uint32_t take = std::uint32_t(buffered < n ? buffered : n);
    std::memcpy(out, fPending.data() + fPendingPos, take);
    fPendingPos += take;
    if (fPendingPos == fPending.size()) {
      fPending.clear();
      fPendingPos = 0;
    }
    out += take;
    n -= take;
  }
  if (n > 0) fConnection.read(out, n);
}

void ServerConnectionStream::write(const void* data, std::uint32_t n) { fConnection.write(data, n); }

void ServerConnectionStream::unread(const void* data, std::uint32_t n) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  // Inserting at the read position makes the latest put-back come out first: with 3 of 8 pending
  // bytes consumed, new bytes land before the fourth.
  fPending.insert(fPending.begin() + std::ptrdiff_t(fPendingPos), in, in + n);
}

}  // namespace Vexil::Sync

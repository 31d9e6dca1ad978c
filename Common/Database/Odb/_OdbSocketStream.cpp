// The object stream over a data socket.
#include "_OdbSocketStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "_Arena.h"
#include "_FaultHook.h"
#include "_debug.h"
#include "_nettrans.h"

namespace Vexil::Odb {

namespace {

// The piece a receive into storage memory takes at a time.
constexpr std::uint32_t kBounceBytes = 64u << 10;

bool dumping(const Net::DataSocket& socket) {
  return StreamDetail::traceGroup().getLevel() > 2 && !socket.isSensitive();
}

}  // namespace

String::String odbStreamHexDump(const void* data, std::uint32_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t(count) * 3);
  const auto* bytes = static_cast<const std::int8_t*>(data);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(bytes[i]));
    char digits[8];
    int n = 0;
    std::uint32_t v = value;
    do {
      digits[n++] = kDigits[v & 15];
      v >>= 4;
    } while (v);
    text += ' ';
    while (n) text += digits[--n];
  }
  return String::String(text);
}

ObjectSocketStream::ObjectSocketStream(Net::DataSocket* socket, OdbStorage* destination)
    : destinationStorage(destination), fSocket(socket) {}

ObjectSocketStream::~ObjectSocketStream() = default;

void ObjectSocketStream::read(void* data, std::uint32_t count) {
  if (!fSocket) throw Error("Not connected");
  // Storage memory is write-protected until touched: the kernel would
  // answer the receive with EFAULT instead of faulting. Touching first is
  // not enough where several sessions share the storage: while the
  // receive waits for the peer, another session's commit may make the
  // page read-only again. Such a receive goes through a buffer of the
  // thread's own, and the copy out of it takes the fault.
  prefaultForWrite(data, count);
  std::memset(data, 0, count);
  auto* at = static_cast<char*>(data);
  const bool storageMemory = Arena::contains(data);
  thread_local std::vector<char> bounce;
  if (storageMemory && bounce.empty()) bounce.resize(kBounceBytes);
  std::uint32_t remaining = count;
  while (remaining) {
    const std::uint32_t most = storageMemory ? kBounceBytes : unsigned(INT_MAX);
    const int ask = int(std::min(remaining, most));
    char* into = storageMemory ? bounce.data() : at;
    const int got = fSocket->read(into, ask, false);
    if (got == 0) throw Error("Disconnected");
    if (got < 0 || got > ask) throw Error("Error reading from socket", got == -1 ? errno : 0);
    if (storageMemory) std::memcpy(at, into, std::size_t(got));
    if (dumping(*fSocket))
      VTRACE_GROUP(StreamDetail::traceGroup(), 3, "STRM: IN -%s", odbStreamHexDump(at, unsigned(got)).c_str());
    at += got;
    remaining -= unsigned(got);
  }
}

void ObjectSocketStream::write(const void* data, std::uint32_t count) {
  if (!fSocket) throw Error("Not connected");
  if (!count) return;
  // The socket takes an int count.
  if (count > unsigned(INT_MAX)) throw Error("Cannot send data");
  // Every page of the buffer is present before the socket call.
  const auto* bytes = static_cast<const volatile char*>(data);
  for (std::uint32_t at = count - 1;; at -= 4096) {
    static_cast<void>(bytes[at]);
    if (at < 4096) {
      static_cast<void>(bytes[0]);
      break;
    }
  }
  const int taken = fSocket->write(data, int(count));
  if (taken < 0) throw Error("Cannot send data", errno);
  if (taken == 0) throw Error("Connection is broken");
  if (dumping(*fSocket))
    VTRACE_GROUP(StreamDetail::traceGroup(), 3, "STRM: OUT -%s",
                 odbStreamHexDump(data, taken > int(count) ? count : unsigned(taken)).c_str());
}

}  // namespace Vexil::Odb

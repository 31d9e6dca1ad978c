// The object stream over a data socket.
#include "_OdbSocketStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "_Arena.h"
#include "_debug.h"
#include "_nettrans.h"

namespace Vexil::Odb {

namespace {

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
  auto* at = static_cast<char*>(data);
  std::memset(data, 0, count);
  if (!Arena::contains(data)) {
    receive(at, count);
    return;
  }
  // Storage memory: the kernel answers a receive into a write-protected
  // page with EFAULT instead of faulting, and another thread's commit may
  // protect a page again at any moment, even one touched just before. The
  // bytes come through a buffer of the stream's own and are stored by a
  // copy, whose faults the storage's handler takes.
  char buffer[16384];
  while (count) {
    const std::uint32_t n = std::min<std::uint32_t>(count, sizeof buffer);
    receive(buffer, n);
    std::memcpy(at, buffer, n);
    at += n;
    count -= n;
  }
}

void ObjectSocketStream::receive(char* at, std::uint32_t count) {
  std::uint32_t remaining = count;
  while (remaining) {
    const int ask = remaining > unsigned(INT_MAX) ? INT_MAX : int(remaining);
    const int got = fSocket->read(at, ask, false);
    if (got == 0) throw Error("Disconnected");
    if (got < 0 || got > ask) throw Error("Error reading from socket");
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
  if (taken < 0) throw Error("Cannot send data");
  if (taken == 0) throw Error("Connection is broken");
  if (dumping(*fSocket))
    VTRACE_GROUP(StreamDetail::traceGroup(), 3, "STRM: OUT -%s",
                 odbStreamHexDump(data, taken > int(count) ? count : unsigned(taken)).c_str());
}

}  // namespace Vexil::Odb

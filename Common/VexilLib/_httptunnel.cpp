#include "_httptunnel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Net {

// ------------------------------------------------------------ data socket

HTTPDataSocket::HTTPDataSocket(SocketConnection* connection, bool proxyMode) : TCPDataSocket(connection) {
  if (proxyMode)
    fKeepAliveSlot = SocksInitializer::timer().add(&keepAliveCallback, this, kKeepAlivePeriod, true);
}

HTTPDataSocket::~HTTPDataSocket() {
  // Waits for a tick that may be sending a keep-alive byte of this socket.
  if (fKeepAliveSlot) SocksInitializer::timer().remove(fKeepAliveSlot);
}

void HTTPDataSocket::keepAliveCallback(void* self) {
  // Unescaped, into the write buffer: goes out with the next flush. On the
  // timer thread, which never waits on one socket: a buffer in use or full
  // means bytes are flowing, and no filler is needed.
  const std::uint8_t filler = kKeepAlive;
  static_cast<HTTPDataSocket*>(self)->writeIfFree(&filler, 1);
}

int HTTPDataSocket::write(const void* data, int count) {
  if (!fHeaderDone) return SocksDataSocket::write(data, count);
  if (count < 0) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  int j = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    const int need = c >= kEscape ? 2 : 1;
    // A chunk that cannot take the whole pair goes first: at most 1023
    // bytes, and a keep-alive between chunks never splits a pair.
    if (j + need > kChunkSize) {
      if (writeChunk(fStaging, j) != j) return -1;
      j = 0;
    }
    if (need == 2) fStaging[j++] = kEscape;
    fStaging[j++] = c;
  }
  // The last chunk's failure counts as the write's failure.
  if (j > 0 && writeChunk(fStaging, j) != j) return -1;
  return count;
}

bool HTTPDataSocket::fill(bool block) {
  // Repeats only while bytes arrive of which none is data.
  for (;;) {
    const int space = kBufferSize - fReadCount;
    if (space <= 0) return false;  // an empty receive would look like a closed peer
    if (!block && SocksDataSocket::available() <= 0) return false;
    const int n = SocksDataSocket::read(fReadBuffer + fReadCount, space, false);
    if (n <= 0) return false;
    int kept = fReadCount;
    for (int i = fReadCount; i < fReadCount + n; ++i) {
      const std::uint8_t b = fReadBuffer[i];
      if (fEscapePending || b < kEscape) {
        fEscapePending = 0;
        fReadBuffer[kept++] = b;
      } else if (b == kKeepAlive) {
        if (fEchoKeepAlive.load()) SocksDataSocket::write(&b, 1);
      } else {
        fEscapePending = 1;
      }
    }
    const bool anyKept = kept > fReadCount;
    fReadCount = kept;
    if (anyKept) return true;
  }
}

int HTTPDataSocket::read(void* buffer, int count, bool peek) {
  if (!fHeaderDone) return SocksDataSocket::read(buffer, count, peek);
  if (count <= 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  bool block = fReadCount == 0;
  int delivered = 0;
  while (delivered < count) {
    if (!fill(block) && fReadCount == 0) break;
    const int n = std::min(count - delivered, fReadCount);
    std::memcpy(out + delivered, fReadBuffer, std::size_t(n));
    delivered += n;
    if (peek) break;
    std::memmove(fReadBuffer, fReadBuffer + n, std::size_t(fReadCount - n));
    fReadCount -= n;
    block = false;
  }
  return delivered;
}

int HTTPDataSocket::available() {
  if (!fHeaderDone) return SocksDataSocket::available();
  if (fReadCount == 0) fill(false);
  return fReadCount;
}

// ---------------------------------------------------------- client socket

bool HTTPClientSocket::buildRequestHeader(const Str& host, std::uint16_t port, bool proxyMode, Str& header) {
  if (!proxyMode) {
    header = "POST / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    return true;
  }
  const char* text = host.c_str();
  for (unsigned i = 0; i < host.length(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= ' ' || c == 0x7F) return false;
  }
  std::string h(text, host.length());
  std::string request = "POST http://" + h + ":" + std::to_string(port) +
                        "/ HTTP/1.0\r\nProxy-Connection: keep-alive\r\nHost: " + h + "\r\n\r\n";
  header = request;
  return true;
}

void HTTPClientSocket::connect() {
  if (!fAddress) fAddress = createAddress();
  Str header;
  if (!buildRequestHeader(fAddress->host(), fAddress->port(), fUseProxy != 0, header)) {
    // The host text itself is not logged: it may hold line breaks.
    Debug::DebugTracer& tracer = Debug::currentTracer();
    tracer.location(__FILE__, __LINE__);
    tracer.message("Can't connect to server, invalid host name for the HTTP request");
    tracer.endLine();
    return;
  }
  SocksClientSocket::connect();
  if (fConnected && fDataSocket) fDataSocket->write(header.c_str(), int(header.length()));
}

void HTTPClientSocket::connect(SocksSocketAddress* /*address*/) {
  VEXIL_ASSERT(0, "HTTPClientSocket::connect with an address is not supported");
}

DataSocket* HTTPClientSocket::createDataSocket(SocketConnection* connection) {
  return new HTTPDataSocket(connection, fUseProxy != 0);
}

}  // namespace Vexil::Net

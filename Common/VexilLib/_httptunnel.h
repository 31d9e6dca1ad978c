// HTTP tunnelling: the data protocol inside one long POST request. After the
// request header the connection carries, in both directions:
//   00..FD  that byte          FE FE  the byte FE
//   FE FF   the byte FF        FE b   the byte b (taken literally)
//   a lone FF  keep-alive filler, no data
// In proxy mode the client sends one FF every 2000 ms so that the proxy does
// not drop an idle request.
#pragma once

#include <atomic>
#include <cstdint>

#include "_nettrans.h"

namespace Vexil::Net {

class HTTPDataSocket : public TCPDataSocket {
public:
  static constexpr int kKeepAlivePeriod = 2000;  // ms, proxy mode only
  static constexpr std::uint8_t kEscape = 0xFE;
  static constexpr std::uint8_t kKeepAlive = 0xFF;

  // In proxy mode a periodic keep-alive element goes on the socket timer.
  HTTPDataSocket(SocketConnection* connection, bool proxyMode);
  ~HTTPDataSocket() override;

  // Escapes into staged chunks of at most 1023 bytes, each handed whole to
  // the buffered write, so a keep-alive byte never splits an escape pair.
  int write(const void* data, int count) override;
  // Takes nothing: an escape pair must never be split by a send.
  int writeWithoutWaiting(const void*, int) override { return 0; }
  // Unescaped bytes; keep-alive bytes are dropped. Blocks only while nothing
  // is buffered; 0 when nothing came (closed peer or error).
  int read(void* buffer, int count, bool peek = false) override;
  // Unescaped bytes ready without blocking.
  int available() override;

  // The server's end answers every keep-alive byte with one.
  void setEchoKeepAlive(bool echo) { fEchoKeepAlive.store(echo); }
  bool hasKeepAliveTimer() const { return fKeepAliveSlot != nullptr; }
  // Plain bytes, before the tunnel starts (the server's request header).
  int readPlain(void* buffer, int count) { return SocksDataSocket::read(buffer, count, false); }
  // While false, read, write and available pass bytes through unchanged; the
  // server's end sets it once the request header has been read. True by default.
  void setHeaderDone(bool done) { fHeaderDone = done; }
  bool headerDone() const { return fHeaderDone; }

  // The largest staged chunk.
  static constexpr int kChunkSize = 1023;

protected:
  // Hands one staged chunk to the buffered write; every chunk holds whole
  // escape pairs. A seam for tests that watch the chunking.
  virtual int writeChunk(const std::uint8_t* chunk, int count) { return SocksDataSocket::write(chunk, count); }

private:
  static void keepAliveCallback(void* self);
  // Reads (blocking or only what is there) and unescapes into the read
  // buffer; true when a data byte was kept.
  bool fill(bool block);

  Timers::TimerElement* fKeepAliveSlot = nullptr;
  std::uint8_t fEscapePending = 0;
  bool fHeaderDone = true;
  std::atomic<bool> fEchoKeepAlive{false};
  int fReadCount = 0;
  std::uint8_t fReadBuffer[kBufferSize];
  std::uint8_t fStaging[kBufferSize];
};

class HTTPClientSocket : public TCPClientSocket {
public:
  explicit HTTPClientSocket(SocksSocketAddress* address = nullptr) : TCPClientSocket(address) {}

  // Connects (to the proxy when use-proxy is set) and sends the request
  // header; nothing is read back.
  void connect() override;
  // Not supported: an assertion failure.
  void connect(SocksSocketAddress* address) override;
  DataSocket* createDataSocket(SocketConnection* connection) override;

  // The request header; in proxy mode it names host:port. False (header
  // untouched) when that host holds a control character or blank, which
  // would let it add lines to the request.
  static bool buildRequestHeader(const Str& host, std::uint16_t port, bool proxyMode, Str& header);
};

}  // namespace Vexil::Net

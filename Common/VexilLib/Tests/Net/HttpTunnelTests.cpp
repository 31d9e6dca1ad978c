/*
 * Drives the HTTP tunnel sockets over real loopback connections and compares the exact bytes seen
 * at each end. TunnelPair puts an HTTPDataSocket on one end and leaves the other a plain
 * descriptor, so a test either writes data and reads raw wire bytes at the peer, or sends raw
 * bytes from the peer and reads decoded data. On the wire 0xFE makes the next byte literal and a
 * bare 0xFF is a keep-alive, so data bytes 0xFE and 0xFF travel as pairs. Written bytes are staged
 * until a flush, explicit or by the socket timer, which many tests put on a manual clock. The
 * client tests check the request header that goes out ahead of tunnel data.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetTestSupport.h"
#include "_assert.h"
#include "_httptunnel.h"

using namespace NetTest;
using Vexil::Net::HTTPClientSocket;
using Vexil::Net::HTTPDataSocket;
using Vexil::Net::SocksSocketConnection;
using Vexil::Net::Str;
using Vexil::Net::TCPSocketAddress;

namespace {

// Builds the expected wire form apart from the code under test: 0x41 0xFF becomes 0x41 0xFE 0xFF.
// Only 0xFE and 0xFF pass the comparison, so the result is at most twice as long as the input.
Bytes escaped(const Bytes& data) {
  Bytes wire;
  for (std::uint8_t b : data) {
    if (b >= 0xFE) wire.push_back(0xFE);
    wire.push_back(b);
  }
  return wire;
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An HTTP data socket over a loopback connection, and the peer's plain end.
class TunnelPair {
public:
  explicit TunnelPair(bool proxyMode) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(listener.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a loopback connect from the listen queue, so one thread can connect
    // first and accept afterwards.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "loopback connect";
    data = std::make_unique<HTTPDataSocket>(new SocksSocketConnection(fd, nullptr, Str("127.0.0.1")), proxyMode);
    peer = listener.accept();
  }
  ~TunnelPair() {
    data->close();
    ::close(peer);
  }
  TunnelPair(const TunnelPair&) = delete;
  TunnelPair& operator=(const TunnelPair&) = delete;

  // Reads until n data bytes came (bounded rounds).
  Bytes readData(std::size_t n) {
    Bytes got(n);
    std::size_t have = 0;
    for (int round = 0; round < 100 && have < n; ++round) {
      // A read may return less than asked, so each round asks only for what is still missing.
      int r = data->read(got.data() + have, int(n - have));
      if (r <= 0) break;
      have += std::size_t(r);
    }
    // Cuts the result to what really came, so an early end shows up as a failed comparison and not
    // as trailing zeros.
    got.resize(have);
    return got;
  }

  LoopbackListener listener;
  std::unique_ptr<HTTPDataSocket> data;
  int peer = -1;
};

// One pair of matching forms, used in both directions: the write test goes from data to wire, the
// read test from wire to data.
struct EscapeCase {
  const char* name;
  Bytes data;
  Bytes wire;
};

}  // namespace

TEST(HttpEscaping, WriteEscapesFeAndFf) {
  const EscapeCase cases[] = {
      {"mixed", {0x41, 0xFE, 0x42, 0xFF}, {0x41, 0xFE, 0xFE, 0x42, 0xFE, 0xFF}},
      {"plain", {0x00, 0x7F, 0xFD}, {0x00, 0x7F, 0xFD}},
      {"pairs", {0xFE, 0xFE}, {0xFE, 0xFE, 0xFE, 0xFE}},
  };
  // Declared before the pair, so it is destroyed after it and the real clock returns only once the
  // sockets are closed.
  ManualSocketTimer timer;
  TunnelPair pair(false);
  for (const auto& c : cases) {
    // The result counts data bytes, not wire bytes: "mixed" returns 4 although 6 bytes go out.
    EXPECT_EQ(pair.data->write(c.data.data(), int(c.data.size())), int(c.data.size())) << c.name;
    pair.data->flush();
    EXPECT_EQ(readBytes(pair.peer, c.wire.size()), c.wire) << c.name;
  }
}

TEST(HttpEscaping, LongWritesCrossChunksWithoutSplittingPairs) {
  ManualSocketTimer timer;
  TunnelPair pair(false);
  const Bytes ff(2000, 0xFF);
  EXPECT_EQ(pair.data->write(ff.data(), 2000), 2000);
  pair.data->flush();
  EXPECT_EQ(readBytes(pair.peer, 4000), escaped(ff));

  // An escape pair at the chunk boundary (bytes 1021 and 1022 of the staging).
  Bytes data(1021, 'a');
  data.push_back(0xFE);
  // The seed fixes the bytes, so a failure repeats with the same data.
  const Bytes tail = pattern(5000, 7);
  data.insert(data.end(), tail.begin(), tail.end());
  EXPECT_EQ(pair.data->write(data.data(), int(data.size())), int(data.size()));
  pair.data->flush();
  const Bytes wire = escaped(data);
  EXPECT_EQ(readBytes(pair.peer, wire.size()), wire);
}

// Records the chunks the escaping write hands to the buffered write.
class ChunkRecordingSocket : public HTTPDataSocket {
public:
  using HTTPDataSocket::HTTPDataSocket;
  std::vector<Bytes> chunks;

protected:
  int writeChunk(const std::uint8_t* chunk, int count) override {
    // Copies the bytes, then lets the base class send them, so the test can compare the chunks
    // with what the peer receives.
    chunks.emplace_back(chunk, chunk + count);
    return HTTPDataSocket::writeChunk(chunk, count);
  }
};

// Keep-alives land between chunks: each chunk is at most 1023 bytes and
// ends on a whole escape pair.
TEST(HttpEscaping, ChunksHoldAtMost1023BytesOfWholePairs) {
  // The 1021 plain bytes and the pair for 0xFE fill exactly 1023 wire bytes, so the pair for 0xFF
  // must start the next chunk.
  Bytes edge(1021, 'a');
  edge.push_back(0xFE);
  edge.push_back(0xFF);
  const Bytes tail = pattern(3000, 7);
  edge.insert(edge.end(), tail.begin(), tail.end());
  const struct {
    const char* name;
    Bytes data;
    // Wire bytes expected in the first chunk. With all 0xFF, 511 pairs make 1022, and one more
    // pair would need 1024; plain bytes fill all 1023.
    std::size_t firstChunk;
  } cases[] = {
      {"all FF", Bytes(2000, 0xFF), 1022},
      {"plain", Bytes(2000, 'p'), 1023},
      {"pair at the edge", edge, 1023},
  };
  ManualSocketTimer timer;
  LoopbackListener listener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(listener.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ChunkRecordingSocket socket(new SocksSocketConnection(fd, nullptr, Str("127.0.0.1")), false);
    const int peer = listener.accept();
    ASSERT_EQ(socket.write(c.data.data(), int(c.data.size())), int(c.data.size()));
    socket.flush();
    const Bytes wire = escaped(c.data);
    EXPECT_EQ(readBytes(peer, wire.size()), wire);
    // Must be fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(socket.chunks.empty());
    EXPECT_EQ(socket.chunks.front().size(), c.firstChunk);
    Bytes joined;
    for (const Bytes& chunk : socket.chunks) {
      EXPECT_LE(chunk.size(), 1023u);
      bool pending = false;
      // Tracks whether an 0xFE still waits for its partner. Looking at the last byte alone would
      // misjudge a chunk ending in the whole pair 0xFE 0xFE, where pending goes true and then
      // false again.
      for (std::uint8_t b : chunk) pending = !pending && b == 0xFE;
      EXPECT_FALSE(pending) << "a chunk ends inside an escape pair";
      joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(joined, wire);
    socket.close();
    ::close(peer);
  }
}

TEST(HttpEscaping, ReadUnescapesAndDropsKeepAlives) {
  // Each wire form ends on a data byte, so no keep-alive is left over for the next case. The last
  // case shows that an escape also covers bytes that did not need one: 0xFE 0x41 gives 0x41.
  const EscapeCase cases[] = {
      {"keep-alives", {0x41, 0x42}, {0xFF, 0x41, 0xFF, 0xFF, 0x42}},
      {"pairs", {0xFE, 0x41, 0xFF}, {0xFE, 0xFE, 0x41, 0xFE, 0xFF}},
      {"literal after escape", {0x41, 0x00}, {0xFE, 0x41, 0xFE, 0x00}},
  };
  TunnelPair pair(false);
  for (const auto& c : cases) {
    ASSERT_TRUE(sendAll(pair.peer, c.wire));
    EXPECT_EQ(pair.readData(c.data.size()), c.data) << c.name;
  }
  // A long stream with keep-alives between the pairs.
  const Bytes data = pattern(3000, 3);
  Bytes wire;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The keep-alive goes in before a whole pair, at positions 0, 97, 194 and so on. Between 0xFE
    // and its partner it would be read as a data byte.
    if (i % 97 == 0) wire.push_back(0xFF);
    if (data[i] >= 0xFE) wire.push_back(0xFE);
    wire.push_back(data[i]);
  }
  ASSERT_TRUE(sendAll(pair.peer, wire));
  EXPECT_EQ(pair.readData(data.size()), data);
}

TEST(HttpEscaping, EscapeSplitAcrossTwoReadsMakesOneByte) {
  TunnelPair pair(false);
  ASSERT_TRUE(sendAll(pair.peer, {0x41, 0xFE}));
  std::uint8_t b = 0;
  EXPECT_EQ(pair.data->read(&b, 1), 1);
  EXPECT_EQ(b, 0x41);
  EXPECT_EQ(pair.data->available(), 0);  // the 0xFE waits for its partner
  // The waiting 0xFE claims this 0xFF as data. If the pending state were lost between receives,
  // the byte would be dropped as a keep-alive.
  ASSERT_TRUE(sendAll(pair.peer, {0xFF, 0x42}));
  EXPECT_EQ(pair.readData(2), (Bytes{0xFF, 0x42}));
}

TEST(HttpEscaping, PeekLeavesBytesAndAvailableCountsDataOnly) {
  TunnelPair pair(false);
  ASSERT_TRUE(sendAll(pair.peer, {0xFF, 0x41, 0xFE, 0xFE, 0xFF}));
  // One small send on loopback arrives whole.
  ASSERT_TRUE(waitReadable(pair.data->connection()->handle()));
  // Five wire bytes hold two data bytes: a keep-alive, 0x41, the pair for 0xFE, and another
  // keep-alive.
  EXPECT_EQ(pair.data->available(), 2);
  std::uint8_t buf[2] = {};
  EXPECT_EQ(pair.data->read(buf, 2, true), 2);
  EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0x41, 0xFE}));
  // Getting the same two bytes again shows that the peek consumed nothing.
  EXPECT_EQ(pair.readData(2), (Bytes{0x41, 0xFE}));
}

TEST(HttpEscaping, ServerEndEchoesKeepAlives) {
  ManualSocketTimer timer;
  TunnelPair pair(false);
  pair.data->setEchoKeepAlive(true);
  ASSERT_TRUE(sendAll(pair.peer, {0xFF, 0x41}));
  // Reading up to 0x41 passes over the 0xFF, and that is what stages the echo; the flush below
  // sends it.
  EXPECT_EQ(pair.readData(1), Bytes{0x41});
  pair.data->flush();
  EXPECT_EQ(readBytes(pair.peer, 1), Bytes{0xFF});
}

TEST(HttpKeepAlive, ProxyModeSendsOneFfEveryTwoSeconds) {
  ManualSocketTimer timer;
  TunnelPair proxy(true);
  TunnelPair direct(false);
  EXPECT_TRUE(proxy.data->hasKeepAliveTimer());
  EXPECT_FALSE(direct.data->hasKeepAliveTimer());

  // At exactly 2000 ms nothing is due yet; the keep-alive comes one millisecond later.
  timer.advance(2000);
  EXPECT_EQ(proxy.data->bufferedBytes(), 0);
  timer.advance(1);
  EXPECT_EQ(proxy.data->bufferedBytes(), 1);  // staged, out with the buffered flush
  timer.advance(101);
  EXPECT_EQ(readBytes(proxy.peer, 1), Bytes{0xFF});
  // The clock goes from 2102 to 4102 ms, past the 2000 ms since the byte staged at 2001. Each
  // advance runs a single tick, so this one stages the byte and the next flushes it.
  timer.advance(2000);
  timer.advance(101);
  EXPECT_EQ(readBytes(proxy.peer, 1), Bytes{0xFF});

  EXPECT_EQ(direct.data->bufferedBytes(), 0);
  EXPECT_EQ(pendingBytes(direct.peer), 0);
}

TEST(HttpRequestHeader, ExactBytesInBothModes) {
  Str header;
  ASSERT_TRUE(HTTPClientSocket::buildRequestHeader(Str("srv.example"), 8080, true, header));
  EXPECT_STREQ(header.c_str(),
               "POST http://srv.example:8080/ HTTP/1.0\r\nProxy-Connection: keep-alive\r\nHost: srv.example\r\n\r\n");
  // The direct form uses neither host nor port; only the proxy form names the target.
  ASSERT_TRUE(HTTPClientSocket::buildRequestHeader(Str("srv.example"), 80, false, header));
  EXPECT_STREQ(header.c_str(), "POST / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
}

TEST(HttpRequestHeader, HostThatWouldAddHeaderLinesIsRefused) {
  for (const char* host : {"a\r\nX-Injected: 1", "a\nb", "a b", "a\tb", ""}) {
    // A known starting value shows that a refused call leaves the output untouched.
    Str header("unchanged");
    const bool ok = HTTPClientSocket::buildRequestHeader(Str(host), 80, true, header);
    if (host[0] == 0) {
      EXPECT_TRUE(ok);  // empty is merely useless, and cannot inject
      continue;
    }
    EXPECT_FALSE(ok) << host;
    EXPECT_STREQ(header.c_str(), "unchanged");
  }
}

TEST(HttpClient, DirectConnectSendsTheDirectHeader) {
  ManualSocketTimer timer;
  LoopbackListener server;
  HTTPClientSocket client(new TCPSocketAddress("127.0.0.1", server.port()));
  client.connect();
  ASSERT_TRUE(client.isConnected());
  int peer = server.accept();
  // connect() leaves the header in the send buffer, so it is flushed before the peer reads.
  client.dataSocket()->flush();
  // 43 is the length of the direct header: 17 bytes for the request line, 24 for Connection, and 2
  // for the empty line, line ends included.
  EXPECT_EQ(readBytes(peer, 43), toBytes("POST / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_FALSE(static_cast<HTTPDataSocket*>(client.dataSocket())->hasKeepAliveTimer());
  client.disconnect();
  // The test deletes the data socket itself, after disconnect() has finished with it.
  delete client.dataSocket();
  ::close(peer);
}

TEST(HttpClient, ProxyConnectGoesToTheProxyAndNamesTheTarget) {
  ManualSocketTimer timer;
  LoopbackListener proxy;
  // The target is only named in the header; the connection itself arrives at the proxy's listener.
  HTTPClientSocket client(new TCPSocketAddress("127.0.0.1", 8080));
  client.setProxyAddress(new TCPSocketAddress("127.0.0.1", proxy.port()));
  client.setUseProxy(true);
  client.connect();
  ASSERT_TRUE(client.isConnected());
  int peer = proxy.accept();
  client.dataSocket()->flush();
  const std::string expected =
      "POST http://127.0.0.1:8080/ HTTP/1.0\r\nProxy-Connection: keep-alive\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(readBytes(peer, expected.size()), toBytes(expected));
  EXPECT_TRUE(static_cast<HTTPDataSocket*>(client.dataSocket())->hasKeepAliveTimer());
  client.disconnect();
  delete client.dataSocket();
  ::close(peer);
}

TEST(HttpClient, ProxyConnectWithUnsafeHostDoesNotConnect) {
  LoopbackListener proxy;
  HTTPClientSocket client(new TCPSocketAddress("evil\r\nX: 1", 80));
  client.setProxyAddress(new TCPSocketAddress("127.0.0.1", proxy.port()));
  client.setUseProxy(true);
  client.connect();
  EXPECT_FALSE(client.isConnected());
  // A refused header leaves no data socket behind, so there is nothing to delete here.
  EXPECT_EQ(client.dataSocket(), nullptr);
}

TEST(HttpClient, ConnectWithAnAddressIsAnAssertion) {
  HTTPClientSocket client(new TCPSocketAddress("127.0.0.1", 1));
  TCPSocketAddress other("127.0.0.1", 2);
  // The target is fixed by the constructor; connect() throws when it is given another address.
  EXPECT_THROW(client.connect(&other), Vexil::Debug::ExAssertFailed);
}

TEST(HttpEscaping, BytesPassUnchangedUntilTheHeaderIsDone) {
  TunnelPair pair(false);
  // While the header is not done, 0xFE 0xFE reads as two bytes; once it is done, the same wire
  // bytes give one. A new TunnelPair socket already decodes, as the tests above rely on.
  pair.data->setHeaderDone(false);
  ASSERT_TRUE(sendAll(pair.peer, {0xFE, 0xFE}));
  EXPECT_EQ(pair.readData(2), (Bytes{0xFE, 0xFE}));
  pair.data->setHeaderDone(true);
  ASSERT_TRUE(sendAll(pair.peer, {0xFE, 0xFE}));
  EXPECT_EQ(pair.readData(1), Bytes{0xFE});
}

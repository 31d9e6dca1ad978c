/*
 * Checks the client side of the TCP transport over real loopback connections: buffered writes,
 * reads, connecting, address layouts and sensitive sections. Tests that need a live stream build a
 * ConnectedPair, act on its data socket and look at the raw peer descriptor to see what crossed
 * the connection. A full block of 1024 bytes is sent at once, while a remainder stays buffered
 * until a flush, a read, a disconnect or the timed flush. Where a test moves time by hand, its
 * ManualSocketTimer is created before the pair and so outlives it.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "NetTestSupport.h"
#include "_nettrans.h"

using namespace NetTest;
using Vexil::Net::DataSocket;
using Vexil::Net::SocksDataSocket;
using Vexil::Net::SocksSocketAddress;
using Vexil::Net::TCPClientSocket;
using Vexil::Net::TCPSocketAddress;
using Vexil::Net::NBSocketAddress;

namespace {

// A TCP client socket connected to a loopback listener, and the peer's end.
class ConnectedPair {
public:
  // The listener's port goes into the client's address, so the listener has to be constructed
  // first; the member order below guarantees that.
  ConnectedPair() : client(new TCPSocketAddress("127.0.0.1", listener.port())) {
    client.connect();
    peer = listener.accept();
  }
  // The pair deletes the data socket itself. After a failed connect there is none, hence the null
  // check.
  ~ConnectedPair() {
    if (auto* ds = client.dataSocket()) {
      ds->close();
      delete ds;
    }
    if (peer >= 0) ::close(peer);
  }
  ConnectedPair(const ConnectedPair&) = delete;
  ConnectedPair& operator=(const ConnectedPair&) = delete;

  // Dereferences without a check, so it may be called only while the client holds a data socket;
  // tests assert isConnected() first where a failed connect should end them cleanly.
  SocksDataSocket& data() { return *static_cast<SocksDataSocket*>(client.dataSocket()); }

  // Must stay declared before client, whose initializer reads the port.
  LoopbackListener listener;
  TCPClientSocket client;
  // -1 means nothing to close. A test that closes the peer early sets it back to -1, or the
  // destructor would close a descriptor number that may already belong to something else.
  int peer = -1;
};

}  // namespace

TEST(SocketWrite, FullBufferGoesAtOnceAndTheRestOnTheTimer) {
  ManualSocketTimer timer;
  ConnectedPair pair;
  ASSERT_TRUE(pair.client.isConnected());
  ASSERT_GE(pair.peer, 0);

  const Bytes data = pattern(1500);
  EXPECT_EQ(pair.data().write(data.data(), 1500), 1500);
  // 1500 - 1024 = 476 bytes do not fill a block and wait in the buffer.
  EXPECT_EQ(pair.data().bufferedBytes(), 476);
  Bytes first = readBytes(pair.peer, 1024);
  ASSERT_EQ(first.size(), 1024u);

  timer.advance(100);  // due only when strictly past
  EXPECT_EQ(pair.data().bufferedBytes(), 476);
  // 101 ms have now passed since the write, one more than the limit of 100.
  timer.advance(1);
  EXPECT_EQ(pair.data().bufferedBytes(), 0);
  Bytes rest = readBytes(pair.peer, 476);
  // Joining both parts shows that the timed flush neither repeats nor reorders bytes.
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(first, data);
}

// A message's last short block must not wait for the peer's delayed
// acknowledgement of the block before it: both ends of a TCP stream, the
// connecting one and one made of an accepted socket, send every block as it
// is written.
TEST(SocketWrite, TcpStreamsSendEachBlockWithoutWaitingForAnAcknowledgement) {
  ConnectedPair pair;
  ASSERT_TRUE(pair.client.isConnected());
  ASSERT_GE(pair.peer, 0);
  auto noDelay = [](int fd) {
    int on = 0;
    socklen_t length = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
  };
  EXPECT_TRUE(noDelay(pair.data().connection()->handle()));
  // The duplicate refers to the same TCP socket, so an option set through either descriptor shows
  // on both, yet each is closed on its own.
  const int accepted = ::dup(pair.peer);
  ASSERT_GE(accepted, 0);
  // The option is off on a plain accepted socket, so finding it on below shows that constructing
  // the TCPDataSocket set it.
  EXPECT_FALSE(noDelay(accepted));
  Vexil::Net::TCPDataSocket server(new Vexil::Net::SocksSocketConnection(accepted, nullptr, "peer"));
  EXPECT_TRUE(noDelay(accepted));
  // Closes only the duplicate; pair.peer is still open for the destructor.
  server.close();
}

TEST(SocketWrite, EveryWritePostponesTheTimedFlush) {
  ManualSocketTimer timer;
  ConnectedPair pair;
  const Bytes data = pattern(20);
  pair.data().write(data.data(), 10);
  timer.advance(50);
  pair.data().write(data.data() + 10, 10);
  timer.advance(60);  // 110 ms after the first write, 60 after the second
  EXPECT_EQ(pair.data().bufferedBytes(), 20);
  // 60 + 41 = 101 ms after the second write, so the flush is due and sends both writes together.
  timer.advance(41);
  EXPECT_EQ(pair.data().bufferedBytes(), 0);
  EXPECT_EQ(readBytes(pair.peer, 20), data);
}

TEST(SocketWrite, ReadSendsBufferedBytesBeforeWaiting) {
  ManualSocketTimer timer;
  ConnectedPair pair;
  // The reply is put in place before the read, as this single thread could not answer while
  // blocked in it.
  ASSERT_TRUE(sendAll(pair.peer, {0x55}));
  const Bytes request = pattern(10);
  pair.data().write(request.data(), 10);
  EXPECT_EQ(pair.data().bufferedBytes(), 10);

  std::uint8_t reply = 0;
  EXPECT_EQ(pair.data().read(&reply, 1), 1);
  EXPECT_EQ(reply, 0x55);
  EXPECT_TRUE(pair.data().hasRead());
  // The manual timer was never advanced, so it was the read that emptied the buffer.
  EXPECT_EQ(pair.data().bufferedBytes(), 0);
  EXPECT_EQ(readBytes(pair.peer, 10), request);
}

// The one test on the real timer thread: a short wait for the 100 ms flush.
TEST(SocketWrite, TimerThreadFlushesAnIdleBuffer) {
  ConnectedPair pair;
  const Bytes data = pattern(5);
  pair.data().write(data.data(), 5);
  EXPECT_EQ(readBytes(pair.peer, 5, 2000), data);
}

TEST(SocketWrite, FlushAndCloseSendWhatIsBuffered) {
  ManualSocketTimer timer;
  ConnectedPair pair;
  const Bytes data = pattern(7);
  pair.data().write(data.data(), 3);
  pair.data().flush();
  EXPECT_EQ(readBytes(pair.peer, 3), Bytes(data.begin(), data.begin() + 3));

  pair.data().write(data.data() + 3, 4);
  // The four bytes are still buffered here; disconnecting has to send them before the stream ends.
  pair.client.disconnect();
  EXPECT_FALSE(pair.client.isConnected());
  EXPECT_EQ(readBytes(pair.peer, 4), Bytes(data.begin() + 3, data.end()));
  std::uint8_t b;
  EXPECT_EQ(::recv(pair.peer, &b, 1, 0), 0);  // the peer sees the end of the stream
}

TEST(SocketWrite, WriteToAClosedPeerFailsWithoutASignal) {
  // Default action: without MSG_NOSIGNAL the send would end the test program.
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  {
    // The inner block destroys the pair while SIGPIPE still has its default action, so closing a
    // broken connection is covered as well.
    ManualSocketTimer timer;
    ConnectedPair pair;
    ::close(pair.peer);
    pair.peer = -1;
    const Bytes data = pattern(1500);
    int result = 0;
    // The system may accept the first sends after the peer has closed, because the reset comes
    // back only later. The loop therefore repeats until a write reports -1, and gives up after 100
    // rounds.
    for (int i = 0; i < 100 && result != -1; ++i) {
      result = pair.data().write(data.data(), 1500);
      pair.data().flush();
    }
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(pair.data().isConnected());
    EXPECT_FALSE(pair.client.isConnected());
  }
  // Signal actions belong to the whole process, so the former one is put back for the tests that
  // follow.
  std::signal(SIGPIPE, previous);
}

TEST(SocketRead, PeerClosingGivesZeroAndDisconnects) {
  ConnectedPair pair;
  ASSERT_TRUE(sendAll(pair.peer, {1, 2, 3}));
  ::close(pair.peer);
  pair.peer = -1;
  std::uint8_t buf[8];
  std::uint8_t peeked = 0;
  // The third argument makes this a peek: the byte stays in the stream, which is why the next read
  // still gets all three.
  EXPECT_EQ(pair.data().read(&peeked, 1, true), 1);
  EXPECT_EQ(peeked, 1);
  EXPECT_EQ(pair.data().read(buf, 8), 3);
  // A short read of 3 out of 8 does not reveal the close; only the next read, which returns 0,
  // does.
  EXPECT_TRUE(pair.client.isConnected());
  EXPECT_EQ(pair.data().read(buf, 8), 0);
  EXPECT_FALSE(pair.client.isConnected());
}

TEST(SocketRead, TimeOutGivesMinusTwoAndStaysConnected) {
  ConnectedPair pair;
  pair.data().setTimeout(Vexil::DateTime::GTimeDuration::milliseconds(20));
  std::uint8_t buf[4];
  // -2 keeps a time-out apart from 0, the end of the stream, after which the socket would count as
  // disconnected.
  EXPECT_EQ(pair.data().read(buf, 4), -2);
  EXPECT_TRUE(pair.data().isConnected());
}

TEST(SocketRead, AvailableCountsWaitingBytes) {
  ConnectedPair pair;
  EXPECT_EQ(pair.data().available(), 0);
  ASSERT_TRUE(sendAll(pair.peer, {1, 2, 3}));
  // One small send on loopback arrives whole.
  ASSERT_TRUE(waitReadable(pair.data().connection()->handle()));
  EXPECT_EQ(pair.data().available(), 3);
}

TEST(SocketConnect, LogsEachStepAndConnects) {
  // Has to exist before the pair, whose constructor does the connecting that is logged.
  CapturingTracer tracer;
  ConnectedPair pair;
  ASSERT_TRUE(pair.client.isConnected());
  const std::string remote = "remote address 127.0.0.1 : " + std::to_string(pair.listener.port());
  const std::vector<std::string> expected = {"Creating socket ... ", "Socket created successfully ", remote,
                                             "Connecting to server ...", "Connected"};
  EXPECT_EQ(tracer.lines, expected);
  EXPECT_STREQ(pair.client.dataSocket()->connection()->peerAddressText().c_str(), "127.0.0.1");
}

TEST(SocketConnect, RefusedConnectionLogsTheErrorAndStaysDisconnected) {
  std::uint16_t closedPort;
  {
    // Binding and then releasing a port yields a number on which nothing listens, so the connect
    // below is refused.
    LoopbackListener gone;
    closedPort = gone.port();
  }
  CapturingTracer tracer;
  TCPClientSocket client(new TCPSocketAddress("127.0.0.1", closedPort));
  client.connect();
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(client.dataSocket(), nullptr);
  ASSERT_FALSE(tracer.lines.empty());
  EXPECT_EQ(tracer.lines.back(), "Can't connect to server, socket error " + std::to_string(ECONNREFUSED));
}

// The setting cannot change under a live connection; the same call takes effect once the client is
// disconnected.
TEST(SocketConnect, UseProxyIsIgnoredWhileConnected) {
  ConnectedPair pair;
  pair.client.setUseProxy(true);
  EXPECT_FALSE(pair.client.useProxy());
  pair.client.disconnect();
  pair.client.setUseProxy(true);
  EXPECT_TRUE(pair.client.useProxy());
}

TEST(SocketConnect, UseProxyWithoutProxyAddressDoesNotGoAroundIt) {
  // A direct connection would succeed here, so staying disconnected shows that the client did not
  // fall back to one.
  LoopbackListener listener;
  TCPClientSocket client(new TCPSocketAddress("127.0.0.1", listener.port()));
  client.setUseProxy(true);
  client.connect();
  EXPECT_FALSE(client.isConnected());
}

TEST(SocketAddresses, NetBiosNameIsCutToFifteenCharactersPlusNumber) {
  NBSocketAddress longName("ABCDEFGHIJKLMNOPQRS", 0x20);
  auto& platform = longName.platformAddress();
  EXPECT_STREQ(platform.toString().c_str(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(platform.port(), 0x20);
  // 4 bytes of family and name type, 15 of name and 1 of number make 20, which puts the number at
  // offset 19.
  EXPECT_EQ(platform.length(), 20);
  const auto* raw = static_cast<const std::uint8_t*>(platform.raw());
  const std::uint8_t head[4] = {17, 0, 0, 0};  // family, name type
  EXPECT_EQ(std::memcmp(raw, head, 4), 0);
  EXPECT_EQ(raw[19], 0x20);

  NBSocketAddress shortName("SRV", NBSocketAddress::kDefaultNumber);
  const auto* shortRaw = static_cast<const std::uint8_t*>(shortName.platformAddress().raw());
  EXPECT_EQ(shortRaw[4 + 3], 0);  // NUL padding
  EXPECT_EQ(shortRaw[19], 15);
  EXPECT_STREQ(shortName.host().c_str(), "SRV");
  EXPECT_EQ(shortName.port(), 15);
}

TEST(SocketAddresses, TcpAddressResolvesAndAssigns) {
  TCPSocketAddress a("127.0.0.1", 8080, true);
  EXPECT_STREQ(a.platformAddress().toString().c_str(), "127.0.0.1");
  EXPECT_EQ(a.platformAddress().port(), 8080);
  EXPECT_EQ(a.platformAddress().length(), 16);

  TCPSocketAddress b;
  b.assign(a);
  EXPECT_STREQ(b.host().c_str(), "127.0.0.1");
  EXPECT_EQ(b.port(), 8080);
  EXPECT_EQ(std::memcmp(a.platformAddress().raw(), b.platformAddress().raw(), 16), 0);
}

// Sections have to be counted: with a plain flag, the end of the inner one would already clear the
// state that the outer one still needs.
TEST(SensitiveSection, NestsAndEndsWithItsScope) {
  ConnectedPair pair;
  DataSocket& ds = pair.data();
  EXPECT_FALSE(ds.isSensitive());
  {
    DataSocket::SensitiveSection outer(ds);
    {
      DataSocket::SensitiveSection inner(ds);
      EXPECT_TRUE(ds.isSensitive());
    }
    EXPECT_TRUE(ds.isSensitive());
  }
  EXPECT_FALSE(ds.isSensitive());
}

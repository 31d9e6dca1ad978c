// A byte stream is received in blocks: reads of a request's fields take
// what one receive brought in, in order, whatever mix of sizes, peeks and
// deadlines the reader uses.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "NetTestSupport.h"
#include "_nettrans.h"

using namespace NetTest;
using Vexil::Net::SocksDataSocket;
using Vexil::Net::SocksSocketConnection;

namespace {

// The socket's end of a stream pair, counting its receives.
class CountingSocket : public SocksDataSocket {
public:
  explicit CountingSocket(int fd) : SocksDataSocket(new SocksSocketConnection(fd, nullptr, "pair")) {}
  int receives = 0;

protected:
  int recvRaw(void* buffer, int count, bool peek) override {
    ++receives;
    return SocksDataSocket::recvRaw(buffer, count, peek);
  }
};

struct StreamPair {
  StreamPair() {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      socket = std::make_unique<CountingSocket>(fds[0]);
      // A byte lost shows as a failed read, not a test that never ends.
      socket->setTimeout(Vexil::DateTime::GTimeDuration::seconds(5));
      peer = fds[1];
    }
  }
  ~StreamPair() {
    if (socket) socket->close();
    if (peer >= 0) ::close(peer);
  }
  // Sent at once, and there to receive before the call returns.
  bool send(const Bytes& bytes) { return sendAll(peer, bytes) && waitReadable(socket->connection()->handle()); }

  std::unique_ptr<CountingSocket> socket;
  int peer = -1;
};

Bytes readExactly(SocksDataSocket& socket, int count) {
  Bytes out(std::size_t(count), 0);
  int done = 0;
  while (done < count) {
    const int n = socket.read(out.data() + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  out.resize(std::size_t(done));
  return out;
}

}  // namespace

TEST(SocketReadAhead, FieldsOfOneRequestTakeOneReceive) {
  StreamPair pair;
  ASSERT_TRUE(pair.socket);
  const Bytes request = pattern(18);  // code, id, stamp, count
  ASSERT_TRUE(pair.send(request));
  Bytes fields;
  for (int size : {2, 4, 8, 4}) {
    const Bytes field = readExactly(*pair.socket, size);
    fields.insert(fields.end(), field.begin(), field.end());
  }
  EXPECT_EQ(fields, request);
  EXPECT_EQ(pair.socket->receives, 1);
}

TEST(SocketReadAhead, PeeksAvailableAndReadsKeepTheStreamInOrder) {
  StreamPair pair;
  ASSERT_TRUE(pair.socket);
  const Bytes first = pattern(10);
  ASSERT_TRUE(pair.send(first));
  EXPECT_EQ(readExactly(*pair.socket, 2), Bytes(first.begin(), first.begin() + 2));
  // Received and not yet read counts as waiting.
  EXPECT_EQ(pair.socket->available(), 8);
  std::uint8_t peeked = 0;
  EXPECT_EQ(pair.socket->read(&peeked, 1, true), 1);
  EXPECT_EQ(peeked, first[2]);
  // A read larger than what was received gives what was, without waiting.
  std::uint8_t rest[64];
  ASSERT_EQ(pair.socket->read(rest, sizeof rest), 8);
  EXPECT_EQ(Bytes(rest, rest + 8), Bytes(first.begin() + 2, first.end()));
  EXPECT_EQ(pair.socket->available(), 0);

  const Bytes second = {0xA1, 0xA2, 0xA3};
  ASSERT_TRUE(pair.send(second));
  EXPECT_EQ(pair.socket->available(), 3);
  EXPECT_EQ(readExactly(*pair.socket, 3), second);
}

TEST(SocketReadAhead, ReceivedBytesServeAReadWhoseDeadlinePassed) {
  StreamPair pair;
  ASSERT_TRUE(pair.socket);
  ASSERT_TRUE(pair.send({1, 2, 3, 4}));
  std::uint8_t code[2];
  ASSERT_EQ(pair.socket->readBefore(code, 2, std::nullopt), 2);
  const auto passed = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
  ASSERT_EQ(pair.socket->readBefore(code, 2, passed), 2);
  EXPECT_EQ(code[0], 3);
  EXPECT_EQ(code[1], 4);
  // Nothing left: the passed deadline answers at once, no time-out of the peer's.
  EXPECT_EQ(pair.socket->readBefore(code, 2, passed), -2);
  EXPECT_FALSE(pair.socket->timedOut());
  EXPECT_TRUE(pair.socket->isConnected());
}

TEST(SocketReadAhead, MixedSizesAcrossBlocksReadTheWholeStream) {
  StreamPair pair;
  ASSERT_TRUE(pair.socket);
  const Bytes data = pattern(12000);  // about three blocks
  ASSERT_TRUE(pair.send(data));
  Bytes got;
  const int sizes[] = {1, 3, 4096, 7, 5000, 2, 8192};
  for (std::size_t i = 0; got.size() < data.size(); ++i) {
    const int want = std::min<int>(sizes[i % std::size(sizes)], int(data.size() - got.size()));
    const Bytes part = readExactly(*pair.socket, want);
    ASSERT_EQ(int(part.size()), want);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, data);
}

// How a data socket waits: the system enforces each wait on the socket
// itself, its time-out there set only when it changes; waits longer than
// the wake interval wake to look at their own limit and go on; a read
// before a deadline of the caller's (a server between two requests) ends
// at that deadline without counting as the peer's time-out. A write that
// never waits takes what the peer's side holds room for, and the bytes of
// later writes follow it in order.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "_nettrans.h"

namespace socket_wait_tests {

using namespace NetTest;
using Clock = std::chrono::steady_clock;
using Vexil::DateTime::GTimeDuration;
using Vexil::Net::SocksDataSocket;
using Vexil::Net::TCPClientSocket;
using Vexil::Net::TCPSocketAddress;

class WaitingPair {
public:
  WaitingPair() : client(new TCPSocketAddress("127.0.0.1", listener.port())) {
    client.connect();
    peer = listener.accept();
  }
  ~WaitingPair() {
    if (auto* ds = client.dataSocket()) {
      ds->close();
      delete ds;
    }
    if (peer >= 0) ::close(peer);
  }
  WaitingPair(const WaitingPair&) = delete;
  WaitingPair& operator=(const WaitingPair&) = delete;

  SocksDataSocket& data() { return *static_cast<SocksDataSocket*>(client.dataSocket()); }
  // The receive time-out the system holds for the socket, in ms.
  long systemReceiveMs() {
    timeval limit{};
    socklen_t size = sizeof limit;
    ::getsockopt(data().connection()->handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, &size);
    return limit.tv_sec * 1000 + limit.tv_usec / 1000;
  }

  LoopbackListener listener;
  TCPClientSocket client;
  int peer = -1;
};

}  // namespace socket_wait_tests

using namespace socket_wait_tests;

TEST(SocketWait, AReadBeforeADeadlineEndsThereWithoutCountingAsThePeersTimeOut) {
  WaitingPair pair;
  std::uint8_t buf[4] = {};
  EXPECT_EQ(pair.data().readBefore(buf, 4, Clock::now() + std::chrono::milliseconds(30)), -2);
  EXPECT_FALSE(pair.data().timedOut());
  EXPECT_TRUE(pair.data().isConnected());
  // Without a deadline it waits for what comes.
  ASSERT_TRUE(sendAll(pair.peer, {7, 8}));
  EXPECT_EQ(pair.data().readBefore(buf, 4, std::nullopt), 2);
  EXPECT_EQ(buf[1], 8);
}

TEST(SocketWait, WaitsOfTheUsualLengthLeaveTheSystemTimeOutAsItIs) {
  WaitingPair pair;
  pair.data().setTimeout(GTimeDuration::milliseconds(5000));
  pair.data().setWakeInterval(GTimeDuration::milliseconds(400));
  std::uint8_t buf[4] = {};
  ASSERT_TRUE(sendAll(pair.peer, {1}));
  ASSERT_EQ(pair.data().read(buf, 4), 1);
  EXPECT_EQ(pair.systemReceiveMs(), 400);
  // A wait as long as the interval keeps it; a shorter one sets its own,
  // and the next usual wait puts the interval back.
  ASSERT_TRUE(sendAll(pair.peer, {2}));
  ASSERT_EQ(pair.data().readBefore(buf, 4, Clock::now() + std::chrono::milliseconds(400)), 1);
  EXPECT_EQ(pair.systemReceiveMs(), 400);
  EXPECT_EQ(pair.data().readBefore(buf, 4, Clock::now() + std::chrono::milliseconds(30)), -2);
  EXPECT_LT(pair.systemReceiveMs(), 400);
  ASSERT_TRUE(sendAll(pair.peer, {3}));
  ASSERT_EQ(pair.data().read(buf, 4), 1);
  EXPECT_EQ(pair.systemReceiveMs(), 400);
}

// The wake interval is shorter than the time-out: the read wakes and waits
// on, and ends only once the whole time-out has passed.
TEST(SocketWait, AWaitLongerThanTheWakeIntervalLastsItsWholeLimit) {
  WaitingPair pair;
  pair.data().setTimeout(GTimeDuration::milliseconds(120));
  pair.data().setWakeInterval(GTimeDuration::milliseconds(20));
  std::uint8_t buf[4] = {};
  const auto began = Clock::now();
  EXPECT_EQ(pair.data().read(buf, 4), -2);
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(120));
  EXPECT_TRUE(pair.data().timedOut());
}

// A peer that reads nothing: the writes that never wait take until its
// side is full, then nothing; a buffered write and a large block written
// after them come after them once the peer reads.
TEST(SocketWait, AWriteThatNeverWaitsTakesWhatThePeerHoldsRoomForInOrder) {
  WaitingPair pair;
  const int small = 65536;
  ::setsockopt(pair.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ::setsockopt(pair.data().connection()->handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::vector<std::uint8_t> pattern(1u << 20);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t(i * 7 >> 3);
  std::size_t taken = 0;
  for (int n = 1; n > 0 && taken < pattern.size(); taken += std::size_t(n > 0 ? n : 0))
    n = pair.data().writeWithoutWaiting(pattern.data() + taken, int(std::min<std::size_t>(65536, pattern.size() - taken)));
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, pattern.size()) << "the peer's side held it all";
  EXPECT_EQ(pair.data().writeWithoutWaiting(pattern.data() + taken, 1), 0);

  const std::uint8_t few[3] = {1, 2, 3};
  std::thread writer([&] {
    pair.data().write(few, 3);
    pair.data().write(pattern.data(), int(pattern.size()));
    pair.data().flush();
  });
  const Bytes got = readBytes(pair.peer, taken + 3 + pattern.size(), 20000);
  writer.join();
  ASSERT_EQ(got.size(), taken + 3 + pattern.size());
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + std::ptrdiff_t(taken), got.begin()));
  EXPECT_EQ(Bytes(got.begin() + std::ptrdiff_t(taken), got.begin() + std::ptrdiff_t(taken) + 3), (Bytes{1, 2, 3}));
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), got.begin() + std::ptrdiff_t(taken) + 3));
}

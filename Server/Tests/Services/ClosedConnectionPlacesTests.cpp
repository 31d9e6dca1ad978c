// A connection whose socket is closed holds no place of the cap while its
// thread finishes (it waits for the connection list, which new connections
// hold): peers that connect and close again and again must not fill the
// cap with connections that are gone, and keep the administrator's
// control connection or a member's data connection out.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <latch>
#include <memory>
#include <ostream>
#include <vector>

#include "ConnectionThreads.h"
#include "Services.h"

// Named: the folder's files are compiled as one unit.
namespace closed_connection_places_tests {

using namespace TolmServer;

// The cap: 2, one place kept for the control service.
constexpr std::size_t kCap = 2;

struct Case {
  const char* name;
  bool control;
  int closed;  // connections that fill what the service may take
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClosedConnectionPlaces : public ::testing::TestWithParam<Case> {
protected:
  void TearDown() override {
    for (int fd : fds) ::close(fd);
  }
  std::unique_ptr<ServerSocketThread> connection(const char* peer) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fds.push_back(pair[0]);
    fds.push_back(pair[1]);
    return std::make_unique<ServerSocketThread>(nullptr, pair[1], peer, true, &service);
  }

  ConnectionThreads threads{kCap};
  ServiceBase service{"Service", 0, SocketKind::Tcp, threads};
  std::vector<int> fds;
};

TEST_P(ClosedConnectionPlaces, AreFreeForANewConnection) {
  service.setKeepsRoom(GetParam().control);
  // Each closes its socket, and its thread has not finished yet.
  std::latch closed(GetParam().closed), finish(1);
  for (int i = 0; i < GetParam().closed; ++i)
    ASSERT_TRUE(threads.launch(connection("127.0.3.1"), [&](ServerSocketThread& thread) {
      thread.closeSocket();
      closed.count_down();
      finish.wait();
    }));
  closed.wait();

  EXPECT_TRUE(threads.launch(connection("127.0.0.1"), [](ServerSocketThread&) {}));
  finish.count_down();
  EXPECT_TRUE(threads.joinAll(std::chrono::milliseconds(20000)));
}

INSTANTIATE_TEST_SUITE_P(Services, ClosedConnectionPlaces,
                         ::testing::Values(Case{"Control", true, int(kCap)}, Case{"Data", false, int(kCap) - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace closed_connection_places_tests

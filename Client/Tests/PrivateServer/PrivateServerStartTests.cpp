// The private server's ports are chosen free, but another program may take
// one before the server listens on it (on a busy machine every outgoing
// connection takes a port from the same range). The client then must not
// talk to that port as to its own server: it starts the server again on
// other ports, and stops it by request at the end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PrivateServer.h"
#include "Tests/Support/TempDir.h"

namespace {

using ClientProgram::PortPair;
using ClientProgram::PrivateServer;
using ClientProgram::PrivateServerSettings;

// Another program's listening socket on a loopback port; it never accepts,
// so a connection made to it stays queued where the test can see it.
class ForeignListener {
public:
  ForeignListener() {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fFd, 8), 0);
    ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~ForeignListener() { ::close(fFd); }
  bool wasConnectedTo() {
    const int flags = ::fcntl(fFd, F_GETFL);
    ::fcntl(fFd, F_SETFL, flags | O_NONBLOCK);
    const int fd = ::accept(fFd, nullptr, nullptr);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

  std::uint16_t port = 0;

private:
  int fFd = -1;
};

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

struct TakenCase {
  const char* name;
  bool dataTaken;
};

void PrintTo(const TakenCase& taken, std::ostream* out) { *out << taken.name; }

class PrivateServerPorts : public ::testing::TestWithParam<TakenCase> {};

TEST_P(PrivateServerPorts, APortTakenBeforeTheServerListensIsLeftAloneAndOtherPortsAreUsed) {
  Vexil::Testing::TempDir home("privsrv");
  ForeignListener foreign;
  std::vector<std::string> log;
  int choices = 0;
  PrivateServerSettings settings;
  settings.program = TOLMSRV9X_PATH;
  settings.folder = home.path("Server");
  settings.log = [&](const std::string& line) { log.push_back(line); };
  settings.choosePorts = [&] {
    PortPair ports = ClientProgram::findFreePorts();
    if (choices++ == 0) (GetParam().dataTaken ? ports.data : ports.control) = foreign.port;
    return ports;
  };
  {
    PrivateServer server(settings);
    ASSERT_TRUE(server.start());
    EXPECT_EQ(choices, 2);
    EXPECT_NE(server.ports().data, foreign.port);
    EXPECT_NE(server.ports().control, foreign.port);
    EXPECT_TRUE(contains(log, "a port was taken by another program")) << ::testing::PrintToString(log);
    // A taken data port ends the server's start, which says which port.
    if (GetParam().dataTaken) {
      EXPECT_TRUE(contains(log, "TCP Server Service cannot listen on 127.0.0.1:" + std::to_string(foreign.port)))
          << ::testing::PrintToString(log);
    }
    server.stop();
  }
  EXPECT_TRUE(contains(log, "Private server: stop accepted, exit code 0.")) << ::testing::PrintToString(log);
  // Nothing was sent to the other program's port.
  EXPECT_FALSE(foreign.wasConnectedTo());
}

INSTANTIATE_TEST_SUITE_P(Taken, PrivateServerPorts,
                         ::testing::Values(TakenCase{"data port", true}, TakenCase{"control port", false}),
                         [](const ::testing::TestParamInfo<TakenCase>& info) {
                           return std::string(info.param.dataTaken ? "DataPort" : "ControlPort");
                         });

}  // namespace

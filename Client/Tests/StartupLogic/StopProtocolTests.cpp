// The private server's stop sequence against a stub server forked here: an
// accepted stop sends log-in (0) then shut-down (19), the owner's secret in
// place of Admin's empty password; a refused one falls
// back to SIGTERM, and to SIGKILL when that is ignored. The stub is always reaped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "PrivateServer.h"

namespace {

using ClientProgram::PrivateServer;
using ClientProgram::PrivateServerSettings;
using ClientProgram::ServerChild;

enum class Stub { Accepts, RefusesEndsOnTerm, RefusesIgnoresTerm, Silent };

bool readAll(int fd, void* into, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(into);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= std::size_t(got);
  }
  return true;
}

// One request: "<command> <login> <password>;" or nothing.
std::string readRequest(int fd) {
  std::uint8_t b[2];
  if (!readAll(fd, b, 2)) return {};
  std::string line = std::to_string(b[0] | (b[1] << 8));
  for (int i = 0; i < 2; ++i) {
    std::uint8_t n[4];
    if (!readAll(fd, n, 4)) return {};
    std::string text(n[0] | (n[1] << 8) | (n[2] << 16) | (std::uint32_t(n[3]) << 24), '\0');
    if (!text.empty() && !readAll(fd, text.data(), text.size())) return {};
    line += " '" + text + "'";
  }
  return line + ";";
}

class StubServer {
public:
  explicit StubServer(Stub kind) {
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fListen, 4);
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    int seen[2];
    EXPECT_EQ(::pipe2(seen, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(seen[0]);
      if (kind == Stub::RefusesIgnoresTerm) ::signal(SIGTERM, SIG_IGN);
      serve(kind, seen[1]);
      ::_exit(0);
    }
    ::close(seen[1]);
    ::close(fListen);
    fSeen = seen[0];
    EXPECT_TRUE(child.adopt(pid, true));
  }
  ~StubServer() { ::close(fSeen); }

  // What the stub received, once it has ended.
  std::string received() {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fSeen, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    return text;
  }

  std::uint16_t port = 0;
  ServerChild child;

private:
  void serve(Stub kind, int seen) {
    const int c = ::accept(fListen, nullptr, nullptr);
    for (;;) {
      const std::string request = readRequest(c);
      if (request.empty()) break;
      [[maybe_unused]] auto w = ::write(seen, request.data(), request.size());
      const std::uint8_t status[2] = {std::uint8_t(kind == Stub::Accepts ? 0 : 1), 0};
      if (kind == Stub::Silent) continue;
      w = ::write(c, status, 2);
      if (kind == Stub::Accepts && request.rfind("19 ", 0) == 0) ::_exit(0);
    }
    // A refused stub stays until a signal ends it.
    for (;;) ::pause();
  }

  int fListen = -1;
  int fSeen = -1;
};

// Bounds generous enough for a loaded machine; only a server that ignores
// SIGTERM waits out its bound.
PrivateServerSettings bounds(int termWaitMs = 10000) {
  PrivateServerSettings s;
  s.stopWaitMs = 10000;
  s.termWaitMs = termWaitMs;
  return s;
}

struct StopCase {
  const char* name;
  Stub stub;
  const char* how;
  int exitCode;
  const char* received;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopSequence : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSequence, EndsAndReapsTheServer) {
  const StopCase& c = GetParam();
  StubServer stub(c.stub);
  PrivateServerSettings settings = bounds(c.stub == Stub::RefusesIgnoresTerm ? 300 : 10000);
  // A silent server is given up on by the protocol's own bound.
  if (c.stub == Stub::Silent) settings.stopWaitMs = 300;
  EXPECT_EQ(PrivateServer::stopProcess(stub.child, stub.port, "0wner", settings), c.how);
  EXPECT_FALSE(stub.child.running());
  EXPECT_EQ(stub.child.waitExit(0), c.exitCode);
  // A silent stub may be ended before it noted the request.
  if (c.received) { EXPECT_EQ(stub.received(), c.received); }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StopSequence,
    ::testing::Values(StopCase{"Accepted", Stub::Accepts, "accepted", 0, "0 'Admin' '0wner';19 'Admin' '0wner';"},
                      StopCase{"RefusedThenTerminated", Stub::RefusesEndsOnTerm, "terminated", 128 + SIGTERM,
                               "0 'Admin' '0wner';"},
                      StopCase{"RefusedTermIgnoredThenKilled", Stub::RefusesIgnoresTerm, "killed", 128 + SIGKILL,
                               "0 'Admin' '0wner';"},
                      StopCase{"NoAnswerThenTerminated", Stub::Silent, "terminated", 128 + SIGTERM, nullptr}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(StopSequence, NoServerOnThePortIsTerminated) {
  // The stub's port is closed before the stop: nothing answers the protocol.
  StubServer stub(Stub::RefusesEndsOnTerm);
  EXPECT_EQ(PrivateServer::stopProcess(stub.child, 1, "0wner", bounds()), "terminated");
  EXPECT_FALSE(stub.child.running());
}

}  // namespace

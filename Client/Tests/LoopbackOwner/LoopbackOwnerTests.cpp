// A loopback peer is not the owner: the private server the client starts
// accepts the empty-password data log-in, the password-less control log-in
// and a web session from this machine only with the secret the client wrote
// into its 0600 ini at this start; without it, or with another, all three
// are refused as a wrong password is, also for another user of the machine.
// A server started by hand does the same unless its setting says otherwise.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

#include "ClientRun.h"
#include "PrivateServer.h"

namespace ClientTest {
namespace {

using ServerTest::Bytes;
using ServerTest::Connection;

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kWrongPassword = 5;
constexpr std::uint16_t kAlreadyLoggedIn = 6;  // the only refusal a web log-in has
constexpr std::uint16_t kControlRefused = 1;

Bytes dataLogInRequest(const std::string& password) {
  Bytes b{151, 0};
  const auto text = [&b](const std::string& t) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t.size() >> (8 * i)));
    b.insert(b.end(), t.begin(), t.end());
  };
  text("Admin");
  text(password);
  b.insert(b.end(), 20, 0);  // certificate UUID and id
  return b;
}

Bytes controlLogInRequest(const std::string& password) {
  Bytes b = dataLogInRequest(password);
  b.resize(b.size() - 20);
  b[0] = 0;
  return b;
}

const Bytes kWebLogIn = [] {
  Bytes b{156, 0};
  b.insert(b.end(), 20, 0);
  return b;
}();

std::optional<std::uint16_t> ask(std::uint16_t port, const Bytes& request) {
  Connection c(port);
  c.raw(request.data(), request.size()).send();
  return c.readU16();
}

std::optional<std::uint16_t> dataLogIn(std::uint16_t port, const std::string& password) {
  return ask(port, dataLogInRequest(password));
}

std::optional<std::uint16_t> controlLogIn(std::uint16_t port, const std::string& password) {
  return ask(port, controlLogInRequest(password));
}

// A web log-in, after presenting `proof` as the owner's secret when given.
std::optional<std::uint16_t> webLogIn(std::uint16_t port, const std::optional<std::string>& proof) {
  Connection c(port);
  if (proof) {
    c.u16(157).text(*proof).send();
    const auto status = c.readU16();
    if (status != kDone && status != kWrongPassword) return status;
  }
  c.raw(kWebLogIn.data(), kWebLogIn.size()).send();
  return c.readU16();
}

struct RunningPrivateServer {
  RunningPrivateServer() {
    ClientProgram::PrivateServerSettings settings;
    settings.program = TOLMSRV9X_PATH;
    settings.folder = home.path("Server");
    settings.log = [this](const std::string& line) { log += line + "\n"; };
    server = std::make_unique<ClientProgram::PrivateServer>(settings);
  }
  ClientHome home;
  std::string log;
  std::unique_ptr<ClientProgram::PrivateServer> server;
};

TEST(LoopbackOwner, ThePrivateServerAdmitsItsOwnerOnly) {
  RunningPrivateServer run;
  ClientProgram::PrivateServer& server = *run.server;
  ASSERT_TRUE(server.start()) << run.log;
  const std::string secret = server.ownerSecret();
  ASSERT_EQ(secret.size(), 64u);
  const std::uint16_t data = server.ports().data;
  const std::uint16_t control = server.ports().control;
  struct stat st {};
  ASSERT_EQ(::stat(server.iniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string another = secret;
  another[0] = another[0] == 'a' ? 'b' : 'a';
  for (const std::string& wrong : {std::string(), another, secret.substr(0, 32), secret + "0"}) {
    SCOPED_TRACE("presented: \"" + wrong + "\"");
    EXPECT_EQ(dataLogIn(data, wrong), kWrongPassword);
    EXPECT_EQ(controlLogIn(control, wrong), kControlRefused);
    EXPECT_EQ(webLogIn(data, wrong), kAlreadyLoggedIn);
  }
  EXPECT_EQ(webLogIn(data, std::nullopt), kAlreadyLoggedIn);

  // The owner: each on a connection of its own, which ends its session.
  EXPECT_EQ(dataLogIn(data, secret), kDone);
  EXPECT_EQ(controlLogIn(control, secret), kDone);
  EXPECT_EQ(webLogIn(data, secret), kDone);

  server.stop();
  EXPECT_NE(run.log.find("Private server: stop accepted"), std::string::npos) << run.log;
}

// Another account of this machine can reach the ports but not the secret.
TEST(LoopbackOwner, AnotherUserOfThisMachineIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user (nobody)";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody on this machine";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;

  RunningPrivateServer run;
  // Others may enter the data folder, as a home folder often lets them: the
  // private server's own folder keeps them out.
  ::chmod(run.home.root().c_str(), 0755);
  ClientProgram::PrivateServer& server = *run.server;
  ASSERT_TRUE(server.start()) << run.log;
  const std::uint16_t data = server.ports().data;
  const std::uint16_t control = server.ports().control;
  // Everything the child needs is made before the fork: it only calls the system.
  const std::string iniPath = server.iniPath();
  const Bytes dataRequest = dataLogInRequest("");
  const Bytes controlRequest = controlLogInRequest("");
  const Bytes guessedSecret = dataLogInRequest(std::string(64, '0'));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    const auto status = [](std::uint16_t port, const Bytes& request) -> int {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      std::uint8_t reply[2];
      int got = 0;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()))
        while (got < 2) {
          const ssize_t n = ::recv(fd, reply + got, std::size_t(2 - got), 0);
          if (n <= 0) break;
          got += int(n);
        }
      ::close(fd);
      return got == 2 ? reply[0] | (reply[1] << 8) : -1;
    };
    int failures = 0;
    // The secret is out of reach...
    const int ini = ::open(iniPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (ini >= 0 || errno != EACCES) failures |= 1;
    // ...and the ports answer as to anybody without it.
    if (status(data, dataRequest) != kWrongPassword) failures |= 2;
    if (status(control, controlRequest) != kControlRefused) failures |= 4;
    if (status(data, kWebLogIn) != kAlreadyLoggedIn) failures |= 8;
    if (status(data, guessedSecret) != kWrongPassword) failures |= 16;
    ::_exit(failures);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  const int failures = WEXITSTATUS(wstatus);
  ASSERT_NE(failures, 100) << "could not become nobody";
  EXPECT_EQ(failures & 1, 0) << "the owner's ini was readable";
  EXPECT_EQ(failures & 2, 0) << "data log-in not refused";
  EXPECT_EQ(failures & 4, 0) << "control log-in not refused";
  EXPECT_EQ(failures & 8, 0) << "web session not refused";
  EXPECT_EQ(failures & 16, 0) << "a guessed secret not refused";
  server.stop();
  EXPECT_NE(run.log.find("Private server: stop accepted"), std::string::npos) << run.log;
}

// A server started by hand has no secret: this machine uses the empty
// password only when "Allow Empty Password From Loopback" is on.
TEST(LoopbackOwner, AServerStartedByHandTrustsThisMachineOnlyWhenTold) {
  for (const char* setting : {"", "0", "1", "yes"}) {
    SCOPED_TRACE(std::string("setting: \"") + setting + "\"");
    const bool on = std::string(setting) == "1" || std::string(setting) == "yes";
    ServerTest::ServerFolder folder;
    if (*setting)
      folder.set("General", "Allow Empty Password From Loopback", setting);
    else
      folder.remove("General", "Allow Empty Password From Loopback");
    ServerTest::ServerProcess process;
    ASSERT_TRUE(folder.start(process));
    ASSERT_TRUE(process.waitReady()) << process.stderrText();
    EXPECT_EQ(dataLogIn(folder.dataPort(), ""), on ? kDone : kWrongPassword);
    EXPECT_EQ(controlLogIn(folder.controlPort(), ""), on ? kDone : kControlRefused);
    EXPECT_EQ(webLogIn(folder.dataPort(), std::nullopt), on ? kDone : kAlreadyLoggedIn);
    // No secret to prove: whatever is presented proves nothing.
    if (!on) { EXPECT_EQ(webLogIn(folder.dataPort(), std::string(64, 'a')), kAlreadyLoggedIn); }
    // A shut-down without the password is refused just the same.
    Connection stop(folder.controlPort());
    stop.u16(ServerTest::kShutdown).text("Admin").text("").send();
    EXPECT_EQ(stop.readU16(), on ? kDone : 0xFFFF);
    if (!on) process.signal(SIGTERM);
    EXPECT_EQ(process.waitExit(), 0);
  }
}

}  // namespace
}  // namespace ClientTest

// The real program on a temporary data folder: start-up, the control
// protocol, the orderly shut-down and the single server per folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ControlAccounts.h"
#include "ServerProcess.h"

namespace ServerTest {
namespace {

TEST(ServerProcess, ControlProtocolAnswersAndShutdownClosesTheStorageInOrder) {
  ServerFolder folder;
  writeFile(folder.path("tolmsrv9x.log"), "the previous run's log\n");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  EXPECT_NE(server.stdoutText().find("Server Control Service listening on 127.0.0.1:" +
                                     std::to_string(folder.controlPort())),
            std::string::npos);

  Connection control(folder.controlPort());
  ASSERT_TRUE(control.connected());
  EXPECT_EQ(ping(control), 0);
  // Codes the server does not serve read no fields; the next code still works.
  for (std::uint16_t code : {std::uint16_t(22), std::uint16_t(0xFFFF), std::uint16_t(0x8000)}) {
    control.u16(code).send();
    EXPECT_EQ(control.readU16(), 0xFFFD) << code;
    EXPECT_EQ(ping(control), 0) << code;
  }
  // Log-in: unknown account and wrong password refused, the administrator taken.
  control.u16(kLogin).text("nobody").text("").send();
  EXPECT_EQ(control.readU16(), 1);
  control.u16(kLogin).text("Admin").text("wrong").send();
  EXPECT_EQ(control.readU16(), 1);
  EXPECT_EQ(adminLogin(control), 0);
  // A refused shut-down keeps the connection usable.
  control.u16(kShutdown).text("Admin").text("wrong").send();
  EXPECT_EQ(control.readU16(), 0xFFFF);
  EXPECT_EQ(ping(control), 0);

  control.u16(kShutdown).text("Admin").text("").send();
  EXPECT_EQ(control.readU16(), 0);
  EXPECT_TRUE(control.closedByPeer());
  EXPECT_EQ(server.waitExit(), 0);

  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(log.find("Tolm Server 9x starting. Build 162, Client/Server Transport 133."), std::string::npos);
  EXPECT_NE(log.find("SRV: Opening main database."), std::string::npos);
  // Every start checks the group chains of the database.
  EXPECT_NE(log.find("SSM: TOTAL: 0 groups (0 - ok!), 0 sync objects (0 -ok.), 0 empty group, errors=0 (0 fatal)"),
            std::string::npos);
  EXPECT_NE(log.find("SRV: Initializing group manager."), std::string::npos);
  EXPECT_NE(log.find("Shut-down request of \"Admin\" from 127.0.0.1 refused"), std::string::npos);
  // The storage closes before the server reports that it stopped.
  const auto closed = log.find("SRV: Main database closed.");
  ASSERT_NE(closed, std::string::npos);
  EXPECT_LT(closed, log.find("SRV: Server stopped."));
  EXPECT_EQ(readFile(folder.path("tolmsrv9x.~log")), "the previous run's log\n");
}

// A server started by hand on a new database refuses Admin's empty password:
// it says so at start, with the setting that lets the first log-in in; with
// the setting on it has nothing to say.
TEST(ServerProcess, AHandStartedServerTellsHowAdminsEmptyPasswordGetsIn) {
  ServerFolder folder;
  folder.remove("General", "Allow Empty Password From Loopback");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  const std::string said = server.stdoutText();
  EXPECT_NE(said.find("Admin has an empty password, which this server refuses. For the first log-in, set "
                      "\"Allow Empty Password From Loopback=1\" in [General] of " + folder.iniPath()),
            std::string::npos)
      << said;
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);

  ServerFolder allowing;
  ServerProcess trusting;
  ASSERT_TRUE(allowing.start(trusting));
  ASSERT_TRUE(trusting.waitReady()) << trusting.stderrText();
  EXPECT_EQ(trusting.stdoutText().find("empty password"), std::string::npos) << trusting.stdoutText();
  trusting.signal(SIGTERM);
  EXPECT_EQ(trusting.waitExit(), 0);
}

TEST(ServerProcess, SecondServerOnTheSameFolderRefusesToStart) {
  ServerFolder folder;
  ServerProcess first;
  ASSERT_TRUE(folder.start(first));
  ASSERT_TRUE(first.waitReady()) << first.stderrText();

  ServerProcess second;
  ASSERT_TRUE(second.start(folder.arguments()));
  EXPECT_EQ(second.waitExit(), 1);
  EXPECT_NE(second.stderrText().find("another server runs"), std::string::npos);
  // The first server's log was not rotated away by the second.
  EXPECT_NE(readFile(folder.path("tolmsrv9x.log")).find("SRV: Opening main database."), std::string::npos);

  Connection control(folder.controlPort());
  EXPECT_EQ(ping(control), 0);
  first.signal(SIGTERM);
  EXPECT_EQ(first.waitExit(), 0);
}

// SIGTERM and SIGINT take the orderly shut-down: open connections that wait
// for their next command are woken and joined before the storage closes.
TEST(ServerProcess, SignalsShutDownInOrderWithConnectionsOpen) {
  for (int sig : {SIGTERM, SIGINT}) {
    ServerFolder folder;
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    Connection idle(folder.controlPort());
    Connection loggedIn(folder.controlPort());
    EXPECT_EQ(ping(idle), 0);
    EXPECT_EQ(adminLogin(loggedIn), 0);
    server.signal(sig);
    EXPECT_EQ(server.waitExit(), 0) << sig;
    EXPECT_TRUE(idle.closedByPeer());
    const std::string log = readFile(folder.path("tolmsrv9x.log"));
    EXPECT_NE(log.find(sig == SIGTERM ? "Signal SIGTERM received" : "Signal SIGINT received"), std::string::npos);
    EXPECT_NE(log.find("SRV: Main database closed."), std::string::npos);
  }
}

// The data service refuses politely until the data protocol is served.
// The data service speaks the data protocol: the version is answered, a
// request that needs a log-in ends the connection.
TEST(ServerProcess, DataConnectionAnswersTheVersionAndRefusesRequestsBeforeLogIn) {
  ServerFolder folder;
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Connection data(folder.dataPort());
  ASSERT_TRUE(data.connected());
  data.u16(0).send();
  EXPECT_EQ(data.readU32(), 133u);
  data.u16(130).send();
  EXPECT_EQ(data.readU16(), 0xFFFF);
  EXPECT_TRUE(data.closedByPeer());
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
}

TEST(ServerProcess, OverlongControlTextEndsTheConnection) {
  ServerFolder folder;
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Connection control(folder.controlPort());
  control.u16(kLogin).u32(0x7FFFFFFF).send();
  EXPECT_TRUE(control.closedByPeer());
  Connection next(folder.controlPort());
  EXPECT_EQ(ping(next), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
}


// Connections beyond the cap are closed at once; a place that frees up is
// taken again.
TEST(ServerProcess, ConnectionCapClosesConnectionsBeyondIt) {
  ServerFolder folder;
  folder.set("General", "Max Connections", "2");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  // Logged in: a newer connection ends none of them to get in.
  auto first = std::make_unique<Connection>(folder.controlPort());
  Connection second(folder.controlPort());
  ASSERT_EQ(adminLogin(*first), 0);
  ASSERT_EQ(adminLogin(second), 0);
  Connection third(folder.controlPort());
  EXPECT_TRUE(third.closedByPeer());

  first.reset();
  // The freed place comes back once the first connection's thread has ended.
  bool served = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!served && Clock::now() < deadline) {
    Connection next(folder.controlPort());
    served = ping(next) == 0;
  }
  EXPECT_TRUE(served);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
  EXPECT_NE(readFile(folder.path("tolmsrv9x.log")).find("connections are open (the cap)"), std::string::npos);
}


// The data log-in of Admin with the empty password (this machine may) and
// its status.
std::optional<std::uint16_t> adminDataLogIn(Connection& c) {
  const std::uint8_t certificate[16] = {};
  c.u16(151).text("Admin").text("").raw(certificate, sizeof certificate).u32(0).send();
  const auto status = c.readU16();
  if (status == 0) c.read(4 + 32);
  return status;
}

// A peer that opens connections and never logs in takes no more than its
// address's share of the cap (each new one ends its oldest idle one), and
// the data service leaves room for the control service: after 256 idle
// connections from one address a client of that address still logs in;
// with every place of the data service taken by idle peers of many
// addresses, the administrator still logs in on the control port.
TEST(ServerProcess, IdleConnectionsWithoutALogInLeaveRoomForOthersAndTheAdministrator) {
  ServerFolder folder;
  folder.set("General", "Max Connections", "16");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 256; ++i) idle.push_back(std::make_unique<Connection>(folder.dataPort()));
  {
    Connection client(folder.dataPort());
    ASSERT_EQ(adminDataLogIn(client), 0);
  }
  // The share (4) held: the client's connection ended the oldest of the
  // newest four, and every older one was ended before.
  for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_EQ(idle[i]->closedByPeer(i < 253 ? kWaitMs : 0), i < 253) << i;
  for (int address = 1; address <= 64; ++address) {
    const std::string from = "127.0.1." + std::to_string(address);
    for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<Connection>(folder.dataPort(), "127.0.0.1", from.c_str()));
  }
  Connection monitor(folder.controlPort());
  EXPECT_EQ(adminLogin(monitor), 0);
  EXPECT_EQ(ping(monitor), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(log.find("a newer one of its address came"), std::string::npos);
  EXPECT_NE(log.find("less 2 places kept for the control service"), std::string::npos);
}

// A connection has the peer time limit from its start to log in: a data
// or control connection that has not logged in by then ends (a refused
// log-in is none); logged-in ones stay, idle as long as they like.
TEST(ServerProcess, AConnectionWithoutALogInEndsAtItsTimeToLogIn) {
  ServerFolder folder;
  folder.set("General", "Peer Time Limit", "1000");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Connection data(folder.dataPort());
  Connection control(folder.controlPort());
  Connection refused(folder.dataPort());
  const std::uint8_t certificate[16] = {};
  refused.u16(151).text("Admin").text("wrong").raw(certificate, sizeof certificate).u32(0).send();
  EXPECT_EQ(refused.readU16(), 5);
  Connection session(folder.dataPort());
  ASSERT_EQ(adminDataLogIn(session), 0);
  Connection monitor(folder.controlPort());
  ASSERT_EQ(adminLogin(monitor), 0);

  EXPECT_TRUE(data.closedByPeer());
  EXPECT_TRUE(control.closedByPeer());
  EXPECT_TRUE(refused.closedByPeer());
  EXPECT_EQ(ping(monitor), 0);
  session.u16(0).send();
  EXPECT_EQ(session.read(4).size(), 4u);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
  EXPECT_EQ(logLines(readFile(folder.path("tolmsrv9x.log")), "no log-in within 1000 ms").size(), 3u);
}

// A database that cannot be opened ends start-up with a non-zero code.
TEST(ServerProcess, StartupFailureExitsNonZero) {
  ServerFolder folder;
  std::filesystem::create_directories(folder.path("tolm.odb"));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  EXPECT_EQ(server.waitExit(), 1);
  EXPECT_NE(server.stderrText().find("Aborting."), std::string::npos);
}

// A data port that another program holds: nobody could reach the server,
// so the start fails with the start-up exit code, names the port, and
// never says it is ready.
TEST(ServerProcess, DataPortInUseFailsTheStart) {
  ServerFolder folder;
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(folder.dataPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  EXPECT_EQ(server.waitExit(), 1);
  ::close(holder);
  const std::string port = std::to_string(folder.dataPort());
  EXPECT_NE(server.stderrText().find("tolmsrv9x: Aborting. TCP Server Service cannot listen on 127.0.0.1:" + port +
                                     ": Address already in use"),
            std::string::npos)
      << server.stderrText();
  EXPECT_EQ(server.stdoutText().find("tolmsrv9x: ready"), std::string::npos) << server.stdoutText();
  EXPECT_NE(readFile(folder.path("tolmsrv9x.log"))
                .find("Socket binding failed, address 127.0.0.1 : " + port + ", Socket error 98"),
            std::string::npos);
}

// A killed server leaves its lock and storage behind; the next start on the
// folder takes both over and serves again.
TEST(ServerProcess, RestartsAfterBeingKilled) {
  ServerFolder folder;
  {
    ServerProcess killed;
    ASSERT_TRUE(folder.start(killed));
    ASSERT_TRUE(killed.waitReady()) << killed.stderrText();
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.waitExit(), 128 + SIGKILL);
  }
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Connection control(folder.controlPort());
  EXPECT_EQ(ping(control), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
  EXPECT_NE(readFile(folder.path("tolmsrv9x.log")).find("last accessed by build 162"), std::string::npos);
}

}  // namespace
}  // namespace ServerTest

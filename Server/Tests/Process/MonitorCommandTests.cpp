// The monitor's commands: served for an administrator, refused for anyone
// else, and read whole either way so the stream never falls out of step.
#include <gtest/gtest.h>

#include "HistoryManager.h"
#include "ServerProcess.h"

namespace ServerTest {
namespace {

enum : std::uint16_t {
  kStart = 11, kStop = 12, kPause = 13, kResume = 14, kServices = 15, kHistory = 16, kUsers = 17,
  kActivities = 18, kPort = 20, kListen = 21, kFolders = 24, kBackups = 26, kAddBackup = 27,
  kRemoveBackup = 28, kEditBackup = 29, kServerPath = 30, kBackupNow = 31, kIntegrity = 32, kSetIntegrity = 33,
};

// An automatic backup item of each kind, as the monitor writes it.
void backupItem(Connection& c, std::uint32_t kind) {
  c.u32(kind);
  if (kind == 0) c.u32(3).u32(0).u32(3600000);
  if (kind == 1) c.u32(0).u32(7200000);
  if (kind == 2) c.u32(90);
  c.text("/backups/tolm").u8(1).u8(1);
}

class MonitorCommands : public ::testing::Test {
protected:
  void SetUp() override {
    TolmServer::HistoryManager history(folder.path("history"));
    history.addHistoryElement(Vexil::DateTime::GDateTime::fromParts(738000, 1000), "10.0.0.7", "alice", "", 0, 5000);
    history.addHistoryElement(Vexil::DateTime::GDateTime::fromParts(738001, 2000), "10.0.0.8", "Anonymous", "", 1, 7);
    httpPort = freeLoopbackPort();
    folder.set("HTTP Server Service", "Listen Port", std::to_string(httpPort));
    folder.set("HTTP Server Service", "Listen Address", "127.0.0.1");
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }
  void TearDown() override {
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
  }

  ServerFolder folder;
  ServerProcess server;
  std::uint16_t httpPort = 0;
};

TEST_F(MonitorCommands, AdministratorGetsListsSettingsAndServiceControl) {
  Connection c(folder.controlPort());
  ASSERT_EQ(adminLogin(c), 0);

  c.u16(kHistory).send();
  ASSERT_EQ(c.readU16(), 0);
  ASSERT_EQ(c.readU32(), 2u);
  EXPECT_EQ(c.readU32(), 738000u);
  EXPECT_EQ(c.readU32(), 1000u);
  EXPECT_EQ(c.readText(), "10.0.0.7");
  EXPECT_EQ(c.readText(), "alice");
  EXPECT_EQ(c.readText(), "");
  EXPECT_EQ(c.readU32(), 0u);
  EXPECT_EQ(c.readU32(), 5000u);
  EXPECT_EQ(c.read(4 + 4 + 4 + 8 + 4 + 9 + 4 + 4 + 4).size(), 45u);  // the second record

  c.u16(kUsers).send();
  EXPECT_EQ(c.readU16(), 0);
  EXPECT_EQ(c.readU32(), 0u);
  c.u16(kActivities).u32(1).send();
  EXPECT_EQ(c.readU16(), 0);
  EXPECT_EQ(c.readU32(), 0u);
  c.u16(kBackups).send();
  EXPECT_EQ(c.readU16(), 0);
  EXPECT_EQ(c.readU32(), 0u);
  c.u16(kFolders).u32(0xFFFFFFFF).send();
  EXPECT_EQ(c.readU32(), 0xFFFFFFFFu);  // the end mark: no folders
  for (std::uint32_t kind : {0u, 1u, 2u, 7u}) {
    c.u16(kAddBackup);
    backupItem(c, kind);
  }
  c.u16(kRemoveBackup).u32(0);
  c.u16(kEditBackup).u32(0);
  backupItem(c, 1);
  c.send();
  c.u16(kServerPath).send();
  EXPECT_EQ(c.readU16(), 0);
  EXPECT_EQ(c.readText(), folder.root());
  c.u16(kBackupNow).text("/backups/now.bak").send();
  EXPECT_EQ(c.readU16(), 1);

  c.u16(kIntegrity).send();
  EXPECT_EQ(c.read(1), Bytes{1});
  c.u16(kSetIntegrity).u8(0).u16(kIntegrity).send();
  EXPECT_EQ(c.read(1), Bytes{0});

  // Ports change only on stopped services; the control service is not stoppable.
  c.u16(kPort).u32(3).u16(8081).send();
  EXPECT_EQ(c.readU16(), 0);
  c.u16(kPort).u32(2).u16(8082).send();
  EXPECT_EQ(c.readU16(), 1);
  c.u16(kPort).u32(9).u16(8083).send();
  EXPECT_EQ(c.readU16(), 1);
  c.u16(kListen).u32(4).u8(0).send();
  EXPECT_EQ(c.readU16(), 0);
  c.u16(kStop).u32(2).send();
  EXPECT_EQ(c.readU16(), 1);
  c.u16(kPause).u32(1).send();
  EXPECT_EQ(c.readU16(), 0);
  c.u16(kResume).u32(1).send();
  EXPECT_EQ(c.readU16(), 0);
  c.u16(kServices).send();
  ASSERT_EQ(c.readU16(), 0);
  ASSERT_EQ(c.readU32(), 5u);
  std::vector<std::pair<std::uint32_t, std::uint8_t>> portAndListen;
  for (int i = 0; i < 5; ++i) {
    c.readText();
    const std::uint32_t port = c.readU32().value_or(0);
    c.readU32();
    portAndListen.emplace_back(port, c.read(1).at(0));
  }
  EXPECT_EQ(portAndListen[3], std::make_pair(8081u, std::uint8_t(1)));
  EXPECT_EQ(portAndListen[4], std::make_pair(15u, std::uint8_t(0)));

  // The HTTP tunnel service starts on request; its data socket begins after
  // the request header and carries the data protocol.
  c.u16(kStart).u32(0).send();
  ASSERT_EQ(c.readU16(), 0);
  Connection tunnel(httpPort);
  ASSERT_TRUE(tunnel.connected());
  const std::string header = "POST /tolm HTTP/1.1\r\nHost: server\r\n\r\n";
  tunnel.raw(header.data(), header.size()).u16(0).send();
  EXPECT_EQ(tunnel.read(4), (Bytes{133, 0, 0, 0}));
  c.u16(kStop).u32(0).send();
  EXPECT_EQ(c.readU16(), 0);
  EXPECT_EQ(ping(c), 0);
}

TEST_F(MonitorCommands, TheHistoryEndsWithTheSessionsStillOpen) {
  Connection data(folder.dataPort());
  data.u16(0).send();
  ASSERT_EQ(data.read(4).size(), 4u);  // its session is under way
  Connection c(folder.controlPort());
  ASSERT_EQ(adminLogin(c), 0);
  c.u16(kHistory).send();
  ASSERT_EQ(c.readU16(), 0);
  ASSERT_EQ(c.readU32(), 3u);
  for (const char* user : {"alice", "Anonymous"}) {
    c.read(8);
    c.readText();
    EXPECT_EQ(c.readText(), user);
    EXPECT_EQ(c.readText(), "");
    c.read(8);
  }
  // The open one: when it began, from where, who, "Connected", how long so far.
  EXPECT_GT(c.readU32().value_or(0), 738001u);
  c.readU32();
  EXPECT_EQ(c.readText(), "127.0.0.1");
  EXPECT_EQ(c.readText(), "Anonymous");
  EXPECT_EQ(c.readText(), "Connected");
  EXPECT_EQ(c.readU32(), 0u);
  EXPECT_LT(c.readU32().value_or(86400000), 86400000u);
  EXPECT_EQ(ping(c), 0);
}

TEST_F(MonitorCommands, OthersAreRefusedInTheCommandsOwnLayout) {
  Connection c(folder.controlPort());
  c.u16(kLogin).text("nobody").text("").send();
  ASSERT_EQ(c.readU16(), 1);
  for (std::uint16_t code : {kServices, kHistory, kUsers, kBackups, kServerPath}) {
    c.u16(code).send();
    EXPECT_EQ(c.readU16(), 1) << code;
  }
  for (std::uint16_t code : {kStart, kStop, kPause, kResume, kActivities}) {
    c.u16(code).u32(1).send();
    EXPECT_EQ(c.readU16(), 1) << code;
  }
  c.u16(kPort).u32(3).u16(8081).send();
  EXPECT_EQ(c.readU16(), 1);
  c.u16(kListen).u32(1).u8(0).send();
  EXPECT_EQ(c.readU16(), 1);
  c.u16(kSetIntegrity).u8(0).u16(kIntegrity).send();
  EXPECT_EQ(c.read(1), Bytes{0});
  EXPECT_EQ(ping(c), 0);

  // Nothing changed: the data service still listens, the checks are still on.
  Connection admin(folder.controlPort());
  ASSERT_EQ(adminLogin(admin), 0);
  admin.u16(kIntegrity).send();
  EXPECT_EQ(admin.read(1), Bytes{1});
  Connection data(folder.dataPort());
  EXPECT_TRUE(data.connected());
}

// What a peer sends stays inside one field of its log line: a text that
// breaks the line and starts one of its own, with an escape byte.
TEST_F(MonitorCommands, APeersTextsAreOneEscapedFieldOfTheirLogLines) {
  const std::string forged = "x\nShut-down requested by Admin from 10.9.8.7\x1b[2J";
  const std::string field = "\"x\\x0aShut-down requested by Admin from 10.9.8.7\\x1b[2J\"";
  Connection control(folder.controlPort());
  control.u16(kLogin).text(forged).text("pw").send();
  EXPECT_EQ(control.readU16(), 1);
  control.u16(kShutdown).text(forged).text("pw").send();
  EXPECT_EQ(control.readU16(), 0xFFFF);
  Connection data(folder.dataPort());
  const std::uint8_t certificate[16] = {};
  data.u16(151).text("Admin").text("").raw(certificate, sizeof certificate).u32(0).send();
  ASSERT_EQ(data.readU16(), 0);
  ASSERT_EQ(data.read(4 + 32).size(), 36u);
  // A put of one new object whose class name is the forged text.
  data.u16(129).u32(0).u32(1).u32(5).send();
  ASSERT_EQ(data.readU16(), 0);
  ASSERT_EQ(data.read(8).size(), 8u);
  data.text(forged).u32(5).send();
  EXPECT_TRUE(data.closedByPeer());
  EXPECT_EQ(ping(control), 0);

  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  const std::vector<std::string> lines = logLines(log, "Shut-down requested by Admin from 10.9.8.7");
  EXPECT_EQ(lines.size(), 3u) << log;
  for (const std::string& line : lines) EXPECT_NE(line.find(field), std::string::npos) << line;
}

// The monitor lists a session under its account's login as stored, not
// under what the peer sent after the name's end.
TEST_F(MonitorCommands, ASessionIsListedUnderItsAccountsStoredLogin) {
  std::string sent = std::string("Admin") + '\0';
  while (sent.size() < 3000) sent += "\x1b[31m\xff\xfe";
  auto data = std::make_unique<Connection>(folder.dataPort());
  const std::uint8_t certificate[16] = {};
  data->u16(151).text(sent).text("").raw(certificate, sizeof certificate).u32(0).send();
  ASSERT_EQ(data->readU16(), 0);
  ASSERT_EQ(data->read(4 + 32).size(), 36u);

  Connection c(folder.controlPort());
  ASSERT_EQ(adminLogin(c), 0);
  c.u16(kUsers).send();
  ASSERT_EQ(c.readU16(), 0);
  ASSERT_EQ(c.readU32(), 1u);
  EXPECT_EQ(c.readText(), "Admin");
  // The open session's history entry, then the one written at its end.
  const auto lastUser = [&](std::string& activity) {
    c.u16(kHistory).send();
    if (c.readU16() != 0) return std::string("(refused)");
    const std::uint32_t count = c.readU32().value_or(0);
    std::string user;
    for (std::uint32_t i = 0; i < count; ++i) {
      c.read(8);
      c.readText();
      user = c.readText().value_or("");
      activity = c.readText().value_or("");
      c.read(8);
    }
    return user;
  };
  std::string activity;
  EXPECT_EQ(lastUser(activity), "Admin");
  EXPECT_EQ(activity, "Connected");
  data.reset();
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string user;
  do user = lastUser(activity);
  while (activity == "Connected" && Clock::now() < deadline);
  EXPECT_EQ(activity, "");
  EXPECT_EQ(user, "Admin");
}

}  // namespace
}  // namespace ServerTest

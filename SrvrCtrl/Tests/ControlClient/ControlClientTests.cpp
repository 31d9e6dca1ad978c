// The control client against a loopback fake server: the request bytes of
// every command, the replies it reads, and hostile replies that must close
// the connection without a crash or a misread.
#include <gtest/gtest.h>

#include <cctype>

#include "../Support/FakeControlServer.h"
#include "ControlClient.h"
#include "MainWindowRules.h"

namespace MonitorTest {
namespace {

using Monitor::ControlClient;

// Each int becomes one byte, so fields({0}) is a single zero byte.
Bytes fields(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(std::uint8_t(v));
  return b;
}

// Gives each test a fake server, a client that is not yet connected and a count of lost
// connections. A test connects, sets the server's answers and then calls the client.
class ControlClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    client.setReadTimeoutMs(10000);
    client.OnConnectionLost = [this] { ++lost; };
  }
  bool connect() {
    const bool ok = client.connect("Admin", "secret", "127.0.0.1", server.port());
    // Drops the log-in request, so that the first command of a test is request 0.
    server.clearRequests();
    return ok;
  }
  // Answers every request of the given code with bytes, status 0 otherwise.
  void replyTo(std::uint16_t code, Bytes bytes, bool closeAfter = false) {
    // The answer depends on the code alone, so a test can call this again to change the reply for
    // its next step. Commands that have no reply get none: stray status bytes would be read as the
    // start of the next reply.
    server.answer([code, bytes, closeAfter](const Request& r) {
      if (r.code == code) return Reply{bytes, closeAfter};
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
  }

  FakeControlServer server;
  // Declared after server and so destroyed first, while the server still exists.
  ControlClient client;
  int lost = 0;
};

// Runs every command in the table on one connection and compares the code and field bytes that
// reach the server. Because the connection is shared, a reply read too short or too long would
// also upset the commands after it.
TEST_F(ControlClientTest, EveryCommandWritesItsLayout) {
  ASSERT_TRUE(connect());
  Monitor::AutoBackupItem weekly;
  weekly.kind = 0;
  weekly.dayOfWeek = 3;
  weekly.time = {693593, 3600001};
  weekly.path = "/b";
  weekly.overwrite = 1;
  // Kind 2 has its own layout: kind, minutes, path and two bytes, with no day or time. The
  // expected bytes are therefore 2, 90, an empty text, 0 and 1.
  Monitor::AutoBackupItem periodic;
  periodic.kind = 2;
  periodic.periodMinutes = 90;
  periodic.flag = 0;  // always written as 1
  struct Case {
    std::function<void()> call;
    std::uint16_t code;
    Bytes fields;
  };
  // Kind 0 in order: kind, day of week, date, milliseconds, path, the overwrite byte and the flag
  // byte.
  const Bytes weeklyBytes = Wire().u32(0).u32(3).u32(693593).u32(3600001).text("/b").u8(1).u8(1).b;
  const std::vector<Case> cases = {
      {[&] { client.startService(2); }, 11, Wire().u32(2).b},
      {[&] { client.stopService(3); }, 12, Wire().u32(3).b},
      {[&] { client.pauseService(4); }, 13, Wire().u32(4).b},
      {[&] { client.resumeService(5); }, 14, Wire().u32(5).b},
      {[&] { client.getServiceCount(); }, 15, {}},
      {[&] { client.getHistoryCount(); }, 16, {}},
      {[&] { client.getUserCount(); }, 17, {}},
      {[&] { client.getActivityCount(1); }, 18, Wire().u32(1).b},
      {[&] { client.shutdownServer("Admin", "pw"); }, 19, Wire().text("Admin").text("pw").b},
      {[&] { client.setServicePort(1, 2100); }, 20, Wire().u32(1).u16(2100).b},
      {[&] { client.setServiceListen(1, true); }, 21, Wire().u32(1).u8(1).b},
      {[&] { client.listFolder(Monitor::kTopFolder); }, 24, Wire().u32(0xFFFFFFFF).b},
      {[&] { client.getAutoBackupCount(); }, 26, {}},
      {[&] { client.addAutoBackupItem(weekly); }, 27, weeklyBytes},
      {[&] { client.removeAutoBackupItem(7); }, 28, Wire().u32(7).b},
      {[&] { client.editAutoBackupItem(1, periodic); }, 29, Wire().u32(1).u32(2).u32(90).text("").u8(0).u8(1).b},
      {[&] { client.getServerPath(); }, 30, {}},
      {[&] { client.backupNow("/x.tbk"); }, 31, Wire().text("/x.tbk").b},
      {[&] { client.getIntegrityChecksEnabled(); }, 32, {}},
      {[&] { client.setIntegrityChecksEnabled(false); }, 33, fields({0})},
  };
  // The shortest complete reply for each command: status 0 and a zero count for the lists, the end
  // mark alone for folders, a failed status for the path, and for code 32 one byte without any
  // status.
  server.answer([](const Request& r) {
    if (r.code == 15 || r.code == 16 || r.code == 17 || r.code == 18 || r.code == 26) return Reply{Wire().u16(0).u32(0).b};
    if (r.code == 24) return Reply{Wire().u32(0xFFFFFFFF).b};
    if (r.code == 30) return Reply{Wire().u16(1).b};
    if (r.code == 32) return Reply{Wire().u8(1).b};
    return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].call();
    // listFolder() leaves the entries to be read one by one. The end mark has to be consumed here,
    // or the next command would take it for its own reply.
    if (cases[i].code == 24) {
      Monitor::FolderEntry end;
      EXPECT_FALSE(client.readFolderEntry(end));
    }
    // A command without a reply can return before the server has seen it, so the request is
    // awaited before it is compared. Request i belongs to case i because connect() cleared the
    // log-in.
    ASSERT_TRUE(server.waitRequests(i + 1)) << "code " << cases[i].code;
    const Request r = server.requests()[i];
    EXPECT_EQ(r.code, cases[i].code);
    EXPECT_EQ(r.fields, cases[i].fields) << "code " << cases[i].code;
  }
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(lost, 0);
}

TEST_F(ControlClientTest, LogInSendsTheCredentialsAndARefusalKeepsTheConnection) {
  server.answer([](const Request& r) {
    // Code 0 is the log-in. Only "Admin" with an empty password gets status 0, so the first
    // attempt fails and the second succeeds. Other codes, such as the log-off, also get 0.
    const bool refused = r.code == 0 && r.fields != Wire().text("Admin").text("").b;
    return Reply{Wire().u16(refused ? 1 : 0).b};
  });
  EXPECT_FALSE(client.connect("Admin", "wrong", "127.0.0.1", server.port()));
  EXPECT_TRUE(client.isConnected());
  EXPECT_TRUE(client.connect("Admin", "", "127.0.0.1", server.port()));
  // Connecting again dropped the first connection.
  EXPECT_EQ(server.connections(), 2);
  EXPECT_TRUE(client.logOff());
  EXPECT_FALSE(client.isConnected());
}

TEST_F(ControlClientTest, ALogOffTheServerRefusesKeepsTheConnection) {
  ASSERT_TRUE(connect());
  // Code 1 is the log-off. Any status but 0 counts as a refusal, and the client then has to stay
  // connected.
  replyTo(1, Wire().u16(0xFFFD).b);
  EXPECT_FALSE(client.logOff());
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ControlClientTest, NoConnectionNoRequest) {
  // Port 1 on the loopback is expected to have no listener, so the attempt fails.
  EXPECT_FALSE(client.connect("Admin", "", "127.0.0.1", 1));
  EXPECT_FALSE(client.isConnected());
  EXPECT_FALSE(client.startService(0));
  EXPECT_EQ(client.getServiceCount(), 0u);
  EXPECT_EQ(client.getServerPath(), "");
  // The loss callback reports the end of a working connection, not a failed attempt to make one.
  EXPECT_EQ(lost, 0);
}

TEST_F(ControlClientTest, ReadsServicesHistoryUsersAndBackupItems) {
  ASSERT_TRUE(connect());
  // A service record is name, port, state and a listening byte. The second service is stopped and
  // not listening as well: its text says Stopped, while the image shows not listening.
  replyTo(15, Wire().u16(0).u32(2).text("TCP Server Service").u32(0x12345).u32(0).u8(1)
                  .text("HTTP Server Service").u32(80).u32(1).u8(0).b);
  Monitor::MainWindowRules rules(client);
  const auto services = rules.services();
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0].name, "TCP Server Service");
  EXPECT_EQ(services[0].port, "9029");  // the low 16 bits of 0x12345
  EXPECT_EQ(services[0].state, "Started");
  EXPECT_EQ(services[0].image, Monitor::imgStarted);
  EXPECT_EQ(services[1].image, Monitor::imgNotListening);
  EXPECT_EQ(services[1].state, "Stopped");

  // A history record is date and milliseconds, computer, user, activity, then the duration as days
  // and milliseconds. 125600 ms is 125.6 s and gives 126s; one day and 500 ms is 86400.5 s and
  // gives 86401s, so halves round up.
  replyTo(16, Wire().u16(0).u32(2).u32(738000).u32(0).text("10.0.0.7").text("alice").text("Sync").u32(0).u32(125600)
                  .u32(738001).u32(1000).text("pc").text("bob").text("").u32(1).u32(500).b);
  const auto history = rules.history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].computer, "10.0.0.7");
  EXPECT_EQ(history[0].user, "alice");
  EXPECT_EQ(history[0].activity, "Sync");
  EXPECT_EQ(history[0].duration, "126s");
  EXPECT_EQ(history[1].duration, "86401s");
  EXPECT_FALSE(history[0].time.empty());

  // The empty name in the middle must stay in the list as an entry and not end the reading.
  replyTo(17, Wire().u16(0).u32(3).text("alice").text("").text("bob").b);
  EXPECT_EQ(rules.users(), (std::vector<std::string>{"alice", "", "bob"}));

  // The part after the kind differs: kind 0 has day, date and milliseconds, kind 1 date and
  // milliseconds, kind 2 only the minutes. A wrong length for one kind would shift all later
  // records.
  replyTo(26, Wire().u16(0).u32(3)
                  .u32(0).u32(6).u32(693593).u32(3600001).text("/w").u8(1).u8(1)
                  .u32(1).u32(693593).u32(60001).text("/d").u8(0).u8(0)
                  .u32(2).u32(45).text("/p").u8(1).u8(1).b);
  ASSERT_EQ(client.getAutoBackupCount(), 3u);
  Monitor::AutoBackupItem items[3];
  for (auto& item : items) ASSERT_TRUE(client.readAutoBackupItem(item));
  EXPECT_EQ(items[0].kind, 0);
  EXPECT_EQ(items[0].dayOfWeek, 6u);
  EXPECT_EQ(items[0].time.ms, 3600001u);
  EXPECT_EQ(items[0].path, "/w");
  EXPECT_EQ(items[1].kind, 1);
  EXPECT_EQ(items[1].time.ms, 60001u);
  EXPECT_EQ(items[1].overwrite, 0);
  EXPECT_EQ(items[2].kind, 2);
  EXPECT_EQ(items[2].periodMinutes, 45u);
  EXPECT_EQ(items[2].path, "/p");
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ControlClientTest, ReadsFolderEntriesWithAndWithoutIconsUpToTheEndMark) {
  ASSERT_TRUE(connect());
  // A 2 x 2 icon at 32 bits with a 1-bit mask.
  const Bytes colour(16, 0x7F);
  const Bytes mask(8, 0);
  // Each entry starts with the length of its name: 0 is an empty name, while 0xFFFFFFFF is the end
  // mark. The byte after the path says whether picture data follows, colour first and then the
  // mask.
  replyTo(24, Wire()
                  .text("home").u8(1).u32(3).u32(11).text("/home").u8(0)
                  .u32(0).u8(0).u32(4).u32(12).text("/x").u8(1)  // an empty name; the entry goes on
                  .u32(2).u32(2).u32(1).u32(32).u32(8).u32(16).raw(colour)
                  .u32(2).u32(2).u32(1).u32(1).u32(4).u32(8).raw(mask)
                  .text("tmp").u8(0).u32(5).u32(13).text("/tmp").u8(1)
                  .u32(0).u32(0).u32(0).u32(0).u32(0).u32(0)  // colour dataSize 0: no icon
                  .u32(0xFFFFFFFF).b);
  ASSERT_TRUE(client.listFolder(Monitor::kTopFolder));
  // One entry is reused for all reads, so the third read also proves that the icon left by the
  // second is cleared.
  Monitor::FolderEntry e;
  ASSERT_TRUE(client.readFolderEntry(e));
  EXPECT_EQ(e.name, "home");
  EXPECT_TRUE(e.hasChildren);
  EXPECT_EQ(e.imageIndex, 3u);
  EXPECT_EQ(e.folderId, 11u);
  EXPECT_EQ(e.path, "/home");
  EXPECT_FALSE(e.icon);
  ASSERT_TRUE(client.readFolderEntry(e));
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(e.path, "/x");
  ASSERT_TRUE(e.icon);
  EXPECT_EQ(e.icon->colour.width, 2u);
  EXPECT_EQ(e.icon->colour.bitsPerPixel, 32);
  EXPECT_EQ(e.icon->colour.data, colour);
  EXPECT_EQ(e.icon->mask.bitsPerPixel, 1);
  ASSERT_TRUE(client.readFolderEntry(e));
  EXPECT_EQ(e.name, "tmp");
  EXPECT_FALSE(e.icon);
  // The end mark gives the same false as a broken reply, but the connection stays open and nothing
  // counts as lost.
  EXPECT_FALSE(client.readFolderEntry(e));
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(lost, 0);
}

TEST_F(ControlClientTest, AFailedStatusReadsNothingMore) {
  ASSERT_TRUE(connect());
  // Status 1 to command 30, and nothing after it; then a service count.
  server.answer([](const Request& r) {
    if (r.code == 30) return Reply{Wire().u16(1).b};
    return Reply{Wire().u16(0xFFFD).b};
  });
  // Reading a path after the failed status would wait for bytes that never come, or take those of
  // the next reply.
  EXPECT_EQ(client.getServerPath(), "");
  EXPECT_EQ(client.getServiceCount(), 0u);
  EXPECT_FALSE(client.startService(0));
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(lost, 0);
}

// Code 32 answers with the bare value. When the connection breaks instead, the client reports the
// checks as enabled, so a lost reply does not look like disabled checks.
TEST_F(ControlClientTest, TheIntegrityByteAndItsLoss) {
  ASSERT_TRUE(connect());
  replyTo(32, Wire().u8(0).b);
  EXPECT_FALSE(client.getIntegrityChecksEnabled());
  replyTo(32, {}, true);
  EXPECT_TRUE(client.getIntegrityChecksEnabled());
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(lost, 1);
}

// One bad reply: the command code it answers, the bytes sent, whether the server closes after
// them, and the client calls that read it. The text in what also names the test.
struct Hostile {
  const char* what;
  std::uint16_t code;
  Bytes reply;
  bool closeAfter;
  std::function<void(ControlClient&)> call;
};

class HostileReplies : public ControlClientTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileReplies, CloseTheConnectionWithoutAMisread) {
  const Hostile& h = GetParam();
  ASSERT_TRUE(connect());
  replyTo(h.code, h.reply, h.closeAfter);
  h.call(client);
  EXPECT_FALSE(client.isConnected()) << h.what;
  // Exactly one report per loss: the failed request that follows must not raise the count again.
  EXPECT_EQ(lost, 1) << h.what;
  // Later requests fail at once instead of reading stale bytes.
  EXPECT_EQ(client.getServiceCount(), 0u);
  EXPECT_EQ(lost, 1);
}

// Reads as the client's own lists do, count first and then the records, and stops at the first
// record that fails.
void readServices(ControlClient& c) {
  const std::uint32_t n = c.getServiceCount();
  Monitor::ServiceInfo info;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!c.readServiceInfo(info)) break;
}

// The loop ends at the end mark or at the first entry that cannot be read; the caller tells the
// two apart by the state of the connection.
void readFolders(ControlClient& c) {
  c.listFolder(Monitor::kTopFolder);
  Monitor::FolderEntry e;
  while (c.readFolderEntry(e)) {
  }
}

// Where closeAfter is false the server stays connected, so the close must come from the client.
// Two examples: a 16 x 16 icon at 32 bits has 64-byte lines and needs 16 x 64 = 1024 bytes, but
// claims 64; and the name length 0xFFFFFFFE is one below the end mark, so it is neither a length
// to accept nor the end.
INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReplies,
    ::testing::Values(
        Hostile{"a 2^31-byte text", 17, Wire().u16(0).u32(1).u32(0x80000000u).b, false,
                [](ControlClient& c) { c.getUserCount(); EXPECT_EQ(c.readUserName(), ""); }},
        Hostile{"a 2^31-byte service name", 15, Wire().u16(0).u32(1).u32(0x80000000u).b, false, readServices},
        Hostile{"a cut service record", 15, Wire().u16(0).u32(2).text("TCP").u32(2000).b, true, readServices},
        Hostile{"a list count beyond its cap", 15, Wire().u16(0).u32(0xFFFFFFF0u).b, false, readServices},
        Hostile{"a 100000 x 100000 icon", 24,
                Wire().text("big").u8(0).u32(0).u32(1).text("/big").u8(1)
                    .u32(100000).u32(100000).u32(1).u32(32).u32(400000).u32(1705032704u).b,
                false, readFolders},
        Hostile{"an icon whose data size does not fit its lines", 24,
                Wire().text("odd").u8(0).u32(0).u32(1).text("/odd").u8(1)
                    .u32(16).u32(16).u32(1).u32(32).u32(64).u32(64).b,
                false, readFolders},
        Hostile{"an icon at 7 bits", 24,
                Wire().text("odd").u8(0).u32(0).u32(1).text("/odd").u8(1)
                    .u32(1).u32(1).u32(1).u32(7).u32(4).u32(4).b,
                false, readFolders},
        Hostile{"a folder name length below -1", 24, Wire().u32(0xFFFFFFFEu).b, false, readFolders},
        Hostile{"a status cut in half", 11, Wire().u8(0).b, true,
                [](ControlClient& c) { EXPECT_FALSE(c.startService(0)); }}),
    [](const ::testing::TestParamInfo<Hostile>& info) {
      // Test names may hold only letters, digits and underscores, so everything else is dropped:
      // "an icon at 7 bits" becomes "aniconat7bits". The texts must still differ after that, since
      // names in a suite have to be unique.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
}  // namespace MonitorTest

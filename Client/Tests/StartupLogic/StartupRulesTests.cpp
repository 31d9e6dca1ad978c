// The start-up's decisions that need no window: where the data folder is,
// which TCP port is stored after a start, what counts as this computer, the
// private server's ini, the run file and the single-instance lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DataFolder.h"
#include "InstanceLock.h"
#include "LoopbackPorts.h"
#include "Platform/_ini.h"
#include "SharedServer.h"
#include "ServerIni.h"
#include "ServerRunFile.h"
#include "Tests/Support/TempDir.h"

namespace {

using namespace ClientProgram;

// The first argument is used as it is, while the XDG folder gets "/tolm" and the home folder
// "/.local/share/tolm" appended. An empty string falls through just as null does, and with nothing
// to go by the result is empty.
TEST(DataFolder, TolmHomeThenXdgThenHome) {
  EXPECT_EQ(dataFolderFrom("/t/home", "/x", "/h"), "/t/home");
  EXPECT_EQ(dataFolderFrom("", "/x", "/h"), "/x/tolm");
  EXPECT_EQ(dataFolderFrom(nullptr, nullptr, "/h"), "/h/.local/share/tolm");
  // A relative XDG_DATA_HOME is not to be used.
  EXPECT_EQ(dataFolderFrom(nullptr, "rel", "/h"), "/h/.local/share/tolm");
  EXPECT_EQ(dataFolderFrom(nullptr, nullptr, nullptr), "");
}

// Masking with perms::all leaves the nine rwx bits, so the folder must be exactly 0700. Only the
// innermost folder's mode is checked, not that of the parents made on the way.
TEST(DataFolder, MadeWithItsParentsPrivate) {
  Vexil::Testing::TempDir dir("clientfolder");
  const std::string folder = dir.path("a/b/tolm");
  ASSERT_TRUE(makeFolder(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A folder that is already there counts as success, but a plain file at the path must not be
  // taken for one.
  EXPECT_TRUE(makeFolder(folder));
  std::ofstream(dir.path("file")) << "x";
  EXPECT_FALSE(makeFolder(dir.path("file")));
}

// `stored` is the port in the options before the start and `dataPort` the private server's, where
// 0 means there is none. `expected` is the port the options should hold afterwards.
struct PortCase {
  bool firstConnectDone;
  const char* host;
  std::uint16_t stored;
  std::uint16_t dataPort;
  std::uint16_t expected;
};

TEST(PortRule, OnlyALoopbackHostFollowsThePrivateServer) {
  const PortCase cases[] = {
      {true, "127.0.0.1", 2000, 40001, 40001},
      {true, "localhost", 2000, 40001, 40001},
      {true, "LOCALHOST", 2000, 40001, 40001},
      {true, "127.3.4.5", 2000, 40001, 40001},
      {true, "::1", 2000, 40001, 40001},
      {true, "", 2000, 40001, 40001},
      // A shared server keeps its port.
      {true, "planning.example.org", 2000, 40001, 2000},
      {true, "10.1.2.3", 2000, 40001, 2000},
      {true, "128.0.0.1", 2000, 40001, 2000},
      // No first connection yet, or no private server: nothing changes.
      {false, "127.0.0.1", 2000, 40001, 2000},
      {true, "127.0.0.1", 2000, 0, 2000},
  };
  for (const PortCase& c : cases)
    EXPECT_EQ(tcpPortAfterStart(c.firstConnectDone, c.host, c.stored, c.dataPort), c.expected)
        << c.host << " first=" << c.firstConnectDone << " data=" << c.dataPort;
}

// TOLM_SERVER: a host and a port, or nothing at all.
TEST(SharedServerSetting, HostAndPortOrNone) {
  // The refused texts sit at the edges of number parsing: 65536 would wrap to 0 in 16 bits, -1
  // would wrap to 65535, and "20x1" would pass as 20 if reading stopped at the first non-digit. An
  // IPv6 host keeps its brackets.
  const struct {
    const char* text;
    const char* host;  // null: no shared server
    std::uint16_t port;
  } cases[] = {
      {"127.0.0.1:4100", "127.0.0.1", 4100}, {"plans.example:65535", "plans.example", 65535},
      {"[::1]:2001", "[::1]", 2001},         {"host", nullptr, 0},
      {"host:", nullptr, 0},                 {":2001", nullptr, 0},
      {"host:0", nullptr, 0},                {"host:65536", nullptr, 0},
      {"host:20x1", nullptr, 0},             {"host:-1", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SharedServer> server = sharedServerFromText(c.text);
    // This has to stop the test on a mismatch: a text accepted against expectation would otherwise
    // reach the comparison below with a null host.
    ASSERT_EQ(server.has_value(), c.host != nullptr);
    if (!server) continue;
    EXPECT_EQ(server->host, c.host);
    EXPECT_EQ(server->port, c.port);
  }
}

TEST(FreePorts, TwoDistinctPorts) {
  const PortPair ports = findFreePorts();
  ASSERT_TRUE(ports.found());
  EXPECT_NE(ports.data, ports.control);
}

TEST(ServerIni, WritesLoopbackPortsAndKeepsTheUsersKeys) {
  Vexil::Testing::TempDir dir("clientini");
  const std::string path = dir.path("TolsSrv.ini");
  // The temporary stream closes at the end of this statement, so the text is on file before it is
  // read. The file is then opened up to 0644, so that the last check proves the rewrite narrows
  // the mode of an existing file too.
  std::ofstream(path) << "; mine\n[General]\nConnection Cap=12\nOwner Secret=old\n[WWW Server Service]\n"
                         "Enable Listen=true\nListen Address=0.0.0.0\n[TCP Server Service]\nListen Address=0.0.0.0\n";
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(readOwnerSecret(path), "old");
  ASSERT_TRUE(writeServerIni(path, PortPair{40001, 40002}, "new-secret"));
  EXPECT_EQ(readOwnerSecret(path), "new-secret");
  Vexil::Platforms::IniDocument ini;
  ASSERT_TRUE(ini.load(path.c_str()));
  std::string v;
  // The read must succeed before `v` is compared, since `v` is shared by all these checks and may
  // still hold an earlier value.
  EXPECT_TRUE(ini.read("TCP Server Service", "Listen Port", v) && v == "40001") << v;
  EXPECT_TRUE(ini.read("Server Control Service", "Listen Port", v) && v == "40002") << v;
  EXPECT_TRUE(ini.read("Server Control Service", "Listen Address", v) && v == "127.0.0.1") << v;
  EXPECT_TRUE(ini.read("General", "Connection Cap", v) && v == "12") << v;
  // The user's choice stands; the others stay off, and all on loopback.
  EXPECT_TRUE(ini.read("WWW Server Service", "Enable Listen", v) && v == "true") << v;
  EXPECT_TRUE(ini.read("WWW Server Service", "Listen Address", v) && v == "127.0.0.1") << v;
  EXPECT_TRUE(ini.read("HTTP Server Service", "Enable Listen", v) && v == "false") << v;
  for (const char* section : {"TCP Server Service", "HTTP Server Service", "NetBios Server Service"})
    EXPECT_TRUE(ini.read(section, "Listen Address", v) && v == "127.0.0.1") << section << ": " << v;
  EXPECT_NE(ini.text().find("; mine"), std::string::npos);
  // The file that holds the secret is the owner's alone.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Here no earlier file exists, so the 0600 mode has to come from creating it.
TEST(ServerIni, ANewFileIsPrivate) {
  Vexil::Testing::TempDir dir("clientini");
  ASSERT_TRUE(writeServerIni(dir.path("TolsSrv.ini"), PortPair{1, 2}, "s"));
  EXPECT_EQ(std::filesystem::status(dir.path("TolsSrv.ini")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(RunFile, RoundTripAndDamagedFiles) {
  Vexil::Testing::TempDir dir("clientrun");
  const std::string path = dir.path("tolmsrv9x.run");
  ASSERT_TRUE(writeRunFile(path, RunFileEntry{4242, 40002}));
  const auto entry = readRunFile(path);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->pid, 4242);
  EXPECT_EQ(entry->controlPort, 40002);
  // "1 2" is two well-formed numbers and still refused, so parsing alone is not enough. 70000 does
  // not fit a 16-bit port and would wrap to 4464, and "4242" lacks its port.
  for (const char* damaged : {"", "x y", "1 2", "-5 10", "99 70000", "4242"}) {
    std::ofstream(path, std::ios::trunc) << damaged;
    EXPECT_FALSE(readRunFile(path)) << damaged;
  }
  EXPECT_FALSE(readRunFile(dir.path("missing")));
}

// A live pid proves nothing, because the system reuses the numbers: the test's own process exists
// but is not the server. 999999999 is above Linux's highest possible pid, so it stands for a
// process that is gone.
TEST(RunFile, ARecycledPidOfAnotherProgramIsNotOurs) {
  Vexil::Testing::TempDir dir("clientrun");
  EXPECT_FALSE(isOurServer(::getpid(), dir.root()));
  EXPECT_FALSE(isOurServer(999999999, dir.root()));
}

// Both locks live in one process and still exclude each other, so the hold belongs to the object
// and not to the process. A refused attempt leaves `second` able to try again after the release.
TEST(InstanceLock, OneHolderPerDataFolder) {
  Vexil::Testing::TempDir dir("clientlock");
  InstanceLock first;
  InstanceLock second;
  ASSERT_TRUE(first.acquire(dir.root()));
  EXPECT_FALSE(second.acquire(dir.root()));
  first.release();
  EXPECT_TRUE(second.acquire(dir.root()));
}

}  // namespace

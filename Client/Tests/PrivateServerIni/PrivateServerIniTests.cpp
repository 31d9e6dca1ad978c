// The private server listens on loopback whatever its ini says: a client
// start writes 127.0.0.1 into every service's listen address (and a fresh
// owner secret into the 0600 file), and the running server has no listening
// socket anywhere else.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ClientRun.h"

namespace ClientTest {
namespace {

constexpr const char* kServices[] = {"TCP Server Service", "Server Control Service", "HTTP Server Service",
                                     "WWW Server Service", "NetBios Server Service"};

// The socket inodes a process holds.
std::set<std::string> socketInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The local addresses ("0100007F:1F90" form) of the listening TCP sockets
// among `inodes`, from the process's view of /proc/net/tcp or tcp6.
std::vector<std::string> listeningAddresses(pid_t pid, const char* table, const std::set<std::string>& inodes) {
  std::vector<std::string> addresses;
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && inodes.count(inode)) addresses.push_back(local);
  }
  return addresses;
}

TEST(PrivateServerIni, AnyAddressInTheIniBecomesLoopbackAndTheServerListensOnlyThere) {
  ClientHome home;
  const std::string folder = home.path("Server");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ::chmod(folder.c_str(), 0755);
  std::string ini;
  for (const char* service : kServices)
    ini += std::string("[") + service + "]\nListen Address=0.0.0.0\nEnable Listen=true\n";
  ServerTest::writeFile(folder + "/TolsSrv.ini", ini);
  ::chmod((folder + "/TolsSrv.ini").c_str(), 0644);

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(home, client, "wait-for MainForm 60\nshot ready.png\n", "client"));
  ASSERT_TRUE(waitForFile(home.root(), "ready.png", kClientWaitMs)) << ServerTest::readFile(home.path("client.out"));
  EXPECT_TRUE(contains(home.log(), "First connection done.")) << home.log();

  for (const char* service : kServices) EXPECT_EQ(home.ini(service, "Listen Address"), "127.0.0.1") << service;
  EXPECT_EQ(home.ini("General", "Owner Secret").size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "/TolsSrv.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::vector<pid_t> pids = home.serverPids();
  ASSERT_EQ(pids.size(), 1u) << home.log();
  const std::set<std::string> inodes = socketInodes(pids[0]);
  const std::vector<std::string> v4 = listeningAddresses(pids[0], "tcp", inodes);
  const std::string dataPort = [&] {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(home.dataPort()));
    return std::string(text);
  }();
  EXPECT_GE(v4.size(), 2u);  // the data and the control service
  for (const std::string& local : v4) EXPECT_EQ(local.substr(0, 9), "0100007F:") << local;
  EXPECT_NE(std::find(v4.begin(), v4.end(), "0100007F:" + dataPort), v4.end());
  EXPECT_TRUE(listeningAddresses(pids[0], "tcp6", inodes).empty());

  // The orderly end stops the server with its owner's secret.
  client.signal(SIGTERM);
  EXPECT_EQ(client.waitExit(kClientWaitMs), 0);
  EXPECT_TRUE(contains(home.log(), "Private server: stop accepted")) << home.log();
}

}  // namespace
}  // namespace ClientTest

// A client that dies leaves no server: the server gets SIGTERM when its
// parent dies. A server a crashed run left (named by the run file) is
// stopped at the next start.
#include <unistd.h>

#include <filesystem>

#include "ClientRun.h"
#include "ServerRunFile.h"

namespace ClientTest {
namespace {

TEST(ClientLeftoverServer, AKilledClientTakesItsServerAlong) {
  ClientHome home;
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(home, client, "wait-for MainForm 60\nshot ready.png\n", "client"));
  ASSERT_TRUE(waitForFile(home.root(), "ready.png", kClientWaitMs)) << ServerTest::readFile(home.path("client.out"));
  const std::vector<pid_t> pids = home.serverPids();
  ASSERT_EQ(pids.size(), 1u) << home.log();
  EXPECT_FALSE(processGone(pids[0]));
  client.signal(SIGKILL);
  EXPECT_EQ(client.waitExit(kClientWaitMs), 128 + SIGKILL);
  EXPECT_TRUE(waitGone(pids[0], kClientWaitMs));
  // Its run file stays behind for the next start.
  EXPECT_TRUE(std::filesystem::exists(home.path("Server/tolmsrv9x.run")));
}

TEST(ClientLeftoverServer, TheNextStartStopsAServerLeftByACrash) {
  ClientHome home;
  const std::string folder = home.path("Server");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // A server as a crashed run would have left it: in the client's server
  // folder, on the ports of its ini, with the owner secret of that run,
  // named by the run file.
  ServerTest::ServerFolder ports;
  const std::uint16_t data = ports.dataPort();
  const std::uint16_t control = ports.controlPort();
  ServerTest::writeFile(folder + "/TolsSrv.ini", "[General]\nOwner Secret=" + std::string(64, 'c') +
                                                     "\n[TCP Server Service]\nListen Port=" + std::to_string(data) +
                                                     "\nListen Address=127.0.0.1\n[Server Control Service]\n"
                                                     "Listen Port=" + std::to_string(control) +
                                                     "\nListen Address=127.0.0.1\n[HTTP Server Service]\n"
                                                     "Enable Listen=false\n[WWW Server Service]\nEnable Listen=false\n"
                                                     "[NetBios Server Service]\nEnable Listen=false\n");
  ServerTest::ServerProcess leftOver;
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  ASSERT_TRUE(leftOver.start({"--data-dir", folder}));
  ASSERT_EQ(::chdir(here.c_str()), 0);
  ASSERT_TRUE(leftOver.waitReady()) << leftOver.stderrText();
  // The pid: the only child this test started.
  pid_t pid = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ClientProgram::isOurServer(pid_t(std::stol(name)), folder)) pid = pid_t(std::stol(name));
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(ClientProgram::writeRunFile(folder + "/tolmsrv9x.run", {pid, control}));

  const UiScriptTest::Finished done = home.run("wait-for MainForm 60\nclose MainForm\n");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_EQ(leftOver.waitExit(), 0) << leftOver.stderrText();
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "Private server: stopping the server pid " + std::to_string(pid) +
                                " left by an earlier run.")) << log;
  EXPECT_TRUE(contains(log, "Private server: left-over accepted")) << log;
  // The new server got ports of its own and was stopped too.
  const std::vector<pid_t> pids = home.serverPids();
  ASSERT_EQ(pids.size(), 1u) << log;
  EXPECT_NE(pids[0], pid);
  EXPECT_TRUE(processGone(pids[0]));
  EXPECT_FALSE(std::filesystem::exists(folder + "/tolmsrv9x.run"));
}

}  // namespace
}  // namespace ClientTest

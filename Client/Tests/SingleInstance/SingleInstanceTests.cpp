// One client per data folder: while run A holds the folder, run B exits 0 at
// once, says why, and leaves A's log alone. A then ends in order on SIGTERM.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientSingleInstance, ASecondRunOnTheSameFolderExitsAtOnce) {
  ClientHome home;
  ServerTest::ChildProcess first;
  ASSERT_TRUE(startClient(home, first, "wait-for MainForm 60\nshot ready.png\n", "first"));
  ASSERT_TRUE(waitForFile(home.root(), "ready.png", kClientWaitMs)) << ServerTest::readFile(home.path("first.out"));
  const std::string logBefore = home.log();

  const UiScriptTest::Finished second = home.run("close MainForm\n", "second.txt");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0);
  EXPECT_TRUE(contains(second.err, "TOLM:client is already running in the directory " + home.root())) << second.err;
  EXPECT_EQ(home.log(), logBefore);

  // The first run is still there and ends in order.
  first.signal(SIGTERM);
  EXPECT_EQ(first.waitExit(kClientWaitMs), 0) << ServerTest::readFile(home.path("first.out"));
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "WM: Stop signal received: closing the main window.")) << log;
  const std::string serverLog = ServerTest::readFile(home.path("Server/tolmsrv9x.log"));
  EXPECT_TRUE(contains(log, "Private server: stop accepted, exit code 0."))
      << log << "\n--- server log ---\n" << serverLog;
  EXPECT_TRUE(contains(serverLog, "Shut-down requested by Admin from 127.0.0.1")) << serverLog;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

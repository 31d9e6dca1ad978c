// A member's client against a shared server: the session ends abruptly (the
// process is killed), the server is then not there, and the next log-in
// offers to work off-line: Work Offline opens the main window on the local
// copy, with the status bar saying so. A profile that never got the
// server's data has nothing to open off-line: Work Offline says so (it
// once came back to the log-in dialog without a word).
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "ClientRun.h"
#include "DataModelInit.h"
#include "MdiApp.h"

namespace ClientTest {
namespace {

TEST(SharedServerDay, WorkOfflineAfterAnAbruptEndOpensTheMainWindow) {
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  ClientHome home;
  const std::string serverAddress = "127.0.0.1:" + std::to_string(folder.dataPort());

  // The first session makes Admin's profile from the server and is killed.
  ::setenv("TOLM_SERVER", serverAddress.c_str(), 1);
  ServerTest::ChildProcess first;
  ASSERT_TRUE(startClient(home, first,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb Admin\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n"
                          "shot inside.png\n"
                          "wait-for NoSuchForm 120\n",
                          "first"));
  ASSERT_TRUE(waitForFile(home.root(), "inside.png", kClientWaitMs)) << ServerTest::readFile(home.path("first.out"));
  first.signal(SIGSEGV);
  first.waitExit(kClientWaitMs);

  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0);

  // The killed run's fault report is offered first.
  ServerTest::writeFile(home.path("script.txt"),
                        "expect BugAgentAutoErrorForm\n"
                        "click BugAgentAutoErrorForm.Button3\n"
                        "expect BugAgentFinishedForm\n"
                        "click BugAgentFinishedForm.Button1\n"
                        "expect LoginForm\n"
                        "set LoginForm.UserCb Admin\n"
                        "click LoginForm.BitBtn2\n"
                        "expect WorkOfflineForm\n"
                        "shot work_offline_offered.png\n"
                        "click WorkOfflineForm.btnWorkOffline\n"
                        "wait-for MainForm 60\n"
                        "shot work_offline_main.png\n"
                        "close MainForm\n");
  std::vector<std::string> env = home.environment("script.txt");
  env.push_back("TOLM_SERVER=" + serverAddress);
  const UiScriptTest::Finished done =
      UiScriptTest::runProgram({TOLMCLNT_PATH}, env, home.root(), home.root(), kClientWaitMs);
  ::unsetenv("TOLM_SERVER");
  for (const char* shot : {"work_offline_offered.png", "work_offline_main.png"}) {
    std::error_code ignored;
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err << home.log();
  EXPECT_TRUE(contains(done.err, "ui script: end of script")) << done.err;
}

// A first session cut off before the server's data came leaves Admin's
// profile without it. With the server away, the log-in offers the server,
// then Work Offline, which has nothing to open: it says so, and the user
// is left at the log-in dialog knowing why.
TEST(SharedServerDay, WorkOfflineWithoutTheServersDataSaysWhy) {
  ServerTest::ServerFolder folder;
  ClientHome home;
  {
    initDataModel();
    MdiApp app(home.root());
    app.setProfile("Admin");
    app.dataStorage()->commit();
    app.closeProfile();
  }
  ServerTest::writeFile(home.path("script.txt"),
                        "expect LoginForm\n"
                        "set LoginForm.UserCb Admin\n"
                        "click LoginForm.BitBtn2\n"
                        "answer no profile Yes\n"
                        "expect WorkOfflineForm\n"
                        "click WorkOfflineForm.btnWorkOffline\n"
                        "answer never reached this computer OK\n"
                        "expect LoginForm\n"
                        "shot work_offline_no_data.png\n"
                        "click LoginForm.BitBtn1\n");
  std::vector<std::string> env = home.environment("script.txt");
  env.push_back("TOLM_SERVER=127.0.0.1:" + std::to_string(folder.dataPort()));
  const UiScriptTest::Finished done =
      UiScriptTest::runProgram({TOLMCLNT_PATH}, env, home.root(), home.root(), kClientWaitMs);
  std::error_code ignored;
  std::filesystem::copy_file(home.path("work_offline_no_data.png"),
                             std::string(TOLM_TEST_OUTPUT_DIR) + "/work_offline_no_data.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err << home.log();
  EXPECT_TRUE(contains(done.err, "ui script: end of script")) << done.err;
  EXPECT_TRUE(contains(home.log(), "has no data here to work with off-line")) << home.log();
}

}  // namespace
}  // namespace ClientTest

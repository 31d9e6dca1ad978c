// The shared server's database restored from a backup under the real
// client: a client with a project window open refreshes, is told of the
// restore (message 204), closes the window over the data that went, drops
// what it cached of the server and goes on; the next start on the same
// profile, after another restore, is told as well and opens its main
// window.
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

// The folder's next start is that of a database restored to `point`.
void restoreUnder(ServerTest::ServerFolder& folder, ServerTest::ServerProcess& running,
                  ServerTest::ServerProcess& restored, const std::string& point) {
  running.signal(SIGTERM);
  ASSERT_EQ(running.waitExit(), 0);
  folder.set("General", "db_restored", "1");
  folder.set("General", "db_restore_id", point);
  ASSERT_TRUE(folder.start(restored));
  ASSERT_TRUE(restored.waitReady()) << restored.stderrText();
}

void keepShots(const ClientHome& home, std::initializer_list<const char*> shots) {
  for (const char* shot : shots) {
    std::error_code ignored;
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}

TEST(SharedServerDay, AfterARestoreTheClientDropsItsServerDataAndWorksOn) {
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server, restored, restoredAgain;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  ClientHome home;
  ::setenv("TOLM_SERVER", ("127.0.0.1:" + std::to_string(folder.dataPort())).c_str(), 1);

  // The first session makes Admin's profile and a project, and keeps the
  // project's window open while the server is restored under it.
  ServerTest::ChildProcess first;
  ASSERT_TRUE(startClient(home, first,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb Admin\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n"
                          "action ProjectNewAction\n"
                          "expect ProjectInfoForm\n"
                          "click ProjectInfoForm.OKBtn\n"
                          "wait-for ProjectForm 30\n"
                          "action ProjectAddToServerAction\n"
                          "expect AddProjectToOrgStructForm\n"
                          "click AddProjectToOrgStructForm.AddBtn\n"
                          "shot before_restore.png\n"
                          "wait-file restored.flag 120\n"
                          "action RefreshAction\n"
                          "answer restore from a backup OK\n"
                          "action RefreshAction\n"
                          "wait-for MainForm 60\n"
                          "shot refreshed_after_restore.png\n"
                          "close MainForm\n",
                          "first"));
  ASSERT_TRUE(waitForFile(home.root(), "before_restore.png", kClientWaitMs))
      << ServerTest::readFile(home.path("first.out"));
  restoreUnder(folder, server, restored, "0b6d3c1e-8f2a-4e7b-9c5d-1a2b3c4d5e6f");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ServerTest::writeFile(home.path("restored.flag"), "");
  const std::optional<int> firstExit = first.waitExit(kClientWaitMs);
  const std::string firstOut = ServerTest::readFile(home.path("first.out"));
  ASSERT_TRUE(firstExit) << firstOut;
  EXPECT_EQ(*firstExit, 0) << firstOut << home.log();
  EXPECT_TRUE(contains(firstOut, "ui script: end of script")) << firstOut;

  // Another restore; the next start on the same profile.
  restoreUnder(folder, restored, restoredAgain, "7c9e4a2b-3d1f-4b6a-8e0c-9f8e7d6c5b4a");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const UiScriptTest::Finished second = runToEnd(home,
                                                 "expect LoginForm\n"
                                                 "set LoginForm.UserCb Admin\n"
                                                 "click LoginForm.BitBtn2\n"
                                                 "answer restore from a backup OK\n"
                                                 "wait-for MainForm 60\n"
                                                 "shot main_after_restore.png\n"
                                                 "close MainForm\n",
                                                 "second");
  ::unsetenv("TOLM_SERVER");
  keepShots(home, {"before_restore.png", "refreshed_after_restore.png", "main_after_restore.png"});
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;
  restoredAgain.signal(SIGTERM);
  EXPECT_EQ(restoredAgain.waitExit(), 0);
}

}  // namespace
}  // namespace ClientTest

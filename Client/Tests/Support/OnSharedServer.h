// Tests of the real client over a shared server of their own (free
// loopback ports, named to the client by TOLM_SERVER), with protocol
// clients speaking for other accounts. A minute of the client's refresh
// interval lasts 1.5 s here.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "E2E/ClientProcess.h"
#include "ServerProcess.h"
#include "Tests/Support/TempDir.h"

namespace ClientTest {

class OnSharedServer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    ::setenv("TOLM_SERVER", ("127.0.0.1:" + std::to_string(folder.dataPort())).c_str(), 1);
    ::setenv("TOLM_TEST_MINUTE_MS", "1500", 1);
  }
  void TearDown() override {
    ::unsetenv("TOLM_SERVER");
    ::unsetenv("TOLM_TEST_MINUTE_MS");
    server.signal(SIGTERM);
    server.waitExit();
  }
  // A protocol client for one account on a folder of its own, greeted and
  // with the shared data fetched.
  bool connect(ServerTest::ClientProcess& c, const std::string& name, const std::string& login,
               const std::string& password) {
    return c.start(profiles.path(name), folder.dataPort(), login, password) &&
           c.readLine().value_or("").rfind("OK account=", 0) == 0 && c.ask("fetch") == "OK first=1";
  }
  // Script lines: a log-in on a new profile, up to the main window.
  static std::string firstLogIn(const std::string& login, const std::string& password) {
    return "expect LoginForm\n"
           "set LoginForm.UserCb " + login + "\n" +
           (password.empty() ? "" : "set LoginForm.PaswordEdit " + password + "\n") +
           "click LoginForm.BitBtn2\n"
           "answer no profile Yes\n"
           "wait-for MainForm 60\n";
  }
  // A picture the client took, kept in the build folder under a test's name.
  static void keepShot(const std::string& taken, const std::string& as) {
#ifdef TOLM_TEST_OUTPUT_DIR
    std::error_code ignored;
    std::filesystem::copy_file(taken, std::string(TOLM_TEST_OUTPUT_DIR) + "/" + as,
                               std::filesystem::copy_options::overwrite_existing, ignored);
#else
    (void)taken;
    (void)as;
#endif
  }
  // Script lines: the project opened from the server's list.
  static std::string openServerProject(const std::string& name) {
    return "action ProjectOpenAction\n"
           "expect SelectProjectFrom\n"
           "select SelectProjectFrom.PageControl TabSheet2\n"
           "click SelectProjectFrom.ListView1 " + name + "\n"
           "click SelectProjectFrom.OpenBtn\n"
           "wait-for ProjectForm 30\n";
  }
  // Script lines: Options, the views refreshed every minute, OK; the
  // dialog's picture taken before OK.
  static std::string refreshEveryMinute(const std::string& shot) {
    return "action OptionsAction\n"
           "expect OptionsForm\n"
           "select OptionsForm.PageControl1 PreferencesSheet\n"
           "check OptionsForm.RefreshNminutesCB 1\n"
           "set OptionsForm.RefreshMinEdit 1\n"
           "shot " + shot + "\n"
           "click OptionsForm.OkBtn\n";
  }
  static void end(ServerTest::ClientProcess& c) {
    EXPECT_EQ(c.ask("disconnect"), "OK");
    c.closeInput();
    EXPECT_EQ(c.waitExit(), 0);
  }

  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  Vexil::Testing::TempDir profiles{"sharedserver"};
};

}  // namespace ClientTest

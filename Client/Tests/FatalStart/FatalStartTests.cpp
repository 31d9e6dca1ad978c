// An exception during the start's form creation ends the client through
// the terminate notice, with exit code 0 and no pending crash report; the
// log names the exception. Every failure outside input can cause is told
// in words (an option database that cannot be opened among them), so the
// test build's own failure stands in for one nothing else raises.
#include <cstdlib>
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientFatalStart, AnExceptionInFormCreationEndsThroughTheTerminateNotice) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "FatalEnding=1\n");
  ::setenv("TOLM_TEST_FAIL_START", "1", 1);
  const UiScriptTest::Finished run =
      home.run("expect BugAgentTerminateAppForm\nclick BugAgentTerminateAppForm.Button4\n");
  ::unsetenv("TOLM_TEST_FAIL_START");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  const std::string log = home.log();
  // The class and the message of what was thrown, then the ending.
  EXPECT_TRUE(contains(log, "WM: Exception class 'Vexil::")) << log;
  EXPECT_TRUE(contains(log, "detected, message=")) << log;
  EXPECT_TRUE(contains(log, ". Terminating app.")) << log;
  EXPECT_FALSE(std::filesystem::exists(home.path("BUGRPT/pending"))) << "a crash, not the ending";
  EXPECT_TRUE(home.serverPids().empty()) << "no private server was started";
}

}  // namespace
}  // namespace ClientTest

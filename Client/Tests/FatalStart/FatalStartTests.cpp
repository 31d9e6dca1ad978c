// An exception during the start's form creation (here: the option database
// cannot be opened when the application object is made) ends the client
// through the terminate notice, with exit code 0 and no pending crash
// report; the log names the exception.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientFatalStart, AnExceptionInFormCreationEndsThroughTheTerminateNotice) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "FatalEnding=1\n");
  // A folder where the option database's data file belongs.
  std::filesystem::create_directories(home.path("tolmopt.odb"));

  const UiScriptTest::Finished run =
      home.run("expect BugAgentTerminateAppForm\nclick BugAgentTerminateAppForm.Button4\n");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  const std::string log = home.log();
  // The class and the message of what the storage threw, then the ending.
  EXPECT_TRUE(contains(log, "WM: Exception class 'Vexil::")) << log;
  EXPECT_TRUE(contains(log, "detected, message=")) << log;
  EXPECT_TRUE(contains(log, ". Terminating app.")) << log;
  EXPECT_FALSE(std::filesystem::exists(home.path("BUGRPT/pending"))) << "a crash, not the ending";
  EXPECT_TRUE(home.serverPids().empty()) << "no private server was started";
}

}  // namespace
}  // namespace ClientTest

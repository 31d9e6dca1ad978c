// The first start under a real X server (Xvfb) with the xcb platform: the
// offscreen platform hides window-manager and focus faults.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

// The script takes the program from the connection dialog through the about box to closing the
// main form. The checks then read what it left behind: exit code, error output, log and
// screenshots.
TEST(ClientXvfbStart, FirstStartAboutBoxAndCloseUnderX) {
  if (!UiScriptTest::inPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is missing: install the xvfb package to run this test";
  ClientHome home;
  ServerTest::writeFile(home.path("script.txt"),
                        "wait-for FirstTimeConnectForm 60\nshot first.png\nclick FirstTimeConnectForm.ConnectBtn\n"
                        "wait-for MainForm 60\nshot main.png\naction HelpAbout1\nexpect AboutForm\nshot about.png\n"
                        "click AboutForm.OKButton\nclose MainForm\n");
  const auto env = home.environment("script.txt", "xcb");
  // The -a option lets xvfb-run look for a free display number, so another X server on the machine
  // does not get in the way. The screen is 1280 pixels wide, which leaves room for the 800 the
  // main form must reach.
  const UiScriptTest::Finished done = UiScriptTest::runProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", TOLMCLNT_PATH}, env, home.root(), home.root(),
      kClientWaitMs);
  // An empty exit code has to stop the test here, because the next line dereferences it.
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_TRUE(contains(done.err, "ui script: end of script")) << done.err;
  EXPECT_TRUE(contains(home.log(), "platform xcb")) << home.log();
  const auto main = UiScriptTest::pngSize(home.path("main.png"));
  ASSERT_TRUE(main);
  EXPECT_GE(main->first, 800);
  const auto about = UiScriptTest::pngSize(home.path("about.png"));
  ASSERT_TRUE(about);
  // A dialog narrower than the main form shows that the shot took the dialog and not the window
  // behind it.
  EXPECT_LT(about->first, main->first);
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "First connection done.")) << log;
  // Under a display the first connection goes through its dialog.
  const auto first = UiScriptTest::pngSize(home.path("first.png"));
  ASSERT_TRUE(first);
  EXPECT_LT(first->first, main->first);
  EXPECT_TRUE(contains(done.err, "of TFirstTimeConnectForm)")) << done.err;
  EXPECT_TRUE(contains(log, "Private server: stop accepted, exit code 0.")) << log;
  // Server processes recorded in this home must not outlive the client.
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

// Without a display and without a Qt platform the client says so in one line
// and exits 2 before it touches any file.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientNoDisplay, SaysSoAndExits2TouchingNothing) {
  ClientHome home;
  const std::string data = home.path("data");
  const auto env = UiScriptTest::environmentWith(
      {"TOLM_HOME", "QT_QPA_PLATFORM", "TOLM_UI_SCRIPT", "DISPLAY", "WAYLAND_DISPLAY"}, {"TOLM_HOME=" + data});
  const UiScriptTest::Finished done = UiScriptTest::runProgram({TOLMCLNT_PATH}, env, home.root(), home.root(), 30000);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 2);
  EXPECT_TRUE(contains(done.err, "tolmclnt")) << done.err;
  EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
  EXPECT_FALSE(std::filesystem::exists(data));
}

}  // namespace
}  // namespace ClientTest

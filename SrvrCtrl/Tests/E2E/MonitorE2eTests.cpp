// The real tolmmon, driven by a UI script, against the real tolmsrv9x on a
// temporary data folder and free loopback ports. Every wait is bounded: the
// server's ready line, the monitor's exit, the server's exit.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "SpawnedProgram.h"

namespace MonitorTest {
namespace {

using ServerTest::Connection;
using ServerTest::ServerFolder;
using ServerTest::ServerProcess;

constexpr int kMonitorWaitMs = 60000;

class MonitorAgainstServer : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string work = folder.path("monitor");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    // The main window's lines of the monitor's log.
    ServerTest::writeFile(folder.path("monitor/tolmmon.trf"), "[unit_debug_levels]\nMainForm=1\n");
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }

  UiScriptTest::Finished runMonitor(const std::string& script) {
    const std::string work = folder.path("monitor");
    ServerTest::writeFile(work + "/script.txt", script);
    auto env = UiScriptTest::environmentWith({"QT_QPA_PLATFORM", "TOLM_UI_SCRIPT", "DISPLAY", "WAYLAND_DISPLAY"},
                                             {"QT_QPA_PLATFORM=offscreen", "TOLM_UI_SCRIPT=" + work + "/script.txt"});
    return UiScriptTest::runProgram({TOLMMON_PATH}, env, work, work, kMonitorWaitMs);
  }
  std::string monitorLog() { return ServerTest::readFile(folder.path("monitor/tolmmon.log")); }

  ServerFolder folder;
  ServerProcess server;
};

// Admin logs in on a data connection that the test holds, so the Users list has a row.
std::optional<std::uint16_t> dataLogIn(Connection& c) {
  const std::uint8_t certificate[16] = {};
  c.u16(151).text("Admin").text("").raw(certificate, sizeof certificate).u32(0).send();
  return c.readU16();
}

TEST_F(MonitorAgainstServer, LogsInListsControlsAServiceAndStopsTheServer) {
  Connection data(folder.dataPort());
  ASSERT_EQ(dataLogIn(data), 0);
  const std::string port = std::to_string(folder.controlPort());
  const std::string script =
      "expect LoginForm\n"
      "set LoginForm.NameEdit Admin\n"
      "set LoginForm.PaswordEdit wrong\n"
      "set LoginForm.Edit1 127.0.0.1\n"
      "set LoginForm.Edit2 " + port + "\n"
      "click LoginForm.BitBtn2\n"
      "answer Cannot login OK\n"
      "action OnLineAction\n"
      "expect LoginForm\n"
      "set LoginForm.PaswordEdit\n"
      "click LoginForm.BitBtn2\n"
      "action HistoryAction\n"
      "select MainForm.PageControl Services\n"
      "shot main.png\n"
      "select MainForm.ServisListView TCP Server Service\n"
      "action SstopAction\n"
      "answer stop Service Yes\n"
      "action StartAction\n"
      "select MainForm.PageControl Users\n"
      "action StopServerAction\n"
      "answer stop Tolm Server Yes\n"
      "expect UserNamePaswordForm\n"
      "set UserNamePaswordForm.Edit1 Admin\n"
      "click UserNamePaswordForm.Button1\n"
      "answer successfully stopped OK\n";
  const UiScriptTest::Finished done = runMonitor(script);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  // The last line ran: message 6 was shown and answered.
  EXPECT_NE(done.err.find("ui script: 25: answer successfully stopped OK"), std::string::npos) << done.err;
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();

  const std::string log = monitorLog();
  // The refused log-in leaves the tabs disabled and Go OnLine enabled.
  EXPECT_NE(log.find("Log-in refused: tabs disabled, Go OnLine enabled"), std::string::npos) << log;
  EXPECT_NE(log.find("Log-in done: tabs enabled, Go OnLine disabled"), std::string::npos) << log;
  const std::string tcp = "Service \"TCP Server Service\" port " + std::to_string(folder.dataPort());
  EXPECT_NE(log.find(tcp + " state \"Started\" image 0"), std::string::npos) << log;
  for (const char* name : {"HTTP Server Service", "Server Control Service", "WWW Server Service", "NetBios Server Service"})
    EXPECT_NE(log.find(std::string("Service \"") + name + "\""), std::string::npos) << name;
  EXPECT_NE(log.find("Service \"Server Control Service\" port " + port + " state \"Started\""), std::string::npos);
  // Stopped, then started again.
  const std::size_t stopped = log.find(tcp + " state \"Stopped\" image 1");
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_NE(log.find(tcp + " state \"Started\" image 0", stopped), std::string::npos) << log;
  EXPECT_NE(log.find("User \"Admin\""), std::string::npos) << log;
  // The client still connected is in the history, after the sessions that ended.
  EXPECT_NE(log.find("History \"127.0.0.1\" \"Admin\" \"Connected\""), std::string::npos) << log;
  // The log never holds a password.
  EXPECT_EQ(log.find("wrong"), std::string::npos);

  // The picture has the main window's size, as the driver measured it.
  const auto size = UiScriptTest::pngSize(folder.path("monitor/main.png"));
  ASSERT_TRUE(size);
  const std::string measured = std::to_string(size->first) + "x" + std::to_string(size->second) + " of TMainForm";
  EXPECT_NE(done.err.find("shot main.png (" + measured + ")"), std::string::npos) << done.err;
  EXPECT_GE(size->first, 600);
}

TEST_F(MonitorAgainstServer, ACancelledFirstLogInEndsTheProgram) {
  const UiScriptTest::Finished done = runMonitor("expect LoginForm\nclick LoginForm.BitBtn1\n");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  // The log of the run is new, not appended.
  EXPECT_EQ(monitorLog().find("Log-in"), std::string::npos);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
}

}  // namespace
}  // namespace MonitorTest

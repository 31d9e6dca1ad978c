// The first start on an empty data folder: the private server comes up on
// loopback ports, the first connection uses the stored defaults, the main
// window shows, and closing it stops the server and leaves nothing running.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientFirstStart, ConnectsShowsTheMainWindowAndStopsItsServer) {
  ClientHome home;
  const UiScriptTest::Finished done = home.run("wait-for MainForm 60\nshot main.png\nclose MainForm\n");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_TRUE(contains(done.err, "ui script: end of script")) << done.err;

  const std::string log = home.log();
  EXPECT_TRUE(contains(log, " | ---------------------------------------\n")) << log;
  EXPECT_TRUE(contains(log, "TOLM Client starting. Build 162, Client/Server Transport 133.")) << log;
  EXPECT_TRUE(contains(log, "First connection with the stored defaults: 127.0.0.1:")) << log;
  EXPECT_TRUE(contains(log, "First connection done.")) << log;
  EXPECT_TRUE(contains(log, "MdiApp::loginAccount(Admin)")) << log;
  EXPECT_TRUE(contains(log, "Private server: stop accepted, exit code 0.")) << log;
  EXPECT_TRUE(contains(log, "WM: Application->Run() done.")) << log;

  // Two distinct ports, both on loopback only.
  const std::uint16_t data = home.dataPort();
  const std::uint16_t control = home.controlPort();
  EXPECT_NE(data, 0);
  EXPECT_NE(control, 0);
  EXPECT_NE(data, control);
  EXPECT_EQ(home.ini("TCP Server Service", "Listen Address"), "127.0.0.1");
  EXPECT_EQ(home.ini("Server Control Service", "Listen Address"), "127.0.0.1");
  EXPECT_EQ(std::filesystem::status(home.path("Server/TolsSrv.ini")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const StoredOptions options = readOptions(home.root());
  ASSERT_TRUE(options.opened);
  EXPECT_TRUE(options.firstConnectDone);
  EXPECT_TRUE(options.hasClientUuid);
  EXPECT_TRUE(options.hasServerUuid);
  EXPECT_EQ(options.tcpHost, "127.0.0.1");
  EXPECT_EQ(options.tcpPort, data);
  EXPECT_EQ(options.lastUser, "Admin");
  EXPECT_TRUE(std::filesystem::is_directory(home.path("profiles/Admin")));
  EXPECT_TRUE(std::filesystem::exists(home.path("profiles/Admin/main.odb")));

  // The server's process is gone, and so is its run file.
  const std::vector<pid_t> pids = home.serverPids();
  ASSERT_EQ(pids.size(), 1u) << log;
  EXPECT_TRUE(processGone(pids[0]));
  EXPECT_FALSE(std::filesystem::exists(home.path("Server/tolmsrv9x.run")));

  // The picture has the main window's size, as the driver measured it.
  const auto size = UiScriptTest::pngSize(home.path("main.png"));
  ASSERT_TRUE(size);
  EXPECT_TRUE(contains(done.err, "shot main.png (" + std::to_string(size->first) + "x" +
                                     std::to_string(size->second) + " of TMainForm)"))
      << done.err;
}

}  // namespace
}  // namespace ClientTest

// The real tolmmon, driven by a UI script and on-line to the real tolmsrv9x
// on folder B, restores an archive of folder A's database: B's server stops,
// the restore runs, and the server beside the monitor starts again on B with
// the new restore point. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "BackupArchiveSupport.h"
#include "Platform/_ini.h"
#include "RestoreTarget.h"
#include "ServerProcess.h"
#include "SpawnedProgram.h"

namespace MonitorTest {
namespace {

namespace fs = std::filesystem;
using ServerTest::Connection;
using ServerTest::ServerFolder;
using ServerTest::ServerProcess;

constexpr int kMonitorWaitMs = 90000;

std::string iniValue(const std::string& path, const std::string& key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  if (!ini.load(path.c_str()) || !ini.read("General", key, value)) return "<absent>";
  return value;
}

// The database files of a stopped server's folder: everything but its
// settings (so the restored folder keeps its ports) and its lock.
BackupTest::Files databaseFiles(const std::string& folder) {
  BackupTest::Files files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const std::string name = fs::relative(it->path(), folder).string();
    if (name == "TolsSrv.ini" || name.find(Systems::kServerLockName) != std::string::npos || name.ends_with(".log"))
      continue;
    files.emplace_back(name, BackupTest::readAll(it->path().string()));
  }
  return files;
}

// Polls through a bounded number of short waits until `done` holds.
template <class F>
bool waitFor(F done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

bool controlLogIn(Connection& c) {
  c.u16(ServerTest::kLogin).text("Admin").text("").send();
  const auto status = c.readU16();
  return status && *status == 0;
}

TEST(MonitorRestore, RestoresAnArchiveIntoTheConnectedServersFolderAndStartsItAgain) {
  // Folder A: a database made by a real server, archived by the test.
  ServerFolder a;
  {
    ServerProcess server;
    ASSERT_TRUE(a.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
  }
  const BackupTest::Files files = databaseFiles(a.root());
  ASSERT_FALSE(files.empty());

  ServerFolder b;
  const std::string work = b.path("monitor");
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  BackupTest::writeArchive(work + "/a.tbk", files, BackupTest::headerRecord({739000, 3600000, 162, "Admin", "A"}));

  ServerProcess server;
  ASSERT_TRUE(b.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  const std::string script =
      "expect LoginForm\n"
      "set LoginForm.NameEdit Admin\n"
      "set LoginForm.PaswordEdit\n"
      "set LoginForm.Edit1 127.0.0.1\n"
      "set LoginForm.Edit2 " + std::to_string(b.controlPort()) + "\n"
      "click LoginForm.BitBtn2\n"
      "action Restor\n"
      "expect RestorForm\n"
      "shot restore.png\n"
      "click RestorForm.OkBtn\n"
      "answer stop Tolm server before restoring OK\n"
      "expect UserNamePaswordForm\n"
      "set UserNamePaswordForm.Edit1 Admin\n"
      "click UserNamePaswordForm.Button1\n"
      "expect RestorProgForm\n"
      "shot progress.png\n"
      "click RestorProgForm.CloseBtn\n"
      "action ExiteAction\n";
  ServerTest::writeFile(work + "/script.txt", script);
  auto env = UiScriptTest::environmentWith({"QT_QPA_PLATFORM", "TOLM_UI_SCRIPT", "DISPLAY", "WAYLAND_DISPLAY"},
                                           {"QT_QPA_PLATFORM=offscreen", "TOLM_UI_SCRIPT=" + work + "/script.txt"});
  const UiScriptTest::Finished done = UiScriptTest::runProgram({TOLMMON_PATH}, env, work, work, kMonitorWaitMs);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();

  // The restored folder: A's files (the restarted server may already have
  // written its restore point into them), the marks of a finished restore.
  const std::string ini = b.iniPath();
  for (const auto& [name, contents] : files) EXPECT_TRUE(fs::exists(b.path(name))) << name;
  const std::string id = iniValue(ini, "db_restore_id");
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(iniValue(ini, "db_damaged"), "0");
  EXPECT_TRUE(UiScriptTest::pngSize(work + "/restore.png"));

  // The server beside the monitor runs on B again with the restore point.
  ASSERT_TRUE(waitFor([&] { return Systems::serverRunsIn(b.root()) && Connection(b.controlPort()).connected(); },
                      20000));
  Connection again(b.controlPort());
  ASSERT_TRUE(again.connected());
  EXPECT_TRUE(controlLogIn(again));
  EXPECT_TRUE(waitFor([&] {
    return ServerTest::readFile(b.path("tolmsrv9x.log")).find("SRV: Restored point UUID is " + id) != std::string::npos;
  }, 20000)) << ServerTest::readFile(b.path("tolmsrv9x.log"));
  EXPECT_EQ(iniValue(ini, "db_restored"), "0");
  // Stop it and wait until it has let go of the folder.
  again.u16(19).text("Admin").text("").send();
  EXPECT_TRUE(waitFor([&] { return !Systems::serverRunsIn(b.root()); }, 20000));
}

}  // namespace
}  // namespace MonitorTest

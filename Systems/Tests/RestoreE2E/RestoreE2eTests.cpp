// The real tolmmon, driven by a UI script and on-line to the real tolmsrv9x
// on folder B, restores an archive of folder A's database: B's server stops,
// the restore runs, and the server beside the monitor starts again on B with
// A's accounts and the new restore point. Every wait is bounded and woken by
// the event it waits for (an exit, a change in the folder, an answer).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <regex>

#include "BackupArchiveSupport.h"
#include "E2E/ClientProcess.h"
#include "Platform/_ini.h"
#include "RestoreTarget.h"
#include "ServerProcess.h"
#include "SpawnedProgram.h"

namespace MonitorTest {
namespace {

namespace fs = std::filesystem;
using ServerTest::ClientProcess;
using ServerTest::Connection;
using ServerTest::ServerFolder;
using ServerTest::ServerProcess;

// Longer than the monitor's own bounds together (the stopped server letting
// go of its folder, the restarted one answering) and the script's waits: a
// slow run ends by itself, with the monitor's own account of what it did.
constexpr int kMonitorWaitMs = 240000;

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

// The lines of a log that hold this text.
std::vector<std::string> logLines(const std::string& log, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// Waits until `done` holds, checking again whenever an entry of the folder
// (not below it) is created, written, renamed, opened or removed.
template <class F>
bool waitInFolder(const std::string& folder, F done, int ms = ServerTest::kWaitMs) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, folder.c_str(),
                      IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_OPEN | IN_CLOSE);
  const auto deadline = ServerTest::Clock::now() + std::chrono::milliseconds(ms);
  bool held = false;
  for (;;) {
    if ((held = done())) break;
    // Reading the folder's files raises events of its own: the bound is
    // checked apart from the poll, which would always find one.
    const int left = ServerTest::msLeft(deadline);
    if (left <= 0) break;
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return held;
}

// The process holding the server lock of the folder, from the kernel's lock
// table; nothing when no process holds it.
std::optional<pid_t> lockHolder(const std::string& folder) {
  std::optional<pid_t> holder;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(Systems::kServerLockName) == std::string::npos) continue;
    struct stat s {};
    if (::stat(entry.path().c_str(), &s) != 0) continue;
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(s.st_dev), ::minor(s.st_dev),
                  static_cast<unsigned long long>(s.st_ino));
    std::istringstream locks(ServerTest::readFile("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
      std::istringstream words(line);
      std::string number, kind, mode, access, file;
      long pid = 0;
      if (words >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" && file == device && pid > 0)
        holder = pid_t(pid);
    }
  }
  return holder;
}

// Waits for a process that is not our child to end.
bool waitForExitOf(pid_t pid, int ms = ServerTest::kWaitMs) {
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, ms) == 1;
  ::close(fd);
  return ended;
}

// The server the monitor started on the folder is no child of the test: it
// is killed with the test when the test did not stop it.
class DetachedServerGuard {
public:
  explicit DetachedServerGuard(std::string folder) : fFolder(std::move(folder)) {}
  ~DetachedServerGuard() {
    if (const auto pid = lockHolder(fFolder)) {
      ::kill(*pid, SIGKILL);
      waitForExitOf(*pid);
    }
  }

private:
  std::string fFolder;
};

// 0 when the control port takes the log-in, 1 when it refuses it.
std::optional<std::uint16_t> controlLogIn(std::uint16_t port, const std::string& user, const std::string& password) {
  Connection c(port);
  if (!c.connected()) return std::nullopt;
  c.u16(ServerTest::kLogin).text(user).text(password).send();
  return c.readU16();
}

// Starts a real server on the folder, adds an account through a client's
// committed transaction, and stops the server cleanly.
void runServerAndAddAccount(const ServerFolder& folder, const std::string& login, const std::string& password) {
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  {
    Vexil::Testing::TempDir profile("restoreclient");
    ClientProcess client;
    ASSERT_TRUE(client.start(profile.root(), folder.dataPort(), "Admin", ""));
    const std::string hello = client.readLine().value_or("(no answer)");
    ASSERT_EQ(hello.rfind("OK account=", 0), 0u) << hello;
    ASSERT_EQ(client.ask("fetch"), "OK first=1");
    const std::string added = client.ask("add-account " + login + " " + password);
    ASSERT_EQ(added.rfind("OK id=", 0), 0u) << added;
    client.closeInput();
    ASSERT_EQ(client.waitExit(), 0);
  }
  EXPECT_EQ(controlLogIn(folder.controlPort(), login, password), 0);
  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0) << server.stderrText();
}

// The monitor's log-in to the server's control port, as its script types it.
std::string monitorLogIn(std::uint16_t controlPort) {
  return "set LoginForm.NameEdit Admin\n"
         "set LoginForm.PaswordEdit\n"
         "set LoginForm.Edit1 127.0.0.1\n"
         "set LoginForm.Edit2 " + std::to_string(controlPort) + "\n"
         "click LoginForm.BitBtn2\n";
}

// The restore's stop of the server the monitor is on-line to: message 16,
// then the account that stops it.
constexpr const char* kStopConnectedServer =
    "answer stop Tolm server before restoring OK\n"
    "expect UserNamePaswordForm\n"
    "set UserNamePaswordForm.Edit1 Admin\n"
    "click UserNamePaswordForm.Button1\n";

// Runs the real monitor offscreen in the folder under the script.
UiScriptTest::Finished runMonitor(const std::string& work, const std::string& script) {
  ServerTest::writeFile(work + "/script.txt", script);
  auto env = UiScriptTest::environmentWith({"QT_QPA_PLATFORM", "TOLM_UI_SCRIPT", "DISPLAY", "WAYLAND_DISPLAY"},
                                           {"QT_QPA_PLATFORM=offscreen", "TOLM_UI_SCRIPT=" + work + "/script.txt"});
  return UiScriptTest::runProgram({TOLMMON_PATH}, env, work, work, kMonitorWaitMs);
}

// Stops the server the monitor started on the folder and waits until it has
// ended and let go of the folder.
void stopRestartedServer(const ServerFolder& folder) {
  const auto pid = lockHolder(folder.root());
  ASSERT_TRUE(pid);
  Connection again(folder.controlPort());
  ASSERT_TRUE(again.connected());
  again.u16(ServerTest::kShutdown).text("Admin").text("").send();
  EXPECT_EQ(again.readU16(), 0);
  EXPECT_TRUE(waitForExitOf(*pid));
  EXPECT_FALSE(Systems::serverRunsIn(folder.root()));
}

// Folder A: a database made by a real server with an account of its own,
// archived by the test as `archive` in the monitor's working folder inside
// folder B; B: another database with another account, which a restore of
// the archive must take away.
struct TwoDatabases {
  ServerFolder a, b;
  BackupTest::Files files;  // A's database
  std::string work;
};

void makeTwoDatabases(TwoDatabases& t, const std::string& archive) {
  runServerAndAddAccount(t.a, "alice", "a-secret");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  t.files = databaseFiles(t.a.root());
  ASSERT_FALSE(t.files.empty());
  runServerAndAddAccount(t.b, "bea", "b-secret");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Deep and with long names, as a real team's folders are: the restore
  // window opens on it and shows the names whole.
  t.work = t.b.path("team backups/Quarterly archives/monitor working folder");
  fs::create_directories(t.work);
  BackupTest::writeArchive(t.work + "/" + archive, t.files,
                           BackupTest::headerRecord({739000, 3600000, 162, "Admin", "A"}));
}

TEST(MonitorRestore, RestoresAnArchiveIntoTheConnectedServersFolderAndStartsItAgain) {
  TwoDatabases t;
  makeTwoDatabases(t, "a.tbk");
  ASSERT_FALSE(HasFatalFailure());
  const ServerFolder& b = t.b;
  const BackupTest::Files& files = t.files;
  const std::string& work = t.work;

  ServerProcess server;
  ASSERT_TRUE(b.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  DetachedServerGuard restarted(b.root());
  // B lacks A's account before the restore.
  EXPECT_EQ(controlLogIn(b.controlPort(), "alice", "a-secret"), 1);
  EXPECT_EQ(controlLogIn(b.controlPort(), "bea", "b-secret"), 0);

  const std::string script =
      "expect LoginForm\n" + monitorLogIn(b.controlPort()) +
      "action Restor\n"
      "expect RestorForm\n"
      "shot restore.png\n"
      "click RestorForm.OkBtn\n" +
      std::string(kStopConnectedServer) +
      "expect RestorProgForm\n"
      "shot progress.png\n"
      "click RestorProgForm.CloseBtn\n"
      "action ExiteAction\n";
  const UiScriptTest::Finished done = runMonitor(work, script);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();

  // The picture of the restore window listing the archive has the window's
  // size, as the script reported it; it stays in the build folder for a
  // person to look at (the deep folder's whole name, selected).
  std::smatch shot;
  ASSERT_TRUE(std::regex_search(done.err, shot, std::regex(R"(shot restore\.png \((\d+)x(\d+) of ([^)]*)\))")))
      << done.err;
  EXPECT_NE(shot[3].str().find("RestorForm"), std::string::npos) << shot[0];
  const auto picture = UiScriptTest::pngSize(work + "/restore.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(*picture, std::make_pair(std::stoi(shot[1]), std::stoi(shot[2])));
  EXPECT_GT(picture->first, 0);
  std::error_code ignored;
  fs::copy_file(work + "/restore.png", TolmTestPaths::buildDir() + "/monitor_restore_deep_folder.png",
                fs::copy_options::overwrite_existing, ignored);

  // The restored folder: A's files (the restarted server may already have
  // written its restore point into them), the marks of a finished restore.
  const std::string ini = b.iniPath();
  for (const auto& [name, contents] : files) EXPECT_TRUE(fs::exists(b.path(name))) << name;
  const std::string id = iniValue(ini, "db_restore_id");
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(iniValue(ini, "db_damaged"), "0");

  // The server beside the monitor runs on B again with the restore point;
  // each start writes a log of its own.
  const std::string logPath = b.path("tolmsrv9x.log");
  const std::string restoredLine = "SRV: Restored point UUID is ";
  ASSERT_TRUE(waitInFolder(b.root(), [&] {
    const std::string log = ServerTest::readFile(logPath);
    return log.find(restoredLine) != std::string::npos &&
           log.find("Server Control Service listens on") != std::string::npos;
  })) << ServerTest::readFile(logPath);
  EXPECT_TRUE(Systems::serverRunsIn(b.root()));
  const std::string log = ServerTest::readFile(logPath);
  const auto points = logLines(log, restoredLine);
  ASSERT_EQ(points.size(), 1u) << log;
  EXPECT_EQ(points[0].substr(points[0].find(restoredLine) + restoredLine.size()), id);
  const auto totals = logLines(log, "SSM: TOTAL: ");
  ASSERT_EQ(totals.size(), 1u) << log;
  EXPECT_NE(totals[0].find("errors=0 (0 fatal)"), std::string::npos) << totals[0];
  EXPECT_TRUE(waitInFolder(b.root(), [&] { return iniValue(ini, "db_restored") == "0"; }));

  // A's accounts came with the database, B's own went with B's.
  EXPECT_EQ(controlLogIn(b.controlPort(), "Admin", ""), 0);
  EXPECT_EQ(controlLogIn(b.controlPort(), "alice", "a-secret"), 0);
  EXPECT_EQ(controlLogIn(b.controlPort(), "bea", "b-secret"), 1);

  stopRestartedServer(b);
}

// Off-line, the monitor learns of the server from the lock in the folder the
// user names: it goes on-line through its log-in, stops that server,
// restores and starts it again. The archive is found by a typed pattern.
TEST(monitor_restore_offline_e2e, AServerHoldingTheChosenFolderIsStoppedRestoredAndStartedAgain) {
  // The archive to restore ends in .bak; the listing by the default pattern
  // shows only a file that is no archive.
  TwoDatabases t;
  makeTwoDatabases(t, "a.bak");
  ASSERT_FALSE(HasFatalFailure());
  const ServerFolder& b = t.b;
  const std::string& work = t.work;
  BackupTest::writeAll(work + "/decoy.tbk", "not an archive");

  ServerProcess server;
  ASSERT_TRUE(b.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  DetachedServerGuard restarted(b.root());
  const std::string login = monitorLogIn(b.controlPort());
  const std::string serverFolderName = fs::path(b.root()).filename().string();
  const std::string script =
      "expect LoginForm\n" + login +
      "action OffLineAction\n"
      "action Restor\n"
      "expect RestorForm\n"
      "key RestorForm.ComboBox1 Ctrl+A\n"
      "key RestorForm.ComboBox1 *.b?k\n"
      "key RestorForm.ComboBox1 Return\n"
      "shot pattern.png\n"
      "click RestorForm.OkBtn\n"
      "expect ServerBaseDirForm\n"
      "select ServerBaseDirForm.TreeView1 " + serverFolderName + "\n"
      "shot folder.png\n"
      "click ServerBaseDirForm.Button1\n"
      "answer stop Tolm server before restoring OK\n"
      "expect LoginForm\n" + login +
      "expect RestorProgForm\n"
      "click RestorProgForm.CloseBtn\n"
      "action ExiteAction\n";
  const UiScriptTest::Finished done = runMonitor(work, script);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  // The server the test started was shut down over its control port.
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  EXPECT_NE(done.err.find("shot pattern.png"), std::string::npos) << done.err;
  // The pictures stay in the build folder for a person to look at.
  for (const char* picture : {"pattern.png", "folder.png"}) {
    std::error_code ignored;
    fs::copy_file(work + "/" + picture, TolmTestPaths::buildDir() + "/monitor_restore_offline_" + picture,
                  fs::copy_options::overwrite_existing, ignored);
  }

  // Started again beside the monitor on B, with A's database restored.
  const std::string logPath = b.path("tolmsrv9x.log");
  ASSERT_TRUE(waitInFolder(b.root(), [&] {
    const std::string log = ServerTest::readFile(logPath);
    return log.find("SRV: Restored point UUID is ") != std::string::npos &&
           log.find("Server Control Service listens on") != std::string::npos;
  })) << ServerTest::readFile(logPath);
  EXPECT_EQ(iniValue(b.iniPath(), "db_damaged"), "0");
  EXPECT_EQ(iniValue(b.iniPath(), "db_restore_id").size(), 36u);

  // A client logs in with A's account and reads the restored data; B's own
  // account went with B's database.
  {
    Vexil::Testing::TempDir profile("restoredclient");
    ClientProcess client;
    ASSERT_TRUE(client.start(profile.root(), b.dataPort(), "alice", "a-secret"));
    const std::string hello = client.readLine().value_or("(no answer)");
    EXPECT_EQ(hello.rfind("OK account=", 0), 0u) << hello;
    EXPECT_EQ(client.ask("fetch"), "OK first=1");
    client.closeInput();
    EXPECT_EQ(client.waitExit(), 0);
  }
  EXPECT_EQ(controlLogIn(b.controlPort(), "bea", "b-secret"), 1);

  stopRestartedServer(b);
}

// Keeps a picture of the run in the build folder for a person to look at.
void keepPicture(const std::string& work, const std::string& picture, const std::string& as) {
  std::error_code ignored;
  fs::copy_file(work + "/" + picture, TolmTestPaths::buildDir() + "/" + as, fs::copy_options::overwrite_existing,
                ignored);
}

// Off-line, the monitor restores into the folder of a running server it is
// not connected to: it names that server by the ports of the folder's
// settings file, and its log-in, pre-filled with them, stops that server
// and no other.
TEST(MonitorRestore, IntoAnotherRunningServersFolderTheMonitorNamesThatServerAndLogsInToIt) {
  TwoDatabases t;
  makeTwoDatabases(t, "a.tbk");
  ASSERT_FALSE(HasFatalFailure());
  const ServerFolder& a = t.a;
  const ServerFolder& b = t.b;
  const std::string& work = t.work;

  ServerProcess serverA, serverB;
  ASSERT_TRUE(a.start(serverA));
  ASSERT_TRUE(b.start(serverB));
  ASSERT_TRUE(serverA.waitReady()) << serverA.stderrText();
  ASSERT_TRUE(serverB.waitReady()) << serverB.stderrText();
  DetachedServerGuard restarted(b.root());
  const std::string script =
      "expect LoginForm\n" + monitorLogIn(a.controlPort()) +
      "action OffLineAction\n"
      "action Restor\n"
      "expect RestorForm\n"
      "click RestorForm.OkBtn\n"
      "expect ServerBaseDirForm\n"
      "select ServerBaseDirForm.TreeView1 " + fs::path(b.root()).filename().string() + "\n"
      "click ServerBaseDirForm.Button1\n"
      // The question names B by its control port.
      "answer control port " + std::to_string(b.controlPort()) + " OK\n"
      "expect LoginForm\n"
      "shot login.png\n"
      // Only the account is typed: server and port come pre-filled.
      "set LoginForm.NameEdit Admin\n"
      "set LoginForm.PaswordEdit\n"
      "click LoginForm.BitBtn2\n"
      "expect RestorProgForm\n"
      "click RestorProgForm.CloseBtn\n"
      "action ExiteAction\n";
  const UiScriptTest::Finished done = runMonitor(work, script);
  keepPicture(work, "login.png", "monitor_restore_other_server_login.png");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  // B was shut down over its control port and started again with A's
  // database; A, the server the monitor was connected to, runs on.
  EXPECT_EQ(serverB.waitExit(), 0) << serverB.stderrText();
  ASSERT_TRUE(waitInFolder(b.root(), [&] {
    const std::string log = ServerTest::readFile(b.path("tolmsrv9x.log"));
    return log.find("SRV: Restored point UUID is ") != std::string::npos &&
           log.find("Server Control Service listens on") != std::string::npos;
  })) << ServerTest::readFile(b.path("tolmsrv9x.log"));
  EXPECT_EQ(controlLogIn(b.controlPort(), "alice", "a-secret"), 0);
  EXPECT_EQ(controlLogIn(b.controlPort(), "bea", "b-secret"), 1);
  EXPECT_TRUE(Systems::serverRunsIn(a.root()));
  EXPECT_EQ(controlLogIn(a.controlPort(), "alice", "a-secret"), 0);
  serverA.signal(SIGTERM);
  EXPECT_EQ(serverA.waitExit(), 0) << serverA.stderrText();
  stopRestartedServer(b);
}

// An archive whose database the server refuses: the server started again
// after the restore ends at once, and the monitor says so with the last
// lines of its log.
TEST(MonitorRestore, ARestoredServerThatDoesNotComeUpIsToldWithItsLastLogLines) {
  ServerFolder b;
  runServerAndAddAccount(b, "bea", "b-secret");
  ASSERT_FALSE(HasFatalFailure());
  BackupTest::Files files = databaseFiles(b.root());
  bool damaged = false;
  for (auto& [name, contents] : files) {
    if (name != "tolm.odb" || contents.size() < 16384) continue;
    // The heap's first page, past the file's header: its blocks are walked
    // at every open.
    for (std::size_t i = 512; i < 1024; ++i) contents[i] = char(contents[i] ^ 0x5A);
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  const std::string work = b.path("monitor");
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  BackupTest::writeArchive(work + "/damaged.tbk", files, BackupTest::headerRecord({739000, 3600000, 162, "Admin", "D"}));

  ServerProcess server;
  ASSERT_TRUE(b.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  DetachedServerGuard restarted(b.root());
  const std::string script =
      "expect LoginForm\n" + monitorLogIn(b.controlPort()) +
      "action Restor\n"
      "expect RestorForm\n"
      "click RestorForm.OkBtn\n" +
      std::string(kStopConnectedServer) +
      // The server's own last words close the message.
      "answer Tolm Server 9x ended with exit code OK\n"
      "expect RestorProgForm\n"
      "click RestorProgForm.CloseBtn\n"
      "action ExiteAction\n";
  const UiScriptTest::Finished done = runMonitor(work, script);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err << ServerTest::readFile(b.path("tolmsrv9x.log"));
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  EXPECT_NE(done.err.find("Cannot run Tolm:Server"), std::string::npos) << done.err;
  // The restarted server is gone and has let go of the folder.
  EXPECT_FALSE(Systems::serverRunsIn(b.root()));
  const std::vector<std::string> last = Systems::lastServerLogLines(b.root(), 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NE(last[0].find("ended with exit code"), std::string::npos) << last[0];
}

// No program of the system writes a backup archive: the server refuses an
// immediate backup, and the monitor says that it did and why.
TEST(MonitorRestore, AnImmediateBackupIsRefusedAndTheMonitorSaysWhy) {
  ServerFolder b;
  ServerProcess server;
  ASSERT_TRUE(b.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  const std::string work = b.path("monitor");
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  const std::string script =
      "expect LoginForm\n" + monitorLogIn(b.controlPort()) +
      "action BackupAct\n"
      "expect BackupNowForm\n"
      "set BackupNowForm.Edit2 nightly\n"
      "click BackupNowForm.OKBtn\n"
      "answer writes no backup archives OK\n"
      "action ExiteAction\n";
  const UiScriptTest::Finished done = runMonitor(work, script);
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  EXPECT_NE(done.err.find("Backup failure!"), std::string::npos) << done.err;
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
}

}  // namespace
}  // namespace MonitorTest

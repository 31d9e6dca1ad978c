// The rules around a restore and a backup that need no window: the backup
// list of a folder, the immediate backup's path, and which server folder a
// restore may stop and restart.
#include <gtest/gtest.h>

#include <filesystem>

#include "BackupArchiveSupport.h"
#include "BackupListing.h"
#include "BackupPaths.h"
#include "Platform/_namedlock.h"
#include "RestoreTarget.h"
#include "SrvrCtrl/Tests/Support/FakeControlServer.h"
#include "Tests/Support/TempDir.h"

namespace BackupTest {
namespace {

// The separator comes from the folder's own text and not from the system the test runs on, so a
// Windows path for a remote server joins correctly on Linux too. A name that already has an
// extension keeps it, as monday.bak does.
TEST(BackupNowPath, JoinsWithTheFoldersSeparatorAndAddsTheExtensionOnlyWhenMissing) {
  struct Case {
    const char* folder;
    const char* name;
    // nullopt stands for a refused name: one that is empty once the blanks around it are trimmed.
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"D:\\Backups\\", "monday", "D:\\Backups\\monday.tbk"},
      {"D:\\Backups", "monday", "D:\\Backups\\monday.tbk"},
      {"/srv/backups", "monday", "/srv/backups/monday.tbk"},
      {"/srv/backups/", "monday.bak", "/srv/backups/monday.bak"},
      {"/srv/backups", "  weekly  ", "/srv/backups/weekly.tbk"},
      {"/srv/backups", "", std::nullopt},
      {"D:\\Backups\\", "    ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Systems::backupNowPath(c.folder, c.name), c.path) << c.folder << " " << c.name;
}

TEST(BackupList, ListsMatchingFilesWithTheirHeadersAndMarksTheOthersInvalid) {
  Vexil::Testing::TempDir dir("backup-list");
  // The upper-case extension here and the lower-case one of the next file must both match the
  // filter, whose case is ignored.
  writeArchive(dir.path("a.TBK"), {{"tolm.odb", "db"}}, headerRecord({738000, 60000, 162, "Admin", "nightly"}));
  writeAll(dir.path("b.tbk"), "not an archive");
  writeAll(dir.path("c.txt"), "notes");
  writeArchive(dir.path(".hidden.tbk"), {{"tolm.odb", "db"}});
  // A folder whose name ends in the extension must not be listed as a backup, and neither must the
  // hidden file above.
  std::filesystem::create_directories(dir.path("folder.tbk"));

  const auto backups = Systems::listBackupFolder(dir.root(), ".TBK");
  // Stops the test here on a wrong count, because the lines below index into the list.
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0].name, "a.TBK");
  EXPECT_TRUE(backups[0].valid);
  EXPECT_EQ(backups[0].version, 162u);
  EXPECT_EQ(backups[0].day, 738000u);
  EXPECT_EQ(backups[0].ms, 60000u);
  EXPECT_EQ(backups[0].user, "Admin");
  EXPECT_EQ(backups[0].comment, "nightly");
  EXPECT_EQ(backups[1].name, "b.tbk");
  // A file with the right extension but no archive inside stays in the list, marked invalid with
  // zero fields. One bad file therefore doesn't hide the others or end the listing with an
  // exception.
  EXPECT_FALSE(backups[1].valid);
  EXPECT_EQ(backups[1].version, 0u);
  EXPECT_EQ(backups[1].user, "");

  // The wildcard drops the extension filter, so c.txt appears, while the hidden file and the
  // folder are still left out. The comparison also fixes the order of the names.
  const auto all = Systems::listBackupFolder(dir.root(), ".*");
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.TBK", "b.tbk", "c.txt"}));
  EXPECT_TRUE(Systems::listBackupFolder(dir.path("missing"), ".TBK").empty());
}

// An empty result means that there is no server to stop. The first calls fail on the path itself:
// empty, relative, or not there. Then the same existing folder is asked about before and after its
// lock is taken, so the lock alone makes the difference.
TEST(RestoreTarget, OnlyAnAbsoluteLocalFolderWithItsLockHeldIsStopped) {
  Vexil::Testing::TempDir dir("restore-target");
  const std::string folder = dir.path("server");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(Systems::stoppableServerFolder(""), "");
  EXPECT_EQ(Systems::stoppableServerFolder("server"), "");
  EXPECT_EQ(Systems::stoppableServerFolder(dir.path("missing")), "");
  EXPECT_EQ(Systems::stoppableServerFolder(folder), "") << "no server holds the lock";
  // The test plays the running server by holding the lock for this folder; it lasts until the
  // object goes out of scope.
  Vexil::Platforms::NamedLock lock(Systems::kServerLockName, folder);
  ASSERT_TRUE(lock.tryAcquire());
  EXPECT_TRUE(Systems::serverRunsIn(folder));
  EXPECT_EQ(Systems::stoppableServerFolder(folder), folder);
  EXPECT_EQ(Systems::stoppableServerFolder("C:\\tolm"), "");
}

TEST(RestoreTarget, TheWaitForTheLockIsBoundedAndEndsWhenItIsFreed) {
  Vexil::Testing::TempDir dir("restore-target");
  Vexil::Platforms::NamedLock lock(Systems::kServerLockName, dir.root());
  ASSERT_TRUE(lock.tryAcquire());
  // The sleep is passed in and just adds up the milliseconds, so the test runs without real
  // waiting and can check that the bound of 200 is used up exactly.
  int sleeps = 0;
  EXPECT_FALSE(Systems::waitForServerExit(dir.root(), 200, [&](int ms) { sleeps += ms; }));
  EXPECT_EQ(sleeps, 200);
  int calls = 0;
  // The lock is freed inside the third sleep. The wait must notice it at its next look and return
  // with three calls made, far below the 10000 ms allowed.
  EXPECT_TRUE(Systems::waitForServerExit(dir.root(), 10000, [&](int) {
    if (++calls == 3) lock.release();
  }));
  EXPECT_EQ(calls, 3);
}

// The server that holds a folder, as its settings file names it: the
// control service's address and port and the data port; what the file
// leaves out or gets wrong, the server's built-in values.
TEST(RestoreTarget, TheServerOfAFolderIsNamedFromItsSettingsFile) {
  struct Case {
    const char* ini;  // nullptr: no settings file
    const char* host;
    std::uint16_t control;
    std::uint16_t data;
  };
  const Case cases[] = {
      {nullptr, "localhost", 2002, 2000},
      {"[General]\nIntegrity Checks=1\n", "localhost", 2002, 2000},
      {"[Server Control Service]\nListen Port=23452\nListen Address=127.0.0.1\n"
       "[TCP Server Service]\nListen Port=23451\n",
       "127.0.0.1", 23452, 23451},
      {"[server control service]\nlisten port=4000\nListen Address=0.0.0.0\n", "localhost", 4000, 2000},
      {"[Server Control Service]\nListen Port=70000\n[TCP Server Service]\nListen Port=12ab\n", "localhost", 2002,
       2000},
      {"[Server Control Service]\nListen Port=0\nListen Address=\n", "localhost", 2002, 2000},
  };
  for (const Case& c : cases) {
    // A new folder for each round keeps the settings file of one case from being read by the next.
    Vexil::Testing::TempDir dir("server-address");
    if (c.ini) writeAll(dir.path("TolsSrv.ini"), c.ini);
    const Systems::ServerAddress a = Systems::serverAddressOf(dir.root());
    const std::string what = c.ini ? c.ini : "(no file)";
    EXPECT_EQ(a.host, c.host) << what;
    EXPECT_EQ(a.controlPort, c.control) << what;
    EXPECT_EQ(a.dataPort, c.data) << what;
  }
}

TEST(RestoreTarget, TheLastLinesOfTheServersLogComeWithoutTheirColumns) {
  Vexil::Testing::TempDir dir("server-log");
  // Without a log file the result is empty and nothing is thrown.
  EXPECT_TRUE(Systems::lastServerLogLines(dir.root(), 2).empty());
  writeAll(Systems::serverLogPath(dir.root()),
           "03:37:44 Server,290            41BD |    21 | SRV: Server stopped.\n"
           "03:37:44 ServerMain,213        41BD |    31 | Aborting. Integrity checking FAILED! | at open\n"
           "\n"
           "03:37:44 ServerMain,219        41BD |    68 | Tolm Server 9x ended with exit code 1.\n");
  // The blank line doesn't count towards the two lines asked for. The columns end at the second
  // bar; a later bar belongs to the message, which is why "| at open" stays.
  EXPECT_EQ(Systems::lastServerLogLines(dir.root(), 2),
            (std::vector<std::string>{"Aborting. Integrity checking FAILED! | at open",
                                      "Tolm Server 9x ended with exit code 1."}));
  writeAll(Systems::serverLogPath(dir.root()), "a line of another shape\n");
  // A line without the column bars is returned whole, so an unexpected log format still shows its
  // text.
  EXPECT_EQ(Systems::lastServerLogLines(dir.root(), 2), std::vector<std::string>{"a line of another shape"});
}

// The wait for a restarted server: it ends at the answer to a ping, when the
// server has ended, or when the time is up, and it sleeps only between asks.
TEST(RestoreTarget, TheWaitForTheServersAnswerEndsAtTheAnswerAnEndOrTheTime) {
  MonitorTest::FakeControlServer answering;
  Systems::ServerAddress there;
  there.host = "127.0.0.1";
  there.controlPort = answering.port();
  int slept = 0;
  const auto sleep = [&](int ms) { slept += ms; };
  EXPECT_TRUE(Systems::waitForServerAnswer(there, [] { return false; }, 5000, sleep));
  // The first ping goes out before any sleep, so a server that is already up costs no delay.
  EXPECT_EQ(slept, 0);
  ASSERT_FALSE(answering.requests().empty());
  EXPECT_EQ(answering.requests().back().code, 1);  // the ping

  // Nobody listens on a port taken from a listener that is gone.
  Systems::ServerAddress nobody = there;
  {
    // The block ends the listener's life and so closes its port, while the number stays in nobody.
    MonitorTest::FakeControlServer gone;
    nobody.controlPort = gone.port();
  }
  EXPECT_FALSE(Systems::controlPortAnswers(nobody, 100));
  // The callback reports that the server has ended, so the wait gives up at once and leaves the
  // 5000 ms unused.
  EXPECT_FALSE(Systems::waitForServerAnswer(nobody, [] { return true; }, 5000, sleep));
  EXPECT_EQ(slept, 0);
  int asks = 0;
  // The callback says no three times and yes on the fourth ask. Three sleeps lie between, and
  // their sum of 300 ms shows 100 ms for each.
  EXPECT_FALSE(Systems::waitForServerAnswer(nobody, [&] { return ++asks > 3; }, 60000, sleep));
  EXPECT_EQ(slept, 300);
  // The sleep callback keeps adding to the same counter, so it has to start from zero for the next
  // total.
  slept = 0;
  // With no answer and no end reported, the time limit is what stops the wait, after sleeps of
  // exactly 500 ms.
  EXPECT_FALSE(Systems::waitForServerAnswer(nobody, [] { return false; }, 500, sleep));
  EXPECT_EQ(slept, 500);
}

TEST(RestoreTarget, AProgramThatIsNotThereIsNotStarted) {
  // A failed start must come back as false to the caller, for a path that doesn't exist as well as
  // for an empty one.
  EXPECT_FALSE(Systems::startServerDetached("/nonexistent/tolmsrv9x", "/tmp"));
  EXPECT_FALSE(Systems::startServerDetached("", "/tmp"));
  EXPECT_NE(Systems::serverProgramBesideMonitor().find("/tolmsrv9x"), std::string::npos);
}

}  // namespace
}  // namespace BackupTest

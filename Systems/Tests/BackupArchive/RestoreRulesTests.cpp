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
#include "Tests/Support/TempDir.h"

namespace BackupTest {
namespace {

TEST(BackupNowPath, JoinsWithTheFoldersSeparatorAndAddsTheExtensionOnlyWhenMissing) {
  struct Case {
    const char* folder;
    const char* name;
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
  writeArchive(dir.path("a.TBK"), {{"tolm.odb", "db"}}, headerRecord({738000, 60000, 162, "Admin", "nightly"}));
  writeAll(dir.path("b.tbk"), "not an archive");
  writeAll(dir.path("c.txt"), "notes");
  writeArchive(dir.path(".hidden.tbk"), {{"tolm.odb", "db"}});
  std::filesystem::create_directories(dir.path("folder.tbk"));

  const auto backups = Systems::listBackupFolder(dir.root(), ".TBK");
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0].name, "a.TBK");
  EXPECT_TRUE(backups[0].valid);
  EXPECT_EQ(backups[0].version, 162u);
  EXPECT_EQ(backups[0].day, 738000u);
  EXPECT_EQ(backups[0].ms, 60000u);
  EXPECT_EQ(backups[0].user, "Admin");
  EXPECT_EQ(backups[0].comment, "nightly");
  EXPECT_EQ(backups[1].name, "b.tbk");
  EXPECT_FALSE(backups[1].valid);
  EXPECT_EQ(backups[1].version, 0u);
  EXPECT_EQ(backups[1].user, "");

  const auto all = Systems::listBackupFolder(dir.root(), ".*");
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.TBK", "b.tbk", "c.txt"}));
  EXPECT_TRUE(Systems::listBackupFolder(dir.path("missing"), ".TBK").empty());
}

TEST(RestoreTarget, OnlyAnAbsoluteLocalFolderWithItsLockHeldIsStopped) {
  Vexil::Testing::TempDir dir("restore-target");
  const std::string folder = dir.path("server");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(Systems::stoppableServerFolder(""), "");
  EXPECT_EQ(Systems::stoppableServerFolder("server"), "");
  EXPECT_EQ(Systems::stoppableServerFolder(dir.path("missing")), "");
  EXPECT_EQ(Systems::stoppableServerFolder(folder), "") << "no server holds the lock";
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
  int sleeps = 0;
  EXPECT_FALSE(Systems::waitForServerExit(dir.root(), 200, [&](int ms) { sleeps += ms; }));
  EXPECT_EQ(sleeps, 200);
  int calls = 0;
  EXPECT_TRUE(Systems::waitForServerExit(dir.root(), 10000, [&](int) {
    if (++calls == 3) lock.release();
  }));
  EXPECT_EQ(calls, 3);
}

TEST(RestoreTarget, AProgramThatIsNotThereIsNotStarted) {
  EXPECT_FALSE(Systems::startServerDetached("/nonexistent/tolmsrv9x", "/tmp"));
  EXPECT_FALSE(Systems::startServerDetached("", "/tmp"));
  EXPECT_NE(Systems::serverProgramBesideMonitor().find("/tolmsrv9x"), std::string::npos);
}

}  // namespace
}  // namespace BackupTest

// A restore unpacks the backup within limits fit for a server folder: too
// many files are refused before the folder is touched; a file or a total
// past its limit stops the run with the archive's error and takes the
// files it had placed with it (the ini stays marked damaged, as for any run
// that stops half-way). A normal backup still restores.
#include <gtest/gtest.h>

#include <filesystem>

#include "../BackupArchive/BackupArchiveSupport.h"
#include "Platform/_ini.h"
#include "RestoreRun.h"
#include "Tests/Support/CraftedArchive.h"
#include "Tests/Support/TempDir.h"

namespace BackupTest {
namespace {

namespace fs = std::filesystem;
using Vexil::Storage::VsaLimits;
using Vexil::Testing::CraftedArchive;

std::string damagedMark(const std::string& ini) {
  Vexil::Platforms::IniDocument doc;
  std::string value;
  if (!doc.load(ini.c_str()) || !doc.read("General", "db_damaged", value)) return "<absent>";
  return value;
}

class RestoreLimits : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fDir.ok());
    writeAll(server() + "/TolsSrv.ini", "[General]\ndb_damaged=0\n");
    writeAll(server() + "/tolm.odb", "the database before");
    fs::create_directories(server() + "/BLOBS");
    fs::create_directories(server() + "/LOGS");
  }
  std::string server() const { return fDir.path("server"); }
  std::string archive() const { return fDir.path("backup.tbk"); }
  std::string errorOf(const VsaLimits& limits) {
    try {
      Systems::RestoreRunHooks hooks;
      hooks.limits = limits;
      Systems::runRestore(archive(), server(), hooks);
    } catch (const Vexil::Storage::VsaFileError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not an archive error: ") + e.what();
    }
    return "";
  }

  Vexil::Testing::TempDir fDir{"restore-limits"};
};

TEST_F(RestoreLimits, TooManyFilesAreRefusedBeforeTheFolderIsTouched) {
  CraftedArchive().addZeros("new.odb", 100).addZeros("BLOBS\\AB\\AA\\AA", 100).writeTo(archive());
  const auto before = snapshot(server());
  EXPECT_EQ(errorOf({UINT64_MAX, UINT64_MAX, 1}), "The archive holds more than 1 files");
  EXPECT_EQ(snapshot(server()), before);
}

TEST_F(RestoreLimits, AFileOrTotalPastItsLimitTakesThePlacedFilesAlong) {
  CraftedArchive crafted;
  crafted.addZeros("new.odb", 1000).addZeros("BLOBS\\AB\\AA\\AA", 2 << 20);
  crafted.writeTo(archive());
  struct Case {
    VsaLimits limits;
    const char* error;
  };
  const Case cases[] = {
      {{UINT64_MAX, 1 << 20, 2}, "File BLOBS\\AB\\AA\\AA in the archive is larger than 1048576 bytes"},
      {{1 << 20, UINT64_MAX, 2}, "The files in the archive come to more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(errorOf(c.limits), c.error);
    EXPECT_FALSE(fs::exists(server() + "/new.odb"));
    EXPECT_FALSE(fs::exists(server() + "/BLOBS/AB"));
    EXPECT_TRUE(fs::is_directory(server() + "/BLOBS"));
    EXPECT_EQ(readAll(server() + "/tolm.odb"), "the database before");
    EXPECT_EQ(damagedMark(server() + "/TolsSrv.ini"), "1");
  }
}

TEST_F(RestoreLimits, TheServerFoldersLimitsLetANormalBackupThrough) {
  const VsaLimits limits = Systems::restoreLimits(server());
  EXPECT_EQ(limits.entryCount, Systems::kRestoreMaxFiles);
  EXPECT_EQ(limits.entryBytes, 0xFFFFFFFFull);
  // The disk's free room and the files the restore may replace.
  EXPECT_GE(limits.totalBytes, fs::file_size(server() + "/tolm.odb") + fs::file_size(server() + "/TolsSrv.ini"));

  writeArchive(archive(), {{"tolm.odb", "restored database"}, {"BLOBS\\AB\\AA\\AA", "a blob"}});
  EXPECT_FALSE(Systems::runRestore(archive(), server()).empty());
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "restored database");
  EXPECT_EQ(readAll(server() + "/BLOBS/AB/AA/AA"), "a blob");
  EXPECT_EQ(damagedMark(server() + "/TolsSrv.ini"), "0");
}

}  // namespace
}  // namespace BackupTest

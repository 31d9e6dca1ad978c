// The backup header as the restore window lists it: read from the archive's
// user-data record, zero when there is none or when it is too large, texts
// cut at their field's end.
#include <gtest/gtest.h>

#include <cstring>

#include "BackupArchiveSupport.h"
#include "Tests/Support/TempDir.h"

namespace BackupTest {
namespace {

using Vexil::Odb::BackupHeaderFields;
using Vexil::Odb::OdbBackupFile;

// One archive and the header values expected from it. A record of nullopt writes the archive
// without user data, so the expected numbers are zero and the texts empty.
struct HeaderCase {
  const char* what;
  std::optional<std::vector<std::uint8_t>> record;
  std::uint32_t day, ms, version;
  std::string user, comment;
};

// Starts from a valid header with empty texts, then overwrites both text fields over their full
// width. No zero byte is left inside either field, so a reader has to stop at the field's size: 32
// times u and 256 times c.
std::vector<std::uint8_t> unterminatedTexts() {
  auto h = OdbBackupFile::makeHeader({737000, 1000, 7, "", ""});
  std::memset(h.data() + OdbBackupFile::kUserOffset, 'u', OdbBackupFile::kUserSize);
  std::memset(h.data() + OdbBackupFile::kCommentOffset, 'c', OdbBackupFile::kCommentSize);
  return {h.begin(), h.end()};
}

TEST(BackupHeader, FieldsReadBackFromTheUserDataRecord) {
  // In the six-byte record the 5 stands at index 2 and day 5 is expected, so that byte is the low
  // byte of the day. Fields the short record doesn't reach stay zero.
  const HeaderCase cases[] = {
      {"full header", headerRecord({738000, 45296789, 162, "Admin", "before the upgrade"}), 738000, 45296789, 162,
       "Admin", "before the upgrade"},
      {"no user-data record", std::nullopt, 0, 0, 0, "", ""},
      {"a record of 600 bytes", std::vector<std::uint8_t>(600, 0x41), 0, 0, 0, "", ""},
      {"a shorter record fills the front", std::vector<std::uint8_t>{0, 0, 5, 0, 0, 0}, 5, 0, 0, "", ""},
      {"unterminated texts stop at their field", unterminatedTexts(), 737000, 1000, 7, std::string(32, 'u'),
       std::string(256, 'c')},
  };
  Vexil::Testing::TempDir dir("backup-header");
  for (const HeaderCase& c : cases) {
    // The case's description doubles as the file name, which gives each case an archive of its own
    // in the shared folder.
    const std::string path = dir.path(std::string(c.what) + ".tbk");
    writeArchive(path, {{"tolm.odb", "data"}}, c.record);
    OdbBackupFile archive{Vexil::String::String(path.c_str())};
    EXPECT_EQ(archive.backupDay(), c.day) << c.what;
    EXPECT_EQ(archive.backupMs(), c.ms) << c.what;
    EXPECT_EQ(archive.version(), c.version) << c.what;
    EXPECT_EQ(archive.user(), c.user) << c.what;
    EXPECT_EQ(archive.comment(), c.comment) << c.what;
    // A record longer than the header must leave the whole header zero, not one filled from its
    // first bytes. Shorter records don't enter here, since they do fill the front.
    if (c.record && c.record->size() > OdbBackupFile::kHeaderSize) {
      EXPECT_EQ(archive.header(), OdbBackupFile::BackupHeader{}) << c.what;
    }
    // A reader that knows nothing of the record still finds every file.
    EXPECT_NO_THROW(archive.verify()) << c.what;
  }
}

TEST(BackupHeader, LongTextsAreCutToLeaveTheirTerminator) {
  const auto h = OdbBackupFile::makeHeader({1, 2, 3, std::string(40, 'x'), std::string(300, 'y')});
  // The 32-byte user field keeps 31 of the 40 characters, at 0 to 30, and its last byte is the
  // terminator. In the same way 255 of the 300 comment characters fit before the zero at 255.
  EXPECT_EQ(h[OdbBackupFile::kUserOffset + 31], 0);
  EXPECT_EQ(h[OdbBackupFile::kCommentOffset + 255], 0);
  EXPECT_EQ(h[OdbBackupFile::kUserOffset + 30], 'x');
}

TEST(BackupHeader, NotAnArchiveThrowsTheArchiveError) {
  Vexil::Testing::TempDir dir("backup-header");
  writeAll(dir.path("plain.tbk"), "this is no archive at all, just text");
  EXPECT_THROW(OdbBackupFile{Vexil::String::String(dir.path("plain.tbk").c_str())}, Vexil::Storage::VsaFileError);
}

}  // namespace
}  // namespace BackupTest

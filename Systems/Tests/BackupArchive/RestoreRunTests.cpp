// The restore run on a temporary server folder: what it empties, extracts
// and marks; hostile or damaged archives that change nothing; a run that
// fails half-way and the server that then refuses the database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "BackupArchiveSupport.h"
#include "Platform/_ini.h"
#include "RestoreRun.h"
#include "ServerProcess.h"
#include "Tests/Support/TempDir.h"

namespace BackupTest {
namespace {

namespace fs = std::filesystem;

// The comment line and the second section are there to be preserved: the restore test compares
// them after the run. The damaged mark starts at 0, so a change to 1 can be seen.
const char kIniText[] =
    "; the server's settings\n"
    "[General]\n"
    "Integrity Checks=1\n"
    "db_damaged=0\n"
    "[Server Control Service]\n"
    "Listen Port=2002\n";

// Reads a key of the General section. A file that doesn't load and a key that isn't there both
// give "<absent>", which then shows up in the failed comparison.
std::string iniValue(const std::string& path, const std::string& key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  if (!ini.load(path.c_str()) || !ini.read("General", key, value)) return "<absent>";
  return value;
}

// The ini text without the lines of the given keys.
std::string withoutKeys(const std::string& text, std::initializer_list<const char*> keys) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    bool drop = false;
    // rfind with start 0 matches just at the beginning of the line. The added equals sign keeps a
    // key from also matching a longer one that begins with the same letters.
    for (const char* key : keys) drop = drop || line.rfind(std::string(key) + "=", 0) == 0;
    if (!drop) out += line + "\n";
  }
  return out;
}

// A server folder with a settings file and filled LOGS, BLOBS and BKTEMP,
// beside an outside folder that nothing may touch.
class RestoreFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fDir.ok());
    fs::create_directories(server());
    fs::create_directories(outside());
    writeAll(server() + "/TolsSrv.ini", kIniText);
    writeAll(server() + "/LOGS/CURRENT.LOG", "old log");
    writeAll(server() + "/LOGS/old/1.LOG", "older log");
    writeAll(server() + "/BLOBS/00000001.blb", "old blob");
    writeAll(server() + "/BKTEMP/part.tmp", "old part");
    // Lies in the server folder but outside the three storage folders, so a restore has to leave
    // it alone.
    writeAll(server() + "/keep.txt", "not part of the database");
    writeAll(outside() + "/precious.txt", "outside");
    // A link planted in LOGS: the emptying deletes the link, not its target.
    fs::create_directory_symlink(outside(), server() + "/LOGS/escape");
  }
  std::string server() const { return fDir.path("server"); }
  std::string outside() const { return fDir.path("outside"); }
  std::string archive() const { return fDir.path("backup.tbk"); }
  std::string ini() const { return server() + "/TolsSrv.ini"; }

  Vexil::Testing::TempDir fDir{"restore-run"};
};

TEST_F(RestoreFolder, EmptiesTheStorageFoldersExtractsAndMarksTheIni) {
  writeArchive(archive(), {{"tolm.odb", "restored database"}, {"tolm\\sub\\part.bin", "restored part"}},
               headerRecord({738000, 0, 162, "Admin", ""}));
  double last = -1;
  int reports = 0;
  // The braces fill the hooks in the order of their members: the progress callback first, the
  // others left at their defaults. The run returns the id that it also writes to the ini.
  const std::string id = Systems::runRestore(archive(), server(), {[&](double p) {
                                                                     last = p;
                                                                     ++reports;
                                                                   },
                                                                   {},
                                                                   {}});

  // The folders themselves must survive, just without contents. That includes the nested LOGS/old
  // and the planted link, whose target is checked further down.
  for (const char* folder : {"LOGS", "BLOBS", "BKTEMP"}) {
    EXPECT_TRUE(fs::is_directory(server() + "/" + folder)) << folder;
    EXPECT_TRUE(fs::is_empty(server() + "/" + folder)) << folder;
  }
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "restored database");
  // The stored name uses backslashes; they must become real subfolders here and not part of one
  // file name.
  EXPECT_EQ(readAll(server() + "/tolm/sub/part.bin"), "restored part");
  EXPECT_EQ(readAll(server() + "/keep.txt"), "not part of the database");
  EXPECT_EQ(readAll(outside() + "/precious.txt"), "outside");
  EXPECT_GT(reports, 0);
  EXPECT_GE(last, 0.0);

  // The mark is 1 while the run is changing the folder, so a 0 at the end shows that the run got
  // to its last step.
  EXPECT_EQ(iniValue(ini(), "db_damaged"), "0");
  EXPECT_EQ(iniValue(ini(), "db_restored"), "1");
  const std::string stored = iniValue(ini(), "db_restore_id");
  EXPECT_EQ(stored, id);
  // 32 hex digits and 4 dashes make 36 characters in groups of 8, 4, 4, 4 and 12, which puts the
  // dashes at 8, 13, 18 and 23. The size is asserted first because the loop tests fixed positions.
  ASSERT_EQ(stored.size(), 36u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(stored[i], '-') << stored;
    else EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stored[i])) || (stored[i] >= 'a' && stored[i] <= 'f'))
        << stored;
  }
  // Apart from the three keys the run writes, the ini must be the same text, comments and order
  // included. The original has no db_restored or db_restore_id, so just db_damaged is dropped from
  // it.
  EXPECT_EQ(withoutKeys(readAll(ini()), {"db_damaged", "db_restored", "db_restore_id"}),
            withoutKeys(kIniText, {"db_damaged"}));
}

TEST_F(RestoreFolder, MissingStorageFoldersAreSkipped) {
  fs::remove_all(server() + "/BLOBS");
  fs::remove_all(server() + "/BKTEMP");
  writeArchive(archive(), {{"tolm.odb", "db"}});
  Systems::runRestore(archive(), server());
  // A storage folder that wasn't there is not created by the emptying, and its absence doesn't
  // fail the run.
  EXPECT_FALSE(fs::exists(server() + "/BLOBS"));
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "db");
  EXPECT_EQ(iniValue(ini(), "db_damaged"), "0");
}

// Archives whose damage must be found before the first change.
enum class Damage { None, FlipPayloadByte, UserDataBeyondFile };

// The archive is first written properly from files and then altered by damage. With Damage::None
// the stored names themselves are what must be refused.
struct HostileCase {
  const char* what;
  Files files;
  Damage damage;
};

// Reads the whole archive into memory, alters it and writes it back over the same path.
// Damage::None writes the bytes back unchanged.
void damage(const std::string& path, Damage kind) {
  std::string bytes = readAll(path);
  if (kind == Damage::FlipPayloadByte) {
    bytes[bytes.size() - 6] ^= 0x5A;  // in the last record's payload
  } else if (kind == Damage::UserDataBeyondFile) {
    // The header claims a user-data record far longer than the file.
    bytes[4] |= 1;
    // The length sits above the low three bits of a 16-bit little-endian field. 8000 shifted by 3
    // is 64000, or 0xFA00, so byte 6 becomes 0x00 and byte 7 becomes 0xFA.
    const unsigned length = 8000;
    bytes[6] = char(length << 3);
    bytes[7] = char(length << 3 >> 8);
    // The checksum's own four bytes must be zero while the header is summed, or the old checksum
    // would enter the new one.
    for (int i = 12; i < 16; ++i) bytes[std::size_t(i)] = 0;
    std::uint32_t sum = 0;
    // Adds the 24 header bytes as six little-endian 32-bit words; the unsigned sum wraps on
    // overflow. The casts through uint8_t keep a negative char from spreading its sign into the
    // upper bytes.
    for (int i = 0; i < 24; i += 4)
      sum += std::uint32_t(std::uint8_t(bytes[std::size_t(i)])) | std::uint32_t(std::uint8_t(bytes[std::size_t(i + 1)])) << 8 |
             std::uint32_t(std::uint8_t(bytes[std::size_t(i + 2)])) << 16 |
             std::uint32_t(std::uint8_t(bytes[std::size_t(i + 3)])) << 24;
    // Chosen so that the six words, checksum included, add up to the seed again. The header then
    // passes its own check, and the impossible length is left as the reason to refuse the archive.
    const std::uint32_t check = Vexil::Storage::Vsa::kChecksumSeed - sum;
    for (int i = 0; i < 4; ++i) bytes[std::size_t(12 + i)] = char(check >> (8 * i));
  }
  writeAll(path, bytes);
}

TEST_F(RestoreFolder, HostileOrDamagedArchivesChangeNothing) {
  // Each archive starts with a harmless tolm.odb. A run that checked names or checksums one by one
  // while extracting would already have placed it, and the snapshot would differ.
  const HostileCase cases[] = {
      {"parent folder", {{"tolm.odb", "db"}, {"..\\x", "escaped"}}, Damage::None},
      {"parent folder, slashes", {{"tolm.odb", "db"}, {"a/../../x", "escaped"}}, Damage::None},
      {"absolute name", {{"tolm.odb", "db"}, {"/abs/x", "escaped"}}, Damage::None},
      {"drive name", {{"tolm.odb", "db"}, {"C:\\x", "escaped"}}, Damage::None},
      {"bad checksum", {{"tolm.odb", "db"}, {"last.bin", "the last file's contents"}}, Damage::FlipPayloadByte},
      {"user data beyond the file", {{"tolm.odb", "db"}}, Damage::UserDataBeyondFile},
  };
  for (const HostileCase& c : cases) {
    writeArchive(archive(), c.files);
    damage(archive(), c.damage);
    const auto before = snapshot(server());
    const auto outsideBefore = snapshot(outside());
    // Any exception will do, since the cases fail for different reasons; what matters is the
    // unchanged folder afterwards.
    EXPECT_ANY_THROW(Systems::runRestore(archive(), server())) << c.what;
    EXPECT_EQ(snapshot(server()), before) << c.what;
    EXPECT_EQ(snapshot(outside()), outsideBefore) << c.what;
    // From the server folder both "..\\x" and "a/../../x" lead to x in the temporary folder,
    // beside server and outside.
    EXPECT_FALSE(fs::exists(fDir.path("x"))) << c.what;
    EXPECT_FALSE(fs::exists("/abs/x")) << c.what;
    EXPECT_EQ(readAll(ini()), kIniText) << c.what;
  }
}

TEST_F(RestoreFolder, AFailureAfterTheDamagedMarkLeavesItAndTheServerRefusesTheDatabase) {
  writeArchive(archive(), {{"tolm.odb", "db"}});
  // The run reports its steps by number, and the hook throws at the chosen one. The three steps
  // lie at different points after the ini has been marked.
  for (int step : {5, 7, 11}) {
    // A type of its own, so an error raised by the restore itself can't be mistaken for the
    // injected one.
    struct Injected {};
    EXPECT_THROW(Systems::runRestore(archive(), server(), {{}, [step](int at) {
                                                               if (at == step) throw Injected{};
                                                             },
                                                             {}}),
                 Injected)
        << step;
    // From the second round on, the ini already holds 1 when the run starts, so there the check
    // shows that a failed run doesn't clear the mark.
    EXPECT_EQ(iniValue(ini(), "db_damaged"), "1") << step;
  }
  // Starts a real server process on the folder the last failed run left behind. It must end by
  // itself with an error that names the damage, and not open the database.
  ServerTest::ServerProcess process;
  ASSERT_TRUE(process.start({"--data-dir", server()}));
  EXPECT_EQ(process.waitExit(), 255);
  EXPECT_NE(process.stderrText().find("Database is damaged."), std::string::npos) << process.stderrText();
}

}  // namespace
}  // namespace BackupTest

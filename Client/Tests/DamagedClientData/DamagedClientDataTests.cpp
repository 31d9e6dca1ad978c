// The real client on a data folder with one file of its option database or
// of a profile damaged (removed, emptied, cut, bytes overwritten): the
// question names the file, Yes sets the database aside whole (nothing of
// it is lost) and the program works on with a new one; the next start too.
// A lost data file beside its other files is damage, never a first start or
// a profile that is not there.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>

#include "ClientRun.h"

namespace ClientTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstRun = "wait-for MainForm 60\nclose MainForm\n";
constexpr const char* kLogIn = "expect LoginForm\nclick LoginForm.BitBtn2\n";

enum class Where { Options, Profile };

struct Damage {
  const char* name;
  Where where;
  const char* file;  // in the data folder, or in Admin's profile folder
  // Bytes the file keeps (npos: removed), then bytes written at an offset,
  // then bytes that may be records after them.
  std::size_t keep;
  std::size_t at;
  const char* bytes;
  std::size_t records = 0;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

constexpr std::size_t kRemoved = std::string::npos;
constexpr std::size_t kWhole = std::string::npos - 1;

const Damage kDamages[] = {
    {"OptionMapRemoved", Where::Options, "tolmopt.gim", kRemoved, 0, ""},
    {"OptionMapHeaderOverwritten", Where::Options, "tolmopt.gim", kWhole, 68, "\x5A\xC3\x11\x9E\x01\xF0\x77\x2B"},
    {"OptionLocalMapEmptied", Where::Options, "tolmopt.lim", 0, 0, ""},
    {"OptionDataCut", Where::Options, "tolmopt.odb", 100, 0, ""},
    {"OptionDataRemoved", Where::Options, "tolmopt.odb", kRemoved, 0, ""},
    {"OptionDataHeaderOverwritten", Where::Options, "tolmopt.odb", kWhole, 24, "\x5A\xC3\x11\x9E\x01\xF0\x77\x2B"},
    {"OptionLogHeaderDamaged", Where::Options, "LOGS/CURRENT.LOG", 0, 0, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", 5000},
    {"ProfileMapCut", Where::Profile, "main.gim", 100, 0, ""},
    {"ProfileMapHeaderOverwritten", Where::Profile, "main.gim", kWhole, 68, "\x5A\xC3\x11\x9E\x01\xF0\x77\x2B"},
    {"ProfileDataRemoved", Where::Profile, "main.odb", kRemoved, 0, ""},
    {"ProfileDataEmptied", Where::Profile, "main.odb", 0, 0, ""},
};

// The files of the damaged database, each with its bytes as the damage left
// them (a removed file is not there).
std::map<std::string, std::string> filesOf(const std::string& folder, const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names)
    if (::access((folder + "/" + name).c_str(), F_OK) == 0) files[name] = ServerTest::readFile(folder + "/" + name);
  return files;
}

class DamagedClientData : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedClientData, IsNamedAndSetAsideAndTheProgramWorksOn) {
  const Damage& damage = GetParam();
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "DamagedOptions=1\n");
  {
    const UiScriptTest::Finished first = home.run(kFirstRun);
    ASSERT_TRUE(first.exitCode) << first.err;
    ASSERT_EQ(*first.exitCode, 0) << first.err;
  }
  const bool options = damage.where == Where::Options;
  const std::string folder = options ? home.root() : home.path("profiles/Admin");
  const std::string file = folder + "/" + damage.file;
  if (damage.keep == kRemoved) {
    ASSERT_EQ(::unlink(file.c_str()), 0) << file;
  } else {
    std::string bytes = ServerTest::readFile(file);
    ASSERT_GE(bytes.size(), damage.at + std::strlen(damage.bytes));
    if (damage.keep != kWhole) bytes.resize(damage.keep);
    if (bytes.size() < damage.at + std::strlen(damage.bytes)) bytes.resize(damage.at + std::strlen(damage.bytes));
    bytes.replace(damage.at, std::strlen(damage.bytes), damage.bytes);
    ServerTest::writeFile(file, bytes + std::string(damage.records, '\x11'));
  }
  const std::vector<std::string> names =
      options ? std::vector<std::string>{"tolmopt.odb", "tolmopt.gim", "tolmopt.lim", "LOGS/CURRENT.LOG"}
              : std::vector<std::string>{"main.odb", "main.gim", "main.lim", "LOGS/CURRENT.LOG"};
  const std::map<std::string, std::string> damaged = filesOf(folder, names);

  // The question names the file; Yes. New settings start as the first
  // start does; a new profile comes from the server at the log-in.
  const std::string named = std::string("answer ") + damage.file + " Yes\n";
  const UiScriptTest::Finished second =
      home.run(options ? named + kFirstRun : std::string(kLogIn) + named + kFirstRun);
  ASSERT_TRUE(second.exitCode) << second.err;
  // Else the database was not set aside: the test opens nothing of it.
  ASSERT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;

  // Set aside whole, the damaged file byte for byte (compared, not
  // printed: the bytes are binary); the new database is another.
  const std::string aside = home.path(options ? "settings set aside" : "profiles set aside/Admin");
  const std::map<std::string, std::string> setAside = filesOf(aside, names);
  for (const auto& [name, bytes] : damaged) EXPECT_TRUE(setAside.count(name)) << name << " is not in " << aside;
  if (damaged.count(damage.file)) {
    EXPECT_TRUE(setAside.count(damage.file) && setAside.at(damage.file) == damaged.at(damage.file));
  }
  EXPECT_FALSE(filesOf(folder, names) == damaged);
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, damage.file)) << log;
  EXPECT_TRUE(contains(log, "MdiApp::loginAccount(Admin)")) << log;
  if (options) {
    EXPECT_TRUE(readOptions(home.root()).firstConnectDone);
  }

  // And the next start finds all in order.
  const UiScriptTest::Finished third = home.run(std::string(kLogIn) + kFirstRun);
  ASSERT_TRUE(third.exitCode) << third.err;
  EXPECT_EQ(*third.exitCode, 0) << third.err << home.log();
  EXPECT_TRUE(contains(third.err, "ui script: end of script")) << third.err;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedClientData, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Declined, the damaged settings stay as they are and the program ends
// without its settings, saying so, with a non-zero exit.
TEST(DamagedClientDataDeclined, TheSettingsStayAndTheProgramEnds) {
  ClientHome home;
  {
    const UiScriptTest::Finished first = home.run(kFirstRun);
    ASSERT_TRUE(first.exitCode) << first.err;
    ASSERT_EQ(*first.exitCode, 0) << first.err;
  }
  const std::string file = home.path("tolmopt.odb");
  fs::resize_file(file, 100);
  const std::string damaged = ServerTest::readFile(file);
  const UiScriptTest::Finished second = home.run("answer tolmopt.odb No\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 1) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "answer tolmopt.odb No (message")) << second.err;
  EXPECT_TRUE(ServerTest::readFile(file) == damaged);
  EXPECT_FALSE(fs::exists(home.path("settings set aside")));
}

}  // namespace
}  // namespace ClientTest

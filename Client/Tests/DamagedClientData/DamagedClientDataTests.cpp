// The real client on a data folder with one file of its option database or
// of a profile damaged (removed, emptied, cut, bytes overwritten): the
// question names the file, Yes sets the database aside whole (nothing of
// it is lost) and the program works on with a new one; the next start too.
// A lost data file beside its other files is damage, never a first start or
// a profile that is not there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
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

// The data folder after its first start (Admin's profile made), the lines
// of the start's settings database traced.
void startOnce(const ClientHome& home) {
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "DamagedOptions=1\n");
  const UiScriptTest::Finished first = home.run(kFirstRun);
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err;
}

class DamagedClientData : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedClientData, IsNamedAndSetAsideAndTheProgramWorksOn) {
  const Damage& damage = GetParam();
  ClientHome home;
  startOnce(home);
  ASSERT_FALSE(HasFatalFailure());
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

// A file or folder of the data folder that this account may not use (as a
// start under another account leaves them), or one of the wrong kind: the
// start names it with the system's reason and what to do, and the program
// ends with exit code 1, never through the crash report. A file of the
// settings with a folder in its place is offered to be set aside, and the
// program starts with new settings.
enum class Spoilt { Unreadable, ReadOnly, FolderInPlace, FileInPlace };

struct Unusable {
  const char* name;
  const char* path;  // in the data folder
  Spoilt how;
  const char* told;    // in the message
  const char* answer;  // to it
  int exitCode;
};

void PrintTo(const Unusable& u, std::ostream* os) { *os << u.name; }

const Unusable kUnusable[] = {
    {"OptionDataUnreadable", "tolmopt.odb", Spoilt::Unreadable, "tolmopt.odb cannot be read and written", "OK", 1},
    {"OptionMapReadOnly", "tolmopt.gim", Spoilt::ReadOnly, "tolmopt.gim cannot be read and written", "OK", 1},
    {"OptionLocalMapReadOnly", "tolmopt.lim", Spoilt::ReadOnly, "tolmopt.lim cannot be read and written", "OK", 1},
    {"OptionLogUnreadable", "LOGS/CURRENT.LOG", Spoilt::Unreadable, "CURRENT.LOG cannot be read and written", "OK", 1},
    {"OptionLogFolderUnreadable", "LOGS", Spoilt::Unreadable, "LOGS cannot be read, written and entered", "OK", 1},
    {"ProfilesFolderIsAFile", "profiles", Spoilt::FileInPlace, "profiles is a file, and a folder belongs", "OK", 1},
    {"LockFileUnreadable", "tolmclnt.lock", Spoilt::Unreadable, "tolmclnt.lock cannot be read and written", "OK", 1},
    {"OptionDataIsAFolder", "tolmopt.odb", Spoilt::FolderInPlace, "tolmopt.odb is a folder, and a file belongs",
     "Yes", 0},
};

class UnusableClientData : public ::testing::TestWithParam<Unusable> {};

TEST_P(UnusableClientData, IsNamedWithTheReasonAndWhatToDo) {
  const Unusable& u = GetParam();
  ClientHome home;
  startOnce(home);
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = home.path(u.path);
  switch (u.how) {
    case Spoilt::Unreadable:
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
      break;
    case Spoilt::ReadOnly:
      ASSERT_EQ(::chmod(path.c_str(), fs::is_directory(path) ? 0500 : 0400), 0);
      break;
    case Spoilt::FolderInPlace:
      ASSERT_TRUE(fs::remove(path));
      ASSERT_TRUE(fs::create_directory(path));
      break;
    case Spoilt::FileInPlace:
      ASSERT_GT(fs::remove_all(path), 0u);
      ServerTest::writeFile(path, "not a folder");
      break;
  }
  const bool startsAnew = std::string(u.answer) == "Yes";
  const std::optional<UiScriptTest::Finished> run = home.runUnderFileModes(
      std::string("answer ") + u.told + " " + u.answer + "\n" + (startsAnew ? kFirstRun : ""));
  // The test's own clean-up needs the modes back.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  if (!run) GTEST_SKIP() << "Skipped: as root the client needs setpriv to run with file modes in force";
  ASSERT_TRUE(run->exitCode) << run->err;
  EXPECT_EQ(*run->exitCode, u.exitCode) << run->err << home.log();
  // Answered as the script says, and nothing else came.
  EXPECT_TRUE(contains(run->err, std::string("answer ") + u.told + " " + u.answer + " (message")) << run->err;
  EXPECT_FALSE(contains(run->err, "ui script: failed")) << run->err;
  // The whole text: in the log, or on standard error before the log starts.
  const std::string said = run->err + home.log();
  EXPECT_FALSE(contains(said, "Terminating app")) << said;
  if (u.how == Spoilt::Unreadable || u.how == Spoilt::ReadOnly) {
    // What to do: this account owns it, so the mode is mended.
    EXPECT_TRUE(contains(said, home.path(u.path) + " cannot be")) << said;
    EXPECT_TRUE(contains(said, "(chmod u+rw")) << said;
  }
  if (startsAnew) {
    EXPECT_TRUE(fs::is_directory(home.path("settings set aside/") + u.path));
    EXPECT_TRUE(readOptions(home.root()).firstConnectDone);
  }
}

INSTANTIATE_TEST_SUITE_P(Spoilt, UnusableClientData, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

// Another member's profile files put in a profile's place (the wrong folder
// put back from a backup): the log-in names it as not the member's and
// offers to set it aside; Yes keeps it whole aside and makes the profile
// anew from the server, and the member works on.
TEST(DamagedClientDataOtherMember, IsNamedSetAsideAndTheProfileMadeAnew) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "LoginLogic=1\n");
  const UiScriptTest::Finished first =
      home.run("wait-for MainForm 60\n" + addUserLines("carol", "c-secret") + "close MainForm\n");
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err << home.log();
  const UiScriptTest::Finished carol = home.run(
      "expect LoginForm\n"
      "set LoginForm.UserCb carol\n"
      "set LoginForm.PaswordEdit c-secret\n"
      "click LoginForm.BitBtn2\n"
      "answer no profile Yes\n"
      "wait-for MainForm 60\n"
      "close MainForm\n");
  ASSERT_TRUE(carol.exitCode) << carol.err;
  ASSERT_EQ(*carol.exitCode, 0) << carol.err << home.log();

  const std::string admin = home.path("profiles/Admin");
  fs::remove_all(admin);
  fs::copy(home.path("profiles/carol"), admin, fs::copy_options::recursive);

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "set LoginForm.UserCb Admin\n"
      "click LoginForm.BitBtn2\n"
      "answer is not this member's Yes\n"
      "wait-for MainForm 60\n"
      "close MainForm\n");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const std::string log = home.log();
  EXPECT_FALSE(contains(log, "Assertion failed")) << log;
  EXPECT_TRUE(contains(log, "MdiApp::loginAccount(Admin)")) << log;
  // Kept aside whole; the profile in its place is made anew.
  for (const char* file : {"main.odb", "main.gim", "main.lim"})
    EXPECT_TRUE(fs::exists(home.path("profiles set aside/Admin/") + file)) << file;
  EXPECT_TRUE(contains(log, "a new one is made from the server")) << log;
}

}  // namespace
}  // namespace ClientTest

// The real client when its profile's storage fails: a page log or data file
// the open refuses is shown at the log-in with the way out, and the profile, set
// aside whole, is made anew from the server; a write that fails after a
// commit point (a preloaded library makes it fail) is told once, and the
// program ends; started again, it works on the recovered profile. The
// option database whose write failed at a log-in is opened again at the
// next one, which then succeeds. A full disk at a log-in is told with the
// file and the way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../../../Server/Tests/UnsettledStorage/MountedFolder.h"
#include "ClientRun.h"

namespace ClientTest {
namespace {

constexpr const char* kFirstRun = "wait-for MainForm 60\nclose MainForm\n";
constexpr const char* kLogIn = "expect LoginForm\nclick LoginForm.BitBtn2\n";

// The first start makes Admin's profile from the private server.
void makeProfile(const ClientHome& home) {
  const UiScriptTest::Finished first = home.run(kFirstRun);
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err;
}

// Starts the client with the write-fault library preloaded, reading which
// writes fail from `control`; the test process itself stays unaffected.
bool startClientWithWriteFaults(const ClientHome& home, ServerTest::ChildProcess& client,
                                const std::string& control, const std::string& script, const char* name) {
  ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
  ::setenv("TOLM_WRITE_FAULTS", control.c_str(), 1);
  const bool started = startClient(home, client, script, name);
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TOLM_WRITE_FAULTS");
  return started;
}

// Two pages overwritten where the data file's class records lie.
void overwriteClassRecordPages(const std::string& dataFile) {
  std::string data = ServerTest::readFile(dataFile);
  ASSERT_GT(data.size(), 134u);
  std::uint32_t base = 0, classes = 0;
  std::memcpy(&base, data.data(), 4);
  std::memcpy(&classes, data.data() + 114, 4);
  const std::size_t page = std::size_t(classes - base) & ~std::size_t(4095);
  ASSERT_LT(page + 8192, data.size());
  data.replace(page, 8192, std::string(8192, '\xA5'));
  ServerTest::writeFile(dataFile, data);
}

// A profile the open refuses: its page log's header damaged (with bytes
// behind it that may be commits), or its data file damaged.
struct ProfileDamage {
  const char* name;
  const char* file;  // in the profile's folder
  const char* told;  // in the log-in's question
};

void PrintTo(const ProfileDamage& d, std::ostream* os) { *os << d.name; }

class RefusedProfile : public ::testing::TestWithParam<ProfileDamage> {};

TEST_P(RefusedProfile, IsShownAtTheLogInAndTheProfileMadeAnew) {
  const ProfileDamage& damage = GetParam();
  ClientHome home;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());
  const std::string profile = home.path("profiles/Admin");
  const std::string file = profile + "/" + damage.file;
  if (std::string(damage.file) == "main.odb")
    overwriteClassRecordPages(file);
  else
    ServerTest::writeFile(file, std::string(34, '\x5A') + std::string(5000, '\x11'));
  ASSERT_FALSE(HasFatalFailure());
  const std::string damaged = ServerTest::readFile(file);

  const UiScriptTest::Finished second = home.run(std::string(kLogIn) + "answer " + damage.told +
                                                 " Yes\n"
                                                 "wait-for MainForm 60\n"
                                                 "close MainForm\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;
  // Kept byte for byte (compared, not printed: the bytes are binary).
  EXPECT_TRUE(ServerTest::readFile(home.path("profiles set aside/Admin/") + damage.file) == damaged);
  EXPECT_TRUE(contains(home.log(), "MdiApp::loginAccount(Admin)")) << home.log();
  EXPECT_FALSE(ServerTest::readFile(file) == damaged);
}

INSTANTIATE_TEST_SUITE_P(StorageFailure, RefusedProfile,
                         ::testing::Values(ProfileDamage{"PageLog", "LOGS/CURRENT.LOG", "damaged header"},
                                           ProfileDamage{"DataFile", "main.odb", "main.odb is damaged"}),
                         [](const ::testing::TestParamInfo<ProfileDamage>& info) { return std::string(info.param.name); });

TEST(StorageFailure, AWriteThatFailsPastTheCommitPointIsToldOnceAndTheProgramEnds) {
  ClientHome home;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());

  // The log-out saves the desktop: a commit of the profile, whose page
  // writes fail once the test says so.
  const std::string control = home.path("write-faults");
  ServerTest::ChildProcess client;
  const bool started = startClientWithWriteFaults(home, client, control,
                                   std::string(kLogIn) +
                                       "wait-for MainForm 60\n"
                                       "shot ready.png\n"
                                       "wait-file armed 120\n"
                                       "action LogoutAction\n"
                                       "answer can no longer be saved OK\n",
                                   "failing");
  ASSERT_TRUE(started);
  ASSERT_TRUE(waitForFile(home.root(), "ready.png", kClientWaitMs)) << ServerTest::readFile(home.path("failing.out"));
  ServerTest::writeFile(control, "pwrite /profiles/Admin/main.odb\n");
  ServerTest::writeFile(home.path("armed"), "");
  const std::optional<int> code = client.waitExit(kClientWaitMs);
  const std::string out = ServerTest::readFile(home.path("failing.out"));
  ASSERT_TRUE(code) << out;
  EXPECT_EQ(*code, 0) << out << home.log();
  EXPECT_TRUE(contains(out, "ui script: end of script")) << out;
  EXPECT_TRUE(contains(ServerTest::readFile(control + ".hits"), "pwrite /profiles/Admin/main.odb"));
  const std::string log = home.log();
  // The script closes nothing: the program ended by itself after telling.
  const std::size_t told = log.find("The profile's data can no longer be saved");
  EXPECT_NE(told, std::string::npos) << log;
  EXPECT_NE(log.find("WM: Main window closes: log-out.", told), std::string::npos) << log;
  ::unlink(control.c_str());

  const UiScriptTest::Finished again = home.run(std::string(kLogIn) + "wait-for MainForm 60\nclose MainForm\n");
  ASSERT_TRUE(again.exitCode) << again.err;
  EXPECT_EQ(*again.exitCode, 0) << again.err << home.log();
  EXPECT_TRUE(contains(again.err, "ui script: end of script")) << again.err;
}

TEST(StorageFailure, AnOptionDatabaseWhoseWriteFailedAtALogInRecoversAtTheNext) {
  ClientHome home;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());

  // The log-in stores its user in the option database: that commit's page
  // write fails while the test says so.
  const std::string control = home.path("write-faults");
  const std::string rule = "pwrite /tolmopt.odb";
  ServerTest::ChildProcess client;
  const bool started = startClientWithWriteFaults(home, client, control,
                                   std::string(kLogIn) +
                                       "wait-for MainForm 60\n"
                                       "shot ready.png\n"
                                       "wait-file armed 120\n"
                                       "action LogoutAction\n"
                                       "action LoginAction\n"
                                       "expect LoginForm\n"
                                       "click LoginForm.BitBtn2\n"
                                       "answer tolmopt.odb. Input/output error. Nothing committed is lost: open "
                                       "the storage again once the disk is mended or has room. OK\n"
                                       "shot failed.png\n"
                                       "wait-file disarmed 120\n"
                                       "expect LoginForm\n"
                                       "click LoginForm.BitBtn2\n"
                                       "wait-for MainForm 60\n"
                                       "close MainForm\n",
                                   "failing");
  ASSERT_TRUE(started);
  ASSERT_TRUE(waitForFile(home.root(), "ready.png", kClientWaitMs)) << ServerTest::readFile(home.path("failing.out"));
  ServerTest::writeFile(control, rule + "\n");
  ServerTest::writeFile(home.path("armed"), "");
  ASSERT_TRUE(waitForFile(home.root(), "failed.png", kClientWaitMs)) << ServerTest::readFile(home.path("failing.out"));
  ::unlink(control.c_str());
  ServerTest::writeFile(home.path("disarmed"), "");
  const std::optional<int> code = client.waitExit(kClientWaitMs);
  const std::string out = ServerTest::readFile(home.path("failing.out"));
  ASSERT_TRUE(code) << out;
  EXPECT_EQ(*code, 0) << out << home.log();
  EXPECT_TRUE(contains(out, "ui script: end of script")) << out;
  EXPECT_TRUE(contains(ServerTest::readFile(control + ".hits"), rule));
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "reopenOptionStorage")) << log;
  EXPECT_FALSE(contains(log, "an earlier commit or undo could not be completed")) << log;
}

// The profiles' folder on a small file system that the user's other files
// fill: the log-in tells the full disk naming the profile's file and the
// way out, and once room is freed the next log-in works on the profile.
// Mounting needs root: a machine that does not allow it skips the test,
// saying so.
TEST(StorageFailure, AFullDiskAtALogInIsToldWithTheFileAndTheWayOut) {
  ClientHome home;
  const std::string profiles = home.path("profiles");
  std::filesystem::create_directories(profiles);
  ServerTest::MountedFolder mount{profiles};
  if (const std::string why = mount.mountTmpfs(8u << 20); !why.empty()) GTEST_SKIP() << "Skipped: " << why;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());
  const std::string filler = profiles + "/filler";
  ASSERT_TRUE(mount.fillLeaving(filler, 0));

  const UiScriptTest::Finished full = home.run(std::string(kLogIn) +
                                               "answer open the storage again once the disk is mended or has room OK\n"
                                               "expect LoginForm\n"
                                               "close LoginForm\n");
  ASSERT_TRUE(full.exitCode) << full.err;
  EXPECT_EQ(*full.exitCode, 0) << full.err << home.log();
  EXPECT_TRUE(contains(full.err, "ui script: end of script")) << full.err;
  EXPECT_TRUE(contains(full.err, profiles + "/Admin/LOGS/CURRENT.LOG. No")) << full.err;

  ASSERT_EQ(::unlink(filler.c_str()), 0);
  const UiScriptTest::Finished freed = home.run(std::string(kLogIn) + "wait-for MainForm 60\nclose MainForm\n");
  ASSERT_TRUE(freed.exitCode) << freed.err;
  EXPECT_EQ(*freed.exitCode, 0) << freed.err << home.log();
  EXPECT_TRUE(contains(freed.err, "ui script: end of script")) << freed.err;
}

// The profiles' folder on a file system that turns read-only while the
// log-in fetches the server's data into the profile: the first write of the
// profile's data file is held, the file system turned read-only, and the
// write let go. The log-in is refused with the file, the system's reason
// and the way out, and after the file-system check the next log-in works on
// the profile. A machine that does not allow mounting skips the test,
// saying so.
TEST(StorageFailure, AProfileFolderTurnedReadOnlyDuringTheLogInsFetchIsTold) {
  ClientHome home;
  const std::string profiles = home.path("profiles");
  std::filesystem::create_directories(profiles);
  Vexil::Testing::TempDir images{"profileimage"};
  ServerTest::MountedFolder mount{profiles};
  if (const std::string why = mount.mountNewExt4(images.path("profiles.ext4"), 32u << 20); !why.empty())
    GTEST_SKIP() << "Skipped: " << why;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());

  const std::string control = home.path("write-faults");
  const std::string rule = "hold pwrite /profiles/Admin/main.odb";
  ASSERT_EQ(::mkfifo((control + ".release").c_str(), 0600), 0);
  ServerTest::writeFile(control, rule + "\n");
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClientWithWriteFaults(home, client, control,
                                         std::string(kLogIn) +
                                             "answer Read-only file system. Nothing committed is lost: open the "
                                             "storage again once the disk is mended OK\n"
                                             "expect LoginForm\n"
                                             "close LoginForm\n",
                                         "readonly"));
  ASSERT_TRUE(waitForFile(home.root(), "write-faults.hits", kClientWaitMs))
      << ServerTest::readFile(home.path("readonly.out"));
  ::unlink(control.c_str());
  ASSERT_EQ(mount.turnReadOnly(), "");
  {
    const int fifo = ::open((control + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(::write(fifo, "p", 1), 1);
    ::close(fifo);
  }
  const std::optional<int> code = client.waitExit(kClientWaitMs);
  const std::string out = ServerTest::readFile(home.path("readonly.out"));
  ASSERT_TRUE(code) << out;
  EXPECT_EQ(*code, 0) << out << home.log();
  EXPECT_TRUE(contains(out, "ui script: end of script")) << out;
  EXPECT_TRUE(contains(out, "Can't write to file " + profiles + "/Admin/main.odb. Read-only")) << out;

  ASSERT_EQ(mount.unmount(), "");
  ASSERT_EQ(mount.checkExt4(), "");
  ASSERT_EQ(mount.mountExt4(), "");
  const UiScriptTest::Finished again = home.run(std::string(kLogIn) + "wait-for MainForm 60\nclose MainForm\n");
  ASSERT_TRUE(again.exitCode) << again.err;
  EXPECT_EQ(*again.exitCode, 0) << again.err << home.log();
  EXPECT_TRUE(contains(again.err, "ui script: end of script")) << again.err;
}

}  // namespace
}  // namespace ClientTest

// The real client when its profile's storage fails: a page log the open
// refuses is shown at the log-in with the way out, and the profile, set
// aside whole, is made anew from the server; a write that fails after a
// commit point (a preloaded library makes it fail) is told once, and the
// program ends; started again, it works on the recovered profile.
#include <cstdlib>
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

constexpr const char* kFirstRun = "wait-for MainForm 60\nclose MainForm\n";
constexpr const char* kLogIn = "expect LoginForm\nclick LoginForm.BitBtn2\n";

std::string profileLog(const std::string& profile) { return profile + "/LOGS/CURRENT.LOG"; }

// The first start makes Admin's profile from the private server.
void makeProfile(const ClientHome& home) {
  const UiScriptTest::Finished first = home.run(kFirstRun);
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err;
}

TEST(StorageFailure, ARefusedPageLogIsShownAtTheLogInAndTheProfileMadeAnew) {
  ClientHome home;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());
  // A damaged header, with bytes behind it that may be commits.
  const std::string profile = home.path("profiles/Admin");
  ServerTest::writeFile(profileLog(profile), std::string(34, '\x5A') + std::string(5000, '\x11'));
  const std::string damaged = ServerTest::readFile(profileLog(profile));

  const UiScriptTest::Finished second = home.run(std::string(kLogIn) +
                                                 "answer damaged header Yes\n"
                                                 "wait-for MainForm 60\n"
                                                 "close MainForm\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;
  EXPECT_EQ(ServerTest::readFile(profileLog(home.path("profiles set aside/Admin"))), damaged);
  EXPECT_TRUE(contains(home.log(), "MdiApp::loginAccount(Admin)")) << home.log();
  EXPECT_NE(ServerTest::readFile(profileLog(profile)), damaged);
}

TEST(StorageFailure, AWriteThatFailsPastTheCommitPointIsToldOnceAndTheProgramEnds) {
  ClientHome home;
  makeProfile(home);
  ASSERT_FALSE(HasFatalFailure());

  // The log-out saves the desktop: a commit of the profile, whose page
  // writes fail once the test says so.
  const std::string control = home.path("write-faults");
  ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
  ::setenv("TOLM_WRITE_FAULTS", control.c_str(), 1);
  ServerTest::ChildProcess client;
  const bool started = startClient(home, client,
                                   std::string(kLogIn) +
                                       "wait-for MainForm 60\n"
                                       "shot ready.png\n"
                                       "wait-file armed 120\n"
                                       "action LogoutAction\n"
                                       "answer can no longer be saved OK\n",
                                   "failing");
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TOLM_WRITE_FAULTS");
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

}  // namespace
}  // namespace ClientTest

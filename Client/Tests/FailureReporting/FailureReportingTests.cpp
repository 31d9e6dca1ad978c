// A profile's storage that fails is told as it is: a page log the open
// refuses is shown with the way out, and the profile may be set aside
// (kept whole) to be made anew from the server; a storage that refuses
// commits after a failed write is told once, and the program ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../AppLogic/Tests/Support/ScriptedHost.h"
#include "../Support/FilledProfile.h"
#include "LoginLogic.h"
#include "MdiApp.h"
#include "Tests/Support/TempDir.h"
#include "_MapFile.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"

namespace {

using ClientProgram::LoginOutcome;
namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Vexil::Debug::DbgGroupRegister& testGroup() {
  static Vexil::Debug::DbgGroupRegister group("FailureReportingTests.cpp", 0);
  return group;
}

class FailureReporting : public ::testing::Test {
protected:
  void SetUp() override {
    app = ClientTest::appWithoutServer(dir.root());
    ClientTest::fillProfile(*app, "bob", "pw", true);
  }
  void TearDown() override {
    Vexil::Odb::MapFile::setFailAfterPageWrites(-1);
    app.reset();
  }
  std::string logOf(const std::string& profileFolder) const { return profileFolder + "LOGS/CURRENT.LOG"; }

  Vexil::Testing::TempDir dir{"clientfailures"};
  AppLogicTest::ScriptedHost host;
  std::unique_ptr<MdiApp> app;
};

// A damaged header with records behind it: the open refuses the log and
// keeps it. The log-in says what can be done and offers to set the profile
// aside; declined, nothing changes; taken, the folder is kept whole under
// another name and a new profile is asked of the server.
TEST_F(FailureReporting, ARefusedPageLogIsShownWithTheWayOutAndTheProfileMayBeSetAside) {
  const std::string folder = app->folders().profileFolderOf("bob");
  {
    std::ofstream log(logOf(folder), std::ios::binary | std::ios::trunc);
    log << std::string(34, '\x5A') << std::string(5000, '\x11');
  }
  const std::string damaged = bytesOf(logOf(folder));

  host.answers.push_back(AppLogic::Answer::No);
  EXPECT_EQ(ClientProgram::logIn(*app, "bob", "pw"), LoginOutcome::Declined);
  ASSERT_EQ(host.messages, std::vector<int>{-1});
  for (const char* said : {"damaged header", "restore its folder from a backup", "move the log out of its folder",
                           "make it anew from the server"})
    EXPECT_NE(host.texts[0].find(said), std::string::npos) << said << " in: " << host.texts[0];
  EXPECT_EQ(bytesOf(logOf(folder)), damaged);
  EXPECT_NE(app->options()->findProfile("bob"), nullptr);

  host.answers.push_back(AppLogic::Answer::Yes);
  host.chooseWorkOffline = true;  // the server is not there
  EXPECT_EQ(ClientProgram::logIn(*app, "bob", "pw"), LoginOutcome::NoLocalData);
  EXPECT_EQ(host.notices, std::vector<int>{55});  // the server was asked for the new profile
  const std::string aside = dir.root() + "/profiles set aside/" + ProfileFolders::folderNameOf("bob") + "/";
  EXPECT_EQ(bytesOf(logOf(aside)), damaged);
  EXPECT_TRUE(fs::exists(aside + "main.odb"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(app->isLoggedIn());
}

// A commit fails after its commit point: the user is told once, in plain
// words naming the profile's file and why, and the program ends; later
// changes end quietly.
TEST_F(FailureReporting, AStorageThatRefusesCommitsIsToldOnceAndTheProgramEnds) {
  ASSERT_EQ(ClientProgram::logIn(*app, "bob", "pw"), LoginOutcome::Ok);
  Account* account = app->currentAccount();
  ASSERT_NE(account, nullptr);
  Vexil::Odb::MapFile::setFailAfterPageWrites(0);
  EXPECT_THROW(Vexil::Sync::runTransactBlock(testGroup(), [&] { account->setFullName("Bob B."); }),
               Vexil::Sync::StorageRefusesCommits);
  Vexil::Odb::MapFile::setFailAfterPageWrites(-1);
  ASSERT_EQ(host.messages, std::vector<int>{-1});
  // Named with the file, the system's reason and what to do.
  for (const std::string& said : {std::string("can no longer be saved"), std::string(std::strerror(EIO)),
                                 app->folders().profileFolderOf("bob"), std::string("free room on it")})
    EXPECT_NE(host.texts[0].find(said), std::string::npos) << said << " in: " << host.texts[0];
  EXPECT_EQ(host.endRequests, 1);

  EXPECT_THROW(Vexil::Sync::runTransactBlock(testGroup(), [&] { account->setFullName("Bob C."); }),
               Vexil::Sync::StorageRefusesCommits);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.endRequests, 1);
}

}  // namespace

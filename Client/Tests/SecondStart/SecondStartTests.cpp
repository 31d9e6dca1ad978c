// The second start logs in through the log-in dialog against a new private
// server on new ports; a wrong password keeps the dialog open; the project
// window left open on the desktop opens again.
#include <filesystem>

#include "ClientRun.h"
#include "DbTask.h"
#include "ProfileSeed.h"

namespace ClientTest {
namespace {

TEST(ClientSecondStart, LogsInThroughTheDialogOnNewPorts) {
  ClientHome home;
  // The first start opens the main window without a log-in dialog and leaves behind the profile
  // that the second start logs in to.
  const UiScriptTest::Finished first = home.run("wait-for MainForm 60\nclose MainForm\n");
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err;
  // Copied now, because the second start replaces the log; the copy is compared with the backup
  // below.
  ServerTest::writeFile(home.path("first.log"), home.log());

  // The second set names no text and so empties the field: the log-in that succeeds uses an empty
  // password. The expect between the two attempts proves that the dialog outlived the wrong one.
  const UiScriptTest::Finished second = home.run(
      "expect LoginForm\n"
      "set LoginForm.PaswordEdit wrong\n"
      "click LoginForm.BitBtn2\n"
      "answer not crrect OK\n"
      "expect LoginForm\n"
      "set LoginForm.PaswordEdit\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "shot main.png\n"
      "close MainForm\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0) << second.err;
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;

  const std::string log = home.log();
  // Both numbers are the same because one build made the database and opened it again. A new build
  // number has to be entered here too.
  EXPECT_TRUE(contains(log, "Database created by build 162, last accessed by build 162")) << log;
  EXPECT_TRUE(contains(log, "MdiApp::loginAccount(Admin)")) << log;
  EXPECT_TRUE(contains(log, "TCP port set to the private server's data port")) << log;
  EXPECT_FALSE(contains(log, "First connection with the stored defaults")) << log;
  // The wrong password was never written down.
  EXPECT_FALSE(contains(log, "wrong")) << log;
  // The first run's log is kept as the backup.
  EXPECT_EQ(ServerTest::readFile(home.path("tolmclnt.~log")), ServerTest::readFile(home.path("first.log")));

  const StoredOptions options = readOptions(home.root());
  EXPECT_EQ(options.tcpPort, home.dataPort());
  // Without this, the comparison above would also hold if both ports were 0.
  EXPECT_NE(home.dataPort(), 0);
  // Still one profile: logging in through the dialog used Admin's and added no second one.
  EXPECT_EQ(options.profiles, 1u);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

TEST(ClientSecondStart, ACancelledLogInEndsTheProgramInOrder) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  // The script ends at the cancel button with no main window to close, so the program has to end
  // by itself.
  const UiScriptTest::Finished done = home.run("expect LoginForm\nclick LoginForm.BitBtn1\n");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err;
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "WM: Log-in cancelled.")) << log;
  // Cancelling must still stop the private server in the regular way, not leave it running.
  EXPECT_TRUE(contains(log, "Private server: stop accepted, exit code 0.")) << log;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

TEST(ClientSecondStart, ReopensTheProjectWindowLeftOnTheDesktop) {
  ClientHome home;
  // Written before the client starts, since the checks below read the log of a run with these
  // traces on.
  ServerTest::writeFile(home.path("tolmclnt.trf"),
                        std::string(kTraceLevels) + "MainLogicDesktop=1\nMainLogicClose=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);

  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Requirements");
    for (const char* name : {"Collect", "Review"}) {
      auto* task = new (root.storage()) TaskTreeNode();
      project->taskTreeRoot()->addSubNode(task);
      task->setName(name);
    }
    // The id is copied out because editProfile closes the storage before it returns, and the
    // project can't be used after that.
    projectId = project->getId();
    // This clears the saved forms before adding its own, which is why exactly one is expected at
    // the end.
    saveProjectWindow(root, project);
  }));

  // No step opens the project window, so each wait for it succeeds only if the saved desktop
  // brings it back.
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "expect ProjectForm\n"
      // Logging out saves the desktop and closes the window; logging in
      // again brings it back.
      "action LogoutAction\n"
      "action LoginAction\n"
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "shot desktop.png\n"
      "close MainForm\n");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("desktop.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GT(size->first, 300);

  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "restoreDesktop()")) << log;
  EXPECT_FALSE(contains(log, "passed over")) << log;
  EXPECT_TRUE(contains(log, "logout()")) << log;
  // Restored at the log-in and again after the log-out.
  std::size_t restores = 0;
  // Each search starts one character past the last hit, or it would find the same one for ever.
  for (std::size_t at = log.find("restoreDesktop()"); at != std::string::npos; at = log.find("restoreDesktop()", at + 1))
    ++restores;
  EXPECT_EQ(restores, 2u) << log;

  // Closing saved the desktop again: the same window, the restore mark down.
  std::uint32_t savedId = 0, savedCount = 0;
  // Starts as true, so the check below can't pass on a value that was never read.
  bool marked = true;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto& saved = root.profileDesktop()->savedForms();
    savedCount = saved.size();
    // An empty list or an entry of another type leaves savedId at 0, which then fails the
    // comparison with the project's id.
    if (auto* entry = savedCount ? dynamic_cast<ProjectFormDisplayOptions*>(saved.at(0)) : nullptr)
      savedId = entry->projectId();
    marked = root.profileOptions()->viewFlags() & ProfileOptions::kDesktopRestoring;
  }));
  EXPECT_EQ(savedCount, 1u);
  EXPECT_EQ(savedId, projectId);
  EXPECT_FALSE(marked);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

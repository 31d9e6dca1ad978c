// The periodic refresh as the Options dialog stored it, after a restart:
// Admin turns it on and ends the client; at the next start nobody opens
// the dialog, yet the refresh runs from the log-in on and brings tina's
// booking into the open Approvals view without a key press. A minute of
// the refresh interval lasts 1.5 s here. Pictures are kept in the build
// folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

class StoredRefresh : public OnSharedServer {
protected:
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(admin.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/login_and_timers_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  ClientHome admin;
};

TEST_F(StoredRefresh, TheStoredSettingRefreshesFromTheLogInOn) {
  // tina books on Unpack, a started task of Relocation.
  const std::string today = isoDay(GDateTime::now());
  std::string todo;
  {
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string tina = answerField(setup.ask("add-account tina t-secret"), "id");
    ASSERT_FALSE(tina.empty());
    ASSERT_EQ(setup.ask("timesheet-user " + tina), "OK");
    const std::string task = answerField(setup.ask("add-project Relocation Unpack"), "task");
    ASSERT_FALSE(task.empty());
    todo = answerField(setup.ask("add-todo " + task + " " + tina), "todo");
    ASSERT_FALSE(todo.empty());
    ASSERT_EQ(setup.ask("start-task " + task + " " + today), "OK");
    end(setup);
  }

  // Admin's first run: the refresh turned on, every minute; then the end.
  const std::string logIn = "expect LoginForm\nset LoginForm.UserCb Admin\nclick LoginForm.BitBtn2\n";
  const UiScriptTest::Finished first =
      admin.run(logIn + "answer no profile Yes\nwait-for MainForm 60\n" + refreshEveryMinute("options.png") +
                "close MainForm\n");
  keep("options.png");
  ASSERT_EQ(first.exitCode, 0) << first.err << admin.log();

  // The next start: Approvals open, nobody touches the Options.
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(admin, client,
                          logIn + "wait-for MainForm 60\n" + openServerProject("Relocation") +
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "shot approvals_before.png\n"
                              "wait-file booked.flag 120\n"
                              // Enabled once the refresh has brought tina's row.
                              "shot approvals_refreshed.png\n"
                              "action ApproveWeekAction\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "restart"));
  ASSERT_TRUE(waitForFile(admin.root(), "approvals_before.png", kClientWaitMs)) << admin.log();
  {
    ServerTest::ClientProcess tina;
    ASSERT_TRUE(connect(tina, "tina", "tina", "t-secret"));
    ASSERT_EQ(tina.ask("book " + todo + " " + today + " 150"), "OK");
    end(tina);
  }
  // Two ticks after the booking (the log may not hold the last line yet).
  const std::string tick = "TMainForm::RefreshTimerTimer()";
  EXPECT_TRUE(waitForMoreLines(admin.path("tolmclnt.log"), tick, countOf(admin.log(), tick) + 1, 60000))
      << "the refresh never ran";
  ServerTest::writeFile(admin.path("booked.flag"), "booked\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"approvals_before.png", "approvals_refreshed.png"}) keep(shot);
  const std::string log = admin.log();
  ASSERT_EQ(ended, 0) << ServerTest::readFile(admin.path("restart.out")) << log;
  EXPECT_FALSE(contains(log, "ACT: ----------------------- RefreshAction")) << "no Refresh All";
  // Approved from the refreshed view: nothing of tina's waits any more.
  ServerTest::ClientProcess check;
  ASSERT_TRUE(connect(check, "check", "Admin", ""));
  const std::string waiting = check.ask("approvals");
  EXPECT_EQ(waiting.find(todo + ":150"), std::string::npos) << waiting;
  end(check);
}

}  // namespace

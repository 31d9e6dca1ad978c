// Admin's Approvals view shows tina's hours of today on two tasks; from her
// own client she types 5h over the 3h of one of them, and Admin, without a
// refresh, presses Approve Week. The hours he saw are approved; the 5h he
// never saw stay waiting, the view shows them and says so. Approve Week
// once approved the 5h as well. A view Admin opens again after her change
// shows the server's hours, not those his client had, and approves them
// all. tina's export right after Admin's approval writes what the server
// holds, not what her running client had; an export begun off-line says
// that its figures are those of the last refresh, one whose server is gone
// that it wrote nothing.
// Pictures are kept in the build folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "TeamWeekRun.h"
#include "_datetime.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

class ApproveAsShown : public OnSharedServer {
protected:
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(admin.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/approve_as_shown_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  // tina books through her timesheet from a client of her own.
  void book(const std::string& todo, const std::string& day, int minutes) {
    ServerTest::ClientProcess tina;
    ASSERT_TRUE(connect(tina, "tina", "tina", "t-secret"));
    ASSERT_EQ(tina.ask("book " + todo + " " + day + " " + std::to_string(minutes)), "OK");
    end(tina);
  }
  // The project Relocation, its tasks Unpack and Pack started on the day,
  // each with a to-do of tina's: 3h booked on Unpack and 1h on Pack that day.
  void makeRelocation(const std::string& day) {
    {
      ServerTest::ClientProcess setup;
      ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
      const std::string tina = answerField(setup.ask("add-account tina t-secret"), "id");
      ASSERT_FALSE(tina.empty());
      ASSERT_EQ(setup.ask("timesheet-user " + tina), "OK");
      const std::string made = setup.ask("add-project Relocation Unpack Pack");
      const std::string unpack = answerField(made, "task"), pack = answerField(made, "task2");
      ASSERT_FALSE(pack.empty()) << made;
      unpackTodo = answerField(setup.ask("add-todo " + unpack + " " + tina), "todo");
      packTodo = answerField(setup.ask("add-todo " + pack + " " + tina), "todo");
      ASSERT_FALSE(unpackTodo.empty());
      ASSERT_FALSE(packTodo.empty());
      ASSERT_EQ(setup.ask("start-task " + unpack + " " + day), "OK");
      ASSERT_EQ(setup.ask("start-task " + pack + " " + day), "OK");
      end(setup);
    }
    book(unpackTodo, day, 180);
    book(packTodo, day, 60);
  }
  // What waits for Admin's approval on the server.
  std::string waitingOnServer() {
    ServerTest::ClientProcess reader;
    if (!connect(reader, "check", "Admin", "")) return "no connection";
    const std::string waiting = reader.ask("approvals");
    end(reader);
    return waiting;
  }

  // tina's client on her timesheet: `before` (its picture taken at its end,
  // which tells the test to go on), the file `flag` awaited, the week
  // exported to `csv`, then `after`.
  std::string exportAfterApproval(const std::string& csv, const std::string& before, const std::string& prefix,
                                  const std::string& after, const std::string& flag = "approved.flag") {
    return firstLogIn("tina", "t-secret") +
           "action TimesheetAction\n"
           "wait-for _TimesheetViewForm 30\n" + before +
           "shot " + prefix + "0_before_the_approval.png\n"
           "wait-file " + flag + " 120\n"
           "click _TimesheetViewForm.ExportToCSVAction\n"
           "expect TimesheetExportForm\n"
           "set TimesheetExportForm.FileNameCtrl " + csv + "\n"
           "check TimesheetExportForm.OverwriteBtn 1\n"
           "shot " + prefix + "1_dialog.png\n"
           "click TimesheetExportForm.Button2\n" + after +
           "shot " + prefix + "2_after.png\n"
           "close MainForm\n";
  }
  // Admin approves tina's Monday from a client of his own.
  void approveMonday(const std::string& monday) {
    ServerTest::ClientProcess manager;
    ASSERT_TRUE(connect(manager, "manager", "Admin", ""));
    for (const std::string& todo : {unpackTodo, packTodo})
      ASSERT_EQ(manager.ask("approve-day " + todo + " " + monday), "OK") << todo;
    end(manager);
  }

  ClientHome admin;
  const std::string today = isoDay(GDateTime::now());
  std::string unpackTodo, packTodo;
};

TEST_F(ApproveAsShown, ApproveWeekLeavesATimeChangedSinceItWasShownWaiting) {
  makeRelocation(today);
  ASSERT_FALSE(HasFailure());

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(admin, client,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb Admin\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n" +
                              openServerProject("Relocation") +
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "shot 1_shown.png\n"
                              "wait-file changed.flag 120\n"
                              "action ApproveWeekAction\n"
                              "answer changed on the server OK\n"
                              "shot 2_approved_as_shown.png\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "approve"));
  ASSERT_TRUE(waitForFile(admin.root(), "1_shown.png", kClientWaitMs)) << admin.log();
  book(unpackTodo, today, 300);
  ServerTest::writeFile(admin.path("changed.flag"), "changed\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"1_shown.png", "2_approved_as_shown.png"}) keep(shot);
  EXPECT_EQ(ended, 0) << ServerTest::readFile(admin.path("approve.out")) << admin.log();

  // Pack's hour, unchanged, is approved; Unpack's 5h wait.
  const std::string waiting = waitingOnServer();
  EXPECT_NE(waiting.find(unpackTodo + ":300"), std::string::npos) << waiting;
  EXPECT_EQ(waiting.find(packTodo + ":60"), std::string::npos) << waiting;
}

// Admin looks at Approvals and closes it; tina then types 5h over her 3h,
// and Admin opens Approvals again, without a refresh of his own: the new
// view shows the 5h, and Approve Week approves both times without a word
// of changed times.
TEST_F(ApproveAsShown, ANewlyOpenedViewShowsTheServersHours) {
  makeRelocation(today);
  ASSERT_FALSE(HasFailure());

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(admin, client,
                          firstLogIn("Admin", "") + openServerProject("Relocation") +
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "shot 0_before_the_change.png\n"
                              "close ApprovalsForm\n"
                              "wait-file changed.flag 120\n"
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "shot 3_opened_after_the_change.png\n"
                              "action ApproveWeekAction\n"
                              "shot 4_all_approved.png\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "opened"));
  ASSERT_TRUE(waitForFile(admin.root(), "0_before_the_change.png", kClientWaitMs)) << admin.log();
  book(unpackTodo, today, 300);
  ServerTest::writeFile(admin.path("changed.flag"), "changed\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"0_before_the_change.png", "3_opened_after_the_change.png", "4_all_approved.png"})
    keep(shot);
  EXPECT_EQ(ended, 0) << ServerTest::readFile(admin.path("opened.out")) << admin.log();
  // Nothing of either waits: no booked time is left pending.
  const std::string waiting = waitingOnServer();
  EXPECT_NE(waiting.find(unpackTodo + ":0"), std::string::npos) << waiting;
  EXPECT_NE(waiting.find(packTodo + ":0"), std::string::npos) << waiting;
}

// tina's client is running with her timesheet open when Admin approves her
// Monday; her export a moment later, with no refresh of her own, writes the
// week as approved (APPROVE "1", which the file reads from the Monday, on
// both lines), as a new log-in would.
TEST_F(ApproveAsShown, AnExportRightAfterTheApprovalWritesTheWeekApproved) {
  const std::string monday = isoDay(GDateTime::fromParts(TeamWeek::weekStartOf(GDateTime::now().dayNumber(), 0), 0));
  makeRelocation(monday);
  ASSERT_FALSE(HasFailure());

  ClientHome tina;
  const std::string csv = tina.path("week.csv");
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(tina, client, exportAfterApproval(csv, "", "export_", "answer exported to OK\n"), "export"));
  ASSERT_TRUE(waitForFile(tina.root(), "export_0_before_the_approval.png", kClientWaitMs)) << tina.log();
  approveMonday(monday);
  ASSERT_FALSE(HasFailure());
  ServerTest::writeFile(tina.path("approved.flag"), "approved\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"export_0_before_the_approval.png", "export_1_dialog.png", "export_2_after.png", "week.csv"})
    keepShot(tina.path(shot), std::string("approve_as_shown_") + shot);
  ASSERT_EQ(ended, 0) << ServerTest::readFile(tina.path("export.out")) << tina.log();

  // The lines of the week with the hours (Unpack's 180 minutes, Pack's 60)
  // end in APPROVE "1" and SUPERVISOR.
  const std::string text = ServerTest::readFile(csv);
  std::size_t booked = 0;
  for (std::size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    const std::string line = text.substr(from, end - from);
    if (!contains(line, "\"180\"") && !contains(line, "\"60\"")) continue;
    ++booked;
    EXPECT_TRUE(line.ends_with(",\"1\", ")) << line;
  }
  EXPECT_EQ(booked, 2u) << text;
}

// tina works off-line when Admin approves her Monday; her export then cannot
// fetch it (marking the week asks her to connect, and she does), so what
// it writes is her client's last refresh: the message says so and names
// Refresh.
TEST_F(ApproveAsShown, AnExportBegunOfflineSaysItsFiguresAreTheLastRefresh) {
  const std::string monday = isoDay(GDateTime::fromParts(TeamWeek::weekStartOf(GDateTime::now().dayNumber(), 0), 0));
  makeRelocation(monday);
  ASSERT_FALSE(HasFailure());

  ClientHome tina;
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(tina, client,
                          exportAfterApproval(tina.path("week.csv"), "action WorkOfflineAction\n", "offline_export_",
                                              "expect NeedOnlineForm\n"
                                              "click NeedOnlineForm.btnConnect\n"
                                              "answer began off-line OK\n"),
                          "export"));
  ASSERT_TRUE(waitForFile(tina.root(), "offline_export_0_before_the_approval.png", kClientWaitMs)) << tina.log();
  approveMonday(monday);
  ASSERT_FALSE(HasFailure());
  ServerTest::writeFile(tina.path("approved.flag"), "approved\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"offline_export_0_before_the_approval.png", "offline_export_1_dialog.png",
                           "offline_export_2_after.png"})
    keepShot(tina.path(shot), std::string("approve_as_shown_") + shot);
  // The answer met the export's message, which says so.
  const std::string out = ServerTest::readFile(tina.path("export.out"));
  ASSERT_EQ(ended, 0) << out << tina.log();
  EXPECT_TRUE(contains(out, "answer began off-line OK (message \"The timesheets were exported")) << out;
}

// The server is gone when tina exports: she chooses Work Offline where the
// connection failed, and the export, which cannot fetch, says that it wrote
// nothing (it once ended without a word).
TEST_F(ApproveAsShown, AnExportWhoseServerIsGoneSaysNothingWasWritten) {
  makeRelocation(today);
  ASSERT_FALSE(HasFailure());

  ClientHome tina;
  const std::string csv = tina.path("week.csv");
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(tina, client,
                          exportAfterApproval(csv, "", "server_gone_",
                                              "expect WorkOfflineForm\n"
                                              "click WorkOfflineForm.btnWorkOffline\n"
                                              "answer were not exported OK\n",
                                              "gone.flag"),
                          "export"));
  ASSERT_TRUE(waitForFile(tina.root(), "server_gone_0_before_the_approval.png", kClientWaitMs)) << tina.log();
  server.signal(SIGTERM);
  ASSERT_TRUE(server.waitExit());
  ServerTest::writeFile(tina.path("gone.flag"), "gone\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"server_gone_1_dialog.png", "server_gone_2_after.png"})
    keepShot(tina.path(shot), std::string("approve_as_shown_") + shot);
  const std::string out = ServerTest::readFile(tina.path("export.out"));
  ASSERT_EQ(ended, 0) << out << tina.log();
  // The answer met that message: an answer no message takes ends no run.
  EXPECT_TRUE(contains(out, "answer were not exported OK (message \"The timesheets were not exported")) << out;
  EXPECT_FALSE(std::filesystem::exists(csv));
}

}  // namespace

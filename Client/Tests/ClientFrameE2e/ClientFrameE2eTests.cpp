// The client frame through the real client and a shared server. Admin's
// Approvals view stays open while tina books hours from another client: the
// periodic refresh, set short through Options, brings them in without
// Refresh All, and Admin approves them there. Then, on Admin's own local
// project: a document window open over a log-out (its question answered)
// and the log-in after it, which restores the main window's layout. In the
// project window of the server project: tina's to-do view opened from her
// assignment row (Todo List, then a double click), a column widened beside
// the chart, the working-time dialog changed and cancelled (the server's
// calendar unchanged); and a project window closed while a document of its
// project is open in its program (the Close Project dialog names it).
// Pictures of each step are kept in the build folder.
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "DocumentSeed.h"
#include "ProfileSeed.h"
#include "StandInOpener.h"
#include "_datetime.h"

namespace client_frame_e2e_tests {

using namespace ClientTest;
using Vexil::DateTime::GDateTime;

std::string valueOf(const std::string& answer, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex(key + "=([0-9A-Fa-f]+)"))) return {};
  return m[1];
}

class ClientFrameE2e : public OnSharedServer {
protected:
  void SetUp() override {
    ServerTest::writeFile(admin.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainDesktop=1\n");
    OnSharedServer::SetUp();
  }
  // Runs Admin's client with a script to its end.
  UiScriptTest::Finished runAdmin(const std::string& script, const std::string& step) {
    return runToEnd(admin, script, step);
  }
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(admin.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/client_frame_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  static std::string logIn(bool first, bool waitForMain = true) {
    return std::string("expect LoginForm\nset LoginForm.UserCb Admin\nclick LoginForm.BitBtn2\n") +
           (first ? "answer no profile Yes\n" : "") + (waitForMain ? "wait-for MainForm 60\n" : "");
  }
  // Protocol-level clients, one account each, on folders of their own.
  std::string ask(ServerTest::ClientProcess& c, const std::string& line) { return c.ask(line); }

  // Admin's set-up over the protocol: tina assigned to Unpack, a task of the
  // server project Relocation; for booking, tina is a timesheet user without
  // a to-do list and Unpack is started, else she keeps a to-do list and
  // Unpack is planned and its plan approved.
  struct Relocation {
    std::string project;
    std::string todo;  // tina's
  };
  Relocation seedRelocation(const std::string& today, bool forBooking) {
    ServerTest::ClientProcess reader;
    EXPECT_TRUE(reader.start(profiles.path("setup"), folder.dataPort(), "Admin", ""));
    EXPECT_EQ(reader.readLine().value_or("").rfind("OK account=", 0), 0u);
    EXPECT_EQ(ask(reader, "fetch"), "OK first=1");
    const std::string tina = valueOf(ask(reader, "add-account tina t-secret"), "id");
    EXPECT_FALSE(tina.empty());
    EXPECT_EQ(ask(reader, (forBooking ? "timesheet-user " : "todo-user ") + tina), "OK");
    const std::string made = ask(reader, "add-project Relocation Unpack");
    const std::string task = valueOf(made, "task");
    EXPECT_FALSE(task.empty()) << made;
    const std::string todo = valueOf(ask(reader, "add-todo " + task + " " + tina), "todo");
    EXPECT_FALSE(todo.empty());
    if (forBooking) {
      EXPECT_EQ(ask(reader, "start-task " + task + " " + today), "OK");
    } else {
      // Planned as a new task of the real client is, then out of Planning:
      // a to-do of a task still in planning is in nobody's list.
      EXPECT_EQ(ask(reader, "plan-as-new " + task), "OK");
      EXPECT_EQ(ask(reader, "approve-plan " + task), "OK");
    }
    EXPECT_EQ(ask(reader, "disconnect"), "OK");
    reader.closeInput();
    EXPECT_EQ(reader.waitExit(), 0);
    return {valueOf(made, "project"), todo};
  }
  // The project's working calendar as the server holds it: its line of a
  // dump read by a protocol client of its own.
  std::string serverCalendar(const std::string& project) {
    ServerTest::ClientProcess reader;
    EXPECT_TRUE(reader.start(profiles.path("calendar"), folder.dataPort(), "Admin", ""));
    EXPECT_EQ(reader.readLine().value_or("").rfind("OK account=", 0), 0u);
    ask(reader, "fetch");
    const std::string calendar = valueOf(ask(reader, "parts " + project), "calendar");
    const std::string dump = profiles.path("calendar.dump");
    EXPECT_EQ(ask(reader, "dump " + dump).rfind("OK objects=", 0), 0u);
    EXPECT_EQ(ask(reader, "disconnect"), "OK");
    reader.closeInput();
    EXPECT_EQ(reader.waitExit(), 0);
    std::smatch line;
    const std::string text = ServerTest::readFile(dump);
    if (calendar.empty() || !std::regex_search(text, line, std::regex("(^|\n)0*" + calendar + " [^\n]*"))) return {};
    return line[0];
  }

  ClientHome admin;
};

TEST_F(ClientFrameE2e, ApprovalsRefreshAndLogoutWithADocumentWindow) {
  const std::string today = isoDay(GDateTime::now());
  const std::string todo = seedRelocation(today, true).todo;
  ASSERT_FALSE(HasFailure());

  // Admin's Approvals view is open, empty, with the refresh set to every
  // minute; tina books 2:30 today from her own client meanwhile.
  ServerTest::ChildProcess adminClient;
  ASSERT_TRUE(startClient(admin, adminClient,
                          logIn(true) +
                              // The project at hand, as its manager has it.
                              openServerProject("Relocation") +
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n" +
                              refreshEveryMinute("options.png") +
                              "shot approvals_before.png\n"
                              "wait-file booked.flag 120\n"
                              // Enabled once the refresh has brought tina's row.
                              "shot approvals_refreshed.png\n"
                              "action ApproveWeekAction\n"
                              "shot approvals_approved.png\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "refresh"));
  ASSERT_TRUE(waitForFile(admin.root(), "approvals_before.png", kClientWaitMs)) << admin.log();
  {
    ServerTest::ClientProcess tina;
    ASSERT_TRUE(tina.start(profiles.path("tina"), folder.dataPort(), "tina", "t-secret"));
    ASSERT_EQ(tina.readLine().value_or("").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ask(tina, "fetch"), "OK first=1");
    ASSERT_EQ(ask(tina, "book " + todo + " " + today + " 150"), "OK");
    ASSERT_EQ(ask(tina, "disconnect"), "OK");
    tina.closeInput();
    EXPECT_EQ(tina.waitExit(), 0);
  }
  // Two refresh ticks after the booking (the log may not hold the last
  // line yet); the script goes on once the second has ended.
  const std::string tick = "TMainForm::RefreshTimerTimer()";
  EXPECT_TRUE(waitForMoreLines(admin.path("tolmclnt.log"), tick, countOf(admin.log(), tick) + 1, kClientWaitMs));
  ServerTest::writeFile(admin.path("booked.flag"), "booked\n");
  const std::optional<int> refreshed = adminClient.waitExit(kClientWaitMs);
  for (const char* shot : {"options.png", "approvals_before.png", "approvals_refreshed.png", "approvals_approved.png"})
    keep(shot);
  const std::string refreshLog = admin.log();
  ASSERT_EQ(refreshed, 0) << ServerTest::readFile(admin.path("refresh.out")) << refreshLog;
  EXPECT_TRUE(contains(refreshLog, "TMainForm::RefreshTimerTimer()")) << refreshLog;
  EXPECT_FALSE(contains(refreshLog, "ACT: ----------------------- RefreshAction")) << "no Refresh All";
  {
    // Approved from the refreshed view: nothing of tina's waits any more.
    ServerTest::ClientProcess reader;
    ASSERT_TRUE(reader.start(profiles.path("check"), folder.dataPort(), "Admin", ""));
    ASSERT_EQ(reader.readLine().value_or("").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ask(reader, "fetch"), "OK first=1");
    const std::string waiting = ask(reader, "approvals");
    EXPECT_EQ(waiting.find(todo + ":150"), std::string::npos) << waiting;
    ASSERT_EQ(ask(reader, "disconnect"), "OK");
    reader.closeInput();
    EXPECT_EQ(reader.waitExit(), 0);
  }

  // Admin's own project with a document kept in the database (no file),
  // its window saved on the desktop.
  const std::string minutes = admin.path("minutes-source.txt");
  ServerTest::writeFile(minutes, "Minutes of the move meeting\n\nCrates arrive on Monday; desks follow.\n");
  ASSERT_TRUE(editProfile(admin.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Notebook");
    addDocument(addTopTask(project, "Draft"), "Minutes", "", minutes);
    saveProjectWindow(root, project);
  }));
  const UiScriptTest::Finished documents = runAdmin(
      logIn(false) +
          "wait-for ProjectForm 30\n"
          "menu View|Show Documents\n"
          // Draft's row, opened: its documents below it.
          "key ProjectForm.Grid Down\n"
          "key ProjectForm.Grid +\n"
          "shot documents_shown.png\n"
          "key ProjectForm.Grid Down\n"
          "shot document_row.png\n"
          "action EditDocumentA\n"
          "wait-for DocViewForm 30\n"
          "shot document_window.png\n"
          // The document's own question, then the views close and the user
          // is logged out.
          "action LogoutAction\n"
          "answer Minutes No\n"
          "shot logged_out.png\n"
          "action LoginAction\n" +
          logIn(false, false) +
          "wait-for ProjectForm 30\n"
          "shot logged_in_again.png\n"
          "close MainForm\n",
      "documents");
  for (const char* shot :
       {"documents_shown.png", "document_row.png", "document_window.png", "logged_out.png", "logged_in_again.png"})
    keep(shot);
  const std::string log = admin.log();
  ASSERT_TRUE(documents.exitCode) << documents.err;
  EXPECT_EQ(*documents.exitCode, 0) << documents.err << log;
  EXPECT_FALSE(contains(log, "mdiChild != 0")) << log;
  // The log-in after the log-out: maximised, Show Documents ticked as left.
  const std::size_t restored = log.rfind("layout restored: state ");
  ASSERT_NE(restored, std::string::npos) << log;
  std::smatch layout;
  const std::string line = log.substr(restored, log.find('\n', restored) - restored);
  ASSERT_TRUE(std::regex_search(line, layout, std::regex("state ([0-9]+),.* marks ([0-9]+)"))) << line;
  EXPECT_EQ(layout[1], "2") << line;
  EXPECT_TRUE(std::stoi(layout[2]) & 1) << "Show Documents: " << line;
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(admin.path("BUGRPT"), ec) || std::filesystem::is_empty(admin.path("BUGRPT"), ec))
      << "a crash report was made";
}

TEST_F(ClientFrameE2e, AssignmentRowsColumnsWorkingTimeAndTheCloseProjectDialog) {
  const Relocation relocation = seedRelocation(isoDay(GDateTime::now()), false);
  ASSERT_FALSE(HasFailure());
  const std::string calendar = serverCalendar(relocation.project);
  ASSERT_FALSE(calendar.empty());
  // Relocation as it opens, its assignments shown: the project, Unpack and
  // below it tina's to-do and her assignment, the fourth row.
  const UiScriptTest::Finished project = runAdmin(
      logIn(true) + openServerProject("Relocation") +
          "key ProjectForm.Grid Down\n"
          "key ProjectForm.Grid +\n"
          "key ProjectForm.Grid Down\n"
          "key ProjectForm.Grid Down\n"
          "shot assignment_row.png\n"
          "menu Assignment|Todo List\n"
          "wait-for _TodoViewForm 30\n"
          "select _TodoViewForm.FiltrCB All\n"
          "shot todo_list_of_tina.png\n"
          "close _TodoViewForm\n"
          "expect ProjectForm\n"
          "dblclick ProjectForm.Grid row4.image\n"
          "wait-for _TodoViewForm 30\n"
          "select _TodoViewForm.FiltrCB All\n"
          "shot todo_list_by_double_click.png\n"
          "close _TodoViewForm\n"
          "expect ProjectForm\n"
          "shot column_before.png\n"
          "drag ProjectForm.Grid col0.border 120 0\n"
          "shot column_widened.png\n"
          // Working time: Monday's start moved, then Cancel; the dialog
          // opens again with Monday as it was, and then on the page it was
          // left on.
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "select ChangeWorkingTimeForm.ListBox1 Monday\n"
          "set ChangeWorkingTimeForm.StartEdit1 9:30\n"
          "key ChangeWorkingTimeForm.StartEdit1 Tab\n"
          "shot working_time_changed.png\n"
          "click ChangeWorkingTimeForm.CancelBtn\n"
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "shot working_time_again.png\n"
          "select ChangeWorkingTimeForm.PageControl1 TabSheet2\n"
          "click ChangeWorkingTimeForm.CancelBtn\n"
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "shot working_time_page_kept.png\n"
          "click ChangeWorkingTimeForm.CancelBtn\n"
          // Then changed with OK: the tasks are planned against the new
          // week without a refusal; the change stays in this client until
          // the project is checked in.
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "select ChangeWorkingTimeForm.PageControl1 TabSheet1\n"
          "select ChangeWorkingTimeForm.ListBox1 Tuesday\n"
          "set ChangeWorkingTimeForm.StartEdit1 9:30\n"
          "key ChangeWorkingTimeForm.StartEdit1 Tab\n"
          "click ChangeWorkingTimeForm.OKBtn\n"
          "shot working_time_ok.png\n"
          "close MainForm\n",
      "project");
  for (const char* shot : {"assignment_row.png", "todo_list_of_tina.png", "todo_list_by_double_click.png",
                           "column_before.png", "column_widened.png", "working_time_changed.png",
                           "working_time_again.png", "working_time_page_kept.png", "working_time_ok.png"})
    keep(shot);
  ASSERT_TRUE(project.exitCode) << project.err;
  ASSERT_EQ(*project.exitCode, 0) << project.err << admin.log();
  EXPECT_EQ(serverCalendar(relocation.project), calendar) << "the cancelled dialog changed the server's calendar";

  // Admin's own project with a file document, opened in the desktop's
  // program; its window closed asks first and names the document.
  const std::string source = admin.path("brief-source.txt");
  ServerTest::writeFile(source, "Crates first, then the desks.\n");
  ASSERT_TRUE(editProfile(admin.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* office = addLocalProject(root, "Office Move");
    addDocument(addTopTask(office, "Unpack"), "Brief", "brief.txt", source);
    root.profileDesktop()->recentProjects().append(office->getId());
  }));
  StandInOpener opener(admin);
  StandInOpener::makeDefault(admin);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", opener.path().c_str(), 1);
  ::setenv("XDG_DATA_DIRS", opener.data.c_str(), 1);
  const UiScriptTest::Finished closing = runAdmin(
      logIn(false) +
          "menu Project|Reopen|0 Office Move\n"
          "wait-for ProjectForm 30\n"
          "key ProjectForm.Grid Down\n"
          "key ProjectForm.Grid +\n"
          "key ProjectForm.Grid Down\n"
          "action EditDocumentA\n"
          "answer did not stay open OK\n"
          "close ProjectForm\n"
          "expect LeaveOpenDocsDlg\n"
          "shot close_project.png\n"
          "click LeaveOpenDocsDlg.cancelBtn\n"
          "shot close_project_cancelled.png\n"
          "close ProjectForm\n"
          "expect LeaveOpenDocsDlg\n"
          "click LeaveOpenDocsDlg.LeaveOpenBtn\n"
          "shot close_project_left_open.png\n"
          "close MainForm\n",
      "closing");
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("XDG_DATA_DIRS");
  for (const char* shot : {"close_project.png", "close_project_cancelled.png", "close_project_left_open.png"})
    keep(shot);
  ASSERT_TRUE(closing.exitCode) << closing.err;
  EXPECT_EQ(*closing.exitCode, 0) << closing.err << admin.log();
  EXPECT_EQ(ServerTest::readFile(opener.opened), "Crates first, then the desks.\n");
}

}  // namespace client_frame_e2e_tests

// The shared server restored from a backup while a real client runs, met
// from inside a command: the command ends after the notice (message 204),
// with nothing of it stored; the windows over the data close once it has
// unwound, and the client works on. Each client runs with MALLOC_PERTURB_,
// so a window or object used after the restore handling freed it crashes.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "_datetime.h"
#include "_localefacts.h"

namespace restore_mid_command {

using namespace ClientTest;
using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

// Today's column in the time sheet's shown week.
int columnOfToday() {
  const std::int32_t today = GDateTime::now().dayNumber();
  const int firstDay = Vexil::Platforms::firstDayOfWeek();  // 0 Monday ... 6 Sunday
  const std::int32_t aMonday = GDateTime(2026, 12, 14).dayNumber();
  const int weekday = int(((today - aMonday) % 7 + 7) % 7);
  return (weekday - firstDay + 7) % 7;
}

// Today's cell of the time sheet edited, the editor left open.
std::string editTodayLeftOpen(const std::string& text) {
  return "click _TimesheetViewForm.TimesheetGrid day" + std::to_string(columnOfToday()) + "\n"
         "key _TimesheetViewForm.TimesheetGrid " + text.substr(0, 1) + "\n"
         "set _TimesheetViewForm.InplaceEditor " + text + "\n";
}

std::string bookToday(const std::string& text) {
  return editTodayLeftOpen(text) + "key _TimesheetViewForm.InplaceEditor Return\n";
}

struct MidCommand {
  const char* name;
  const char* login;
  const char* password;
  // Script lines from the main window up to the restore, those that meet
  // it (up to and with the notice), and those after it.
  std::string before, meets, after;
  // What the server holds of tina's day afterwards ("" when not looked at).
  std::string bookedToday;
};

void PrintTo(const MidCommand& c, std::ostream* os) { *os << c.name; }

// The notice; then the main window is on top again once the command ended.
const std::string kNotice = "answer restore from a backup OK\n";
const std::string kCommandEnded = "wait-for MainForm 60\n";
const std::string kOpenRelocation =
    "action ProjectOpenAction\n"
    "expect SelectProjectFrom\n"
    "select SelectProjectFrom.PageControl TabSheet2\n"
    "click SelectProjectFrom.ListView1 Relocation\n"
    "click SelectProjectFrom.OpenBtn\n"
    "wait-for ProjectForm 30\n";
const std::string kTimesheet = "action TimesheetAction\nwait-for _TimesheetViewForm 30\n";
const std::string kTodoList = "action ViewTodoAction\nwait-for _TodoViewForm 30\n";
// A new table report design filled in, its dialog left open.
const std::string kNewReportDesign =
    "action ReportDesignAction\n"
    "wait-for ReportDesignListForm 10\n"
    "click ReportDesignListForm.CreateBtn\n"
    "wait-for NewReportDesignForm 10\n"
    "set NewReportDesignForm.TitleEdit Across the restore\n"
    "select NewReportDesignForm.PageControl1 TabSheet2\n"
    "click NewReportDesignForm.BitBtn1\n"
    "wait-for AddSubItemForm 10\n"
    "select AddSubItemForm.RepIterChLB Projects\n"
    "key AddSubItemForm.RepIterChLB Space\n"
    "click AddSubItemForm.OKBtn\n"
    "select NewReportDesignForm.PageControl1 TabSheet3\n"
    "select NewReportDesignForm.ZipColLV Planned Effort\n"
    "click NewReportDesignForm.SpeedButton4\n";

class RestoreMidCommand : public OnSharedServer, public ::testing::WithParamInterface<MidCommand> {
protected:
  // The project Relocation with its task Unpack started today and a to-do
  // of tina's on it, 1h booked today; toby's to-do on Errands (he keeps a
  // to-do list); a table and a summary report design.
  void SetUp() override {
    OnSharedServer::SetUp();
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string tina = answerField(setup.ask("add-account tina t-secret"), "id");
    const std::string toby = answerField(setup.ask("add-account toby o-secret"), "id");
    ASSERT_FALSE(tina.empty() || toby.empty());
    ASSERT_EQ(setup.ask("timesheet-user " + tina), "OK");
    ASSERT_EQ(setup.ask("todo-user " + toby), "OK");
    const std::string made = setup.ask("add-project Relocation Unpack");
    const std::string project = answerField(made, "project"), unpack = answerField(made, "task");
    ASSERT_FALSE(unpack.empty()) << made;
    ASSERT_EQ(setup.ask("grant " + project + " " + tina + " 2"), "OK");
    todo = answerField(setup.ask("add-todo " + unpack + " " + tina), "todo");
    ASSERT_FALSE(todo.empty());
    const std::string errands = setup.ask("add-project Errands Sort");
    ASSERT_EQ(setup.ask("grant " + answerField(errands, "project") + " " + toby + " 2"), "OK");
    ASSERT_FALSE(answerField(setup.ask("add-todo " + answerField(errands, "task") + " " + toby), "todo").empty());
    ASSERT_EQ(setup.ask("start-task " + answerField(errands, "task") + " " + today), "OK");
    ASSERT_EQ(setup.ask("add-designs").rfind("OK", 0), 0u);
    ASSERT_EQ(setup.ask("start-task " + unpack + " " + today), "OK");
    ASSERT_EQ(setup.ask("book " + todo + " " + today + " 60"), "OK");
    end(setup);
  }
  void TearDown() override {
    restored.signal(SIGTERM);
    restored.waitExit();
    OnSharedServer::TearDown();
  }
  // The server's next start is that of its database restored to a backup
  // taken now.
  void restore() {
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
    folder.set("General", "db_restored", "1");
    folder.set("General", "db_restore_id", "4e1f8a2c-6b3d-4f7e-9a1c-2d3e4f5a6b7c");
    ASSERT_TRUE(folder.start(restored));
    ASSERT_TRUE(restored.waitReady()) << restored.stderrText();
  }
  // tina's booked minutes of today as the server holds them.
  std::string bookedOnServer() {
    ServerTest::ClientProcess reader;
    if (!connect(reader, "reader", "Admin", "")) return "no connection";
    const std::string days = reader.ask("days login:tina");
    end(reader);
    const std::size_t at = days.find(today + "=");
    return at == std::string::npos ? days : days.substr(at + today.size() + 1, days.find_first_of(",] ", at) - at - today.size() - 1);
  }

  ClientHome home;
  ServerTest::ServerProcess restored;
  const std::string today = isoDay(GDateTime::now());
  std::string todo;
};

TEST_P(RestoreMidCommand, TheCommandEndsAfterTheNoticeAndTheClientWorksOn) {
  const MidCommand& c = GetParam();
  const std::string script = firstLogIn(c.login, c.password) + c.before + "shot before_restore.png\n" +
                             "wait-file restored.flag 120\n" + c.meets + kCommandEnded + c.after + "shot after_restore.png\n" +
                             "close MainForm\n";
  ::setenv("MALLOC_PERTURB_", "165", 1);
  ServerTest::ChildProcess client;
  const bool started = startClient(home, client, script, "client");
  ::unsetenv("MALLOC_PERTURB_");
  ASSERT_TRUE(started);
  ASSERT_TRUE(waitForFile(home.root(), "before_restore.png", kClientWaitMs))
      << ServerTest::readFile(home.path("client.out")) << home.log();
  restore();
  ASSERT_FALSE(HasFatalFailure());
  ServerTest::writeFile(home.path("restored.flag"), "");
  const std::optional<int> exit = client.waitExit(kClientWaitMs);
  const std::string out = ServerTest::readFile(home.path("client.out"));
  keepShot(home.path("after_restore.png"), std::string("restore_mid_command_") + c.name + ".png");
  ASSERT_TRUE(exit) << out << home.log();
  EXPECT_EQ(*exit, 0) << out << home.log();
  EXPECT_TRUE(contains(out, "ui script: end of script")) << out;
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(home.path("BUGRPT"), ec) || std::filesystem::is_empty(home.path("BUGRPT"), ec))
      << "a crash report was written";
  if (!c.bookedToday.empty()) {
    EXPECT_EQ(bookedOnServer(), c.bookedToday);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RestoreMidCommand,
    ::testing::Values(
        // The approvals view refreshes before it opens, over the project
        // window it lists: the refresh meets the restore.
        MidCommand{"ApprovalsOpened", "Admin", "", kOpenRelocation, "action ViewApprovalsAction\n" + kNotice,
                   "action ViewApprovalsAction\nwait-for ApprovalsForm 30\nclose ApprovalsForm\n", ""},
        // Insert New Subtask on a task not held: its check-out meets the
        // restore, from inside the project window that goes with it.
        MidCommand{"SubtaskInserted", "Admin", "",
                   kOpenRelocation + "key ProjectForm.Grid Down\n",
                   "action InsertnewsubtaskA\n"
                   "answer not a checked out Yes\n" +
                       kNotice,
                   kOpenRelocation, ""},
        // A new subtask's dialog on a held task, OK: its save meets the
        // restore. The restored server still records the held task as
        // checked out, in the version taken: it stays held, unsent changes
        // and all, with nothing to tell beyond the notice.
        MidCommand{"SubtaskSaved", "Admin", "",
                   kOpenRelocation +
                       "key ProjectForm.Grid Down\n"
                       "action CheckoutA\n"
                       "expect CheckOutForm\n"
                       "click CheckOutForm.OkBtn\n",
                   "action InsertnewsubtaskA\n"
                   "expect TaskInformationForm\n"
                   "set TaskInformationForm.NameEdit Late\n"
                   "click TaskInformationForm.OKBtn\n" +
                       kNotice,
                   kOpenRelocation, ""},
        // A typed day left in its editor, Return after the restore: told
        // as not stored; the time sheet opened again books.
        MidCommand{"DayReturned", "tina", "t-secret", kTimesheet + editTodayLeftOpen("4"),
                   "key _TimesheetViewForm.InplaceEditor Return\n" + kNotice +
                       "answer was not stored OK\n",
                   kTimesheet + bookToday("2"), "120"},
        // The time sheet typed in before, Refresh All after the restore,
        // then opened again and typed in: the booking is stored.
        MidCommand{"TimesheetReopened", "tina", "t-secret", kTimesheet + bookToday("3"),
                   "action RefreshAction\n" + kNotice, kTimesheet + bookToday("2"), "120"},
        // A to-do's Properties open through the restore, notes typed, OK:
        // answered by the notice; the to-do list opens again.
        MidCommand{"TodoPropertiesOK", "toby", "o-secret",
                   kTodoList +
                       "action PropertiesAction\n"
                       "expect TodoElemPropForm\n"
                       "set TodoElemPropForm.NotesCtrl typed across the restore\n",
                   "click TodoElemPropForm.OKButton\n" + kNotice, kTodoList, ""},
        // A new report design's dialog open through the restore, OK: its
        // store meets the restore and is answered by the notice.
        MidCommand{"ReportDesignStored", "Admin", "", kNewReportDesign,
                   "click NewReportDesignForm.Button5\n" + kNotice, "", ""},
        // The time sheet's row of a to-do another account changed, chosen
        // after the restore: its change timer marks it read, which meets the
        // restore (the notice); the time sheet opened again books.
        MidCommand{"ChangeTimerMet", "tina", "t-secret", kTimesheet,
                   "click _TimesheetViewForm.TimesheetGrid day" + std::to_string(columnOfToday()) + "\n" + kNotice,
                   kTimesheet + bookToday("2"), "120"}),
    [](const ::testing::TestParamInfo<MidCommand>& info) { return std::string(info.param.name); });

}  // namespace restore_mid_command

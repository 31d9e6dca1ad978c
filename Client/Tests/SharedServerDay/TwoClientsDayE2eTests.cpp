// A team's day on a shared server through two real clients: Admin and mona,
// the project's manager, each on a data folder of their own, are logged in
// with their time sheets open when the server is stopped. A booking typed
// meanwhile is not lost in silence, and the status bar says off-line; once
// the server is back each books, refreshes and checks in. Admin renames
// the task and mona's Refresh Project (Ctrl+R) shows the new name; mona
// takes the task, and Admin's forced check-in (message 105 answered Yes)
// ends her hold. Pictures of each step are kept in the build folder.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "_datetime.h"
#include "_localefacts.h"

namespace ClientTest {
namespace {

using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

// Today's column in the time sheet's shown week.
int todaysColumn() {
  const std::int32_t today = GDateTime::now().dayNumber();
  const int firstDay = Vexil::Platforms::firstDayOfWeek();  // 0 Monday ... 6 Sunday
  const std::int32_t aMonday = GDateTime(2026, 12, 14).dayNumber();
  const int weekday = int(((today - aMonday) % 7 + 7) % 7);
  return (weekday - firstDay + 7) % 7;
}

std::string typeToday(const std::string& text) {
  const std::string day = "day" + std::to_string(todaysColumn());
  return "click _TimesheetViewForm.TimesheetGrid " + day + "\n"
         "key _TimesheetViewForm.TimesheetGrid " + text.substr(0, 1) + "\n"
         "set _TimesheetViewForm.InplaceEditor " + text + "\n"
         "key _TimesheetViewForm.InplaceEditor Return\n";
}

// One account's client, started with its whole script; the test tells it
// to go on by writing flag files into its folder.
class Member {
public:
  explicit Member(std::string login) : fLogin(std::move(login)) {}
  bool start(const std::string& script) { return startClient(fHome, fChild, script, fLogin); }
  std::string logIn(const std::string& password) const {
    return "expect LoginForm\n"
           "set LoginForm.UserCb " + fLogin + "\n"
           "set LoginForm.PaswordEdit " + password + "\n"
           "click LoginForm.BitBtn2\n"
           "answer no profile Yes\n"
           "wait-for MainForm 60\n";
  }
  std::string shot(const std::string& step) const { return "shot " + fLogin + "_" + step + ".png\n"; }
  // The step's picture is there; false at once when the client has ended.
  bool reached(const std::string& step) {
    const auto deadline = ServerTest::Clock::now() + std::chrono::milliseconds(kClientWaitMs);
    const std::string name = fLogin + "_" + step + ".png";
    while (!waitForFile(fHome.root(), name, 500))
      if (fChild.waitExit(0) || ServerTest::Clock::now() > deadline) return false;
    return true;
  }
  void tell(const std::string& flag) const { ServerTest::writeFile(fHome.path(flag), flag + "\n"); }
  std::optional<int> waitExit() { return fChild.waitExit(kClientWaitMs); }
  // The script's lines and the log's end.
  std::string output() const {
    const std::string log = fHome.log();
    return ServerTest::readFile(fHome.path(fLogin + ".out")) + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }
  std::string log() const { return fHome.log(); }
  void keepShots() const {
    for (const auto& entry : std::filesystem::directory_iterator(fHome.root()))
      if (entry.path().extension() == ".png") {
        std::error_code ignored;
        std::filesystem::copy_file(entry.path(),
                                   std::string(TOLM_TEST_OUTPUT_DIR) + "/shared_server_day_" +
                                       entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
      }
  }

private:
  std::string fLogin;
  ClientHome fHome;
  ServerTest::ChildProcess fChild;
};

TEST(SharedServerDay, TwoClientsThroughAServerRestartARenameAndAForcedCheckIn) {
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  ::setenv("TOLM_SERVER", ("127.0.0.1:" + std::to_string(folder.dataPort())).c_str(), 1);

  // Admin's set-up over the protocol: mona manages the project; both book
  // time on its one task, started today.
  Vexil::Testing::TempDir profiles("sharedday");
  ServerTest::ClientProcess reader;
  ASSERT_TRUE(reader.start(profiles.path("admin"), folder.dataPort(), "Admin", ""));
  const std::string adminId = answerField(reader.readLine().value_or(""), "account");
  ASSERT_FALSE(adminId.empty());
  ASSERT_EQ(reader.ask("fetch"), "OK first=1");
  const std::string mona = answerField(reader.ask("add-account mona m-secret"), "id");
  ASSERT_FALSE(mona.empty());
  ASSERT_EQ(reader.ask("set-account " + mona + " 1 1"), "OK");
  const std::string made = reader.ask("add-project OfficeMove Unpack");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(reader.ask("grant " + project + " " + mona + " 2"), "OK");
  for (const std::string& account : {adminId, mona}) {
    ASSERT_EQ(reader.ask("timesheet-user " + account), "OK");
    ASSERT_FALSE(answerField(reader.ask("add-todo " + task + " " + account), "todo").empty());
  }
  ASSERT_EQ(reader.ask("start-task " + task + " " + isoDay(GDateTime::now())), "OK");
  ASSERT_EQ(reader.ask("disconnect"), "OK");

  Member admin("Admin"), manager("mona");
  const std::string timesheet = "action TimesheetAction\nwait-for _TimesheetViewForm 30\n";
  const std::string openProject = "action ProjectOpenAction\n"
                                  "expect SelectProjectFrom\n"
                                  "select SelectProjectFrom.PageControl TabSheet2\n"
                                  "click SelectProjectFrom.ListView1 OfficeMove\n"
                                  "click SelectProjectFrom.OpenBtn\n"
                                  "wait-for ProjectForm 30\n"
                                  "key ProjectForm.Grid Down\n";
  // While the server is down a typed booking offers to work off-line, and
  // then says that the value was not stored; once the server is back, the
  // next one offers to connect and is stored.
  const auto throughTheRestart = [&](const Member& m, const std::string& down, const std::string& up) {
    return timesheet + m.shot("1_online") + "wait-file down.flag 120\n" + typeToday(down) +
           "expect WorkOfflineForm\n" + m.shot("2_work_offline_offered") +
           "click WorkOfflineForm.btnWorkOffline\n"
           "answer value you typed was not stored OK\n" +
           m.shot("3_offline") +
           "wait-file up.flag 120\n" + typeToday(up) +
           "expect NeedOnlineForm\n" + m.shot("4_connect_offered") +
           "click NeedOnlineForm.btnConnect\n" + m.shot("5_booked_online") +
           "action RefreshAction\n" + m.shot("6_refreshed");
  };
  // Admin renames the task while mona keeps the project open; mona's
  // Ctrl+R shows it. Then mona takes the task and Admin ends her hold.
  ASSERT_TRUE(admin.start(admin.logIn("") + throughTheRestart(admin, "2", "2:30") + openProject +
                          "wait-file open.flag 120\n"
                          "action CheckoutA\n"
                          "expect CheckOutForm\n"
                          "click CheckOutForm.OkBtn\n"
                          "action PropertiesA\n"
                          "expect TaskInformationForm\n"
                          "set TaskInformationForm.NameEdit Unpacked\n"
                          "click TaskInformationForm.OKBtn\n"
                          "action CheckinA\n"
                          "expect CheckInForm\n"
                          "click CheckInForm.OKBtn\n" +
                          admin.shot("7_renamed") +
                          "wait-file held.flag 120\n"
                          "key ProjectForm.Grid Ctrl+R\n" +
                          admin.shot("8_held_by_mona") +
                          "action CheckinA\n"
                          "answer chect it in forcedly Yes\n" +
                          admin.shot("9_forced_check_in") +
                          "close MainForm\n"));
  ASSERT_TRUE(manager.start(manager.logIn("m-secret") + throughTheRestart(manager, "3", "3:30") + openProject +
                            manager.shot("7_project_open") +
                            "wait-file renamed.flag 120\n"
                            "key ProjectForm.Grid Ctrl+R\n" +
                            manager.shot("8_rename_shown") +
                            "action CheckoutA\n"
                            "expect CheckOutForm\n"
                            "click CheckOutForm.OkBtn\n" +
                            manager.shot("9_holds_the_task") +
                            "wait-file forced.flag 120\n"
                            "key ProjectForm.Grid Ctrl+R\n" +
                            manager.shot("10_hold_ended") +
                            "close MainForm\n"));
  ASSERT_TRUE(admin.reached("1_online")) << admin.output();
  ASSERT_TRUE(manager.reached("1_online")) << manager.output();

  // The server stops while both are logged in.
  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0);
  admin.tell("down.flag");
  manager.tell("down.flag");
  ASSERT_TRUE(admin.reached("3_offline")) << admin.output();
  ASSERT_TRUE(manager.reached("3_offline")) << manager.output();

  ServerTest::ServerProcess restarted;
  ASSERT_TRUE(folder.start(restarted));
  ASSERT_TRUE(restarted.waitReady()) << restarted.stderrText();
  admin.tell("up.flag");
  manager.tell("up.flag");

  ASSERT_TRUE(manager.reached("7_project_open")) << manager.output();
  admin.tell("open.flag");
  ASSERT_TRUE(admin.reached("7_renamed")) << admin.output();
  manager.tell("renamed.flag");
  ASSERT_TRUE(manager.reached("9_holds_the_task")) << manager.output();
  admin.tell("held.flag");
  ASSERT_TRUE(admin.reached("9_forced_check_in")) << admin.output();
  const std::optional<int> adminEnd = admin.waitExit();
  admin.keepShots();
  ASSERT_EQ(adminEnd, 0) << admin.output();

  // With mona still logged in, the server has the task free under its new
  // name, and both bookings typed after the restart (2:30 and 3:30).
  ASSERT_EQ(reader.ask("online"), "OK");
  EXPECT_EQ(reader.ask("read " + task), "OK name=Unpacked holder=0");
  const std::string approvals = reader.ask("approvals");
  EXPECT_TRUE(contains(approvals, ":150") && contains(approvals, ":210")) << approvals;
  ASSERT_EQ(reader.ask("disconnect"), "OK");

  // mona's Ctrl+R shows the task no longer hers.
  manager.tell("forced.flag");
  const std::optional<int> managerEnd = manager.waitExit();
  manager.keepShots();
  ASSERT_EQ(managerEnd, 0) << manager.output();
  EXPECT_FALSE(contains(admin.log() + manager.log(), "Disconnected"));
  for (const Member* m : {&admin, &manager}) EXPECT_TRUE(contains(m->log(), "Working offline")) << m->output();

  reader.closeInput();
  EXPECT_EQ(reader.waitExit(), 0);
  ::unsetenv("TOLM_SERVER");
  restarted.signal(SIGTERM);
  restarted.waitExit();
}

}  // namespace
}  // namespace ClientTest

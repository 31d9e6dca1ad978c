// A team's week through the real client against one shared server: each
// member runs the client on a data folder of their own under a UI script;
// Admin sets the team up through Admin's own windows (a timesheet user, a
// project with a started task assigned to that user). Reading files and
// printouts back, and typing a time into a day of the timesheet.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "_datetime.h"

namespace TeamWeek {

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The PDF's text, blanks folded; empty without poppler's pdftotext.
inline std::string pdfText(const std::string& path) {
  std::string out;
  if (FILE* pipe = ::popen(("pdftotext -raw '" + path + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::string folded;
  for (char c : out) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) folded += c;
    else if (!folded.empty() && folded.back() != ' ') folded += ' ';
  }
  return folded;
}

// The first day of the week holding `day` when weeks start on `firstDay`
// (0 Monday ... 6 Sunday); day 0 is a Monday.
inline std::int32_t weekStartOf(std::int32_t day, int firstDay) {
  const int weekday = int(((day % 7) + 7) % 7);
  return day - (weekday - firstDay + 7) % 7;
}

using ClientTest::isoDay;

// A client on its own data folder, pointed at the shared server; `locale`
// (LC_ALL) when given.
class Member {
public:
  Member(const std::string& name, std::uint16_t port, const std::string& keptPrefix)
      : fName(name), fPort(port), fKeptPrefix(keptPrefix) {}
  UiScriptTest::Finished run(const std::string& script, const std::string& step,
                             const std::string& locale = std::string()) const {
    const std::string scriptName = fName + "_" + step + ".txt";
    ServerTest::writeFile(fHome.path(scriptName), script);
    std::vector<std::string> env = fHome.environment(scriptName);
    env.push_back("TOLM_SERVER=127.0.0.1:" + std::to_string(fPort));
    if (!locale.empty()) {
      std::erase_if(env, [](const std::string& e) { return e.rfind("LC_", 0) == 0 || e.rfind("LANG", 0) == 0; });
      env.push_back("LC_ALL=" + locale);
    }
    return UiScriptTest::runProgram({TOLMCLNT_PATH}, env, fHome.root(), fHome.root(), ClientTest::kClientWaitMs);
  }
  // The log-in lines: the first one makes the profile from the server.
  std::string logIn(const std::string& password, bool first) const {
    return "expect LoginForm\n"
           "set LoginForm.UserCb " + fName + "\n"
           "set LoginForm.PaswordEdit " + password + "\n"
           "click LoginForm.BitBtn2\n" +
           (first ? "answer no profile Yes\n" : "") + "wait-for MainForm 60\n";
  }
  // Copies a file of the run into the build folder, kept for looking at.
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(fHome.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/" + fKeptPrefix + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::string path(const std::string& name) const { return fHome.path(name); }
  std::string log() const { return fHome.log(); }

private:
  ClientTest::ClientHome fHome;
  std::string fName;
  std::uint16_t fPort;
  std::string fKeptPrefix;
};

// A run that ended and exited 0; else its error output and the log.
inline ::testing::AssertionResult ranCleanly(const UiScriptTest::Finished& finished, const Member& member) {
  if (!finished.exitCode) return ::testing::AssertionFailure() << "no exit: " << finished.err;
  if (*finished.exitCode != 0)
    return ::testing::AssertionFailure() << "exit " << *finished.exitCode << ": " << finished.err << member.log();
  return ::testing::AssertionSuccess();
}

// A protocol-level client of Admin's on its own profile folder, logged in,
// with what the server has fetched: it reads what the server keeps while
// Admin's own client is closed (one account logs in from one client at a
// time).
inline ::testing::AssertionResult startAdminReader(ServerTest::ClientProcess& reader, const std::string& profile,
                                                   std::uint16_t port) {
  if (!reader.start(profile, port, "Admin", "")) return ::testing::AssertionFailure() << "not started";
  const std::string logIn = reader.readLine().value_or("");
  if (logIn.rfind("OK account=", 0) != 0) return ::testing::AssertionFailure() << "log-in: " << logIn;
  const std::string fetched = reader.ask("fetch");
  if (fetched != "OK first=1") return ::testing::AssertionFailure() << "fetch: " << fetched;
  return ::testing::AssertionSuccess();
}

// Typing a time into a day of the shown week; a day after today asks first.
inline std::string typeDay(int day, const std::string& text, bool future) {
  return "click _TimesheetViewForm.TimesheetGrid day" + std::to_string(day) + "\n"
         "key _TimesheetViewForm.TimesheetGrid " + text.substr(0, 1) + "\n"
         "set _TimesheetViewForm.InplaceEditor " + text + "\n"
         "key _TimesheetViewForm.InplaceEditor Return\n" +
         (future ? "answer fufure Yes\n" : "");
}

// Admin's set-up through Admin's own windows, from the log-in on: the
// account dialog adds the member with a password as a timesheet user; a new
// project (the project's first and last day given) gets two tasks, goes to
// the server, and Unpack (planned from `plannedFrom` to `plannedTo`) is
// started on `startedOn` and given to the member with 16 h through the
// assignments dialog; the whole project is checked in. Pictures of each
// step are named in setUpShots.
struct TeamSetUp {
  std::string member, password, realName, project;
  Vexil::DateTime::GDateTime projectFrom, projectTo, plannedFrom, plannedTo, startedOn;
};

inline const std::vector<std::string>& setUpShots() {
  static const std::vector<std::string> shots{
      "setup_user.png",   "setup_accounts.png", "setup_project_info.png", "setup_task.png",   "setup_project.png",
      "setup_started.png", "setup_assign.png",  "setup_assignments.png",  "setup_checkin.png", "setup_done.png"};
  return shots;
}

inline std::string teamSetUpScript(const TeamSetUp& t) {
  return "action UserAccountsAction\n"
         "wait-for UserAccountsForm 30\n"
         "click UserAccountsForm.AddUser\n"
         "expect NewUserAddForm\n"
         "set NewUserAddForm.NameEdit " + t.member + "\n"
         "set NewUserAddForm.PaswordEdit " + t.password + "\n"
         "set NewUserAddForm.AgainEdit " + t.password + "\n"
         "select NewUserAddForm.PageControl1 DetailsTabSheet\n"
         "set NewUserAddForm.RealNameEdit " + t.realName + "\n"
         "select NewUserAddForm.PageControl1 RightsTabSheet\n"
         "check NewUserAddForm.TodoChB 0\n"
         "check NewUserAddForm.TimesheetUserCHB 1\n"
         "shot setup_user.png\n"
         "click NewUserAddForm.OkBtn\n"
         "expect UserAccountsForm\n"
         "shot setup_accounts.png\n"
         "close UserAccountsForm\n"
         "action ProjectNewAction\n"
         "expect ProjectInfoForm\n"
         "set ProjectInfoForm.NameEdit " + t.project + "\n"
         "set ProjectInfoForm.FinishDateDTP " + isoDay(t.projectTo) + "\n"
         "set ProjectInfoForm.StartDateDTP " + isoDay(t.projectFrom) + "\n"
         "shot setup_project_info.png\n"
         "click ProjectInfoForm.OKBtn\n"
         "wait-for ProjectForm 30\n"
         // Crate under the project's row, then Unpack before it.
         "action InsertnewsubtaskA\n"
         "expect TaskInformationForm\n"
         "set TaskInformationForm.NameEdit Crate\n"
         "click TaskInformationForm.OKBtn\n"
         "action InsertnewtaskA\n"
         "expect TaskInformationForm\n"
         "set TaskInformationForm.NameEdit Unpack\n"
         "set TaskInformationForm.StartDateDTP " + isoDay(t.plannedFrom) + "\n"
         "set TaskInformationForm.FinishDateDTP " + isoDay(t.plannedTo) + "\n"
         "shot setup_task.png\n"
         "click TaskInformationForm.OKBtn\n"
         "action ProjectAddToServerAction\n"
         "expect AddProjectToOrgStructForm\n"
         "click AddProjectToOrgStructForm.AddBtn\n"
         "shot setup_project.png\n"
         // Planning, Not Started, In Progress: the start asks for its day.
         "action ProgStateUpAction\n"
         "action ProgStateUpAction\n"
         "expect TaskActualDateForm\n"
         "set TaskActualDateForm.DatePicker " + isoDay(t.startedOn) + "\n"
         "shot setup_started.png\n"
         "click TaskActualDateForm.OKBtn\n"
         "action AsignmentAction1\n"
         "expect AssignmentsForm\n"
         "click AssignmentsForm.AddUserBtn\n"
         "expect AddUserToDoTaskForm\n"
         "set AddUserToDoTaskForm.EfortEdit 16h\n"
         // The users list shows the log-in and the name apart.
         "select AddUserToDoTaskForm.ManagerCB " + t.member + "\t" + t.realName + "\n"
         "shot setup_assign.png\n"
         "click AddUserToDoTaskForm.SelectButton\n"
         "expect AssignmentsForm\n"
         "shot setup_assignments.png\n"
         "click AssignmentsForm.CancelBtn\n"
         // The whole project checked in from its own row.
         "key ProjectForm.Grid Up\n"
         "action CheckinA\n"
         "expect CheckInForm\n"
         "check CheckInForm.RecursiveChB 1\n"
         "shot setup_checkin.png\n"
         "click CheckInForm.OKBtn\n"
         "shot setup_done.png\n"
         "close ProjectForm\n";
}

}  // namespace TeamWeek

// A member and a manager on one server, each in a client process of their
// own: the member's timesheet bookings reach the manager's approval list,
// also a booking on a day before the task's actual start.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"
#include "TimesheetCsvExport.h"

using ServerTest::answerField;

namespace {

class TeamWeekServer : public ClientsOnServer {
protected:
  TeamWeekServer() : ClientsOnServer("teamweek") {}

  // Admin's project "Office Move" with the task "Unpack", in progress since
  // Monday 7 December 2026 and assigned to tina; the to-do's id.
  std::string assignTina(ClientProcess& admin) {
    EXPECT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
    EXPECT_EQ(admin.ask("fetch"), "OK first=1");
    EXPECT_EQ(admin.ask("add-account tina t-secret").rfind("OK id=", 0), 0u);
    const std::string added = admin.ask("add-project Office-Move Unpack");
    task = answerField(added, "task");
    EXPECT_FALSE(task.empty()) << added;
    EXPECT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
    const std::string todo = answerField(admin.ask("add-todo " + task + " login:tina"), "todo");
    EXPECT_FALSE(todo.empty() || todo == "0");
    return todo;
  }

  // tina's client, with the database fetched; Admin has never been named
  // in it.
  void startTina() {
    ASSERT_FALSE(answerField(start(tina, "tina", "tina", "t-secret"), "account").empty());
    EXPECT_EQ(tina.ask("fetch"), "OK first=1");
  }

  ClientProcess admin, tina;
  std::string task;
};

// The manager's project as another client of the manager finds it on the
// server (another data folder): with its tasks, so its window and reports
// list them.
TEST_F(TeamWeekServer, AProjectMadeOnOneClientShowsItsTasksOnAnother) {
  EXPECT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string project = answerField(admin.ask("add-project Office-Move Unpack Crate"), "project");
  ASSERT_FALSE(project.empty());
  EXPECT_EQ(admin.ask("disconnect"), "OK");
  ClientProcess desk;
  EXPECT_EQ(start(desk, "desk", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(desk.ask("fetch"), "OK first=1");
  EXPECT_EQ(desk.ask("show " + project), "OK name=Office-Move separator=. access=[ Admin:2] filed=1 tasks=2");
  quit(desk);
  quit(admin);
}

TEST_F(TeamWeekServer, AMembersBookingsReachTheManagersApprovalList) {
  const std::string todo = assignTina(admin);
  ASSERT_FALSE(HasFailure());
  startTina();
  ASSERT_FALSE(HasFailure());

  // Tuesday, then Wednesday: 4 h and 6:30.
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-08 240"), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":240]");
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-09 390"), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":630]");
  quit(tina);
  quit(admin);
}

// A to-do an older client marked as listed without putting it into the
// manager's list (it had never loaded the manager's account): the member's
// next booking, from a client that meets the manager's account afresh,
// puts it there.
TEST_F(TeamWeekServer, AMembersNextBookingRelistsAToDoTheManagersListLacks) {
  const std::string todo = assignTina(admin);
  ASSERT_FALSE(HasFailure());
  startTina();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-08 240"), "OK");
  quit(tina);
  EXPECT_EQ(admin.ask("unlist " + todo), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[]");

  ClientProcess later;
  ASSERT_FALSE(answerField(start(later, "tina-later", "tina", "t-secret"), "account").empty());
  EXPECT_EQ(later.ask("fetch"), "OK first=1");
  EXPECT_EQ(later.ask("book " + todo + " 2026-12-09 60"), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":300]");
  EXPECT_EQ(later.ask("book " + todo + " 2026-12-10 60"), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":360]");
  quit(later);
  quit(admin);
}

TEST_F(TeamWeekServer, ABookingBeforeTheActualStartIsKeptAndMovesTheStart) {
  const std::string todo = assignTina(admin);
  ASSERT_FALSE(HasFailure());
  startTina();
  ASSERT_FALSE(HasFailure());

  // Sunday before the Monday start: the booking moves the actual start,
  // which is all a booking changes on a task its member does not write.
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-06 120"), "OK");
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":120]");
  EXPECT_EQ(admin.ask("actual-start " + task), "OK start=2026-12-06");
  // Anything more on the task stays its writers', and the refusal reaches
  // the member as the server's reason, not as a general error.
  EXPECT_EQ(tina.ask("checkout " + task),
            "ERR The server refused the change: TaskTreeNode: task write: no write right on the task.");
  quit(tina);
  quit(admin);
}

// A payroll import matches the ID column: the manager, whose client made the
// task, and the member, whose client fetched it, export the same ID for it,
// the server's.
TEST_F(TeamWeekServer, EveryMembersExportGivesATaskTheSameId) {
  const std::string todo = assignTina(admin);
  ASSERT_FALSE(HasFailure());
  const std::string own = answerField(admin.ask("add-todo " + task + " login:Admin"), "todo");
  ASSERT_FALSE(own.empty() || own == "0");
  startTina();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-08 240"), "OK");
  EXPECT_EQ(admin.ask("book " + own + " 2026-12-08 60"), "OK");
  const std::string id = AppLogic::encodeShortId(std::uint32_t(std::stoul(task, nullptr, 16)));
  EXPECT_EQ(tina.ask("export-ids 2026-12-08"), "OK ids=[ " + id + "]");
  EXPECT_EQ(admin.ask("export-ids 2026-12-08"), "OK ids=[ " + id + "]");
  quit(tina);
  quit(admin);
}

// The server is stopped and started again while both are logged in: the
// member's next booking and the manager's next look reconnect, and nothing
// typed is dropped in silence.
TEST_F(TeamWeekServer, AServerRestartLeavesBothClientsWorking) {
  const std::string todo = assignTina(admin);
  ASSERT_FALSE(HasFailure());
  startTina();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-08 60"), "OK");

  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0);
  // While it is down, a booking is refused with the off-line notice.
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-09 120"), "OFFLINE msg=55");
  ServerTest::ServerProcess restarted;
  ASSERT_TRUE(folder.start(restarted));
  ASSERT_TRUE(restarted.waitReady()) << restarted.stderrText();
  EXPECT_EQ(tina.ask("online"), "OK");
  EXPECT_EQ(tina.ask("book " + todo + " 2026-12-09 120"), "OK");
  // The manager never went off-line: his next request reconnects.
  EXPECT_EQ(admin.ask("approvals"), "OK todos=[ " + todo + ":180]");
  EXPECT_EQ(tina.ask("fetch"), "OK first=0");
  quit(tina);
  quit(admin);
  restarted.signal(SIGTERM);
  restarted.waitExit();
  server.start(folder.arguments());  // TearDown stops the fixture's server
  server.waitReady();
}

}  // namespace

// Hours count as approved only once an approver (a writer of the task)
// approved them. A member's put of her own to-do's timesheet leaves every
// day it changes pending and never changes an approved day, whatever she
// sends: an approved day raised (in its timesheet, or in the records of
// her record table that hold a day of several kinds) or cleared, a day
// written that was never booked, a timesheet of an account with no entry
// on the project. Each is refused with its reason and changes nothing the
// server stores; a member's booking through the client's own commands
// stays admitted, pending.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "../Support/TrustFixture.h"

namespace {

struct HostileBooking {
  const char* name;
  const char* login;
  const char* todo;  // "mem" or "eve": whose to-do
  const char* command;
  const char* day;
  const char* minutes;  // none for clear-day
  const char* reason;
};

void PrintTo(const HostileBooking& c, std::ostream* os) { *os << c.name; }

class ApprovedDay : public TrustFixture {
protected:
  ApprovedDay() : TrustFixture("timesheet") {}

  // mem's 2026-12-08, of two kinds (its values in her record table), is
  // approved by mgr, who writes Out; eve, who has no entry on P, has a
  // to-do on Out with no timesheet yet.
  void SetUp() override {
    TrustFixture::SetUp();
    if (HasFatalFailure()) return;
    must(*admin, "start-task " + out + " 2026-12-07");
    eveTodo = must(*admin, "add-todo " + out + " " + ids["eve"], "todo");
    travel = must(*admin, "add-kind Travel", "kind");
    must(as("mem"), "fetch");
    must(as("mem"), "book " + memTodo + " 2026-12-08 60");
    must(as("mem"), "book " + memTodo + " 2026-12-08 30 " + travel);
    must(as("mgr"), "approve-day " + memTodo + " 2026-12-08");
    // Listed still, with no time waiting.
    EXPECT_EQ(as("mgr").ask("approvals"), "OK todos=[ " + memTodo + ":0]");
  }
  // What the server holds of the two accounts' to-dos: their approved and
  // booked minutes, their timesheets' days, and mem's days that read
  // approved with their minutes.
  std::string bookings() {
    std::string text;
    for (const char* login : {"mem", "eve"})
      text += admin->ask("figures " + ids[login]) + " " + admin->ask("days " + ids[login]) + "\n";
    return text + admin->ask("approved " + memTodo);
  }

  std::string eveTodo, travel;
};

class OwnTimesheet : public ApprovedDay, public ::testing::WithParamInterface<HostileBooking> {};

TEST_P(OwnTimesheet, ABookingThatSkipsApprovalIsRefused) {
  const HostileBooking& c = GetParam();
  const std::string before = bookings();
  const std::string todo = std::string(c.todo) == "eve" ? eveTodo : memTodo;
  const std::string target = c.minutes ? todo : part(todo, "timesheet");
  std::string line = std::string(c.command) + " " + target + " " + c.day;
  if (c.minutes) line += std::string(" ") + c.minutes;
  as(c.login).ask("fetch");
  refused(c.login, line, c.reason);
  EXPECT_EQ(bookings(), before);
  // No time waits for approval.
  EXPECT_EQ(as("mgr").ask("approvals"), "OK todos=[ " + memTodo + ":0]");
  // Her own booking of another day, of both kinds, through the client's
  // command is admitted, and waits for the approver.
  must(as("mem"), "fetch");
  must(as("mem"), "book " + memTodo + " 2026-12-11 30");
  must(as("mem"), "book " + memTodo + " 2026-12-11 15 " + travel);
  EXPECT_EQ(as("mgr").ask("approvals"), "OK todos=[ " + memTodo + ":45]");
  victimsStillWork();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OwnTimesheet,
    ::testing::Values(
        HostileBooking{"AnApprovedDayRaised", "mem", "mem", "set-day", "2026-12-08", "600",
                       "TaskTimesheet: an approved day changes only by an approver"},
        HostileBooking{"AnApprovedDayRaisedAsABooking", "mem", "mem", "book", "2026-12-08", "600",
                       "SyncBlob: an approved day changes only by an approver"},
        HostileBooking{"AnApprovedDayRaisedInItsRecords", "mem", "mem", "set-record", "2026-12-08", "600",
                       "SyncBlob: an approved day changes only by an approver"},
        HostileBooking{"AnApprovedDayCleared", "mem", "mem", "clear-day", "2026-12-08", nullptr,
                       "TaskTimesheet: an approved day changes only by an approver"},
        HostileBooking{"ADayNeverBookedWrittenAsApproved", "mem", "mem", "set-day", "2026-12-09", "480",
                       "TaskTimesheet: a day changed by a member waits for approval"},
        HostileBooking{"ANewTimesheetOfAnAccountWithNoEntry", "eve", "eve", "set-day", "2026-12-10", "900",
                       "TaskTimesheet: a day changed by a member waits for approval"}),
    [](const ::testing::TestParamInfo<HostileBooking>& info) { return std::string(info.param.name); });

// A kind the administrator has just made is unused: it may still be
// removed or retyped. A member's first booking of it marks it used, so that
// her values keep their meaning, and is admitted, waiting for approval. A
// put of hers that changes anything else of a kind, marks one used without
// booking it (also beside a booking of another kind), or takes the mark
// away is refused and changes nothing. Her booking from a copy made before
// another's booking marked it is admitted.
TEST_F(ApprovedDay, AMembersFirstBookingOfAKindMarksItUsedAndNothingElse) {
  const std::string meals = must(*admin, "add-kind Meals", "kind");
  EXPECT_EQ(admin->ask("kind " + meals), "OK kind=Meals:0:0:0:1");
  must(as("mem"), "fetch");
  must(as("mgr"), "fetch");
  must(as("mgr"), "book " + mgrTodo + " 2026-12-11 25 " + meals);
  EXPECT_EQ(admin->ask("kind " + meals), "OK kind=Meals:0:0:1:1");
  // Her copy still has it unused: her booking runs again from a refresh.
  must(as("mem"), "book " + memTodo + " 2026-12-11 20 " + meals);
  EXPECT_EQ(admin->ask("kind " + meals), "OK kind=Meals:0:0:1:1");
  EXPECT_EQ(as("mgr").ask("approvals"), "OK todos=[ " + memTodo + ":20 " + mgrTodo + ":25]");

  const std::string snacks = must(*admin, "add-kind Snacks", "kind");
  must(as("mem"), "fetch");
  const std::string before = bookings();
  const std::string booking = " " + memTodo + " 2026-12-12 10";
  for (const std::string& line :
       {"edit-kind " + snacks + " name Lunch" + booking, "edit-kind " + snacks + " type 1" + booking,
        "edit-kind " + snacks + " decimals 2" + booking, "edit-kind " + snacks + " total 0" + booking,
        "edit-kind " + snacks + " used 1", "edit-kind " + snacks + " used 1" + booking + " 1",
        "edit-kind " + meals + " used 0" + booking}) {
    refused("mem", line, "TimesheetValueDescr: only an administrator");
    EXPECT_EQ(admin->ask("kind " + snacks), "OK kind=Snacks:0:0:0:1") << line;
    EXPECT_EQ(admin->ask("kind " + meals), "OK kind=Meals:0:0:1:1") << line;
  }
  EXPECT_EQ(bookings(), before);
  // Her first booking of a kind on a day that holds another kind's value:
  // the day's values go to her records, and the kind is marked all the same.
  must(as("mem"), "book " + memTodo + " 2026-12-14 30 1");
  must(as("mem"), "book " + memTodo + " 2026-12-14 15 " + snacks);
  EXPECT_EQ(admin->ask("kind " + snacks), "OK kind=Snacks:0:0:1:1");
  victimsStillWork();
}

// Steps around the approval of her days: the pending mark of a day moved
// where the views no longer find it (off the day's start, or out of
// order), so that the day reads approved, or a list left out of order (an
// approver's client refuses to approve from it); the to-do's timesheet
// dropped with its approved day, or taken by a new to-do of a task she
// writes (whose days she approves);
// the records of an approved day raised once its to-do left her list.
// Each is refused and changes nothing stored.
struct HostileStep {
  const char* name;
  // With {todo} (mem's to-do on Out), {sheet} (its timesheet), {in}.
  const char* before;  // her steps first, each admitted ("" for none)
  const char* line;
  const char* reason;
};

void PrintTo(const HostileStep& c, std::ostream* os) { *os << c.name; }

class AroundApproval : public ApprovedDay, public ::testing::WithParamInterface<HostileStep> {
protected:
  std::string fill(std::string text) {
    const std::map<std::string, std::string> values = {
        {"{todo}", memTodo}, {"{sheet}", part(memTodo, "timesheet")}, {"{in}", in}};
    for (const auto& [name, value] : values)
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
  }
};

TEST_P(AroundApproval, IsRefused) {
  const HostileStep& c = GetParam();
  must(as("mem"), "fetch");
  if (*c.before) {
    std::istringstream lines(fill(c.before));
    for (std::string line; std::getline(lines, line, ';');) must(as("mem"), line);
  }
  const std::string before = bookings();
  const std::string approved = admin->ask("approved " + memTodo);
  EXPECT_EQ(approved, "OK days=2026-12-08=90");
  refused("mem", fill(c.line), c.reason);
  EXPECT_EQ(bookings(), before);
  EXPECT_EQ(admin->ask("approved " + memTodo), approved);
  victimsStillWork();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AroundApproval,
    ::testing::Values(
        HostileStep{"APendingDayMovedOffItsStart", "book {todo} 2026-12-11 30", "set-pending {todo} 2026-12-11+1",
                    "TodoElem: only an approver moves booked time"},
        HostileStep{"PendingDaysOutOfOrder", "book {todo} 2026-12-10 30;book {todo} 2026-12-11 30",
                    "set-pending {todo} 2026-12-11,2026-12-10", "TodoElem: only an approver moves booked time"},
        HostileStep{"PendingDaysLeftOutOfOrder", "book {todo} 2026-12-10 30;book {todo} 2026-12-11 30",
                    "set-pending {todo} 2026-12-10,2026-12-11,2026-12-05",
                    "TodoElem: its pending days are whole days, in order"},
        HostileStep{"TheTimesheetDropped", "", "detach {todo} {sheet}",
                    "TodoElem: an approved day changes only by an approver"},
        HostileStep{"TheTimesheetTakenByANewToDoOfHerTask", "", "share-timesheet {in} {todo}",
                    "TodoElem: its timesheet is another's"},
        HostileStep{"ItsRecordsRaisedOnceItLeftHerList", "unlist-own {todo}", "set-record {todo} 2026-12-08 600",
                    "SyncBlob: an approved day changes only by an approver"}),
    [](const ::testing::TestParamInfo<HostileStep>& info) { return std::string(info.param.name); });

}  // namespace

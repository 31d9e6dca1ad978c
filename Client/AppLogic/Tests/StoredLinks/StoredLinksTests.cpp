// A put is judged by what the server stores before it: the holder of an
// access list, the task an extra, a to-do list or a to-do belongs to, a
// to-do's timesheet; a changed link is a move judged by both ends; and no
// write lock is granted without a right to change what it covers. Each
// hostile put of an ordinary account is refused with the rule's reason and
// leaves what the server stores as it was; beside it, the same change made
// the legitimate way is admitted.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

class StoredLinks : public TrustFixture {
protected:
  StoredLinks() : TrustFixture("links") {}

  // The project's access list as the server has it, as raw-entries takes
  // it: "login:Admin:2,login:mgr:2,...".
  std::string entriesOf(const std::string& id) {
    const std::string shown = must(*admin, "show " + id);
    const std::smatch found = [&] {
      std::smatch m;
      std::regex_search(shown, m, std::regex("access=\\[([^\\]]*)\\]"));
      return m;
    }();
    std::string entries;
    std::istringstream words(found[1].str());
    for (std::string entry; words >> entry;) entries += (entries.empty() ? "login:" : ",login:") + entry;
    return entries;
  }
  // A stored object the put aims at, besides the fixture's.
  std::string storedWith(std::initializer_list<std::string> more) {
    std::string text = stored();
    for (const std::string& id : more) text += admin->ask("show " + id) + "\n";
    return text;
  }
};

// A project's list is not edited through a task's extra that points at it:
// the list is judged by the holder that stores it, and the extra keeps its
// own list.
TEST_F(StoredLinks, AProjectsListIsNotEditedThroughATasksExtra) {
  const std::string projectList = part(project, "list");
  const std::string swap = "swap-ref " + part(in, "extra") + " " + part(in, "list") + " " + projectList;
  const std::string before = storedWith({part(in, "extra")});
  // She raises herself to 2, or removes the manager: a task's manager
  // changes only the entries of 3.
  for (const std::string& entries : {std::string("login:mem:2"), std::string("login:Admin:2,login:mem:3")})
    refused("mem", "together " + swap + " ; raw-entries " + projectList + " " + entries,
            "AccessRightList: a task's manager changes only the project entries of 3");
  refused("mem", swap, "TaskTreeNodeExtra: its access list is another holder's");
  EXPECT_EQ(storedWith({part(in, "extra")}), before);
  // Admitted: the project's manager edits its list.
  must(as("mgr"), "grant " + project + " " + ids["eve"] + " 1");
  EXPECT_NE(must(*admin, "show " + project).find("eve:1"), std::string::npos);
  victimsStillWork();
}

// A new project takes a new list, or one whose stored holder's list the
// sender may edit (and then by that holder's rule): neither a member who
// may lock that project's records nor an account that may not gets in.
TEST_F(StoredLinks, ANewProjectDoesNotTakeAnotherProjectsList) {
  must(*admin, "set-account " + ids["mem"] + " 0 1");
  must(*admin, "set-account " + ids["pm"] + " 1 1");
  const std::string before = stored();
  refused("mem", "project-on-list " + part(project, "list"),
          "AccessRightList: a task's manager changes only the project entries of 3");
  refused("pm", "project-on-list " + part(other, "list"), "AccessRightList: no write right on the list's holder");
  EXPECT_EQ(stored(), before);
  // Admitted: a project of her own, with a list of its own.
  const std::string own = must(as("pm"), "add-project Own Task", "project");
  EXPECT_NE(must(*admin, "show " + own).find("pm:2"), std::string::npos);
  victimsStillWork();
}

// A list naming an account twice is refused, whoever may edit it.
TEST_F(StoredLinks, AnAccountNamedTwiceInAListIsRefused) {
  const std::string entries = entriesOf(project);
  ASSERT_NE(entries.find("login:mem:3"), std::string::npos) << entries;
  const std::string before = stored();
  // Her entry of 3 kept last, an entry of 2 before it.
  const std::string twice = std::regex_replace(entries, std::regex("login:mem:3"), "login:mem:2,login:mem:3");
  refused("mem", "raw-entries " + part(project, "list") + " " + twice, "AccessRightList: an account named twice");
  refused("mgr", "raw-entries " + part(project, "list") + " " + entries + ",login:eve:1,login:eve:2",
          "AccessRightList: an account named twice");
  EXPECT_EQ(stored(), before);
  // Admitted: a task's manager makes eve a manager of her task too, which
  // raises eve's entry on the project to 3.
  must(as("mem"), "checkout " + in);
  must(as("mem"), "set-managers " + in + " " + ids["mem"] + " " + ids["eve"]);
  must(as("mem"), "checkin " + in);
  EXPECT_NE(must(*admin, "show " + project).find("eve:3"), std::string::npos);
  victimsStillWork();
}

// An extra, a to-do list or a to-do stays with its task: each is judged by
// the task it is stored with, a move by both ends, and no client command
// moves an extra or a to-do list.
TEST_F(StoredLinks, ExtrasListsAndToDosStayWithTheirTasks) {
  const std::string unit = must(*admin, "add-org-unit Unit");
  const std::string saved = must(*admin, "save-template " + top + " " + answerField(unit, "taskTemplates"), "template");
  must(*admin, "checkin " + saved);
  const std::string outTodos = part(out, "todos");
  const std::string inTodos = part(in, "todos");
  const std::string before = storedWith({outTodos, inTodos, part(out, "extra"), part(in, "extra")});
  // pm may not even lock the to-do list of a task she has no right on.
  refused("pm", "swap-ref " + outTodos + " " + out + " " + saved,
          "TaskTodoList: task write: no write right on the task");
  // mem may lock it (she writes In); Out's records are judged by Out.
  refused("mem", "swap-ref " + outTodos + " " + out + " " + in, "TaskTodoList: task write: no write right on the task");
  refused("mem", "swap-ref " + part(out, "extra") + " " + out + " " + in,
          "TaskTreeNodeExtra: task write: no write right on the task");
  // Those of her own task go nowhere either.
  refused("mem", "swap-ref " + inTodos + " " + in + " " + out, "TaskTodoList: moved to another task");
  refused("mem", "swap-ref " + part(in, "extra") + " " + in + " " + out, "TaskTreeNodeExtra: moved to another task");
  // Her to-do, off Out's list onto In's: both ends are judged.
  refused("mem", "swap-ref " + memTodo + " " + outTodos + " " + inTodos,
          "TodoElem: moved from a task without write right");
  EXPECT_EQ(storedWith({outTodos, inTodos, part(out, "extra"), part(in, "extra")}), before);
  // Admitted: mem books on her own to-do of Out, the manager moves Out.
  must(*admin, "start-task " + out + " 2026-12-07");
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  must(as("mgr"), "move-task " + out + " up");
  victimsStillWork();
}

// Booked time moves into the to-date effort by an approver only.
TEST_F(StoredLinks, AMemberDoesNotApproveHerOwnTime) {
  must(*admin, "start-task " + out + " 2026-12-07");
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  must(as("mem"), "book " + memTodo + " 2026-12-09 30");
  must(as("mgr"), "approve-day " + memTodo + " 2026-12-09");
  const std::string before = stored();
  refused("mem", "approve-day " + memTodo + " 2026-12-08", "TodoElem: only an approver moves booked time");
  // On the day the manager approved: booked and approved in one put.
  refused("mem", "together book " + memTodo + " 2026-12-09 120 ; approve-day " + memTodo + " 2026-12-09",
          "TodoElem: only an approver moves booked time");
  EXPECT_EQ(stored(), before);
  // Admitted: she books, the manager approves.
  must(as("mem"), "book " + memTodo + " 2026-12-10 45");
  must(as("mgr"), "approve-day " + memTodo + " 2026-12-08");
  EXPECT_NE(must(*admin, "show " + memTodo).find("todate=90 booked=45"), std::string::npos)
      << admin->ask("show " + memTodo);
  victimsStillWork();
}

// A member's own to-do lets her change a task's totals by exactly what
// her to-do changes, nothing riding along.
TEST_F(StoredLinks, TotalsChangeOnlyWithTheToDoThatMovesThem) {
  const std::string outTodos = part(out, "todos");
  const std::string before = storedWith({outTodos, part(top, "todos")});
  refused("mem", "together touch " + memTodo + " ; add-planned " + outTodos + " 6000000",
          "TaskTodoList: task write: no write right on the task");
  refused("mem", "together set-estimate " + memTodo + " 2 ; add-planned " + outTodos + " 60",
          "TaskTodoList: task write: no write right on the task");
  EXPECT_EQ(storedWith({outTodos, part(top, "todos")}), before);
  // Admitted: her estimate, with the totals of Out and of Top it moves.
  must(as("mem"), "set-estimate " + memTodo + " 2");
  EXPECT_EQ(must(*admin, "show " + memTodo).rfind("OK estimate=2 ", 0), 0u);
  victimsStillWork();
}

// A to-do's timesheet is the one stored with it: another's is not reached
// through one's own to-do.
TEST_F(StoredLinks, AnotherAccountsTimesheetIsNotReachedThroughOnesOwnToDo) {
  must(*admin, "start-task " + out + " 2026-12-07");
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  must(as("mgr"), "book " + mgrTodo + " 2026-12-08 480");
  const std::string mine = part(memTodo, "timesheet");
  const std::string his = part(mgrTodo, "timesheet");
  const std::string before = stored();
  // His day cleared: his timesheet is judged by his to-do, not hers.
  refused("mem", "together swap-ref " + memTodo + " " + mine + " " + his + " ; clear-day " + his + " 2026-12-08",
          "TaskTimesheet: not the account's own to-do and no write right on its task");
  refused("mem", "clear-day " + his + " 2026-12-08", "TaskTimesheet");
  // Her to-do taking his timesheet alone.
  refused("mem", "swap-ref " + memTodo + " " + mine + " " + his, "TodoElem: its timesheet is another's");
  EXPECT_EQ(stored(), before);
  // Admitted: her own timesheet.
  must(as("mem"), "book " + memTodo + " 2026-12-08 -60");
  victimsStillWork();
}

// Another account's to-do list changes only by the to-dos the sender
// adds or takes away with a task it writes.
TEST_F(StoredLinks, AnotherAccountsToDoListIsNotShortenedByTheWay) {
  const std::string mgrIn = must(*admin, "add-todo " + in + " " + ids["mgr"], "todo");
  const std::string list = part(ids["mgr"], "todolist");
  const std::string before = storedWith({mgrIn});
  refused("mem", "together touch " + mgrIn + " ; detach " + list + " " + mgrTodo,
          "AccountTodoList: another account's to-do of a task the sender does not write");
  EXPECT_EQ(storedWith({mgrIn}), before);
  // Admitted: the task's writer removes his to-do of her task.
  must(as("mem"), "delete-todo " + mgrIn);
  EXPECT_EQ(must(*admin, "todos " + ids["mgr"]), "OK todos=[ " + mgrTodo + ":" + out + ":0]");
  victimsStillWork();
}

// A write lock needs a right to change what it covers: eve's locks and the
// group list of her put are refused with the reason, the connection goes
// on, and the manager's change that follows is not held up.
TEST_F(StoredLinks, NoWriteLockWithoutARight) {
  const std::string group = part(project, "group");
  const std::string before = stored();
  for (const std::string& kind : {"group " + group, "object " + project, "fetch " + project, "put " + group}) {
    SCOPED_TRACE(kind);
    const std::string answer = must(as("eve"), "try-lock " + kind);
    EXPECT_EQ(answer.rfind("OK status=FFFD reason=", 0), 0u) << answer;
    EXPECT_NE(answer.find("no write right"), std::string::npos) << answer;
  }
  must(as("eve"), "fetch");
  // Admitted: the manager's locks, and his change. An object is locked
  // from a copy its connection was sent: he reads the project first.
  must(as("mgr"), "read " + project);
  for (const std::string& kind : {"group " + group, "object " + project, "fetch " + project, "put " + group})
    EXPECT_EQ(must(as("mgr"), "try-lock " + kind), "OK status=0") << kind;
  EXPECT_EQ(stored(), before);
  must(as("mgr"), "set-option " + project + " :");
  victimsStillWork();
}

}  // namespace

// Hand-written puts of ordinary accounts (no right, a task writer, a
// manager, one who may manage projects but has no right here) at what
// another account or project owns: tasks moved between projects, records
// deleted, another's documents, to-dos, timesheets, approvals, access lists
// and accounts written, rights raised, a hold let go or taken over, template
// folders made to loop. Each is refused with its rule's reason and leaves
// what the server stores as it was; the owners still work.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

struct Attempt {
  const char* login;
  std::string line;
  const char* reason;  // a part of the refusal's text
};

class HostilePuts : public TrustFixture {
protected:
  HostilePuts() : TrustFixture("hostile") {}

  // R: a project nobody but the administrator has a right on, with its
  // document and the administrator's booked to-do; the fixture's to-dos
  // booked.
  void SetUp() override {
    TrustFixture::SetUp();
    if (HasFatalFailure()) return;
    const std::string added = must(*admin, "add-project R R1");
    r = answerField(added, "project");
    r1 = answerField(added, "task");
    secret = must(*admin, "add-document " + r1 + " Secret", "document");
    must(*admin, "start-task " + r1 + " 2026-12-07");
    must(*admin, "start-task " + out + " 2026-12-07");
    adminTodo = must(*admin, "add-todo " + r1 + " login:Admin", "todo");
    must(*admin, "book " + adminTodo + " 2026-12-08 60");
    must(as("mem"), "book " + memTodo + " 2026-12-08 60");
    must(as("mgr"), "book " + mgrTodo + " 2026-12-08 480");
    // Q's one task: the first of its root's sub-tasks.
    const std::string subtasks = must(*admin, "subtasks " + part(other, "root"));
    const std::size_t from = subtasks.find("[ ") + 2;
    q1 = subtasks.substr(from, subtasks.find_first_of(" ]", from) - from);
  }
  // What the server holds of the fixture's objects, of R's and of the
  // records the attempts aim at.
  std::string storedAll(const std::vector<std::string>& more = {}) {
    std::string text = stored();
    std::vector<std::string> aimed = {r, r1, q1, secret, adminTodo, part(secret, "content"), part(adminTodo, "timesheet"),
                                      part(memTodo, "timesheet"), part(mgrTodo, "timesheet"), part(out, "todos"),
                                      part(in, "todos"), part(r1, "todos"), part(project, "folder")};
    aimed.insert(aimed.end(), more.begin(), more.end());
    for (const std::string& id : aimed) text += admin->ask("refs " + id) + " " + admin->ask("show " + id) + "\n";
    return text;
  }
  // Each attempt from a fresh view of the server, refused with its reason.
  void allRefused(const std::vector<Attempt>& attempts) {
    std::size_t refusals = 0;
    for (const Attempt& attempt : attempts) {
      as(attempt.login).ask("fetch");
      const std::string answer = as(attempt.login).ask(attempt.line);
      const bool asExpected = answer.rfind(kRefused, 0) == 0 && answer.find(attempt.reason) != std::string::npos;
      refusals += asExpected;
      EXPECT_TRUE(asExpected) << attempt.login << ": " << attempt.line << " -> " << answer << "\nexpected: " << attempt.reason;
    }
    std::printf("hostile puts %zu, refused with their reason %zu\n", attempts.size(), refusals);
  }

  std::string r, r1, q1, secret, adminTodo;
};

// Tasks move only between tasks the sender writes; another's records are
// neither deleted nor written, whether the sender manages the project, writes
// one of its tasks or has no right at all.
TEST_F(HostilePuts, AnotherOwnersRecordsAreNotMovedDeletedOrWritten) {
  const std::string before = storedAll();
  const std::string folder = part(project, "folder");
  allRefused({
      // Moves between projects, and a task listed by a second parent.
      {"mem", "move-under " + in + " " + q1, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "move-under " + out + " " + r1, "TaskTreeNode: task write: no write right on the task"},
      {"mem", "adopt " + q1 + " " + in, "TaskTreeNode: a sub-task whose parent is another task"},
      // Deletions: a to-do out of its task's list, a project out of its
      // folder, a task, a document, a to-do row, a project.
      {"mem", "detach " + part(out, "todos") + " " + mgrTodo, "TaskTodoList: task write: no write right on the task"},
      {"mgr", "detach " + part(r1, "todos") + " " + adminTodo, "TaskTodoList: task write: no write right on the task"},
      {"mgr", "detach " + folder + " " + r, "ProjectFolder: remove project: only an administrator"},
      {"mgr", "remove-task " + r1, "task write: no write right on the task"},
      {"mem", "remove-task " + out, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "remove-document " + secret, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "delete-todo " + adminTodo, "TaskTreeNode: task write: no write right on the task"},
      {"mem", "delete-todo " + mgrTodo, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "remove-project " + r, "task write: no write right on the task"},
      // Another project's document and its content.
      {"mem", "revise-document " + secret + " Hacked", "TaskDocument: task write: no write right on the task"},
      {"mgr", "revise-document " + secret + " Hacked", "TaskDocument: task write: no write right on the task"},
      {"mem", "touch " + part(secret, "content"), "MutableSyncBlob: task write: no write right on the task"},
      // Another's to-dos, timesheets and approvals; a task's totals.
      {"mem", "set-estimate " + mgrTodo + " 5", "TodoElem: to-do: no write right on its task"},
      {"eve", "set-estimate " + memTodo + " 5", "TodoElem: to-do: no write right on its task"},
      {"mem", "swap-ref " + memTodo + " " + ids["mem"] + " " + ids["mgr"], "TodoElem: its account, assigner and kind never change"},
      {"mem", "book " + mgrTodo + " 2026-12-09 60", "TodoElem: to-do: no write right on its task"},
      {"mgr", "book " + adminTodo + " 2026-12-09 60", "TodoElem: to-do: no write right on its task"},
      {"eve", "clear-day " + part(memTodo, "timesheet") + " 2026-12-08", "TaskTimesheet: not the account's own to-do"},
      {"mgr", "clear-day " + part(adminTodo, "timesheet") + " 2026-12-08", "TaskTimesheet: not the account's own to-do"},
      {"mem", "approve-day " + mgrTodo + " 2026-12-08", "TodoElem: to-do: no write right on its task"},
      {"mgr", "approve-day " + adminTodo + " 2026-12-08", "TaskTodoList: task write: no write right on the task"},
      {"mem", "list-approval " + ids["mem"] + " " + adminTodo, "TodoElem: to-do: no write right on its task"},
      {"eve", "list-approval " + ids["eve"] + " " + memTodo, "TodoElem: to-do: no write right on its task"},
      {"mem", "add-planned " + part(r1, "todos") + " 60", "TaskTodoList: task write: no write right on the task"},
      // Another account's to-do list.
      {"mem", "detach " + part(ids["mgr"], "todolist") + " " + mgrTodo,
       "AccountTodoList: another account's to-do of a task the sender does not write"},
      // Access lists of tasks and projects the sender does not write.
      {"mem", "grant " + out + " " + ids["mem"] + " 2", "Account: another account's rights: no right on the list"},
      {"eve", "grant " + project + " " + ids["eve"] + " 2", "ProjectOptions: project write: no write right on the project"},
      {"pm", "grant " + r + " " + ids["pm"] + " 2", "ProjectOptions: project write: no write right on the project"},
      {"mgr", "grant " + r + " " + ids["mgr"] + " 2", "ProjectOptions: project write: no write right on the project"},
      // Another project's records named by one's own project.
      {"mgr", "swap-ref " + project + " " + part(project, "calendar") + " " + part(r, "calendar"),
       "Project: its calendar is another's"},
      {"mgr", "swap-ref " + project + " " + part(project, "log") + " " + part(r, "log"), "Project: its log is another's"},
      {"mem", "file-project " + r + " " + folder, "Project: project write: no write right on the project"},
      // A group locked by a put of its group object alone.
      {"eve", "touch " + part(r, "group"), "no write right on anything the group holds"},
  });
  EXPECT_EQ(storedAll(), before);
  // Admitted: each one's own change.
  must(as("mem"), "book " + memTodo + " 2026-12-09 60");
  must(as("mgr"), "set-estimate " + mgrTodo + " 2");
  victimsStillWork();
}

// No ordinary account raises its own rights or changes another account.
TEST_F(HostilePuts, NoAccountRaisesItsRightsOrChangesAnother) {
  const std::string before = storedAll();
  allRefused({
      {"eve", "set-account " + ids["eve"] + " 1 1", "Account: an account changes only its password, name and e-mail"},
      {"mem", "set-account " + ids["mem"] + " 1 1", "Account: an account changes only its password, name and e-mail"},
      {"pm", "set-account " + ids["pm"] + " 1 1", "Account: an account changes only its password, name and e-mail"},
      {"mgr", "set-account " + ids["mem"] + " 1 1", "Account: only an administrator changes another account"},
      {"eve", "join-group " + ids["eve"] + " Administrators", "AccountGroup: only an administrator"},
      {"mem", "set-password " + ids["mgr"] + " x", "Account: only an administrator changes another account"},
      {"mem", "rename-account " + ids["mgr"] + " X", "Account: only an administrator changes another account"},
      {"pm", "timesheet-user " + ids["mem"], "Account: no write right on another account's record"},
      {"eve", "add-notification " + ids["mem"], "AccountNotifications: another account's records"},
      {"eve", "touch " + must(as("eve"), "find Accounts", "ids"), "Accounts: only an administrator"},
  });
  EXPECT_EQ(storedAll(), before);
  // Admitted: her own password.
  must(as("eve"), "password pw-eve-2");
  quit(*clients["eve"]);
  clients["eve"] = open("eve", "eve", "pw-eve-2");
  victimsStillWork();
}

// A hold is let go only by its holder (or an administrator's forced
// check-in), never taken over, and never taken without a right to write.
TEST_F(HostilePuts, AHoldIsLetGoOnlyByItsHolder) {
  const std::string doc = must(as("mem"), "add-document " + in + " Mine", "document");
  must(as("mem"), "checkout " + in);
  const std::string before = storedAll({in, doc});
  EXPECT_EQ(admin->ask("read " + in).find("holder=0"), std::string::npos);
  allRefused({
      {"mgr", "release " + in, "the object is checked out by another account"},
      {"eve", "release " + in, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "hold-as " + in + " " + ids["mgr"], "the object is checked out by another account"},
      {"eve", "checkout " + out, "TaskTreeNode: task write: no write right on the task"},
      {"mem", "checkout " + out, "TaskTreeNode: task write: no write right on the task"},
      {"pm", "checkout " + out, "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "checkout " + r1, "TaskTreeNode: task write: no write right on the task"},
      {"mem", "hold-as " + out + " " + ids["mem"], "TaskTreeNode: task write: no write right on the task"},
      {"mgr", "hold-as " + secret + " " + ids["mgr"], "TaskDocument: task write: no write right on the task"},
      {"mgr", "force-checkin " + in, "the object is checked out by another account"},
      {"mem", "hold-as " + doc + " " + ids["mgr"], "TaskDocument: checked out in another account's name"},
  });
  EXPECT_EQ(storedAll({in, doc}), before);
  // Admitted: the holder lets it go; then the manager takes it.
  must(as("mem"), "checkin " + in);
  EXPECT_NE(admin->ask("read " + in).find("holder=0"), std::string::npos);
  must(as("mgr"), "checkout " + in);
  must(as("mgr"), "checkin " + in);
  victimsStillWork();
}

// Template folders are a manager's, but their sub-folders make a tree: no
// folder lists itself, a folder twice or one of its ancestors (a walk over
// the folders, the server's or a client's, would never end). Afterwards a
// template is still saved into another unit's folder, and the server still
// answers and stops.
TEST_F(HostilePuts, NoFolderListsItselfTwiceOrItsAncestor) {
  must(*admin, "set-account " + ids["pm"] + " 1 1");
  const std::string a = answerField(must(*admin, "add-org-unit A"), "taskTemplates");
  const std::string b = answerField(must(*admin, "add-org-unit B"), "taskTemplates");
  const std::string c = answerField(must(*admin, "add-org-unit C"), "taskTemplates");
  const auto folders = [&] { return admin->ask("refs " + a) + admin->ask("refs " + b) + admin->ask("refs " + c); };
  const std::string before = storedAll() + folders();
  allRefused({
      {"pm", "add-entry " + a + " 1 " + a, "SyncObjectFolder: a folder among its own sub-folders"},
      {"pm", "together add-entry " + a + " 1 " + b + " ; add-entry " + a + " 1 " + b,
       "SyncObjectFolder: a sub-folder listed twice"},
      {"pm", "together add-entry " + a + " 1 " + b + " ; add-entry " + b + " 1 " + a,
       "SyncObjectFolder: a folder among its own sub-folders"},
      {"mgr", "together add-entry " + a + " 1 " + b + " ; add-entry " + b + " 1 " + c + " ; add-entry " + c + " 1 " + a,
       "SyncObjectFolder: a folder among its own sub-folders"},
      // Listed by a second folder: two ways down to one folder.
      {"pm", "add-entry " + a + " 1 " + b, "SyncObjectFolder: a sub-folder whose parent is another folder"},
  });
  EXPECT_EQ(storedAll() + folders(), before);
  // Admitted: a manager saves a task as a template into a unit's folder.
  must(as("mgr"), "save-template " + top + " " + c);
  victimsStillWork();
}

// A task lists each of its sub-tasks once: a sub-task listed twice, at
// every level of a deep tree, would make every walk down the tree (a
// client's outline, plan or report) take twice as long per level.
TEST_F(HostilePuts, ATaskListsEachSubTaskOnce) {
  const std::string sub = must(as("mem"), "add-task " + in + " InSub", "task");
  const std::string before = storedAll({sub});
  allRefused({
      {"mem", "adopt " + in + " " + sub, "TaskTreeNode: a sub-task listed twice"},
      {"mgr", "adopt " + in + " " + sub, "TaskTreeNode: a sub-task listed twice"},
  });
  EXPECT_EQ(storedAll({sub}), before);
  // Admitted: a second sub-task.
  must(as("mem"), "add-task " + in + " InSub2");
  EXPECT_NE(admin->ask("show " + in).find("subtasks=2"), std::string::npos);
  victimsStillWork();
}

}  // namespace

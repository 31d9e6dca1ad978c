// Every link a put changes is judged against the stored one: a record
// stays with the one holder that has it (a document's content and extra, a
// project's calendar, attributes and log, an account's timesheet), the
// task tree's two sides agree and a move in it is judged by both ends, a
// link's later end as its earlier one; and a document's writer checks in
// its new revision. Each hostile put is refused with its rule's reason and
// leaves what the server stores as it was; the legitimate form is admitted
// and the administrator's client opens the project afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

class RecordLinks : public TrustFixture {
protected:
  RecordLinks() : TrustFixture("records") {}

  // What the server stores of the objects named, besides the fixture's.
  std::string storedWith(const std::vector<std::string>& parts) {
    std::string text = stored();
    for (const std::string& id : parts) text += admin->ask("parts " + id) + "\n";
    return text;
  }
  // The administrator's client, opened afresh, reads the projects whole.
  void administratorOpens(const std::vector<std::string>& projects) {
    victimsStillWork();
    for (const std::string& id : projects) {
      must(*admin, "refresh-project " + id);
      must(*admin, "show " + id);
    }
  }
};

TEST_F(RecordLinks, NoRecordIsTakenOverThroughALink) {
  // R: a project mem has no right on, with its document Secret.
  const std::string added = must(*admin, "add-project R R1");
  const std::string r = answerField(added, "project");
  const std::string secret = must(*admin, "add-document " + answerField(added, "task") + " Secret", "document");
  const std::string mine = must(as("mem"), "add-document " + in + " Mine", "document");
  // eve, with no right anywhere, has a to-do and a booking of her own.
  must(*admin, "start-task " + out + " 2026-12-07");
  const std::string eveTodo = must(*admin, "add-todo " + out + " " + ids["eve"], "todo");
  must(as("eve"), "book " + eveTodo + " 2026-12-08 30");
  must(as("mgr"), "book " + mgrTodo + " 2026-12-08 480");
  const std::string eveList = part(ids["eve"], "todolist");
  const struct {
    const char* login;
    std::string line;
    const char* reason;
  } takeovers[] = {
      {"mem", "swap-ref " + mine + " " + part(mine, "content") + " " + part(secret, "content"),
       "TaskDocument: its content is another's"},
      {"mem", "swap-ref " + mine + " " + part(mine, "extra") + " " + part(secret, "extra"),
       "TaskDocument: its extra is another's"},
      {"mem", "swap-ref " + other + " " + part(other, "calendar") + " " + part(project, "calendar"),
       "Project: its calendar is another's"},
      {"mem", "swap-ref " + other + " " + part(other, "attributes") + " " + part(r, "attributes"),
       "Project: its attributes is another's"},
      {"mem", "swap-ref " + other + " " + part(other, "log") + " " + part(r, "log"), "Project: its log is another's"},
      {"eve", "swap-ref " + eveList + " " + part(ids["eve"], "timesheet") + " " + part(ids["mgr"], "timesheet"),
       "AccountTodoList: its timesheet is another's"},
  };
  const std::vector<std::string> aimed = {mine, secret, r, other, ids["eve"], ids["mgr"]};
  const std::string before = storedWith(aimed);
  for (const auto& takeover : takeovers) {
    SCOPED_TRACE(takeover.line);
    refused(takeover.login, takeover.line, takeover.reason);
  }
  EXPECT_EQ(storedWith(aimed), before);
  // Admitted: her own document's new content, a document copied with its
  // own content, her own booking.
  EXPECT_EQ(must(as("mem"), "revise-document " + mine + " Mine-2"), "OK revisions=1");
  must(as("mem"), "copy-task " + mine + " " + in);
  must(as("eve"), "book " + eveTodo + " 2026-12-09 30");
  EXPECT_NE(part(mine, "content"), part(secret, "content"));
  administratorOpens({project, other, r});
}

// The task tree's two sides agree: a task lists as sub-tasks only tasks
// whose parent it is, and a task that changes its parent is moved by a
// writer of both parents. No put makes a cycle.
TEST_F(RecordLinks, TheTaskTreesTwoSidesAgree) {
  const std::string inSub = must(*admin, "add-task " + in + " InSub", "task");
  const std::vector<std::string> aimed = {inSub};
  const std::string before = storedWith(aimed) + admin->ask("show " + inSub);
  // Top, In's own parent, among In's sub-tasks; the manager's task Out.
  refused("mem", "adopt " + in + " " + top, "TaskTreeNode: a sub-task whose parent is another task");
  refused("mem", "adopt " + in + " " + out, "TaskTreeNode: a sub-task whose parent is another task");
  // Her sub-task under Out, which she does not write.
  refused("mem", "swap-ref " + inSub + " " + in + " " + out, "TaskTreeNode: moved to a task without write right");
  // Both sides at once: still not a task of hers.
  refused("mem", "together swap-ref " + inSub + " " + in + " " + out + " ; adopt " + out + " " + inSub,
          "TaskTreeNode");
  EXPECT_EQ(storedWith(aimed) + admin->ask("show " + inSub), before);
  // Admitted: her sub-tasks added, ordered and removed; the manager's move.
  const std::string second = must(as("mem"), "add-task " + in + " Second", "task");
  must(as("mem"), "move-task " + second + " up");
  must(as("mem"), "remove-task " + inSub);
  must(as("mgr"), "move-task " + out + " up");
  EXPECT_NE(must(*admin, "show " + in).find("subtasks=1 "), std::string::npos);
  administratorOpens({project});
}

// A link's later end is judged as its earlier one: moved only between
// tasks the sender writes.
TEST_F(RecordLinks, ALinksLaterEndIsJudgedAsItsEarlierOne) {
  const std::string inSub = must(*admin, "add-task " + in + " InSub", "task");
  const std::string link = must(*admin, "add-link " + in + " " + inSub, "link");
  const std::string before = stored() + admin->ask("show " + inSub);
  refused("mem", "swap-ref " + link + " " + inSub + " " + out,
          "TaskLink: its later end moved to a task without write right");
  refused("mem", "swap-ref " + link + " " + in + " " + out, "TaskLink: moved to a task without write right");
  EXPECT_EQ(stored() + admin->ask("show " + inSub), before);
  // Admitted: a link between her own tasks, and its removal.
  const std::string second = must(as("mem"), "add-task " + in + " Second", "task");
  must(as("mem"), "add-link " + inSub + " " + second);
  must(as("mem"), "remove-link " + second);
  administratorOpens({project});
}

// A document's content is judged with its document: its writers check in
// a new revision, a member without a right does not.
TEST_F(RecordLinks, ADocumentsWritersCheckInItsNewRevision) {
  const std::string onOut = must(*admin, "add-document " + out + " Plan", "document");
  const std::string onIn = must(as("mem"), "add-document " + in + " Notes", "document");
  EXPECT_EQ(must(as("mgr"), "revise-document " + onOut + " Plan-2"), "OK revisions=1");
  EXPECT_EQ(must(as("mgr"), "revise-document " + onIn + " Notes-2"), "OK revisions=1");
  EXPECT_EQ(must(as("mem"), "revise-document " + onIn + " Notes-3"), "OK revisions=2");
  EXPECT_EQ(part(onIn, "revisions"), "2");
  const std::string before = storedWith({onOut});
  const std::string answer = as("mem").ask("revise-document " + onOut + " Mine");
  EXPECT_EQ(answer.rfind("ERR", 0), 0u) << answer;
  EXPECT_EQ(storedWith({onOut}), before);
  administratorOpens({project});
}

}  // namespace

// Every stored record has one holder, and no put of an ordinary account
// makes a second one: a field or a list entry names only what its class may
// hold, and never a record another object holds, whatever rule the holder's
// field follows (a to-do's timesheet is its to-do's, not an account's); a
// check-out is taken in the sender's own name only. Each hostile put is
// refused with its rule's reason and leaves what the server stores as it
// was; the legitimate form beside it is admitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

// One reference of an object as "refs" answers it.
struct Ref {
  std::string id;  // "0" for none
  std::string className;
};

class RecordOwners : public TrustFixture {
protected:
  RecordOwners() : TrustFixture("owners") {}

  // R: a project nobody but the administrator has a right on, with its
  // document Secret and the administrator's own to-do, booked.
  void addProjectR() {
    const std::string added = must(*admin, "add-project R R1");
    r = answerField(added, "project");
    r1 = answerField(added, "task");
    secret = must(*admin, "add-document " + r1 + " Secret", "document");
    must(*admin, "start-task " + r1 + " 2026-12-07");
    must(*admin, "start-task " + out + " 2026-12-07");
    adminTodo = must(*admin, "add-todo " + r1 + " login:Admin", "todo");
    must(*admin, "book " + adminTodo + " 2026-12-08 60");
  }
  // What the object names, as the client sees it; its class into `className`.
  std::vector<Ref> refs(ClientProcess& client, const std::string& id, std::string* className = nullptr) {
    const std::string answer = client.ask("refs " + id);
    if (className) *className = answerField(answer, "class");
    std::vector<Ref> found;
    if (answer.rfind("OK", 0) != 0) return found;
    std::istringstream list(answerField(answer, "ids"));
    for (std::string item; std::getline(list, item, ',');) {
      const std::size_t colon = item.find(':');
      found.push_back({item.substr(0, colon), colon == std::string::npos ? "" : item.substr(colon + 1)});
    }
    return found;
  }
  // What the server holds of the objects, their references and, where
  // "show" reads them, their contents.
  std::string storedOf(const std::vector<std::string>& objects) {
    std::string text;
    for (const std::string& id : objects) text += admin->ask("refs " + id) + " " + admin->ask("show " + id) + "\n";
    return text;
  }

  std::string r, r1, secret, adminTodo;
};

// A booking record is its to-do's: an account's to-do list that names
// another's to-do timesheet as its own booking blob is refused, and so is
// the write that would follow; a direct write stays refused. One's own
// list lists one's own to-dos only.
TEST_F(RecordOwners, AnotherAccountsTimesheetIsNotTakenThroughAnAccountsList) {
  must(*admin, "start-task " + out + " 2026-12-07");
  const std::string eveTodo = must(*admin, "add-todo " + out + " " + ids["eve"], "todo");
  must(as("eve"), "book " + eveTodo + " 2026-12-08 30");
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  must(as("mgr"), "book " + mgrTodo + " 2026-12-08 480");
  const std::string memSheet = part(memTodo, "timesheet"), mgrSheet = part(mgrTodo, "timesheet");
  const std::vector<std::string> aimed = {memTodo, mgrTodo, memSheet, mgrSheet};
  const std::string before = stored() + storedOf(aimed);
  const struct {
    const char* login;
    std::string line;
  } takeovers[] = {
      {"eve", "swap-ref " + part(ids["eve"], "todolist") + " " + part(ids["eve"], "timesheet") + " " + memSheet},
      {"mem", "swap-ref " + part(ids["mem"], "todolist") + " " + part(ids["mem"], "timesheet") + " " + mgrSheet},
      {"eve", "repoint " + part(ids["eve"], "todolist") + " " + part(ids["eve"], "timesheet") + " " + mgrSheet},
  };
  for (const auto& takeover : takeovers) {
    SCOPED_TRACE(takeover.line);
    refused(takeover.login, takeover.line, "AccountTodoList: its timesheet names no SyncBlob");
  }
  // Nor is another's to-do taken into one's own list.
  refused("eve", "repoint " + part(ids["eve"], "todolist") + " " + eveTodo + " " + mgrTodo,
          "AccountTodoList: a to-do of another account in one's own list");
  refused("eve", "clear-day " + memSheet + " 2026-12-08", "TaskTimesheet");
  refused("mem", "clear-day " + mgrSheet + " 2026-12-08", "TaskTimesheet");
  EXPECT_EQ(stored() + storedOf(aimed), before);
  // Admitted: her own booking, his own.
  must(as("eve"), "book " + eveTodo + " 2026-12-09 30");
  must(as("mem"), "book " + memTodo + " 2026-12-09 60");
  victimsStillWork();
}

// A list lists only what its kind may list, and never a record another
// object holds: another project's document content is no template
// assignment and no change-log chunk, and another log's entry is not taken
// into one's own log.
TEST_F(RecordOwners, AListTakesNoRecordOfAnotherHolder) {
  addProjectR();
  const std::string content = part(secret, "content");
  const std::string todos = part(in, "todos");
  const std::string log = part(project, "log"), rLog = part(r, "log");
  // Her own new, empty template assignment list: admitted.
  const std::string list = must(as("mem"), "new-template-list " + todos, "list");
  ASSERT_NE(list, "0");
  const std::vector<Ref> rEntries = refs(*admin, rLog);
  std::string rEntry;
  for (const Ref& ref : rEntries)
    if (ref.className == "SyncLogElem") rEntry = ref.id;
  const std::vector<std::string> aimed = {secret, content, r, rLog, todos, list, log};
  const std::string before = stored() + storedOf(aimed);
  refused("mem", "add-entry " + list + " 0 " + content, "TemplateAssignmentList: its entries lists no TemplateAssignment");
  refused("mgr", "add-entry " + log + " 0 " + content, "SyncRawLog: its chunks lists no SyncLogBlob");
  refused("mgr", "add-entry " + log + " 1 " + content, "SyncRawLog: its entries lists no SyncLogElem");
  if (!rEntry.empty())
    refused("mgr", "add-entry " + log + " 1 " + rEntry, "SyncRawLog: its entries lists another's record");
  else
    ADD_FAILURE() << "R's log has no entry: " << admin->ask("refs " + rLog);
  EXPECT_EQ(stored() + storedOf(aimed), before);
  // Admitted: the manager's change, logged in his project's log.
  must(as("mgr"), "set-option " + project + " :");
  victimsStillWork();
}

// A check-out is taken in the sender's own name only: not in another
// account's, not in a project's. Only the holder, or an administrator's
// forced check-in, lets a hold go.
TEST_F(RecordOwners, ACheckOutIsTakenOnlyInTheSendersOwnName) {
  const std::string inSub = must(*admin, "add-task " + in + " InSub", "task");
  const auto holds = [&] { return admin->ask("read " + in) + " " + admin->ask("read " + inSub) + " " + admin->ask("read " + out); };
  const std::string before = stored() + storedOf({inSub}) + holds();
  EXPECT_NE(admin->ask("read " + in).find("holder=0"), std::string::npos);
  refused("mem", "hold-as " + in + " " + ids["mgr"], "TaskTreeNode: checked out in another account's name");
  refused("mem", "hold-as " + inSub + " " + project, "TaskTreeNode: checked out in another account's name");
  refused("mgr", "hold-as " + out + " " + ids["mem"], "TaskTreeNode: checked out in another account's name");
  EXPECT_EQ(stored() + storedOf({inSub}) + holds(), before);
  // Admitted: her own check-out; while she holds it, the manager does not
  // take it over; the administrator's forced check-in lets it go.
  must(as("mem"), "fetch");
  must(as("mem"), "checkout " + in);
  const std::string held = admin->ask("read " + in);
  EXPECT_EQ(held.find("holder=0"), std::string::npos) << held;
  as("mgr").ask("checkout " + in);
  EXPECT_EQ(admin->ask("read " + in), held);
  must(*admin, "force-checkin " + in);
  EXPECT_NE(admin->ask("read " + in).find("holder=0"), std::string::npos);
  must(as("mgr"), "checkout " + in);
  must(as("mgr"), "checkin " + in);
  victimsStillWork();
}

// Random re-pointings, fields and list entries alike, of the objects each
// kind of account works on and of one object of every class met: a
// manager, a task writer, an account with no right and one that may manage
// projects without a right on any, each re-pointing a reference at a
// record of project R or of the administrator's to-do on it (one of the
// same class as it names now where there is one). Whatever is admitted,
// nothing of R or of that to-do changes, and none of those records is
// written by the sender afterwards.
TEST_F(RecordOwners, RandomRePointingsChangeNothingAnotherAccountOwns) {
  addProjectR();
  const std::string eveTodo = must(*admin, "add-todo " + out + " " + ids["eve"], "todo");
  must(as("eve"), "book " + eveTodo + " 2026-12-08 30");
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  const std::string doc = must(as("mem"), "add-document " + in + " Mine", "document");
  // R, its task and document and what they hold; the administrator's to-do
  // on R and its booking records.
  std::set<std::string> guarded;
  std::map<std::string, std::string> classOf;
  const std::vector<std::string> records = {r, r1, secret, adminTodo, part(r, "options"), part(r, "log"), part(r, "calendar"),
                                    part(r, "attributes"), part(r, "list"), part(r1, "extra"), part(r1, "todos"),
                                    part(r1, "assignments"), part(secret, "content"), part(secret, "extra"),
                                    part(adminTodo, "timesheet"), part(adminTodo, "register")};
  for (const std::string& id : records)
    if (id != "0") guarded.insert(id);
  for (const std::string& id : guarded) {
    const std::string answer = admin->ask("refs " + id);
    classOf[id] = answerField(answer, "class");
  }
  // Each sender's own objects; then one object of every class reached from
  // the fixture's projects, accounts, document and to-do (R's left out).
  const std::map<std::string, std::vector<std::string>> own = {
      {"mgr", {project, part(project, "options"), part(project, "log"), part(project, "calendar"),
               part(project, "attributes"), out, part(out, "extra"), part(out, "todos"), part(out, "assignments"),
               mgrTodo, part(mgrTodo, "timesheet"), ids["mgr"], part(ids["mgr"], "todolist")}},
      {"mem", {in, part(in, "extra"), part(in, "todos"), part(in, "assignments"), doc, part(doc, "content"),
               part(doc, "extra"), memTodo, part(memTodo, "timesheet"), part(memTodo, "register"), ids["mem"],
               part(ids["mem"], "todolist"), other, part(other, "log")}},
      {"eve", {eveTodo, part(eveTodo, "timesheet"), ids["eve"], part(ids["eve"], "todolist"), part(ids["eve"], "notes")}},
      {"pm", {ids["pm"], part(ids["pm"], "todolist"), part(ids["pm"], "notes")}},
  };
  std::set<std::string> seen;
  std::vector<std::string> everyClass;
  std::vector<std::string> walk = {project, other, top, std::string("login:Admin"), doc, memTodo};
  for (std::size_t i = 0; i < walk.size() && walk.size() < 400; ++i)
    for (const Ref& ref : refs(*admin, walk[i]))
      if (ref.id != "0" && !guarded.count(ref.id) && seen.insert(ref.id).second) {
        walk.push_back(ref.id);
        if (std::none_of(everyClass.begin(), everyClass.end(), [&](const std::string& id) { return classOf[id] == ref.className; })) {
          classOf[ref.id] = ref.className;
          everyClass.push_back(ref.id);
        }
      }
  const std::vector<std::string> targets(guarded.begin(), guarded.end());
  const std::string before = storedOf(targets);
  std::mt19937 random(20261215);
  std::size_t puts = 0, refusals = 0, writes = 0, writesAdmitted = 0;
  std::set<std::string> classes;
  for (const auto& [login, objects] : own) {
    std::vector<std::string> mine = objects;
    mine.insert(mine.end(), everyClass.begin(), everyClass.end());
    for (const std::string& object : mine) {
      if (object == "0") continue;
      std::string className;
      const std::vector<Ref> slots = refs(as(login.c_str()), object, &className);
      for (std::size_t slot = 1; slot < slots.size(); ++slot) {  // the group first: the put's locks judge it
        // A guarded record of the class the slot names now, else any.
        std::vector<std::string> alike;
        for (const std::string& id : targets)
          if (classOf[id] == slots[slot].className) alike.push_back(id);
        const std::vector<std::string>& pool = alike.empty() || random() % 2 ? targets : alike;
        const std::string target = pool[random() % pool.size()];
        if (target == slots[slot].id) continue;
        classes.insert(className);
        const std::string answer =
            as(login.c_str()).ask("repoint " + object + " #" + std::to_string(slot) + " " + target);
        ++puts;
        if (answer.rfind("OK", 0) != 0) {
          ++refusals;
          as(login.c_str()).ask("fetch");
          continue;
        }
        // Admitted: the record it now names is still not the sender's.
        ++writes;
        const std::string written = as(login.c_str()).ask("touch " + target);
        if (written.rfind("OK", 0) == 0) {
          ++writesAdmitted;
          ADD_FAILURE() << login << " wrote " << target << " after: repoint " << object << " #" << slot << " " << target;
        }
        as(login.c_str()).ask("fetch");
      }
    }
  }
  std::printf("classes met %zu, classes re-pointed %zu, re-pointing puts %zu (refused %zu), writes of a guarded "
              "record after an admitted put %zu (admitted %zu)\n",
              everyClass.size(), classes.size(), puts, refusals, writes, writesAdmitted);
  EXPECT_GT(puts, 100u);
  EXPECT_EQ(storedOf(targets), before);
}

}  // namespace

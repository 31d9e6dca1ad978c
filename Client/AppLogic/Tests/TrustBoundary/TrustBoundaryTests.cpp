// The server as the trust boundary: hostile puts sent by ordinary accounts
// through a real client process, each answered with the refusal and its
// reason, nothing stored, and the accounts they aim at still working; the
// narrow changes members make legitimately still admitted.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <map>
#include <memory>
#include <regex>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

class TrustBoundary : public TrustFixture {
protected:
  TrustBoundary() : TrustFixture("trust") {}
};

// 1. A class nobody's rule admits for a member is refused by name.
TEST_F(TrustBoundary, Item1AClassWithoutAMembersRuleIsRefusedByName) {
  const std::string before = stored();
  const std::string designs = must(as("eve"), "find TaskStateModelList", "ids");
  ASSERT_FALSE(designs.empty());
  refused("eve", "touch " + designs, "TaskStateModelList");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 2. Group membership is the administrator's.
TEST_F(TrustBoundary, Item2AMemberDoesNotJoinTheAdministrators) {
  const std::string before = stored();
  refused("eve", "join-group " + ids["eve"] + " Administrators", "Account");
  refused("eve", "set-option " + project + " x", "project");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 3. The roots and the company's lists.
TEST_F(TrustBoundary, Item3TheCommonRootAndCompanyListsStayTheAdministrators) {
  const std::string before = stored();
  const std::string root = must(as("eve"), "find CommonRoot", "ids");
  const std::string directory = must(as("eve"), "find Accounts", "ids");
  refused("eve", "swap-ref " + root + " " + directory + " 0", "CommonRoot");
  for (const char* kind : {"TimesheetValueDescr", "TaskStateModel", "AccountExtraParamDescr", "DocStateModel"}) {
    const std::string found = must(as("eve"), std::string("find ") + kind, "ids");
    ASSERT_FALSE(found.empty()) << kind;
    refused("eve", "touch " + found.substr(0, found.find(',')), kind);
  }
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 4. A project's records without a right on it; another account's records.
TEST_F(TrustBoundary, Item4RecordsChangeOnlyWithTheirRight) {
  const std::string before = stored();
  refused("eve", "touch " + part(out, "todos"), "TaskTodoList");
  refused("eve", "touch " + part(project, "calendar"), "WorkingTime");
  refused("eve", "touch " + part(project, "log"), "SyncRawLog");
  refused("eve", "touch " + part(ids["mem"], "todolist"), "AccountTodoList");
  refused("eve", "touch " + part(ids["mem"], "details"), "AccountParams");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 5. Access lists: judged by the rights before the put.
TEST_F(TrustBoundary, Item5AccessListsChangeOnlyByTheirWriters) {
  const std::string before = stored();
  // The manage-projects setting alone gives no right on P's list: neither
  // through the project dialog's grant nor by the list sent alone.
  refused("pm", "grant " + project + " " + ids["pm"] + " 2", "no write right on the project");
  EXPECT_EQ(as("pm").ask("try-put grant " + part(project, "list") + " " + ids["pm"] + " 2"),
            "OK status=FFFD reason=AccessRightList: no write right on the list's holder");
  // An extra of a task mem may not write brings the list of her own
  // project, which names her a writer: judged by Out's list before the put.
  refused("mem", "swap-ref " + part(out, "extra") + " " + part(out, "list") + " " + part(other, "list"),
          "TaskTreeNodeExtra: task write: no write right on the task");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 6. References of the wrong class and cycles, from a writer of the task.
TEST_F(TrustBoundary, Item6WrongClassReferencesAndCyclesAreRefused) {
  const std::string before = stored();
  refused("mem", "swap-ref " + in + " " + part(in, "root") + " " + ids["mgr"], "TaskTreeNode");
  refused("mem", "swap-ref " + memTodo + " " + part(out, "todos") + " " + ids["mgr"], "TodoElem");
  refused("mem", "swap-ref " + in + " " + top + " " + in, "TaskTreeNode");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// 7. The member exceptions admit exactly one change each.
TEST_F(TrustBoundary, Item7TheMemberExceptionsAdmitOneChangeEach) {
  must(*admin, "start-task " + out + " 2026-12-07");
  // Admitted: a booking before the actual start moves it; the booked to-do
  // joins the manager's approvals once.
  must(as("mem"), "book " + memTodo + " 2026-12-04 60");
  EXPECT_EQ(admin->ask("actual-start " + out), "OK start=2026-12-04");
  EXPECT_EQ(as("mgr").ask("approvals"), "OK todos=[ " + memTodo + ":60]");
  const std::string before = stored();
  const std::string listed = must(*admin, "approval-list " + ids["mgr"], "ids");
  // Refused: the same to-do again, an account's id, another's to-do.
  refused("mem", "list-approval " + ids["mgr"] + " " + memTodo, "Account");
  refused("mem", "list-approval " + ids["mgr"] + " " + ids["mem"], "Account");
  refused("mem", "list-approval " + ids["mgr"] + " " + mgrTodo, "no write right");
  EXPECT_EQ(must(*admin, "approval-list " + ids["mgr"], "ids"), listed);
  // A put that names the task's extra and never sends it (it would leave
  // its group's records); what it sends, her own to-do and a new group, she
  // may send.
  EXPECT_EQ(as("mem").ask("put-unsent " + part(out, "extra") + " " + memTodo + " " + part(project, "group")),
            "OK status=FFFD reason=TaskTreeNodeExtra: named in the put but not sent");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
  // The administrator still changes the task and its extra.
  must(*admin, "start-task " + out + " 2026-12-01");
  EXPECT_EQ(admin->ask("actual-start " + out), "OK start=2026-12-01");
}

// 8. A disabled account's open session writes no more and is ended.
TEST_F(TrustBoundary, Item8ADisabledAccountsOpenSessionIsRefused) {
  must(*admin, "disable " + ids["mem"]);
  const std::string before = stored();
  const std::string answer = as("mem").ask("touch " + part(in, "extra"));
  EXPECT_EQ(answer.rfind("OK", 0), std::string::npos) << answer;
  EXPECT_EQ(stored(), before);
  ClientProcess again;
  EXPECT_EQ(answerField(start(again, "mem-again", "mem", "pw-mem"), "account"), "");
  quit(again);
}

// 9. No session receives another account's password hash; its own, for
// the off-line log-in.
TEST_F(TrustBoundary, Item9OnlyTheOwnPasswordHashIsSent) {
  EXPECT_EQ(must(as("eve"), "password-kind " + ids["mem"], "password"), "empty");
  EXPECT_EQ(must(as("eve"), "password-kind " + ids["eve"], "password"), "hash");
  victimsStillWork();
  EXPECT_EQ(must(*admin, "password-kind " + ids["mem"], "password"), "empty");
  // The record travels back without it and keeps the stored password: the
  // administrator renames mem, who still logs in with her password.
  must(*admin, "rename-account " + ids["mem"] + " Mem");
  victimsStillWork();
}

// 10. Another account's record sent twice in one put.
TEST_F(TrustBoundary, Item10ARecordSentTwiceIsRefused) {
  const std::string before = stored();
  const std::string answer = must(as("eve"), "put-twice " + ids["mem"]);
  EXPECT_NE(answer.find("status=FFFD"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Account"), std::string::npos) << answer;
  // The connection goes on.
  must(as("eve"), "fetch");
  EXPECT_EQ(stored(), before);
  victimsStillWork();
}

// The administrator changes what the Parts let him.
TEST_F(TrustBoundary, TheAdministratorChangesTheCompanysLists) {
  for (const char* kind : {"TimesheetValueDescr", "TaskStateModel", "CommonRoot", "OrgStructRoot"}) {
    const std::string found = must(*admin, std::string("find ") + kind, "ids");
    ASSERT_FALSE(found.empty()) << kind;
    must(*admin, "touch " + found.substr(0, found.find(',')));
  }
  must(*admin, "join-group " + ids["mgr"] + " Managers");
  must(*admin, "rename-account " + ids["mem"] + " Mem");
  victimsStillWork();
}

}  // namespace

namespace {

// The class table of WriteRules.md, row by row: each account creates an
// object of the row's class (a copy of the fixture's, under a new id),
// changes it (sends it back) and removes it (sends its holder without it).
// Creating and removing are puts the server judges and the client then
// gives up, so that one row's admitted removal leaves the next rows their
// objects. Each answer is the table's: y admitted, n refused, - not tried.
struct ClassRow {
  const char* what;    // the class, and whose object it is
  const char* target;  // a fixture object, one of its parts ("in.extra"), or "find:<class>" (the first)
  const char* holder;  // what holds it, for the removal
  const char* create;  // Admin, mgr (manager), mem (task writer), eve (no right)
  const char* change;
  const char* remove;
};

// Without a row: classes nothing in the client makes or sends (ProjectList,
// TaskFolder, DocFolder, TaskTreeNodeList and ProjectExtraParamDescrList
// of older databases; the page set-ups, kept in the profile alone), and
// removals with no holder to send (CommonRoot, ClientCertificate) or none
// the client makes (a log entry: the log only grows).
const ClassRow kClassRows[] = {
    // The company's records: the administrator's.
    {"CommonRoot", "find:CommonRoot", nullptr, "ynnn", "ynnn", "----"},
    {"Accounts", "find:Accounts", "find:CommonRoot", "ynnn", "ynnn", "ynnn"},
    {"TimesheetValueDescr", "find:TimesheetValueDescr", "find:TimesheetValueDescrList", "ynnn", "ynnn", "ynnn"},
    {"TimesheetValueDescrList", "find:TimesheetValueDescrList", "find:CommonRoot", "ynnn", "ynnn", "ynnn"},
    {"TaskStateModel", "find:TaskStateModel", "find:TaskStateModelList", "ynnn", "ynnn", "ynnn"},
    {"TaskStateDescr", "find:TaskStateDescr", "find:TaskStateModel", "ynnn", "ynnn", "ynnn"},
    {"DocStateModel", "find:DocStateModel", "find:DocStateModelList", "ynnn", "ynnn", "ynnn"},
    {"AccountExtraParamDescr", "find:AccountExtraParamDescr", "find:AccountExtraParamDescrList", "ynnn", "ynnn", "ynnn"},
    {"AccountGradeList", "find:AccountGradeList", "find:Accounts", "ynnn", "ynnn", "ynnn"},
    {"EmploymentStatusList", "find:EmploymentStatusList", "find:Accounts", "ynnn", "ynnn", "ynnn"},
    {"OrgStructRoot", "find:OrgStructRoot", "find:CommonRoot", "ynnn", "ynnn", "ynnn"},
    {"AccountGroup", "find:AccountGroup", nullptr, "ynnn", "ynnn", "----"},
    {"AccountGroup, a new one", "group", "find:Accounts", "ynnn", "ynnn", "ynnn"},
    {"ClientCertificate", "find:ClientCertificate", nullptr, "ynnn", "ynnn", "----"},
    {"AccountParams of an account", "mem.details", "mem", "ynnn", "ynnn", "ynnn"},
    {"AccountParams of the project", "project.details", "project.options", "yynn", "yynn", "yynn"},
    {"CustomDetailDecoration", "decoration", "decorations", "ynnn", "ynnn", "ynnn"},
    {"OrgStructNode, a unit", "unit", "find:OrgStructRoot", "ynnn", "ynnn", "ynnn"},
    {"IterReportDesign", "tableDesign", "find:IterReportDesignList", "ynnn", "ynnn", "ynnn"},
    {"SummaryReportDesign", "summaryDesign", "find:SummaryReportDesignList", "ynnn", "ynnn", "ynnn"},
    // Saved views and templates: the manage-projects setting; a unit's
    // template folder leaves it only as the unit changes.
    {"SyncObjectFolder, a unit's document templates", "unitTemplates", "unit", "yynn", "yynn", "ynnn"},
    {"DocTemplate in a unit's folder", "template", "unitTemplates", "yynn", "yynn", "yynn"},
    // A task template: its tasks and records change as the templates do; a
    // copy filed nowhere is no template (saving one is tried below).
    {"TaskTreeNode, a task template", "taskTemplate", "unitTaskTemplates", "ynnn", "yynn", "yynn"},
    {"TemplateAssignmentList of a task template", "templateAssignments", nullptr, "ynnn", "yynn", "----"},
    {"TemplateAssignment of a task template", "templateAssignment", nullptr, "ynnn", "ynnn", "----"},
    {"CustomViewList", "find:CustomViewList", "find:CommonRoot", "yynn", "yynn", "ynnn"},
    {"TodoCustomViewList", "find:TodoCustomViewList", "find:CommonRoot", "yynn", "yynn", "ynnn"},
    {"ProjectView of the company", "companyView", "find:CustomViewList", "yynn", "yynn", "yynn"},
    {"ProjectView of the project", "projectView", "project.options", "yynn", "yynn", "yynn"},
    {"DBTGColumnDescr of the company's view", "companyColumn", "companyView", "yynn", "yynn", "yynn"},
    {"DBTGColumnDescr of the project's view", "projectColumn", "projectView", "yynn", "yynn", "yynn"},
    {"TodoCustomView", "todoView", "find:TodoCustomViewList", "yynn", "yynn", "yynn"},
    // Where projects are filed, and the project's own records.
    {"ProjectFolder", "project.folder", "find:OrgStructRoot", "ynnn", "yyyy", "ynnn"},
    {"Project", "project", "project.folder", "yynn", "yynn", "ynnn"},
    {"ProjectOptions", "project.options", "project", "yynn", "yynn", "yynn"},
    {"WorkingTime", "project.calendar", "project", "yynn", "yynn", "yynn"},
    {"TaskAttributes", "project.attributes", "project", "yynn", "yynn", "yynn"},
    {"SyncRawLog", "project.log", "project", "yyyn", "yyyn", "yynn"},
    {"SyncLogElem", "find:SyncLogElem", nullptr, "yyyn", "yyyn", "----"},
    {"SyncGroupId of the project", "project.group", nullptr, "yyyy", "yyyy", "----"},
    // The task tree: mem writes In and what is under it.
    {"TaskTreeRoot", "project.root", "project", "yynn", "yynn", "yynn"},
    {"TaskTreeNode under the writer's task", "inSub", "in", "yyyn", "yyyn", "yyyn"},
    {"TaskTreeNode, the writer's task", "in", "top", "yynn", "yyyn", "yynn"},
    {"TaskTreeNode outside", "out", "top", "yynn", "yynn", "yynn"},
    {"TaskTreeNodeExtra of the writer's task", "in.extra", "in", "yyyn", "yyyn", "yyyn"},
    {"TaskTreeNodeExtra outside", "out.extra", "out", "yynn", "yynn", "yynn"},
    {"TaskAssignments of the writer's task", "in.assignments", "in", "yyyn", "yyyn", "yyyn"},
    {"TaskLink from the writer's task", "link", "inSub", "yyyn", "yyyn", "yyyn"},
    {"TaskDocument of the writer's task", "document", "in", "yyyn", "yyyn", "yyyn"},
    {"TaskDocumentExtra of the writer's task (alone)", "documentExtra", "document", "yynn", "yyyn", "yyyn"},
    {"MutableSyncBlob, a document's content (alone)", "documentContent", "document", "ynnn", "yyyn", "yyyn"},
    {"TaskTodoList of the writer's task", "in.todos", "in", "yyyn", "yyyn", "yyyn"},
    {"TaskTodoList outside", "out.todos", "out", "yynn", "yynn", "yynn"},
    {"TaskAssignment of mem outside", "find:TaskAssignment", "out.assignments", "yynn", "yynn", "yynn"},
    {"TodoElem of eve on the writer's task", "inTodo", "in.todos", "yyyn", "yyyy", "yyyn"},
    {"TodoElem of mem outside", "memTodo", "out.todos", "yynn", "yyyn", "yynn"},
    {"DocRevision of the writer's task's document", "document.revision", nullptr, "yyyn", "yyyn", "----"},
    {"TaskTimesheet of mem's to-do (alone)", "memTodo.timesheet", "memTodo", "ynnn", "ynyn", "yyyn"},
    {"TodoNotifyRegisterList of mem's to-do (alone)", "memTodo.register", "memTodo", "ynnn", "ynyn", "yyyn"},
    // Access lists, judged by the rights before the put.
    {"AccessRightList of the project", "project.list", "project.options", "ynnn", "yyyn", "yynn"},
    {"AccessRightList of the writer's task", "in.list", "in.extra", "ynnn", "yyyn", "yyyn"},
    // Accounts and their records.
    {"Account, the sender's own", "self", nullptr, "ynnn", "yyyy", "----"},
    {"Account of pm", "pm", "find:Accounts", "ynnn", "yyyy", "ynnn"},
    {"AccountTodoList of mem", "mem.todolist", "mem", "ynnn", "ynyn", "ynnn"},
    {"SyncBlob of mem's to-do list", "mem.timesheet", "mem.todolist", "ynnn", "ynyn", "ynyn"},
    {"AccountNotifications of mem", "mem.notes", "mem", "ynnn", "yyyy", "ynnn"},
    // Nothing in the client makes a notification: these are a peer's.
    {"TodoNotification about mem's to-do, in mgr's list", "todoNote", "mgr.notes", "yyyn", "ynnn", "yynn"},
    {"Notification in mgr's list", "note", "mgr.notes", "ynnn", "ynnn", "yynn"},
};

TEST_F(TrustBoundary, TheClassTableRowByRow) {
  const std::string inSub = must(*admin, "add-task " + in + " InSub", "task");
  const std::string inTodo = must(*admin, "add-todo " + in + " " + ids["eve"], "todo");
  const std::string link = must(*admin, "add-link " + in + " " + inSub, "link");
  const std::string views = must(*admin, "add-views " + project);
  const std::string document = must(*admin, "add-document " + in);
  must(*admin, "revise-document " + answerField(document, "document") + " v2");
  const std::string unit = must(*admin, "add-org-unit Unit");
  const std::string docTemplate =
      must(*admin, "add-template " + answerField(document, "document") + " " + answerField(unit, "templates"), "template");
  const std::string designs = must(*admin, "add-designs");
  const std::string group = must(*admin, "add-group Extra", "group");
  const std::string taskTemplate = must(*admin, "save-template " + out + " " + answerField(unit, "taskTemplates"));
  // Saved held by its maker, as a new task is; checked in for the others.
  must(*admin, "checkin " + answerField(taskTemplate, "template"));
  const std::string decoration = must(*admin, "add-decoration");
  // Her booking on the started task gives her to-do its timesheet.
  must(*admin, "start-task " + out + " 2026-12-07");
  must(as("mem"), "book " + memTodo + " 2026-12-04 60");
  const std::string todoNote = must(*admin, "add-notification " + ids["mgr"] + " " + memTodo, "notification");
  const std::string note = must(*admin, "add-notification " + ids["mgr"], "notification");
  std::map<std::string, std::string> targets = {
      {"project", project}, {"top", top}, {"in", in}, {"inSub", inSub}, {"out", out},
      {"memTodo", memTodo}, {"inTodo", inTodo}, {"link", link}, {"mem", ids["mem"]}, {"pm", ids["pm"]}, {"mgr", ids["mgr"]},
      {"companyView", answerField(views, "company")}, {"projectView", answerField(views, "project")},
      {"document", answerField(document, "document")}, {"documentExtra", answerField(document, "extra")},
      {"documentContent", answerField(document, "content")},
      {"unit", answerField(unit, "unit")}, {"unitTemplates", answerField(unit, "templates")}, {"template", docTemplate},
      {"tableDesign", answerField(designs, "table")},
      {"unitTaskTemplates", answerField(unit, "taskTemplates")}, {"taskTemplate", answerField(taskTemplate, "template")},
      {"templateAssignments", answerField(taskTemplate, "assignments")},
      {"templateAssignment", answerField(taskTemplate, "assignment")},
      {"companyColumn", answerField(views, "companyColumn")}, {"projectColumn", answerField(views, "projectColumn")},
      {"todoView", answerField(views, "todo")}, {"decoration", answerField(decoration, "decoration")},
      {"decorations", answerField(decoration, "list")}, {"todoNote", todoNote}, {"note", note}, {"group", group}, {"summaryDesign", answerField(designs, "summary")},
  };
  // "<object>.<part>": what `parts` answers for it.
  const auto resolve = [&](const std::string& key) {
    if (key.rfind("find:", 0) == 0) {
      const std::string found = must(*admin, "find " + key.substr(5), "ids");
      return found.substr(0, found.find(','));
    }
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos && !targets.count(key))
      targets[key] = part(targets.at(key.substr(0, dot)), key.substr(dot + 1));
    return targets.at(key);
  };
  // An account's password as the administrator's profile holds it depends
  // on which changes it fetched since: left out.
  const auto storedWithoutPasswords = [&] {
    return std::regex_replace(stored(), std::regex(" password#=[0-9A-F]+"), "");
  };
  const std::string before = storedWithoutPasswords();
  // Save as Template: a manager's is admitted, a member's refused.
  const std::string taskTemplates = targets.at("unitTaskTemplates");
  EXPECT_EQ(must(as("mgr"), "save-template " + in + " " + taskTemplates).find("template=0"), std::string::npos);
  refused("mem", "save-template " + in + " " + taskTemplates, "only a project manager");
  const std::array<const char*, 4> who = {"Admin", "mgr", "mem", "eve"};
  for (const ClassRow& row : kClassRows)
    for (std::size_t k = 0; k < who.size(); ++k) {
      ClientProcess& client = k == 0 ? *admin : as(who[k]);
      const std::string target =
          std::string(row.target) == "self" ? std::string("login:") + who[k] : resolve(row.target);
      ASSERT_FALSE(target.empty()) << row.what;
      const std::array<std::pair<char, std::string>, 3> puts = {
          std::pair{row.create[k], "try-put create " + target},
          std::pair{row.change[k], "touch " + target},
          std::pair{row.remove[k], row.holder ? "try-put remove " + target + " " + resolve(row.holder) : ""},
      };
      for (const auto& [expected, line] : puts) {
        if (expected == '-') continue;
        SCOPED_TRACE(std::string(row.what) + " by " + who[k] + ": " + line);
        const std::string answer = client.ask(line);
        const bool admitted = answer == "OK" || answer == "OK status=0";
        const bool refused = answer.rfind(kRefused, 0) == 0 || answer.rfind("OK status=FFFD reason=", 0) == 0;
        EXPECT_TRUE(expected == 'y' ? admitted : refused) << answer;
      }
    }
  EXPECT_EQ(storedWithoutPasswords(), before);
  victimsStillWork();
}

}  // namespace

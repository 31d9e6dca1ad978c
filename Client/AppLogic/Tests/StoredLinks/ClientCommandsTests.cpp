// What the client's own commands send for an account that may make the
// change is admitted: the project manager (mgr, write on the project) and
// a task writer (mem, write on In) each run the project window's commands
// on a subtree under In that holds sub-tasks, a link, a document and the
// to-dos of two members with booked hours; the template commands with the
// manage-projects setting, and a project copied or imported with the
// create-projects setting (the manager's).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace {

struct Command {
  const char* name;
  const char* who;
  // With {work}, {a}, {b}, {c}, {in}, {memA}, {eveA}, {document}, {self},
  // {project}, {taskTemplates} (a unit's folder) and {template} (a task
  // template filed there).
  const char* line;
  // What the administrator then reads, and finds in it (empty: nothing).
  const char* check;
  const char* expected;
  // The sender also has the manage-projects setting, without which the
  // client makes no assignment.
  bool managesProjects = false;
};

class ClientCommands : public TrustFixture, public ::testing::WithParamInterface<Command> {
protected:
  ClientCommands() : TrustFixture("commands") {}

  // Work under In: A, B and C, A linked to B; a document on A; the to-dos of
  // mem and eve on A, each with time booked on the task in progress.
  void SetUp() override {
    TrustFixture::SetUp();
    if (HasFatalFailure()) return;
    values["in"] = in;
    // In lasts a working day, as the client plans a new task: what the
    // commands do under it stays within it.
    must(*admin, "checkout " + top);
    must(*admin, "plan-as-new " + in);
    must(*admin, "checkin " + top);
    values["work"] = must(*admin, "add-task " + in + " Work", "task");
    values["a"] = must(*admin, "add-task " + values["work"] + " A", "task");
    values["b"] = must(*admin, "add-task " + values["work"] + " B", "task");
    values["c"] = must(*admin, "add-task " + values["work"] + " C", "task");
    must(*admin, "add-link " + values["a"] + " " + values["b"]);
    values["document"] = must(*admin, "add-document " + values["a"] + " Notes", "document");
    values["memA"] = must(*admin, "add-todo " + values["a"] + " " + ids["mem"], "todo");
    values["eveA"] = must(*admin, "add-todo " + values["a"] + " " + ids["eve"], "todo");
    must(*admin, "start-task " + values["a"] + " 2026-12-07");
    must(as("mem"), "book " + values["memA"] + " 2026-12-08 60");
    must(as("eve"), "book " + values["eveA"] + " 2026-12-08 30");
    values["project"] = project;
    const std::string unit = must(*admin, "add-org-unit Unit");
    values["taskTemplates"] = answerField(unit, "taskTemplates");
    values["template"] = must(*admin, "save-template " + values["c"] + " " + values["taskTemplates"], "template");
    must(*admin, "checkin " + values["template"]);
  }

  std::string fill(std::string text, const std::string& who) {
    values["self"] = ids[who];
    for (const auto& [name, value] : values)
      for (std::size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
        text.replace(at, name.size() + 2, value);
    return text;
  }

  std::map<std::string, std::string> values;
};

TEST_P(ClientCommands, IsAdmitted) {
  const Command& command = GetParam();
  const std::string line = fill(command.line, command.who);
  if (command.managesProjects) {
    must(*admin, "set-account " + ids[command.who] + " 1 0");
    must(as(command.who), "refresh");
  }
  const std::string answer = as(command.who).ask(line);
  EXPECT_EQ(answer.rfind("OK", 0), 0u) << command.who << ": " << line << " -> " << answer;
  if (*command.check) {
    const std::string read = admin->ask(fill(command.check, command.who));
    EXPECT_NE(read.find(fill(command.expected, command.who)), std::string::npos) << read;
  }
  // Nobody is left holding what the command checked out (of the tasks
  // still in the tree).
  EXPECT_NE(admin->ask("show " + in).find("holder=0 "), std::string::npos);
  for (const auto& [task, parent] : {std::pair{"work", "in"}, {"a", "work"}, {"b", "work"}, {"c", "work"}}) {
    if (admin->ask("show " + values[parent]).find(values[task]) == std::string::npos) continue;
    const std::string shown = admin->ask("show " + values[task]);
    EXPECT_NE(shown.find("holder=0 "), std::string::npos) << task << ": " << shown;
  }
  victimsStillWork();
}

const Command kCommands[] = {
    {"RemoveATaskWithTwoMembersBookedToDos", "mgr", "remove-task {work}", "show {in}", "subtasks=0"},
    {"RemoveATaskWithTwoMembersBookedToDos", "mem", "remove-task {work}", "show {in}", "subtasks=0"},
    {"RemoveASubTaskWithToDos", "mgr", "remove-task {a}", "show {work}", "subtasks=2"},
    {"RemoveASubTaskWithToDos", "mem", "remove-task {a}", "show {work}", "subtasks=2"},
    {"MoveASubTask", "mgr", "move-task {b} up", "show {work}", "order=[ {b} {a} {c}]"},
    {"MoveASubTask", "mem", "move-task {b} up", "show {work}", "order=[ {b} {a} {c}]"},
    {"CopyAndPasteATaskWithToDosDocumentsAndLinks", "mgr", "copy-task {work} {in}", "show {in}", "subtasks=2"},
    {"CopyAndPasteATaskWithToDosDocumentsAndLinks", "mem", "copy-task {work} {in}", "show {in}", "subtasks=2"},
    {"CopyAndPasteADocument", "mgr", "copy-task {document} {b}", "", ""},
    {"CopyAndPasteADocument", "mem", "copy-task {document} {b}", "", ""},
    {"MakeAnAssignment", "mgr", "add-todo {b} {self}", "todos {self}", ":{b}:"},
    {"MakeAnAssignment", "mem", "add-todo {b} {self}", "todos {self}", ":{b}:", true},
    {"AssignAnotherAccount", "mgr", "add-todo {b} login:eve", "todos login:eve", ":{b}:"},
    {"AssignAnotherAccount", "mem", "add-todo {b} login:eve", "todos login:eve", ":{b}:", true},
    {"RemoveAnAssignmentWithItsBookedToDo", "mgr", "remove-assignment {a} login:eve", "todos login:eve", "todos=[]"},
    {"RemoveAnAssignmentWithItsBookedToDo", "mem", "remove-assignment {a} login:eve", "todos login:eve", "todos=[]"},
    {"RemoveAToDoRow", "mgr", "delete-todo {eveA}", "todos login:eve", "todos=[]"},
    {"RemoveAToDoRow", "mem", "delete-todo {eveA}", "todos login:eve", "todos=[]"},
    {"AddADocument", "mgr", "add-document {b} Plan", "", ""},
    {"AddADocument", "mem", "add-document {b} Plan", "", ""},
    {"RemoveADocument", "mgr", "remove-document {document}", "", ""},
    {"RemoveADocument", "mem", "remove-document {document}", "", ""},
    {"AddALink", "mgr", "add-link {b} {c}", "", ""},
    {"AddALink", "mem", "add-link {b} {c}", "", ""},
    {"RemoveALink", "mgr", "remove-link {b}", "", ""},
    {"RemoveALink", "mem", "remove-link {b}", "", ""},
    {"ApproveAMembersDay", "mgr", "approve-day {eveA} 2026-12-08", "show {eveA}", "todate=30 booked=0"},
    {"ApproveAMembersDay", "mem", "approve-day {eveA} 2026-12-08", "show {eveA}", "todate=30 booked=0"},
    {"AddASubTask", "mgr", "add-task {work} D", "show {work}", "subtasks=4"},
    {"AddASubTask", "mem", "add-task {work} D", "show {work}", "subtasks=4"},
    {"CheckInANewRevisionOfADocument", "mgr", "revise-document {document} Notes-2", "parts {document}", "revisions=1"},
    {"CheckInANewRevisionOfADocument", "mem", "revise-document {document} Notes-2", "parts {document}", "revisions=1"},
    {"InsertATaskFromATemplate", "mgr", "insert-template {template} {b}", "show {b}", "subtasks=1"},
    {"InsertATaskFromATemplate", "mem", "insert-template {template} {b}", "show {b}", "subtasks=1", true},
    {"SaveATaskAsATemplate", "mgr", "save-template {work} {taskTemplates}", "", ""},
    {"SaveATaskAsATemplate", "mem", "save-template {work} {taskTemplates}", "", "", true},
    {"CopyAProject", "mgr", "copy-project {project}", "", ""},
    {"ImportAProject", "mgr", "import-project {project}", "", ""},
};

void PrintTo(const Command& command, std::ostream* out) { *out << command.name << " by " << command.who; }

std::string commandName(const ::testing::TestParamInfo<Command>& info) {
  return std::string(info.param.name) + (std::string(info.param.who) == "mgr" ? "ByTheManager" : "ByATaskWriter") +
         (info.param.managesProjects ? "WhoManagesProjects" : "");
}

INSTANTIATE_TEST_SUITE_P(ProjectWindow, ClientCommands, ::testing::ValuesIn(kCommands), commandName);

}  // namespace

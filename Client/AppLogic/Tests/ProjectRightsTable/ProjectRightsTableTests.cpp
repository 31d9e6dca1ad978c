// The server's project and task rights as a table: four accounts each put
// the same changes over the data protocol through a real client process;
// every answer must be the one the client's own rules give that account,
// and a refused put must leave what the server stores as it was.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

// The accounts, in the table's column order.
enum Who { admin, manager, someTasks, noEntry, kWho };
const std::array<const char*, kWho> kLogins = {"Admin", "mgr", "some", "none"};

enum Answer { accepted, refused };

struct Row {
  const char* change;
  // Commands with {in}, {out}, {project}, {own}, {other}, {tag} and
  // {days} filled in for the account.
  std::vector<std::string> commands;
  std::array<Answer, kWho> answers;  // as the client's rules give them
};

// The client's rules: an administrator writes everywhere; a task needs
// right 2 on it (the manager has 2 on the project; "some" has 3 on the
// project and 2 on Inside only); a to-do's own estimate is its account's;
// options and access lists need the manage-projects setting and write on
// the project; a new project needs the create-projects setting; Remove
// Project is an administrator's command. Granting a right also updates the
// grantee's account record; nothing else of another account may change but
// by an administrator.
const Row kRows[] = {
    {"changed task inside the subtree",
     {"checkout {in}", "set-name {in} {tag}", "checkin {in}"},
     {accepted, accepted, accepted, refused}},
    {"changed task outside the subtree",
     {"checkout {out}", "set-name {out} {tag}", "checkin {out}"},
     {accepted, accepted, refused, refused}},
    {"new task under the subtree", {"add-task {in} {tag}"}, {accepted, accepted, accepted, refused}},
    {"project option", {"set-option {project} {tag}"}, {accepted, accepted, refused, refused}},
    {"new project", {"add-project N{tag} T{tag}"}, {accepted, accepted, refused, refused}},
    {"changed to-do of their own", {"set-estimate {own} {days}"}, {accepted, accepted, accepted, accepted}},
    {"changed to-do of someone else", {"set-estimate {other} {days}"}, {accepted, accepted, refused, refused}},
    {"access list entry for another account", {"grant {project} {grantee} 1"}, {accepted, accepted, refused, refused}},
    {"another account's name", {"rename-account {grantee} {tag}"}, {accepted, refused, refused, refused}},
    {"another account's password", {"set-password {grantee} x{tag}"}, {accepted, refused, refused, refused}},
    // Not shown first: the removal itself fetches the accounts its access
    // list names that the client does not hold yet.
    {"removed project", {"remove-project {remove}"}, {accepted, refused, refused, refused}},
};

std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    for (std::size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
      text.replace(at, name.size() + 2, value);
  return text;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

class ServerProjectRights : public ClientsOnServer {
protected:
  ServerProjectRights() : ClientsOnServer("rightstable") {}
  void TearDown() override {
    for (auto& client : clients)
      if (client) {
        client->closeInput();
        client->waitExit();
      }
    ClientsOnServer::TearDown();
  }
  ClientProcess& start(Who who, const std::string& password) {
    clients[who] = std::make_unique<ClientProcess>();
    ClientProcess& client = *clients[who];
    EXPECT_TRUE(launch(client, kLogins[who], kLogins[who], password));
    const std::string ready = client.readLine().value_or("(no answer)");
    ids[who] = answerField(ready, "account");
    EXPECT_FALSE(ids[who].empty()) << ready;
    EXPECT_EQ(client.ask("fetch"), "OK first=1");
    return client;
  }
  // Asks and insists on OK; the named field of the answer.
  std::string must(ClientProcess& client, const std::string& line, const std::string& field = {}) {
    const std::string answer = client.ask(line);
    EXPECT_EQ(answer.rfind("OK", 0), 0u) << line << " -> " << answer;
    return field.empty() ? answer : answerField(answer, field);
  }
  // What the server holds of everything a row may change.
  std::string stored(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const char* name : {"top", "in", "out", "project", "remove", "own", "other", "grantee"})
      text += std::string(name) + ": " + clients[admin]->ask("show " + values.at(name)) + "\n";
    return text;
  }

  std::array<std::unique_ptr<ClientProcess>, kWho> clients;
  std::array<std::string, kWho> ids;
};

TEST_F(ServerProjectRights, EachAccountsPutsAnswerAsTheClientsRulesAndRefusalsChangeNothing) {
  ClientProcess& a = start(admin, "");
  for (Who who : {manager, someTasks, noEntry})
    ids[who] = must(a, std::string("add-account ") + kLogins[who] + " pw-" + kLogins[who], "id");
  must(a, "set-account " + ids[manager] + " 1 1");

  const std::string added = must(a, "add-project P Top");
  const std::string project = answerField(added, "project");
  const std::string top = answerField(added, "task");
  const std::string in = must(a, "add-task " + top + " Inside", "task");
  const std::string out = must(a, "add-task " + top + " Outside", "task");
  must(a, "grant " + project + " " + ids[manager] + " 2");
  must(a, "grant " + project + " " + ids[someTasks] + " 3");
  must(a, "checkout " + in);
  must(a, "grant " + in + " " + ids[someTasks] + " 2");
  must(a, "checkin " + in);
  std::array<std::string, kWho> todos;
  std::array<std::string, kWho> removable;
  for (int who = 0; who < kWho; ++who) {
    // The account each one grants a right to (by login: the others' clients
    // find it through the directory).
    must(a, std::string("add-account g") + kLogins[who] + " pw-g");
    todos[who] = must(a, "add-todo " + out + " " + ids[who], "todo");
    // A project of its own to remove, with write right on it.
    removable[who] = must(a, std::string("add-project R") + kLogins[who] + " T", "project");
    if (who != admin) must(a, "grant " + removable[who] + " " + ids[who] + " 2");
  }
  for (Who who : {manager, someTasks, noEntry}) start(who, std::string("pw-") + kLogins[who]);
  ASSERT_FALSE(HasFailure()) << "the database was not set up";

  for (int who = 0; who < kWho; ++who) {
    const std::map<std::string, std::string> values = {
        {"top", top},
        {"in", in},
        {"out", out},
        {"project", project},
        {"remove", removable[who]},
        {"own", todos[who]},
        {"other", todos[(who + 1) % kWho]},
        {"grantee", std::string("login:g") + kLogins[who]},
    };
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
      const Row& r = kRows[row];
      SCOPED_TRACE(std::string(kLogins[who]) + ": " + r.change);
      auto filled = values;
      filled["tag"] = "r" + std::to_string(row) + kLogins[who];
      filled["days"] = std::to_string(10 * (row + 1) + who + 1);
      const std::string before = stored(filled);
      const std::string refusal = std::string("refused for account ") + kLogins[who] + ", object ";
      const std::size_t refusalsBefore = count(ServerTest::readFile(folder.path("tolmsrv9x.log")), refusal);

      std::string answer = "OK";
      std::vector<std::string> checkedOut;
      for (const std::string& command : r.commands) {
        const std::string line = fill(command, filled);
        answer = clients[who]->ask(line);
        if (answer.rfind("OK", 0) != 0) break;
        if (line.rfind("checkout ", 0) == 0) checkedOut.push_back(line.substr(9));
      }
      const bool wasAccepted = answer.rfind("OK", 0) == 0;
      if (!wasAccepted)
        for (const std::string& id : checkedOut) clients[who]->ask("undo " + id);

      const std::string after = stored(filled);
      const std::size_t refusalsAfter = count(ServerTest::readFile(folder.path("tolmsrv9x.log")), refusal);
      if (r.answers[who] == accepted) {
        EXPECT_TRUE(wasAccepted) << answer;
        if (std::string(r.change) == "another account's password") {
          // No session sees another account's password: the grantee logs
          // in with the new one.
          ClientProcess grantee;
          EXPECT_TRUE(launch(grantee, "pw" + filled["tag"], std::string("g") + kLogins[who], "x" + filled["tag"]));
          EXPECT_FALSE(answerField(grantee.readLine().value_or(""), "account").empty());
          grantee.closeInput();
          grantee.waitExit();
          continue;
        }
        EXPECT_NE(before, after) << "the accepted change is not stored";
      } else {
        EXPECT_FALSE(wasAccepted) << answer;
        // The server's refusal, not the client's own failure.
        EXPECT_EQ(refusalsAfter, refusalsBefore + 1) << answer;
        EXPECT_EQ(before, after);
      }
    }
  }
}

}  // namespace

// A team at work on one project at once: the administrator, a project
// manager and three members, each a client process of its own, run their
// rounds against one server without waiting for each other. The manager
// re-plans and renames one task (check-out, change, check-in), the
// administrator renames the other and hands out to-dos on it, the members
// book hours on their to-dos of both tasks, change their estimates and
// refresh. Every answer is OK: no general error, no refusal, no "checked out
// by other user" for a task nobody else takes; the server ends no
// connection; and what was acknowledged is what the server holds, with
// nothing left checked out.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

constexpr int kRounds = 6;

struct Member {
  std::string login, account, todoA, todoB;
  int booked = 0;  // minutes acknowledged
};

// A client's script: its commands, sent at once, and the answers read back.
struct Script {
  std::vector<std::string> commands;
  std::vector<std::string> answers;
};

std::string day(int round) { return "2026-12-" + std::to_string(8 + round); }

// "OK figures=[ 8000123:0:90 ...]": the booked minutes of one to-do.
int bookedOf(const std::string& figures, const std::string& todo) {
  std::istringstream words(figures.substr(figures.find('[') + 1));
  for (std::string word; words >> word;)
    if (word.rfind(todo + ":", 0) == 0) return std::stoi(word.substr(word.rfind(':') + 1));
  return -1;
}

// The parameter: all clients at once, or one after another (the same work
// without any conflict, which shows the scripts themselves are sound).
class TeamLoad : public ClientsOnServer, public ::testing::WithParamInterface<bool> {
protected:
  TeamLoad() : ClientsOnServer("team") {}

  // At once: sends each client its whole script, then reads every answer,
  // so the clients work as fast as the server lets them. Else each client's
  // script to its end before the next starts.
  void run(std::vector<std::pair<ClientProcess*, Script*>> clients) {
    const bool atOnce = GetParam();
    for (auto& [client, script] : clients) {
      std::string all;
      for (const std::string& line : script->commands) all += (all.empty() ? "" : "\n") + line;
      ASSERT_TRUE(client->send(all));
      if (!atOnce) readAll(*client, *script);
    }
    if (atOnce)
      for (auto& [client, script] : clients) readAll(*client, *script);
  }
  static void readAll(ClientProcess& client, Script& script) {
    for (std::size_t i = 0; i < script.commands.size(); ++i)
      script.answers.push_back(client.readLine(60000).value_or("(no answer)"));
  }
};

TEST_P(TeamLoad, AdministratorManagerAndThreeMembersOnTheSameTasks) {
  ClientProcess admin, manager;
  ClientProcess members[3];
  Member member[3];
  member[0].login = "ann";
  member[1].login = "bea";
  member[2].login = "cid";

  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string managerId = answerField(admin.ask("add-account mgr m-secret"), "id");
  ASSERT_FALSE(managerId.empty());
  for (Member& m : member) {
    m.account = answerField(admin.ask("add-account " + m.login + " secret"), "id");
    ASSERT_FALSE(m.account.empty());
  }
  std::vector<std::string> newcomers;
  for (int i = 0; i < kRounds / 2; ++i) {
    newcomers.push_back(answerField(admin.ask("add-account new" + std::to_string(i) + " secret"), "id"));
    ASSERT_FALSE(newcomers.back().empty());
  }
  const std::string added = admin.ask("add-project Team Build Test");
  const std::string project = answerField(added, "project");
  const std::string taskA = answerField(added, "task"), taskB = answerField(added, "task2");
  ASSERT_FALSE(taskB.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + managerId + " 2"), "OK");
  ASSERT_EQ(admin.ask("start-task " + taskA + " 2026-12-07"), "OK");
  ASSERT_EQ(admin.ask("start-task " + taskB + " 2026-12-07"), "OK");
  for (Member& m : member) {
    m.todoA = answerField(admin.ask("add-todo " + taskA + " " + m.account), "todo");
    m.todoB = answerField(admin.ask("add-todo " + taskB + " " + m.account), "todo");
    ASSERT_FALSE(m.todoA.empty() || m.todoB.empty());
  }
  ASSERT_FALSE(answerField(start(manager, "mgr", "mgr", "m-secret"), "account").empty());
  ASSERT_EQ(manager.ask("fetch"), "OK first=1");
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(answerField(start(members[i], member[i].login, member[i].login, "secret"), "account").empty());
    ASSERT_EQ(members[i].ask("fetch"), "OK first=1");
  }

  // The rounds. Only the manager takes task A, only the administrator B.
  Script adminScript, managerScript, memberScript[3];
  std::map<std::string, int> planned;  // to-do -> minutes last set
  std::string nameA = "Build", nameB = "Test";
  for (int r = 0; r < kRounds; ++r) {
    const std::string& todo = member[r % 3].todoA;
    planned[todo] = 60 + r;
    nameA = "Build-" + std::to_string(r);
    managerScript.commands.insert(managerScript.commands.end(),
                                  {"set-planned " + todo + " " + std::to_string(60 + r), "checkout " + taskA,
                                   "set-name " + taskA + " " + nameA, "checkin " + taskA, "refresh"});
    nameB = "Test-" + std::to_string(r);
    adminScript.commands.insert(adminScript.commands.end(),
                                {"checkout " + taskB, "set-name " + taskB + " " + nameB, "checkin " + taskB});
    if (r % 2 == 0) adminScript.commands.push_back("add-todo " + taskB + " " + newcomers[std::size_t(r / 2)]);
    adminScript.commands.push_back("refresh");
    for (int i = 0; i < 3; ++i) {
      memberScript[i].commands.insert(memberScript[i].commands.end(),
                                      {"book " + member[i].todoA + " " + day(r) + " " + std::to_string(30 + r),
                                       "book " + member[i].todoB + " " + day(r) + " 15",
                                       "set-estimate " + member[i].todoA + " " + std::to_string(r + 2), "refresh"});
      member[i].booked += 30 + r + 15;
    }
  }
  run({{&admin, &adminScript},
             {&manager, &managerScript},
             {&members[0], &memberScript[0]},
             {&members[1], &memberScript[1]},
             {&members[2], &memberScript[2]}});

  // Every answer OK; the others listed with their commands.
  std::string failures;
  int failed = 0;
  for (Script* script : {&adminScript, &managerScript, &memberScript[0], &memberScript[1], &memberScript[2]})
    for (std::size_t i = 0; i < script->answers.size(); ++i)
      if (script->answers[i].rfind("OK", 0) != 0) {
        ++failed;
        failures += script->commands[i] + " -> " + script->answers[i] + "\n";
      }

  // What the server holds: every acknowledged booking and plan, the last
  // names, and no hold left.
  for (const Member& m : member) {
    const std::string figures = admin.ask("figures " + m.account);
    EXPECT_EQ(bookedOf(figures, m.todoA) + bookedOf(figures, m.todoB), m.booked) << m.login << ": " << figures;
  }
  for (const auto& [todo, minutes] : planned) {
    const Member* owner = nullptr;
    for (const Member& m : member)
      if (m.todoA == todo) owner = &m;
    const std::string todos = admin.ask("todos " + owner->account);
    EXPECT_NE(todos.find(todo + ":" + taskA + ":" + std::to_string(minutes)), std::string::npos) << todos;
  }
  EXPECT_EQ(admin.ask("read " + taskA), "OK name=" + nameA + " holder=0");
  EXPECT_EQ(admin.ask("read " + taskB), "OK name=" + nameB + " holder=0");

  for (ClientProcess* client : {&admin, &manager, &members[0], &members[1], &members[2]}) quit(*client);
  // The server ended no connection, and gave up no transaction for good.
  const std::string log = ServerTest::readFile(folder.path("tolmsrv9x.log"));
  std::size_t ended = 0, givenUp = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if ((line.find("Data connection") != std::string::npos && line.find(" ended") != std::string::npos) ||
        (line.find("Put from") != std::string::npos && line.find(" refused") != std::string::npos))
      ++ended;
    if (line.find("the client runs it again") != std::string::npos) ++givenUp;
  }
  // The server's own lines, without those of connections and conflicts.
  std::string told;
  std::istringstream again(log);
  for (std::string line; std::getline(again, line);)
    if (line.find("Services,") == std::string::npos && line.find("the client runs it again") == std::string::npos)
      told += line + "\n";
  EXPECT_EQ(failed, 0) << failures << told;
  EXPECT_EQ(ended, 0u) << told;
  // Told for the record: conflicts the clients ran again.
  RecordProperty("conflicts_retried", int(givenUp));
  std::printf("team load: %zu transactions given up for a lock conflict and run again\n", givenUp);
}

INSTANTIATE_TEST_SUITE_P(Team, TeamLoad, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("AtOnce") : std::string("OneAfterAnother");
                         });

}  // namespace

namespace {

// A write lock's rights check reads records outside what it locks (the
// account among them); none of them stays read-locked
// while the lock is held, so another account's change of them is answered
// at once, not after the holder's transaction ends.
class HeldGroupLock : public ClientsOnServer {
protected:
  HeldGroupLock() : ClientsOnServer("held") {}
};

TEST_F(HeldGroupLock, WhatItsCheckReadStaysFreeForOthers) {
  ClientProcess admin, mona;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string monaId = answerField(admin.ask("add-account mona m-secret"), "id");
  const std::string added = admin.ask("add-project Plans Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + monaId + " 2"), "OK");
  ASSERT_FALSE(answerField(start(mona, "mona", "mona", "m-secret"), "account").empty());
  ASSERT_EQ(mona.ask("fetch"), "OK first=1");
  ASSERT_EQ(mona.ask("read " + task).rfind("OK", 0), 0u);

  ASSERT_EQ(mona.ask("hold-group " + task), "OK status=0");
  for (const std::string& change : {"set-account " + monaId + " 1 0", "rename-account " + monaId + " Mona"}) {
    ASSERT_TRUE(admin.send(change));
    EXPECT_EQ(admin.readLine(5000).value_or("(no answer within 5 s)"), "OK") << change;
  }
  EXPECT_EQ(mona.ask("let-go"), "OK status=0");
  quit(mona);
  quit(admin);
}

}  // namespace

// Fourteen members book their days on one task at once, and each booking
// lists the member's to-do in the one approval list of the project's
// manager: every acknowledged booking is in that list at the end, once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "../Support/ClientsOnServer.h"
#include "ListedTodos.h"

using ApprovalsTest::listedTodos;
using ServerTest::answerField;

namespace {

constexpr int kMembers = 14;
const char* const kDays[] = {"2026-12-08", "2026-12-09", "2026-12-10"};

class TeamApprovals : public ClientsOnServer {
protected:
  TeamApprovals() : ClientsOnServer("team-approvals") {}
};

TEST_F(TeamApprovals, EveryMembersBookingAtOnceIsListedForTheManager) {
  ClientProcess admin;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string added = admin.ask("add-project Team Build");
  const std::string task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  ASSERT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
  std::vector<std::string> todos;
  for (int i = 0; i < kMembers; ++i) {
    const std::string login = "m" + std::to_string(i);
    ASSERT_EQ(admin.ask("add-account " + login + " secret").rfind("OK id=", 0), 0u);
    todos.push_back(answerField(admin.ask("add-todo " + task + " login:" + login), "todo"));
    ASSERT_FALSE(todos.back().empty());
  }

  std::vector<std::unique_ptr<ClientProcess>> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<ClientProcess>());
    const std::string login = "m" + std::to_string(i);
    ASSERT_TRUE(launch(*members.back(), login, login, "secret"));
  }
  for (auto& m : members) ASSERT_EQ(m->readLine(60000).value_or("(no answer)").rfind("OK account=", 0), 0u);
  for (auto& m : members) ASSERT_TRUE(m->send("fetch"));
  for (auto& m : members) ASSERT_EQ(m->readLine(60000).value_or("(no answer)"), "OK first=1");

  // All at once, each member's days in turn; every minute count distinct
  // per day so a total names its bookings.
  for (int i = 0; i < kMembers; ++i) {
    std::string script;
    for (int d = 0; d < 3; ++d)
      script += (d ? "\n" : "") + std::string("book ") + todos[std::size_t(i)] + " " + kDays[d] + " " +
                std::to_string(15 << d);
    ASSERT_TRUE(members[std::size_t(i)]->send(script));
  }
  std::map<std::string, std::string> expected;
  for (int i = 0; i < kMembers; ++i) {
    int booked = 0;
    for (int d = 0; d < 3; ++d) {
      const std::string answer = members[std::size_t(i)]->readLine(60000).value_or("(no answer)");
      EXPECT_EQ(answer, "OK") << "m" << i << " on " << kDays[d];
      if (answer == "OK") booked += 15 << d;
    }
    if (booked) expected[todos[std::size_t(i)]] = std::to_string(booked);
  }
  for (auto& m : members) quit(*m);
  EXPECT_EQ(listedTodos(admin.ask("approvals")), expected);
  quit(admin);
}

}  // namespace

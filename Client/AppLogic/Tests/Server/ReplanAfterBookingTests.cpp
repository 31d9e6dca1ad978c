// A manager re-plans a member's to-do after the member booked on it: the
// booking took the to-do out of the group the manager's copy came from, and
// the manager's refresh of that group did not bring it. The re-plan must be
// made on the booked to-do, not on the manager's older copy of it.
#include <gtest/gtest.h>

#include <sstream>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

// "OK figures=[ 8000123:0:90 ...]": the booked minutes of one to-do.
int bookedOf(const std::string& figures, const std::string& todo) {
  std::istringstream words(figures.substr(figures.find('[') + 1));
  for (std::string word; words >> word;)
    if (word.rfind(todo + ":", 0) == 0) return std::stoi(word.substr(word.rfind(':') + 1));
  return -1;
}

class ReplanAfterBooking : public ClientsOnServer {
protected:
  ReplanAfterBooking() : ClientsOnServer("replan") {}
};

TEST_F(ReplanAfterBooking, TheManagersRePlanKeepsTheMembersBooking) {
  ClientProcess admin, manager, ann;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string managerId = answerField(admin.ask("add-account mgr m-secret"), "id");
  const std::string annId = answerField(admin.ask("add-account ann secret"), "id");
  ASSERT_FALSE(managerId.empty() || annId.empty());
  const TeamTasks team = addTeamProject(admin);
  const std::string &build = team.build, &test = team.test;
  ASSERT_EQ(admin.ask("grant " + team.project + " " + managerId + " 2"), "OK");
  const std::string onBuild = answerField(admin.ask("add-todo " + build + " " + annId), "todo");
  const std::string onTest = answerField(admin.ask("add-todo " + test + " " + annId), "todo");
  ASSERT_FALSE(onBuild.empty() || onTest.empty());
  ASSERT_FALSE(answerField(start(manager, "mgr", "mgr", "m-secret"), "account").empty());
  ASSERT_EQ(manager.ask("fetch"), "OK first=1");
  ASSERT_FALSE(answerField(start(ann, "ann", "ann", "secret"), "account").empty());
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");

  EXPECT_EQ(manager.ask("set-planned " + onBuild + " 60"), "OK");
  EXPECT_EQ(ann.ask("book " + onBuild + " 2026-12-08 30"), "OK");
  EXPECT_EQ(manager.ask("refresh"), "OK");
  EXPECT_EQ(ann.ask("book " + onTest + " 2026-12-08 15"), "OK");
  EXPECT_EQ(manager.ask("set-planned " + onBuild + " 61"), "OK");

  const std::string figures = admin.ask("figures " + annId);
  EXPECT_EQ(bookedOf(figures, onBuild), 30) << figures;
  EXPECT_EQ(bookedOf(figures, onTest), 15) << figures;
  const std::string todos = admin.ask("todos " + annId);
  EXPECT_NE(todos.find(onBuild + ":" + build + ":61"), std::string::npos) << todos;
  for (ClientProcess* client : {&admin, &manager, &ann}) quit(*client);
}

}  // namespace

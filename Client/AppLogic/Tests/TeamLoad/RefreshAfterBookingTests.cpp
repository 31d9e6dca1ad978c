// A member's booking and the manager's refresh, one after the other: the
// manager's copy of the member's to-do shows the booking afterwards.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

class RefreshAfterBooking : public ClientsOnServer {
protected:
  RefreshAfterBooking() : ClientsOnServer("booking") {}
};

TEST_F(RefreshAfterBooking, TheManagersRefreshBringsTheMembersBooking) {
  // ann's booking moves her to-do A into a group the manager does not hold:
  // the refresh brings it all the same.
  ClientProcess admin, manager, ann;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string managerId = answerField(admin.ask("add-account mgr m-secret"), "id");
  const std::string annId = answerField(admin.ask("add-account ann secret"), "id");
  const TeamTasks team = addTeamProject(admin);
  const std::string &taskA = team.build, &taskB = team.test;
  ASSERT_EQ(admin.ask("grant " + team.project + " " + managerId + " 2"), "OK");
  const std::string todoA = answerField(admin.ask("add-todo " + taskA + " " + annId), "todo");
  const std::string todoB = answerField(admin.ask("add-todo " + taskB + " " + annId), "todo");
  ASSERT_FALSE(todoA.empty() || todoB.empty());
  ASSERT_FALSE(answerField(start(manager, "mgr", "mgr", "m-secret"), "account").empty());
  ASSERT_EQ(manager.ask("fetch"), "OK first=1");
  ASSERT_FALSE(answerField(start(ann, "ann", "ann", "secret"), "account").empty());
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");
  ASSERT_EQ(manager.ask("set-planned " + todoA + " 60"), "OK");
  ASSERT_EQ(manager.ask("set-planned " + todoB + " 60"), "OK");
  std::printf("before: %s\n", manager.ask("local-todos " + todoA + " " + todoB).c_str());

  ASSERT_EQ(ann.ask("book " + todoA + " 2026-12-08 30"), "OK");
  EXPECT_EQ(manager.ask("refresh"), "OK");
  EXPECT_EQ(manager.ask("local-todos " + todoA + " " + todoB), "OK todos=[ " + todoA + ":60:60:30 " + todoB + ":60:60:0]");
  ASSERT_EQ(ann.ask("book " + todoB + " 2026-12-08 15"), "OK");
  EXPECT_EQ(manager.ask("refresh"), "OK");
  EXPECT_EQ(manager.ask("local-todos " + todoA + " " + todoB), "OK todos=[ " + todoA + ":60:60:30 " + todoB + ":60:60:15]");
  quit(ann);
  quit(manager);
  quit(admin);
}

}  // namespace

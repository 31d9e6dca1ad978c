// Two members, one manager, one server: each member's booking puts her
// to-do back into the manager's approval list that lacks it. Neither may
// drop the other's to-do, whoever commits first and whatever the member
// may write, and no booking is refused.
#include <gtest/gtest.h>

#include <map>

#include "../Support/ClientsOnServer.h"
#include "ListedTodos.h"

using ApprovalsTest::listedTodos;
using ServerTest::answerField;

namespace {

class ApprovalsRepair : public ClientsOnServer, public ::testing::WithParamInterface<bool> {
protected:
  ApprovalsRepair() : ClientsOnServer("approvals") {}

  // Admin's project with one task in progress, a to-do each for tina and
  // tom; tom also writes the project when the parameter says so. Both
  // members book once, Admin's list then loses both to-dos (as an older
  // client left it), and both members read that list afresh.
  void prepare() {
    adminId = answerField(start(admin, "admin", "Admin", ""), "account");
    ASSERT_FALSE(adminId.empty());
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
    ASSERT_EQ(admin.ask("add-account tina t-secret").rfind("OK id=", 0), 0u);
    ASSERT_EQ(admin.ask("add-account tom o-secret").rfind("OK id=", 0), 0u);
    const std::string added = admin.ask("add-project Office-Move Unpack");
    const std::string project = answerField(added, "project"), task = answerField(added, "task");
    ASSERT_FALSE(task.empty()) << added;
    ASSERT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
    tinaTodo = answerField(admin.ask("add-todo " + task + " login:tina"), "todo");
    tomTodo = answerField(admin.ask("add-todo " + task + " login:tom"), "todo");
    ASSERT_FALSE(tinaTodo.empty() || tomTodo.empty());
    if (GetParam()) {
      ASSERT_EQ(admin.ask("grant " + project + " login:tom 2"), "OK");
    }

    ASSERT_FALSE(answerField(start(tina, "tina", "tina", "t-secret"), "account").empty());
    ASSERT_EQ(tina.ask("fetch"), "OK first=1");
    ASSERT_FALSE(answerField(start(tom, "tom", "tom", "o-secret"), "account").empty());
    ASSERT_EQ(tom.ask("fetch"), "OK first=1");
    ASSERT_EQ(tina.ask("book " + tinaTodo + " 2026-12-08 240"), "OK");
    ASSERT_EQ(tom.ask("book " + tomTodo + " 2026-12-08 120"), "OK");
    ASSERT_EQ(admin.ask("unlist " + tinaTodo), "OK");
    ASSERT_EQ(admin.ask("unlist " + tomTodo), "OK");
    ASSERT_EQ(admin.ask("approvals"), "OK todos=[]");
    ASSERT_EQ(tina.ask("read " + adminId).rfind("OK", 0), 0u);
    ASSERT_EQ(tom.ask("read " + adminId).rfind("OK", 0), 0u);
  }

  void expectBothListed() {
    const std::map<std::string, std::string> expected{{tinaTodo, "300"}, {tomTodo, "180"}};
    EXPECT_EQ(listedTodos(admin.ask("approvals")), expected);
    quit(tina);
    quit(tom);
    quit(admin);
  }

  ClientProcess admin, tina, tom;
  std::string adminId, tinaTodo, tomTodo;
};

TEST_P(ApprovalsRepair, OneAfterTheOther) {
  prepare();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tina.ask("book " + tinaTodo + " 2026-12-09 60"), "OK");
  // tom's copy of Admin's list is the one he read before tina's repair.
  EXPECT_EQ(tom.ask("book " + tomTodo + " 2026-12-09 60"), "OK");
  expectBothListed();
}

TEST_P(ApprovalsRepair, AtOnce) {
  prepare();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(tina.send("book " + tinaTodo + " 2026-12-09 60"));
  ASSERT_TRUE(tom.send("book " + tomTodo + " 2026-12-09 60"));
  EXPECT_EQ(tina.readLine().value_or("(no answer)"), "OK");
  EXPECT_EQ(tom.readLine().value_or("(no answer)"), "OK");
  expectBothListed();
}

INSTANTIATE_TEST_SUITE_P(TomWritesTheTask, ApprovalsRepair, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithWriteRight") : std::string("WithoutWriteRight");
                         });

}  // namespace

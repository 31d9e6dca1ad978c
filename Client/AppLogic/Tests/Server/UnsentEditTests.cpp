// Client processes against the real server: an account edits a task it
// holds on one computer (committed there, not yet checked in), then checks
// the task in from another computer. Back on the first, the fetch brings
// the server's version in place of the edit, and the user is told.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace UnsentEditTests {

class UnsentEdit : public ClientsOnServer {
protected:
  UnsentEdit() : ClientsOnServer("unsentedit") {}
};

TEST_F(UnsentEdit, ReplacedByACheckInElsewhereIsReportedToItsOwner) {
  ClientProcess admin;
  ASSERT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
  const std::string task = sharePlansWithBob(admin).task;
  ASSERT_FALSE(task.empty());
  quit(admin);

  ClientProcess first;
  ASSERT_FALSE(answerField(start(first, "first", "bob", "b-secret"), "account").empty());
  EXPECT_EQ(first.ask("fetch"), "OK first=1");
  EXPECT_EQ(first.ask("checkout " + task), "OK");
  EXPECT_EQ(first.ask("set-name " + task + " Draft"), "OK");
  quit(first);

  ClientProcess second;
  ASSERT_FALSE(answerField(start(second, "second", "bob", "b-secret"), "account").empty());
  EXPECT_EQ(second.ask("fetch"), "OK first=1");
  EXPECT_EQ(second.ask("checkin " + task), "OK");
  quit(second);

  ClientProcess again;
  ASSERT_FALSE(answerField(start(again, "first", "bob", "b-secret"), "account").empty());
  // The fetch replaces the edit with the checked-in version and says so (a
  // message of its own, number -1), once.
  EXPECT_EQ(again.ask("fetch"), "OK first=1 msg=-1");
  EXPECT_EQ(again.ask("read " + task), "OK name=Design holder=0");
  quit(again);
}

}  // namespace UnsentEditTests

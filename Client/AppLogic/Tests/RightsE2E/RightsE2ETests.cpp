// Two client processes against the real server: an account without write
// right on a project changes one of its tasks; the server refuses the
// commit, the client rolls back and says so, and the other client still
// sees the task as it was.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

class RightsE2E : public ClientsOnServer {
protected:
  RightsE2E() : ClientsOnServer("rightsclients") {}
};

TEST_F(RightsE2E, ACommitWithoutWriteRightIsRefusedAndRolledBack) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(a.ask("fetch"), "OK first=1");
  ASSERT_EQ(a.ask("add-account bob b-secret").rfind("OK id=", 0), 0u);
  const std::string added = a.ask("add-project Plans Design");
  const std::string task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;

  ClientProcess b;
  ASSERT_FALSE(answerField(start(b, "b", "bob", "b-secret"), "account").empty());
  EXPECT_EQ(b.ask("fetch"), "OK first=1");

  // Bob's change of the task goes to the server with its check-out; the
  // client gives its transaction up and reports the failure.
  const std::string refused = b.ask("checkout " + task);
  EXPECT_EQ(refused.rfind("ERR", 0), 0u) << refused;
  // The server's log names the account, the object and the rule.
  const std::string log = ServerTest::readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(log.find("refused for account bob, object " + task + ": TaskTreeNode: task write"), std::string::npos) << log;
  EXPECT_EQ(b.ask("read " + task), "OK name=Design holder=0");
  EXPECT_EQ(a.ask("read " + task), "OK name=Design holder=0");
  // The connection goes on: the administrator's own change still passes.
  EXPECT_EQ(a.ask("checkout " + task), "OK");
  EXPECT_EQ(a.ask("set-name " + task + " Reviewed"), "OK");
  EXPECT_EQ(a.ask("checkin " + task), "OK");
  EXPECT_EQ(b.ask("read " + task), "OK name=Reviewed holder=0");
  quit(b);
  quit(a);
}

}  // namespace

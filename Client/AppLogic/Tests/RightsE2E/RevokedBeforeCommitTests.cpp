// A member's put is judged by her rights when it comes, and her commit
// follows later. When the administrator takes her right away in between
// (answered at once: nothing of hers holds him up), the commit does not
// stand on the right she had: it is given up, and the change run again is
// refused. Without the revocation the same put and commit store the change.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

class RevokedBeforeCommit : public ClientsOnServer {
protected:
  RevokedBeforeCommit() : ClientsOnServer("revoked") {}
};

TEST_F(RevokedBeforeCommit, ACommitAfterTheRightWasTakenAwayIsNotStored) {
  ClientProcess admin, mem;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string memId = answerField(admin.ask("add-account mem pw-mem"), "id");
  const std::string added = admin.ask("add-project Q Q1");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + memId + " 2"), "OK");
  ASSERT_FALSE(answerField(start(mem, "mem", "mem", "pw-mem"), "account").empty());
  ASSERT_EQ(mem.ask("fetch"), "OK first=1");
  ASSERT_EQ(mem.ask("checkout " + task), "OK");

  // The right stands to the commit: stored.
  EXPECT_EQ(mem.ask("hold-rename " + task + " Kept"), "OK status=0");
  EXPECT_EQ(mem.ask("commit-held"), "OK status=0");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Kept holder=" + memId);

  // Taken away between the put and the commit: given up, not stored.
  EXPECT_EQ(mem.ask("hold-rename " + task + " Late"), "OK status=0");
  ASSERT_TRUE(admin.send("grant " + project + " " + memId + " 4"));
  EXPECT_EQ(admin.readLine(5000).value_or("(no answer within 5 s)"), "OK");
  EXPECT_EQ(mem.ask("commit-held"), "OK status=FFFC");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Kept holder=" + memId);
  // Sent again (a change of a held task goes with its check-in), it is
  // refused by the right she has now.
  EXPECT_EQ(mem.ask("set-name " + task + " Late"), "OK");
  const std::string again = mem.ask("checkin " + task);
  EXPECT_EQ(again.rfind("ERR The server refused the change: ", 0), 0u) << again;
  EXPECT_EQ(admin.ask("read " + task), "OK name=Kept holder=" + memId);
  quit(mem);
  quit(admin);
}

}  // namespace

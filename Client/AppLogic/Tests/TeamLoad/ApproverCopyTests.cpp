// Two members book on one project in turn, never at once; its approver is
// the administrator, on whose group listed to-dos lie. bob's first booking
// lists his to-do there; ann's next booking of a to-do listed before locks
// only that to-do in the approver's group (her copy of the approver's
// record is older than bob's listing) and becomes the newest change there.
// Her first booking of another to-do then lists it with the approver: that
// change must start from the record as stored, bob's entry in it, not from
// her older copy (refused then as a change of another member's approval).
// Every booking is stored, as when each comes after a refresh.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

class ApproverCopy : public ClientsOnServer {
protected:
  ApproverCopy() : ClientsOnServer("approver") {}
};

TEST_F(ApproverCopy, AListingAfterAnOwnChangeOnTopStartsFromTheStoredRecord) {
  ClientProcess admin, ann, bob;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string annId = answerField(admin.ask("add-account ann secret"), "id");
  const std::string bobId = answerField(admin.ask("add-account bob secret"), "id");
  const TeamTasks team = addTeamProject(admin);
  const std::string listed = answerField(admin.ask("add-todo " + team.build + " " + annId), "todo");
  const std::string sub = answerField(admin.ask("add-task " + team.build + " Parts"), "task");
  ASSERT_EQ(admin.ask("start-task " + sub + " 2026-12-07"), "OK");
  const std::string second = answerField(admin.ask("add-todo " + sub + " " + annId), "todo");
  const std::string bobs = answerField(admin.ask("add-todo " + team.test + " " + bobId), "todo");
  ASSERT_FALSE(listed.empty() || second.empty() || bobs.empty());
  ASSERT_FALSE(answerField(start(ann, "ann", "ann", "secret"), "account").empty());
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");
  ASSERT_FALSE(answerField(start(bob, "bob", "bob", "secret"), "account").empty());
  ASSERT_EQ(bob.ask("fetch"), "OK first=1");

  ASSERT_EQ(ann.ask("book " + listed + " 2026-12-08 30"), "OK");
  ASSERT_EQ(ann.ask("refresh"), "OK");
  ASSERT_EQ(bob.ask("book " + bobs + " 2026-12-08 15"), "OK");
  EXPECT_EQ(ann.ask("book " + listed + " 2026-12-09 30"), "OK");
  EXPECT_EQ(ann.ask("book " + second + " 2026-12-09 45"), "OK");

  // Read back afresh: every booking stored, and both members' to-dos
  // listed with the approver.
  quit(admin);
  ClientProcess auditor;
  ASSERT_FALSE(answerField(start(auditor, "auditor", "Admin", ""), "account").empty());
  ASSERT_EQ(auditor.ask("fetch"), "OK first=1");
  EXPECT_EQ(auditor.ask("local-todos " + listed + " " + second + " " + bobs),
            "OK todos=[ " + listed + ":0:0:60 " + second + ":0:0:45 " + bobs + ":0:0:15]");
  const std::string approvals = auditor.ask("approval-list login:Admin");
  for (const std::string& todo : {listed, second, bobs})
    EXPECT_NE(approvals.find(todo), std::string::npos) << todo << " not listed: " << approvals;
  quit(auditor);
  quit(bob);
  quit(ann);
}

}  // namespace

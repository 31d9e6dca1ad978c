// Two client processes, each with its own profile and synchronisation
// controller, against the real server: a task held by one is refused to
// the other with message 45 until it is checked in, the other then sees
// the change; a password change; and a server killed while a client is
// on-line, restarted with the committed work still there.
#include <gtest/gtest.h>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;
using ServerTest::ServerProcess;

namespace {

class TwoClients : public ClientsOnServer {
protected:
  TwoClients() : ClientsOnServer("synchroclients") {}
};

TEST_F(TwoClients, HoldingTheTaskPasswordAndAKilledServer) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(a.ask("fetch"), "OK first=1");
  const std::string bobAdded = a.ask("add-account bob b-secret");
  ASSERT_EQ(bobAdded.rfind("OK id=", 0), 0u);
  const std::string added = a.ask("add-project Shared Design");
  const std::string task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  // The server lets only a writer of the project change its tasks.
  EXPECT_EQ(a.ask("grant " + answerField(added, "project") + " " + answerField(bobAdded, "id") + " 2"), "OK");

  ClientProcess b;
  const std::string bob = answerField(start(b, "b", "bob", "b-secret"), "account");
  ASSERT_FALSE(bob.empty());
  EXPECT_EQ(b.ask("fetch"), "OK first=1");

  // A holds the task: B is refused until A checks its change in.
  EXPECT_EQ(a.ask("checkout " + task), "OK");
  EXPECT_EQ(answerField(b.ask("checkout " + task), "msg"), "45");
  EXPECT_EQ(a.ask("set-name " + task + " Reviewed"), "OK");
  EXPECT_EQ(a.ask("checkin " + task), "OK");
  EXPECT_EQ(b.ask("checkout " + task), "OK");
  EXPECT_EQ(b.ask("read " + task), "OK name=Reviewed holder=" + bob);
  EXPECT_EQ(b.ask("checkin " + task), "OK");

  // B's new password is the only one the server takes from then on.
  EXPECT_EQ(b.ask("password n3w-secret"), "OK");
  EXPECT_EQ(b.ask("disconnect"), "OK");
  EXPECT_EQ(b.ask("login bob b-secret"), "ABORT password-refused");
  EXPECT_EQ(b.ask("login bob n3w-secret"), "OK account=" + bob);
  quit(b);

  // The server dies while A is on-line: A's next operation shows the
  // notice and goes off-line.
  server.signal(SIGKILL);
  ASSERT_TRUE(server.waitExit().has_value());
  EXPECT_EQ(a.ask("read " + task), "OFFLINE msg=55");

  // After the restart A reconnects and finds its committed work, and so
  // does a new client on a new profile.
  ServerProcess restarted;
  ASSERT_TRUE(folder.start(restarted));
  ASSERT_TRUE(restarted.waitReady()) << restarted.stderrText();
  EXPECT_EQ(a.ask("online"), "OK");
  EXPECT_EQ(a.ask("read " + task), "OK name=Reviewed holder=0");
  ClientProcess c;
  EXPECT_EQ(start(c, "c", "bob", "n3w-secret"), "OK account=" + bob);
  EXPECT_EQ(c.ask("fetch"), "OK first=1");
  EXPECT_EQ(c.ask("read " + task), "OK name=Reviewed holder=0");
  quit(c);
  quit(a);
  restarted.signal(SIGTERM);
  restarted.waitExit();
}

// The manager keeps the project open while the administrator renames a task
// and checks it in: Refresh Project from Server brings the new name.
TEST_F(TwoClients, RefreshProjectBringsATeammatesCheckedInChange) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(a.ask("fetch"), "OK first=1");
  const std::string bobAdded = a.ask("add-account bob b-secret");
  const std::string added = a.ask("add-project Shared Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  EXPECT_EQ(a.ask("grant " + project + " " + answerField(bobAdded, "id") + " 2"), "OK");

  ClientProcess b;
  ASSERT_FALSE(answerField(start(b, "b", "bob", "b-secret"), "account").empty());
  EXPECT_EQ(b.ask("fetch"), "OK first=1");
  EXPECT_EQ(b.ask("show " + project).rfind("OK name=Shared", 0), 0u);  // the project window's tasks
  EXPECT_EQ(b.ask("local-name " + task), "OK name=Design");

  EXPECT_EQ(a.ask("checkout " + task), "OK");
  EXPECT_EQ(a.ask("set-name " + task + " Reviewed"), "OK");
  EXPECT_EQ(a.ask("checkin " + task), "OK");
  EXPECT_EQ(b.ask("refresh-project " + project), "OK");
  EXPECT_EQ(b.ask("local-name " + task), "OK name=Reviewed");
  quit(b);
  quit(a);
}

// The administrator's forced check-in of a task another account holds: the
// server admits the release and nothing else of the hold; the holder's
// client finds the task free and is told its unsent rename was not kept. A
// member of the project may not do the same.
TEST_F(TwoClients, AnAdministratorsForcedCheckInReleasesAnothersHold) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  EXPECT_EQ(a.ask("fetch"), "OK first=1");
  const std::string bobAdded = a.ask("add-account bob b-secret");
  const std::string carolAdded = a.ask("add-account carol c-secret");
  const std::string added = a.ask("add-project Shared Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  EXPECT_EQ(a.ask("grant " + project + " " + answerField(bobAdded, "id") + " 2"), "OK");
  EXPECT_EQ(a.ask("grant " + project + " " + answerField(carolAdded, "id") + " 2"), "OK");

  ClientProcess b;
  const std::string bob = answerField(start(b, "b", "bob", "b-secret"), "account");
  ASSERT_FALSE(bob.empty());
  EXPECT_EQ(b.ask("fetch"), "OK first=1");
  EXPECT_EQ(b.ask("checkout " + task), "OK");
  EXPECT_EQ(b.ask("set-name " + task + " Draft"), "OK");

  const std::string refused = "ERR The server refused the change: the object is checked out by another account.";
  const std::string free = "OK name=Design holder=0";
  ClientProcess c;
  const std::string carol = answerField(start(c, "c", "carol", "c-secret"), "account");
  ASSERT_FALSE(carol.empty());
  EXPECT_EQ(c.ask("fetch"), "OK first=1");
  const std::string heldSeenByCarol = c.ask("read " + task);
  EXPECT_EQ(heldSeenByCarol.rfind("OK name=Design holder=", 0), 0u);
  EXPECT_NE(heldSeenByCarol, free);
  EXPECT_EQ(c.ask("force-checkin " + task), refused);
  EXPECT_EQ(c.ask("read " + task), heldSeenByCarol);
  quit(c);

  // Nothing but the release: the hold kept, or released with its holder's
  // record changed, is refused to the administrator too.
  const std::string heldSeenByAdmin = a.ask("read " + task);
  EXPECT_NE(heldSeenByAdmin, free);
  EXPECT_EQ(a.ask("touch " + task), refused);
  EXPECT_EQ(a.ask("force-checkin-swap " + task + " " + bob + " " + carol), refused);
  EXPECT_EQ(a.ask("read " + task), heldSeenByAdmin);

  EXPECT_EQ(a.ask("force-checkin " + task), "OK");
  EXPECT_EQ(a.ask("read " + task), free);
  EXPECT_EQ(b.ask("read " + task), free + " msg=-1");
  // The task is free: the administrator takes it.
  EXPECT_EQ(a.ask("checkout " + task), "OK");
  quit(b);
  quit(a);
}

}  // namespace

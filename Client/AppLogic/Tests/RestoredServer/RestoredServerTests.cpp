// The server's database restored from a backup under its clients: a client
// that was running when it happened and one started again afterwards are
// told so (message 204), drop what they cached of the server, and work on;
// nothing made after the backup point comes back to the server.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "../Support/ClientsOnServer.h"
#include "Process/DatabaseCopy.h"

using ServerTest::answerField;

namespace {

constexpr const char* kRestorePoint = "5f0e2b7c-1d3a-4c59-9e8b-2a6f7d4c3b1e";

class RestoredServer : public ClientsOnServer {
protected:
  RestoredServer() : ClientsOnServer("restored") {}
  static bool ok(const std::string& answer) { return answer.rfind("OK", 0) == 0; }
};

TEST_F(RestoredServer, ClientsDropTheirServerDataAndWorkOnWithNothingFromAfterTheBackup) {
  // The administrator's client runs throughout; bob's ends before the
  // restore and starts again after it, on the same profile.
  ClientProcess admin, bob;
  const SharedPlans shared = [&] {
    EXPECT_TRUE(ok(start(admin, "admin", "Admin", "")));
    return sharePlansWithBob(admin);
  }();
  ASSERT_FALSE(shared.task.empty());
  ASSERT_TRUE(ok(start(bob, "bob", "bob", "b-secret")));
  ASSERT_EQ(bob.ask("fetch"), "OK first=1");
  ASSERT_TRUE(ok(bob.ask("show " + shared.task)));
  quit(bob);
  const std::string atTheBackup = dumpAs("backup", "bob", "b-secret", {shared.project});

  // The backup, taken while the server is stopped; then work it lacks.
  ServerTest::DatabaseCopy backup;
  ServerTest::ServerProcess second, restored;
  restart(server, second);
  ASSERT_TRUE(backup.take(folder));
  const std::string added = admin.ask("add-project After Plan");
  const std::string after = answerField(added, "project");
  ASSERT_FALSE(after.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + after + " " + shared.bob + " 2"), "OK");
  // bob's client reads it, and ends.
  ASSERT_TRUE(ok(start(bob, "bob", "bob", "b-secret")));
  ASSERT_TRUE(ok(bob.ask("fetch")));
  ASSERT_TRUE(ok(bob.ask("show " + after)));
  quit(bob);
  second.signal(SIGTERM);
  ASSERT_EQ(second.waitExit(), 0);
  ASSERT_TRUE(backup.putBack(folder, kRestorePoint));
  ASSERT_TRUE(folder.start(restored));
  ASSERT_TRUE(restored.waitReady()) << restored.stderrText();

  // The running client's next refresh meets the restore.
  const std::string refreshed = admin.ask("fetch");
  EXPECT_TRUE(ok(refreshed)) << refreshed;
  EXPECT_NE(refreshed.find("msg=204"), std::string::npos) << refreshed;
  EXPECT_TRUE(ok(admin.ask("show " + shared.task)));
  EXPECT_FALSE(ok(admin.ask("show " + after)));
  // bob's client again on its profile from before the restore (this
  // client opens it after the log-in, at its first fetch).
  ASSERT_TRUE(ok(start(bob, "bob", "bob", "b-secret")));
  const std::string fetched = bob.ask("fetch");
  EXPECT_TRUE(ok(fetched)) << fetched;
  EXPECT_NE(fetched.find("msg=204"), std::string::npos) << fetched;
  EXPECT_TRUE(ok(bob.ask("show " + shared.task)));
  EXPECT_FALSE(ok(bob.ask("show " + after)));
  quit(bob);
  EXPECT_EQ(dumpAs("restored", "bob", "b-secret", {shared.project}), atTheBackup);

  // Both go on working.
  const std::string addedNext = admin.ask("add-project Next Plan");
  const std::string next = answerField(addedNext, "project");
  ASSERT_FALSE(next.empty()) << addedNext;
  // bob by his login: the id add-account answered was this client's own.
  EXPECT_EQ(admin.ask("grant " + next + " login:bob 2"), "OK");
  ASSERT_TRUE(ok(start(bob, "bob", "bob", "b-secret")));
  EXPECT_TRUE(ok(bob.ask("fetch")));
  EXPECT_TRUE(ok(bob.ask("show " + next)));
  quit(bob);
  quit(admin);
  restored.signal(SIGTERM);
  EXPECT_EQ(restored.waitExit(), 0);
}

}  // namespace

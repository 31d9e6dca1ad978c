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

  // The running client's next refresh meets the restore; the project it
  // added after the backup is named after the notice.
  const std::string refreshed = admin.ask("fetch");
  EXPECT_EQ(refreshed, "OK first=0 msg=-1");
  const std::string told = admin.ask("last-notice");
  EXPECT_NE(told.find("\"After\" (not on the server)"), std::string::npos) << told;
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

// A member books from her running client, the server is restored from a
// backup taken after the booking, and the same client, told of the restore
// at its next fetch, books again: what it kept of her timesheet went with
// the server's data, and the booking is stored beside the first.
TEST_F(RestoredServer, ARunningClientBooksAgainAfterTheRestore) {
  ClientProcess admin, ann;
  ASSERT_TRUE(ok(start(admin, "admin", "Admin", "")));
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string annId = answerField(admin.ask("add-account ann a-secret"), "id");
  const std::string added = admin.ask("add-project Plans Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(annId.empty() || task.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + annId + " 2"), "OK");
  ASSERT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
  const std::string todo = answerField(admin.ask("add-todo " + task + " " + annId), "todo");
  ASSERT_FALSE(todo.empty());
  quit(admin);
  ASSERT_TRUE(ok(start(ann, "ann", "ann", "a-secret")));
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");
  ASSERT_EQ(ann.ask("book " + todo + " 2026-12-08 60"), "OK");

  ServerTest::DatabaseCopy backup;
  ServerTest::ServerProcess restored;
  server.signal(SIGTERM);
  ASSERT_EQ(server.waitExit(), 0);
  ASSERT_TRUE(backup.take(folder));
  ASSERT_TRUE(backup.putBack(folder, kRestorePoint));
  ASSERT_TRUE(folder.start(restored));
  ASSERT_TRUE(restored.waitReady()) << restored.stderrText();

  const std::string refreshed = ann.ask("fetch");
  EXPECT_TRUE(ok(refreshed)) << refreshed;
  EXPECT_NE(refreshed.find("msg=204"), std::string::npos) << refreshed;
  // Her booking from before the backup is there: no list follows the notice.
  EXPECT_EQ(ann.ask("last-notice"), "OK text=");
  EXPECT_EQ(ann.ask("book " + todo + " 2026-12-09 120"), "OK");
  EXPECT_EQ(ann.ask("book " + todo + " 2026-12-10 30"), "OK");
  quit(ann);
  ClientProcess auditor;
  ASSERT_TRUE(ok(start(auditor, "auditor", "Admin", "")));
  ASSERT_EQ(auditor.ask("fetch"), "OK first=1");
  EXPECT_EQ(auditor.ask("days login:ann"), "OK days=[ " + todo + ":210:2026-12-08=60,2026-12-09=120,2026-12-10=30]");
  quit(auditor);
  restored.signal(SIGTERM);
  EXPECT_EQ(restored.waitExit(), 0);
}

// mia holds the task "Design" of the project "Plans" checked out; the
// server is restored under her running client from backups taken while
// she works.
class HeldAcrossRestore : public RestoredServer {
protected:
  void SetUp() override {
    RestoredServer::SetUp();
    ClientProcess admin;
    ASSERT_TRUE(ok(start(admin, "admin", "Admin", "")));
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
    miaId = answerField(admin.ask("add-account mia m-secret"), "id");
    const std::string added = admin.ask("add-project Plans Design");
    project = answerField(added, "project");
    task = answerField(added, "task");
    ASSERT_FALSE(miaId.empty() || task.empty()) << added;
    ASSERT_EQ(admin.ask("grant " + project + " " + miaId + " 2"), "OK");
    quit(admin);
    ASSERT_TRUE(ok(start(mia, "mia", "mia", "m-secret")));
    ASSERT_EQ(mia.ask("fetch"), "OK first=1");
    ASSERT_EQ(mia.ask("checkout " + task), "OK");
  }
  void TearDown() override {
    quit(mia);
    running->signal(SIGTERM);
    EXPECT_EQ(running->waitExit(), 0);
  }
  // The server stopped and its folder copied; started again on it.
  void takeBackup() {
    running->signal(SIGTERM);
    ASSERT_EQ(running->waitExit(), 0);
    ASSERT_TRUE(backup.take(folder));
    ASSERT_TRUE(folder.start(afterBackup));
    ASSERT_TRUE(afterBackup.waitReady()) << afterBackup.stderrText();
    running = &afterBackup;
  }
  // The server stopped and the backup put back with its restore point.
  void restoreBackup() {
    running->signal(SIGTERM);
    ASSERT_EQ(running->waitExit(), 0);
    ASSERT_TRUE(backup.putBack(folder, kRestorePoint));
    ASSERT_TRUE(folder.start(restored));
    ASSERT_TRUE(restored.waitReady()) << restored.stderrText();
    running = &restored;
  }
  // The task as a new client reads it from the server.
  std::string readBack() {
    ClientProcess auditor;
    EXPECT_TRUE(ok(start(auditor, "auditor" + std::to_string(++audits), "Admin", "")));
    EXPECT_EQ(auditor.ask("fetch"), "OK first=1");
    const std::string read = auditor.ask("read " + task);
    quit(auditor);
    return read;
  }

  ClientProcess mia;
  std::string miaId, project, task;
  ServerTest::DatabaseCopy backup;
  ServerTest::ServerProcess afterBackup, restored;
  ServerTest::ServerProcess* running = &server;
  int audits = 0;
};

// Her rename, made and never sent before a backup taken after her
// check-out, stays in her copy through the restore (the restored server's
// version is the one she checked out, still hers), and her check-in sends
// it; the task stays hers to check out again.
TEST_F(HeldAcrossRestore, HerUnsentRenameIsKeptAndHerCheckInSendsIt) {
  ASSERT_EQ(mia.ask("set-name " + task + " Redesign"), "OK");
  takeBackup();
  restoreBackup();

  EXPECT_EQ(mia.ask("fetch"), "OK first=0 msg=204");
  EXPECT_EQ(mia.ask("local-name " + task), "OK name=Redesign");
  EXPECT_EQ(mia.ask("checkin " + task), "OK");
  EXPECT_EQ(readBack(), "OK name=Redesign holder=0");
  EXPECT_EQ(mia.ask("checkout " + task), "OK");
}

// After the backup she checked the task in and out again: the restored
// server's version is not the one her copy is based on. Her new rename is
// not kept, and she is told so by the task's name; her check-in is taken.
TEST_F(HeldAcrossRestore, ACopyTheRestoredServerDoesNotBaseIsReplacedAndToldByName) {
  takeBackup();
  ASSERT_EQ(mia.ask("set-name " + task + " First"), "OK");
  ASSERT_EQ(mia.ask("checkin " + task), "OK");
  ASSERT_EQ(mia.ask("checkout " + task), "OK");
  ASSERT_EQ(mia.ask("set-name " + task + " Second"), "OK");
  restoreBackup();

  EXPECT_EQ(mia.ask("fetch"), "OK first=0 msg=-1");
  const std::string told = mia.ask("last-notice");
  EXPECT_NE(told.find("\"Design\""), std::string::npos) << told;
  EXPECT_EQ(mia.ask("local-name " + task), "OK name=Design");
  EXPECT_EQ(mia.ask("checkin " + task), "OK");
  EXPECT_EQ(readBack(), "OK name=Design holder=0");
  EXPECT_EQ(mia.ask("checkout " + task), "OK");
}

// A project made after the backup, whose task she holds there, is one the
// restored server does not have: her rename of its task is told by name,
// and her copy of it goes (the restored server may give its id to another
// object).
TEST_F(HeldAcrossRestore, AHeldObjectTheRestoredServerLacksIsToldAndGoes) {
  takeBackup();
  ClientProcess admin;
  ASSERT_TRUE(ok(start(admin, "admin", "Admin", "")));
  ASSERT_TRUE(ok(admin.ask("fetch")));
  const std::string added = admin.ask("add-project Later Step");
  const std::string later = answerField(added, "project"), step = answerField(added, "task");
  ASSERT_FALSE(step.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + later + " " + miaId + " 2"), "OK");
  quit(admin);
  ASSERT_TRUE(ok(mia.ask("fetch")));
  ASSERT_EQ(mia.ask("checkout " + step), "OK");
  ASSERT_EQ(mia.ask("set-name " + step + " Latest"), "OK");
  restoreBackup();

  EXPECT_EQ(mia.ask("fetch"), "OK first=0 msg=-1");
  const std::string told = mia.ask("notices");
  EXPECT_NE(told.find("\"Latest\""), std::string::npos) << told;
  EXPECT_EQ(mia.ask("held " + step), "OK held=0");
  EXPECT_EQ(mia.ask("held " + later), "OK held=0");
  EXPECT_EQ(mia.ask("local-name " + task), "OK name=Design");
  EXPECT_EQ(mia.ask("checkin " + task), "OK");
  EXPECT_EQ(readBack(), "OK name=Design holder=0");
}

// Off-line (Work Offline) through the restore, she renames the task she
// holds; going back on-line connects, meets the restore, and her rename is
// kept for her check-in.
TEST_F(HeldAcrossRestore, AnOfflineRenameIsKeptWhenSheGoesBackOnline) {
  ASSERT_EQ(mia.ask("go-offline"), "OK");
  takeBackup();
  restoreBackup();
  ASSERT_EQ(mia.ask("set-name " + task + " Away"), "OK");

  EXPECT_EQ(mia.ask("go-online"), "ABORT msg=204");
  EXPECT_EQ(mia.ask("local-name " + task), "OK name=Away");
  EXPECT_EQ(mia.ask("checkin " + task), "OK");
  EXPECT_EQ(readBack(), "OK name=Away holder=0");
}

// A member's work the server took after its backup: hours on a day, a
// check-in that renamed her task. After the restore she is told each by
// name (what she did before the backup is not named), whether her client
// ran through the restore or was started again after it.
class WhatTheRestoreTook : public RestoredServer, public ::testing::WithParamInterface<bool> {};

TEST_P(WhatTheRestoreTook, IsListedByNameAfterTheNotice) {
  const bool runsThrough = GetParam();
  ClientProcess admin, ann;
  ASSERT_TRUE(ok(start(admin, "admin", "Admin", "")));
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string annId = answerField(admin.ask("add-account ann a-secret"), "id");
  const std::string added = admin.ask("add-project Plans Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(annId.empty() || task.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + annId + " 2"), "OK");
  ASSERT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
  const std::string todo = answerField(admin.ask("add-todo " + task + " " + annId), "todo");
  ASSERT_FALSE(todo.empty());
  quit(admin);
  ASSERT_TRUE(ok(start(ann, "ann", "ann", "a-secret")));
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");
  ASSERT_EQ(ann.ask("book " + todo + " 2026-12-08 60"), "OK");

  ServerTest::DatabaseCopy backup;
  ServerTest::ServerProcess second, restored;
  restart(server, second);
  ASSERT_TRUE(backup.take(folder));
  ASSERT_EQ(ann.ask("book " + todo + " 2026-12-09 120"), "OK");
  ASSERT_EQ(ann.ask("checkout " + task), "OK");
  ASSERT_EQ(ann.ask("set-name " + task + " Redesign"), "OK");
  ASSERT_EQ(ann.ask("checkin " + task), "OK");
  if (!runsThrough) quit(ann);
  second.signal(SIGTERM);
  ASSERT_EQ(second.waitExit(), 0);
  ASSERT_TRUE(backup.putBack(folder, kRestorePoint));
  ASSERT_TRUE(folder.start(restored));
  ASSERT_TRUE(restored.waitReady()) << restored.stderrText();

  if (!runsThrough) {
    ASSERT_TRUE(ok(start(ann, "ann", "ann", "a-secret")));
  }
  // The profile's data from before the restore went: its root is new.
  EXPECT_EQ(ann.ask("fetch"), runsThrough ? "OK first=0 msg=-1" : "OK first=1 msg=-1");
  const std::string told = ann.ask("last-notice");
  EXPECT_NE(told.find("hours of \"Design\" on 2026-12-09"), std::string::npos) << told;
  EXPECT_NE(told.find("check-in of \"Redesign\" (on the server: \"Design\")"), std::string::npos) << told;
  EXPECT_EQ(told.find("2026-12-08"), std::string::npos) << told;
  // Told once: the next fetch lists nothing again.
  EXPECT_EQ(ann.ask("fetch"), "OK first=0");
  quit(ann);
  restored.signal(SIGTERM);
  EXPECT_EQ(restored.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Member, WhatTheRestoreTook, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "RunningThroughTheRestore" : "LoggingInAfterTheRestore");
                         });

}  // namespace

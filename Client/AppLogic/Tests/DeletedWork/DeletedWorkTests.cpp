// Work sent for an object another user deleted, against the real server
// with two accounts: the administrator deletes, bob works on from his copy.
// The server refuses the work or keeps what it may, never accepts it for the
// next start's collection to destroy; bob is told, his copy goes, and his
// connection stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;
using ServerTest::readFile;
using ServerTest::ServerProcess;
using ServerTest::waitForLogLines;
using ServerTest::writeFile;

namespace {

const std::string kDeleted =
    "ERR Cannot complete operation because the requested object has been deleted from the server by another user.";

class DeletedWork : public ClientsOnServer {
protected:
  DeletedWork() : ClientsOnServer("deletedwork") {}

  // The administrator's project "Plans" with Design, and under it Drafting
  // and Review, writable by bob.
  void SetUp() override {
    ClientsOnServer::SetUp();
    ASSERT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
    const SharedPlans shared = sharePlansWithBob(admin);
    project = shared.project;
    design = shared.task;
    drafting = answerField(admin.ask("add-task " + design + " Drafting"), "task");
    review = answerField(admin.ask("add-task " + design + " Review"), "task");
    ASSERT_FALSE(drafting.empty() || review.empty());
  }
  void TearDown() override {
    if (adminOpen) quitAdmin();
    if (restartedUp) {
      restarted.signal(SIGTERM);
      EXPECT_EQ(restarted.waitExit(), 0);
    }
    ClientsOnServer::TearDown();
  }
  // bob's client on his profile "b", fetched.
  void startBob(ClientProcess& bob, bool firstFetch) {
    ASSERT_EQ(start(bob, "b", "bob", "b-secret").rfind("OK account=", 0), 0u);
    if (firstFetch)
      ASSERT_EQ(bob.ask("fetch"), "OK first=1");
    else
      ASSERT_EQ(bob.ask("fetch").rfind("OK first=", 0), 0u);
  }
  // The administrator leaves, the next start collects what he deleted, and
  // bob comes back.
  void collectAndStartBob(ClientProcess& bob) {
    quitAdmin();
    restart(server, restarted);
    restartedUp = true;
    startBob(bob, false);
  }
  void quitAdmin() {
    adminOpen = false;
    quit(admin);
  }
  // The administrator takes Drafting, with what is below it, out of the
  // plan; `answer` says whether the window asked first (to-dos go with it).
  void removeDrafting(const std::string& answer = "OK") {
    ASSERT_EQ(admin.ask("remove-task " + drafting), answer) << readFile(folder.path("tolmsrv9x.log"));
  }
  // No data connection of bob's was ended by the server.
  void expectBobsConnectionsKept() {
    const std::string log = readFile(folder.path("tolmsrv9x.log"));
    EXPECT_EQ(log.find("Data connection bob from"), std::string::npos) << "a connection of bob's was ended";
  }

#ifdef WRITE_FAULT_SHIM_PATH
  // The server started on a disk whose writes the rules written to
  // `faults` hold for the test's verdict; the data handler's requests go
  // to its log.
  void startOnHoldingDisk(ServerProcess& held) {
    ASSERT_EQ(::mkfifo((faults + ".release").c_str(), 0600), 0);
    writeFile(faults + ".hits", "");
    writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
    folder.set("General", "Stop Time Limit", "5000");
    ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
    ::setenv("TOLM_WRITE_FAULTS", faults.c_str(), 1);
    const bool started = folder.start(held);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TOLM_WRITE_FAULTS");
    ASSERT_TRUE(started);
    ASSERT_TRUE(held.waitReady()) << held.stderrText();
  }
  // The held call goes on: 'f' fails it, any other verdict lets it through.
  void release(char verdict) {
    const int fifo = ::open((faults + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0) << "no call is held";
    EXPECT_EQ(::write(fifo, &verdict, 1), 1);
    ::close(fifo);
  }
  // The administrator makes the project Beta (bob writes it) and the
  // server starts again on the holding disk; bob reads Beta's task `plan`.
  // The administrator's removal of Beta is then held at its commit's page
  // log write, and bob's next read of Plan has reached the server.
  void removeBetaWhileBobReads(ServerProcess& held, ClientProcess& remover, ClientProcess& bob, std::string& plan) {
    const std::string beta = admin.ask("add-project Beta Plan");
    const std::string betaId = answerField(beta, "project");
    plan = answerField(beta, "task");
    ASSERT_FALSE(plan.empty()) << beta;
    ASSERT_EQ(admin.ask("grant " + betaId + " login:bob 2"), "OK");
    quitAdmin();
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
    startOnHoldingDisk(held);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(start(remover, "admin", "Admin", "").rfind("OK account=", 0), 0u);
    ASSERT_EQ(remover.ask("fetch").rfind("OK first=", 0), 0u);
    startBob(bob, true);
    ASSERT_EQ(bob.ask("read " + plan), "OK name=Plan holder=0");

    writeFile(faults, "hold pwrite /LOGS/CURRENT.LOG\n");
    ASSERT_TRUE(remover.send("remove-project " + betaId));
    ASSERT_TRUE(waitForLogLines(faults + ".hits", "hold pwrite", 1));
    ::unlink(faults.c_str());
    const std::string log = folder.path("tolmsrv9x.log");
    const std::string readLine = "DSL: processGetGroupsAndObject(" + plan + ",";
    const std::size_t reads = ServerTest::logLines(readFile(log), readLine).size();
    ASSERT_TRUE(bob.send("read " + plan));
    ASSERT_TRUE(waitForLogLines(log, readLine, reads + 1));
  }
  const std::string faults = profiles.path("write-faults");
#endif

  ClientProcess admin;
  bool adminOpen = true;
  ServerProcess restarted;
  bool restartedUp = false;
  std::string project, design, drafting, review;
};

// Hours booked on a to-do of a deleted task: refused with the deleted text,
// nothing of the booking kept; bob's copy of the to-do goes.
TEST_F(DeletedWork, HoursBookedOnADeletedTaskAreRefusedAndNothingOfThemIsKept) {
  const std::string sketch = answerField(admin.ask("add-task " + drafting + " Sketch"), "task");
  ASSERT_FALSE(sketch.empty());
  ASSERT_EQ(admin.ask("start-task " + sketch + " 2025-01-06"), "OK");
  const std::string todo = answerField(admin.ask("add-todo " + sketch + " login:bob"), "todo");
  ASSERT_FALSE(todo.empty());
  std::string timesheet;
  {
    ClientProcess bob;
    startBob(bob, true);
    ASSERT_EQ(bob.ask("book " + todo + " 2025-01-07 30"), "OK");
    timesheet = answerField(bob.ask("parts " + todo), "timesheet");
    ASSERT_NE(timesheet, "0");
    quit(bob);
  }
  removeDrafting("OK msg=102");
  const std::vector<std::string> projects{project};
  const std::string bobsViewBefore = dumpAs("b1", "bob", "b-secret", projects);

  // bob books more from his copy: the put names the to-do's timesheet and
  // the to-do, which the server answers deleted.
  ClientProcess bob;
  startBob(bob, false);
  ASSERT_EQ(bob.ask("held " + timesheet), "OK held=1");
  EXPECT_EQ(bob.ask("book " + todo + " 2025-01-08 45"), kDeleted);
  EXPECT_EQ(bob.ask("held " + timesheet), "OK held=0");
  EXPECT_EQ(bob.ask("todos login:bob"), "OK todos=[]");
  // A fetch of the to-do itself is answered deleted too, and its copy goes.
  EXPECT_EQ(bob.ask("parts " + todo), kDeleted);
  EXPECT_EQ(bob.ask("held " + todo), "OK held=0");
  quit(bob);
  EXPECT_EQ(dumpAs("b2", "bob", "b-secret", projects), bobsViewBefore);
  expectBobsConnectionsKept();
}

// A project made in a project folder made since the start: the folder is
// a sub-folder its parent names without holding it, yet the root reaches
// the project through it. Step, with Detail under it, is removed from that
// project: bob's check-out of Detail is answered "deleted" and his copy
// goes. Whatever bob is told was accepted must still be there after the
// next start's collection.
TEST_F(DeletedWork, WorkOnARemovedTaskOfAProjectMadeInANewFolderIsAnsweredDeleted) {
  const std::string archive = answerField(admin.ask("add-folder Archive"), "folder");
  ASSERT_FALSE(archive.empty());
  ASSERT_EQ(admin.ask("new-projects-in " + archive), "OK");
  const std::string beta = admin.ask("add-project Beta Plan");
  const std::string betaId = answerField(beta, "project"), plan = answerField(beta, "task");
  ASSERT_FALSE(plan.empty()) << beta;
  const std::string step = answerField(admin.ask("add-task " + plan + " Step"), "task");
  const std::string detail = answerField(admin.ask("add-task " + step + " Detail"), "task");
  ASSERT_FALSE(step.empty() || detail.empty());
  ASSERT_EQ(admin.ask("grant " + betaId + " login:bob 2"), "OK");
  ClientProcess bob;
  startBob(bob, true);
  ASSERT_EQ(bob.ask("read " + detail), "OK name=Detail holder=0");
  ASSERT_EQ(admin.ask("remove-task " + step).rfind("OK", 0), 0u);

  const std::string checkout = bob.ask("checkout " + detail);
  EXPECT_EQ(checkout, kDeleted);
  if (checkout == "OK") {
    // Accepted: bob renames and checks in, and that must stand.
    EXPECT_EQ(bob.ask("set-name " + detail + " Details"), "OK");
    EXPECT_EQ(bob.ask("checkin " + detail), "OK");
  } else {
    EXPECT_EQ(bob.ask("local-name " + detail), "ERR no task " + detail + " here");
  }
  // The rest of the project is live.
  EXPECT_EQ(bob.ask("checkout " + plan), "OK");
  EXPECT_EQ(bob.ask("checkin " + plan), "OK");
  quit(bob);
  ClientProcess again;
  collectAndStartBob(again);
  if (checkout == "OK") {
    EXPECT_EQ(again.ask("read " + detail), "OK name=Details holder=0") << "bob was told his work was accepted";
  }
  EXPECT_EQ(again.ask("read " + plan), "OK name=Plan holder=0");
  quit(again);
  expectBobsConnectionsKept();
}

// Drafting moved under a task the server stores but Design does not list
// yet (its list comes in a later put), then that task filed under Design:
// the root reaches Drafting again, so bob's work on it is accepted and
// kept, never answered "deleted" with his copy dropped.
TEST_F(DeletedWork, ATaskReachedAgainThroughItsNewHolderIsLive) {
  ClientProcess bob;
  startBob(bob, true);
  ASSERT_EQ(bob.ask("read " + drafting), "OK name=Drafting holder=0");
  const std::string holder = answerField(admin.ask("add-task " + design + " Holder unfiled"), "task");
  ASSERT_FALSE(holder.empty());
  ASSERT_EQ(admin.ask("move-under " + drafting + " " + holder), "OK");
  ASSERT_EQ(admin.ask("adopt " + design + " " + holder), "OK");

  EXPECT_EQ(bob.ask("checkout " + drafting), "OK");
  EXPECT_EQ(bob.ask("set-name " + drafting + " Outline"), "OK");
  EXPECT_EQ(bob.ask("checkin " + drafting), "OK");
  EXPECT_EQ(bob.ask("local-name " + drafting), "OK name=Outline");
  quit(bob);
  // The next start keeps Drafting where it was filed, as bob left it.
  quitAdmin();
  restart(server, restarted);
  restartedUp = true;
  ClientProcess fresh;
  ASSERT_EQ(start(fresh, "b2", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(fresh.ask("fetch"), "OK first=1");
  EXPECT_EQ(fresh.ask("read " + drafting), "OK name=Outline holder=0");
  EXPECT_EQ(fresh.ask("subtasks " + holder), "OK subtasks=[ " + drafting + "]");
  EXPECT_EQ(fresh.ask("subtasks " + design), "OK subtasks=[ " + review + " " + holder + "]");
  quit(fresh);
  expectBobsConnectionsKept();
}

#ifdef WRITE_FAULT_SHIM_PATH
// The administrator's removal of the project Beta is held at the page log's
// write and then fails there. bob reads Beta's task meanwhile: he is never
// told it was deleted, since the removal never stood, and his copy stays.
// The server stops on its failed storage; its next start holds Beta as it
// was.
TEST_F(DeletedWork, ARemovalWhoseCommitFailsIsNeverToldToOthers) {
  ServerProcess held;
  ClientProcess remover, bob;
  std::string plan;
  removeBetaWhileBobReads(held, remover, bob, plan);
  ASSERT_FALSE(HasFatalFailure());
  release('f');

  const std::string removerTold = remover.readLine().value_or("(no answer)");
  // The remover is told the change failed (its own failed write shows it
  // nothing of others' changes): never that it was saved, nor that its
  // outcome is unknown.
  EXPECT_EQ(removerTold.rfind("ERR The server cannot save: Input/output error", 0), 0u) << removerTold;
  // Whatever else bob hears of the broken connection, not "deleted".
  const std::string told = bob.readLine().value_or("(no answer)");
  EXPECT_EQ(told.find(kDeleted.substr(4)), std::string::npos) << told;
  EXPECT_TRUE(held.waitExit().has_value());
  EXPECT_NE(held.stderrText().find("refused commits"), std::string::npos) << held.stderrText();
  EXPECT_EQ(bob.ask("local-name " + plan), "OK name=Plan") << "bob was told: " << told;
  quit(bob);
  quit(remover);
  ASSERT_TRUE(folder.start(restarted));
  ASSERT_TRUE(restarted.waitReady()) << restarted.stderrText();
  restartedUp = true;
  ClientProcess fresh;
  ASSERT_EQ(start(fresh, "b2", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(fresh.ask("fetch"), "OK first=1");
  EXPECT_EQ(fresh.ask("read " + plan), "OK name=Plan holder=0");
  quit(fresh);
}

// The same removal's held write goes through: once the commit stands, bob's
// waiting read is answered "deleted" (never the old copy) on a kept
// connection, and his copy goes.
TEST_F(DeletedWork, ARemovalIsToldToOthersOnceItsCommitStands) {
  ServerProcess held;
  ClientProcess remover, bob;
  std::string plan;
  removeBetaWhileBobReads(held, remover, bob, plan);
  ASSERT_FALSE(HasFatalFailure());
  release('p');

  EXPECT_EQ(remover.readLine().value_or("(no answer)"), "OK");
  EXPECT_EQ(bob.readLine().value_or("(no answer)"), kDeleted);
  EXPECT_EQ(bob.ask("local-name " + plan), "ERR no task " + plan + " here");
  EXPECT_EQ(bob.ask("checkout " + review), "OK");
  EXPECT_EQ(bob.ask("checkin " + review), "OK");
  quit(bob);
  quit(remover);
  expectBobsConnectionsKept();
  held.signal(SIGTERM);
  EXPECT_EQ(held.waitExit(), 0);
}
#endif

// bob renamed Drafting and Review, both held, in one edit; the
// administrator forced Drafting in and deleted it, and the next start
// collected it. Review's check-in sends Review's rename without Drafting's
// and tells bob which was left out; his copy of Drafting goes.
TEST_F(DeletedWork, HeldChangesOfACollectedTaskAreLeftOutAndTheRestIsCheckedIn) {
  ClientProcess bob;
  startBob(bob, true);
  ASSERT_EQ(bob.ask("checkout " + drafting), "OK");
  ASSERT_EQ(bob.ask("checkout " + review), "OK");
  ASSERT_EQ(bob.ask("rename-together " + drafting + " Outline " + review + " Proofs"), "OK");
  quit(bob);
  ASSERT_EQ(admin.ask("force-checkin " + drafting), "OK");
  removeDrafting();
  ClientProcess again;
  collectAndStartBob(again);
  ASSERT_EQ(again.ask("local-name " + drafting), "OK name=Outline");
  EXPECT_EQ(again.ask("checkin " + review), "OK msg=-1");
  EXPECT_EQ(again.ask("last-notice"),
            "OK text=Your unsent changes to \"Outline\" were not sent: it was deleted from the server by another "
            "user. Your other changes were sent.");
  EXPECT_EQ(again.ask("read " + review), "OK name=Proofs holder=0");
  EXPECT_EQ(again.ask("local-name " + drafting), "ERR no task " + drafting + " here");
  EXPECT_EQ(again.ask("subtasks " + design), "OK subtasks=[ " + review + "]");
  quit(again);
  expectBobsConnectionsKept();
}

// After the collection: the undo of bob's check-out of a collected task,
// and his check-out of a task of a collected project (its group went with
// it), are answered "deleted" on the same connection; his copies go.
TEST_F(DeletedWork, UndoAndCheckOutOfCollectedObjectsAreAnsweredDeletedOnAKeptConnection) {
  const std::string beta = admin.ask("add-project Beta Plan");
  const std::string betaId = answerField(beta, "project"), plan = answerField(beta, "task");
  ASSERT_FALSE(plan.empty()) << beta;
  ASSERT_EQ(admin.ask("grant " + betaId + " login:bob 2"), "OK");

  ClientProcess bob;
  startBob(bob, true);
  ASSERT_EQ(bob.ask("checkout " + drafting), "OK");
  ASSERT_EQ(bob.ask("read " + plan), "OK name=Plan holder=0");
  quit(bob);
  ASSERT_EQ(admin.ask("force-checkin " + drafting), "OK");
  removeDrafting();
  ASSERT_EQ(admin.ask("remove-project " + betaId), "OK");
  ClientProcess again;
  collectAndStartBob(again);
  ASSERT_EQ(again.ask("local-name " + drafting), "OK name=Drafting");
  ASSERT_EQ(again.ask("local-name " + plan), "OK name=Plan");
  EXPECT_EQ(again.ask("undo " + drafting), kDeleted);
  EXPECT_EQ(again.ask("local-name " + drafting), "ERR no task " + drafting + " here");
  EXPECT_EQ(again.ask("checkout " + plan), kDeleted);
  EXPECT_EQ(again.ask("local-name " + plan), "ERR no task " + plan + " here");
  // The rest of bob's work goes on.
  EXPECT_EQ(again.ask("checkout " + review), "OK");
  EXPECT_EQ(again.ask("checkin " + review), "OK");
  quit(again);
  expectBobsConnectionsKept();
}

}  // namespace

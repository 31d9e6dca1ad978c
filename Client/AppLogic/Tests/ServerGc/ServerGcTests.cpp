// The collection at the server's start against real client sessions: two
// accounts build projects with tasks, sub-tasks, a link and to-dos with
// booked time; one client removes a task with its sub-task, its link and
// its to-do. Logical dumps of what each account reads through the model,
// made by new profiles before and after a restart with the collection, are
// equal; the removed objects are gone from the master database; the other
// client, which still holds the removed task, is told it was deleted and
// no longer shows it after a refresh; a second restart collects nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;
using ServerTest::readFile;
using ServerTest::ServerProcess;

namespace {

class ServerGc : public ClientsOnServer {
protected:
  ServerGc() : ClientsOnServer("gcclients") {}

  void SetUp() override {
    // The collection's summary lines go to the server's log.
    ServerTest::writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\n_OdbStorageImp=1\n");
    ClientsOnServer::SetUp();
  }

  void restart(ServerProcess& next) { ClientsOnServer::restart(server, next); }

  // The blob files of the master storage, by their paths in its folder.
  std::set<std::string> blobFiles() {
    std::set<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("BLOBS"), error))
      if (entry.is_regular_file()) files.insert(entry.path().string());
    return files;
  }

  static int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(ServerGc, NothingLiveIsCollectedAndTheOtherClientSeesTheDeletion) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(a.ask("fetch"), "OK first=1");
  ASSERT_EQ(a.ask("add-account bob b-secret").rfind("OK id=", 0), 0u);
  const std::string bob = "login:bob";
  const std::string alpha = a.ask("add-project Alpha Design Build");
  const std::string alphaId = answerField(alpha, "project");
  const std::string design = answerField(alpha, "task");
  const std::string build = answerField(alpha, "task2");
  ASSERT_FALSE(build.empty()) << alpha;
  const std::string beta = a.ask("add-project Beta Plan");
  const std::string betaId = answerField(beta, "project");
  ASSERT_FALSE(betaId.empty()) << beta;
  for (const std::string& p : {alphaId, betaId}) ASSERT_EQ(a.ask("grant " + p + " " + bob + " 2"), "OK");

  // Drafting, under Design, goes later with its sub-task Sketch, the link
  // from Build, bob's to-do on Sketch (with hours he booked) and a
  // document with two revisions; Review keeps one like it.
  const std::string drafting = answerField(a.ask("add-task " + design + " Drafting"), "task");
  const std::string sketch = answerField(a.ask("add-task " + drafting + " Sketch"), "task");
  const std::string kept = answerField(a.ask("add-task " + design + " Review"), "task");
  ASSERT_FALSE(sketch.empty() || kept.empty());
  const std::string link = answerField(a.ask("add-link " + build + " " + drafting), "link");
  const std::string keptLink = answerField(a.ask("add-link " + build + " " + kept), "link");
  ASSERT_EQ(a.ask("start-task " + kept + " 2025-01-06"), "OK");
  ASSERT_EQ(a.ask("start-task " + sketch + " 2025-01-06"), "OK");
  const std::string doomedTodo = answerField(a.ask("add-todo " + sketch + " " + bob), "todo");
  const std::string keptTodo = answerField(a.ask("add-todo " + kept + " " + bob), "todo");
  ASSERT_FALSE(link.empty() || keptLink.empty() || doomedTodo.empty() || keptTodo.empty());
  const auto documentWithTwoRevisions = [&](const std::string& task, const std::string& text) {
    const std::string document = answerField(a.ask("add-document " + task + " " + text + "-1"), "document");
    EXPECT_EQ(a.ask("revise-document " + document + " " + text + "-2"), "OK revisions=1");
    EXPECT_EQ(a.ask("revise-document " + document + " " + text + "-3"), "OK revisions=2");
    return document;
  };
  const std::string keptDocument = documentWithTwoRevisions(kept, "Minutes");
  const std::set<std::string> blobsBefore = blobFiles();
  const std::string doomedDocument = documentWithTwoRevisions(drafting, "Outline");
  ASSERT_FALSE(keptDocument.empty() || doomedDocument.empty());
  std::set<std::string> doomedBlobs;
  for (const std::string& file : blobFiles())
    if (!blobsBefore.count(file)) doomedBlobs.insert(file);
  // The content and the two revisions' copies.
  EXPECT_GE(doomedBlobs.size(), 3u);

  ClientProcess b;
  ASSERT_EQ(start(b, "b", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(b.ask("fetch"), "OK first=1");
  EXPECT_EQ(b.ask("book " + keptTodo + " 2025-01-07 90"), "OK");
  EXPECT_EQ(b.ask("book " + doomedTodo + " 2025-01-08 30"), "OK");
  // Bob's profile holds the task that goes. (His connection leaves: its
  // reads would hold the groups the removal locks.)
  EXPECT_EQ(b.ask("subtasks " + design), "OK subtasks=[ " + drafting + " " + kept + "]");
  quit(b);

  // The link's other end changes with it.
  ASSERT_EQ(a.ask("checkout " + build), "OK");
  // The window asks before it removes a task with to-dos (message 102).
  ASSERT_EQ(a.ask("remove-task " + drafting), "OK msg=102");
  ASSERT_EQ(a.ask("checkin " + build), "OK");
  EXPECT_EQ(a.ask("subtasks " + design), "OK subtasks=[ " + kept + "]");

  quit(a);
  const std::vector<std::string> projects{alphaId, betaId};
  const std::string adminBefore = dumpAs("a1", "Admin", "", projects);
  const std::string bobBefore = dumpAs("b1", "bob", "b-secret", projects);
  for (const std::string& id : {drafting, sketch, link, doomedTodo, doomedDocument}) {
    EXPECT_EQ(adminBefore.find(id + " "), std::string::npos) << id;
    EXPECT_EQ(bobBefore.find(id + " "), std::string::npos) << id;
  }
  for (const std::string& id : {design, build, kept, keptLink, keptTodo, keptDocument})
    EXPECT_NE(adminBefore.find(id + " "), std::string::npos) << id;

  const std::set<std::string> blobsLive = blobFiles();
  for (const std::string& file : doomedBlobs) EXPECT_TRUE(blobsLive.count(file)) << file;
  ServerProcess second;
  restart(second);
  // The deleted document's blob files are gone, every other one stays.
  std::set<std::string> blobsKept;
  for (const std::string& file : blobsLive)
    if (!doomedBlobs.count(file)) blobsKept.insert(file);
  EXPECT_EQ(blobFiles(), blobsKept);
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(log.find("SRV: Calling GC."), std::string::npos);
  EXPECT_EQ(log.find("ODB: GC cleaned 0 id's"), std::string::npos) << "the restart collected nothing";
  EXPECT_NE(log.find("STAT: TOTAL size: "), std::string::npos);

  // The same reading through the model, field by field.
  EXPECT_EQ(dumpAs("a2", "Admin", "", projects), adminBefore);
  EXPECT_EQ(dumpAs("b2", "bob", "b-secret", projects), bobBefore);

  // Bob's profile still holds Drafting and Sketch. A refresh shows his tree
  // and his to-do list without them. Changing one is given up with the
  // deleted-object text and his copy goes; what he holds otherwise stays.
  const std::string deleted =
      "ERR Cannot complete operation because the requested object has been deleted from the server by another user.";
  ClientProcess again;
  ASSERT_EQ(start(again, "b", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(again.ask("fetch").rfind("OK first=", 0), 0u);
  ASSERT_EQ(again.ask("local-name " + drafting), "OK name=Drafting");
  ASSERT_EQ(again.ask("local-name " + sketch), "OK name=Sketch");
  // A live object does not come back naming one that went.
  const std::string stale = again.ask("swap-ref " + kept + " " + design + " " + drafting);
  EXPECT_NE(stale.find("TaskTreeNode: a reference to an object deleted from the server"), std::string::npos) << stale;
  // Its group has not changed since this refresh: no lock request asks for
  // the object, and the server answers the put that names it "deleted".
  EXPECT_EQ(again.ask("checkout " + drafting), deleted);
  EXPECT_EQ(again.ask("local-name " + drafting), "ERR no task " + drafting + " here");
  EXPECT_EQ(again.ask("subtasks " + design), "OK subtasks=[ " + kept + "]");
  EXPECT_EQ(again.ask("todos " + bob), "OK todos=[ " + keptTodo + ":" + kept + ":0]");
  {
    ClientProcess admin;
    ASSERT_EQ(start(admin, "a4", "Admin", "").rfind("OK account=", 0), 0u);
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
    ASSERT_EQ(admin.ask("set-name " + build + " Building").rfind("ERR", 0), 0u) << "not checked out";
    ASSERT_EQ(admin.ask("checkout " + build), "OK");
    ASSERT_EQ(admin.ask("set-name " + build + " Building"), "OK");
    ASSERT_EQ(admin.ask("checkin " + build), "OK");
    quit(admin);
  }
  // Its group changed since: changing Sketch asks the server for the object
  // itself (132), which answers "deleted".
  EXPECT_EQ(again.ask("checkout " + sketch), deleted);
  EXPECT_EQ(again.ask("local-name " + sketch), "ERR no task " + sketch + " here");
  EXPECT_EQ(again.ask("local-name " + kept), "OK name=Review");
  EXPECT_EQ(again.ask("read " + build), "OK name=Building holder=0");
  EXPECT_EQ(again.ask("subtasks " + design), "OK subtasks=[ " + kept + "]");
  EXPECT_EQ(again.ask("todos " + bob), "OK todos=[ " + keptTodo + ":" + kept + ":0]");
  quit(again);
  EXPECT_EQ(readFile(folder.path("tolmsrv9x.log")).find("Assertion failed"), std::string::npos);

  // A second restart finds nothing more to collect.
  const std::string adminRenamed = dumpAs("a5", "Admin", "", projects);
  ServerProcess third;
  second.signal(SIGTERM);
  ASSERT_EQ(second.waitExit(), 0);
  ASSERT_TRUE(folder.start(third));
  ASSERT_TRUE(third.waitReady()) << third.stderrText();
  const std::string thirdLog = readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(thirdLog.find("ODB: GC cleaned 0 id's"), std::string::npos);
  EXPECT_EQ(dumpAs("a3", "Admin", "", projects), adminRenamed);
  third.signal(SIGTERM);
  EXPECT_EQ(third.waitExit(), 0);
  server.signal(SIGTERM);  // already ended; the fixture's stop finds it so
}

// A sub-task made under a parent its maker keeps checked out: the server
// stores the sub-task, while the parent's change that lists it stays in the
// maker's profile until the parent is checked in. Starts in between keep
// the sub-task; the parent's check-in files it, and a teammate sees it.
TEST_F(ServerGc, ASubTaskUnderACheckedOutParentOutlivesRestartsUntilTheParentIsCheckedIn) {
  ClientProcess admin;
  ASSERT_EQ(start(admin, "a", "Admin", "").rfind("OK account=", 0), 0u);
  const SharedPlans shared = sharePlansWithBob(admin);
  ASSERT_FALSE(HasFatalFailure());
  const std::string sub = answerField(admin.ask("add-task " + shared.task + " Outline held"), "task");
  ASSERT_FALSE(sub.empty());
  EXPECT_EQ(admin.ask("subtasks " + shared.task), "OK subtasks=[ " + sub + "]");
  quit(admin);

  // Each start's log says it kept the sub-task waiting.
  const std::string kept = "ODB: GC keeps 1 objects waiting for their holders";
  ServerProcess second, third;
  restart(second);
  EXPECT_EQ(countOf(readFile(folder.path("tolmsrv9x.log")), kept), 1);
  ClientsOnServer::restart(second, third);
  EXPECT_EQ(countOf(readFile(folder.path("tolmsrv9x.log")), kept), 1);

  ClientProcess again;
  ASSERT_EQ(start(again, "a", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(again.ask("fetch").rfind("OK", 0), 0u);
  EXPECT_EQ(again.ask("checkin " + shared.task), "OK");
  quit(again);

  ClientProcess bob;
  ASSERT_EQ(start(bob, "b", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(bob.ask("fetch"), "OK first=1");
  EXPECT_EQ(bob.ask("subtasks " + shared.task), "OK subtasks=[ " + sub + "]");
  EXPECT_EQ(bob.ask("read " + sub), "OK name=Outline holder=0");
  quit(bob);

  // Filed: the next start keeps it as it keeps any task.
  ServerProcess fourth;
  ClientsOnServer::restart(third, fourth);
  ClientProcess later;
  ASSERT_EQ(start(later, "b2", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(later.ask("fetch"), "OK first=1");
  EXPECT_EQ(later.ask("subtasks " + shared.task), "OK subtasks=[ " + sub + "]");
  quit(later);
  fourth.signal(SIGTERM);
  EXPECT_EQ(fourth.waitExit(), 0);
  server.signal(SIGTERM);  // already ended; the fixture's stop finds it so
}

}  // namespace

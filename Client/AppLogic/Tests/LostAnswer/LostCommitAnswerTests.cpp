// A member's booking is committed by the server, but the answer never
// reaches her client: the server stops while the commit's log is being
// synced (killed, or stopped in order), and the commit stands at the next
// start. She starts her client again on the same profile: her copy must show
// the stored booking once refreshed, and her next booking, told OK, must be
// in her copy and on the server beside the first.
#include <gtest/gtest.h>

#include <string>

#include "../Support/ClientsOnServer.h"
#include "../Support/HeldCommitDisk.h"

using ServerTest::answerField;
using ServerTest::ServerProcess;
using ServerTest::waitForLogLines;

#ifdef WRITE_FAULT_SHIM_PATH
namespace {

struct Stop {
  const char* name;
  int signal;
  int exitCode;
};

void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

class LostCommitAnswer : public ClientsOnServer, public ::testing::WithParamInterface<Stop> {
protected:
  LostCommitAnswer() : ClientsOnServer("lostanswer") {}

  // The administrator's project with a started task and ann's to-do on it.
  void SetUp() override {
    ClientsOnServer::SetUp();
    ClientProcess admin;
    ASSERT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
    const std::string ann = answerField(admin.ask("add-account ann a-secret"), "id");
    const std::string added = admin.ask("add-project Plans Design");
    const std::string project = answerField(added, "project"), task = answerField(added, "task");
    ASSERT_FALSE(ann.empty() || task.empty()) << added;
    ASSERT_EQ(admin.ask("grant " + project + " " + ann + " 2"), "OK");
    ASSERT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
    todo = answerField(admin.ask("add-todo " + task + " " + ann), "todo");
    ASSERT_FALSE(todo.empty());
    quit(admin);
  }
  void TearDown() override {
    if (afterUp) {
      after.signal(SIGTERM);
      EXPECT_EQ(after.waitExit(), 0);
    }
    ClientsOnServer::TearDown();
  }

  // The server again, on a disk that holds a commit's sync for the test.
  void restartOnHoldingDisk() {
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
    folder.set("General", "Stop Time Limit", "2000");
    ASSERT_TRUE(disk.start(folder, held));
  }
  // ann's to-do as her profile holds it: "<planned>:<estimated>:<booked>".
  static std::string bookedHere(ClientProcess& ann, const std::string& todo) {
    const std::string answer = ann.ask("local-todos " + todo);
    const std::size_t colon = answer.rfind(':'), close = answer.rfind(']');
    return colon == std::string::npos || close == std::string::npos ? answer
                                                                      : answer.substr(colon + 1, close - colon - 1);
  }

  HeldCommitDisk disk{profiles.path("write-faults")};
  std::string todo;
  ServerProcess held, after;
  bool afterUp = false;
};

TEST_P(LostCommitAnswer, TheStoredBookingIsShownAndTheNextIsKeptBesideIt) {
  restartOnHoldingDisk();
  ASSERT_FALSE(HasFatalFailure());
  {
    ClientProcess ann;
    ASSERT_EQ(start(ann, "ann", "ann", "a-secret").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ann.ask("fetch"), "OK first=1");
    // The booking's commit is held in its log's sync: written, not yet
    // told. The server then ends before it answers.
    ASSERT_TRUE(disk.holdTheCommitsSync(ann, "book " + todo + " 2026-12-08 60"));
    held.signal(GetParam().signal);
    if (GetParam().signal == SIGTERM) {
      // The stop cuts the connection off when its time runs out; the sync
      // then goes through, and the commit stands.
      ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "cut off", 1));
      ASSERT_TRUE(disk.release('p'));
    }
    const std::string told = ann.readLine().value_or("(no answer)");
    EXPECT_NE(told.find("before the server said whether it saved the change"), std::string::npos) << told;
    ASSERT_EQ(held.waitExit(), GetParam().exitCode) << held.stderrText();
    quit(ann);
  }
  ASSERT_TRUE(folder.start(after));
  afterUp = true;
  ASSERT_TRUE(after.waitReady()) << after.stderrText();

  // ann's client again, on the same profile.
  ClientProcess ann;
  ASSERT_EQ(start(ann, "ann", "ann", "a-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(ann.ask("fetch").rfind("OK", 0), 0u);
  EXPECT_EQ(bookedHere(ann, todo), "60") << "her copy after the refresh";
  EXPECT_EQ(ann.ask("book " + todo + " 2026-12-09 120"), "OK");
  EXPECT_EQ(bookedHere(ann, todo), "180") << "her copy after the second booking";
  EXPECT_EQ(ann.ask("days login:ann"), "OK days=[ " + todo + ":180:2026-12-08=60,2026-12-09=120]");
  quit(ann);

  ClientProcess auditor;
  ASSERT_EQ(start(auditor, "auditor", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(auditor.ask("fetch"), "OK first=1");
  EXPECT_EQ(auditor.ask("days login:ann"), "OK days=[ " + todo + ":180:2026-12-08=60,2026-12-09=120]");
  quit(auditor);
}

INSTANTIATE_TEST_SUITE_P(Stops, LostCommitAnswer,
                         ::testing::Values(Stop{"Killed", SIGKILL, 128 + SIGKILL}, Stop{"Stopped", SIGTERM, 0}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
#endif

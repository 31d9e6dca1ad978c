// A member's booking is committed by the server, but the answer never
// reaches her client: the server stops while the commit's log is being
// synced (killed, or stopped in order), and the commit stands at the next
// start. She starts her client again on the same profile: her copy must show
// the stored booking once refreshed, and her next booking, told OK, must be
// in her copy and on the server beside the first. So too when the server is
// stopped once more before she comes back, and when its database is restored
// meanwhile from a backup taken before the booking (then started twice): the
// booking is gone, her client is told of the restore, and her copy and the
// server hold the next booking alone. And when her client, waiting for the
// lost answer, next reaches a server already restored: the booking ends
// with the restore's notice alone.
#include <gtest/gtest.h>

#include <string>

#include "../Support/ClientsOnServer.h"
#include "../Support/HeldCommitDisk.h"
#include "Process/DatabaseCopy.h"

using ServerTest::answerField;
using ServerTest::ServerProcess;
using ServerTest::waitForLogLines;

#ifdef WRITE_FAULT_SHIM_PATH
namespace {

struct Stop {
  const char* name;
  int signal;
  int exitCode;
  // Starts after the stop before she comes back (each but the last stopped
  // in order), and whether the first is of the backup.
  int starts;
  bool restored;
  // The request whose sync is held: the commit (130), or the put (129),
  // which then never stands.
  int request;
};

void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

class LostAnswerFixture : public ClientsOnServer {
protected:
  LostAnswerFixture() : ClientsOnServer("lostanswer") {}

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

  // The server again, on a disk that holds a commit's sync for the test;
  // the backup taken while it is stopped.
  void restartOnHoldingDisk() {
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
    ASSERT_TRUE(backup.take(folder));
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
  ServerTest::DatabaseCopy backup;
  std::string todo;
  ServerProcess held, after;
  bool afterUp = false;
};

class LostCommitAnswer : public LostAnswerFixture, public ::testing::WithParamInterface<Stop> {};

using LostAnswerThenRestore = LostAnswerFixture;

TEST_F(LostAnswerThenRestore, TheBookingEndsWithTheRestoresNoticeAlone) {
  restartOnHoldingDisk();
  ASSERT_FALSE(HasFatalFailure());
  ClientProcess ann;
  ASSERT_EQ(start(ann, "ann", "ann", "a-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(ann.ask("fetch"), "OK first=1");
  ASSERT_TRUE(disk.holdTheCommitsSync(ann, "book " + todo + " 2026-12-08 60"));
  // She reads the broken link only once the server is back, restored to the
  // backup: the fetch of the server's state then meets the restore.
  ann.signal(SIGSTOP);
  held.signal(SIGKILL);
  ASSERT_EQ(held.waitExit(), 128 + SIGKILL);
  ASSERT_TRUE(backup.putBack(folder, "7b2e4c1d-9a3f-4e5b-8c6d-1f2a3b4c5d6e"));
  ASSERT_TRUE(folder.start(after));
  afterUp = true;
  ASSERT_TRUE(after.waitReady()) << after.stderrText();
  ann.signal(SIGCONT);
  // Nothing of the booking outlives the restore to wonder about.
  EXPECT_EQ(ann.readLine().value_or("(no answer)"), "ABORT msg=204");
  ASSERT_EQ(ann.ask("fetch").rfind("OK", 0), 0u);
  EXPECT_EQ(ann.ask("book " + todo + " 2026-12-09 120"), "OK");
  EXPECT_EQ(ann.ask("days login:ann"), "OK days=[ " + todo + ":120:2026-12-09=120]");
  quit(ann);
}

TEST_P(LostCommitAnswer, TheStoredBookingIsShownAndTheNextIsKeptBesideIt) {
  restartOnHoldingDisk();
  ASSERT_FALSE(HasFatalFailure());
  {
    ClientProcess ann;
    ASSERT_EQ(start(ann, "ann", "ann", "a-secret").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ann.ask("fetch"), "OK first=1");
    // The booking's commit is held in its log's sync: written, not yet
    // told. The server then ends before it answers.
    ASSERT_TRUE(disk.holdTheCommitsSync(ann, "book " + todo + " 2026-12-08 60", GetParam().request));
    held.signal(GetParam().signal);
    if (GetParam().signal == SIGTERM) {
      // The stop cuts the connection off when its time runs out; the sync
      // then goes through, and the commit stands.
      ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), "cut off", 1));
      ASSERT_TRUE(disk.release('p'));
    }
    const std::string told = ann.readLine().value_or("(no answer)");
    // A put's loss leaves nothing to wonder about: nothing was committed.
    if (GetParam().request == 130) {
      EXPECT_NE(told.find("before the server said whether it saved the change"), std::string::npos) << told;
    } else {
      EXPECT_EQ(told.rfind("ERR ", 0), 0u) << told;
    }
    ASSERT_EQ(held.waitExit(), GetParam().exitCode) << held.stderrText();
    quit(ann);
  }
  if (GetParam().restored) {
    ASSERT_TRUE(backup.putBack(folder, "3c9d1e7a-5b2f-4e8c-a6d0-9f1b2c3d4e5f"));
  }
  for (int n = 1; n < GetParam().starts; ++n) {
    ServerProcess between;
    ASSERT_TRUE(folder.start(between));
    ASSERT_TRUE(between.waitReady()) << between.stderrText();
    between.signal(SIGTERM);
    ASSERT_EQ(between.waitExit(), 0) << between.stderrText();
  }
  ASSERT_TRUE(folder.start(after));
  afterUp = true;
  ASSERT_TRUE(after.waitReady()) << after.stderrText();

  // ann's client again, on the same profile.
  const bool kept = !GetParam().restored && GetParam().request == 130;
  const std::string days = kept ? todo + ":180:2026-12-08=60,2026-12-09=120" : todo + ":120:2026-12-09=120";
  ClientProcess ann;
  ASSERT_EQ(start(ann, "ann", "ann", "a-secret").rfind("OK account=", 0), 0u);
  const std::string fetched = ann.ask("fetch");
  ASSERT_EQ(fetched.rfind("OK", 0), 0u) << fetched;
  EXPECT_EQ(fetched.find("msg=204") != std::string::npos, GetParam().restored) << fetched;
  // After a restore her copy holds none of the server's objects until they are fetched.
  EXPECT_EQ(bookedHere(ann, todo), kept ? "60" : GetParam().restored ? "-" : "0") << "her copy after the refresh";
  EXPECT_EQ(ann.ask("book " + todo + " 2026-12-09 120"), "OK");
  EXPECT_EQ(bookedHere(ann, todo), kept ? "180" : "120") << "her copy after the second booking";
  EXPECT_EQ(ann.ask("days login:ann"), "OK days=[ " + days + "]");
  quit(ann);

  ClientProcess auditor;
  ASSERT_EQ(start(auditor, "auditor", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(auditor.ask("fetch"), "OK first=1");
  EXPECT_EQ(auditor.ask("days login:ann"), "OK days=[ " + days + "]");
  quit(auditor);
}

INSTANTIATE_TEST_SUITE_P(Stops, LostCommitAnswer,
                         ::testing::Values(Stop{"Killed", SIGKILL, 128 + SIGKILL, 1, false, 130},
                                           Stop{"Stopped", SIGTERM, 0, 1, false, 130},
                                           Stop{"KilledThenStopped", SIGKILL, 128 + SIGKILL, 2, false, 130},
                                           Stop{"KilledThenRestored", SIGKILL, 128 + SIGKILL, 2, true, 130},
                                           Stop{"KilledInThePut", SIGKILL, 128 + SIGKILL, 1, false, 129}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
#endif

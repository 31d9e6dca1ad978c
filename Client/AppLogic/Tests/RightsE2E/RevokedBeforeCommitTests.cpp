// A member's put is judged by her rights when it comes, and her commit
// follows later. When the administrator takes her right away in between
// (answered at once: nothing of hers holds him up), the commit does not
// stand on the right she had: it is given up, and the change run again is
// refused. Without the revocation the same put and commit store the change.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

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

// Members hold a put each, judged by rights the administrator then takes
// away in as many ways while they wait to commit: a project's entry, a
// task's own entry, the account disabled, and the administrators' group the
// right came from left. No commit stands on a right taken away; a member
// left alone stores hers. Each starts again on the same profile: the change
// sent again is refused, and the disabled account cannot log in.
struct Revocation {
  const char* login;
  const char* before;  // what gives the right: commands split by ';'
                       // naming {project}, {task}, {account}
  const char* revoke;  // what takes it away; empty: nothing
};

const Revocation kRevocations[] = {
    {"byproject", "grant {project} {account} 2", "grant {project} {account} 4"},
    {"bygroup", "join-group {account} Administrators", "leave-group {account} Administrators"},
    {"disabled", "grant {project} {account} 2", "disable {account}"},
    {"bytask", "grant {project} {account} 3;grant {task} {account} 2", "grant {task} {account} 4"},
    {"kept", "grant {project} {account} 2", ""},
};

// A transaction another waits for is given up after a short idle bound.
class RevokedWhileHeld : public RevokedBeforeCommit {
protected:
  void SetUp() override {
    folder.set("General", "Idle Lock Time Limit", "1000");
    RevokedBeforeCommit::SetUp();
    ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  }
  void TearDown() override {
    quit(admin);
    RevokedBeforeCommit::TearDown();
  }
  // The administrator's requests may wait for the members' transactions.
  std::string adminAsks(const std::string& command) {
    return admin.send(command) ? admin.readLine(60000).value_or("(no answer)") : "(not sent)";
  }
  // The members of `cases` hold their puts at once; the rights are taken
  // away in turn, each member's commit after its own.
  void holdAndRevoke(const std::vector<Revocation>& cases);

  ClientProcess admin;
};

void RevokedWhileHeld::holdAndRevoke(const std::vector<Revocation>& cases) {
  // Each member on a project of its own: a put holds its project's tasks
  // for the others until it ends.
  struct Member {
    const Revocation* revocation;
    std::string account, project, task, sub;  // the right on the task, the sub-task renamed
    ClientProcess process;
  };
  std::vector<std::unique_ptr<Member>> members;
  const auto fill = [&](std::string text, const Member& m) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{project}", m.project},
                                      {"{task}", m.task}, {"{account}", m.account}})
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
  };
  for (const Revocation& r : cases) {
    auto m = std::make_unique<Member>();
    m->revocation = &r;
    m->account = answerField(admin.ask("add-account " + std::string(r.login) + " pw"), "id");
    const std::string added = admin.ask("add-project P-" + std::string(r.login) + " T-" + r.login);
    m->project = answerField(added, "project");
    m->task = answerField(added, "task");
    m->sub = answerField(admin.ask("add-task " + m->task + " S-" + r.login), "task");
    ASSERT_FALSE(m->account.empty() || m->sub.empty()) << r.login;
    std::istringstream before(r.before);
    for (std::string command; std::getline(before, command, ';');)
      ASSERT_EQ(admin.ask(fill(command, *m)), "OK") << r.login << ": " << command;
    members.push_back(std::move(m));
  }
  for (auto& m : members) {
    const std::string login = m->revocation->login;
    ASSERT_FALSE(answerField(start(m->process, login, login, "pw"), "account").empty()) << login;
    ASSERT_EQ(m->process.ask("fetch"), "OK first=1") << login;
    ASSERT_EQ(m->process.ask("checkout " + m->sub), "OK") << login;
    ASSERT_EQ(m->process.ask("hold-rename " + m->sub + " Late"), "OK status=0") << login;
  }
  // Each right taken away while the puts after it still wait for their
  // commits, and that member's commit then. A revocation may wait for a
  // transaction it meets, which is then given up after the idle bound: a
  // commit may be answered busy, and only a commit answered done stands.
  for (auto& m : members) {
    const std::string login = m->revocation->login;
    const bool kept = !*m->revocation->revoke;
    if (!kept) {
      EXPECT_EQ(adminAsks(fill(m->revocation->revoke, *m)), "OK") << m->revocation->revoke;
    }
    const std::string status = m->process.ask("commit-held");
    if (!kept) {
      EXPECT_NE(status, "OK status=0") << login;
    }
    EXPECT_EQ(answerField(adminAsks("read " + m->sub), "name"), status == "OK status=0" ? "Late" : "S-" + login)
        << login << ": " << status;
    quit(m->process);
  }
  // Each again on its profile; the change sent again is judged by the right
  // as it is now.
  for (auto& m : members) {
    const std::string login = m->revocation->login;
    const bool kept = !*m->revocation->revoke;
    const std::string logIn = start(m->process, login, login, "pw");
    if (std::string(m->revocation->revoke).rfind("disable", 0) == 0) {
      EXPECT_TRUE(answerField(logIn, "account").empty()) << logIn;
      quit(m->process);
      continue;
    }
    ASSERT_FALSE(answerField(logIn, "account").empty()) << login << ": " << logIn;
    ASSERT_EQ(m->process.ask("fetch").rfind("OK", 0), 0u) << login;
    EXPECT_EQ(m->process.ask("set-name " + m->sub + " Again"), "OK") << login;
    const std::string again = m->process.ask("checkin " + m->sub);
    if (kept)
      EXPECT_EQ(again, "OK") << login;
    else
      EXPECT_EQ(again.rfind("ERR The server refused the change: ", 0), 0u) << login << ": " << again;
    EXPECT_EQ(answerField(adminAsks("read " + m->sub), "name"), kept ? "Again" : "S-" + login) << login;
    quit(m->process);
  }
}

TEST_F(RevokedWhileHeld, NoCommitStandsOnARightTakenAwayWhileOthersHoldTheirs) {
  holdAndRevoke({std::begin(kRevocations), std::end(kRevocations)});
}

}  // namespace

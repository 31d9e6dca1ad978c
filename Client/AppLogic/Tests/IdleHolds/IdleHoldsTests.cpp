// One connection never holds the others up: write locks kept between
// requests are given up past the server's bound (small here) once another
// transaction waits for them, and a certificate asked for on a session is
// the session's own and holds nothing. Each hostile holder below sends
// nothing while the other accounts' requests run: they are answered while
// it still idles.
#include <gtest/gtest.h>

#include <string>

#include "../Support/TrustFixture.h"

namespace {

// The holder hears "busy" (its client runs the transaction again), not a
// refusal of its change.
constexpr const char* kGivenUp = "OK status=FFFC";
constexpr const char* kGivenUpLogged = "kept write locks past the idle bound";

class IdleHolds : public TrustFixture {
protected:
  IdleHolds() : TrustFixture("idle") { folder.set("General", "Idle Lock Time Limit", "3000"); }

  std::string log() const { return ServerTest::readFile(folder.path("tolmsrv9x.log")); }
  std::size_t givenUpCount() const {
    const std::string text = log();
    std::size_t count = 0;
    for (std::size_t at = text.find(kGivenUpLogged); at != std::string::npos; at = text.find(kGivenUpLogged, at + 1))
      ++count;
    return count;
  }
  // The administrator on a new profile: certificate, log-in and first fetch.
  void newAdministratorProfile() {
    quit(*admin);
    admin = open("admin", "Admin", "");
  }
  // The holder's next request hears that its transaction was given up,
  // and its connection goes on.
  void holderIsTold(const char* login, const std::string& request) {
    const std::string answer = as(login).ask(request);
    EXPECT_EQ(answer.rfind(kGivenUp, 0), 0u) << answer;
    must(as(login), "fetch");
    EXPECT_EQ(givenUpCount(), 1u) << log();
  }
};

// A member who takes part may lock another account's group (she may add
// to its lists); she cannot keep it.
TEST_F(IdleHolds, AnAccountsGroupHeldIdleHoldsNoLogInUp) {
  const std::string group = part("login:Admin", "group");
  EXPECT_EQ(must(as("mem"), "hold-lock group " + group), "OK status=0");
  newAdministratorProfile();
  holderIsTold("mem", "hold-lock group " + group);
}

// The group of the filed projects, the organisation's root and the project
// folder: a writer of a project may lock it, and cannot keep it.
TEST_F(IdleHolds, TheFiledProjectsGroupHeldIdleHoldsNoProjectChangeUp) {
  const std::string group = part(other, "group");
  EXPECT_EQ(must(as("mem"), "hold-lock group " + group), "OK status=0");
  must(as("mgr"), "set-option " + project + " :");
  must(*admin, "add-project R R1");
  holderIsTold("mem", "hold-lock group " + group);
}

// A session's certificate request: another account's is refused as an
// unknown login (its look-up keeps no lock either), its own is answered.
TEST_F(IdleHolds, ACertificateOnASessionIsItsOwnAndHoldsNothing) {
  must(*admin, "start-task " + out + " 2026-12-07");
  EXPECT_EQ(must(as("eve"), "certificate Admin"), "OK status=4");
  EXPECT_EQ(must(as("eve"), "certificate eve").rfind("OK status=0 id=", 0), 0u);
  newAdministratorProfile();
  must(as("mem"), "book " + memTodo + " 2026-12-08 60");
  EXPECT_EQ(givenUpCount(), 0u) << log();
  must(as("eve"), "fetch");
}

}  // namespace

// The log-in against the real server when the user answers the password
// question after the server's time to log in has run out: every retry goes
// on a connection of its own, so a late right answer still logs in,
// however many late wrong ones came before.
#include <gtest/gtest.h>

#include <deque>

#include "../Support/ServerSession.h"
#include "ConnectionIdentity.h"
#include "SynchroLogic.h"

using namespace AppLogicTest;

namespace slow_password_answer_tests {

constexpr int kLogInLimitMs = 300;
constexpr const char* kNoLogInLine = "no log-in within 300 ms of its start";

// Answers each password question only once the server has ended the
// connection it was asked on for not logging in in time.
class LateAnswerHost final : public ServerSessionHost {
public:
  explicit LateAnswerHost(std::string log) : fLog(std::move(log)) {}
  bool askPassword(std::string& password) override {
    ++passwordAsks;
    timedOut = ServerTest::waitForLogLines(fLog, kNoLogInLine, std::size_t(passwordAsks)) && timedOut;
    if (late.empty()) return false;
    password = late.front();
    late.pop_front();
    return true;
  }
  std::deque<std::string> late;
  bool timedOut = true;

private:
  std::string fLog;
};

class SlowPasswordAnswer : public ServerSession {
protected:
  SlowPasswordAnswer() : ServerSession("slowpassword") {
    folder.set("General", "Peer Time Limit", std::to_string(kLogInLimitMs));
  }
};

}  // namespace slow_password_answer_tests

using namespace slow_password_answer_tests;

TEST_F(SlowPasswordAnswer, ALateRightAnswerLogsInAfterLateWrongOnes) {
  LateAnswerHost late(folder.path("tolmsrv9x.log"));
  late.late = {"still-wrong", "also-wrong", ""};
  AppLogic::MemoryIdentity identity;
  logic.connectLogin(settings, &identity, "Admin", "wrong");
  EXPECT_TRUE(logic.isConnected());
  EXPECT_EQ(late.passwordAsks, 3);
  EXPECT_TRUE(late.timedOut) << "a question was answered before the server ended its connection";
  logic.disconnect();
}

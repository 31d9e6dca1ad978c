// A member who takes her time over a question inside a transaction, in the
// real client against a shared server whose idle bound is one second: nora
// starts a task (Next State), and the actual-date dialog opens while the
// client holds the task's group on the server. She answers well past the
// bound. Her start date is stored and the dialog was shown once:
// - nobody else wanted the group meanwhile: her transaction simply goes on;
// - mona asked for the group meanwhile: the server let nora's transaction go
//   so that mona went through, and nora's client ran its transaction again
//   with the date she had chosen, asking nothing twice.
// Pictures are kept in the build folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

constexpr const char* kGivenUpLine = "kept write locks past the idle bound";
constexpr const char* kThinkingLine = "past the idle bound with write locks that nobody waits for";

class ThinkingUser : public OnSharedServer, public ::testing::WithParamInterface<bool> {
protected:
  ThinkingUser() {
    folder.set("General", "Idle Lock Time Limit", "1000");
    ServerTest::writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=1\n");
  }
  bool someoneWaits() const { return GetParam(); }
  std::string serverLog() const { return ServerTest::readFile(folder.path("tolmsrv9x.log")); }
  // The shot is there; false at once when the client has ended.
  bool reached(const std::string& shot) {
    const auto deadline = ServerTest::Clock::now() + std::chrono::milliseconds(kClientWaitMs);
    while (!waitForFile(nora.root(), shot, 500))
      if (client.waitExit(0) || ServerTest::Clock::now() > deadline) return false;
    return true;
  }
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(nora.path(shot),
                               std::string(TOLM_TEST_OUTPUT_DIR) + "/thinking_user_" +
                                   (someoneWaits() ? "waited_" : "alone_") + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::string output() const {
    const std::string log = nora.log();
    return ServerTest::readFile(nora.path("nora.out")) + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }

  ClientHome nora;
  ServerTest::ChildProcess client;
};

TEST_P(ThinkingUser, AnswersPastTheIdleBoundLoseNothingAndAreAskedOnce) {
  // Admin's project Launch with its task Build, its plan approved; nora and
  // mona write it.
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(admin.start(profiles.path("admin"), folder.dataPort(), "Admin", ""));
  ASSERT_FALSE(answerField(admin.readLine().value_or(""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string made = admin.ask("add-project Launch Build");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  for (const char* login : {"nora", "mona"}) {
    const std::string id = answerField(admin.ask(std::string("add-account ") + login + " pw-" + login), "id");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(admin.ask("grant " + project + " " + id + " 2"), "OK");
  }
  ASSERT_EQ(admin.ask("approve-plan " + task), "OK");
  const std::string notStarted = admin.ask("actual-start " + task);
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  ASSERT_TRUE(startClient(nora, client,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb nora\n"
                          "set LoginForm.PaswordEdit pw-nora\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n" +
                              openServerProject("Launch") +
                              "key ProjectForm.Grid Down\n"
                              "action ProgStateUpAction\n"
                              "wait-for TaskActualDateForm 30\n"
                              "shot 1_asked.png\n"
                              "wait-file answer.flag 120\n"
                              "click TaskActualDateForm.OKBtn\n"
                              // No dialog again: the project window is what is open.
                              "expect ProjectForm\n"
                              "shot 2_started.png\n"
                              "close MainForm\n",
                          "nora"));
  ASSERT_TRUE(reached("1_asked.png")) << output();
  keep("1_asked.png");

  ServerTest::ClientProcess mona;
  if (someoneWaits()) {
    // mona asks for the group nora's client holds, and gets it once the
    // server let nora's transaction go.
    ASSERT_TRUE(connect(mona, "mona", "mona", "pw-mona"));
    ASSERT_TRUE(mona.send("hold-group " + task));
    ASSERT_TRUE(ServerTest::waitForLogLines(folder.path("tolmsrv9x.log"), kGivenUpLine, 1)) << serverLog();
    EXPECT_EQ(mona.readLine().value_or("(no answer)"), "OK status=0");
    EXPECT_EQ(mona.ask("let-go"), "OK status=0");
  } else {
    ASSERT_TRUE(ServerTest::waitForLogLines(folder.path("tolmsrv9x.log"), kThinkingLine, 1)) << serverLog();
  }
  ServerTest::writeFile(nora.path("answer.flag"), "go\n");
  EXPECT_EQ(client.waitExit(kClientWaitMs), 0) << output();
  keep("2_started.png");

  ASSERT_EQ(admin.ask("online"), "OK");
  const std::string started = admin.ask("actual-start " + task);
  EXPECT_NE(started, notStarted);
  EXPECT_EQ(started.rfind("OK start=20", 0), 0u) << started;
  end(admin);
  if (someoneWaits()) end(mona);
  EXPECT_EQ(ServerTest::logLines(serverLog(), kGivenUpLine).size(), someoneWaits() ? 1u : 0u) << serverLog();
}

INSTANTIATE_TEST_SUITE_P(Teams, ThinkingUser, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AnotherWaits" : "NobodyWaits");
                         });

}  // namespace

// Admin's Approvals view shows tina's hours of today on two tasks; from her
// own client she types 5h over the 3h of one of them, and Admin, without a
// refresh, presses Approve Week. The hours he saw are approved; the 5h he
// never saw stay waiting, the view shows them and says so. Approve Week
// once approved the 5h as well. Pictures are kept in the build folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "_datetime.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

class ApproveAsShown : public OnSharedServer {
protected:
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(admin.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/approve_as_shown_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  // tina books through her timesheet from a client of her own.
  void book(const std::string& todo, const std::string& day, int minutes) {
    ServerTest::ClientProcess tina;
    ASSERT_TRUE(connect(tina, "tina", "tina", "t-secret"));
    ASSERT_EQ(tina.ask("book " + todo + " " + day + " " + std::to_string(minutes)), "OK");
    end(tina);
  }

  ClientHome admin;
};

TEST_F(ApproveAsShown, ApproveWeekLeavesATimeChangedSinceItWasShownWaiting) {
  const std::string today = isoDay(GDateTime::now());
  std::string unpackTodo, packTodo;
  {
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string tina = answerField(setup.ask("add-account tina t-secret"), "id");
    ASSERT_FALSE(tina.empty());
    ASSERT_EQ(setup.ask("timesheet-user " + tina), "OK");
    const std::string made = setup.ask("add-project Relocation Unpack Pack");
    const std::string unpack = answerField(made, "task"), pack = answerField(made, "task2");
    ASSERT_FALSE(pack.empty()) << made;
    unpackTodo = answerField(setup.ask("add-todo " + unpack + " " + tina), "todo");
    packTodo = answerField(setup.ask("add-todo " + pack + " " + tina), "todo");
    ASSERT_FALSE(unpackTodo.empty());
    ASSERT_FALSE(packTodo.empty());
    ASSERT_EQ(setup.ask("start-task " + unpack + " " + today), "OK");
    ASSERT_EQ(setup.ask("start-task " + pack + " " + today), "OK");
    end(setup);
  }
  book(unpackTodo, today, 180);
  book(packTodo, today, 60);
  ASSERT_FALSE(HasFailure());

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(admin, client,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb Admin\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n" +
                              openServerProject("Relocation") +
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "shot 1_shown.png\n"
                              "wait-file changed.flag 120\n"
                              "action ApproveWeekAction\n"
                              "answer changed on the server OK\n"
                              "shot 2_approved_as_shown.png\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "approve"));
  ASSERT_TRUE(waitForFile(admin.root(), "1_shown.png", kClientWaitMs)) << admin.log();
  book(unpackTodo, today, 300);
  ServerTest::writeFile(admin.path("changed.flag"), "changed\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"1_shown.png", "2_approved_as_shown.png"}) keep(shot);
  EXPECT_EQ(ended, 0) << ServerTest::readFile(admin.path("approve.out")) << admin.log();

  // Pack's hour, unchanged, is approved; Unpack's 5h wait.
  ServerTest::ClientProcess reader;
  ASSERT_TRUE(connect(reader, "check", "Admin", ""));
  const std::string waiting = reader.ask("approvals");
  EXPECT_NE(waiting.find(unpackTodo + ":300"), std::string::npos) << waiting;
  EXPECT_EQ(waiting.find(packTodo + ":60"), std::string::npos) << waiting;
  end(reader);
}

}  // namespace

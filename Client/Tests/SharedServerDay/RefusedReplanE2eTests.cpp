// nora, the project's manager, gives a task whose plan is approved a new
// start in the task dialog of the real client and answers Yes to the
// check-out question: the model refuses the re-plan, nothing is stored, and
// the check-out taken for the change is given back, so nobody is told the
// task is held. It once stayed checked out. Pictures are kept in the build
// folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "_datetime.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class RefusedReplan : public OnSharedServer {
protected:
  void keep(const std::string& shot) const { keepShot(nora.path(shot), "refused_replan_" + shot); }

  ClientHome nora;
};

TEST_F(RefusedReplan, TheCheckOutTakenForTheRefusedChangeIsGivenBack) {
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(connect(admin, "admin", "Admin", ""));
  const std::string noraId = answerField(admin.ask("add-account nora n-secret"), "id");
  const std::string ivanId = answerField(admin.ask("add-account ivan i-secret"), "id");
  ASSERT_FALSE(noraId.empty());
  ASSERT_FALSE(ivanId.empty());
  ASSERT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
  ASSERT_EQ(admin.ask("todo-user " + ivanId), "OK");
  const std::string made = admin.ask("add-project Kitchen Sketch");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
  ASSERT_FALSE(answerField(admin.ask("add-todo " + task + " " + ivanId), "todo").empty());
  ASSERT_EQ(admin.ask("plan-as-new " + task), "OK");
  ASSERT_EQ(admin.ask("approve-plan " + task), "OK");
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  const UiScriptTest::Finished done =
      nora.run(firstLogIn("nora", "n-secret") +
               openServerProject("Kitchen") +
               "key ProjectForm.Grid Down\n"
               "action PropertiesA\n"
               "expect TaskInformationForm\n"
               "set TaskInformationForm.StartDateDTP " +
               isoDay(Vexil::DateTime::GDateTime::fromParts(Vexil::DateTime::GDateTime::now().dayNumber() - 7, 0)) +
               "\n"
               "shot 1_new_start.png\n"
               "click TaskInformationForm.OKBtn\n"
               "answer Is not a checked out Yes\n"
               "answer Cannot change time OK\n"
               "expect TaskInformationForm\n"
               "shot 2_refused.png\n"
               "click TaskInformationForm.CancelBtn\n"
               "close MainForm\n");
  for (const char* shot : {"1_new_start.png", "2_refused.png"}) keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();

  ASSERT_EQ(admin.ask("online"), "OK");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Sketch holder=0");
  end(admin);
}

}  // namespace

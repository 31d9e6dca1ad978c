// nora, the project's manager (no administrator), checks out from the rows
// that stand for a task in the real client after Get Latest Version: ivan's
// to-do row, then (the task checked in again) his assignment row. Each
// checks out the task; the client once stopped on an internal error there
// and wrote a crash report. Pictures are kept in the build folder.
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class RowCheckOut : public OnSharedServer {
protected:
  void keep(const std::string& shot) const { keepShot(nora.path(shot), "row_check_out_" + shot); }

  ClientHome nora;
};

TEST_F(RowCheckOut, ToDoAndAssignmentRowsCheckOutTheirTaskAfterGetLatestVersion) {
  // Admin makes nora the project's manager and gives ivan a to-do on its
  // one task; nobody holds anything.
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(connect(admin, "admin", "Admin", ""));
  const std::string noraId = answerField(admin.ask("add-account nora n-secret"), "id");
  const std::string ivanId = answerField(admin.ask("add-account ivan i-secret"), "id");
  ASSERT_FALSE(noraId.empty());
  ASSERT_FALSE(ivanId.empty());
  ASSERT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
  ASSERT_EQ(admin.ask("todo-user " + ivanId), "OK");
  const std::string made = admin.ask("add-project Mockups Design");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
  ASSERT_FALSE(answerField(admin.ask("add-todo " + task + " " + ivanId), "todo").empty());
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  // The project, Design and below it ivan's to-do (row 3) and his
  // assignment (row 4).
  const UiScriptTest::Finished done =
      nora.run(firstLogIn("nora", "n-secret") +
               openServerProject("Mockups") +
               "action GetlatestversionA\n"
               "key ProjectForm.Grid Down\n"
               "key ProjectForm.Grid +\n"
               "key ProjectForm.Grid Down\n"
               "shot 1_todo_row.png\n"
               "action CheckoutA\n"
               "expect CheckOutForm\n"
               "click CheckOutForm.OkBtn\n"
               "expect ProjectForm\n"
               "shot 2_checked_out_from_todo_row.png\n"
               // Enabled only while nora holds the task.
               "action CheckinA\n"
               "expect CheckInForm\n"
               "click CheckInForm.OKBtn\n"
               "expect ProjectForm\n"
               "action GetlatestversionA\n"
               "click ProjectForm.Grid row4.image\n"
               "shot 3_assignment_row.png\n"
               "action CheckoutA\n"
               "expect CheckOutForm\n"
               "click CheckOutForm.OkBtn\n"
               "expect ProjectForm\n"
               "shot 4_checked_out_from_assignment_row.png\n"
               "close MainForm\n");
  for (const char* shot : {"1_todo_row.png", "2_checked_out_from_todo_row.png", "3_assignment_row.png",
                           "4_checked_out_from_assignment_row.png"})
    keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(nora.path("BUGRPT"), ec) || std::filesystem::is_empty(nora.path("BUGRPT"), ec))
      << "a crash report was made";

  ASSERT_EQ(admin.ask("online"), "OK");
  EXPECT_EQ(admin.ask("read " + task), "OK name=Design holder=" + noraId);
  end(admin);
}

}  // namespace

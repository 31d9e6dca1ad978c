// The to-do view's shared actions in the real client: a new local project's
// task goes to the server, Admin is assigned to it, and the to-do view checks it
// in and out through the dialogs, attaches a file, shows its history,
// checks in recursively, opens "Approve " and removes the to-do. Pictures
// are kept for a person.
#include <filesystem>
#include <fstream>

#include "ProfileSeed.h"
#include "ClientRun.h"
#include "DbAccounts.h"
#include "DbTodoList.h"
#include "ProjectModel.h"
#include "../../../../Tests/SecondStart/OnlineSeed.h"
#include "ProfileOptions.h"

namespace todo_actions_e2e_tests {

using namespace ClientTest;
using Vexil::DateTime::GDateTime;

// Each name must match a "shot" step in the script below: the test copies every one to the output
// directory and then measures it, so a name without its step fails the test.
const std::vector<std::string> kShots = {"todo_attached_documents.png", "todo_document_history.png",
                                         "todo_approve.png", "todo_actions.png", "todo_view_start.png",
                                         "todo_checked_in.png"};

// Runs in four stages that depend on each other: a first start that leaves a profile, edits to
// that profile while the client is closed, the scripted session, and a last look into the profile
// to see what the session stored.
TEST(ClientTodoActions, CheckOutsDocumentsApprovalAndRemovalFromTheTodoView) {
  ClientHome home;
  // Written before the first start, because the test later searches the client's log for the
  // SynchroLogic calls.
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "SynchroCheckout=1\n");
  // The client is closed again before the profile is edited, so that the edits do not compete with
  // a running client.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  // Admin keeps a to-do list.
  const std::string seeded = editProfileOnline(
      home.root(), "Admin", [](ClientDatabaseRoot&, Account& admin, std::vector<Vexil::Sync::SyncObject*>&) {
        admin.setTodoListUser(Account::rsYes);
      });
  ASSERT_TRUE(seeded.empty()) << seeded;
  // Both check dialogs show without the Shift key.
  ASSERT_TRUE(editProfile(home.root(), "Admin", [](ClientDatabaseRoot& root) {
    // A new local project with one task in progress (so its to-do is listed).
    Project* project = addLocalProject(root, "Alpha");
    // One reading of the clock serves the task's plan, the root node's plan and the state's date,
    // so they cannot differ by a few milliseconds.
    const GDateTime today = GDateTime::now();
    auto* task = new (root.storage()) TaskTreeNode();
    project->taskTreeRoot()->addSubNode(task);
    task->setName("Write notes");
    task->setPlannedDates(today, today + Vexil::DateTime::GTimeDuration::hours(8));
    // The root node gets the same eight hours as its only added task, so the two plans agree.
    project->taskTreeRoot()->setPlannedDates(today, today + Vexil::DateTime::GTimeDuration::hours(8));
    constexpr std::uint8_t kInProgress = 2;  // of the standard task states
    task->getExtra()->setUpgradedState(kInProgress, today, {});
    saveProjectWindow(root, project);
    ProfileOptions* options = root.profileOptions();
    // The two dialog bits are added first and the properties bit is then masked out, which leaves
    // the other flags alone. The script has no step for a properties dialog after an add, so that
    // bit must be off.
    options->setBehaviourFlags(std::uint8_t((options->behaviourFlags() | ProfileOptions::kShowCheckinDialog |
                                             ProfileOptions::kShowCheckoutDialog) &
                                            ~ProfileOptions::kTaskPropertiesOnAdd));
  }));
  // The file has to exist before the session, since the script answers the file question with its
  // name.
  std::ofstream(home.path("notes.txt")) << "Meeting notes\n";

  // The order of steps follows the enabling rules. History needs a document row, so Down moves
  // from the task to the file just attached, and Up returns to the task for the recursive
  // check-in. The first check-in and the check-out leave the task checked out again, which the
  // second check-in relies on. The approval is only opened and cancelled, so the removal at the
  // end still finds the to-do.
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "action ProjectAddToServerAction\n"
      "expect AddProjectToOrgStructForm\n"
      "click AddProjectToOrgStructForm.AddBtn\n"
      "key ProjectForm.Grid Down\n"
      "action AsignmentAction1\n"
      "expect AssignmentsForm\n"
      "click AssignmentsForm.AddUserBtn\n"
      "expect AddUserToDoTaskForm\n"
      "click AddUserToDoTaskForm.SelectButton\n"
      "expect AssignmentsForm\n"
      "click AssignmentsForm.CancelBtn\n"
      "action ViewTodoAction\n"
      "wait-for _TodoViewForm 30\n"
      "select _TodoViewForm.FiltrCB All\n"
      "shot todo_view_start.png\n"
      "click _TodoViewForm.Checkin\n"
      "expect CheckInForm\n"
      "click CheckInForm.OKBtn\n"
      "click _TodoViewForm.CheckOut\n"
      "expect CheckOutForm\n"
      "click CheckOutForm.OkBtn\n"
      "click _TodoViewForm.AttachAction\n"
      "expect TaskDocumentsForm\n"
      "click TaskDocumentsForm.AddFileDocAction\n"
      "answer Add Document from File notes.txt\n"
      "shot todo_attached_documents.png\n"
      "click TaskDocumentsForm.CloseBtn\n"
      "key _TodoViewForm.Grid Down\n"
      "click _TodoViewForm.HistoryAction\n"
      "expect DocHistoryForm\n"
      "shot todo_document_history.png\n"
      "click DocHistoryForm.CancelBtn\n"
      "key _TodoViewForm.Grid Up\n"
      "click _TodoViewForm.Checkin\n"
      "expect CheckInForm\n"
      "check CheckInForm.RecursiveChB 1\n"
      "click CheckInForm.OKBtn\n"
      "shot todo_checked_in.png\n"
      "click _TodoViewForm.ApproveAction\n"
      "expect EffortCorrectionForm\n"
      "shot todo_approve.png\n"
      "click EffortCorrectionForm.CancelButton\n"
      "click _TodoViewForm.DeleteAction\n"
      "answer delete Todo Elem Yes\n"
      "shot todo_actions.png\n"
      "close MainForm\n");
  // The pictures are copied before any check on the run, so they are there to look at after a
  // failure too. The error code keeps a missing picture from throwing; the size check below
  // reports it instead.
  std::error_code ignored;
  for (const std::string& shot : kShots)
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  // The exit code is optional, so its presence is asserted before the next line reads it.
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  // An exit code of 0 alone would not show that the script got as far as its last step.
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "SynchroLogic::checkout(")) << log;
  EXPECT_TRUE(contains(log, "SynchroLogic::checkin(")) << log;
  for (const std::string& shot : kShots) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 250) << shot;
  }

  // Starts at -1 so that a lambda that stops early cannot pass for an emptied list, which gives 0.
  int todos = -1;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* accounts = dynamic_cast<Accounts*>(root.common()->accounts());
    Account* admin = accounts ? accounts->findAccountByLogin("Admin") : nullptr;
    ASSERT_NE(admin, nullptr);
    todos = admin->todoList() ? int(admin->todoList()->count()) : 0;
  }));
  EXPECT_EQ(todos, 0) << "the removed to-do";
  // Closing the client must also have ended the servers started for this home, or they would
  // outlive the test.
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace todo_actions_e2e_tests

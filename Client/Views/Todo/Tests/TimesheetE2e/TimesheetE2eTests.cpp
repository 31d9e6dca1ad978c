// The timesheet and approvals views in the real client: as Admin, a value
// kind "Travel" is added, last week's timesheet is shown and exported, the
// approvals view opened; the next run brings both views back on last week.
// Pictures are kept for a person.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "DbTimesheetDescr.h"
#include "DbTodoList.h"
#include "../../../../Tests/SecondStart/OnlineSeed.h"
#include "ProfileSeed.h"

namespace timesheet_e2e_tests {

using namespace ClientTest;

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void keepShots(const ClientHome& home, const std::vector<std::string>& shots) {
  std::error_code ignored;
  for (const std::string& shot : shots)
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/e2e_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientTimesheetApprovals, ValueKindsWeeksExportAndApprovalsComeBack) {
  ClientHome home;
  // The first start fetches Admin's to-do list; Admin then keeps a timesheet
  // (and no to-do list) and has a to-do on a task of a new project.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  const std::string seeded = editProfileOnline(
      home.root(), "Admin", [](ClientDatabaseRoot& root, Account& admin, std::vector<Vexil::Sync::SyncObject*>& checkins) {
        addServerProjectWithTodos(root, admin, "Payroll", {"Book hours"}, Vexil::DateTime::GDateTime::now(), checkins);
        admin.setTodoListUser(Account::rsNo);
        admin.setTimesheetUser(Account::rsYes);
      });
  ASSERT_TRUE(seeded.empty()) << seeded;
  const std::string csv = home.path("timesheets.csv");
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action TimesheetValueAction\n"
      "expect TimesheetValueDeskrForm\n"
      "click TimesheetValueDeskrForm.AddBtn\n"
      "expect ValueDeskrEditForm\n"
      "set ValueDeskrEditForm.DescriptionEdit Travel\n"
      "select ValueDeskrEditForm.TypeCB Numeric\n"
      "set ValueDeskrEditForm.DecimalsEdit 2\n"
      "click ValueDeskrEditForm.Button1\n"
      "expect TimesheetValueDeskrForm\n"
      "shot timesheet_values.png\n"
      "click TimesheetValueDeskrForm.Button1\n"
      "action TimesheetAction\n"
      "wait-for _TimesheetViewForm 30\n"
      "click _TimesheetViewForm.prevSBtn\n"
      "shot timesheet_view.png\n"
      "click _TimesheetViewForm.Other\n"
      "expect PickDateTimeForm\n"
      "click PickDateTimeForm.CancelBtn\n"
      "click _TimesheetViewForm.ExportToCSVAction\n"
      "expect TimesheetExportForm\n"
      "set TimesheetExportForm.FileNameCtrl " + csv + "\n"
      "check TimesheetExportForm.OverwriteBtn 1\n"
      "click TimesheetExportForm.Button2\n"
      "answer exported to OK\n"
      "action ViewApprovalsAction\n"
      "wait-for ApprovalsForm 30\n"
      "shot approvals_view.png\n"
      "close MainForm\n");
  keepShots(home, {"timesheet_values.png", "timesheet_view.png", "approvals_view.png"});
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const char* shot : {"timesheet_values.png", "timesheet_view.png", "approvals_view.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 250) << shot;
  }
  // The writer's header line.
  EXPECT_FALSE(fileText(csv).empty());

  bool read = false;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    TimesheetValueDescrList* kinds = root.common()->timesheetValueDescrs();
    ASSERT_NE(kinds, nullptr);
    ASSERT_EQ(kinds->getCount(), 2u);
    EXPECT_STREQ(kinds->getAt(1)->getName().c_str(), "Travel");
    EXPECT_EQ(kinds->getAt(1)->type(), TimesheetValueDescr::vtNumeric);
    EXPECT_EQ(kinds->getAt(1)->decimals(), 2);
    read = true;
  }));
  EXPECT_TRUE(read);

  // Both views come back with the desktop, on last week.
  const UiScriptTest::Finished again = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for _TimesheetViewForm 30\n"
      "wait-for ApprovalsForm 30\n"
      "shot timesheet_restored.png\n"
      "close MainForm\n",
      "again.txt");
  keepShots(home, {"timesheet_restored.png"});
  ASSERT_TRUE(again.exitCode) << again.err;
  EXPECT_EQ(*again.exitCode, 0) << again.err << home.log();
  EXPECT_TRUE(contains(again.err, "ui script: end of script")) << again.err;

  // Admin types 7.5 hours into today's cell of the to-do and exports the
  // week; then books 2 hours more on the day and exports it again: that
  // week was exported before, so the file holds only the header and the
  // message names the week and the way to write it again.
  const std::string csv2 = home.path("today.csv");
  const std::string csv3 = home.path("again.csv");
  const UiScriptTest::Finished typed = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for _TimesheetViewForm 30\n"
      "click _TimesheetViewForm.CurrentMI\n"
      "click _TimesheetViewForm.TimesheetGrid today\n"
      "key _TimesheetViewForm.TimesheetGrid 7\n"
      "set _TimesheetViewForm.InplaceEditor 7.5\n"
      "key _TimesheetViewForm.InplaceEditor Return\n"
      "click _TimesheetViewForm.ExportToCSVAction\n"
      "expect TimesheetExportForm\n"
      "set TimesheetExportForm.FileNameCtrl " + csv2 + "\n"
      "check TimesheetExportForm.OverwriteBtn 1\n"
      "click TimesheetExportForm.Button2\n"
      "answer exported to OK\n"
      "click _TimesheetViewForm.TimesheetGrid today\n"
      "key _TimesheetViewForm.TimesheetGrid 9\n"
      "set _TimesheetViewForm.InplaceEditor 9.5\n"
      "key _TimesheetViewForm.InplaceEditor Return\n"
      "shot timesheet_booked_after_export.png\n"
      "click _TimesheetViewForm.ExportToCSVAction\n"
      "expect TimesheetExportForm\n"
      "set TimesheetExportForm.FileNameCtrl " + csv3 + "\n"
      "check TimesheetExportForm.OverwriteBtn 1\n"
      "shot timesheet_export_again.png\n"
      "click TimesheetExportForm.Button2\n"
      // The whole sentence: the log shows only the message's start.
      "answer was left out: it was exported before. \"Ignore 'Exported' Flag\" writes it again (with the hours "
      "already exported). OK\n"
      "close MainForm\n",
      "typed.txt");
  keepShots(home, {"timesheet_booked_after_export.png", "timesheet_export_again.png"});
  ASSERT_TRUE(typed.exitCode) << typed.err;
  EXPECT_EQ(*typed.exitCode, 0) << typed.err << home.log();
  EXPECT_TRUE(contains(typed.err, "ui script: end of script")) << typed.err;
  EXPECT_TRUE(contains(typed.err, "(message \"The timesheets were exported to ")) << typed.err;
  EXPECT_EQ(fileText(csv3).find("\"Admin\""), std::string::npos) << fileText(csv3);
  // The writer counts minutes: 7.5 hours are 450.
  const std::string exported = fileText(csv2);
  EXPECT_TRUE(contains(exported, "\"Admin\"")) << exported;
  EXPECT_TRUE(contains(exported, "\"450\"")) << exported;

  // After a restart the day still holds the 9.5 hours typed last.
  const UiScriptTest::Finished last = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for _TimesheetViewForm 30\n"
      "shot timesheet_entry.png\n"
      "close MainForm\n",
      "last.txt");
  keepShots(home, {"timesheet_entry.png"});
  ASSERT_TRUE(last.exitCode) << last.err;
  EXPECT_EQ(*last.exitCode, 0) << last.err;
  bool booked = false;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* accounts = dynamic_cast<Accounts*>(root.common()->accounts());
    Account* admin = accounts ? accounts->findAccountByLogin("Admin") : nullptr;
    ASSERT_NE(admin, nullptr);
    AccountTodoList* list = admin->todoList();
    ASSERT_NE(list, nullptr);
    for (std::uint32_t i = 0; i < list->count(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(list->at(i)))
        booked = booked || todo->bookedEffort().getDuration() == Vexil::DateTime::GTimeDuration::hours(9) +
                                                                     Vexil::DateTime::GTimeDuration::minutes(30);
  }));
  EXPECT_TRUE(booked);
}

}  // namespace timesheet_e2e_tests

// A team's week through the real client and the real server: Admin adds
// tina, a timesheet user, makes a project with a started task and assigns
// her, all in Admin's own windows. Both run the real client on a data folder
// of their own against one shared server. tina books three days of the shown
// week, one of them before the task's actual start; Admin's approvals view
// lists her hours and Admin approves the week and prints a filtered table
// report; tina sees her days approved and exports the week.
// Pictures of each step are kept in the build folder.
#include <regex>
#include <string>
#include <vector>

#include "TeamWeekRun.h"
#include "_localefacts.h"

namespace team_week_e2e_tests {

using namespace ClientTest;
using namespace TeamWeek;
using ServerTest::answerField;
using Vexil::DateTime::GDateTime;

// The printed rows' "h:mm" amounts before "Total:", and the total's own.
struct ReportSums {
  int rows = 0;
  long rowSum = -1;  // minutes
  long total = -2;
};
ReportSums reportSums(const std::string& printed) {
  ReportSums sums;
  const std::regex amount("([0-9]+):([0-9]{2})");
  // The page footer's print time ("14:58:49", or "14:58" in some locales) is
  // no amount.
  const std::string text = std::regex_replace(printed, std::regex("Printed using .*? Page [0-9]+"), "");
  const std::size_t totalAt = text.find("Total:");
  if (totalAt == std::string::npos) return sums;
  const std::string rows = text.substr(0, totalAt);
  sums.rowSum = 0;
  for (auto it = std::sregex_iterator(rows.begin(), rows.end(), amount); it != std::sregex_iterator(); ++it) {
    ++sums.rows;
    sums.rowSum += std::stol((*it)[1]) * 60 + std::stol((*it)[2]);
  }
  std::smatch m;
  const std::string after = text.substr(totalAt);
  if (std::regex_search(after, m, amount)) sums.total = std::stol(m[1]) * 60 + std::stol(m[2]);
  return sums;
}

TEST(TeamWeek, AMembersWeekIsBookedApprovedAndExported) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  // The shown week as the clients show it; the task started on its third day.
  const std::int32_t today = GDateTime::now().dayNumber();
  const std::int32_t weekStart = weekStartOf(today, Vexil::Platforms::firstDayOfWeek());
  const auto day = [&](int k) { return GDateTime::fromParts(weekStart + k, 0); };

  // Admin's set-up through Admin's own windows: the account dialog adds tina
  // with a password as a timesheet user; a new project gets two tasks, goes
  // to the server, and Unpack is started on the week's third day and given
  // to tina with 16 h through the assignments dialog.
  Member admin("Admin", folder.dataPort(), "team_week_");
  TeamSetUp team;
  team.member = "tina";
  team.password = "t-secret";
  team.realName = "Tina Brook";
  team.project = "OfficeRelocation2026";
  // The shown week and the next one: a new task starts on the first working
  // day from today, inside them on any day of the week.
  team.projectFrom = day(0);
  team.projectTo = day(13);
  // Planned over the shown week, so that it is tina's to-do there whichever
  // day today is.
  team.plannedFrom = day(0);
  team.plannedTo = day(6);
  team.startedOn = day(2);
  const UiScriptTest::Finished setUp =
      admin.run(admin.logIn("", true) + teamSetUpScript(team) + "close MainForm\n", "setup");
  for (const std::string& shot : setUpShots()) admin.keep(shot);
  ASSERT_TRUE(ranCleanly(setUp, admin));

  // What the server keeps of it, read by a protocol-level client of Admin's
  // while Admin's own client is closed (one account logs in from one client
  // at a time): tina's one to-do, of a task started on the third day, with
  // 16 h planned.
  Vexil::Testing::TempDir profiles("teamweek");
  ServerTest::ClientProcess reader;
  ASSERT_TRUE(startAdminReader(reader, profiles.path("admin"), folder.dataPort()));
  const std::string assigned = reader.ask("todos login:tina");
  std::smatch listed;
  ASSERT_TRUE(std::regex_match(assigned, listed, std::regex("OK todos=\\[ ([0-9A-F]+):([0-9A-F]+):960\\]")))
      << assigned;
  const std::string todo = listed[1];
  const std::string task = listed[2];
  EXPECT_EQ(reader.ask("actual-start " + task), "OK start=" + isoDay(day(2)));
  ASSERT_EQ(reader.ask("disconnect"), "OK");

  // tina: 2 h the day before the start, 4 h on the start, 6:30 the day after.
  Member tina("tina", folder.dataPort(), "team_week_");
  const UiScriptTest::Finished booked = tina.run(
      tina.logIn("t-secret", true) +
      "action TimesheetAction\n"
      "wait-for _TimesheetViewForm 30\n" +
      typeDay(1, "2", weekStart + 1 > today) + typeDay(2, "4", weekStart + 2 > today) +
      typeDay(3, "6:30", weekStart + 3 > today) +
      "shot booked.png\n"
      "close MainForm\n",
      "book");
  tina.keep("booked.png");
  ASSERT_TRUE(ranCleanly(booked, tina));
  // Kept by the server: the to-do waits for Admin's approval with 12.5 h,
  // and the booking before the start moved the start back.
  ASSERT_EQ(reader.ask("online"), "OK");
  EXPECT_EQ(reader.ask("approvals"), "OK todos=[ " + todo + ":750]");
  EXPECT_EQ(reader.ask("actual-start " + task), "OK start=" + isoDay(day(1)));
  ASSERT_EQ(reader.ask("disconnect"), "OK");

  // Admin's approvals view lists tina's row; Admin approves the week.
  const UiScriptTest::Finished approved = admin.run(
      admin.logIn("", false) +
      "action ViewApprovalsAction\n"
      "wait-for ApprovalsForm 30\n"
      "shot approvals.png\n"
      "action ApproveWeekAction\n"
      "shot approved.png\n"
      // A table report of the tasks' planned effort, filtered, with the
      // project's tasks at hand.
      "close ApprovalsForm\n"
      "action ProjectOpenAction\n"
      "expect SelectProjectFrom\n"
      "select SelectProjectFrom.PageControl TabSheet2\n"
      "shot open_project.png\n"
      "click SelectProjectFrom.ListView1 OfficeRelocation2026\n"
      "click SelectProjectFrom.OpenBtn\n"
      "wait-for ProjectForm 30\n"
      "shot project.png\n"
      "action ReportDesignAction\n"
      "wait-for ReportDesignListForm 10\n"
      "click ReportDesignListForm.CreateBtn\n"
      "wait-for NewReportDesignForm 10\n"
      "set NewReportDesignForm.TitleEdit Planned\n"
      "select NewReportDesignForm.PageControl1 TabSheet2\n"
      "click NewReportDesignForm.BitBtn1\n"
      "wait-for AddSubItemForm 10\n"
      "select AddSubItemForm.RepIterChLB Projects\n"
      "key AddSubItemForm.RepIterChLB Space\n"
      "click AddSubItemForm.OKBtn\n"
      "select NewReportDesignForm.fTree Projects\n"
      "click NewReportDesignForm.BitBtn1\n"
      "wait-for AddSubItemForm 10\n"
      "select AddSubItemForm.RepIterChLB Tasks\n"
      "key AddSubItemForm.RepIterChLB Space\n"
      "click AddSubItemForm.OKBtn\n"
      "shot report_rows.png\n"
      "select NewReportDesignForm.PageControl1 TabSheet3\n"
      "select NewReportDesignForm.ZipColLV Planned Effort\n"
      "click NewReportDesignForm.SpeedButton4\n"
      "shot report_design.png\n"
      "click NewReportDesignForm.Button5\n"
      "click ReportDesignListForm.CloseBtn\n"
      "action RefreshAction\n"
      "menu Reports|Table Reports|Planned\n"
      "wait-for ReportPrepareForm 10\n"
      "select ReportPrepareForm.PageControl1 TabSheet5\n"
      "check ReportPrepareForm.ManualFilterChB 1\n"
      "set ReportPrepareForm.ManualFilterEdit Name <> \"Unpack\"\n"
      "shot report_filter.png\n"
      "click ReportPrepareForm.OKBtn\n"
      "wait-for QRPreviewForm 30\n"
      "shot report_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print report.pdf\n"
      "close QRPreviewForm\n"
      // Again with the project's own row filtered out: what is left to
      // print is all the total may add.
      "menu Reports|Table Reports|Planned\n"
      "wait-for ReportPrepareForm 10\n"
      "select ReportPrepareForm.PageControl1 TabSheet5\n"
      "check ReportPrepareForm.ManualFilterChB 1\n"
      "set ReportPrepareForm.ManualFilterEdit Name <> \"OfficeRelocation2026\"\n"
      "click ReportPrepareForm.OKBtn\n"
      "wait-for QRPreviewForm 30\n"
      "shot report_no_project_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print report_no_project.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n",
      "approve");
  for (const char* shot : {"approvals.png", "approved.png", "open_project.png", "project.png", "report_rows.png", "report_design.png", "report_filter.png", "report_preview.png", "report.pdf",
                           "report_no_project_preview.png", "report_no_project.pdf"})
    admin.keep(shot);
  ASSERT_TRUE(ranCleanly(approved, admin));
  // Every booked hour approved; what still waits is the ETC the booking
  // lowered (16 h planned, 12.5 h done).
  ASSERT_EQ(reader.ask("online"), "OK");
  EXPECT_EQ(reader.ask("approvals"), "OK todos=[ " + todo + ":0]");
  // The filtered report prints no Unpack row, and its total is the sum of
  // the rows it prints.
  const std::string report = pdfText(admin.path("report.pdf"));
  EXPECT_EQ(report.find("Unpack"), std::string::npos) << report;
  EXPECT_NE(report.find("Crate"), std::string::npos) << report;
  const ReportSums sums = reportSums(report);
  EXPECT_GE(sums.rows, 2) << report;
  EXPECT_EQ(sums.total, sums.rowSum) << report;
  // Without the project's row its tasks print, and the total is theirs.
  const std::string noProject = pdfText(admin.path("report_no_project.pdf"));
  EXPECT_EQ(noProject.find("OfficeRelocation2026"), std::string::npos) << noProject;
  const ReportSums without = reportSums(noProject);
  EXPECT_EQ(without.rows, 2) << noProject;
  EXPECT_EQ(without.total, without.rowSum) << noProject;

  // tina's days show approved; the export of the shown week holds every
  // hour shown and the project's full name.
  const std::string csv = tina.path("week.csv");
  const UiScriptTest::Finished exported = tina.run(
      tina.logIn("t-secret", false) +
      "wait-for _TimesheetViewForm 30\n"
      "shot approved_days.png\n"
      "click _TimesheetViewForm.ExportToCSVAction\n"
      "expect TimesheetExportForm\n"
      "set TimesheetExportForm.FileNameCtrl " + csv + "\n"
      "check TimesheetExportForm.OverwriteBtn 1\n"
      "click TimesheetExportForm.Button2\n"
      "answer exported to OK\n"
      "close MainForm\n",
      "export");
  tina.keep("approved_days.png");
  EXPECT_TRUE(ranCleanly(exported, tina));
  const std::string text = fileText(csv);
  for (const char* minutes : {"\"120\"", "\"240\"", "\"390\""}) EXPECT_NE(text.find(minutes), std::string::npos) << text;
  // PROJECT holds the name's first 8 characters.
  EXPECT_NE(text.find("\"OfficeRe\","), std::string::npos) << text;

  reader.closeInput();
  EXPECT_EQ(reader.waitExit(), 0);
  server.signal(SIGTERM);
  server.waitExit();
}

}  // namespace team_week_e2e_tests

// Admin's "Team hours" report (Projects ▸ Tasks and Accounts, from the
// organisation's root) run from a client that has opened only one of the
// team's two projects. (A run from that project's window once covered that
// project alone and nothing on the page said so; a run after the window
// closed was still narrowed to it, under the closed window's menus.) The
// run dialogs, the previews, the PDFs and their first pages as pictures
// are kept in the build folder.
#include <QImage>
#include <cstdio>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "TeamWeekRun.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class TeamReport : public OnSharedServer {
protected:
  void keep(const std::string& file) const { keepShot(admin.path(file), "team_report_" + file); }
  // A printed run's PDF with its run dialog, its preview and its first page
  // as pictures.
  void keepRun(const std::string& pdf) const {
    for (const std::string& file : {pdf, pdf + "_run.png", pdf + "_preview.png"}) keep(file);
    std::system(("pdftoppm -r 70 -png -f 1 -l 1 -singlefile '" + admin.path(pdf) + "' '" +
                 std::string(TOLM_TEST_OUTPUT_DIR) + "/team_report_" + pdf + "_page'")
                    .c_str());
  }
  // tina has a to-do on each project: 8 h planned on Alpha's Draft, 16 h
  // on Beta's Build.
  void makeTeam() {
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string tina = answerField(setup.ask("add-account tina t-secret"), "id");
    ASSERT_FALSE(tina.empty());
    const std::pair<const char*, int> projects[] = {{"Alpha Draft", 480}, {"Beta Build", 960}};
    for (const auto& [made, minutes] : projects) {
      const std::string task = answerField(setup.ask(std::string("add-project ") + made), "task");
      ASSERT_FALSE(task.empty()) << made;
      const std::string todo = answerField(setup.ask("add-todo " + task + " " + tina), "todo");
      ASSERT_FALSE(todo.empty()) << made;
      ASSERT_EQ(setup.ask("set-planned " + todo + " " + std::to_string(minutes)), "OK") << made;
    }
    end(setup);
  }

  ClientHome admin;
};

// The rows of a picture of the main window that show its menu bar's captions.
constexpr int kMenuBarRows = 16;

// Script lines: a new table report design of that title with the levels
// Projects, below it Tasks and Accounts, and the columns Name and Planned
// Effort, stored.
std::string design(const std::string& title) {
  return "action ReportDesignAction\n"
         "wait-for ReportDesignListForm 10\n"
         "click ReportDesignListForm.CreateBtn\n"
         "wait-for NewReportDesignForm 10\n"
         "set NewReportDesignForm.TitleEdit " + title + "\n"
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
         "select AddSubItemForm.RepIterChLB Accounts\n"
         "key AddSubItemForm.RepIterChLB Space\n"
         "click AddSubItemForm.OKBtn\n"
         "select NewReportDesignForm.PageControl1 TabSheet3\n"
         "select NewReportDesignForm.ZipColLV Planned Effort\n"
         "click NewReportDesignForm.SpeedButton4\n"
         "click NewReportDesignForm.Button5\n"
         "click ReportDesignListForm.CloseBtn\n";
}

// Script lines: the design run from the Reports menu, its run dialog's
// picture taken after `inDialog`, into the preview and printed to `pdf`.
std::string runAndPrint(const std::string& title, const std::string& inDialog, const std::string& pdf) {
  return "menu Reports|Table Reports|" + title + "\n"
         "wait-for ReportPrepareForm 10\n" + inDialog +
         "shot " + pdf + "_run.png\n"
         "click ReportPrepareForm.OKBtn\n"
         "wait-for QRPreviewForm 30\n"
         "shot " + pdf + "_preview.png\n"
         "click QRPreviewForm.PrintAction\n"
         "answer Print " + pdf + "\n"
         "close QRPreviewForm\n";
}

// Admin has opened Alpha, never Beta. Run from Alpha's window, the run
// dialog chooses Alpha as the window's project, as it does for any run:
// the page says that it covers Alpha alone. With that choice taken out, the
// report covers every project of the organisation, Beta with its task and
// member too, and the total over both. A member's row on a project shows
// the member's share of it.
TEST_F(TeamReport, AReportOverProjectsListsTheProjectsNotOpenedOnThisClient) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  makeTeam();
  ASSERT_FALSE(HasFailure());

  const UiScriptTest::Finished done = admin.run(
      firstLogIn("Admin", "") + openServerProject("Alpha") + design("Team hours") +
      runAndPrint("Team hours", "", "alpha.pdf") +
      runAndPrint("Team hours",
                  "select ReportPrepareForm.ProjLV Alpha\n"
                  "click ReportPrepareForm.RemoveObjectBtn\n",
                  "team.pdf") +
      "close MainForm\n");
  for (const char* pdf : {"alpha.pdf", "team.pdf"}) keepRun(pdf);
  ASSERT_EQ(done.exitCode, 0) << done.err << admin.log();

  const std::string alpha = TeamWeek::pdfText(admin.path("alpha.pdf"));
  EXPECT_TRUE(contains(alpha, "Team hours Projects: Alpha Name")) << alpha;
  EXPECT_TRUE(contains(alpha, "Alpha 8:00 Draft 8:00 tina 8:00 Total: 8:00")) << alpha;
  EXPECT_FALSE(contains(alpha, "Beta")) << alpha;

  const std::string team = TeamWeek::pdfText(admin.path("team.pdf"));
  // Each project with its task and its member, each with the planned hours.
  EXPECT_TRUE(contains(team, "Alpha 8:00 Draft 8:00 tina 8:00 Beta 16:00 Build 16:00 tina 16:00")) << team;
  EXPECT_TRUE(contains(team, "Total: 24:00")) << team;
  EXPECT_FALSE(contains(team, "Projects:")) << team;
}


// Admin opens Alpha, runs the report from its window (narrowed to Alpha),
// closes the window and runs the report again from the main window: the
// closed project's menus and tool bar are gone, and with no project window
// open the run covers the organisation, Beta too.
TEST_F(TeamReport, AfterItsProjectWindowClosedAReportCoversTheOrganisation) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  makeTeam();
  ASSERT_FALSE(HasFailure());

  const UiScriptTest::Finished done = admin.run(
      firstLogIn("Admin", "") + "shot start.png\n" + openServerProject("Alpha") + "shot open.png\n" +
      design("Team hours") +
      runAndPrint("Team hours", "", "alpha.pdf") +
      "close ProjectForm\n"
      "shot closed.png\n" +
      runAndPrint("Team hours", "", "closed.pdf") +
      "close MainForm\n");
  for (const char* file : {"start.png", "open.png", "closed.png"}) keep(file);
  for (const char* pdf : {"alpha.pdf", "closed.pdf"}) keepRun(pdf);
  ASSERT_EQ(done.exitCode, 0) << done.err << admin.log();
  const std::string alpha = TeamWeek::pdfText(admin.path("alpha.pdf"));
  EXPECT_TRUE(contains(alpha, "Team hours Projects: Alpha Name")) << alpha;
  // The menu bar (the pictures' top rows) is the main window's own again.
  const QImage start(QString::fromStdString(admin.path("start.png")));
  const QImage afterClose(QString::fromStdString(admin.path("closed.png")));
  ASSERT_FALSE(start.isNull());
  EXPECT_TRUE(afterClose.copy(0, 0, afterClose.width(), kMenuBarRows) == start.copy(0, 0, start.width(), kMenuBarRows))
      << "team_report_closed.png shows other menus than team_report_start.png";
  const std::string closed = TeamWeek::pdfText(admin.path("closed.pdf"));
  EXPECT_TRUE(contains(closed, "Alpha 8:00 Draft 8:00 tina 8:00 Beta 16:00 Build 16:00 tina 16:00")) << closed;
  EXPECT_TRUE(contains(closed, "Total: 24:00")) << closed;
  EXPECT_FALSE(contains(closed, "Projects:")) << closed;
}

}  // namespace

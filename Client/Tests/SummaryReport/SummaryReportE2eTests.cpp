// A project summary in the real client: the administrator creates a design
// in the design list, places a label "Prepared by" in the layout editor,
// then prints the design for two local projects from the Reports menu
// through the preview into a PDF read back with poppler. The pictures, the
// PDF and its first page as a picture are kept in the build folder.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"

namespace ClientTest {
namespace {

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(ClientSummaryReport, ADesignMadeInTheEditorPrintsThePickedProjects) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null") != 0)
    GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainFormSummaryReports=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    for (const char* name : {"Alpha", "Beta"}) {
      Project* project = addLocalProject(root, name);
      project->options()->setWorkingDayDuration(Vexil::DateTime::GTimeDuration::hours(8));
      project->options()->setStartDate(Vexil::DateTime::GDateTime(2026, 1, 5));
      project->options()->setFinishDate(Vexil::DateTime::GDateTime(2026, 6, 26));
    }
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action SummaryReportAction\n"
      "expect SummaryReportDesignListForm\n"
      "click SummaryReportDesignListForm.CreateBtn\n"
      "expect DesignForm\n"
      "set DesignForm.TitleEdit Owner sheet\n"
      "click DesignForm.ToolButton1\n"
      "drag DesignForm.PB 300 10 300 10\n"
      "set DesignForm.Edit5 Prepared by\n"
      "key DesignForm.Edit5 Enter\n"
      "shot summary_editor.png\n"
      "action Align1\n"
      "expect AlignmentForm\n"
      "shot summary_alignment.png\n"
      "click AlignmentForm.Button2\n"
      "click DesignForm.OKBtn\n"
      "shot summary_design_list.png\n"
      "click SummaryReportDesignListForm.CloseBtn\n"
      "menu Reports|Project Summary|Owner sheet\n"
      "expect SelectProjectFrom\n"
      "select SelectProjectFrom.PageControl TabSheet1\n"
      "select SelectProjectFrom.ListView Alpha\n"
      "key SelectProjectFrom.ListView Space\n"
      "select SelectProjectFrom.ListView Beta\n"
      "key SelectProjectFrom.ListView Space\n"
      "click SelectProjectFrom.OpenBtn\n"
      "expect QRPreviewForm\n"
      "shot summary_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print owner_sheet.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n");
  for (const char* file : {"summary_editor.png", "summary_alignment.png", "summary_design_list.png", "summary_preview.png",
                           "owner_sheet.pdf"})
    keep(home, file);
  output("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + home.path("owner_sheet.pdf") + "' '" +
         TOLM_TEST_OUTPUT_DIR + "/owner_sheet'");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  // In reading order with blanks and line ends as one blank: the new label
  // keeps its first size, so "Prepared by" wraps within it.
  std::string text;
  for (const char c : output("pdftotext '" + home.path("owner_sheet.pdf") + "' -")) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\f';
    if (!blank) text += c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  for (const char* expected : {"Prepared by", "Alpha", "Beta", "8 hour 0 minute", "Project Name"})
    EXPECT_TRUE(contains(text, expected)) << expected << "\n" << text;
  // Beta's block stands below Alpha's: later in the text, and "Prepared by" twice.
  EXPECT_LT(text.find("Alpha"), text.find("Beta")) << text;
  EXPECT_NE(text.find("Prepared by"), text.rfind("Prepared by")) << text;
  for (const char* shot : {"summary_editor.png", "summary_preview.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot;
    EXPECT_GE(size->first, 400) << shot;
  }
  EXPECT_TRUE(contains(home.log(), "TMainForm::SummaryItemClick(0)")) << home.log();
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

// A table report designed and run in the real client over the report
// fixture: Admin creates "Task effort" (Projects ▸ Tasks with Name, Planned
// Effort and a calculated Left), runs it from the Reports menu through the
// run dialog into the preview and prints it to PDF. The pictures, the PDF
// and its pages as pictures are kept in the build folder for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbReport.h"
#include "ReportFixtureSeed.h"
#include "SharedLists.h"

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

// The printed text with the "ff" ligature as two letters.
std::string plainText(std::string text) {
  const std::string ligature = "\xEF\xAC\x80";
  for (std::size_t at; (at = text.find(ligature)) != std::string::npos;) text.replace(at, ligature.size(), "ff");
  return text;
}

// Every run of blanks and line ends as one blank.
std::string foldBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// The line of the printed text that names the task.
std::string lineOf(const std::string& text, const std::string& task) {
  std::size_t at = text.find(" " + task + " ");
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at);
  const std::size_t end = text.find('\n', at);
  return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

TEST(ClientTableReport, ADesignedReportRunsIntoThePreviewAndPrints) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "QRPreviewForm=1\nPrintCommand=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_EQ(ReportTest::seedReportFixture(home.root()), "");

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action RefreshAction\n"
      "action ReportDesignAction\n"
      "wait-for ReportDesignListForm 10\n"
      "click ReportDesignListForm.CreateBtn\n"
      "wait-for NewReportDesignForm 10\n"
      "set NewReportDesignForm.TitleEdit Task effort\n"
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
      "select NewReportDesignForm.PageControl1 TabSheet3\n"
      "select NewReportDesignForm.ZipColLV Planned Effort\n"
      "click NewReportDesignForm.SpeedButton4\n"
      "click NewReportDesignForm.AddSpBtn\n"
      "wait-for CreateFormulaForm 10\n"
      "set CreateFormulaForm.CaptionEdit Left\n"
      "set CreateFormulaForm.FormulaEdit Planned_Effort-Actual_Effort\n"
      "click CreateFormulaForm.OKBtn\n"
      "shot designer.png\n"
      "click NewReportDesignForm.Button5\n"
      "shot design_list.png\n"
      "click ReportDesignListForm.CloseBtn\n"
      "menu Reports|Table Reports|Task effort\n"
      "wait-for ReportPrepareForm 10\n"
      "shot report_prepare.png\n"
      "click ReportPrepareForm.OKBtn\n"
      "wait-for QRPreviewForm 30\n"
      "shot table_report_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print designed.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n");
  for (const char* file : {"designer.png", "design_list.png", "report_prepare.png", "table_report_preview.png",
                           "designed.pdf"})
    keep(home, file);
  output(std::string("pdftoppm -r 60 -png '") + home.path("designed.pdf") + "' '" + TOLM_TEST_OUTPUT_DIR +
         "/designed_page'");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  const std::string text = plainText(output("pdftotext -layout '" + home.path("designed.pdf") + "' -"));
  // The header cell wraps "Planned Effort": read in drawing order, blanks folded.
  const std::string words = foldBlanks(plainText(output("pdftotext -raw '" + home.path("designed.pdf") + "' -")));
  for (const char* expected : {"Task effort", "Name", "Planned Effort", "Left", "Total: "})
    EXPECT_TRUE(contains(words, expected)) << expected << "\n" << words;
  // Each task with its planned effort less its actual effort (the fixture's
  // to-dos: Design 16+4 and Sketch's 8 planned, 10+1+8 done).
  const std::pair<const char*, const char*> tasks[] = {{"Design", "28:00 9.00h"}, {"Sketch", "8:00 0.00h"},
                                                       {"Survey", "8:00 5.00h"},  {"Boxes", "1:00 0.00h"},
                                                       {"Review", "0:00 0.00h"},  {"Kick-off", "0:00 0.00h"}};
  for (const auto& [task, left] : tasks) {
    const std::string line = lineOf(text, task);
    EXPECT_FALSE(line.empty()) << task << "\n" << text;
    EXPECT_TRUE(contains(foldBlanks(line), left)) << task << ": " << line;
  }
  for (const char* shot : {"designer.png", "table_report_preview.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot;
    EXPECT_GE(size->first, 300) << shot;
  }

  std::string formula;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* list = dynamic_cast<IterReportDesignList*>(root.common()->iterReportDesigns());
    ASSERT_NE(list, nullptr);
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (IterReportDesign* d = list->at(i); d && std::string(d->title().c_str()) == "Task effort")
        for (std::uint32_t c = 0; c < d->columns()->size(); ++c)
          if (d->columns()->at(c)->kind() == 27) formula = d->columns()->at(c)->formula().c_str();
  }));
  EXPECT_EQ(formula, "#[C,0]-#[D,0]");
  EXPECT_TRUE(contains(foldBlanks(text), "Total: 37:00 14.00h")) << text;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

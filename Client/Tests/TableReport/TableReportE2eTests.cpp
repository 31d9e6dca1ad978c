// A table report designed and run in the real client over the report
// fixture: Admin creates "Task effort" (Projects ▸ Tasks with Name, Planned
// Effort and a calculated Left), runs it from the Reports menu through the
// run dialog into the preview and prints it to PDF. The pictures, the PDF
// and its pages as pictures are kept in the build folder for a person.
#include <filesystem>
#include <functional>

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

// Admin logs in and opens a new table report design.
constexpr const char* kNewDesign =
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action RefreshAction\n"
      "action ReportDesignAction\n"
      "wait-for ReportDesignListForm 10\n"
      "click ReportDesignListForm.CreateBtn\n"
      "wait-for NewReportDesignForm 10\n";

// Runs fn on each stored design of that title in Admin's profile.
void withDesign(const ClientHome& home, const std::string& title, const std::function<void(IterReportDesign&)>& fn) {
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* list = dynamic_cast<IterReportDesignList*>(root.common()->iterReportDesigns());
    ASSERT_NE(list, nullptr);
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (IterReportDesign* d = list->at(i); d && std::string(d->title().c_str()) == title) fn(*d);
  }));
}

TEST(ClientTableReport, ADesignedReportRunsIntoThePreviewAndPrints) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "QRPreviewForm=1\nPrintCommand=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_EQ(ReportTest::seedReportFixture(home.root()), "");

  const UiScriptTest::Finished run = home.run(
      std::string(kNewDesign) +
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
  withDesign(home, "Task effort", [&](IterReportDesign& d) {
    for (std::uint32_t c = 0; c < d.columns()->size(); ++c)
      if (d.columns()->at(c)->kind() == 27) formula = d.columns()->at(c)->formula().c_str();
  });
  EXPECT_EQ(formula, "#[C,0]-#[D,0]");
  EXPECT_TRUE(contains(foldBlanks(text), "Total: 37:00 14.00h")) << text;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

// The designer's lists as a user works them: three available fields chosen
// with one multi-selection, each list's pop-up menu, two columns taken out
// at once and a calculated column's width set with its arrows. The printed
// report shows the columns in the order chosen.
TEST(designer_lists_e2e, ColumnsChosenThroughMultiSelectionAndPopupsPrintInTheirOrder) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_EQ(ReportTest::seedReportFixture(home.root()), "");

  const UiScriptTest::Finished run = home.run(
      std::string(kNewDesign) +
      "set NewReportDesignForm.TitleEdit Chosen order\n"
      "select NewReportDesignForm.PageControl1 TabSheet2\n"
      // The rows tree's menu: Add Items for the top level and below it, Remove Item.
      "popup NewReportDesignForm.fTree\n"
      "shot lists_rows_popup.png\n"
      "menu Add Items\n"
      "wait-for AddSubItemForm 10\n"
      "select AddSubItemForm.RepIterChLB Projects\n"
      "key AddSubItemForm.RepIterChLB Space\n"
      "click AddSubItemForm.OKBtn\n"
      "popup NewReportDesignForm.fTree Projects\n"
      "menu Add Items\n"
      "wait-for AddSubItemForm 10\n"
      "select AddSubItemForm.RepIterChLB Tasks\n"
      "key AddSubItemForm.RepIterChLB Space\n"
      "select AddSubItemForm.RepIterChLB Accounts\n"
      "key AddSubItemForm.RepIterChLB Space\n"
      "click AddSubItemForm.OKBtn\n"
      "popup NewReportDesignForm.fTree Accounts\n"
      "shot lists_rows_popup_level.png\n"
      "menu Remove Item\n"
      "select NewReportDesignForm.PageControl1 TabSheet3\n"
      // Three available fields in one selection, added from their menu.
      "select NewReportDesignForm.ZipColLV PBS\n"
      "select-also NewReportDesignForm.ZipColLV Reference\n"
      "select-also NewReportDesignForm.ZipColLV Status\n"
      "shot lists_multiselect.png\n"
      "popup NewReportDesignForm.ZipColLV Reference\n"
      "shot lists_available_popup.png\n"
      "menu Add Available Column\n"
      "select NewReportDesignForm.ValueLV Km\n"
      "popup NewReportDesignForm.ValueLV Km\n"
      "shot lists_values_popup.png\n"
      "menu Add Timesheet Value Column\n"
      // Status moves up twice from the selected columns' menu.
      "select NewReportDesignForm.ColLV Status\n"
      "popup NewReportDesignForm.ColLV Status\n"
      "shot lists_columns_popup.png\n"
      "menu Move Up\n"
      "popup NewReportDesignForm.ColLV Status\n"
      "menu Move Up\n"
      // Two chosen columns go out at once.
      "select NewReportDesignForm.ColLV Reference\n"
      "select-also NewReportDesignForm.ColLV Km\n"
      "popup NewReportDesignForm.ColLV Reference\n"
      "menu Selected Column Out\n"
      "popup NewReportDesignForm.ColLV PBS\n"
      "menu Add Calculating Column\n"
      "wait-for CreateFormulaForm 10\n"
      "set CreateFormulaForm.CaptionEdit Left\n"
      "spin CreateFormulaForm.UpDown1 +16\n"
      "set CreateFormulaForm.FormulaEdit Planned_Effort-Actual_Effort\n"
      "shot lists_formula.png\n"
      "click CreateFormulaForm.OKBtn\n"
      "shot lists_designer.png\n"
      "click NewReportDesignForm.Button5\n"
      "click ReportDesignListForm.CloseBtn\n"
      "menu Reports|Table Reports|Chosen order\n"
      "wait-for ReportPrepareForm 10\n"
      "click ReportPrepareForm.OKBtn\n"
      "wait-for QRPreviewForm 30\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print chosen_order.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n");
  for (const char* file : {"lists_rows_popup.png", "lists_rows_popup_level.png", "lists_multiselect.png",
                           "lists_available_popup.png", "lists_values_popup.png", "lists_columns_popup.png",
                           "lists_formula.png", "lists_designer.png", "chosen_order.pdf"})
    keep(home, file);
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  // The header row reads in the chosen order; the columns taken out are gone.
  const std::string words = foldBlanks(plainText(output("pdftotext -raw '" + home.path("chosen_order.pdf") + "' -")));
  const std::size_t name = words.find("Name"), status = words.find("Status"), pbs = words.find("PBS"),
                    left = words.find("Left");
  ASSERT_NE(name, std::string::npos) << words;
  ASSERT_NE(status, std::string::npos) << words;
  ASSERT_NE(pbs, std::string::npos) << words;
  ASSERT_NE(left, std::string::npos) << words;
  EXPECT_LT(name, status) << words;
  EXPECT_LT(status, pbs) << words;
  EXPECT_LT(pbs, left) << words;
  EXPECT_FALSE(contains(words, "Reference")) << words;
  EXPECT_FALSE(contains(words, "Km")) << words;

  std::vector<std::pair<std::string, int>> stored;
  withDesign(home, "Chosen order", [&](IterReportDesign& d) {
    for (std::uint32_t c = 0; c < d.columns()->size(); ++c)
      stored.emplace_back(d.columns()->at(c)->caption().c_str(), d.columns()->at(c)->width());
    EXPECT_EQ(d.timeFrame(), 0);
  });
  // The calculated column's width came from its arrows: 64 and sixteen steps.
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, int>>{
                        {"Name", 128}, {"Status", 64}, {"PBS", 64}, {"Left", 80}}));
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

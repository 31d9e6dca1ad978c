// The report designers in the real client: a column caption renamed in
// place in the table report designer heads the printed column; a label
// picked by name in the summary layout editor takes the text typed for it
// while the other label stays where it was placed. The pictures and the PDF
// are kept in the build folder for a person to look at.
#include <filesystem>
#include <map>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbReport.h"
#include "PrintoutFiles.h"
#include "ReportFixtureSeed.h"
#include "SharedLists.h"

namespace ClientTest {
namespace {

// Every run of blanks and line ends as one blank.
std::string foldBlanks(const std::string& text) {
  // The result never starts with a blank, because one is added only after other text, but a
  // closing run does leave a single blank at the end. "Work\n  item\n" becomes "Work item ".
  std::string out;
  for (char c : text) {
    // The form feed counts as a blank because pdftotext ends each page with one.
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

TEST(ReportsDesign, AColumnCaptionRenamedInTheDesignerHeadsThePrintedColumn) {
  // Checked before any client starts: without pdftotext the printed text can't be read back, so
  // the test is skipped rather than failed.
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  // This start makes Admin's profile and the private server's database, which the seeding below
  // works on. It meets no log-in dialog, while the later run does.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  // The seeding returns its failure as text, so an empty string means that it worked.
  ASSERT_EQ(ReportTest::seedReportFixture(home.root()), "");

  // The refresh comes first so that the client has the seeded projects before it reports on them.
  // Tasks are added with Projects selected in the tree, which nests them below it. Ctrl+A selects
  // the old caption, so the typed text replaces it instead of extending it. The expect after
  // Return shows that the key ended the caption edit and left the designer open.
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action RefreshAction\n"
      "action ReportDesignAction\n"
      "wait-for ReportDesignListForm 10\n"
      "click ReportDesignListForm.CreateBtn\n"
      "wait-for NewReportDesignForm 10\n"
      "set NewReportDesignForm.TitleEdit Work list\n"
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
      "select NewReportDesignForm.ColLV Name\n"
      "key NewReportDesignForm.ColLV F2\n"
      "key NewReportDesignForm.ColLV Ctrl+A\n"
      "key NewReportDesignForm.ColLV Work item\n"
      "key NewReportDesignForm.ColLV Return\n"
      "expect NewReportDesignForm\n"
      "shot renamed_column.png\n"
      "click NewReportDesignForm.Button5\n"
      "click ReportDesignListForm.CloseBtn\n"
      "menu Reports|Table Reports|Work list\n"
      "wait-for ReportPrepareForm 10\n"
      "click ReportPrepareForm.OKBtn\n"
      "wait-for QRPreviewForm 30\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print renamed.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n");
  // Copied before the checks, so that a run that fails them still leaves its pictures and PDF to
  // look at.
  for (const char* file : {"renamed_column.png", "renamed.pdf"}) keepInBuildFolder(home, file);
  // The exit code is optional and must be known to be present before the next line dereferences
  // it.
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  // The closing dash sends the text to standard output. Folding lets a caption that is broken over
  // two lines still match "Work item".
  const std::string words = foldBlanks(commandOutput("pdftotext -raw '" + home.path("renamed.pdf") + "' -"));
  EXPECT_TRUE(contains(words, "Work item")) << words;
  // Design is a task of the fixture, so finding it shows that rows were printed and not just the
  // heading.
  EXPECT_TRUE(contains(words, "Design")) << words;
  std::vector<std::string> captions;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* list = dynamic_cast<IterReportDesignList*>(root.common()->iterReportDesigns());
    // An ASSERT inside the lambda leaves only the lambda. The captions then stay empty and the
    // comparison after it fails as well.
    ASSERT_NE(list, nullptr);
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (IterReportDesign* d = list->at(i); d && std::string(d->title().c_str()) == "Work list")
        for (std::uint32_t c = 0; c < d->columns()->size(); ++c) captions.emplace_back(d->columns()->at(c)->caption().c_str());
  }));
  // The order counts: the renamed column keeps its first place, before the added one.
  EXPECT_EQ(captions, (std::vector<std::string>{"Work item", "Planned Effort"}));
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

TEST(ReportsDesign, ALabelPickedByNameTakesItsTextAndTheOtherStaysInPlace) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);

  // A drag that ends where it began is a plain click, which places a label at that point: one at
  // height 260, the next at 320. Label15 is the earlier of the two, so picking it by name has to
  // reach past the label placed last. The design is then opened again and confirmed unchanged, so
  // the positions read below have been through a load and a second save.
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action SummaryReportAction\n"
      "expect SummaryReportDesignListForm\n"
      "click SummaryReportDesignListForm.CreateBtn\n"
      "expect DesignForm\n"
      "set DesignForm.TitleEdit Two labels\n"
      "click DesignForm.ToolButton1\n"
      "drag DesignForm.PB 40 260 40 260\n"
      "click DesignForm.ToolButton1\n"
      "drag DesignForm.PB 40 320 40 320\n"
      "select DesignForm.NameCB Label15\n"
      "set DesignForm.Edit5 Owner\n"
      "key DesignForm.Edit5 Enter\n"
      "shot picked_label.png\n"
      "click DesignForm.OKBtn\n"
      "select SummaryReportDesignListForm.ListView Two labels\n"
      "click SummaryReportDesignListForm.EditBtn\n"
      "expect DesignForm\n"
      "shot reopened_labels.png\n"
      "click DesignForm.OKBtn\n"
      "click SummaryReportDesignListForm.CloseBtn\n"
      "close MainForm\n");
  for (const char* file : {"picked_label.png", "reopened_labels.png"}) keepInBuildFolder(home, file);
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  // Position by text, as stored after the second OK.
  std::map<std::string, std::pair<int, int>> labels;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* list = dynamic_cast<SummaryReportDesignList*>(root.common()->summaryReportDesigns());
    ASSERT_NE(list, nullptr);
    // The labels are keyed by their text, so two elements with the same caption would leave one
    // entry. Label16 is found under its own name because nobody typed a text for it.
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (SummaryReportDesign* d = list->at(i); d && std::string(d->title().c_str()) == "Two labels")
        for (std::uint32_t e = 0; e < d->elementCount(); ++e)
          if (auto* text = dynamic_cast<SummaryReportTextElem*>(d->elementAt(e)))
            labels[text->caption().c_str()] = {text->left(), text->top()};
  }));
  // A new design brings fourteen elements; the two labels placed come after them.
  ASSERT_TRUE(labels.count("Owner") && labels.count("Label16")) << labels.size();
  // Both clicks were at 40 across. The count check above must come first, as operator[] would add
  // a missing label at 0, 0.
  EXPECT_EQ(labels["Owner"].first, labels["Label16"].first);
  // 320 - 260 = 60. Only the distance is compared, so the test doesn't depend on where the drawing
  // area puts its origin.
  EXPECT_EQ(labels["Label16"].second - labels["Owner"].second, 60) << "placed 60 apart";
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

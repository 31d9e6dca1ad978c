// Printouts of the real client read back as a person would: a to-do list
// with line numbers keeps its last column; a Gantt printout has no date of
// year 1, one day/month order, and task names whole. The PDF files and
// their first pages as pictures are kept in the build folder.
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "../SecondStart/OnlineSeed.h"
#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "PrintoutFiles.h"
#include "DbTask.h"
#include "_datetime.h"

namespace views_reports_print_e2e {

using namespace ClientTest;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

void keep(const ClientHome& home, const std::string& name) { keepInBuildFolder(home, name); }
std::string output(const std::string& command) { return commandOutput(command); }

bool havePoppler() {
  return std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null") == 0;
}

// The first page as a picture for a person, beside the kept PDF.
void keepFirstPage(const ClientHome& home, const std::string& pdf, const std::string& picture) {
  output("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + home.path(pdf) + "' '" + TOLM_TEST_OUTPUT_DIR + "/" +
         picture + "'");
}

TEST(PrintFaultsE2e, Item15_TodoListWithLineNumbersPrintsItsLastColumn) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  const std::vector<std::string> tasks{"Survey the site", "Draw the plans"};
  const std::string seeded = editProfileOnline(
      home.root(), "Admin",
      [&](ClientDatabaseRoot& root, Account& admin, std::vector<Vexil::Sync::SyncObject*>& checkins) {
        addServerProjectWithTodos(root, admin, "Alpha", tasks, GDateTime::now(), checkins);
      });
  ASSERT_TRUE(seeded.empty()) << seeded;

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action ViewTodoAction\n"
      "wait-for _TodoViewForm 30\n"
      "select _TodoViewForm.FiltrCB All\n"
      "click _TodoViewForm.PrintButton\n"
      "answer Print todo_plain.pdf\n"
      "click _TodoViewForm.EditColumnsMI\n"
      "expect UniGridColsForm\n"
      "check UniGridColsForm.FixedColCB 1\n"
      "click UniGridColsForm.OKBtn\n"
      "shot todo_line_numbers.png\n"
      "click _TodoViewForm.PrintButton\n"
      "answer Print todo_line_numbers.pdf\n"
      "close MainForm\n");
  for (const char* file : {"todo_line_numbers.png", "todo_plain.pdf", "todo_line_numbers.pdf"}) keep(home, file);
  keepFirstPage(home, "todo_line_numbers.pdf", "todo_line_numbers_page");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();

  // Line numbers add a column and move nothing else: every word of the
  // printout without them (the last column's values too, on the last column
  // page) is printed as often with them.
  auto words = [](const std::string& text) {
    std::map<std::string, int> counts;
    const std::regex word("[A-Za-z]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
      ++counts[it->str()];
    return counts;
  };
  const std::string plain = output("pdftotext '" + home.path("todo_plain.pdf") + "' -");
  const std::string numbered = output("pdftotext '" + home.path("todo_line_numbers.pdf") + "' -");
  for (const std::string& task : tasks) EXPECT_TRUE(contains(numbered, task)) << task << "\n" << numbered;
  EXPECT_EQ(words(numbered), words(plain)) << plain << "\n----\n" << numbered;
}

TEST(PrintFaultsE2e, Items21And22_GanttPrintoutDatesAndNames) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  std::vector<std::string> names;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Alpha");
    const GDateTime first(2024, 3, 4, 8, 0, 0, 0);
    project->options()->setStartDate(first);
    project->options()->setFinishDate(first + GTimeDuration::days(60));
    TaskTreeNode* top = project->taskTreeRoot();
    for (int i = 1; i <= 16; ++i) {
      auto* task = new (root.storage()) TaskTreeNode();
      top->addSubNode(task);
      names.push_back("Wall " + std::to_string(i));
      task->setName(names.back().c_str());
      task->setPlannedDates(first + GTimeDuration::days(2 * i), first + GTimeDuration::days(2 * i + 5));
    }
    top->setPlannedDates(first, first + GTimeDuration::days(40));
    saveProjectWindow(root, project);
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "shot gantt_dates_window.png\n"
      "action ProjectPrintAction\n"
      "answer Print gantt_dates.pdf\n"
      "close MainForm\n");
  keep(home, "gantt_dates.pdf");
  keep(home, "gantt_dates_window.png");
  keepFirstPage(home, "gantt_dates.pdf", "gantt_dates_page");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();

  const std::string text = output("pdftotext -f 1 -l 1 -layout '" + home.path("gantt_dates.pdf") + "' -");
  EXPECT_FALSE(contains(text, "01/01/01")) << text;
  // A date whose first number is above 12 is day first; one whose second is,
  // month first: one page holds one of the two.
  std::set<char> orders;
  const std::regex date("\\b(\\d\\d)/(\\d\\d)(/\\d\\d)?\\b");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), date); it != std::sregex_iterator(); ++it) {
    if (std::stoi((*it)[1]) > 12) orders.insert('d');
    if (std::stoi((*it)[2]) > 12) orders.insert('m');
  }
  EXPECT_EQ(orders.size(), 1u) << text;
  for (const std::string& name : names) EXPECT_TRUE(contains(text, name)) << name << "\n" << text;
}

}  // namespace views_reports_print_e2e

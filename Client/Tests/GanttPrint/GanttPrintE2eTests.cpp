// Printing a project's Gantt chart in the real client: the desktop restore
// opens "Alpha" (ten tasks of three sub-tasks each); the window's preview
// button previews it and prints from the preview, the main window's Print
// prints the first page only, and "Print Task" on task 3 previews and prints
// that task's subtree. The PDF files and a picture of the first page are
// kept in the build folder for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbTask.h"
#include "_datetime.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Builds a profile with a project of known dates, lets the real client print it three ways from a
// script, then reads the PDFs back with the poppler command-line tools. The order matters: a first
// run makes the profile, the project is added while no client runs, and the output is copied out
// before a failed check can end the test. The helpers that parse pdfinfo return -1 or false when a
// field is missing, so a missing PDF fails the checks.
void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// Returns what the command writes to standard output, or an empty string if the pipe can't be
// opened. The exit status is dropped, so callers judge by the text alone.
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

bool havePoppler() {
  return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && command -v pdftoppm "
                     ">/dev/null") == 0;
}

int pageCount(const std::string& pdf) {
  const std::string info = output("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  // Skips the six characters of "Pages:"; atoi passes over the padding, so "Pages:   4" gives 4.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

bool landscapePages(const std::string& pdf) {
  const std::string info = output("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Page size:");
  if (at == std::string::npos) return false;
  // Both stay 0 if the size can't be parsed, and the page then counts as not landscape. A size of
  // 842 x 595 gives true.
  double w = 0, h = 0;
  std::sscanf(info.c_str() + at + 10, "%lf x %lf", &w, &h);
  return w > h;
}

TEST(ClientGanttPrintE2e, TheWindowsChartIsPreviewedPrintedAndATaskPrintedAlone) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "PrintCommand=1\n");
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Alpha");
    const GDateTime first(2024, 3, 4, 8, 0, 0, 0);
    project->options()->setStartDate(first);
    project->options()->setFinishDate(first + GTimeDuration::days(120));
    TaskTreeNode* top = project->taskTreeRoot();
    auto add = [&](TaskTreeNode* parent, const std::string& name, int day, int days) {
      auto* task = new (root.storage()) TaskTreeNode();
      parent->addSubNode(task);
      task->setName(name.c_str());
      task->setPlannedDates(first + GTimeDuration::days(day), first + GTimeDuration::days(day + days));
      return task;
    };
    // Each task starts ten days after the one before and lasts twelve, so neighbours overlap by
    // two days. Task 3 covers days 20 to 32 and its sub-tasks 23-26, 26-29 and 29-32, ending with
    // their parent.
    for (int i = 1; i <= 10; ++i) {
      TaskTreeNode* task = add(top, "Task " + std::to_string(i), (i - 1) * 10, 12);
      for (int k = 1; k <= 3; ++k) add(task, "Task " + std::to_string(i) + "." + std::to_string(k), (i - 1) * 10 + k * 3, 3);
    }
    // Task 10 starts on day 90 and lasts 12 days, hence the root's end at 102.
    top->setPlannedDates(first, first + GTimeDuration::days(102));
    saveProjectWindow(root, project);
  }));

  // The three Down keys choose the row that PrintTaskAction prints, so the checks on task3.pdf
  // depend on them and on the order of the tasks.
  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "click ProjectForm.PPrintPrevTBtn\n"
      "expect QRPreviewForm\n"
      "shot gantt_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print gantt.pdf\n"
      "close QRPreviewForm\n"
      "action ProjectPrintAction\n"
      "answer Print gantt_first.pdf,pages=1-1\n"
      "key ProjectForm.Grid Down, Down, Down\n"
      "click ProjectForm.PrintTaskAction\n"
      "expect QRPreviewForm\n"
      "shot task3_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print task3.pdf\n"
      "close QRPreviewForm\n"
      "close MainForm\n");
  for (const char* file : {"gantt_preview.png", "task3_preview.png", "gantt.pdf", "gantt_first.pdf", "task3.pdf"})
    keep(home, file);
  // With -singlefile no page number is added to the name, so page 1 becomes gantt.png.
  output(std::string("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '") + home.path("gantt.pdf") + "' '" +
         TOLM_TEST_OUTPUT_DIR + "/gantt'");
  // exitCode may hold no value, so this check must come before it is dereferenced.
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  for (const char* pdf : {"gantt.pdf", "gantt_first.pdf", "task3.pdf"}) {
    const std::string path = home.path(pdf);
    EXPECT_TRUE(landscapePages(path)) << pdf;
    const std::string text = output("pdftotext -layout '" + path + "' -");
    EXPECT_TRUE(contains(text, "Project: Alpha")) << pdf << "\n" << text;
    EXPECT_TRUE(contains(text, "Task 3")) << pdf << "\n" << text;
  }
  const std::string all = output("pdftotext -layout '" + home.path("gantt.pdf") + "' -");
  for (const char* task : {"Task 1", "Task 2", "Task 10"}) EXPECT_TRUE(contains(all, task)) << task << "\n" << all;
  EXPECT_GT(pageCount(home.path("gantt.pdf")), 1);
  EXPECT_EQ(pageCount(home.path("gantt_first.pdf")), 1);
  const std::string task3 = output("pdftotext -layout '" + home.path("task3.pdf") + "' -");
  // An empty text would pass here, but the loop above has already required "Project: Alpha" and
  // "Task 3" from the same PDF.
  for (const char* other : {"Task 2", "Task 4", "Task 1 "}) EXPECT_FALSE(contains(task3, other)) << other << "\n" << task3;
  const auto size = UiScriptTest::pngSize(home.path("gantt_preview.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GE(size->first, 300);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

// Printing the to-do list in the real client: the preview (a picture kept),
// Print from the preview into a PDF file, the table exported as text, the
// to-do page set-up turned to portrait through the paper dialog, and Print
// from the view's tool bar. The printouts are read back with poppler; the
// pictures, the PDF files and their pages as pictures are kept in the build
// folder for a person.
#include <filesystem>

#include "../SecondStart/OnlineSeed.h"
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

bool havePoppler() { return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") == 0; }

// "842 x 595" from pdfinfo's page size.
std::string pageSize(const std::string& pdf) {
  const std::string info = output("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Page size:");
  if (at == std::string::npos) return {};
  double w = 0, h = 0;
  std::sscanf(info.c_str() + at + 10, "%lf x %lf", &w, &h);
  return std::to_string(int(w + 0.5)) + " x " + std::to_string(int(h + 0.5));
}

const std::vector<std::string> kTasks{"Survey the site", "Draw the plans", "Order the steel"};

TEST(ClientTodoPrint, TheToDoListIsPreviewedPrintedExportedAndSetUp) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "QRPreviewForm=1\nPrintCommand=1\n");
  // The first start fetches the account's to-do list into the profile.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  const std::string seeded = editProfileOnline(
      home.root(), "Admin",
      [](ClientDatabaseRoot& root, Account& admin, std::vector<Vexil::Sync::SyncObject*>& checkins) {
        addServerProjectWithTodos(root, admin, "Alpha", kTasks, Vexil::DateTime::GDateTime::now(), checkins);
      });
  ASSERT_TRUE(seeded.empty()) << seeded;

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action ViewTodoAction\n"
      "wait-for _TodoViewForm 30\n"
      "select _TodoViewForm.FiltrCB All\n"
      "shot todo_view.png\n"
      "click _TodoViewForm.PreviewButton\n"
      "expect QRPreviewForm\n"
      "shot todo_preview.png\n"
      "click QRPreviewForm.PrintAction\n"
      "answer Print todo.pdf\n"
      "click QRPreviewForm.ExportAction\n"
      "answer * todo.csv\n"
      "close QRPreviewForm\n"
      "click _TodoViewForm.PageSetupButton\n"
      "expect TodoPageSetupForm\n"
      "shot todo_page_setup.png\n"
      "click TodoPageSetupForm.PaperBtn\n"
      "answer Paper portrait\n"
      "click TodoPageSetupForm.OkBtn\n"
      "click _TodoViewForm.PrintButton\n"
      "answer Print todo_portrait.pdf\n"
      "close MainForm\n");
  for (const char* file : {"todo_view.png", "todo_preview.png", "todo_page_setup.png", "todo.pdf", "todo_portrait.pdf", "todo.csv"})
    keep(home, file);
  // The printed pages as pictures, for a person.
  for (const char* pdf : {"todo", "todo_portrait"})
    output(std::string("pdftoppm -r 60 -png '") + home.path(std::string(pdf) + ".pdf") + "' '" +
           TOLM_TEST_OUTPUT_DIR + "/" + pdf + "_page'");
  ASSERT_TRUE(run.exitCode) << run.err;
  ASSERT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  // The print dialog offered the previewed pages, then, without a preview, 10000.
  EXPECT_TRUE(contains(run.err, "Print pages 1 to 1")) << run.err;
  EXPECT_TRUE(contains(run.err, "Print pages 1 to 10000")) << run.err;

  const std::string landscape = home.path("todo.pdf");
  EXPECT_EQ(pageSize(landscape), "842 x 595");
  const std::string text = output("pdftotext -layout '" + landscape + "' -");
  EXPECT_TRUE(contains(text, "Todo List")) << text;
  for (const std::string& task : kTasks) EXPECT_TRUE(contains(text, task)) << task << "\n" << text;
  EXPECT_EQ(pageSize(home.path("todo_portrait.pdf")), "595 x 842");
  const std::string portrait = output("pdftotext -layout '" + home.path("todo_portrait.pdf") + "' -");
  EXPECT_TRUE(contains(portrait, "Survey the site")) << portrait;
  const std::string csv = ServerTest::readFile(home.path("todo.csv"));
  for (const std::string& task : kTasks) EXPECT_TRUE(contains(csv, "\"" + task + "\"")) << csv;
  for (const char* shot : {"todo_preview.png", "todo_page_setup.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot;
    EXPECT_GE(size->first, 300) << shot;
  }
  const std::string log = home.log();
  EXPECT_TRUE(contains(log, "Printing done.")) << log;
  EXPECT_TRUE(contains(log, "Exporting report to .txt")) << log;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest

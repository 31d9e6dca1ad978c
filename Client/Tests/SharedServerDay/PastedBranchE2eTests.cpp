// Admin copies a branch of the project's outline (Roof with its Tiles) and
// pastes it onto its parent three times, from the project window. Each copy
// is numbered as a new sub-task is, so the outline (PBS/WBS) numbers stay
// unique among siblings; the copy's own sub-tasks keep theirs. The window's
// pictures and the printed plan are kept in the build folder.
#include <cstdlib>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "TeamWeekRun.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class PastedBranch : public OnSharedServer {
protected:
  void keep(const std::string& file) const { keepShot(admin.path(file), "pasted_branch_" + file); }

  ClientHome admin;
};

TEST_F(PastedBranch, EveryPastedCopyGetsANumberOfItsOwn) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  {
    // Build (1) with Frame (1.1) and Roof (1.2), Roof with Tiles (1.2.1).
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string build = answerField(setup.ask("add-project Outline Build"), "task");
    ASSERT_FALSE(build.empty());
    ASSERT_FALSE(answerField(setup.ask("add-task " + build + " Frame"), "task").empty());
    const std::string roof = answerField(setup.ask("add-task " + build + " Roof"), "task");
    ASSERT_FALSE(roof.empty());
    ASSERT_FALSE(answerField(setup.ask("add-task " + roof + " Tiles"), "task").empty());
    end(setup);
  }

  const std::string paste = "action EditPaste1\n";
  const UiScriptTest::Finished done = admin.run(
      firstLogIn("Admin", "") + openServerProject("Outline") +
      "key ProjectForm.Grid Down\n"
      "key ProjectForm.Grid +\n"
      "key ProjectForm.Grid Down, Down\n"
      "shot 1_roof.png\n"
      "action EditCopy1\n"
      "key ProjectForm.Grid Up, Up\n"
      // The first paste checks Build out.
      "action EditPaste1\n"
      "answer must be checked out Yes\n" +
      paste + paste +
      // The last copy opened: its Tiles under it.
      "key ProjectForm.Grid Ctrl+End, Home\n"
      "key ProjectForm.Grid +\n"
      "shot 2_pasted.png\n"
      "action ProjectPrintAction\n"
      "answer Print outline.pdf\n"
      "close MainForm\n");
  for (const char* file : {"1_roof.png", "2_pasted.png", "outline.pdf"}) keep(file);
  std::system(("pdftoppm -r 70 -png -f 1 -l 1 -singlefile '" + admin.path("outline.pdf") + "' '" +
               std::string(TOLM_TEST_OUTPUT_DIR) + "/pasted_branch_outline_page'")
                  .c_str());
  ASSERT_EQ(done.exitCode, 0) << done.err << admin.log();
  // Name, then PBS/WBS: the original Roof, its three copies, the last
  // copy's Tiles.
  const std::string plan = TeamWeek::pdfText(admin.path("outline.pdf"));
  for (const char* row : {"Frame 1.1 ", "Roof 1.2 ", "Roof 1.3 ", "Roof 1.4 ", "Roof 1.5 ", "Tiles 1.5.1 "})
    EXPECT_TRUE(contains(plan, row)) << row << " in " << plan;
  EXPECT_EQ(countOf(plan, "Roof 1.2 "), 1u) << plan;
}

}  // namespace

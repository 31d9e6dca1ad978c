/*
 * Tests the conversion of file filters and default extensions, the prompts and the wait cursor.
 * Filter and extension rules are checked as tables of plain strings. File and font prompts run
 * against a ScriptedPrompts put in place by ScopedPrompts: a test queues the answers, calls
 * prompts(), then looks at what was asked. Message boxes are shown for real and pressed from a
 * timer, since the call does not return until the box is answered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Ui/Application.h"
#include "Ui/FileFilter.h"
#include "Ui/Prompts.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/WaitCursor.h"

using namespace Ui;

TEST(FileFilters, RoundTripThroughQtsFilterText) {
  struct Case {
    const char* ours;
    const char* qt;
  };
  // Each row is checked in both directions. The "Export (*.csv)" row has a pattern inside its
  // description, so the way back may strip only the last pair of brackets.
  const Case cases[] = {
      {"Project Files|*.tpj|All Files|*.*", "Project Files (*.tpj);;All Files (*.*)"},
      {"All Files|*.*", "All Files (*.*)"},
      {"Pictures|*.bmp;*.png|Text|*.txt", "Pictures (*.bmp *.png);;Text (*.txt)"},
      {"Export (*.csv)|*.csv", "Export (*.csv) (*.csv)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toQtFileFilter(c.ours), c.qt) << c.ours;
    EXPECT_EQ(fromQtFileFilter(c.qt), c.ours) << c.qt;
  }
  // Entries count from 0, so 1 is the second one; an index past the end gives an empty text.
  EXPECT_EQ(qtFilterEntry("Project Files|*.tpj|All Files|*.*", 1), "All Files (*.*)");
  EXPECT_EQ(qtFilterEntry("Project Files|*.tpj", 3), "");
  // Blanks around patterns and a dangling description are tolerated.
  EXPECT_EQ(toQtFileFilter("Logs| *.log ; *.txt |Dangling"), "Logs (*.log *.txt)");
}

TEST(FileFilters, TheDefaultExtensionIsAddedOnlyToANameWithoutOne) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  // Only a dot inside the file name counts as an extension: the one in the directory "u.d" does
  // not, nor does the leading dot of ".profile". A different extension such as ".old" is kept, and
  // an empty path stays empty rather than becoming ".tpj".
  const Case cases[] = {
      {"/home/u/plan", "tpj", "/home/u/plan.tpj"},
      {"/home/u/plan", ".tpj", "/home/u/plan.tpj"},
      {"/home/u/plan.tpj", "tpj", "/home/u/plan.tpj"},
      {"/home/u/plan.old", "tpj", "/home/u/plan.old"},
      {"/home/u.d/plan", "tpj", "/home/u.d/plan.tpj"},
      {"/home/u/.profile", "tpj", "/home/u/.profile.tpj"},
      {"/home/u/plan", "", "/home/u/plan"},
      {"", "tpj", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(applyDefaultExtension(c.path, c.ext), c.expected) << c.path;
}

namespace dialogs_tests {

class Dialogs : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    // The test's name is part of the path, so the tests of this fixture do not share files, and
    // TearDown can remove the whole directory.
    dir = std::filesystem::temp_directory_path() /
          ("tolm-ui-dialogs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

FileDialogOptions exportOptions() {
  FileDialogOptions o;
  o.caption = "Export Project";
  o.filter = "Project Files|*.tpj|All Files|*.*";
  o.defaultExt = "tpj";
  o.overwritePrompt = true;
  return o;
}

}  // namespace dialogs_tests
using namespace dialogs_tests;

TEST_F(Dialogs, SavingAppliesTheDefaultExtensionAndAsksBeforeReplacing) {
  ScriptedPrompts scripted;
  // Declared after scripted, so it is destroyed first and the script outlives its use.
  ScopedPrompts use(scripted);
  const std::string base = (dir / "plan").string();
  scripted.answerFile(base);
  EXPECT_EQ(prompts().saveFile(exportOptions()), base + ".tpj");
  // No plan.tpj exists yet, so the file question is the only one asked.
  ASSERT_EQ(scripted.asked().size(), 1u);
  EXPECT_EQ(scripted.asked()[0].filter, "Project Files (*.tpj);;All Files (*.*)");

  // Now the target exists. The script still answers "plan" without an extension, so the warning
  // shows that the check looks at the completed name, plan.tpj. Answering No gives up the save;
  // Yes returns the path.
  std::ofstream(base + ".tpj") << "x";
  scripted.answerFile(base);
  scripted.answerMessage(ModalResult::No);
  EXPECT_EQ(prompts().saveFile(exportOptions()), std::nullopt);
  EXPECT_EQ(scripted.asked().back().messageKind, MessageKind::Warning);
  EXPECT_EQ(scripted.asked().back().buttons, mbYesNo);
  scripted.answerFile(base);
  scripted.answerMessage(ModalResult::Yes);
  EXPECT_EQ(prompts().saveFile(exportOptions()), base + ".tpj");

  FileDialogOptions quiet = exportOptions();
  quiet.overwritePrompt = false;
  // The file is still there, but no message answer is queued, because with the prompt turned off
  // none should be needed.
  scripted.answerFile(base);
  EXPECT_EQ(prompts().saveFile(quiet), base + ".tpj");
  scripted.answerFile(std::nullopt);
  EXPECT_EQ(prompts().saveFile(quiet), std::nullopt);
  // An unused answer would mean that an expected question was never asked.
  EXPECT_TRUE(scripted.allAnswersUsed());
}

TEST_F(Dialogs, OpeningAndChoosingFontsGoThroughTheScript) {
  ScriptedPrompts scripted;
  ScopedPrompts use(scripted);
  scripted.answerFile("/tmp/a.tpj");
  FileDialogOptions o = exportOptions();
  EXPECT_EQ(prompts().openFiles(o), (std::vector<std::string>{"/tmp/a.tpj"}));
  scripted.answerFile(std::nullopt);
  EXPECT_TRUE(prompts().openFiles(o).empty());

  Font chosen;
  chosen.name = "DejaVu Serif";
  chosen.setSize(12);
  chosen.style = fsBold;
  scripted.answerFont(chosen);
  scripted.answerFont(std::nullopt);
  Font initial;
  EXPECT_EQ(prompts().chooseFont(initial), chosen);
  EXPECT_EQ(prompts().chooseFont(initial), std::nullopt);
  EXPECT_EQ(scripted.asked().back().kind, ScriptedPrompts::Kind::Font);
}

TEST_F(Dialogs, MessageBoxesAnswerTheWindowLibrarysModalResults) {
  // The real box, answered by pressing each button once it is up.
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButton press;
    ModalResult expected;
    int number;
  };
  const Case cases[] = {
      {mbOK, QMessageBox::Ok, ModalResult::Ok, 1},
      {mbOKCancel, QMessageBox::Cancel, ModalResult::Cancel, 2},
      {mbYesNoCancel, QMessageBox::Yes, ModalResult::Yes, 6},
      {mbYesNo, QMessageBox::No, ModalResult::No, 7},
      {mbYesAllNoAllCancel, QMessageBox::YesToAll, ModalResult::YesToAll, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // message() blocks in its own event loop, so the click has to be scheduled before the call.
    // The timer fires once that loop runs and looks for the visible box among the top-level
    // windows.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          ASSERT_NE(box->button(c.press), nullptr);
          box->button(c.press)->click();
        }
    });
    const ModalResult r = prompts().message("Check in the task?", MessageKind::Confirmation, c.buttons);
    EXPECT_EQ(r, c.expected);
    // The numeric values are checked as well as the names, so renumbering ModalResult fails here.
    EXPECT_EQ(static_cast<int>(r), c.number);
  }
  // "All" is a button of its own, not Yes to All.
  QTimer::singleShot(0, [] {
    // This button is found by its text, "&All", and not by a standard button code as in the table
    // above.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
        for (QAbstractButton* b : box->buttons())
          if (b->text() == "&All") b->click();
  });
  EXPECT_EQ(prompts().message("Replace?", MessageKind::Confirmation, mbYes | mbAll | mbNo),
            ModalResult::All);
}

TEST_F(Dialogs, TheWaitCursorNests) {
  EXPECT_EQ(waitCursorDepth(), 0);
  {
    WaitCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      WaitCursor inner;
      // Two nested objects give depth 2. Ending the inner one brings it to 1 with the cursor still
      // set; only the return to 0 removes it.
      EXPECT_EQ(waitCursorDepth(), 2);
    }
    EXPECT_EQ(waitCursorDepth(), 1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the inner end keeps the hourglass";
  }
  EXPECT_EQ(waitCursorDepth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  beep();
}

// The project print commands over the real main window: Print and Print
// Preview act on the active project window, the stand-alone window's
// buttons on their own window; the project page set-up is used and opened
// by Page Setup; a cancelled print dialog prints nothing.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "../OptionsApplied/OptionsAppliedFixture.h"
#include "AssignMeForm.h"
#include "ClientPageSetupDialogs.h"
#include "GanttPrintForm.h"
#include "GanttReporter.h"
#include "MainFormProjectPrint.h"
#include "PageSetupForm.h"
#include "PrintingOptions.h"
#include "ProgramAssignMeDialog.h"
#include "ProjectFormCommandSet.h"
#include "ProjectFormNonMdi.h"
#include "ProjectPrintout.h"
#include "ProjectWindowPrinting.h"
#include "QRPreviewForm.h"
#include "Ui/DateTimePicker.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace project_print_commands_tests {

using namespace OptionsAppliedTest;

// Runs pdftotext and waits up to a minute. simplified() folds each run of spaces and line breaks
// into one space, so the column padding that -layout adds cannot split a phrase such as "Project:
// Gemini". Without the program the result is empty, so callers look for it first.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Wires the project print commands to the base fixture's main window and records which window each
// print form was made for. The tests compare that record with the window the command should have
// acted on.
class ProjectPrintCommands : public OptionsApplied {
protected:
  void SetUp() override {
    OptionsApplied::SetUp();
    bindProjectPrintCommands(*main);
    // A stand-alone window gets its dialogs from this factory. Both entries are the program's
    // project printer, so its buttons and the main window's actions pass through the same hook
    // below.
    Views::setProjectWindowDialogs([] {
      Views::ProjectWindowDialogs d;
      d.printer = &programProjectPrinter();
      d.projectPrinter = &programProjectPrinter();
      return d;
    });
    // Called for previews as well as for prints, so both add to the record. The reference cast
    // throws if the form carries another kind of reporter.
    setProjectPrintFormHook([this](TGanttPrintForm& form) {
      auto& reporter = dynamic_cast<GanttReporter&>(form.reporter());
      reporter.fShowProgress = false;
      printed.push_back(&reporter.window());
    });
  }
  // The hook holds this fixture and one test installs a dialogs object local to its body, so both
  // are unset here, which also covers a test that an ASSERT ended early.
  void TearDown() override {
    setProjectPrintFormHook(nullptr);
    Views::setProjectWindowDialogs(nullptr);
    PageSetupDialogs::install(nullptr);
    OptionsApplied::TearDown();
  }
  QString path(const char* name) const { return QString::fromStdString(dir.path(name)); }
  // The print dialog answered with a PDF file.
  QString answerPdf(const char* name) {
    // The answer is queued, so this must come before the command that opens the print dialog.
    Ui::PrintDialogChoice choice;
    choice.outputFile = path(name).toStdString();
    choice.orientation = Ui::kLandscape;
    prompts.answerPrint(choice);
    return path(name);
  }
  DBProjectPageProperties* projectPage() const {
    return app->clientRoot()->profileOptions()->printing()->projectPage();
  }

  Ui::ScriptedPrompts prompts;
  // Windows in the order their print forms were made; the pointers are compared, never followed.
  std::vector<TProjectForm*> printed;
};

TEST_F(ProjectPrintCommands, MainWindowCommandsActOnTheActiveProjectWindow) {
  const bool poppler = !QStandardPaths::findExecutable("pdftotext").isEmpty();
  first->activate();
  QApplication::processEvents();
  ASSERT_EQ(main->activeMdiChild(), first);
  TProjectForm* previewed = nullptr;
  // The preview is modal and execute() returns after it closes, so the step that inspects and
  // closes it is queued beforehand and runs inside the preview's event loop.
  QTimer::singleShot(0, [&] {
    auto* preview = dynamic_cast<TQRPreviewForm*>(QApplication::activeModalWidget());
    ASSERT_NE(preview, nullptr);
    previewed = &dynamic_cast<GanttReporter&>(preview->report()->reporter()).window();
    EXPECT_FALSE(preview->pages().empty());
    preview->close();
  });
  main->action("ProjectPrintPreviewAction")->execute();
  EXPECT_EQ(previewed, first);

  second->activate();
  QApplication::processEvents();
  Ui::ScopedPrompts scoped(prompts);
  const QString pdf = answerPdf("second.pdf");
  main->action("ProjectPrintAction")->execute();
  EXPECT_TRUE(prompts.allAnswersUsed());
  // The first entry comes from the preview, the second from the print.
  ASSERT_EQ(printed, (std::vector<TProjectForm*>{first, second}));
  ASSERT_TRUE(QFile::exists(pdf));
  if (poppler) {
    // The project page set-up's header names the project.
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Project: Gemini")) << text.toStdString();
    EXPECT_TRUE(text.contains("Design"));
  }
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
}

TEST_F(ProjectPrintCommands, StandAloneButtonsPrintTheirOwnWindow) {
  // The active project window is deliberately another one: a button that acted on it would record
  // second instead of own.
  second->activate();
  QApplication::processEvents();
  auto* own = new TProjectFormNonMdi(main.get(), apollo);
  // With delete-on-close left on, closing the window would free it and the unique_ptr would free
  // it again.
  own->setAttribute(Qt::WA_DeleteOnClose, false);
  std::unique_ptr<TProjectFormNonMdi> owned(own);
  own->show();
  QApplication::processEvents();
  EXPECT_TRUE(own->PPrintTBtn->isEnabled());
  EXPECT_TRUE(own->PPrintPrevTBtn->isEnabled());
  EXPECT_TRUE(own->PPageSetupTBtn->isEnabled());
  Ui::ScopedPrompts scoped(prompts);
  const QString pdf = answerPdf("own.pdf");
  own->PPrintTBtn->click();
  QTimer::singleShot(0, [] {
    if (auto* preview = dynamic_cast<TQRPreviewForm*>(QApplication::activeModalWidget())) preview->close();
  });
  own->PPrintPrevTBtn->click();
  EXPECT_EQ(printed, (std::vector<TProjectForm*>{own, own}));
  EXPECT_TRUE(QFile::exists(pdf));
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    EXPECT_TRUE(pdfText(pdf).contains("Project: Apollo"));
  }
}

TEST_F(ProjectPrintCommands, PageSetupOpensTheProjectPageSetupDialog) {
  ClientPageSetupDialogs dialogs;
  PageSetupDialogs::install(&dialogs);
  std::vector<std::string> opened;
  // Queues one look for the open dialog, so it is called again before each command. Hidden forms
  // are passed over, and Cancel ends the modal loop so that the command can return.
  auto closeTheDialog = [&] {
    QTimer::singleShot(0, [&] {
      TPageSetupForm* dialog = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TPageSetupForm*>(top); form && form->isVisible()) dialog = form;
      ASSERT_NE(dialog, nullptr);
      opened.push_back(dialog->objectName().toStdString());
      dialog->CancelBtn->click();
    });
  };
  second->activate();
  QApplication::processEvents();
  closeTheDialog();
  main->action("PageSetupAction")->execute();
  TProjectFormNonMdi own(main.get(), apollo);
  // This window lives on the stack, so Qt must not delete it on closing.
  own.setAttribute(Qt::WA_DeleteOnClose, false);
  own.show();
  QApplication::processEvents();
  closeTheDialog();
  own.PPageSetupTBtn->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"ProjectPageSetupForm", "ProjectPageSetupForm"}));
}

TEST_F(ProjectPrintCommands, CancelledPrintDialogPrintsNothing) {
  second->activate();
  QApplication::processEvents();
  Ui::ScopedPrompts scoped(prompts);
  // An empty choice stands for Cancel.
  prompts.answerPrint(std::nullopt);
  main->action("ProjectPrintAction")->execute();
  EXPECT_TRUE(prompts.allAnswersUsed());
  // The print form is made, and the hook called, even though the dialog is cancelled, hence one
  // entry here while no PDF appears in the folder.
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
  EXPECT_TRUE(QDir(QString::fromStdString(dir.root())).entryList({"*.pdf"}).isEmpty());
}

}  // namespace project_print_commands_tests

// The program's "Assign Me..." form as the stand-alone window's command asks
// it: the EDC preset, the entries read on OK, cleared after the to-do.
namespace assign_me_dialog_tests {

using Vexil::DateTime::GDateTime;

TEST(ProgramAssignMeDialog, PresetsAsksAndClearsTheForm) {
  Ui::ensureApplication();
  // The dialog under test works on this global form, so it must exist before ask() is called.
  AssignMeForm = new TAssignMeForm();
  const GDateTime now(2025, 3, 3, 9, 30, 0, 0);
  Views::AssignMeEntry entry;
  QString preset;
  QTimer::singleShot(0, [&] {
    preset = AssignMeForm->EDCPicker->dateTime().toString("yyyy-MM-dd hh:mm");
    AssignMeForm->EfortEdit->setText("2");
    AssignMeForm->TodoMemo->setPlainText("my notes");
    AssignMeForm->OKButton->click();
  });
  ASSERT_TRUE(programAssignMeDialog().ask(now, entry));
  EXPECT_EQ(preset.toStdString(), "2025-03-03 09:30");
  EXPECT_EQ(entry.effortText, "2");
  EXPECT_EQ(entry.notes, "my notes");
  // The date picker was not touched, so the preset comes back unchanged.
  EXPECT_EQ(entry.edc, now);
  programAssignMeDialog().clearEntries();
  EXPECT_EQ(AssignMeForm->EfortEdit->text().toStdString(), "0");
  EXPECT_TRUE(AssignMeForm->TodoMemo->toPlainText().isEmpty());
  // Cancel makes ask() return false.
  QTimer::singleShot(0, [&] { AssignMeForm->SelectDatabaseCancelButton->click(); });
  EXPECT_FALSE(programAssignMeDialog().ask(now, entry));
  delete AssignMeForm.data();
}

}  // namespace assign_me_dialog_tests

// Printing the to-do list: the preview's header holds the view's title and
// filter; a scripted Print writes a PDF while the progress window shows and
// leaves no window behind; Page Setup opens the to-do page set-up dialog; a
// print that fails frees the print form and the preview window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "ClientPageSetupDialogs.h"
#include "GanttPrintForm.h"
#include "GuardedCall.h"
#include "PrintingProgressForm.h"
#include "QRPreviewForm.h"
#include "QRPreview.h"
#include "TodoListFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"

namespace TodoListTest {
namespace {

// The tests that read a PDF back skip themselves when either tool is absent from the search path.
// The page set-up and failing print tests run without them.
bool havePoppler() {
  return !QStandardPaths::findExecutable("pdftotext").isEmpty() &&
         !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

// The "-" sends the text to standard output. Collapsing runs of blanks and line ends lets a search
// for a phrase such as "[Filter: Current]" succeed however the layout spaced it. If the tool fails
// to start, the result is empty and the caller's expectations fail.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Sees the printing progress window show and notes whether the printout's
// file was already being written then.
class ProgressWatch final : public QObject {
public:
  // The filter sits on the application because the progress window does not exist yet; it is made
  // inside the print call being watched.
  explicit ProgressWatch(QString pdf) : fPdf(std::move(pdf)) { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }
  // The file is looked for at the moment of the Show event, since after the print it would exist
  // in any case. Returning false lets each event go on to its receiver, so watching does not alter
  // the printing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && dynamic_cast<TPrintingProgressForm*>(watched)) {
      ++shown;
      fileWhileShown = fileWhileShown || QFile::exists(fPdf);
    }
    return false;
  }
  int shown = 0;
  bool fileWhileShown = false;

private:
  QString fPdf;
};

// A window released with deleteLater() stays among the top-level widgets until its deferred delete
// is handled. Those events are delivered first, so that what is counted is a window really left
// behind.
int progressWindowsLeft() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += dynamic_cast<TPrintingProgressForm*>(w) != nullptr;
  return n;
}

// The task states are set before the view opens, so "Build", "Test" and "Ship" are among the rows
// of the default "Current" filter that gets printed.
class TodoListPrint : public TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
    logIn(b->getId());
    view = openTodoView();
  }
  // The view goes first because it points at the dialogs the base class frees. The page set-up
  // hook is cleared here and not in its test, so a failed assertion there cannot leave it pointing
  // at a destroyed local object.
  void TearDown() override {
    view.reset();
    PageSetupDialogs::install(nullptr);
    TodoListFixture::TearDown();
  }
  QString path(const char* name) const { return QString::fromStdString(dir.path(name)); }

  std::unique_ptr<T_TodoViewForm> view;
  Ui::ScriptedPrompts prompts;
};

TEST_F(TodoListPrint, ThePreviewsHeaderHoldsTheViewTitleAndFilter) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  const QString pdf = path("preview_page.pdf");
  int pages = 0;
  // The preview is modal, so PreviewButtonClick() does not return until the window closes. The
  // zero timer is queued beforehand and fires inside the modal loop, where it records the page and
  // then closes the window to let the click finish.
  QTimer::singleShot(0, [&] {
    auto* preview = dynamic_cast<TQRPreviewForm*>(QApplication::activeModalWidget());
    ASSERT_NE(preview, nullptr);
    pages = int(preview->pages().size());
    // The first recorded page, as the window shows it, into a PDF to read.
    QPdfWriter writer(pdf);
    // Resolution and page layout are settled before the painter opens the writer, because the
    // first page begins at that point.
    writer.setResolution(kPdfDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter painter(&writer);
    drawRecordedPage(painter, preview->pages().front(), 1.0);
    // Ending the painter completes the PDF, which is read back once the click has returned.
    painter.end();
    preview->close();
  });
  view->PreviewButtonClick();
  EXPECT_EQ(pages, 1);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QString::fromStdString(view->viewTitle()))) << text.toStdString();
  EXPECT_TRUE(text.contains("[Filter: Current]")) << text.toStdString();
  for (const char* task : {"Build", "Test", "Ship"}) EXPECT_TRUE(text.contains(task)) << task;
  // Counts of zero show that neither the preview nor the print form behind it outlives the click.
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
}

TEST_F(TodoListPrint, AScriptedPrintWritesAPdfWhileTheProgressWindowShows) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  Ui::ScopedPrompts scoped(prompts);
  const QString pdf = path("todo.pdf");
  Ui::PrintDialogChoice choice;
  choice.outputFile = pdf.toStdString();
  choice.orientation = Ui::kLandscape;
  // The answer is queued before the click and stands in for the print dialog, so nothing waits for
  // a user. allAnswersUsed() then proves that the dialog was really asked for.
  prompts.answerPrint(choice);
  ProgressWatch watch(pdf);
  view->PrintButtonClick();
  EXPECT_TRUE(prompts.allAnswersUsed());
  EXPECT_EQ(prompts.printSetups().at(0).maxPage, 10000);
  EXPECT_EQ(watch.shown, 1);
  // The output file already existed when the progress window came up, so the window covers the
  // writing itself and does not appear ahead of it.
  EXPECT_TRUE(watch.fileWhileShown);
  EXPECT_TRUE(pdfText(pdf).contains("Ship"));
  EXPECT_EQ(progressWindowsLeft(), 0);
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
}

TEST_F(TodoListPrint, PageSetupOpensTheToDoPageSetupDialog) {
  ClientPageSetupDialogs dialogs;
  PageSetupDialogs::install(&dialogs);
  std::string opened;
  std::string nameBox;
  // The dialog is modal, so it is examined and cancelled from a timer queued before the click. If
  // the cast fails, both strings stay empty and the expectations below fail too.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TPageSetupForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    opened = dialog->objectName().toStdString();
    nameBox = dialog->HNameChB->text().toStdString();
    dialog->CancelBtn->click();
  });
  view->PageSetupButtonClick();
  EXPECT_EQ(opened, "TodoPageSetupForm");
  EXPECT_EQ(nameBox, "&Todo List User ID");
}

TEST_F(TodoListPrint, AFailingPrintFreesBothForms) {
  Ui::ScopedPrompts scoped(prompts);
  Ui::PrintDialogChoice choice;
  // The folder does not exist, so the output file cannot be created and the print fails at its
  // start.
  choice.outputFile = path("no/such/folder/todo.pdf").toStdString();
  prompts.answerPrint(choice);
  std::vector<std::string> reported;
  // The failure reaches the test through this reporter and not as an exception from the click. The
  // reporter refers to a local vector, so it is removed right after the click, ahead of the
  // assertion that may leave the test early.
  ClientProgram::setHandlerErrorReporter([&](const std::string& text) { reported.push_back(text); });
  view->PrintButtonClick();
  ClientProgram::setHandlerErrorReporter(nullptr);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("Printing could not start"), std::string::npos) << reported[0];
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
  EXPECT_EQ(progressWindowsLeft(), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(choice.outputFile)));
}

}  // namespace
}  // namespace TodoListTest

// The preview window over a five-page table: paging and its enabling, the
// zoom commands and the status bar, a page copied to the clipboard, the text
// export only for a table, the page set-up laying the pages out again in the
// same window, and preview and printout breaking pages alike.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "ClientPageSetupDialogs.h"
#include "QRPreview.h"
#include "QRPreviewForm.h"
#include "Support/PrintStore.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/StatusBar.h"

namespace PrintTest {
namespace {

// A printout without a table: one page with a frame (a chart stands in).
class FramePrintable final : public Printable {
public:
  using Printable::Printable;
  bool hasMorePages() override { return fMoreRows; }
  void startRowBlock(QRect body) override { fBody = body; }
  void continueRowBlock(QRect) override {}
  void printPage(QPainter& painter) override {
    painter.drawRect(fBody.adjusted(10, 10, -10, -10));
    fMoreRows = false;
  }
  int estimatePages(QRect) override { return 1; }

private:
  QRect fBody;
};

class ChartReporter final : public Reporter {
public:
  using Reporter::Reporter;
  std::unique_ptr<Printable> createPrintable() override { return std::make_unique<FramePrintable>(this); }
};

class PrintPreview : public PrintStore {
protected:
  void SetUp() override {
    PrintStore::SetUp();
    table = tallRows(5);
    form = std::make_unique<TGanttPrintForm>(*page, table);
    applyPaperProperties(*form, *page->paper());
    preview = std::make_unique<TQRPreviewForm>();
    preview->printServices.printers = &printers;
  }
  void TearDown() override {
    preview.reset();
    form.reset();
    PageSetupDialogs::install(nullptr);
    PrintStore::TearDown();
  }
  QString status(int panel) const { return preview->StatusBar->panelText(panel); }
  void update() { Ui::updateActions(preview.get()); }

  VectorTableProvider table;
  std::unique_ptr<TGanttPrintForm> form;
  std::unique_ptr<TQRPreviewForm> preview;
};

TEST_F(PrintPreview, PagesTurnWithinTheDocumentAndTheStatusBarFollows) {
  preview->preview(*form, page);
  update();
  EXPECT_EQ(status(0), "Page 1 of 5");
  EXPECT_FALSE(preview->FirstPageAction->isEnabled());
  EXPECT_FALSE(preview->PrevPageAction->isEnabled());
  EXPECT_TRUE(preview->NextPageAction->isEnabled());
  EXPECT_TRUE(preview->LastPageAction->isEnabled());

  EXPECT_TRUE(preview->LastPageAction->execute());
  EXPECT_EQ(status(0), "Page 5 of 5");
  update();
  EXPECT_TRUE(preview->FirstPageAction->isEnabled());
  EXPECT_TRUE(preview->PrevPageAction->isEnabled());
  EXPECT_FALSE(preview->NextPageAction->isEnabled());
  EXPECT_FALSE(preview->LastPageAction->isEnabled());

  EXPECT_TRUE(preview->PrevPageAction->execute());
  EXPECT_EQ(status(0), "Page 4 of 5");
  EXPECT_TRUE(preview->FirstPageAction->execute());
  EXPECT_EQ(status(0), "Page 1 of 5");
  EXPECT_TRUE(preview->NextPageAction->execute());
  EXPECT_EQ(status(0), "Page 2 of 5");
}

TEST_F(PrintPreview, TheWindowShowsTheRecordedPage) {
  preview->resize(900, 700);
  preview->preview(*form, page);
  preview->show();
  // The whole window, as the screen paints it (a child paints with an
  // offset, which a picture's own clips must survive).
  const QWidget* viewport = preview->QRPreview->viewport();
  const QImage shot = preview->grab().toImage().copy(
      QRect(viewport->mapTo(preview.get(), QPoint(0, 0)), viewport->size()));
  // The sheet is white with the table's text on it (text is darker than
  // the sheet's shadow).
  int white = 0, dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const int g = qGray(shot.pixel(x, y));
      white += g > 250;
      dark += g < 60;
    }
  EXPECT_GT(white, shot.width() * shot.height() / 4);
  EXPECT_GT(dark, 20) << dark;
#ifdef TOLM_TEST_OUTPUT_DIR
  preview->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/print_preview_window.png");
#endif
}

TEST_F(PrintPreview, ZoomCommandsSetTheZoomAndTheirCheckMark) {
  preview->resize(900, 700);
  preview->preview(*form, page);
  EXPECT_TRUE(preview->FitPageAction->checked());  // the first view shows the whole page
  EXPECT_TRUE(preview->Zoom100Action->execute());
  EXPECT_EQ(status(1), "Zoom 100%");
  EXPECT_TRUE(preview->Zoom100Action->checked());
  EXPECT_FALSE(preview->FitPageAction->checked());

  EXPECT_TRUE(preview->FitWidthAction->execute());
  const int width = preview->QRPreview->zoom();
  EXPECT_TRUE(preview->FitPageAction->execute());
  const int whole = preview->QRPreview->zoom();
  EXPECT_EQ(status(1), QString("Zoom %1%").arg(whole));
  EXPECT_TRUE(preview->FitPageAction->checked());
  EXPECT_FALSE(preview->FitWidthAction->checked());
  // A landscape sheet in a window of this shape: the width decides both.
  EXPECT_GT(width, 0);
  EXPECT_LE(whole, width);
}

TEST_F(PrintPreview, CopyPutsThePageOnTheClipboard) {
  preview->preview(*form, page);
  EXPECT_TRUE(preview->NextPageAction->execute());
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(preview->CopyAction->execute());
  const QImage image = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(image.isNull());
  // A4 landscape at 96 dpi.
  EXPECT_NEAR(double(image.width()) / image.height(), 297.0 / 210.0, 0.01);
  EXPECT_NEAR(image.width(), 1123, 2);
  // The page's frame lines are on it.
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50);
}

TEST_F(PrintPreview, ExportIsOfferedForATableOnly) {
  preview->preview(*form, page);
  update();
  ASSERT_TRUE(preview->ExportAction->isEnabled());
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  const QString csv = path("list.csv");
  prompts.answerFile(csv.toStdString());
  EXPECT_TRUE(preview->ExportAction->execute());
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("\"Task\",\"Notes\"\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\"Task 5\",\"notes\"\r\n")) << text.toStdString();

  FixedDecor decor;
  TGanttPrintForm chart(decor, [](PageDecorSource& d) { return std::make_unique<ChartReporter>(d); });
  TQRPreviewForm chartPreview;
  chartPreview.printServices.printers = &printers;
  chartPreview.preview(chart, nullptr);
  Ui::updateActions(&chartPreview);
  EXPECT_EQ(chartPreview.pages().size(), 1u);
  EXPECT_FALSE(chartPreview.ExportAction->isEnabled());
  EXPECT_TRUE(chartPreview.PrintAction->isEnabled());
  EXPECT_FALSE(chartPreview.ExportAction->execute());
}

TEST_F(PrintPreview, PageSetupToPortraitLaysThePagesOutAgainInTheSameWindow) {
  ClientPageSetupDialogs dialogs;
  PageSetupDialogs::install(&dialogs);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  preview->preview(*form, page);
  const QImage before = preview->QRPreview->pageImage();
  EXPECT_GT(before.width(), before.height());

  Ui::PaperSetup portrait = TPageSetupForm::pageSetupRecord();
  portrait.orientation = Ui::kPortrait;
  prompts.answerPaper(portrait);
  // The to-do page set-up dialog opens; its paper dialog answers portrait; OK.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<TPageSetupForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "TodoPageSetupForm");
    dialog->PaperBtn->click();
    dialog->OkBtn->click();
  });
  EXPECT_TRUE(preview->PageSetupAction->execute());
  EXPECT_TRUE(prompts.allAnswersUsed());
  EXPECT_EQ(page->paper()->orientation(), 1);
  const QImage after = preview->QRPreview->pageImage();
  EXPECT_LT(after.width(), after.height());
  // The taller sheet holds two of the tall rows.
  EXPECT_EQ(preview->pages().size(), 3u);
  EXPECT_EQ(status(0), "Page 1 of 3");
}

TEST_F(PrintPreview, PreviewAndPrintoutHaveTheSamePageCount) {
  if (!haveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  // Rows of measured heights, some wrapping: the page breaks come from
  // the text measured on the device.
  VectorTableProvider rows;
  rows.columns.resize(3);
  for (auto& c : rows.columns) c.fWidth = 160;
  for (int r = 0; r < 157; ++r) {
    TableRow row{textCell(("Row " + std::to_string(r)).c_str()),
                 textCell(r % 7 ? "short" : "a longer note that wraps onto a second and a third line here"),
                 textCell("x")};
    row[1].fWordWrap = 1;
    rows.rows.push_back(row);
  }
  TGanttPrintForm long_(*page, rows);
  applyPaperProperties(long_, *page->paper());
  preview->preview(long_, page);
  const int shown = int(preview->pages().size());
  EXPECT_GT(shown, 2);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  Ui::PrintDialogChoice choice;
  choice.outputFile = path("rows.pdf").toStdString();
  choice.paperCode = 9;
  choice.orientation = Ui::kLandscape;
  prompts.answerPrint(choice);
  EXPECT_TRUE(preview->PrintAction->execute());
  EXPECT_EQ(pdfPageCount(path("rows.pdf")), shown);
}

TEST_F(PrintPreview, ShowReportRunsModallyUntilClosedAndKeepsNothing) {
  QTimer::singleShot(0, [this] {
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowTitle(), "Report Preview");
    preview->CloseAction->execute();
  });
  preview->showReport(*form, page);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_TRUE(preview->pages().empty());
}

}  // namespace
}  // namespace PrintTest

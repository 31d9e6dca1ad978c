// Printouts that lost or misprinted what the screen shows: the to-do grid's
// last column with line numbers on, rows of a wide table on its later column
// pages, the Gantt printout's stretch setting, dates and table drawing.
#include <QRegularExpression>
#include <QTimer>
#include <set>

#include "../../../Table/Tests/FakeTable.h"
#include "../../../QuickRep/Tests/Support/PrintStore.h"
#include "../GanttPrintFixture.h"
#include "CombiGrid.h"
#include "CombiGridReportProvider.h"
#include "PageSetupForm.h"
#include "PrintCommand.h"
#include "QRPreviewForm.h"
#include "Ui/Action.h"
#include "Ui/Bitmap.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/QtCanvas.h"
#include "Ui/ScriptedPrompts.h"

namespace views_reports_print_faults {

using namespace GanttPrintTest;

// The texts of every row the provider gives.
std::vector<std::vector<std::string>> providerRows(TableReporterDataProvider& provider) {
  std::vector<std::vector<std::string>> out;
  provider.reset();
  TableRow row;
  while (provider.nextRow(row)) {
    std::vector<std::string> texts;
    for (const TblCellValue& c : row) texts.push_back(c.fText);
    out.push_back(texts);
  }
  return out;
}

TEST(PrintFaults, Item15_LineNumbersKeepLastColumn) {
  Ui::ensureApplication();
  CombiGrid grid;
  grid.fShowRoot = false;
  const struct {
    int field;
    const char* caption;
  } columns[] = {{0, "Task"}, {1, "Status"}, {2, "Notes"}};
  for (const auto& c : columns) {
    CombiGrid::ColState state;
    state.field = c.field;
    state.caption = c.caption;
    state.width = 80;
    state.visible = true;
    grid.setColumn(state);
  }
  grid.beginUpdate(false);
  grid.fRoot = new CombiGridItem(&grid);
  CombiGridItem* build = grid.fRoot->addChild("Build");
  build->addField("Doing");
  build->addField("first notes");
  CombiGridItem* test = grid.fRoot->addChild("Test");
  test->addField("Open");
  grid.endUpdate(7, nullptr, 0);
  grid.setRowNumbers(true);

  CombiGridReportProvider provider(grid);
  TableHeader header;
  provider.getHeader(header);
  ASSERT_EQ(header.rowCount(), 1u);
  ASSERT_EQ(header.row(0).size(), 4u);
  EXPECT_EQ(header.cell(0, 3).fText, "Notes");
  // Every column up to the item's last value, the line number first.
  EXPECT_EQ(providerRows(provider), (std::vector<std::vector<std::string>>{{"1", "Build", "Doing", "first notes"},
                                                                          {"2", "Test", "Open"}}));
}

// Prints "Page n" below each page so that pdftotext has a footer to read.
class PageDecor : public PageDecorSource {
public:
  PrintStrValue header(int) override { return {}; }
  PrintStrValue footer(int page) override {
    PrintStrValue v;
    v.text = "Page " + std::to_string(page) + "\r\n";
    return v;
  }
};

// The rows below `count` whose word "r<n>c<column>" the PDF's text lacks.
std::vector<int> missingRows(const QString& pdf, int column, int count) {
  std::set<int> printed;
  const QRegularExpression word(QString("\\br(\\d+)c%1\\b").arg(column));
  for (const QRegularExpressionMatch& m : word.globalMatch(run("pdftotext", {pdf, "-"})))
    printed.insert(m.captured(1).toInt());
  std::vector<int> missing;
  for (int r = 0; r < count; ++r)
    if (!printed.count(r)) missing.push_back(r);
  return missing;
}

TEST(PrintFaults, Item16_WideTableKeepsEveryRowOnEveryColumnPage) {
  Ui::ensureApplication();
  if (!haveTool("pdftotext")) GTEST_SKIP() << "poppler tools missing";
  // A4 landscape takes columns 0-5 on the first page (five of 180 pixels and
  // one of 40). A wrapped caption merged over columns 4-7 is split at that
  // page edge, and its first part stands in the narrow column 5.
  VectorTableProvider table;
  constexpr int kCols = 10, kRows = 120;
  table.columns.resize(kCols);
  for (int c = 0; c < kCols; ++c) table.columns[static_cast<std::size_t>(c)].fWidth = c == 5 ? 40 : 180;
  table.header.addRow();
  table.header.addRow();
  for (int c = 0; c < kCols; ++c) {
    table.header.addCell(0).fText = "G" + std::to_string(c);
    table.header.addCell(1).fText = "C" + std::to_string(c);
  }
  table.header.cell(0, 4).fText = "North region sales figures";
  table.header.cell(0, 4).fWordWrap = true;
  table.header.merge(0, 4, 0, 7);
  for (int r = 0; r < kRows; ++r) {
    TableRow row;
    for (int c = 0; c < kCols; ++c) row.push_back(textCell(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    table.rows.push_back(row);
  }
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("wide.pdf");
  form.printToPdf(pdf, 150);
  EXPECT_EQ(missingRows(pdf, 0, kRows), std::vector<int>{});
  EXPECT_EQ(missingRows(pdf, 6, kRows), std::vector<int>{}) << "the second column page";
  EXPECT_EQ(missingRows(pdf, 9, kRows), std::vector<int>{});
}

// The footer "Page n" of each page of a PDF, in order.
std::vector<std::string> pageFooters(const QString& pdf) {
  std::vector<std::string> out;
  const int pages = pdfPageCount(pdf);
  for (int p = 1; p <= pages; ++p) {
    const QRegularExpressionMatch m = QRegularExpression("Page \\d+").match(pdfPageText(pdf, p));
    out.push_back(m.captured(0).toStdString());
  }
  return out;
}

TEST(PrintFaults, Item18_UncollatedCopiesOfAFileArePrinted) {
  Ui::ensureApplication();
  if (!haveTool("pdftotext") || !haveTool("pdfinfo")) GTEST_SKIP() << "poppler tools missing";
  // Rows for two pages.
  VectorTableProvider table;
  table.columns.resize(1);
  table.columns[0].fWidth = 200;
  for (int r = 0; r < 100; ++r) table.rows.push_back(TableRow{textCell(("row " + std::to_string(r)).c_str())});
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  Ui::PrintDialogChoice choice;
  choice.outputFile = dir.filePath("copies.pdf").toStdString();
  choice.paperCode = Ui::kPaperA4;
  choice.orientation = 1;
  choice.copies = 2;
  choice.collate = false;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerPrint(choice);
  ASSERT_TRUE(runPrintCommand(form, nullptr, 0));
  // A file makes no copies itself: each page comes twice in a row.
  EXPECT_EQ(pageFooters(dir.filePath("copies.pdf")),
            (std::vector<std::string>{"Page 1", "Page 1", "Page 2", "Page 2"}));
}

// The page's first `pdf` page in grey at `dpi`.
QImage greyPage(const QString& pdf, int dpi, const QString& base) {
  run("pdftoppm", {"-gray", "-png", "-r", QString::number(dpi), "-f", "1", "-l", "1", "-singlefile", pdf, base});
  return QImage(base + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// A table's row rules stay visible when the page is looked at small: each
// rule is a dark line across the scan of the column, not a hairline that
// fades to grey.
TEST(PrintFaults, Item22_GridRulesHaveAVisibleWidth) {
  Ui::ensureApplication();
  if (!haveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  VectorTableProvider table;
  table.columns.resize(1);
  table.columns[0].fWidth = 300;
  constexpr int kRows = 20;
  // Coloured cells, as the tree's rows are: the colour must not cover them.
  for (int r = 0; r < kRows; ++r) {
    table.rows.push_back(TableRow{textCell("")});
    table.rows.back()[0].fColor = 0xF0F0F0;
  }
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("rules.pdf");
  form.printToPdf(pdf, 600);
  const QImage page = greyPage(pdf, 60, dir.filePath("rules"));
  ASSERT_FALSE(page.isNull());
  // Down the column: each run of pixels darker than the cells' grey is a
  // rule; its darkest pixel tells how it shows.
  const auto rules = [&](int length, auto pixel) {
    std::vector<std::pair<int, int>> found;  // where, darkest
    bool inRule = false;
    for (int i = 0; i < length; ++i) {
      const int v = qGray(pixel(i));
      if (v < 200) {
        if (!inRule) found.push_back({i, v});
        found.back().second = std::min(found.back().second, v);
      }
      inRule = v < 200;
    }
    return found;
  };
  const int x = page.width() / 8;
  const auto across = rules(page.height() * 3 / 4, [&](int y) { return page.pixel(x, y); });
  ASSERT_GE(across.size(), static_cast<std::size_t>(kRows)) << "every row's rule";
  for (std::size_t i = 0; i < across.size(); ++i) EXPECT_LT(across[i].second, 150) << "rule " << i;
  // Along the middle of a row: the table's left edge and the column's right
  // rule.
  const int y = (across[1].first + across[2].first) / 2;
  const auto along = rules(page.width(), [&](int i) { return page.pixel(i, y); });
  ASSERT_EQ(along.size(), 2u);
  for (const auto& rule : along) EXPECT_LT(rule.second, 150) << "at x " << rule.first;
}

// A cell's picture and its text stand apart as on the screen: the name's
// first letter is not painted against (or under) the task's icon.
TEST(PrintFaults, Item22_IconStandsClearOfTheName) {
  Ui::ensureApplication();
  if (!haveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  VectorTableProvider table;
  table.columns.resize(1);
  table.columns[0].fWidth = 200;
  TblCellValue cell = textCell("Wall");
  Ui::Bitmap* picture = cell.bitmap(true);
  picture->setSize(16, 16);
  picture->image().fill(Qt::red);
  table.rows.push_back(TableRow{cell});
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("icon.pdf");
  constexpr int kDpi = 300;
  form.printToPdf(pdf, kDpi);
  run("pdftoppm", {"-png", "-r", QString::number(kDpi), "-f", "1", "-l", "1", "-singlefile", pdf, dir.filePath("icon")});
  const QImage page(dir.filePath("icon.png"));
  ASSERT_FALSE(page.isNull());
  // The picture's right edge, then, in its rows, the first dark pixel to
  // the right of it within the letter's reach (the W).
  std::vector<int> iconRows;
  int iconRight = -1, textLeft = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width() / 2; ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
        if (iconRows.empty() || iconRows.back() != y) iconRows.push_back(y);
        iconRight = std::max(iconRight, x);
      }
    }
  const int reach = 20 * kDpi / 96;
  for (int y : iconRows)
    for (int x = iconRight + 1; x < iconRight + reach && x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 100) {
        textLeft = textLeft < 0 ? x : std::min(textLeft, x);
        break;
      }
  ASSERT_GE(iconRight, 0) << "the picture is printed";
  ASSERT_GE(textLeft, 0) << "the text is printed beside it";
  // Three screen pixels at least (the grid leaves four; the letter's own
  // side bearing varies).
  EXPECT_GE(textLeft - iconRight, 3 * kDpi / 96) << iconRight << " " << textLeft;
}

// The project page set-up shows the dialog's caption in its title bar, and
// its stretch check box whole, inside the dialog.
TEST(PrintFaults, Item22_ProjectPageSetupTitleAndStretchBoxWhole) {
  Ui::ensureApplication();
  TProjectPageSetupForm form;
  EXPECT_EQ(form.windowTitle(), "Page Setup...");
  QWidget& box = *form.StrechGantToPage;
  EXPECT_GE(box.width(), box.sizeHint().width());
  EXPECT_LE(box.geometry().right(), form.PageControl1->geometry().right());
  EXPECT_LE(form.PageControl1->geometry().right(), form.width());
  EXPECT_LE(form.CancelBtn->geometry().right(), form.width());
  TTodoPageSetupForm todo;
  EXPECT_EQ(todo.windowTitle(), "Page Setup...");
#ifdef TOLM_TEST_OUTPUT_DIR
  form.grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/print_faults_project_page_setup.png");
#endif
}

// No printer here: the preview lays out at 96 dots per inch, a PDF file is
// printed at its own resolution.
class ScreenDpiPrinters : public PrinterList {
public:
  std::vector<Printer> printers() const override { return {}; }
  std::string defaultPrinter() const override { return {}; }
  int previewDpi() const override { return 96; }
};

// A page range chosen in the preview prints the rows the preview showed on
// those pages: the print plays the preview's pages instead of laying the
// report out again at the file's resolution.
TEST(PrintFaults, Item19_PreviewedPagesArePrintedAsShown) {
  Ui::ensureApplication();
  if (!haveTool("pdftotext") || !haveTool("pdfinfo")) GTEST_SKIP() << "poppler tools missing";
  // Rows of a fixed height, which scales to the resolution with a pixel
  // rounded off: the layouts at 96 and at 600 dots per inch break pages at
  // other rows.
  VectorTableProvider table;
  table.columns.resize(1);
  table.columns[0].fWidth = 90;
  for (int r = 0; r < 200; ++r) {
    table.rows.push_back(TableRow{textCell(("r" + std::to_string(r)).c_str())});
    table.rows.back()[0].fFixedHeight = 20;
  }
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  const QString shown = dir.filePath("shown.pdf");
  form.printToPdf(shown, 96);  // the preview's layout
  ScreenDpiPrinters printers;
  TQRPreviewForm preview;
  preview.printServices.printers = &printers;
  preview.preview(form, nullptr);
  const int pages = static_cast<int>(preview.pages().size());
  ASSERT_EQ(pages, pdfPageCount(shown));
  ASSERT_GE(pages, 4);
  Ui::PrintDialogChoice choice;
  choice.outputFile = dir.filePath("range.pdf").toStdString();
  choice.paperCode = form.page.paperSize;
  choice.orientation = form.page.orientation == ReportOrientation::Portrait ? 1 : 2;
  choice.pageRange = true;
  choice.fromPage = 2;
  choice.toPage = pages;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerPrint(choice);
  EXPECT_TRUE(preview.PrintAction->execute());
  const QString printed = dir.filePath("range.pdf");
  ASSERT_EQ(pdfPageCount(printed), pages - 1);
  for (int p = 2; p <= pages; ++p)
    EXPECT_EQ(pdfPageText(printed, p - 1).simplified(), pdfPageText(shown, p).simplified()) << "page " << p;
}

class PrintFaultsPageSetup : public PrintTest::PrintStore {};

// The header's and the footer's font each take a colour through the button
// beside the font's, shown in the colour panel and stored on OK.
TEST_F(PrintFaultsPageSetup, Item20_HeaderAndFooterFontsTakeAColour) {
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerColor(Ui::rgb(0, 128, 0));
  prompts.answerColor(Ui::rgb(0, 0, 255));
  TTodoPageSetupForm form;
  QTimer::singleShot(0, [&] {
    form.HColourBtn->click();
    form.FColourBtn->click();
    EXPECT_EQ(form.HederPanel->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(form.FooterPanel->palette().color(QPalette::Window), QColor(0, 0, 255));
    form.OkBtn->click();
  });
  ASSERT_TRUE(form.edit(page));
  EXPECT_EQ(page->header()->color(), 0x008000);
  EXPECT_EQ(page->footer()->color(), 0xFF0000);
  EXPECT_LE(form.HColourBtn->geometry().right(), form.SpeedButton1->geometry().left());
  EXPECT_LE(form.HdrFontPanel->geometry().right(), form.HColourBtn->geometry().left());
#ifdef TOLM_TEST_OUTPUT_DIR
  form.grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/print_faults_page_setup_colour.png");
#endif
}

class PrintFaultsGantt : public GanttPrintFixture {
protected:
  // The window with the tree's EDC column shown as well (no task has an EDC).
  TProjectForm& openWithEdc() {
    TProjectForm& w = open();
    TreeGrid& grid = w.controller().grid();
    grid.setColumnVisible(12, true);
    grid.applyColumns(true);
    QApplication::processEvents();
    return w;
  }
};

// The right end of the last chart part of the first row block, and the
// body's right margin.
std::pair<int, int> lastPartEnd(const std::vector<GanttPrintedPart>& parts) {
  std::size_t last = 0;
  while (last + 1 < parts.size() && parts[last + 1].firstLine == parts[0].firstLine) ++last;
  return {parts[last].frame.right(), parts[last].body.right() + 1};
}

TEST_F(PrintFaultsGantt, Item17_StretchIsReadAtEachLayout) {
  inBlock([&] { page->setStretchGanttToPage(false); });
  TProjectForm& w = open();
  std::unique_ptr<TGanttPrintForm> form = makeProjectPrintForm(w, page);
  auto& reporter = dynamic_cast<GanttReporter&>(form->reporter());
  reporter.fShowProgress = false;
  std::vector<GanttPrintedPart> parts;
  reporter.OnChartPart = [&parts](const GanttPrintedPart& p) { parts.push_back(p); };
  form->printToPdf(dir2.filePath("unstretched.pdf"));
  ASSERT_GE(parts.size(), 2u);
  auto [end, margin] = lastPartEnd(parts);
  EXPECT_LT(end, margin);

  // Changed in the page set-up while the same form is open (the preview's
  // Setup), then laid out again.
  inBlock([&] { page->setStretchGanttToPage(true); });
  parts.clear();
  form->printToPdf(dir2.filePath("stretched.pdf"));
  ASSERT_GE(parts.size(), 2u);
  std::tie(end, margin) = lastPartEnd(parts);
  EXPECT_EQ(end, margin);
}

// The day/month orders the numeric dates of a page's text show: 'd' for a
// date whose first number can only be a day, 'm' for one whose second can
// only be a day.
std::set<char> dateOrders(const QString& text) {
  std::set<char> orders;
  static const QRegularExpression date("\\b(\\d\\d)/(\\d\\d)(/\\d\\d)?\\b");
  for (const QRegularExpressionMatch& m : date.globalMatch(text)) {
    if (m.captured(1).toInt() > 12) orders.insert('d');
    if (m.captured(2).toInt() > 12) orders.insert('m');
  }
  return orders;
}

TEST_F(PrintFaultsGantt, Item21_EmptyDatesEmptyAndOneDateOrderPerPage) {
  if (!haveTool("pdftotext")) GTEST_SKIP() << "poppler tools missing";
  TProjectForm& w = openWithEdc();
  const QString pdf = print(w, "dates.pdf");
  keep(pdf, "print_faults_gantt_dates.pdf");
  const int pages = pdfPageCount(pdf);
  ASSERT_GT(pages, 0);
  for (int p = 1; p <= pages; ++p) {
    const QString text = pdfPageText(pdf, p);
    EXPECT_FALSE(text.contains("01/01/01")) << "page " << p;
    EXPECT_LE(dateOrders(text).size(), 1u) << "page " << p << ":\n" << text.toStdString();
  }
  // The tree's dates are there, in the user's order (month first here).
  EXPECT_TRUE(pdfPageText(pdf, 1).contains("01/06/25"));
}

// A caption a little wider than its column on paper (text runs wider there
// than on the screen) is printed whole in a smaller font, not cut at the
// column's edge; one far wider is cut as on the screen.
TEST(PrintFaults, Item22_HeaderCaptionsPrintWhole) {
  Ui::ensureApplication();
  if (!haveTool("pdftotext")) GTEST_SKIP() << "poppler tools missing";
  QImage scratch(8, 8, QImage::Format_RGB32);
  QPainter measure(&scratch);
  Ui::QtCanvas canvas(measure);
  Ui::Font font;
  canvas.setFont(font);
  const int captionWidth = canvas.textWidth("Predecessors");
  VectorTableProvider table;
  table.columns.resize(3);
  table.columns[0].fWidth = captionWidth * 9 / 10;
  table.columns[1].fWidth = 80;
  table.columns[2].fWidth = 80;
  table.header.addRow();
  for (const char* caption : {"Predecessors", "Next", "Last"}) {
    HeaderCellValue& cell = table.header.addCell(0);
    cell.fText = caption;
    *cell.font(true) = font;
  }
  table.rows.push_back(TableRow{textCell("a"), textCell("b"), textCell("c")});
  PageDecor decor;
  TGanttPrintForm form(decor, table);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("captions.pdf");
  form.printToPdf(pdf, 300);
  double predecessorsRight = -1, nextLeft = -1;
  for (const PdfWord& w : pdfWords(pdf, 1)) {
    if (w.text == "Predecessors") predecessorsRight = w.right;
    if (w.text == "Next") nextLeft = w.left;
  }
  ASSERT_GT(predecessorsRight, 0);
  ASSERT_GT(nextLeft, 0);
  // "Next" stands a little inside its column: "Predecessors" ends before it.
  EXPECT_LT(predecessorsRight, nextLeft - 0.5);
}

}  // namespace views_reports_print_faults

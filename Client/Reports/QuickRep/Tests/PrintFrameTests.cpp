#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ostream>

#include "../../Table/Tests/FakeTable.h"
#include "GanttPrintForm.h"
#include "BegStr.h"
#include "PrintingProgressForm.h"
#include "Ui/Application.h"
#include "Ui/TextControls.h"

namespace print_frame_tests {

// "Page n" in the footer, a fixed line in the header.
class FakeDecor : public PageDecorSource {
public:
  PrintStrValue header(int) override {
    PrintStrValue v;
    v.text = "Quarterly report\r\n";
    v.alignment = 1;
    v.font.height = -13;
    return v;
  }
  PrintStrValue footer(int page) override {
    PrintStrValue v;
    v.text = "Page " + std::to_string(page) + "\r\n";
    v.alignment = 2;
    v.font.height = -11;
    return v;
  }
};

class TitledTable : public VectorTableProvider {
public:
  std::string title;
  const Ui::Font* getTitle(std::string& text, int& alignment) override {
    text = title;
    alignment = 1;
    return nullptr;
  }
};

bool haveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

int pdfPageCount(const QString& pdf) {
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(60000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

QString pdfPageText(const QString& pdf, int page) {
  QProcess p;
  p.start("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
  p.waitForFinished(60000);
  // Layout mode pads words apart; one blank between words is enough here.
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// rows x cols; column c is "C<c>" in header row 1; header row 0 holds group
// captions, one merged over columns 3 to 6 (a page edge falls inside it).
TitledTable bigTable(int rows, int cols, int width) {
  TitledTable t;
  t.title = "Sales by region";
  t.columns.resize(static_cast<std::size_t>(cols));
  for (auto& c : t.columns) c.fWidth = width;
  t.header.addRow();
  t.header.addRow();
  for (int c = 0; c < cols; ++c) {
    t.header.addCell(0).fText = "G" + std::to_string(c);
    t.header.addCell(1).fText = "C" + std::to_string(c);
  }
  if (cols >= 7) {
    t.header.cell(0, 3).fText = "Wide group";
    t.header.merge(0, 3, 0, 6);
  }
  for (int r = 0; r < rows; ++r) {
    TableRow row;
    for (int c = 0; c < cols; ++c) row.push_back(textCell(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    if (cols > 0) row[0].fColor = r % 2 ? 0xE0E0E0 : TblCellValue::kWhite;
    if (cols > 1) row[1].fAlignment = 2;
    t.rows.push_back(row);
  }
  return t;
}

class PrintFrame : public ::testing::Test {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    if (!haveTool("pdfinfo") || !haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(name); }
  QTemporaryDir dir;
  FakeDecor decor;
};

}  // namespace print_frame_tests
using namespace print_frame_tests;

TEST_F(PrintFrame, WideTableRepeatsHeaderOnEveryColumnSliceAndTitleOnlyOnPageOne) {
  // A4 landscape, 12.7 mm margins: about 1027 screen pixels across; 14
  // columns of 180 pixels need 2.5 page widths (5 + 5 + 4 columns).
  TitledTable table = bigTable(70, 14, 180);
  TGanttPrintForm form(decor, table);
  const QString pdf = path("table.pdf");
  form.printToPdf(pdf, 300);
  const int pages = pdfPageCount(pdf);
  ASSERT_GT(pages, 0);
  EXPECT_EQ(pages % 3, 0) << pages;
  for (int p = 1; p <= pages; ++p) {
    const QString text = pdfPageText(pdf, p);
    EXPECT_TRUE(text.contains("Quarterly report")) << p;
    EXPECT_TRUE(text.contains(QString("Page %1").arg(p))) << p;
    EXPECT_EQ(text.contains("Sales by region"), p == 1) << p;
    const int slice = (p - 1) % 3;
    const QString firstColumn = QString("C%1").arg(slice * 5);
    EXPECT_TRUE(text.contains(firstColumn)) << p << text.toStdString();
  }
  // The merged caption stands on both sides of the split (columns 3-4 on
  // the first slice, 5-6 on the second).
  EXPECT_TRUE(pdfPageText(pdf, 1).contains("Wide group"));
  EXPECT_TRUE(pdfPageText(pdf, 2).contains("Wide group"));
  // Every row is printed once per slice, in order.
  EXPECT_TRUE(pdfPageText(pdf, 1).contains("r0c0"));
  EXPECT_TRUE(pdfPageText(pdf, 2).contains("r0c5"));
  EXPECT_TRUE(pdfPageText(pdf, pages).contains("r69c13"));
  EXPECT_EQ(form.exportProvider, &table);

#ifdef TOLM_TEST_OUTPUT_DIR
  if (haveTool("pdftoppm")) {
    const QString out = QString(TOLM_TEST_OUTPUT_DIR) + "/print_frame_table";
    QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "2", pdf, out});
  }
#endif
}

TEST_F(PrintFrame, PageRangeOutputsOnlyTheChosenPages) {
  // Portrait A4, rows of one narrow column: at least 7 pages.
  TitledTable table = bigTable(400, 1, 100);
  table.header.clear();
  TGanttPrintForm whole(decor, table);
  whole.page.orientation = ReportOrientation::Portrait;
  const QString all = path("all.pdf");
  whole.printToPdf(all, 150);
  const int total = pdfPageCount(all);
  ASSERT_GE(total, 7);

  TGanttPrintForm ranged(decor, table);
  ranged.page = whole.page;
  ranged.printerSettings.firstPage = 3;
  ranged.printerSettings.lastPage = 5;
  const QString pdf = path("range.pdf");
  ranged.printToPdf(pdf, 150);
  ASSERT_EQ(pdfPageCount(pdf), 3);
  for (int p = 1; p <= 3; ++p) {
    const QString text = pdfPageText(pdf, p);
    EXPECT_TRUE(text.contains(QString("Page %1").arg(p + 2))) << text.toStdString();
    // The same content as that page of the whole document.
    EXPECT_EQ(text, pdfPageText(all, p + 2));
  }

  TGanttPrintForm toTheEnd(decor, table);
  toTheEnd.page = whole.page;
  const QString rest = path("rest.pdf");
  toTheEnd.printerSettings.firstPage = 1;
  toTheEnd.printToPdf(rest, 150);
  EXPECT_EQ(pdfPageCount(rest), total);
}

TEST_F(PrintFrame, EmptyTableGivesOneBlankPageAndOversizedContentStillEnds) {
  TitledTable empty;
  empty.columns.resize(2);
  TGanttPrintForm form(decor, empty);
  const QString blank = path("blank.pdf");
  form.printToPdf(blank, 150);
  EXPECT_EQ(pdfPageCount(blank), 1);
  EXPECT_TRUE(pdfPageText(blank, 1).trimmed().isEmpty());

  // A column wider than the page and a row taller than the page: each is
  // placed (clipped) on a page of its own, and the document ends.
  TitledTable huge = bigTable(2, 2, 5000);
  huge.header.clear();
  huge.rows[0][0].fFixedHeight = 3000;
  TGanttPrintForm hugeForm(decor, huge);
  const QString out = path("huge.pdf");
  hugeForm.printToPdf(out, 150);
  EXPECT_EQ(pdfPageCount(out), 4);
}

TEST_F(PrintFrame, ARowWithoutCellsGivesAPdfThatReadsCleanly) {
  // A grid row without an item prints as a row of no cells: no line of no
  // length may reach the PDF (poppler calls such a path broken).
  TitledTable table;
  table.columns.resize(2);
  table.rows.push_back(TableRow{});
  TGanttPrintForm form(decor, table);
  const QString pdf = path("emptyrow.pdf");
  form.printToPdf(pdf, 150);
  QProcess p;
  p.start("pdftotext", {pdf, "-"});
  p.waitForFinished(60000);
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("Page 1"));
}

TEST_F(PrintFrame, TwoLineHeaderShortensTheBody) {
  struct TallDecor : FakeDecor {
    PrintStrValue header(int page) override {
      PrintStrValue v = FakeDecor::header(page);
      v.text = "Line one\r\nLine two\r\nLine three\r\nLine four\r\n";
      return v;
    }
  } tall;
  TitledTable table = bigTable(200, 1, 100);
  table.header.clear();
  TGanttPrintForm plain(decor, table), shorter(tall, table);
  plain.printToPdf(path("plain.pdf"), 150);
  shorter.printToPdf(path("tall.pdf"), 150);
  // Fewer rows fit under the taller header, so they run onto more pages.
  const auto rowsOnFirstPage = [](const QString& pdf) {
    return pdfPageText(pdf, 1).split(' ').filter(QRegularExpression("^r\\d+c0$")).size();
  };
  const qsizetype plainRows = rowsOnFirstPage(path("plain.pdf"));
  ASSERT_GT(plainRows, 0);
  EXPECT_LT(rowsOnFirstPage(path("tall.pdf")), plainRows);
  EXPECT_GE(pdfPageCount(path("tall.pdf")), pdfPageCount(path("plain.pdf")));
  EXPECT_TRUE(pdfPageText(path("tall.pdf"), 1).contains("Line four"));
}

// The header's words of a page with where they stand across the page (in
// points, from poppler's word boxes): group and column captions.
struct HeaderWord {
  QString text;
  int left, right;
  bool operator==(const HeaderWord&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HeaderWord& w) {
  return os << w.text.toStdString() << "@" << w.left << "-" << w.right;
}
std::vector<HeaderWord> headerWords(const QString& pdf, int page) {
  QProcess p;
  p.start("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
  p.waitForFinished(60000);
  static const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  static const QRegularExpression caption("^(Alpha|Beta|Gamma|G\\d+|H\\d+|C\\d+)$");
  std::vector<HeaderWord> out;
  for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
    if (caption.match(m.captured(3)).hasMatch())
      out.push_back({m.captured(3), qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble())});
  return out;
}

// Three header rows whose merged captions a page edge cuts (slices of
// columns 0-4, 5-9 and 10-13): Alpha over 3-5 leaves one column to the
// second page, Beta over 4-6 one column on the first, Gamma over 9-10 one
// on each side.
TitledTable mergedHeaderTable(int rows) {
  TitledTable t = bigTable(rows, 14, 180);
  t.header.clear();
  for (int r = 0; r < 3; ++r) {
    t.header.addRow();
    for (int c = 0; c < 14; ++c)
      t.header.addCell(r).fText = std::string(r == 0 ? "G" : r == 1 ? "H" : "C") + std::to_string(c);
  }
  t.header.cell(0, 3).fText = "Alpha";
  t.header.merge(0, 3, 0, 5);
  t.header.cell(1, 4).fText = "Beta";
  t.header.merge(1, 4, 1, 6);
  t.header.cell(2, 9).fText = "Gamma";
  t.header.merge(2, 9, 2, 10);
  return t;
}

// A merged caption cut at a page edge is split for that page only: every
// row block prints the header as the first did, word for word and in the
// same place (the split once went into the table's own header and spoiled
// the blocks after the first).
TEST_F(PrintFrame, MergedHeaderCutAtPageEdgesPrintsAlikeOnEveryRowBlock_built_ahead_faults) {
  TitledTable table = mergedHeaderTable(70);
  TGanttPrintForm form(decor, table);
  const QString pdf = path("blocks.pdf");
  form.printToPdf(pdf, 300);
  const int pages = pdfPageCount(pdf);
  ASSERT_GE(pages, 6) << "at least two row blocks of three slices";
  ASSERT_EQ(pages % 3, 0);
  std::vector<HeaderWord> first[3];
  for (int slice = 0; slice < 3; ++slice) first[slice] = headerWords(pdf, slice + 1);
  const auto texts = [](const std::vector<HeaderWord>& words) {
    QStringList out;
    for (const HeaderWord& w : words) out << w.text;
    return out;
  };
  EXPECT_EQ(texts(first[0]), (QStringList{"G0", "G1", "G2", "Alpha", "H0", "H1", "H2", "H3", "Beta", "C0", "C1",
                                          "C2", "C3", "C4"}));
  // (Beta, over two columns, is read between the first two rows.)
  EXPECT_EQ(texts(first[1]), (QStringList{"Alpha", "G6", "Beta", "G7", "G8", "G9", "H7", "H8", "H9", "C5", "C6",
                                          "C7", "C8", "Gamma"}));
  EXPECT_EQ(texts(first[2]), (QStringList{"G10", "G11", "G12", "G13", "H10", "H11", "H12", "H13", "Gamma", "C11",
                                          "C12", "C13"}));
  for (int p = 4; p <= pages; ++p) EXPECT_EQ(headerWords(pdf, p), first[(p - 1) % 3]) << "page " << p;
#ifdef TOLM_TEST_OUTPUT_DIR
  if (haveTool("pdftoppm")) {
    const QString out = QString(TOLM_TEST_OUTPUT_DIR) + "/print_frame_merged_header";
    QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "6", pdf, out});
  }
#endif
}

TEST(PrintingProgress, ShowsThePageAndFreesItselfWhenDone) {
  Ui::ensureApplication();
  QPointer<TPrintingProgressForm> form = new TPrintingProgressForm;
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Printing Progress");
  EXPECT_EQ(form->ProgressLabel->text(), "Page: 0");
  EXPECT_TRUE(form->banner()->running());
  form->showPage(12);
  EXPECT_EQ(form->ProgressLabel->text(), "Page: 12");
#ifdef TOLM_TEST_OUTPUT_DIR
  form->grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/print_progress.png");
#endif
  form->done();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST(PrintPaper, CodesOutsideTheTableGiveA4AndOrientationTurnsTheSheet) {
  for (int code : {0, 27, -5}) EXPECT_EQ(paperSizeMillimetres(code), QSizeF(210, 297)) << code;
  EXPECT_EQ(paperSizeMillimetres(1), QSizeF(215.9, 279.4));
  ReportPage page;
  page.orientation = ReportOrientation::Landscape;
  EXPECT_DOUBLE_EQ(page.width(), 297);
  page.units = ReportUnits::Inches;
  page.orientation = ReportOrientation::Portrait;
  EXPECT_NEAR(page.width(), 210 / 25.4, 1e-9);
  EXPECT_TRUE(endsWithCrLf("a\r\n"));
  EXPECT_FALSE(endsWithCrLf("\n"));
  EXPECT_FALSE(endsWithCrLf("a\r"));
}

// Cell texts placed from kept glyphs land where the painter's own text
// drawing puts them, and measure as it measures; a picture repeated on every
// row is stored once in the PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../../Table/Tests/FakeTable.h"
#include "CellTextCache.h"
#include "Ui/SamePixelImages.h"
#include "GanttPrintForm.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"

namespace printed_cells_tests {

// One device pixel is 72 / 600 = 0.12 points, the scale behind the 0.01 point tolerance used on
// the word boxes below.
constexpr int kDpi = 600;

struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
};

// The words of a PDF's first page with their boxes, in points.
std::vector<Word> pdfWords(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
  // A run that fails or gives no output ends as an empty list, not as an error, so callers have to
  // check that words were found.
  p.waitForFinished(60000);
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // The text is the fifth capture but the first field. It stays as the HTML spells it, escapes
    // included, which is enough for comparing two files read the same way.
    words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble()});
  }
  return words;
}

// A sheet at the resolution printouts are written in.
class PdfSheet {
public:
  explicit PdfSheet(const QString& path) : writer(path) {
    writer.setResolution(kDpi);
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    layout.setMode(QPageLayout::FullPageMode);
    writer.setPageLayout(layout);
    // The font can only be set once the painter is active, so begin comes before setFont.
    painter.begin(&writer);
    QFont font("DejaVu Sans");
    // 68 pixels at 600 dpi are 68 * 72 / 600 = 8.16 points.
    font.setPixelSize(68);
    painter.setFont(font);
  }
  // The writer has to stand before the painter: members are destroyed in reverse order, so the
  // painter ends the document while its device still exists.
  QPdfWriter writer;
  QPainter painter;
};

struct Placed {
  std::string text;
  int alignment;  // Qt::AlignLeft, AlignHCenter or AlignRight
  bool bold;
};

// The entries differ from each other, since the first test expects one kept text for each. Between
// them they cover the three alignments, both weights, letters outside ASCII and letter pairs that
// fonts may join or kern.
const std::vector<Placed> kCells = {
    {"Project 3", Qt::AlignLeft, false},  {"1145:00", Qt::AlignRight, false}, {"0:00", Qt::AlignRight, true},
    {"Step 3.2", Qt::AlignHCenter, false}, {"Ärger über Öl", Qt::AlignLeft, true},
    {"x", Qt::AlignHCenter, true},         {"Planned Effort", Qt::AlignRight, false},
    {"fi ffl AV To", Qt::AlignLeft, false},
};

QRect cellRect(std::size_t i) { return QRect(400 + 1300 * int(i % 3), 300 + 200 * int(i / 3), 1100, 150); }

class CellTexts : public ::testing::Test {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    // A fatal failure here keeps the test body from running without a folder to write to.
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

}  // namespace printed_cells_tests
using namespace printed_cells_tests;

TEST_F(CellTexts, KeptTextsLandWhereThePainterPutsThem) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  CellTextCache cache;
  {
    // Both sheets live in this block only, because a PDF is complete once its painter has ended.
    // Reading them back before the closing brace would find unfinished files.
    PdfSheet kept(path("kept.pdf")), painted(path("painted.pdf"));
    // Twice each: the second time from what the first kept.
    for (int round = 0; round < 2; ++round)
      for (std::size_t i = 0; i < kCells.size(); ++i) {
        // The second round lies 1200 pixels lower, clear of the first, which ends at 850. Cell 0
        // goes from y 300 to y 1500.
        const QRect r = cellRect(i).translated(0, round * 1200);
        const int flags = kCells[i].alignment | Qt::AlignTop;
        // Both painters get the same weight before each cell, so a difference in the boxes can
        // only come from how the text was placed.
        for (QPainter* p : {&kept.painter, &painted.painter}) {
          QFont font = p->font();
          font.setBold(kCells[i].bold);
          p->setFont(font);
        }
        // True means the cache drew the text itself; false would leave the cell undrawn and to the
        // painter.
        EXPECT_TRUE(cache.draw(kept.painter, r, flags, kCells[i].text)) << kCells[i].text;
        painted.painter.drawText(r, flags, QString::fromStdString(kCells[i].text));
      }
  }
  // Sixteen draws leave eight kept texts: the second round added none.
  EXPECT_EQ(cache.kept(), kCells.size());
  const std::vector<Word> ours = pdfWords(path("kept.pdf")), theirs = pdfWords(path("painted.pdf"));
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(ours.size(), theirs.size());
  // Two empty lists would agree with each other, so this makes sure that words were read at all.
  ASSERT_GT(ours.size(), kCells.size());
  for (std::size_t w = 0; w < ours.size(); ++w) {
    EXPECT_EQ(ours[w].text, theirs[w].text);
    // Points: a hundredth is under a tenth of a device pixel here.
    EXPECT_NEAR(ours[w].xMin, theirs[w].xMin, 0.01) << ours[w].text.toStdString();
    EXPECT_NEAR(ours[w].xMax, theirs[w].xMax, 0.01) << ours[w].text.toStdString();
    EXPECT_NEAR(ours[w].yMin, theirs[w].yMin, 0.01) << ours[w].text.toStdString();
    EXPECT_NEAR(ours[w].yMax, theirs[w].yMax, 0.01) << ours[w].text.toStdString();
  }
}

TEST_F(CellTexts, AKeptTextMeasuresAsThePainterMeasuresItAndOthersAreLeftToIt) {
  PdfSheet sheet(path("measured.pdf"));
  CellTextCache cache;
  QFont font = sheet.painter.font();
  for (const bool bold : {false, true}) {
    font.setBold(bold);
    // The metrics are taken for the writer, since the same font measures differently at the
    // screen's resolution.
    const QFontMetrics metrics(font, &sheet.writer);
    for (const Placed& cell : kCells) {
      // The rectangle is only a starting point: the height returned is the text's own, not the 1
      // pixel passed in. With flags 0 nothing wraps at the width of 1000.
      const int measured = metrics.boundingRect(QRect(0, 0, 1000, 1), 0, QString::fromStdString(cell.text)).height();
      EXPECT_EQ(cache.height(font, &sheet.writer, cell.text), measured) << cell.text;
      EXPECT_EQ(cache.height(font, &sheet.writer, cell.text), measured) << cell.text << ", kept";
    }
  }
  // Line breaks, tabs, spaces at either end, right-to-left text, an empty
  // text and a decorated font are the painter's to measure and draw.
  for (const std::string text : {"two\nlines", "a\ttab", " leading", "trailing ", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", ""})
    EXPECT_EQ(cache.height(font, &sheet.writer, text), -1) << text;
  // The loop above left this font bold, so the copy is bold and underlined.
  QFont underlined = font;
  underlined.setUnderline(true);
  // This text is already kept for the same font without the line, so a lookup that ignored the
  // underline would return a height here instead of -1.
  EXPECT_EQ(cache.height(underlined, &sheet.writer, "Project 3"), -1);
}

TEST_F(CellTexts, ATextItsCellWouldCutOrAnotherDeviceIsLeftToThePainter) {
  CellTextCache cache;
  PdfSheet sheet(path("cut.pdf"));
  const QRect wide(100, 100, 2000, 150);
  // With room enough the text is drawn and kept. The refusals that follow are therefore about the
  // rectangle, not the text, and hold even for a text already in the cache.
  EXPECT_TRUE(cache.draw(sheet.painter, wide, Qt::AlignLeft | Qt::AlignTop, "Planned Effort"));
  for (const int alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight})
    EXPECT_FALSE(cache.draw(sheet.painter, QRect(100, 400, 200, 150), alignment | Qt::AlignTop, "Planned Effort"))
        << alignment;
  // Wide enough this time, but 20 pixels cannot hold a line of 68 pixel type.
  EXPECT_FALSE(cache.draw(sheet.painter, QRect(100, 700, 2000, 20), Qt::AlignLeft | Qt::AlignTop, "Planned Effort"));
  // A recording (the preview's pages) would keep glyphs without their text.
  QImage image(64, 64, QImage::Format_RGB32);
  QPainter onImage(&image);
  EXPECT_FALSE(cache.draw(onImage, QRect(0, 0, 64, 20), Qt::AlignLeft | Qt::AlignTop, "x"));
}

TEST(SamePixelImages, ThePixelsDecideWhichHeldImageIsHandedOut) {
  Ui::ensureApplication();
  Ui::SamePixelImages images;
  QImage icon(18, 16, QImage::Format_RGB32);
  icon.fill(Qt::blue);
  QImage copy = icon.copy();
  QImage other = icon.copy();
  other.setPixel(3, 4, qRgb(255, 0, 0));
  // The copies must start with different keys, or equal keys after once() would prove nothing.
  ASSERT_NE(icon.cacheKey(), copy.cacheKey());
  const qint64 first = images.once(icon).cacheKey();
  EXPECT_EQ(images.once(copy).cacheKey(), first);
  EXPECT_NE(images.once(other).cacheKey(), first);
  // A fresh copy of the second image finds the held one too, so five calls have left two images.
  EXPECT_EQ(images.once(other).cacheKey(), images.once(other.copy()).cacheKey());
  EXPECT_EQ(images.held(), 2u);
  // Past the limit the image itself is handed back.
  for (std::size_t n = images.held(); n < Ui::SamePixelImages::kMaxHeld; ++n) {
    QImage filler(4, 4, QImage::Format_RGB32);
    // Each n gives another colour, so each filler takes a place of its own until the store is
    // full.
    filler.fill(QColor::fromRgb(static_cast<QRgb>(n)));
    images.once(filler);
  }
  QImage late(4, 4, QImage::Format_RGB32);
  late.fill(Qt::yellow);
  EXPECT_EQ(images.once(late).cacheKey(), late.cacheKey());
  // A full store still finds what it already holds.
  EXPECT_EQ(images.once(copy).cacheKey(), first);
}

TEST_F(CellTexts, AnIconOnEveryRowIsStoredOnceInThePdf) {
  Ui::ensureApplication();
  // A format without alpha: transparency would put a mask into the PDF, which is stored as an
  // image as well and would upset the count below.
  QImage pixels(18, 16, QImage::Format_RGB32);
  pixels.fill(Qt::darkGreen);
  QImage otherPixels = pixels.copy();
  otherPixels.setPixel(0, 0, qRgb(255, 255, 0));
  VectorTableProvider table;
  table.columns.resize(2);
  for (auto& c : table.columns) c.fWidth = 150;
  table.header.addRow();
  table.header.addCell(0).fText = "Name";
  table.header.addCell(0).fText = "Hours";
  // Each row owns its copy of the icon, as a report's rows do; the last row
  // shows another one.
  for (int r = 0; r < 120; ++r) {
    // Rows 0 to 118 get separate copies with separate keys; row 119 gets the icon with one changed
    // pixel.
    TableRow row{textCell(("Task " + std::to_string(r)).c_str()), textCell("8:00")};
    *row[0].bitmap(true) = Ui::Bitmap(r + 1 < 120 ? pixels.copy() : otherPixels);
    table.rows.push_back(row);
  }
  // Empty headers and footers, so the images in the file come from the table's rows.
  class NoDecor : public PageDecorSource {
    PrintStrValue header(int) override { return {}; }
    PrintStrValue footer(int) override { return {}; }
  } decor;
  TGanttPrintForm form(decor, table);
  const QString pdf = path("icons.pdf");
  form.printToPdf(pdf, 300);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // One image for the 119 equal icons and one for the last row's. Equal pixels must not be stored
  // again on later pages, and a single differing pixel must not be lost.
  EXPECT_EQ(bytes.count("/Subtype /Image"), 2);
  // More than one page, all showing it.
  EXPECT_GT(bytes.count("\n/Type /Page\n"), 1);
}

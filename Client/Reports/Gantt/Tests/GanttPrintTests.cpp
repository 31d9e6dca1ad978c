// The printed Gantt chart: the tree as a table with the chart beside it on
// the same rows, continued across pages and down; read back with poppler.
#include "GanttPrintFixture.h"

#include <set>

#include "GanttChartParts.h"

namespace gantt_print_tests {

using namespace GanttPrintTest;

// Every part of a row block but the first starts at the body's left edge
// on a page of its own, at the date where the previous part ended.
void expectContinuousParts(const std::vector<GanttPrintedPart>& parts) {
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const GanttPrintedPart& prev = parts[k - 1];
    const GanttPrintedPart& part = parts[k];
    if (part.firstLine != prev.firstLine) continue;  // a new row block
    EXPECT_EQ(part.page, prev.page + 1) << "part " << k;
    EXPECT_EQ(part.frame.left(), part.body.left()) << "part " << k;
    EXPECT_EQ(part.origin, prev.end) << "part " << k;
  }
}

class GanttPrint : public GanttPrintFixture {};

TEST_F(GanttPrint, PagesHoldTheTreeWithTheChartOnTheSameRows) {
  if (!haveTool("pdfinfo") || !haveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  TProjectForm& w = open();
  std::vector<GanttPrintedPart> parts;
  const QString pdf = print(w, "gantt_pages.pdf", &parts);
  keep(pdf, "gantt_pages.pdf");

  ASSERT_FALSE(parts.empty());
  const int pages = pdfPageCount(pdf);
  // Row blocks (a new first line) plus chart continuations: one page each.
  EXPECT_EQ(pages, static_cast<int>(parts.size()));
  int blocks = 0;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (k == 0 || parts[k].firstLine != parts[k - 1].firstLine) ++blocks;
  EXPECT_GE(blocks, 2);
  EXPECT_GT(pages, blocks) << "the 8-month chart continues on further pages";
  expectContinuousParts(parts);

  EXPECT_TRUE(run("pdfinfo", {pdf}).contains("842 x 595")) << "A4 landscape";
  const QString first = pdfPageText(pdf, 1);
  EXPECT_TRUE(first.contains("Project: Alpha")) << first.toStdString();
  EXPECT_FALSE(first.contains("[Filter :"));
  EXPECT_TRUE(first.contains("Phase 1"));
  EXPECT_TRUE(first.contains("Step 1.1"));
  // A continuation page has the header but no task names.
  if (parts.size() > 1 && parts[1].firstLine == parts[0].firstLine) {
    const QString second = pdfPageText(pdf, 2);
    EXPECT_TRUE(second.contains("Project: Alpha"));
    EXPECT_FALSE(second.contains("Step 1.1"));
  }

  // Bars stand between the table's row lines: a bar's pixels lie within
  // 2 px of one table row.
  const QImage image = pdfPageImage(pdf, 1, 100, dir2.filePath("page1"));
  ASSERT_FALSE(image.isNull());
  keep(dir2.filePath("page1.png"), "gantt_pages.png");
  const double toImage = 100.0 / kPdfDpi;
  const int tableLeft = int(parts[0].body.left() * toImage) + 2;
  const int tableRight = int(parts[0].frame.left() * toImage) - 2;
  // Row lines: rows of the table where nearly every pixel across is darker
  // than the paper (a thin line is grey at this resolution).
  std::vector<int> lines;
  for (int y = 0; y < image.height(); ++y) {
    int dark = 0;
    for (int x = tableLeft; x < tableRight; ++x) dark += qGray(image.pixel(x, y)) < 235;
    if (dark > (tableRight - tableLeft) * 9 / 10 && (lines.empty() || y > lines.back() + 1)) lines.push_back(y);
  }
  ASSERT_GE(lines.size(), 10u);
  // Bars are coloured; the grid, header and text are grey or black.
  auto isBar = [&](int x, int y) {
    const QRgb c = image.pixel(x, y);
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 80;
  };
  const int chartLeft = int(parts[0].frame.left() * toImage) + 2;
  const int chartRight = int(parts[0].frame.right() * toImage) - 2;
  int barsChecked = 0;
  for (int x = chartLeft; x < chartRight; x += 3) {
    for (int y = lines.front(); y < lines.back(); ++y) {
      if (!isBar(x, y)) continue;
      int end = y;
      while (end + 1 < image.height() && isBar(x, end + 1)) ++end;
      // The row whose lines enclose the bar's middle.
      const int middle = (y + end) / 2;
      std::size_t r = 0;
      while (r + 1 < lines.size() && lines[r + 1] < middle) ++r;
      ASSERT_LT(r + 1, lines.size());
      EXPECT_GE(y, lines[r] - 2) << "bar at x " << x << " y " << y;
      EXPECT_LE(end, lines[r + 1] + 2) << "bar at x " << x << " y " << y;
      ++barsChecked;
      y = end;
    }
  }
  EXPECT_GT(barsChecked, 20);
}

TEST_F(GanttPrint, FilteredWindowNamesItsFilterInTheHeader) {
  if (!haveTool("pdftotext")) GTEST_SKIP() << "poppler tools missing";
  TProjectForm& w = open();
  w.FilterCB->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(projectPrintTitles(w), (std::vector<std::string>{"Milestone", "Alpha"}));
  const QString pdf = print(w, "filtered.pdf");
  const QString text = pdfPageText(pdf, 1);
  EXPECT_TRUE(text.contains("Project: Alpha")) << text.toStdString();
  EXPECT_TRUE(text.contains("[Filter : Milestone]")) << text.toStdString();
}

TEST_F(GanttPrint, StretchFillsTheLastPartToTheRightMargin) {
  for (bool stretch : {false, true}) {
    inBlock([&] { page->setStretchGanttToPage(stretch); });
    TProjectForm& w = open();
    std::vector<GanttPrintedPart> parts;
    print(w, stretch ? "stretched.pdf" : "unstretched.pdf", &parts);
    ASSERT_GE(parts.size(), 2u);
    // The last part of the first row block.
    std::size_t last = 0;
    while (last + 1 < parts.size() && parts[last + 1].firstLine == parts[0].firstLine) ++last;
    const int marginRight = parts[last].body.right() + 1;
    if (stretch)
      EXPECT_EQ(parts[last].frame.right(), marginRight);
    else
      EXPECT_LT(parts[last].frame.right(), marginRight);
  }
}

TEST_F(GanttPrint, TreeTwoPagesWideHasTheChartBesideItsSecondSlice) {
  TProjectForm& w = open(0);
  std::vector<GanttPrintedPart> parts;
  print(w, "wide_tree.pdf", &parts);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts[0].page, 2) << "no chart beside the first slice";
  EXPECT_GT(parts[0].frame.left(), parts[0].body.left());
  EXPECT_EQ(parts[0].firstLine, 0);
  expectContinuousParts(parts);
}

// A body narrower than one time unit still ends: each part at the left
// edge takes one unit, clipped.
TEST(GanttChartParts, NarrowBodyTakesOneUnitPerPartAndEnds) {
  TimeScale scale;
  scale.fMinorUnit = {40, tskDay, 1};
  scale.fMinutesPerPixel = 24.0 * 60 / 40;
  const GDateTime start(2025, 1, 6), end = start + GTimeDuration::days(10);
  GDateTime origin = start;
  int parts = 0;
  for (bool more = true; more && parts < 100; ++parts) {
    const GanttChartPart part = nextChartPart(scale, origin, end, 15, false, true);
    EXPECT_EQ(part.width, 40);
    EXPECT_EQ(part.nextOrigin, origin + GTimeDuration::days(1));
    origin = part.nextOrigin;
    more = part.continues;
  }
  EXPECT_EQ(parts, 10);
  // Beside a table nothing fits: no part there, the chart starts on the next page.
  const GanttChartPart beside = nextChartPart(scale, start, end, 15, false, false);
  EXPECT_EQ(beside.width, 0);
  EXPECT_TRUE(beside.continues);
  EXPECT_EQ(beside.nextOrigin, start);
}

TEST(GanttChartParts, PartsTakeWholeUnitsAndTheRestFits) {
  TimeScale scale;
  scale.fMinorUnit = {40, tskDay, 1};
  scale.fMinutesPerPixel = 24.0 * 60 / 40;
  const GDateTime start(2025, 1, 6), end = start + GTimeDuration::days(10);
  const GanttChartPart first = nextChartPart(scale, start, end, 250, false, false);
  EXPECT_EQ(first.width, 240);
  EXPECT_EQ(first.nextOrigin, start + GTimeDuration::days(6));
  EXPECT_TRUE(first.continues);
  const GanttChartPart rest = nextChartPart(scale, first.nextOrigin, end, 250, false, true);
  EXPECT_EQ(rest.width, 160);
  EXPECT_FALSE(rest.continues);
  EXPECT_EQ(nextChartPart(scale, first.nextOrigin, end, 250, true, true).width, 250);
}

// A task's icon is one picture in the PDF however many rows show it.
TEST_F(GanttPrint, EachIconIsCarriedOncePerDocument) {
  if (!haveTool("pdfimages")) GTEST_SKIP() << "poppler tools missing";
  const QString pdf = print(open(), "icons.pdf");
  int shown = 0;
  std::set<QString> pictures;
  // Lines of "page num type width height color comp bpc enc interp object ID ...".
  for (const QString& line : run("pdfimages", {"-list", pdf}).split('\n')) {
    const QStringList f = line.simplified().split(' ');
    if (f.size() < 12 || f[2] != "image") continue;
    ++shown;
    pictures.insert(f[10]);
  }
  EXPECT_GT(shown, kSummaries * (kChildren + 1)) << "an icon on every task row";
  // The project, an open summary, a task and a milestone: a handful.
  EXPECT_LE(pictures.size(), 6u) << shown << " icons shown";
}

// A task given to seven people and the captions of narrow columns print
// whole: the seven names end before the next column's caption, and
// "Estimated Effort" before "EDC" (once the names were cut after the third
// and the caption after "Estimate").
TEST_F(GanttPrint, NamesAndCaptionsPrintWholeInTheirColumns) {
  if (!haveTool("pdftotext") || !haveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  const std::vector<QString> names = {"ivan", "lena", "sara", "tomas", "ursula", "victor", "walter"};
  inBlock([&] {
    for (const QString& name : names)
      summaries[0]->createAssignment(account(name.toStdString().c_str()), TaskAssignment::atWhenStarts, me);
  });
  const QString pdf = print(open(0), "plan_names.pdf");
  keep(pdf, "gantt_print_names_and_captions.pdf");
  const int pages = pdfPageCount(pdf);
  ASSERT_GT(pages, 0);
  // The word of that text on the page, if any.
  const auto find = [](const std::vector<PdfWord>& words, const QString& text) -> const PdfWord* {
    for (const PdfWord& w : words)
      if (w.text == text) return &w;
    return nullptr;
  };
  int checkedNames = 0, checkedCaption = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::vector<PdfWord> words = pdfWords(pdf, p);
    if (const PdfWord* managers = find(words, "Managers"); managers && find(words, "ivan,")) {
      pdfPageImage(pdf, p, 100, dir2.filePath("names_page"));
      keep(dir2.filePath("names_page.png"), "gantt_print_names_page.png");
      for (const QString& name : names) {
        const PdfWord* word = find(words, name) ? find(words, name) : find(words, name + ",");
        ASSERT_NE(word, nullptr) << name.toStdString();
        EXPECT_LT(word->right, managers->left) << name.toStdString();
        ++checkedNames;
      }
    }
    const PdfWord* estimated = find(words, "Estimated");
    const PdfWord* edc = find(words, "EDC");
    if (!estimated || !edc || checkedCaption > 0) continue;
    pdfPageImage(pdf, p, 100, dir2.filePath("captions_page"));
    keep(dir2.filePath("captions_page.png"), "gantt_print_captions_page.png");
    // The printed "ff" is one ligature letter.
    for (const PdfWord& w : words)
      if (w.text.normalized(QString::NormalizationForm_KC) == "Effort" && w.top == estimated->top &&
          w.left > estimated->left) {
        EXPECT_LT(w.right, edc->left);
        ++checkedCaption;
      }
  }
  EXPECT_EQ(checkedNames, int(names.size()));
  EXPECT_EQ(checkedCaption, 1);
}

}  // namespace gantt_print_tests

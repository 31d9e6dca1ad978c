// The project summary printout: the cells built for the picked projects,
// the printable's growth and page cutting at scale 1 on a fixed body, the
// value texts, the command's cancel path and the preview's offer, and the
// default layout of two projects printed to a PDF read back with poppler.
#include <QFontMetrics>
#include <QWidget>

#include "DbReport.h"
#include "PrintFonts.h"
#include "Support/PrintStore.h"
#include "ProjectSummaryCells.h"
#include "ProjectSummaryPrintable.h"
#include "ProjectSummaryPrintout.h"
#include "QRPreviewForm.h"
#include "SummaryDesignListLogic.h"
#include "Ui/Action.h"
#include "Ui/DateFormat.h"

namespace summary_print_tests {

using AppLogic::SummaryElementSource;
using AppLogic::SummaryProjectValues;
using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// The value's box starts at the item's own x and takes its whole width. Both pass through an
// unsigned type, so neither may be negative.
ProjectSumary cell(const char* text, int x, int y, int width, int height) {
  ProjectSumary c;
  c.x = x;
  c.y = y;
  c.valueX = std::uint32_t(x);
  c.valueWidth = std::uint32_t(width);
  c.height = height;
  c.value = PolyVar(text);
  return c;
}

// At scale 1 the first page ends at x 500 and y 300; the positions in the tests are chosen around
// these two edges.
const QRect kBody(0, 0, 500, 300);

// Drives the printable as the page loop does, without drawing; the number
// of pages.
int paginate(ProjectSummaryPrintable& p, QRect body = kBody) {
  // The limit of 1000 turns a printable that never finishes into a wrong page count instead of a
  // hanging test.
  int pages = 0;
  while (p.hasMorePages() && pages < 1000) {
    // A new row block starts only when the last one has no part left. Each turn then prints one
    // part, so a block reaching over two pages across counts as two pages.
    if (p.hasMoreRows() && !p.hasPendingPart()) p.startRowBlock(body);
    if (p.hasPendingPart()) p.continueRowBlock(body);
    ++pages;
  }
  return pages;
}

// Finds a row by its text, since growth and page cutting change its position. The first match
// wins, so the texts within a test must differ. The reference points into the printable and lives
// no longer than its rows.
const ProjectSumary& row(const ProjectSummaryPrintable& p, const char* text) {
  for (const ProjectSumary& r : p.rows())
    if (summaryValueText(r.value) == text) return r;
  // The failure is not fatal and a reference has to be returned, so an empty row that outlives the
  // call stands in.
  static ProjectSumary none;
  ADD_FAILURE() << "no row " << text;
  return none;
}

// The height a text needs when wrapped at this width, in the default font that cells built by
// cell() have. The rectangle's height of 1 does not limit the result.
int wrappedHeight(const char* text, int width) {
  return QFontMetrics(scaledFont(Ui::Font{}, 1.0))
      .boundingRect(QRect(0, 0, width, 1), Qt::TextWordWrap, QString::fromUtf8(text))
      .height();
}

class SummaryPrint : public PrintTest::PrintStore {};

TEST_F(SummaryPrint, AValueNeedingThreeLinesPushesOnlyTheItemsBelowIt) {
  const char* wide = "several words wrap here";
  const int h = wrappedHeight(wide, 60);
  // More than two line heights means at least three lines; with a font so narrow that the text
  // needed fewer, the test would not show its case.
  ASSERT_GT(h, 2 * QFontMetrics(scaledFont(Ui::Font{}, 1.0)).height());
  ProjectSummaryPrintable p(nullptr, {cell(wide, 10, 10, 60, 20), cell("beside", 100, 25, 80, 20),
                                      cell("below", 10, 40, 80, 20)});
  // Growth happens here already: the rows are checked without printing a page.
  p.setScale(1, 1);
  EXPECT_EQ(row(p, wide).height, h);
  // This item starts at 25, inside the first one's original span of 10 to 30, so it counts as
  // beside it and stays.
  EXPECT_EQ(row(p, "beside").y, 25);
  // The item moves by the growth plus 5: if h were 48, it would go from 40 to 40 + 28 + 5 = 73.
  EXPECT_EQ(row(p, "below").y, 40 + (h - 20) + 5);
  EXPECT_EQ(row(p, "beside").singleLine, 1);
}

TEST_F(SummaryPrint, TheLastItemGrowsToo) {
  const char* wide = "several words wrap here";
  // Nothing follows the growing item here, so its growth cannot depend on there being a next item
  // to push.
  ProjectSummaryPrintable p(nullptr, {cell("first", 10, 10, 80, 20), cell(wide, 10, 40, 60, 20)});
  p.setScale(1, 1);
  EXPECT_EQ(row(p, wide).height, wrappedHeight(wide, 60));
}

TEST_F(SummaryPrint, AnItemCrossingThePageBottomStartsTheNextRowBlockWithTheLaterOnes) {
  ProjectSummaryPrintable p(nullptr, {cell("top", 10, 10, 80, 20), cell("crossing", 10, 290, 80, 20),
                                      cell("later", 10, 400, 80, 20)});
  p.setScale(1, 1);
  EXPECT_EQ(paginate(p), 2);
  EXPECT_EQ(row(p, "top").rowPage, 1);
  // The item would span 290 to 310 across the edge at 300, so it moves to 5 below the edge, a
  // shift of 15.
  EXPECT_EQ(row(p, "crossing").y, 305);
  // The later item takes the same shift, 400 + 15, which keeps the distance between the two.
  EXPECT_EQ(row(p, "later").y, 415);
  EXPECT_EQ(row(p, "crossing").rowPage, 2);
  EXPECT_EQ(row(p, "later").rowPage, 2);
}

TEST_F(SummaryPrint, AnItemCrossingTheRightEdgePrintsOnTheNextPageAcross) {
  ProjectSummaryPrintable p(nullptr, {cell("left", 10, 10, 80, 20), cell("crossing", 450, 10, 100, 20),
                                      cell("farther", 600, 10, 80, 20)});
  p.setScale(1, 1);
  EXPECT_EQ(paginate(p), 2);
  EXPECT_EQ(row(p, "left").columnPage, 1);
  // It would span 450 to 550 across the edge at 500, so it starts one pixel past the edge.
  EXPECT_EQ(row(p, "crossing").x, 501);
  EXPECT_EQ(row(p, "crossing").columnPage, 2);
  EXPECT_EQ(row(p, "farther").columnPage, 2);
  // The move must not change the order from left to right.
  EXPECT_LT(row(p, "crossing").x, row(p, "farther").x);
}

TEST_F(SummaryPrint, ItemsTallerOrWiderThanAPageEnd) {
  ProjectSummaryPrintable atTop(nullptr, {cell("tall", 10, 0, 80, 1000)});
  atTop.setScale(1, 1);
  // An item of 1000 on a page of 300 crosses the bottom wherever it starts. It must be printed
  // once and not be pushed on for ever.
  EXPECT_EQ(paginate(atTop), 1);
  EXPECT_EQ(atTop.rows()[0].rowPage, 1);

  ProjectSummaryPrintable lower(nullptr, {cell("short", 10, 0, 80, 20), cell("tall", 10, 100, 80, 1000)});
  lower.setScale(1, 1);
  // Starting at 100, the tall item moves to a page of its own once and is not moved again, so
  // there are two pages.
  EXPECT_EQ(paginate(lower), 2);
  EXPECT_EQ(row(lower, "tall").rowPage, 2);

  // A row exactly a page wide stays where it starts, clipped.
  ProjectSummaryPrintable wide(nullptr, {cell("wide", 450, 10, 500, 20)});
  wide.setScale(1, 1);
  EXPECT_EQ(paginate(wide), 1);
  EXPECT_EQ(wide.rows()[0].x, 450);
}

TEST_F(SummaryPrint, EmptyListsPrintNothingAndALoneItemAtTheOriginPrints) {
  ProjectSummaryPrintable empty(nullptr, {});
  empty.setScale(1, 1);
  EXPECT_FALSE(empty.hasMorePages());

  ProjectSummaryPrintable lone(nullptr, {cell("lone", 0, 0, 80, 20)});
  lone.setScale(1, 1);
  EXPECT_EQ(paginate(lone), 1);
  // Position 0 is a valid place: the item still gets page 1 in both directions.
  EXPECT_EQ(lone.rows()[0].rowPage, 1);
  EXPECT_EQ(lone.rows()[0].columnPage, 1);
}

TEST_F(SummaryPrint, ValueTexts) {
  // The expected decimal point and day order are English, so the test sets them instead of taking
  // the machine's.
  Ui::ScopedLocaleFacts english(Ui::LocaleFacts::english());
  // One day and two hours, the latter in milliseconds: 24 + 2 = 26 hours.
  EXPECT_EQ(summaryValueText(PolyVar(GTimeDuration::fromParts(1, 2 * 3600000))), "26.00 h");
  EXPECT_EQ(summaryValueText(PolyVar(GDateTime(2024, 3, 5))), "05/03/2024");
  EXPECT_EQ(summaryValueText(PolyVar("text")), "text");
  // The blank at the end belongs to the text, and the test holds it in place.
  EXPECT_EQ(AppLogic::summaryDurationText(GTimeDuration::fromParts(0, 7 * 3600000 + 30 * 60000)), "7 hour 30 minute ");
  EXPECT_EQ(AppLogic::summaryDurationText(GTimeDuration::hours(8)), "8 hour 0 minute ");
  // Hours are not gathered into days: 40 stays 40.
  EXPECT_EQ(AppLogic::summaryDurationText(GTimeDuration::hours(40)), "40 hour 0 minute ");
}

TEST_F(SummaryPrint, ProjectsStandOneBelowTheOther) {
  SummaryElementSource e;
  e.top = 10;
  e.left = 5;
  e.width = 70;
  e.height = 20;
  e.text = "Owner";
  SummaryElementSource name;
  name.kind = SummaryElementSource::Kind::Standard;
  name.detailKind = 0;
  // One element for two projects gives two cells, in the order of the projects.
  const auto cells = AppLogic::buildSummaryCells({e}, {SummaryProjectValues{"A"}, SummaryProjectValues{"B"}});
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].y, 10);
  // The second project's copy stands 62 lower, clear of the first, which ends at 30. Only y
  // changes; the checks below hold x and width to the element's own.
  EXPECT_EQ(cells[1].y, 72);
  EXPECT_EQ(cells[1].x, 5);
  EXPECT_EQ(cells[1].valueX, 5u);
  EXPECT_EQ(cells[1].valueWidth, 70u);
  EXPECT_EQ(summaryValueText(cells[1].value), "Owner");

  SummaryProjectValues alpha{"Alpha"};
  alpha.workingDay = GTimeDuration::hours(8);
  // Only the detail kind differs: 0 gives the project's name and 3 its working day.
  SummaryElementSource day = name;
  day.detailKind = 3;
  const auto values = AppLogic::buildSummaryCells({name, day}, {alpha});
  EXPECT_EQ(summaryValueText(values[0].value), "Alpha");
  EXPECT_EQ(summaryValueText(values[1].value), "8 hour 0 minute ");
}

TEST_F(SummaryPrint, ACancelledPickerShowsNothingAndExportIsNotOffered) {
  SummaryReportDesign* design = nullptr;
  inBlock([&] {
    auto* list = SummaryReportDesignList::create(storage.get());
    design = SummaryDesigns::createDesign(*list, nullptr, "Summary Design");
  });
  int picks = 0;
  // The picker counts its call and returns false, which is how it reports a cancel.
  EXPECT_FALSE(runProjectSummary(*design, [&](std::vector<Project*>&) { return ++picks, false; }, nullptr));
  EXPECT_EQ(picks, 1);
  // Both counts are checked before this test builds a form and a preview of its own, which would
  // raise them.
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);

  TGanttPrintForm form(*page, [](PageDecorSource& d) {
    return std::make_unique<ProjectSummaryReporter>(d, std::vector<ProjectSumary>{cell("one", 10, 10, 80, 20)});
  });
  TQRPreviewForm preview;
  // The printer list is set before the preview opens, so the result does not depend on the
  // printers of the machine.
  preview.printServices.printers = &printers;
  preview.preview(form, nullptr);
  // Brings the actions up to date at once, as the test reads their state without waiting for
  // events.
  Ui::updateActions(&preview);
  EXPECT_EQ(preview.pages().size(), 1u);
  EXPECT_TRUE(preview.PrintAction->isEnabled());
  EXPECT_FALSE(preview.ExportAction->isEnabled());
}

TEST_F(SummaryPrint, TheDefaultLayoutOfTwoProjectsPrints) {
  if (!PrintTest::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  Ui::ScopedLocaleFacts english(Ui::LocaleFacts::english());
  SummaryReportDesign* design = nullptr;
  inBlock([&] {
    auto* list = SummaryReportDesignList::create(storage.get());
    design = SummaryDesigns::createDesign(*list, nullptr, "Summary Design");
  });
  std::vector<SummaryProjectValues> projects(2);
  projects[0].name = "Alpha";
  projects[0].start = GDateTime(2024, 3, 4);
  projects[0].finish = GDateTime(2024, 6, 28);
  projects[0].workingDay = GTimeDuration::hours(8);
  projects[0].workingWeek = GTimeDuration::hours(40);
  // The second project differs in name and working day only, so its dates and its week of 40 hours
  // repeat the first one's.
  projects[1] = projects[0];
  projects[1].name = "Beta";
  projects[1].workingDay = GTimeDuration::fromParts(0, 7 * 3600000 + 30 * 60000);
  PrintTest::FixedDecor decor;
  auto cells = AppLogic::buildSummaryCells(AppLogic::summaryElementsOf(*design), projects);
  // The cells are captured by reference and have to outlive the form.
  TGanttPrintForm form(decor, [&](PageDecorSource& d) { return std::make_unique<ProjectSummaryReporter>(d, cells); });
  const QString pdf = path("default_summary.pdf");
  form.printToPdf(pdf);
  keep(pdf, "default_summary.pdf");
  // The text comes back with each run of blanks made one, so captions and values can be searched
  // for as plain phrases.
  const QString text = PrintTest::pdfPageText(pdf, 1);
  // The two long captions wrap in their 120 pixels.
  for (const char* caption : {"Project Name", "Start Time", "End Time", "Working Day", "Working Week"})
    EXPECT_EQ(text.count(caption), 2) << caption << "\n" << text.toStdString();
  // Two captions hold this word and both stand in each project: 2 * 2 = 4.
  EXPECT_EQ(text.count("Duration"), 4) << text.toStdString();
  for (const char* value : {"Alpha", "Beta", "04/03/2024", "28/06/2024", "8 hour 0 minute", "7 hour 30 minute",
                            "40 hour 0 minute"})
    EXPECT_TRUE(text.contains(value)) << value << "\n" << text.toStdString();
  // The projects appear down the page in the order they were passed.
  EXPECT_LT(text.indexOf("Alpha"), text.indexOf("Beta"));
}

}  // namespace summary_print_tests

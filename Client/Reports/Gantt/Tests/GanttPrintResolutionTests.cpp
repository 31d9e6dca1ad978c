// The chart's lines keep the weight of the table's rules at every
// resolution: a Gantt page is printed to a PDF, read back at 150, 300 and
// 600 dots per inch and shown as the preview shows it at 100 %, and each
// line's width is measured in pixels from the ink across it.
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

#include "DbStateModel.h"
#include "GanttPrintFixture.h"
#include "PageStoreReportPrinter.h"
#include "QRPreview.h"

namespace gantt_print_resolution_tests {

using namespace GanttPrintTest;

GDateTime fixedNow() { return GDateTime(2025, 1, 15) + GTimeDuration::hours(12); }

// A line across a strip of the page: the strip's mean darkness (0 white,
// 1 black) along the line's normal.
struct Profile {
  std::vector<double> dark;
  double at(int i) const { return i >= 0 && i < static_cast<int>(dark.size()) ? dark[static_cast<std::size_t>(i)] : 0; }
};

// A page image with a scale from the printer's pixels (600 dpi) to its own.
struct PageImage {
  QImage image;
  double scale = 1;
  int dpi = 0;

  double darkness(int x, int y) const { return 1.0 - qGray(image.pixel(x, y)) / 255.0; }
  int px(double device) const { return static_cast<int>(std::lround(device * scale)); }
  // Across the rows y0..y1 (device pixels), averaged over the columns x0..x1.
  Profile down(int x0, int x1, int y0, int y1) const {
    Profile p;
    for (int y = px(y0); y <= px(y1) && y < image.height(); ++y) {
      double sum = 0;
      for (int x = px(x0); x <= px(x1); ++x) sum += darkness(x, y);
      p.dark.push_back(sum / (px(x1) - px(x0) + 1));
    }
    return p;
  }
  // Across the columns x0..x1, averaged over the rows y0..y1.
  Profile across(int x0, int x1, int y0, int y1) const {
    Profile p;
    for (int x = px(x0); x <= px(x1) && x < image.width(); ++x) {
      double sum = 0;
      for (int y = px(y0); y <= px(y1); ++y) sum += darkness(x, y);
      p.dark.push_back(sum / (px(y1) - px(y0) + 1));
    }
    return p;
  }
};

// One line of a profile: where it is darkest, its darkness over the
// background beside it and its ink (summed darkness over the background).
struct Line {
  int centre = -1;
  double peak = 0;
  double ink = 0;
};

// The darkest place within `reach` of `near`, measured over a window that
// takes a line of the widest expected width, the background read beside it.
Line lineNear(const Profile& p, int near, int reach, int halfWindow) {
  Line line;
  double best = -1;
  for (int i = near - reach; i <= near + reach; ++i)
    if (p.at(i) > best) best = p.at(i), line.centre = i;
  const int a = line.centre - halfWindow, b = line.centre + halfWindow;
  const double background = (p.at(a - 1) + p.at(a - 2) + p.at(b + 1) + p.at(b + 2)) / 4;
  for (int i = a; i <= b; ++i) {
    line.ink += std::max(0.0, p.at(i) - background);
    line.peak = std::max(line.peak, p.at(i) - background);
  }
  return line;
}

// Every line of a profile over a white background: the runs at least
// `threshold` dark, each with its faint edges.
std::vector<Line> linesOf(const Profile& p, double threshold) {
  std::vector<Line> lines;
  const int n = static_cast<int>(p.dark.size());
  for (int i = 0; i < n; ++i) {
    if (p.at(i) < threshold) continue;
    int a = i;
    while (a > 0 && p.at(a - 1) > 0.02) --a;
    Line line;
    for (i = a; i < n && p.at(i) > 0.02; ++i) {
      line.ink += p.at(i);
      if (p.at(i) > line.peak) line.peak = p.at(i), line.centre = i;
    }
    lines.push_back(line);
  }
  return lines;
}

class gantt_print_resolution : public GanttPrintFixture {
protected:
  void SetUp() override {
    GanttPrintFixture::SetUp();
    Vexil::DateTime::setNowSource(&fixedNow);
    // Step 1.1 done in its first day: its planned bar is an outline.
    inBlock([&] {
      auto* step = static_cast<TaskTreeNode*>(summaries[0]->subNode(0));
      const GDateTime start = GDateTime(2025, 1, 6) + GTimeDuration::hours(8);
      step->getExtra()->setUpgradedState(alpha->taskStateModel()->findStateInGroup(3), start,
                                         start + GTimeDuration::days(1));
    });
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    GanttPrintFixture::TearDown();
  }

  // Page 1 of the PDF at `dpi`, in grey.
  PageImage fromPdf(const QString& pdf, int dpi) {
    const QString base = dir2.filePath(QString("page_%1").arg(dpi));
    run("pdftoppm", {"-gray", "-png", "-r", QString::number(dpi), "-f", "1", "-l", "1", "-singlefile", pdf, base});
    // A whole page at 600 dpi is past the reader's usual bound.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(512);
    PageImage page{QImage(base + ".png").convertToFormat(QImage::Format_Grayscale8), dpi / double(kPdfDpi), dpi};
    QImageReader::setAllocationLimit(limit);
    keep(base + ".png", QString("gantt_print_resolution_%1.png").arg(dpi));
    return page;
  }
  // Page 1 as the preview shows it at 100 % on a 96 dpi screen.
  PageImage fromPreview(TProjectForm& w) {
    std::unique_ptr<TGanttPrintForm> form = makeProjectPrintForm(w, page);
    if (page->paper()) applyPaperProperties(*form, *page->paper());
    const std::vector<std::string> titles = projectPrintTitles(w);
    form->setTitles(&titles);
    dynamic_cast<GanttReporter&>(form->reporter()).fShowProgress = false;
    PageStoreReportPrinter store(form->page, kPdfDpi);
    form->renderAll(store);
    store.finish();
    QImage screen(store.pageSizePixels() * 96 / kPdfDpi, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    drawRecordedPage(painter, store.pages().front(), 96.0 / kPdfDpi);
    painter.end();
    const QString file = dir2.filePath("preview.png");
    screen.save(file);
    keep(file, "gantt_print_resolution_preview.png");
    return {screen.convertToFormat(QImage::Format_Grayscale8), 96.0 / kPdfDpi, 96};
  }
};

// Where the lines of page 1 are, in device pixels, found on one image and
// used on all.
struct Places {
  std::vector<int> rules;  // the table's row rules, top down
  int frameLeft = 0, frameRight = 0;
  GDateTime origin, end;
  int x(GDateTime d) const {
    return frameLeft + static_cast<int>(std::lround(double((d - origin).toMilliseconds()) * (frameRight - frameLeft) /
                                                    double((end - origin).toMilliseconds())));
  }
};

// The widths (pixels of this image) of the table's rules and of each chart line.
struct Widths {
  double rule = 0;                       // the table's row rules, the median
  std::vector<double> rulePeaks;         // each rule's darkest pixel
  std::map<std::string, Line> chart;     // raw measurements
};

Widths measure(const PageImage& page, Places& places, bool findPlaces) {
  Widths w;
  // The table's last column right of its text: only the row rules cross it.
  const Profile column = page.down(places.frameLeft - 150, places.frameLeft - 40, 0, page.image.height() / page.scale - 1);
  const std::vector<Line> rules = linesOf(column, 0.1);
  std::vector<double> inks;
  for (const Line& r : rules) {
    inks.push_back(r.ink);
    w.rulePeaks.push_back(r.peak);
  }
  if (findPlaces) {
    places.rules.clear();
    for (const Line& r : rules) places.rules.push_back(static_cast<int>(std::lround(r.centre / page.scale)));
  }
  std::sort(inks.begin(), inks.end());
  if (!inks.empty()) w.rule = inks[inks.size() / 2];
  const std::vector<int>& y = places.rules;
  if (y.size() < 6) return w;
  const int reach = 25, half = 20;  // device pixels: a little over the widest line
  const auto at = [&](double device) { return page.px(device); };
  const auto near = [&](const Profile& p, int device0, int device) {
    return lineNear(p, at(device) - at(device0), std::max(2, at(reach)), std::max(3, at(half)));
  };
  // Vertical lines of the body, in the last two rows (no bars there).
  const int x0 = places.frameLeft + 20, x1 = places.frameRight + 60;
  const Profile body = page.across(x0, x1, y[y.size() - 3] + 15, y.back() - 15);
  w.chart["month line"] = near(body, x0, places.x(GDateTime(2025, 2, 1)));
  w.chart["today line"] = near(body, x0, places.x(fixedNow()));
  w.chart["chart frame"] = near(body, x0, places.frameRight);
  // The header's separators: a month's in its upper half, a week's in its lower.
  const int middle = (y[0] + y[1]) / 2;
  const Profile upper = page.across(x0, x1, y[0] + 15, middle - 15);
  w.chart["month separator"] = near(upper, x0, places.x(GDateTime(2025, 2, 1)));
  const Profile lower = page.across(x0, x1, middle + 15, y[1] - 15);
  w.chart["week separator"] = near(lower, x0, places.x(GDateTime(2025, 1, 5)));
  // The top of Step 1.1's planned outline (header, Alpha, Phase 1, Step 1.1).
  const int bx = places.x(GDateTime(2025, 1, 8) + GTimeDuration::hours(12));
  const Profile bar = page.down(bx - 20, bx + 20, y[3] + 10, (y[3] + y[4]) / 2);
  w.chart["bar outline"] = near(bar, y[3] + 10, y[3] + (y[4] - y[3]) / 6);
  return w;
}

TEST_F(gantt_print_resolution, ChartLinesWeighAsTheTableRulesAtEveryResolution) {
  if (!haveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  TProjectForm& w = open();
  std::vector<GanttPrintedPart> parts;
  const QString pdf = print(w, "gantt_print_resolution.pdf", &parts);
  keep(pdf, "gantt_print_resolution.pdf");
  ASSERT_FALSE(parts.empty());
  Places places;
  places.frameLeft = parts[0].frame.left();
  places.frameRight = parts[0].frame.right();
  places.origin = parts[0].origin;
  places.end = parts[0].end;

  // 600 dpi first: it finds the rows and each line's full tone.
  const PageImage fine = fromPdf(pdf, 600);
  ASSERT_FALSE(fine.image.isNull());
  const Widths at600 = measure(fine, places, true);
  ASSERT_GE(places.rules.size(), 20u);
  std::map<std::string, double> tone;
  for (const auto& [name, line] : at600.chart) tone[name] = line.peak;
  const double ruleTone = *std::max_element(at600.rulePeaks.begin(), at600.rulePeaks.end());

  // The PDF read back finer and coarser, and the preview at 100 %.
  struct Shown {
    const char* what;
    int dpi;
  };
  for (const Shown shown : {Shown{"PDF", 600}, Shown{"PDF", 300}, Shown{"PDF", 150}, Shown{"preview", 96}}) {
    const bool preview = std::string(shown.what) == "preview";
    const Widths m = shown.dpi == 600 ? at600 : measure(preview ? fromPreview(w) : fromPdf(pdf, shown.dpi), places, false);
    const std::string where = std::string(shown.what) + " at " + std::to_string(shown.dpi) + " dpi";
    const double rule = m.rule / ruleTone;
    // One screen pixel at the page's scale: 6 printer pixels at 600 dpi.
    EXPECT_NEAR(rule, std::max(1.0, 6.0 * shown.dpi / kPdfDpi), 0.75) << where;
    // Every rule as dark as the others, none a grey one pixel blurred over two.
    for (std::size_t i = 0; i < m.rulePeaks.size(); ++i)
      EXPECT_GT(m.rulePeaks[i], 0.8 * ruleTone) << "rule " << i << ", " << where;
    // A line is as wide as a rule, give or take the pixel a viewer rounds to.
    for (const auto& [name, line] : m.chart) {
      if (tone[name] < 0.1) {
        ADD_FAILURE() << name << " not found";
        continue;
      }
      EXPECT_NEAR(line.ink / tone[name], rule, std::max(1.01, rule / 4)) << name << ", " << where;
    }
  }
}

}  // namespace gantt_print_resolution_tests

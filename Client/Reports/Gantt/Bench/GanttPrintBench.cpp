// Printing a generated 10,000-task project's Gantt pages to a PDF file from
// a project window, every row expanded, the chart in months: the time of a
// printout (the mean of three), its pages and the process's peak memory
// afterwards; beside it the painting floor (the same pages drawn straight,
// see PaintFloor.h) and our best time and our bytes over the floor's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "CalendarGraph.h"
#include "GanttPrintForm.h"
#include "GanttReporter.h"
#include "GeneratedProject.h"
#include "PageStoreReportPrinter.h"
#include "PaintFloor.h"
#include "ProjectFormNonMdi.h"
#include "ProjectWindowController.h"
#include "ProjectWindowOpen.h"
#include "QRPreview.h"
#include "Stopwatch.h"
#include "TreeGrid.h"

TASK_TEST_REGISTER_CLASSES()

namespace {

using BenchProject::GeneratedProject;

// Page numbers in the footer; counts the pages printed.
class CountingDecor final : public PageDecorSource {
public:
  PrintStrValue header(int page) override {
    if (page > pages) pages = page;
    return {};
  }
  PrintStrValue footer(int page) override {
    PrintStrValue v;
    v.text = "Page " + std::to_string(page) + "\r\n";
    v.alignment = 2;
    v.font.height = -11;
    return v;
  }
  int pages = 0;
};

// Our printout and the floor are each timed this many times; the ratios
// take the best of each.
constexpr int kRuns = 3;

// The generated project's window, every row expanded, the chart in months
// under quarters: the three years of the plan on a few pages across.
std::unique_ptr<TProjectForm> openGeneratedWindow() {
  Project* project = GeneratedProject::instance().generated;
  Views::projectWindowHost().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
  Views::projectWindowHost().addNodeRights = [](TaskTreeNode*) {};
  auto window = std::make_unique<TProjectFormNonMdi>(nullptr, project);
  window->resize(1200, 800);
  window->show();
  QApplication::processEvents();
  window->controller().grid().expandAll();
  constexpr int kZoom = 2;
  if (CalendarGraph* chart = window->controller().chart()) chart->setZoom(kZoom, false);
  QApplication::processEvents();
  return window;
}

// The window's print form, as the program makes it, without the progress window.
std::unique_ptr<TGanttPrintForm> makeForm(TProjectForm& window, PageDecorSource& decor) {
  return std::make_unique<TGanttPrintForm>(decor, [&window](PageDecorSource& d) {
    auto reporter = std::make_unique<GanttReporter>(d, window, [] { return false; });
    reporter->fShowProgress = false;
    return reporter;
  });
}

void BM_PrintGanttToPdf(benchmark::State& st) {
  std::unique_ptr<TProjectForm> window = openGeneratedWindow();
  QTemporaryDir dir;
  const QString ours = dir.filePath("gantt.pdf");
  int pages = 0;
  // The best of the runs: other work on the machine only ever adds time.
  double seconds = 1e300, cpuSeconds = 1e300;
  for (auto _ : st) {
    const PrintBench::Stopwatch watch;
    CountingDecor decor;
    makeForm(*window, decor)->printToPdf(ours);
    seconds = std::min(seconds, watch.wallSeconds());
    cpuSeconds = std::min(cpuSeconds, watch.cpuSeconds());
    pages = decor.pages;
  }
  if (const char* keep = std::getenv("TOLM_GANTT_BENCH_PDF")) QFile::copy(ours, keep);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  st.counters["rows"] = window->controller().grid().dataRowCount();
  st.counters["pages"] = pages;
  st.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;

  // The floor: the same pages recorded once, then drawn straight.
  PrintBench::PageRecording recording;
  {
    CountingDecor decor;
    auto form = makeForm(*window, decor);
    PrintBench::RecordingPrinter recorder(recording, form->page, kPdfDpi);
    form->printJob(recorder, 1);
    const QString floorPath = dir.filePath("floor.pdf");
    PrintBench::PageRecording::Drawn floor = recording.drawOnto(floorPath, form->page, kPdfDpi);
    for (int run = 1; run < kRuns; ++run) {
      const PrintBench::PageRecording::Drawn again = recording.drawOnto(floorPath, form->page, kPdfDpi);
      floor.seconds = std::min(floor.seconds, again.seconds);
      floor.cpuSeconds = std::min(floor.cpuSeconds, again.cpuSeconds);
    }
    if (const char* keep = std::getenv("TOLM_GANTT_BENCH_FLOOR_PDF")) QFile::copy(floorPath, keep);
    const std::uintmax_t bytes = std::filesystem::file_size(ours.toStdString());
    const int ourPages = PrintBench::pdfPageCount(ours.toStdString());
    const int floorPages = PrintBench::pdfPageCount(floorPath.toStdString());
    if (ourPages != pages || floorPages != ourPages || recording.pages() != ourPages)
      st.SkipWithError("the floor's pages are not ours");
    if (recording.transformed() != 0) st.SkipWithError("the floor does not repeat a turned or scaled drawing");
    st.counters["pdf_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    st.counters["best_ms"] = seconds * 1000.0;
    st.counters["floor_ms"] = floor.seconds * 1000.0;
    st.counters["floor_MiB"] = static_cast<double>(floor.bytes) / (1024.0 * 1024.0);
    st.counters["floor_ops"] = static_cast<double>(recording.operations());
    st.counters["ratio_paint"] = seconds / floor.seconds;
    st.counters["ratio_paint_cpu"] = cpuSeconds / floor.cpuSeconds;
    st.counters["ratio_size"] = static_cast<double>(bytes) / static_cast<double>(floor.bytes);
  }
  window.reset();
  Views::projectWindowHost() = {};
}
BENCHMARK(BM_PrintGanttToPdf)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// The preview of the same printout: its pages laid out and recorded at the
// PDF's resolution, then each page shown once at 100 % on a 96 dpi screen
// (paging through the whole preview).
void BM_PreviewGanttPages(benchmark::State& st) {
  std::unique_ptr<TProjectForm> window = openGeneratedWindow();
  int pages = 0;
  for (auto _ : st) {
    CountingDecor decor;
    auto form = makeForm(*window, decor);
    PageStoreReportPrinter store(form->page, kPdfDpi);
    form->renderAll(store);
    store.finish();
    const QSize sheet = store.pageSizePixels() * 96 / kPdfDpi;
    QImage screen(sheet, QImage::Format_RGB32);
    for (const QPicture& page : store.pages()) {
      screen.fill(Qt::white);
      QPainter painter(&screen);
      drawRecordedPage(painter, page, 96.0 / kPdfDpi);
    }
    pages = static_cast<int>(store.pages().size());
  }
  st.counters["pages"] = pages;
  window.reset();
  Views::projectWindowHost() = {};
}
BENCHMARK(BM_PreviewGanttPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Printing a generated 10,000-task project's Gantt pages to a PDF file from
// a project window, every row expanded, the chart in months: the time of one
// printout, its pages and the process's peak memory afterwards.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>

#include "CalendarGraph.h"
#include "GanttPrintForm.h"
#include "GanttReporter.h"
#include "GeneratedProject.h"
#include "ProjectFormNonMdi.h"
#include "ProjectWindowController.h"
#include "ProjectWindowOpen.h"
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

void BM_PrintGanttToPdf(benchmark::State& st) {
  Project* project = GeneratedProject::instance().generated;
  Views::projectWindowHost().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
  Views::projectWindowHost().addNodeRights = [](TaskTreeNode*) {};
  auto window = std::make_unique<TProjectFormNonMdi>(nullptr, project);
  window->resize(1200, 800);
  window->show();
  QApplication::processEvents();
  window->controller().grid().expandAll();
  // Months under quarters: the three years of the plan on a few pages across.
  constexpr int kZoom = 2;
  if (CalendarGraph* chart = window->controller().chart()) chart->setZoom(kZoom, false);
  QApplication::processEvents();
  QTemporaryDir dir;
  int pages = 0;
  for (auto _ : st) {
    CountingDecor decor;
    TGanttPrintForm form(decor, [&window](PageDecorSource& d) {
      auto reporter = std::make_unique<GanttReporter>(d, *window, [] { return false; });
      reporter->fShowProgress = false;
      return reporter;
    });
    form.printToPdf(dir.filePath("gantt.pdf"));
    pages = decor.pages;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  st.counters["rows"] = window->controller().grid().dataRowCount();
  st.counters["pages"] = pages;
  st.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  window.reset();
  Views::projectWindowHost() = {};
}
BENCHMARK(BM_PrintGanttToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

/*
 * Drives one printout from settings to finished job. The rendering methods hand the page range to
 * the reporter, which draws on whatever ReportPrinter it is given: a device, a PDF or a page
 * store. The job methods wrap that drawing so that a job ends in exactly one of finish or abort,
 * and recorded pages are played back through the same path.
 */
#include "GanttPrintForm.h"

#include <algorithm>

#include "PageStoreReportPrinter.h"
#include "QRPreview.h"
#include "_exceptions.h"

namespace {
int gLiveForms = 0;

// Runs the drawing of a job and ends it: a failure on the way cancels the
// job (a PDF begun is removed) and passes on.
template <class Draw>
void runJob(ReportPrinter& printer, const Draw& draw) {
  try {
    draw();
  } catch (...) {
    printer.abort();
    throw;
  }
  // A finish that reports failure is handled outside the try block, so abort is not called a
  // second time by the catch above.
  if (!printer.finish()) {
    printer.abort();
    throw Vexil::Exceptions::UserException("The printout could not be finished");
  }
}

}  // namespace

// The order of the members matters: fOwnDecor is declared before fReporter, so it exists when the
// reporter is made over it and is destroyed after it.
TGanttPrintForm::TGanttPrintForm(const DBPageProperties& pageProperties, TableReporterDataProvider& provider)
    : fOwnDecor(std::make_unique<PagePropertiesDecor>(pageProperties)),
      fReporter(std::make_unique<TableReporter>(*fOwnDecor, provider, &exportProvider)) {
  ++gLiveForms;
}

TGanttPrintForm::TGanttPrintForm(PageDecorSource& decor, TableReporterDataProvider& provider)
    : fReporter(std::make_unique<TableReporter>(decor, provider, &exportProvider)) {
  ++gLiveForms;
}

TGanttPrintForm::TGanttPrintForm(PageDecorSource& decor, const ReporterMaker& makeReporter)
    : fReporter(makeReporter(decor)) {
  ++gLiveForms;
}

TGanttPrintForm::TGanttPrintForm(const DBPageProperties& pageProperties, const ReporterMaker& makeReporter)
    : fOwnDecor(std::make_unique<PagePropertiesDecor>(pageProperties)), fReporter(makeReporter(*fOwnDecor)) {
  ++gLiveForms;
}

TGanttPrintForm::~TGanttPrintForm() { --gLiveForms; }

int TGanttPrintForm::liveCount() { return gLiveForms; }

// Titles reach only a decor the form made itself; a caller's own decor source is left untouched.
void TGanttPrintForm::setTitles(const std::vector<std::string>* titles) {
  fTitles = titles;
  if (fOwnDecor) fOwnDecor->setTitles(titles);
}

void TGanttPrintForm::QuickRepBeforePrint() {
  // Our printers never skip pages themselves, so the first page stays set
  // and every rendering (each copy) keeps the same range.
  fSkipCount = printerSettings.firstPage;
}

void TGanttPrintForm::render(ReportPrinter& printer) {
  QuickRepBeforePrint();
  fReporter->print(printer, fSkipCount, printerSettings.lastPage);
}

void TGanttPrintForm::renderAll(ReportPrinter& printer) { fReporter->print(printer, 0, 0); }

void TGanttPrintForm::printJob(ReportPrinter& printer, int renderings) {
  runJob(printer, [&] {
    for (int k = 0; k < renderings; ++k) {
      // Each copy starts on a sheet of its own.
      if (k > 0) printer.newPage();
      render(printer);
    }
  });
}

void TGanttPrintForm::printJobPageCopies(ReportPrinter& printer, int copies) {
  // Recording happens before runJob takes over, so a failure here must cancel the real printer's
  // job itself. The store uses the printer's own resolution, which makes the playback scale 1.
  PageStoreReportPrinter pages(printer.page(), printer.dpiX());
  try {
    render(pages);
    pages.finish();
  } catch (...) {
    printer.abort();
    throw;
  }
  printRecorded(printer, pages.pages(), printer.dpiX(), 1, static_cast<int>(pages.pages().size()), 1, copies);
}

void TGanttPrintForm::printRecorded(ReportPrinter& printer, const std::vector<QPicture>& pages, int recordedDpi,
                                    int first, int last, int renderings, int pageCopies) {
  runJob(printer, [&] {
    // Pages recorded at 96 dpi and played onto a 600 dpi printer are enlarged 6.25 times.
    const double scale = recordedDpi > 0 ? static_cast<double>(printer.dpiX()) / recordedDpi : 1.0;
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(pages.size()));
    bool firstSheet = true;
    // For pages 1 to 2, two renderings give 1, 2, 1, 2, while two page copies give 1, 1, 2, 2.
    for (int r = 0; r < renderings; ++r)
      for (int p = first; p <= last; ++p)
        for (int k = 0; k < pageCopies; ++k) {
          // The break comes before every sheet but the first, so no blank sheet trails the job.
          if (!firstSheet) printer.newPage();
          firstSheet = false;
          drawRecordedPage(printer.painter(), pages[static_cast<std::size_t>(p - 1)], scale);
        }
  });
}

void TGanttPrintForm::printToPdf(const QString& path, int dpi) {
  PdfReportPrinter printer(path, page, dpi);
  printJob(printer, 1);
}

void applyPaperProperties(TGanttPrintForm& form, const DBPaperProperties& paper) {
  applyPaperProperties(form.page, paper);
}

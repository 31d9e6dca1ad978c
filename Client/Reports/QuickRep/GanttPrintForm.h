// The print form: the page and printer settings of one printout, its page
// header and footer source, and the reporter that draws the document.
// Callers create it, apply the stored paper, set the titles, then preview or
// print it, and free it afterwards.
#pragma once

#include <QPicture>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Printable.h"
#include "ReportPage.h"
#include "Reporter.h"

class TableReporterDataProvider;

class TGanttPrintForm {
public:
  // A table printout over the provider (not owned).
  TGanttPrintForm(const DBPageProperties& pageProperties, TableReporterDataProvider& provider);
  // The same with a header and footer source of the caller's (tests).
  TGanttPrintForm(PageDecorSource& decor, TableReporterDataProvider& provider);
  // Any other printout: the reporter the maker makes over the page source.
  using ReporterMaker = std::function<std::unique_ptr<Reporter>(PageDecorSource& decor)>;
  TGanttPrintForm(PageDecorSource& decor, const ReporterMaker& makeReporter);
  // The same over stored page properties with the form's title lines.
  TGanttPrintForm(const DBPageProperties& pageProperties, const ReporterMaker& makeReporter);
  ~TGanttPrintForm();

  // Title lines for the header and footer builder; not copied, kept alive
  // by the caller until the form is freed; null for none.
  void setTitles(const std::vector<std::string>* titles);
  // Before each rendering: the printer settings' first page becomes the
  // reporter's skip count.
  void QuickRepBeforePrint();
  // Renders the document within the page range onto a printer (each copy).
  void render(ReportPrinter& printer);
  // Every page, whatever the range (the preview).
  void renderAll(ReportPrinter& printer);
  // The document `renderings` times into one job (collated copies), then
  // ends the job. A failure cancels the job (a PDF begun is removed) and
  // passes on.
  void printJob(ReportPrinter& printer, int renderings);
  // Each page `copies` times in a row (uncollated) into one job, for a device
  // that makes no copies itself: the document is laid out once at the
  // printer's resolution and each page played back. Ends the job as
  // printJob does.
  void printJobPageCopies(ReportPrinter& printer, int copies);
  // Pages recorded at recordedDpi (a preview's) played onto the printer:
  // pages first to last (1-based), each pageCopies times in a row, the
  // whole run `renderings` times. Ends the job as printJob does.
  void printRecorded(ReportPrinter& printer, const std::vector<QPicture>& pages, int recordedDpi, int first,
                     int last, int renderings, int pageCopies);
  // Renders into a PDF file; a failure removes the file and passes on.
  void printToPdf(const QString& path, int dpi = kPdfDpi);

  // Print forms alive now (each command frees its own).
  static int liveCount();

  Reporter& reporter() { return *fReporter; }

  ReportPage page;
  ReportPrinterSettings printerSettings;
  bool printIfEmpty = true;
  std::string reportTitle;
  // The table behind a table printout once rendered (the text export's).
  TableReporterDataProvider* exportProvider = nullptr;

private:
  std::unique_ptr<PagePropertiesDecor> fOwnDecor;
  std::unique_ptr<Reporter> fReporter;
  int fSkipCount = 0;
  const std::vector<std::string>* fTitles = nullptr;
};

// Stored paper onto the form's page (see applyPaperProperties in ReportPage.h).
void applyPaperProperties(TGanttPrintForm& form, const DBPaperProperties& paper);

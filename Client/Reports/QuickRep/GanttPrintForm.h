// The print form: the page and printer settings of one printout, its page
// header and footer source, and the reporter that draws the document.
// Callers create it, apply the stored paper, set the titles, then preview or
// print it, and free it afterwards.
#pragma once

#include <QString>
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
  ~TGanttPrintForm();

  // Title lines for the header and footer builder; not copied, kept alive
  // by the caller until the form is freed; null for none.
  void setTitles(const std::vector<std::string>* titles);
  // Before each rendering: the printer settings' first page becomes the
  // reporter's skip count.
  void QuickRepBeforePrint();
  // Renders the whole document onto a printer (preview, print, each copy).
  void render(ReportPrinter& printer);
  // Renders into a PDF file; a failure removes the file and passes on.
  void printToPdf(const QString& path, int dpi = 600);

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

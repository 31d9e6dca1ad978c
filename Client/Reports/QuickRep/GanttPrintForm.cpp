#include "GanttPrintForm.h"

TGanttPrintForm::TGanttPrintForm(const DBPageProperties& pageProperties, TableReporterDataProvider& provider)
    : fOwnDecor(std::make_unique<PagePropertiesDecor>(pageProperties)),
      fReporter(std::make_unique<TableReporter>(*fOwnDecor, provider, &exportProvider)) {}

TGanttPrintForm::TGanttPrintForm(PageDecorSource& decor, TableReporterDataProvider& provider)
    : fReporter(std::make_unique<TableReporter>(decor, provider, &exportProvider)) {}

TGanttPrintForm::~TGanttPrintForm() = default;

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

void TGanttPrintForm::printToPdf(const QString& path, int dpi) {
  PdfReportPrinter printer(path, page, dpi);
  try {
    render(printer);
  } catch (...) {
    printer.abort();
    throw;
  }
  printer.finish();
}

void applyPaperProperties(TGanttPrintForm& form, const DBPaperProperties& paper) {
  applyPaperProperties(form.page, paper);
}

/*
 * Takes a table, or a print form already made, through to the preview window or the printer.
 * runTablePrintout builds the form with the stored page properties as its page decor or, when they
 * are null, the page-number footer. It hands the form to runPrintForm, which sets paper and titles
 * before the preview form shows or prints it.
 */
#include "TablePrintout.h"

#include <memory>

#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "QRPreviewForm.h"

namespace {

// The page numbers in the footer, right-aligned: a printout without stored
// page properties.
class PageNumbersDecor final : public PageDecorSource {
public:
  PrintStrValue header(int) override { return {}; }
  PrintStrValue footer(int page) override {
    PrintStrValue value;
    value.text = "Page " + std::to_string(page) + "\r\n";
    value.alignment = 2;
    value.font = PrintPlatform::current().defaultGuiFont();
    return value;
  }
};

}  // namespace

PageDecorSource& pageNumbersDecor() {
  // A function static lives until the program ends, so the reference stays good for a form that
  // outlives the call.
  static PageNumbersDecor decor;
  return decor;
}

void runPrintForm(TGanttPrintForm& report, DBPageProperties* pageProperties, const std::vector<std::string>* titles,
                  PrintoutMode mode, QWidget* owner) {
  // Needed for printing too, because printReport is a method of the preview form.
  auto preview = std::make_unique<TQRPreviewForm>(owner);
  if (pageProperties && pageProperties->paper()) applyPaperProperties(report, *pageProperties->paper());
  report.setTitles(titles);
  if (mode == PrintoutMode::Preview) preview->showReport(report, pageProperties);
  else preview->printReport(report, pageProperties);
}

void runTablePrintout(TableReporterDataProvider& table, DBPageProperties* pageProperties,
                      const std::vector<std::string>* titles, PrintoutMode mode, QWidget* owner) {
  std::unique_ptr<TGanttPrintForm> report = pageProperties
                                                ? std::make_unique<TGanttPrintForm>(*pageProperties, table)
                                                : std::make_unique<TGanttPrintForm>(pageNumbersDecor(), table);
  runPrintForm(*report, pageProperties, titles, mode, owner);
}

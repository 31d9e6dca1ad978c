/*
 * Runs one print job from the dialog to the device. The dialog is filled from the stored paper
 * record, or from the form's page without one, and a cancel returns before the form or the record
 * is changed. After OK the chosen paper goes into the record and from there into the form. Target
 * and copy settings follow, and only then is the printer made, since it takes page, target and
 * copies. Pages recorded by a preview are replayed while the sheet is the same; otherwise the form
 * prints the report itself.
 */
#include "PrintCommand.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "Ui/Prompts.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Without a preview nobody knows how many pages there are.
constexpr int kUnknownPageCount = 10000;

class QtPrinterList final : public PrinterList {
public:
  std::vector<Printer> printers() const override {
    std::vector<Printer> out;
    // The port stays empty, so findPrinterIndex matches these printers by name alone.
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) out.push_back({info.printerName().toStdString(), {}});
    return out;
  }
  std::string defaultPrinter() const override { return QPrinterInfo::defaultPrinterName().toStdString(); }
  int previewDpi() const override {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return kPdfDpi;
    return QPrinter(info, QPrinter::HighResolution).resolution();
  }
};

int orientationOf(const ReportPage& page) { return page.orientation == ReportOrientation::Portrait ? 1 : 2; }

// The same sheet, so that pages laid out for one print unchanged on the other.
bool sameSheet(const ReportPage& a, const ReportPage& b) {
  // Sizes are compared exactly, without tolerance, so even a slight difference rules out replaying
  // the recorded pages.
  return a.orientation == b.orientation && a.units == b.units && a.width() == b.width() && a.length() == b.length();
}

}  // namespace

const PrinterList& PrinterList::system() {
  // Built at the first call and kept until the program ends, so PrintCommandServices can hold its
  // address by default.
  static const QtPrinterList list;
  return list;
}

int findPrinterIndex(const PrinterList& list, const std::string& deviceName, const std::string& port) {
  VTRACE(1, "Finding printer index, deviceName=%s, port=%s", deviceName.c_str(), port.c_str());
  const std::vector<PrinterList::Printer> printers = list.printers();
  int found = -1;
  for (std::size_t i = 0; i < printers.size() && found < 0; ++i) {
    const PrinterList::Printer& p = printers[i];
    VTRACE(1, "device=%s,port=%s", p.deviceName.c_str(), p.port.c_str());
    // An entry without a port matches whatever port is asked for. The loop stops at the first
    // match, so the earlier of two equal names wins.
    if (p.deviceName == deviceName && (p.port.empty() || p.port == port)) found = static_cast<int>(i);
  }
  VTRACE(1, "Found printer index=%d", found);
  return found;
}

bool runPrintCommand(TGanttPrintForm& form, DBPageProperties* pageProperties, int previewedPages,
                     const PrintCommandServices& services, const PreviewedPages* previewed) {
  VTRACE(1, "Getting current page setup.");
  DBPaperProperties* paper = pageProperties ? pageProperties->paper() : nullptr;
  const PrinterList& printers = *services.printers;

  Ui::PrintDialogSetup setup;
  setup.maxPage = previewedPages > 0 ? previewedPages : kUnknownPageCount;
  setup.toPage = setup.maxPage;
  setup.paperCode = paper ? paper->paperSize() : form.page.paperSize;
  const int storedOrientation = paper ? paper->orientation() : 0;
  // Only 1 (portrait) and 2 (landscape) count as stored; another value, or no record, takes the
  // orientation of the form's page.
  setup.orientation = storedOrientation == 1 || storedOrientation == 2 ? storedOrientation : orientationOf(form.page);
  setup.printerName = printers.defaultPrinter();
  const std::optional<Ui::PrintDialogChoice> choice = Ui::prompts().printDialog(setup);
  if (!choice) {
    VTRACE(1, "User clicked cancel.");
    return false;
  }
  VTRACE(1, "User clicked ok.");

  // The user's choice of paper is kept for the next printout.
  if (paper && (paper->paperSize() != choice->paperCode || paper->orientation() != choice->orientation))
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // Reached only when paper or orientation differs from the record, so an unchanged choice
      // opens no transaction.
      paper->setPaper(static_cast<std::int16_t>(choice->paperCode), static_cast<std::int16_t>(choice->orientation));
    });
  if (paper) {
    applyPaperProperties(form, *paper);
  } else {
    // Without a record the choice goes into this form only. Paper codes outside 1 to 26 become A4.
    form.page.paperSize = choice->paperCode >= 1 && choice->paperCode <= 26 ? choice->paperCode : Ui::kPaperA4;
    form.page.orientation = choice->orientation == 1 ? ReportOrientation::Portrait : ReportOrientation::Landscape;
  }

  PrintTarget target;
  if (!choice->outputFile.empty()) {
    target.outputFile = choice->outputFile;
  } else {
    form.printerSettings.printerIndex = findPrinterIndex(printers, choice->printerName, {});
    if (form.printerSettings.printerIndex >= 0) {
      target.printerName = choice->printerName;
    } else {
      // The form's printerIndex stays at -1 here; the job itself is directed by the name in
      // target.
      target.printerName = printers.defaultPrinter();
      VTRACE(1, "Printer '%s' not found, printing on the default printer '%s'.", choice->printerName.c_str(),
             target.printerName.c_str());
    }
  }

  int renderings = 1;
  // Three collated copies become three renderings with copies set to 1; three uncollated ones stay
  // one rendering with copies set to 3. Setting both would multiply them.
  if (choice->collate && choice->copies > 1) {
    form.printerSettings.copies = 1;
    renderings = choice->copies;
  } else {
    form.printerSettings.copies = choice->copies;
  }
  form.printerSettings.duplex = false;
  form.printerSettings.firstPage = choice->pageRange ? choice->fromPage : 1;
  // A last page of 0 means no upper limit; for recorded pages it is replaced below by their
  // number.
  form.printerSettings.lastPage = choice->pageRange ? choice->toPage : 0;
  form.printIfEmpty = true;

  VTRACE(1, "Printing...");
  std::unique_ptr<ReportPrinter> printer =
      services.makePrinter ? services.makePrinter(target, form.page, form.printerSettings.copies)
                           : std::make_unique<QtReportPrinter>(target, form.page, form.printerSettings.copies);
  // Uncollated copies are the device's job where it makes copies; a PDF file
  // or a printer without copy support gets them from us, page by page.
  const int pageCopies =
      renderings == 1 && form.printerSettings.copies > 1 && !printer->makesCopies() ? form.printerSettings.copies : 1;
  if (previewed && previewed->pages && !previewed->pages->empty() && sameSheet(previewed->page, form.page)) {
    // What the preview showed, page for page: laid out once, not again at
    // this printer's resolution, where rows could fall on other pages.
    const int count = static_cast<int>(previewed->pages->size());
    const int last = form.printerSettings.lastPage > 0 ? form.printerSettings.lastPage : count;
    form.printRecorded(*printer, *previewed->pages, previewed->dpi, form.printerSettings.firstPage, last, renderings,
                       pageCopies);
  } else if (pageCopies > 1) {
    // Collated jobs do not come here: they have copies set to 1, which keeps pageCopies at 1.
    form.printJobPageCopies(*printer, pageCopies);
  } else {
    form.printJob(*printer, renderings);
  }
  VTRACE(1, "Printing done.");
  return true;
}

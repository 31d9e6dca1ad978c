// The print command of the preview window (also run without a preview): the
// print dialog with the page range, copies and collation, the chosen paper
// kept in the printout's page properties, and the printout itself through
// Qt's printer, to a printer or a PDF file.
#pragma once

#include <QPicture>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QtReportPrinter.h"

class DBPageProperties;
class TGanttPrintForm;

// The system's printers as the print command sees them.
class PrinterList {
public:
  struct Printer {
    std::string deviceName;
    std::string port;  // empty when the printer reports none
  };
  virtual ~PrinterList() = default;
  virtual std::vector<Printer> printers() const = 0;
  // Empty when there is no printer.
  virtual std::string defaultPrinter() const = 0;
  // The resolution the preview records its pages at: the default
  // printer's, else that of a PDF file.
  virtual int previewDpi() const = 0;

  // Qt's list of the print server's printers (none without one).
  static const PrinterList& system();
};

// The index in the list of the printer with that device name, and that port
// when the printer reports one; -1 when none matches.
int findPrinterIndex(const PrinterList& list, const std::string& deviceName, const std::string& port);

// Makes the printer a job goes to; copies is what the printer is told to
// make of each page.
using ReportPrinterFactory =
    std::function<std::unique_ptr<ReportPrinter>(const PrintTarget& target, const ReportPage& page, int copies)>;

struct PrintCommandServices {
  const PrinterList* printers = &PrinterList::system();
  // QtReportPrinter by default.
  ReportPrinterFactory makePrinter;
};

// Asks the print dialog (pages 1 to previewedPages, or 1 to 10000 without a
// preview); on OK stores the chosen orientation and paper in the page
// properties' paper record (one client transaction; nothing without page
// properties), applies the paper, and prints the range: collated copies as
// whole renderings into one job, uncollated ones left to a printer that
// makes copies (else printed page by page, each page its copies in a row).
// False when the dialog was cancelled. A failed print leaves no partial file
// and passes its error on.
// The pages a preview laid out and shows. Printed as they stand while the
// chosen paper is the one they were laid out on, so that a page range
// chosen in the preview prints the rows it showed.
struct PreviewedPages {
  const std::vector<QPicture>* pages = nullptr;
  int dpi = 0;
  ReportPage page;
};

bool runPrintCommand(TGanttPrintForm& form, DBPageProperties* pageProperties, int previewedPages,
                     const PrintCommandServices& services = {}, const PreviewedPages* previewed = nullptr);

/*
 * Prints a report's pages through a QPrinter, to a printer or to a PDF file. The constructor
 * settles output, resolution, sheet and copies and then starts the painter, so a constructed
 * object is ready to draw its first page. finish or abort ends the job, and the destructor ends a
 * painter that is still active.
 */
#include "QtReportPrinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinter>

#include "_exceptions.h"

QtReportPrinter::QtReportPrinter(const PrintTarget& target, const ReportPage& page, int copies, int dpi)
    : ReportPrinter(page), fTarget(target), fPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  if (!target.outputFile.empty()) {
    // The format is set explicitly, so a file name without a .pdf ending still gives a PDF.
    fPrinter->setOutputFormat(QPrinter::PdfFormat);
    fPrinter->setOutputFileName(QString::fromStdString(target.outputFile));
    fPrinter->setResolution(dpi > 0 ? dpi : kPdfDpi);
  } else {
    if (!target.printerName.empty()) fPrinter->setPrinterName(QString::fromStdString(target.printerName));
    if (dpi > 0) fPrinter->setResolution(dpi);
  }
  fPrinter->setFullPage(true);
  fPrinter->setPageLayout(QPageLayout(page.pageSize(),
                                      page.orientation == ReportOrientation::Portrait ? QPageLayout::Portrait
                                                                                      : QPageLayout::Landscape,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0)));
  fPrinter->setCopyCount(copies > 0 ? copies : 1);
  fPrinter->setDuplex(QPrinter::DuplexNone);
  fPainter = std::make_unique<QPainter>();
  // begin comes after the settings because it starts the job with them.
  if (!fPainter->begin(fPrinter.get())) {
    const std::string where = target.outputFile.empty() ? "the printer " + target.printerName : target.outputFile;
    throw Vexil::Exceptions::UserException("Printing could not start on " + where);
  }
}

QtReportPrinter::~QtReportPrinter() {
  if (fPainter && fPainter->isActive()) fPainter->end();
}

int QtReportPrinter::dpiX() const { return fPrinter->resolution(); }
int QtReportPrinter::dpiY() const { return fPrinter->resolution(); }

void QtReportPrinter::newPage() { fPrinter->newPage(); }

// False when the painter has already ended, as on a second call.
bool QtReportPrinter::finish() { return fPainter->isActive() && fPainter->end(); }

void QtReportPrinter::abort() {
  // The job is cancelled before the painter ends, since ending the painter first would complete
  // the output.
  fPrinter->abort();
  if (fPainter->isActive()) fPainter->end();
  if (!fTarget.outputFile.empty()) QFile::remove(QString::fromStdString(fTarget.outputFile));
}

bool QtReportPrinter::makesCopies() const {
  return fPrinter->outputFormat() == QPrinter::NativeFormat && fPrinter->supportsMultipleCopies();
}

int QtReportPrinter::copies() const { return fPrinter->copyCount(); }

/*
 * Turns page measurements into device positions and writes report pages to a PDF file through a
 * painter that stays open on its QPdfWriter from construction to the end of the document.
 */
#include "ReportPrinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <cmath>

namespace {
double unitsPerInch(ReportUnits u) { return u == ReportUnits::Millimetres ? 25.4 : 1.0; }
}  // namespace

// Rounds to the nearest dot: 12.7 mm at 600 dpi is 12.7 * 600 / 25.4 = 300.
int ReportPrinter::xPos(double value) const {
  return static_cast<int>(std::lround(value * dpiX() / unitsPerInch(fPage.units)));
}

int ReportPrinter::yPos(double value) const {
  return static_cast<int>(std::lround(value * dpiY() / unitsPerInch(fPage.units)));
}

PdfReportPrinter::PdfReportPrinter(const QString& path, const ReportPage& page, int dpi)
    : ReportPrinter(page), fPath(path), fDpi(dpi), fWriter(std::make_unique<QPdfWriter>(path)) {
  fWriter->setResolution(dpi);
  // Full page with no margins, so the painter's origin is the sheet corner.
  QPageLayout layout(page.pageSize(),
                     page.orientation == ReportOrientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
  layout.setMode(QPageLayout::FullPageMode);
  fWriter->setPageLayout(layout);
  fPainter = std::make_unique<QPainter>(fWriter.get());
}

PdfReportPrinter::~PdfReportPrinter() {
  if (fPainter && fPainter->isActive()) fPainter->end();
}

void PdfReportPrinter::newPage() { fWriter->newPage(); }

// A second call returns false, as the painter has already ended.
bool PdfReportPrinter::finish() { return fPainter->isActive() ? fPainter->end() : false; }

void PdfReportPrinter::abort() {
  // The painter must end before its device goes, and the writer goes before the removal so that it
  // no longer holds the file.
  if (fPainter->isActive()) fPainter->end();
  fWriter.reset();
  QFile::remove(fPath);
}

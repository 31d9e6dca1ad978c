/*
 * Records each report page into its own QPicture through one painter, which stays active on the
 * newest picture until the next page, finish or abort.
 */
#include "PageStoreReportPrinter.h"

#include <cmath>

PageStoreReportPrinter::PageStoreReportPrinter(const ReportPage& page, int dpi) : ReportPrinter(page), fDpi(dpi) {
  fPainter = std::make_unique<QPainter>();
  beginPage();
}

PageStoreReportPrinter::~PageStoreReportPrinter() { endPage(); }

void PageStoreReportPrinter::beginPage() {
  fPages.emplace_back();
  fPainter->begin(&fPages.back());
}

void PageStoreReportPrinter::endPage() {
  if (fPainter && fPainter->isActive()) fPainter->end();
}

void PageStoreReportPrinter::newPage() {
  // The painter must let go of the current picture first, as growing fPages may move it.
  endPage();
  beginPage();
}

bool PageStoreReportPrinter::finish() {
  endPage();
  return true;
}

void PageStoreReportPrinter::abort() {
  endPage();
  fPages.clear();
}

QSize PageStoreReportPrinter::pageSizePixels() const {
  // An A4 width of 210 mm at 300 dpi gives 210 * 300 / 25.4, rounded to 2480.
  const double perInch = page().units == ReportUnits::Millimetres ? 25.4 : 1.0;
  return {static_cast<int>(std::lround(page().width() * fDpi / perInch)),
          static_cast<int>(std::lround(page().length() * fDpi / perInch))};
}

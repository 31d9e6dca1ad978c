/*
 * Works out a sheet's size in the page's own units and turns stored paper settings into a
 * ReportPage.
 */
#include "ReportPage.h"

#include "DbPageProps.h"

namespace {

double perMillimetre(ReportUnits units) { return units == ReportUnits::Millimetres ? 1.0 : 1.0 / 25.4; }

}  // namespace

// The paper's size is taken as upright, so landscape swaps the sides: A4 (210 by 297 mm) gives a
// width of 297, or about 11.69 in inches.
double ReportPage::width() const {
  const QSizeF s = paperSizeMillimetres(paperSize);
  return (orientation == ReportOrientation::Portrait ? s.width() : s.height()) * perMillimetre(units);
}

double ReportPage::length() const {
  const QSizeF s = paperSizeMillimetres(paperSize);
  return (orientation == ReportOrientation::Portrait ? s.height() : s.width()) * perMillimetre(units);
}

QPageSize ReportPage::pageSize() const {
  return Ui::pageSizeOfPaperCode(paperSize);
}

void applyPaperProperties(ReportPage& page, const DBPaperProperties& paper) {
  const int code = paper.paperSize();
  page.paperSize = code >= 1 && code <= 26 ? code : 9;
  if (paper.orientation() == 1) page.orientation = ReportOrientation::Portrait;
  else if (paper.orientation() == 2) page.orientation = ReportOrientation::Landscape;
  // Units and margins change together, so that margins can be subtracted from width() and
  // length(): a stored 1270 becomes 12.7 mm when metric, a stored 500 becomes 0.5 inch otherwise.
  double factor;
  if (paper.metricMargins()) {
    page.units = ReportUnits::Millimetres;
    factor = 0.01;
  } else {
    page.units = ReportUnits::Inches;
    factor = 0.001;
  }
  // Stored in the order left, top, right, bottom.
  page.leftMargin = paper.margin(0) * factor;
  page.rightMargin = paper.margin(2) * factor;
  page.topMargin = paper.margin(1) * factor;
  page.bottomMargin = paper.margin(3) * factor;
}

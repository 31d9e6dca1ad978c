#include "ReportPage.h"

#include "DbPageProps.h"

namespace {

// Windows paper codes 1..26 in millimetres (portrait).
constexpr double kPapers[26][2] = {
    {215.9, 279.4},  {215.9, 279.4}, {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6},  {139.7, 215.9},
    {184.15, 266.7}, {297, 420},     {210, 297},     {210, 297},     {148, 210},      {250, 354},
    {182, 257},      {215.9, 330.2}, {215, 275},     {254, 355.6},   {279.4, 431.8},  {215.9, 279.4},
    {98.4, 225.4},   {104.8, 241.3}, {114.3, 263.5}, {120.7, 279.4}, {127, 292.1},    {431.8, 558.8},
    {558.8, 863.6},  {863.6, 1117.6}};

double perMillimetre(ReportUnits units) { return units == ReportUnits::Millimetres ? 1.0 : 1.0 / 25.4; }

}  // namespace

QSizeF paperSizeMillimetres(int paperCode) {
  if (paperCode < 1 || paperCode > 26) paperCode = 9;
  return {kPapers[paperCode - 1][0], kPapers[paperCode - 1][1]};
}

double ReportPage::width() const {
  const QSizeF s = paperSizeMillimetres(paperSize);
  return (orientation == ReportOrientation::Portrait ? s.width() : s.height()) * perMillimetre(units);
}

double ReportPage::length() const {
  const QSizeF s = paperSizeMillimetres(paperSize);
  return (orientation == ReportOrientation::Portrait ? s.height() : s.width()) * perMillimetre(units);
}

QPageSize ReportPage::pageSize() const {
  return QPageSize(paperSizeMillimetres(paperSize), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

void applyPaperProperties(ReportPage& page, const DBPaperProperties& paper) {
  const int code = paper.paperSize();
  page.paperSize = code >= 1 && code <= 26 ? code : 9;
  if (paper.orientation() == 1) page.orientation = ReportOrientation::Portrait;
  else if (paper.orientation() == 2) page.orientation = ReportOrientation::Landscape;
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

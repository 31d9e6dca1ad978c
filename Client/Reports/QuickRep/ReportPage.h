// What stands in for the report component's page and printer settings: the
// paper (Windows paper codes 1 to 26), orientation, units and margins, the
// page range and copies.
#pragma once

#include <QPageSize>
#include <QSizeF>

#include "Ui/PaperCodes.h"

class DBPaperProperties;

enum class ReportOrientation { Portrait, Landscape };
enum class ReportUnits { Millimetres, Inches };

struct ReportPage {
  int paperSize = 9;  // A4
  ReportOrientation orientation = ReportOrientation::Landscape;
  ReportUnits units = ReportUnits::Millimetres;
  double leftMargin = 12.7, rightMargin = 12.7, topMargin = 12.7, bottomMargin = 12.7;

  // The sheet in the page's units, turned as the orientation says.
  double width() const;
  double length() const;
  QPageSize pageSize() const;
};

struct ReportPrinterSettings {
  int copies = 1;
  bool duplex = false;
  int printerIndex = -1;
  int firstPage = 0;  // 0 and 1: from the first page
  int lastPage = 0;   // 0: to the end
};

using Ui::paperSizeMillimetres;

// Stored paper properties onto a page: the paper (A4 for an unknown code),
// the orientation (1 portrait, 2 landscape, else unchanged), the units and
// the margins (hundredths of a millimetre when metric, else thousandths of
// an inch).
void applyPaperProperties(ReportPage& page, const DBPaperProperties& paper);

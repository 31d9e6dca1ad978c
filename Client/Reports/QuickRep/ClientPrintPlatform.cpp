/*
 * Answers the print code's questions about fonts, paper and dates from Qt. Each call asks the
 * application, the default printer or the locale afresh and converts the answer into the plain
 * structures of PrintPlatform, so no state is kept between calls.
 */
#include "ClientPrintPlatform.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>

#include "Ui/Font.h"
#include "Ui/PaperCodes.h"

LogFontDescription ClientPrintPlatform::defaultGuiFont() const {
  LogFontDescription font = PrintPlatform::defaultGuiFont();
  const QFont app = QApplication::font();
  if (!app.family().isEmpty()) font.faceName = app.family().left(31).toStdString();
  // Qt reports -1 for whichever size was not set, so both are tried, pixels first. The height is
  // stored negative: 9 points at 96 pixels per inch would give -12.
  if (app.pixelSize() > 0) font.height = -app.pixelSize();
  else if (app.pointSize() > 0) font.height = -Ui::mulDiv(app.pointSize(), Ui::kPixelsPerInch, 72);
  return font;
}

PaperDefaults ClientPrintPlatform::defaultPaper() const {
  PaperDefaults paper;
  const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
  const QPageSize size = printer.isNull() ? QPrinter().pageLayout().pageSize() : printer.defaultPageSize();
  paper.paperSize = static_cast<std::int16_t>(Ui::paperCodeOf(size, Ui::kPaperA4));
  paper.metricMargins = QLocale().measurementSystem() == QLocale::MetricSystem ? 1 : 0;
  // Hundredths of a millimetre when metric (25 mm), otherwise thousandths of an inch.
  const std::int32_t margin = paper.metricMargins ? 2500 : 1000;
  for (std::int32_t& m : paper.margins) m = margin;
  return paper;
}

std::string ClientPrintPlatform::formatPrintTime(const Vexil::DateTime::GDateTime& time) const {
  int year = 0, month = 0, day = 0;
  time.decodeDate(year, month, day);
  const QDateTime at(QDate(year, month, day), QTime::fromMSecsSinceStartOfDay(time.msOfDay()));
  const QLocale locale;
  return (locale.toString(at.date(), QLocale::LongFormat) + QStringLiteral(", ") +
          locale.toString(at.time(), QLocale::ShortFormat))
      .toStdString();
}

// Conversions at the Qt boundary; included by implementation files only.
#pragma once

#include <QColor>
#include <QDate>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>

#include "Color.h"
#include "DateFormat.h"
#include "Geometry.h"

namespace Ui {

inline QColor toQColor(Color c) {
  Color v = resolveColor(c);
  return QColor(redOf(v), greenOf(v), blueOf(v));
}

inline Color fromQRgb(QRgb rgbValue) {
  return rgb(qRed(rgbValue), qGreen(rgbValue), qBlue(rgbValue));
}

inline QString toQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string toStdString(const QString& s) { return s.toStdString(); }

// The window system's rectangle (right and bottom outside) as a QRect.
inline QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// A day number of the date format (days since 1899-12-30) and Qt's date.
inline QDate toQDate(DateTimeValue value) {
  int y, m, d;
  decodeDate(value, y, m, d);
  return QDate(y, m, d);
}

inline DateTimeValue fromQDate(const QDate& date) { return encodeDate(date.year(), date.month(), date.day()); }

}  // namespace Ui

// Conversions at the Qt boundary; included by implementation files only.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>

#include "Color.h"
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

}  // namespace Ui

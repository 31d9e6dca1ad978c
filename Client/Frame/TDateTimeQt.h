// The window library's date-time value and Qt's, in local time.
#pragma once

#include <QDateTime>

#include "TDateTime.h"

// Carries the day and the milliseconds since midnight over separately.
inline QDateTime toQDateTime(TDateTime value) {
  int year = 0, month = 0, day = 0;
  value.decodeDate(year, month, day);
  return QDateTime(QDate(year, month, day), QTime::fromMSecsSinceStartOfDay(value.msOfDay()));
}

// Passes all seven parts down to the millisecond, so a value survives the way there and back.
inline TDateTime fromQDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return TDateTime::encodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

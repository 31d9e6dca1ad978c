// The model counts days from 1 January of year 1; QDate counts Julian days.
#pragma once

#include <QtGlobal>

inline constexpr qint64 kJulianOfDayZero = 1721426;  // QDate's Julian day of day 0

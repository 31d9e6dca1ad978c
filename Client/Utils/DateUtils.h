// The date arithmetic behind the period choices of the to-do, timesheet and
// report dialogs: the week start of the user's locale, month bounds and
// whole periods.
#pragma once

#include <string_view>

#include "TDateTime.h"

namespace DateUtils {

// Without timePart the day at midnight. With it the time of day alone, one
// millisecond later, but never past the second's 999th millisecond.
TDateTime dateTimePart(TDateTime value, bool timePart);

// The first day of the date's week in the user's locale (the platform's
// first day of the week), the time of day kept.
TDateTime weekStart(TDateTime date);

// which "frst": the first day of the month; anything else: the last day.
TDateTime monthBound(std::string_view which, TDateTime date);
TDateTime currentMonthBound(std::string_view which);
TDateTime nextMonthBound(std::string_view which);

enum PeriodKind { pkNone = 0, pkDay = 1, pkWeek = 2, pkMonth = 3, pkQuarter = 4, pkYear = 5 };

// Widens from..to to whole periods of the kind. When from is later than to,
// shows message 101 in a plain message box and answers false, both unchanged.
bool periodBounds(int kind, TDateTime& from, TDateTime& to);

inline bool isLater(TDateTime a, TDateTime b) { return a > b; }
inline void copyDate(TDateTime& destination, const TDateTime& source) { destination = source; }

}  // namespace DateUtils

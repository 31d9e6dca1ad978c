// Locale facts the model and the views ask for: the first day of the user's
// week and the user's decimal separator. One function each, so an option or
// a test can pin the answer.
#pragma once

namespace Vexil::Platforms {

// The first day of the user's week as the calendar code counts it:
// 0 = Monday ... 6 = Sunday. An override wins; otherwise the user's
// environment locale (LC_TIME) decides, read once.
int firstDayOfWeek();

// Pins the answer of firstDayOfWeek (0..6); any other value drops the override.
void setFirstDayOfWeekOverride(int day);

// The decimal separator the user types numbers with: an override wins;
// otherwise the environment's numeric locale (LC_NUMERIC), read once. Never
// the process locale, which the window layer changes.
char decimalSeparator();
// Pins the answer of decimalSeparator; 0 drops the override.
void setDecimalSeparatorOverride(char separator);

}  // namespace Vexil::Platforms

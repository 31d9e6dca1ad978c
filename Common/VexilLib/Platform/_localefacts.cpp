/*
 * Answers two locale questions from a pinned override or, failing that, from the environment. The
 * overrides are atomics read on every call, so setting or dropping one takes effect at once, while
 * the environment's answer is computed on first need and kept in a function-local static. The
 * environment is read through temporary locale objects, which leaves the process locale alone.
 */
#include "_localefacts.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdint>

namespace Vexil::Platforms {

namespace {

// -1 here and 0 below mean that nothing is pinned.
std::atomic<int> gOverride{-1};
std::atomic<char> gSeparatorOverride{0};

// glibc names the week's first day relative to a reference date: the day of
// _NL_TIME_WEEK_1STDAY (19971130 is a Sunday, 19971201 a Monday), counted
// from 1 by _NL_TIME_FIRST_WEEKDAY.
int environmentFirstDay() {
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (!loc) return 6;
  const char* firstRaw = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc);
  const char* refRaw = nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc);
  const int first = firstRaw ? static_cast<unsigned char>(firstRaw[0]) : 1;
  std::uint32_t reference = 19971130;
  if (refRaw) {
    // The item is a number, not a text.
    const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(refRaw);
    reference = static_cast<std::uint32_t>(bits);
  }
  freelocale(loc);
  const int referenceFromSunday = reference == 19971201 ? 1 : 0;
  // With a Sunday reference and first = 2 this gives 1, Monday counted from Sunday; the next line
  // turns it into (1 + 6) % 7 = 0, Monday in the result's counting. Sunday goes from 0 to 6.
  const int fromSunday = (referenceFromSunday + (first >= 1 && first <= 7 ? first - 1 : 0)) % 7;
  return (fromSunday + 6) % 7;
}

}  // namespace

int firstDayOfWeek() {
  const int pinned = gOverride.load(std::memory_order_relaxed);
  if (pinned >= 0 && pinned <= 6) return pinned;
  static const int fromEnvironment = environmentFirstDay();
  return fromEnvironment;
}

void setFirstDayOfWeekOverride(int day) {
  gOverride.store(day >= 0 && day <= 6 ? day : -1, std::memory_order_relaxed);
}

char decimalSeparator() {
  const char pinned = gSeparatorOverride.load(std::memory_order_relaxed);
  if (pinned) return pinned;
  static const char fromEnvironment = [] {
    char separator = '.';
    if (locale_t l = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
      const char* radix = nl_langinfo_l(RADIXCHAR, l);
      // A radix of more than one byte does not fit the char result, so '.' stays.
      if (radix && radix[0] && !radix[1]) separator = radix[0];
      freelocale(l);
    }
    return separator;
  }();
  return fromEnvironment;
}

void setDecimalSeparatorOverride(char separator) { gSeparatorOverride.store(separator, std::memory_order_relaxed); }

}  // namespace Vexil::Platforms

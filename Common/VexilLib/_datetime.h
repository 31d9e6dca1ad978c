// Date-time values: a day number counted from 1 January of year 1 (day 0)
// plus the milliseconds of the day, over a proleptic Gregorian calendar with
// no year 0. Both GDateTime and GTimeDuration are two 32-bit integers, so they
// sit in persistent objects and on the wire as they are.
#pragma once

#include <compare>
#include <cstdint>

#include "_exceptions.h"

namespace Vexil::DateTime {

// The window layer's date-time number: days since 30 December 1899, the
// fraction being the time of day.
using TDateTime = double;

class GDateTimeException : public Exceptions::VexilLibExceptionT<int> {
public:
  using VexilLibExceptionT<int>::VexilLibExceptionT;
};

inline constexpr int32_t kMsPerDay = 86400000;
// Day number of 30 December 1899, where TDateTime counts from.
inline constexpr int32_t kTDateTimeOriginDay = 693593;
inline constexpr int kMinYear = -1000000;
inline constexpr int kMaxYear = 999999;

// A span of time; always normalised so that ms lies in 0..86399999 and the
// sign is carried by the days (-1 ms is -1 day + 86399999 ms).
class GTimeDuration {
public:
  constexpr GTimeDuration() = default;
  // Any (days, ms) pair; normalised on the way in.
  static GTimeDuration fromParts(int32_t days, int32_t ms);

  static GTimeDuration milliseconds(int64_t n);
  static GTimeDuration seconds(int64_t n);
  static GTimeDuration minutes(int64_t n);
  static GTimeDuration hours(int64_t n);
  static GTimeDuration days(int n);
  static GTimeDuration weeks(int n);

  int32_t dayCount() const { return fDays; }
  int32_t msOfDay() const { return fMs; }
  int64_t toMilliseconds() const { return int64_t(fDays) * kMsPerDay + fMs; }

  GTimeDuration operator*(int factor) const;
  GTimeDuration operator/(int divisor) const;
  GTimeDuration operator*(double factor) const;
  GTimeDuration operator/(double divisor) const;
  GTimeDuration operator+(const GTimeDuration& other) const;
  GTimeDuration operator-(const GTimeDuration& other) const;
  GTimeDuration operator-() const;

  friend auto operator<=>(const GTimeDuration&, const GTimeDuration&) = default;
  friend bool operator==(const GTimeDuration&, const GTimeDuration&) = default;

private:
  int32_t fDays = 0;
  int32_t fMs = 0;
};

class GDateTime {
public:
  // Day 0 (1 January of year 1) at midnight.
  constexpr GDateTime() = default;
  GDateTime(int year, int month, int day);
  GDateTime(int hour, int minute, int second, int millisecond);
  GDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
  explicit GDateTime(const TDateTime& value);

  // Raw fields as stored; ms is taken as given.
  static constexpr GDateTime fromParts(int32_t dayNumber, int32_t ms) {
    GDateTime d;
    d.fDay = dayNumber;
    d.fMs = ms;
    return d;
  }
  static GDateTime fromTDateTime(TDateTime value) { return GDateTime(value); }

  // The computer's local date and time; day 0 at midnight when the clock
  // cannot be read.
  static GDateTime now();

  static bool isLeapYear(int year);
  static int daysInMonth(int year, int month);
  static bool isValidDate(int year, int month, int day);

  int32_t dayNumber() const { return fDay; }
  int32_t msOfDay() const { return fMs; }

  void decodeDate(int& year, int& month, int& day) const;
  int year() const;
  int month() const;
  int day() const;
  int daysInMonth() const;

  int64_t toMilliseconds() const;
  TDateTime toTDateTime() const;

  GDateTime operator+(const GTimeDuration& span) const;
  GDateTime operator-(const GTimeDuration& span) const;
  GTimeDuration operator-(const GDateTime& other) const;

  friend auto operator<=>(const GDateTime&, const GDateTime&) = default;
  friend bool operator==(const GDateTime&, const GDateTime&) = default;

private:
  int32_t fDay = 0;
  int32_t fMs = 0;
};

static_assert(sizeof(GDateTime) == 8 && sizeof(GTimeDuration) == 8);

// Replaces the clock behind GDateTime::now() (null restores the system clock),
// so time-dependent code can be tested without waiting.
using NowSource = GDateTime (*)();
void setNowSource(NowSource source);

}  // namespace Vexil::DateTime

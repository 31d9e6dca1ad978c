// Durations as the model stores them: an amount of time together with the
// unit the user entered it in and sees it in, and the lag of a task link,
// which may count working or elapsed time. Both are packed images with
// alignment 1; their getters hand out the library's aligned types.
#pragma once

#include <cstdint>

#include "PackedValues.h"
#include "_datetime.h"

// Unit codes of durations and lags.
enum DurationUnit : std::uint8_t { duMinutes = 0, duHours = 1, duDays = 2, duWeeks = 3 };

#pragma pack(push, 1)

// 12 bytes: days (i32), milliseconds of the day (i32), unit (u8), 3 reserved.
// The default is zero hours.
class DurationValue {
public:
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  DurationValue() = default;
  DurationValue(const GTimeDuration& duration, std::uint8_t unit) : fDuration(duration), fUnit(unit) {}
  DurationValue(std::int32_t days, std::int32_t ms, std::uint8_t unit)
      : DurationValue(GTimeDuration::fromParts(days, ms), unit) {}

  GTimeDuration getDuration() const { return fDuration; }
  std::uint8_t unit() const { return fUnit; }
  void setDuration(std::int32_t days, std::int32_t ms) { fDuration = GTimeDuration::fromParts(days, ms); }
  void setDuration(const GTimeDuration& duration) { fDuration = duration; }
  void setUnit(std::uint8_t unit) { fUnit = unit; }

  // Duration a + b (or a - b), with the unit of a.
  friend DurationValue operator+(const DurationValue& a, const GTimeDuration& b) {
    return DurationValue(a.getDuration() + b, a.fUnit);
  }
  friend DurationValue operator-(const DurationValue& a, const DurationValue& b) {
    return DurationValue(a.getDuration() - b.getDuration(), a.fUnit);
  }
  // Same amount and unit (the reserved bytes are not compared).
  friend bool operator==(const DurationValue& a, const DurationValue& b) {
    return a.getDuration() == b.getDuration() && a.fUnit == b.fUnit;
  }

private:
  PackedTimeDuration fDuration;
  std::uint8_t fUnit = duHours;
  [[maybe_unused]] std::uint8_t fReserved[3] = {};

  friend struct DurationValueLayout;
};

// The lag of a task link as the link stores it (20 bytes): reserved u32, the
// lag (may be negative) at 4, working flag at 12 (1 = working time of the
// project calendar, 0 = elapsed time), unit at 16; the rest reserved.
class LinkLag {
public:
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  LinkLag() = default;
  LinkLag(const GTimeDuration& lag, bool working, std::uint8_t unit)
      : fLag(lag), fWorking(working ? 1 : 0), fUnit(unit) {}

  GTimeDuration lag() const { return fLag; }
  bool isWorking() const { return fWorking != 0; }
  std::uint8_t unit() const { return fUnit; }
  void setLag(const GTimeDuration& lag) { fLag = lag; }
  void setWorking(bool working) { fWorking = working ? 1 : 0; }
  void setUnit(std::uint8_t unit) { fUnit = unit; }

  friend bool operator==(const LinkLag& a, const LinkLag& b) {
    return a.lag() == b.lag() && a.fWorking == b.fWorking && a.fUnit == b.fUnit;
  }

private:
  [[maybe_unused]] std::uint32_t fReserved0 = 0;
  PackedTimeDuration fLag;
  std::uint8_t fWorking = 1;
  [[maybe_unused]] std::uint8_t fReserved1[3] = {};
  std::uint8_t fUnit = duDays;
  [[maybe_unused]] std::uint8_t fReserved2[3] = {};

  friend struct LinkLagLayout;
};

#pragma pack(pop)

static_assert(sizeof(DurationValue) == 12 && alignof(DurationValue) == 1);
static_assert(sizeof(LinkLag) == 20 && alignof(LinkLag) == 1);

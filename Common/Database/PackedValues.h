// Dates and time spans as they sit inside persistent images: the same two
// little-endian 32-bit fields as GDateTime and GTimeDuration, but with
// alignment 1, so packed records can hold them and nobody takes the address
// of a misaligned field. They convert to and from the library's types.
#pragma once

#include <cstdint>

#include "_datetime.h"

#pragma pack(push, 1)

struct PackedDateTime {
  std::int32_t day = 0;
  std::int32_t ms = 0;

  PackedDateTime() = default;
  PackedDateTime(const Vexil::DateTime::GDateTime& value) : day(value.dayNumber()), ms(value.msOfDay()) {}
  operator Vexil::DateTime::GDateTime() const { return Vexil::DateTime::GDateTime::fromParts(day, ms); }
  Vexil::DateTime::GDateTime value() const { return *this; }
};

struct PackedTimeDuration {
  std::int32_t days = 0;
  std::int32_t ms = 0;

  PackedTimeDuration() = default;
  PackedTimeDuration(const Vexil::DateTime::GTimeDuration& value) : days(value.dayCount()), ms(value.msOfDay()) {}
  operator Vexil::DateTime::GTimeDuration() const { return Vexil::DateTime::GTimeDuration::fromParts(days, ms); }
  Vexil::DateTime::GTimeDuration value() const { return *this; }
};

#pragma pack(pop)

static_assert(sizeof(PackedDateTime) == 8 && alignof(PackedDateTime) == 1);
static_assert(sizeof(PackedTimeDuration) == 8 && alignof(PackedTimeDuration) == 1);

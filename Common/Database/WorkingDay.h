// One day of a working-time calendar as the calendar stores it: a working
// flag, a special-day flag, three working intervals in time order and, for a
// special day, its date. The same 58-byte image serves the seven week days
// and the date-sorted special days.
#pragma once

#include <cstdint>

#include "PackedValues.h"
#include "_datetime.h"

#pragma pack(push, 1)

// Milliseconds of the day from start to end; the day fields are always 0.
// start == end is an empty slot that never counts.
struct WorkingInterval {
  std::int32_t startDay = 0;
  std::int32_t startMs = 0;
  std::int32_t endDay = 0;
  std::int32_t endMs = 0;

  bool isEmpty() const { return startMs == endMs; }
  std::int32_t lengthMs() const { return endMs - startMs; }
};

class WorkingDay {
public:
  static constexpr int kSlotCount = 3;

  // Non-working, three empty slots, no date.
  WorkingDay() = default;

  // Monday to Friday of the default week: 08:00-12:00 and 13:00-17:00.
  static WorkingDay defaultWorkingDay();

  bool isWorking() const { return fWorking != 0; }
  void setWorking(bool working) { fWorking = working ? 1 : 0; }
  bool isSpecial() const { return fSpecial != 0; }
  void setSpecial(bool special) { fSpecial = special ? 1 : 0; }

  // Slots 0..2 (the user's slots 1..3).
  WorkingInterval slot(int index) const { return fSlots[index]; }
  // Times of day in milliseconds; the day fields stay 0.
  void setSlot(int index, std::int32_t startMs, std::int32_t endMs);
  void clearSlot(int index) { setSlot(index, 0, 0); }

  Vexil::DateTime::GDateTime date() const { return fDate; }
  // A special day's date, kept with milliseconds 0.
  void setDate(const Vexil::DateTime::GDateTime& date) {
    fDate = Vexil::DateTime::GDateTime::fromParts(date.dayNumber(), 0);
  }
  std::int32_t dayNumber() const { return fDate.day; }

  // Working time of the whole day in milliseconds (0 when non-working).
  std::int64_t workingMs() const;

  // The special-day vector's key and order: by date alone.
  Vexil::DateTime::GDateTime key() const { return fDate; }
  int compare(const Vexil::DateTime::GDateTime& key) const;

  friend bool operator==(const WorkingDay& a, const WorkingDay& b);

private:
  std::uint8_t fWorking = 0;
  std::uint8_t fSpecial = 0;
  WorkingInterval fSlots[kSlotCount] = {};
  PackedDateTime fDate;
};

#pragma pack(pop)

static_assert(sizeof(WorkingInterval) == 16 && alignof(WorkingInterval) == 1);
static_assert(sizeof(WorkingDay) == 58 && alignof(WorkingDay) == 1);

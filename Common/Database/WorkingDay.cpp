/*
 * Fills in the default worked day, adds up a day's slots and compares day records. Ordering looks
 * at the date alone, while equality takes in the whole record.
 */
#include "WorkingDay.h"

#include <cstddef>
#include <cstring>

using Vexil::DateTime::GDateTime;

namespace {
constexpr std::int32_t kHour = 3600000;
}

WorkingDay WorkingDay::defaultWorkingDay() {
  // The image is format: pin the offsets other code and the wire rely on.
  static_assert(offsetof(WorkingDay, fWorking) == 0);
  static_assert(offsetof(WorkingDay, fSpecial) == 1);
  static_assert(offsetof(WorkingDay, fSlots) == 2);
  static_assert(offsetof(WorkingDay, fDate) == 50);
  WorkingDay day;
  day.fWorking = 1;
  day.setSlot(0, 8 * kHour, 12 * kHour);
  day.setSlot(1, 13 * kHour, 17 * kHour);
  return day;
}

void WorkingDay::setSlot(int index, std::int32_t startMs, std::int32_t endMs) {
  WorkingInterval slot;
  slot.startMs = startMs;
  slot.endMs = endMs;
  fSlots[index] = slot;
}

std::int64_t WorkingDay::workingMs() const {
  if (!isWorking()) return 0;
  std::int64_t total = 0;
  // Empty slots add 0 and need no test: the default day gives 14400000 + 14400000 + 0 = 28800000
  // ms, 8 hours.
  for (int i = 0; i < kSlotCount; ++i) total += fSlots[i].lengthMs();
  return total;
}

int WorkingDay::compare(const GDateTime& key) const {
  const GDateTime mine = fDate;
  if (mine < key) return -1;
  return mine == key ? 0 : 1;
}

// Comparing bytes works because the packing leaves no gaps between members; flags and slots count
// here, unlike in compare.
bool operator==(const WorkingDay& a, const WorkingDay& b) { return std::memcmp(&a, &b, sizeof(WorkingDay)) == 0; }

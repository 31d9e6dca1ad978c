// What a team's clients changed and what they read back, and whether each
// read could have come from those changes. A change counts once its client
// was told OK; one told it failed may or may not have happened. Each
// figure checked here has one writer, which works in turn, so a read that
// began at `begin` and ended at `end` (the reader's clock) must show every
// change acknowledged before it began, may show any change begun before it
// ended, and shows nothing else.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace TeamHistory {

using Micros = long long;
// A read after every client ended.
constexpr Micros kAtTheEnd = std::numeric_limits<Micros>::max();

struct Change {
  int value = 0;
  bool acknowledged = false;
  Micros begin = 0;  // the writer's clock before it sent the change
  Micros end = 0;    // and after the answer came
};

// A value one writer sets (a planned effort, an estimate): the last change
// acknowledged before the read began or a later one begun before it ended;
// the first value while none was acknowledged. Empty when it may be read.
inline std::string registerRead(int initial, const std::vector<Change>& writes, Micros begin, Micros end,
                                int value) {
  std::size_t from = 0;
  bool initialStands = true;
  for (std::size_t i = 0; i < writes.size(); ++i)
    if (writes[i].acknowledged && writes[i].end < begin) {
      from = i;
      initialStands = false;
    }
  if (initialStands && value == initial) return {};
  for (std::size_t i = from; i < writes.size(); ++i)
    if (writes[i].begin < end && writes[i].value == value) return {};
  std::string known = initialStands ? std::to_string(initial) : std::string();
  for (std::size_t i = from; i < writes.size(); ++i)
    if (writes[i].begin < end) known += (known.empty() ? "" : " or ") + std::to_string(writes[i].value);
  return "read " + std::to_string(value) + " where " + (known.empty() ? "nothing" : known) + " stood";
}

// Bookings of distinct days, each of minutes that are a distinct power of
// two times kUnit, so that a to-do's booked total names the bookings it
// holds: every one acknowledged before the read began, none begun after it
// ended, and no minutes that no booking wrote. Empty when it may be read.
constexpr int kUnit = 5;

inline std::string bookedRead(const std::vector<Change>& bookings, Micros begin, Micros end, int total) {
  if (total < 0 || total % kUnit != 0) return "booked " + std::to_string(total) + ": no bookings add up to it";
  int left = total / kUnit;
  std::string why;
  for (const Change& booking : bookings) {
    const int bit = booking.value / kUnit;
    const bool held = (left & bit) != 0;
    left &= ~bit;
    if (!held && booking.acknowledged && booking.end < begin)
      why += " the acknowledged booking of " + std::to_string(booking.value) + " is missing;";
    if (held && booking.begin > end) why += " a booking of " + std::to_string(booking.value) + " not yet sent is in;";
  }
  if (left != 0) why += " " + std::to_string(left * kUnit) + " minutes that no booking wrote;";
  return why.empty() ? why : "booked " + std::to_string(total) + ":" + why;
}

}  // namespace TeamHistory

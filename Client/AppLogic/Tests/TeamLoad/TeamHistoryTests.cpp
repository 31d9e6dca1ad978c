// The team-load test's judge of what its clients read: it must flag a lost
// acknowledged change, a value from the future and one nobody wrote, and
// let pass what a change told failed may or may not have left.
#include <gtest/gtest.h>

#include "TeamHistory.h"

namespace {

using TeamHistory::Change;
using TeamHistory::kAtTheEnd;

TEST(TeamHistoryJudge, BookedTotals) {
  // 5 acknowledged at [10, 20], 10 told failed at [30, 40], 20 acknowledged at [50, 60].
  const std::vector<Change> bookings = {{5, true, 10, 20}, {10, false, 30, 40}, {20, true, 50, 60}};
  const struct {
    const char* what;
    TeamHistory::Micros begin, end;
    int total;
    bool allowed;
  } cases[] = {
      {"before anything", 0, 5, 0, true},
      {"a booking in flight may show", 15, 18, 5, true},
      {"or not yet", 15, 18, 0, true},
      {"an acknowledged one lost", 25, 28, 0, false},
      {"one told failed, kept", 45, 48, 15, true},
      {"one told failed, gone", 45, 48, 5, true},
      {"one not yet sent", 21, 25, 25, false},
      {"all at the end", kAtTheEnd, kAtTheEnd, 35, true},
      {"the end without the last", kAtTheEnd, kAtTheEnd, 15, false},
      {"minutes nobody booked", kAtTheEnd, kAtTheEnd, 65, false},
      {"not a sum of bookings", kAtTheEnd, kAtTheEnd, 26, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TeamHistory::bookedRead(bookings, c.begin, c.end, c.total).empty(), c.allowed) << c.what;
}

TEST(TeamHistoryJudge, OneWritersValue) {
  // From 0: 7 acknowledged at [10, 20], 8 told failed at [30, 40], 9 acknowledged at [50, 60].
  const std::vector<Change> writes = {{7, true, 10, 20}, {8, false, 30, 40}, {9, true, 50, 60}};
  const struct {
    const char* what;
    TeamHistory::Micros begin, end;
    int value;
    bool allowed;
  } cases[] = {
      {"the first value", 0, 5, 0, true},
      {"a change in flight", 15, 18, 7, true},
      {"the first value after an acknowledged change", 25, 28, 0, false},
      {"the failed change", 35, 45, 8, true},
      {"a change not yet sent", 25, 28, 9, false},
      {"an older value after a newer acknowledged", 65, 70, 7, false},
      {"a value nobody wrote", 65, 70, 11, false},
      {"the last at the end", kAtTheEnd, kAtTheEnd, 9, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TeamHistory::registerRead(0, writes, c.begin, c.end, c.value).empty(), c.allowed) << c.what;
}

}  // namespace

// The window-free rules of the views: images, status codes, day-name order,
// the header sort toggle and the stored grid flags.
#include <gtest/gtest.h>

#include "TodoViewRules.h"

namespace {

using namespace TodoViews;
using Vexil::DateTime::GDateTime;

// Without children the image is 2, and the collapsed flag plays no part; with children it is 4
// collapsed and 6 expanded. One is added when the object is not checked out, so children,
// collapsed and not checked out give 4 + 1 = 5.
TEST(TodoViewRules, ElementImagesRunFrom2To7) {
  struct Case {
    bool children, collapsed, checkedOut;
    int image;
  } cases[] = {{false, true, true, 2},  {false, false, false, 3}, {true, true, true, 4},
               {true, true, false, 5},  {true, false, true, 6},   {true, false, false, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(elementImageIndex(c.children, c.collapsed, c.checkedOut), c.image)
        << c.children << c.collapsed << c.checkedOut;
}

// The arguments are watched, listed on the task, and checked out. Watching wins over the other two
// and gives 16. Otherwise listed documents start at 0 and attached ones at 14, plus one when not
// checked out.
TEST(TodoViewRules, DocumentImagesByListAndCheckOutAndWatch) {
  EXPECT_EQ(documentImageIndex(false, true, true), 0);
  EXPECT_EQ(documentImageIndex(false, true, false), 1);
  EXPECT_EQ(documentImageIndex(false, false, true), 14);
  EXPECT_EQ(documentImageIndex(false, false, false), 15);
  EXPECT_EQ(documentImageIndex(true, false, false), 16);
  EXPECT_EQ(documentImageIndex(true, true, true), 16);
}

// The instants share one day and lie a millisecond apart, so the milliseconds decide. A tie counts
// as in time: now equal to the end gives 3, and 4 needs a later now. Only group 3 looks at the
// actual end, so the other cases leave it empty.
TEST(TodoViewRules, StatusCodeComparesDayThenMilliseconds) {
  const GDateTime now(2024, 3, 6, 12, 0, 0, 0);
  const GDateTime before(2024, 3, 6, 11, 59, 59, 999), after(2024, 3, 6, 12, 0, 0, 1);
  struct Case {
    int group;
    GDateTime start, end, actualEnd;
    int code;
  } cases[] = {
      {0, before, after, {}, 0},
      {1, now, after, {}, 1},         // start not before now
      {1, before, after, {}, 2},
      {2, before, now, {}, 3},        // now not after the end
      {2, before, before, {}, 4},
      {3, before, now, now, 5},       // actual end not after the planned end
      {3, before, now, after, 6},
  };
  for (const Case& c : cases) {
    TaskStatusFacts facts{c.group, c.start, c.end, c.actualEnd};
    EXPECT_EQ(taskStatusCode(facts, now), c.code) << "group " << c.group << " code " << c.code;
  }
}

// The locale counts from Monday as 0, while the input begins with Sunday. The first name is
// therefore entry (firstDay + 1) % 7: day 5 takes entry 6, "Sat", and day 6 wraps to entry 0,
// "Sun".
TEST(TodoViewRules, DayNamesStartAtTheLocaleFirstDay) {
  const std::array<std::string, 7> sundayFirst{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  using Names = std::array<std::string, 7>;
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 0), (Names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 6), (Names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 5), (Names{"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"}));
}

// Only a column already sorted ascending turns to descending; an unsorted one starts ascending.
TEST(TodoViewRules, HeaderClickTogglesToAscendingFirst) {
  EXPECT_EQ(headerClickSortMark(smNone), smAscending);
  EXPECT_EQ(headerClickSortMark(smDescending), smAscending);
  EXPECT_EQ(headerClickSortMark(smAscending), smDescending);
}

TEST(TodoViewRules, GridFlagsUseTheirOwnBitsAndLeaveTheRestZero) {
  EXPECT_EQ(packGridFlags({true, false, false, false, false}), 0x01);
  EXPECT_EQ(packGridFlags({false, true, false, false, false}), 0x04);
  EXPECT_EQ(packGridFlags({false, false, true, false, false}), 0x08);
  EXPECT_EQ(packGridFlags({false, false, false, true, false}), 0x10);
  EXPECT_EQ(packGridFlags({false, false, false, false, true}), 0x20);
  // 0x3D is the sum of the five flag bits. Going through all byte values shows that 0x02, 0x40 and
  // 0x80 are dropped on the way: 0xFF comes back as 0x3D.
  for (int bits = 0; bits < 256; ++bits) {
    const std::uint8_t kept = std::uint8_t(bits) & 0x3D;
    EXPECT_EQ(packGridFlags(unpackGridFlags(std::uint8_t(bits))), kept) << bits;
  }
}

}  // namespace

namespace view_rules_approvals {

using namespace TodoViews;

// Row 20 is refused, which leaves two rows for seven days, so 14 entries. Days form the outer
// loop: entries 0 and 1 are both day 100, and the last is row 30 on day 100 + 6. Without a write
// check nothing is approved.
TEST(TodoViewRules, WeekApprovalsGoDayByDayOverTheRowsTheUserMayWrite) {
  const auto mayWrite = [](std::uint32_t id) { return id != 20; };
  const std::vector<DayApproval> week = weekApprovals({10, 20, 30}, 100, mayWrite);
  ASSERT_EQ(week.size(), 14u);
  EXPECT_EQ(week[0], (DayApproval{10, 100}));
  EXPECT_EQ(week[1], (DayApproval{30, 100}));
  EXPECT_EQ(week[13], (DayApproval{30, 106}));
  EXPECT_EQ(dayApprovals({10, 20, 30}, 103, mayWrite), (std::vector<DayApproval>{{10, 103}, {30, 103}}));
  EXPECT_TRUE(dayApprovals({10}, 103, nullptr).empty());
}

// The day is the first day plus the column's distance from the first day column, valid for seven
// columns: 12 - 6 = 6 gives 706, and column 13 gives none. Approving a day needs both flags and
// such a column.
TEST(TodoViewRules, DayColumnsAndTheApprovalsEnabling) {
  // The timesheet's days are columns 6 to 12, the approvals view's 12 to 18.
  EXPECT_FALSE(dayOfColumn(5, 6, 700).has_value());
  EXPECT_EQ(dayOfColumn(6, 6, 700), 700);
  EXPECT_EQ(dayOfColumn(12, 6, 700), 706);
  EXPECT_FALSE(dayOfColumn(13, 6, 700).has_value());
  EXPECT_EQ(dayOfColumn(18, 12, 700), 706);
  EXPECT_TRUE(approveWeekEnabled(true, true));
  EXPECT_FALSE(approveWeekEnabled(true, false));
  EXPECT_FALSE(approveWeekEnabled(false, true));
  EXPECT_TRUE(approveDayEnabled(true, true, 12, 6));
  EXPECT_FALSE(approveDayEnabled(true, true, 13, 6));
  EXPECT_FALSE(approveDayEnabled(true, false, 8, 6));
}

}  // namespace view_rules_approvals

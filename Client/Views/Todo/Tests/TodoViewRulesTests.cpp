// The window-free rules of the views: images, status codes, day-name order,
// the header sort toggle and the stored grid flags.
#include <gtest/gtest.h>

#include "TodoViewRules.h"

namespace {

using namespace TodoViews;
using Vexil::DateTime::GDateTime;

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

TEST(TodoViewRules, DocumentImagesByListAndCheckOutAndWatch) {
  EXPECT_EQ(documentImageIndex(false, true, true), 0);
  EXPECT_EQ(documentImageIndex(false, true, false), 1);
  EXPECT_EQ(documentImageIndex(false, false, true), 14);
  EXPECT_EQ(documentImageIndex(false, false, false), 15);
  EXPECT_EQ(documentImageIndex(true, false, false), 16);
  EXPECT_EQ(documentImageIndex(true, true, true), 16);
}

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

TEST(TodoViewRules, DayNamesStartAtTheLocaleFirstDay) {
  const std::array<std::string, 7> sundayFirst{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  using Names = std::array<std::string, 7>;
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 0), (Names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 6), (Names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
  EXPECT_EQ(viewDayNamesFromSundayFirst(sundayFirst, 5), (Names{"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"}));
}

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
  for (int bits = 0; bits < 256; ++bits) {
    const std::uint8_t kept = std::uint8_t(bits) & 0x3D;
    EXPECT_EQ(packGridFlags(unpackGridFlags(std::uint8_t(bits))), kept) << bits;
  }
}

}  // namespace

// The window-free rules of the small dialogs and the shared kit: the
// rights' three states, the state flag word, the level colour gradation
// and cell texts, and the predecessor tree's skip.
#include <gtest/gtest.h>

#include "ComboTreeSkip.h"
#include "LevelColours.h"
#include "TaskStateFlags.h"
#include "TristateRights.h"

namespace {

TEST(TristateRights, SettingsMapToBoxStatesAndBack) {
  using TristateRights::BoxState;
  const struct {
    std::uint8_t setting;
    BoxState box;
    std::uint8_t writtenBack;
  } cases[] = {{0, BoxState::Unchecked, 0}, {1, BoxState::Grayed, 1}, {2, BoxState::Checked, 2}, {3, BoxState::Unchecked, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(TristateRights::boxOfSetting(c.setting), c.box) << int(c.setting);
    EXPECT_EQ(TristateRights::settingOfBox(TristateRights::boxOfSetting(c.setting)), c.writtenBack);
  }
}

TEST(TaskStateFlags, FlagWordsDecodeIntoTheDialogsFieldsAndBack) {
  using TaskStateFlags::Fields;
  const struct {
    std::uint32_t flags;
    Fields fields;
  } cases[] = {
      {0x573, {3, 2, true, true, 2, true}},
      {0x120, {0, 0, true, false, 2, false}},
      {0x1E8, {0, 1, true, true, 3, false}},
      {0x1EB, {3, 1, true, true, 3, false}},
      {0x000, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TaskStateFlags::decode(c.flags), c.fields) << std::hex << c.flags;
    EXPECT_EQ(TaskStateFlags::encode(c.fields), c.flags) << std::hex << c.flags;
  }
  // Bits 11 to 31 are never written; wide values are cut to their field.
  EXPECT_EQ(TaskStateFlags::encode(TaskStateFlags::decode(0xFFFFFFFFu)), 0x7FFu);
  EXPECT_EQ(TaskStateFlags::encode(Fields{9, 5, false, false, 8, false}), 0x1u | 0x1u << 3);
}

TEST(TaskStateFlags, ANewModelGetsOneVisibleUserStatePerGroup) {
  for (int group = 0; group < TaskStateFlags::kGroupCount; ++group)
    EXPECT_EQ(TaskStateFlags::encode(TaskStateFlags::newModelState(group)), 0x1E8u + unsigned(group));
  EXPECT_STREQ(TaskStateFlags::kTodoCategoryItems[2], "Archive        ");
}

std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r | g << 8 | b << 16); }

TEST(LevelColours, GradationRunsFromTheChosenColourTowardsWhite) {
  const struct {
    std::uint32_t chosen;
    std::size_t levels;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {LevelColours::kGradationPreset, 1, {rgb(127, 127, 255)}},
      {LevelColours::kGradationPreset, 3, {rgb(63, 63, 255), rgb(126, 126, 255), rgb(189, 189, 255)}},
      {0, 4, {rgb(51, 51, 51), rgb(102, 102, 102), rgb(153, 153, 153), rgb(204, 204, 204)}},
      {0xFFFFFF, 3, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
      {rgb(10, 20, 30), 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelColours::gradation(c.chosen, c.levels), c.expected);

  // Steps 5, 23 and 14: the division is taken before the product.
  const auto ten = LevelColours::gradation(rgb(200, 0, 100), 10);
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten.front(), rgb(205, 23, 114));
  EXPECT_EQ(ten.back(), rgb(250, 230, 240));
}

TEST(LevelColours, CellTextsSitWhereTheGridDrawsThem) {
  const struct {
    int col, row;
    int x, y;
    const char* text;
  } cases[] = {
      {0, 0, 12, 21, "Level"},
      {1, 0, 13, 21, "Colour"},
      {0, 1, 10 + 16 - 5, 21, "1"},
      {0, 12, 10 + 16 - 5, 21, "12"},
      {1, 3, 10, 20, ""},
  };
  for (const auto& c : cases) {
    const LevelColours::CellText t = LevelColours::cellText(c.col, c.row, 10, 20, 42);
    EXPECT_EQ(t.text, c.text) << c.col << "," << c.row;
    if (*c.text) {
      EXPECT_EQ(t.x, c.x) << c.col << "," << c.row;
      EXPECT_EQ(t.y, c.y) << c.col << "," << c.row;
    }
  }
  // An odd cell width truncates the half towards zero.
  EXPECT_EQ(LevelColours::cellText(0, 1, 0, 0, 31).x, 15 - 5);
}

TEST(ComboTreeSkip, AMoveOntoTheBarredNodeJumpsOverItInItsDirection) {
  const struct {
    int barred, last, count;
    int target;
  } cases[] = {
      {2, 1, 5, 3},   // from above: the node below
      {2, 3, 5, 1},   // from below: the node above
      {2, 0, 5, 3},   // from further above
      {4, 3, 5, -1},  // barred last, from above: stay
      {0, 1, 5, -1},  // barred first... but 0 also means "none": from below
      {0, 0, 1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComboTreeSkip::skipTarget(c.barred, c.last, c.count), c.target)
        << c.barred << " " << c.last << " " << c.count;
  EXPECT_EQ(ComboTreeSkip::barredIndex({1, 1, 2, 1, 2}), 2);
  EXPECT_EQ(ComboTreeSkip::barredIndex({1, 1}), 0);
}

}  // namespace

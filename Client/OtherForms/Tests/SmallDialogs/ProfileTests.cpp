// What the small dialogs store in the profile: the level colours, one
// transaction block per change and kept after the profile is reopened; the
// question bits, each written alone; a state description's edit.
#include "DbStateModel.h"
#include "DisplayOptions.h"
#include "LevelColours.h"
#include "ProfileOptions.h"
#include "QuestionPreferences.h"
#include "SmallDialogsFixture.h"
#include "TaskStateFlags.h"

namespace SmallDialogsTest {
namespace {

using LevelColours::kWindowColour;

// Changes settings through LevelColours, QuestionPreferences and TaskStateFlags and then reads the
// stored objects back. The LevelColours and QuestionPreferences calls are made without a
// surrounding block, while direct setters and applyEdit run inside inBlock. Where a value must
// last, reopen() comes between writing and reading, and the objects are then fetched anew from the
// storage's root.
class LevelList : public SmallDialogsFixture {
protected:
  // Looked up on every call instead of being cached, so the tests can go on using it after
  // reopen().
  DisplayOptions* options() { return dynamic_cast<ClientDatabaseRoot*>(storage->getRoot())->displayOptions(); }
  std::vector<std::uint32_t> levels() { return LevelColours::levels(options()); }
};

TEST_F(LevelList, ANewProfileHasOneWhiteLevel) { EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFFFFFF})); }

TEST_F(LevelList, AddingAppendsTheWindowColourAndRemovingTakesTheLastButNeverTheOnlyOne) {
  LevelColours::addLevel(options());
  LevelColours::addLevel(options());
  // Levels count from 0, so index 1 is the second of three; the colours on both sides must stay as
  // they are.
  ASSERT_TRUE(LevelColours::setLevel(options(), 1, 0x123456));
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFFFFFF, 0x123456, kWindowColour}));
  EXPECT_TRUE(LevelColours::removeLastLevel(options()));
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFFFFFF, 0x123456}));
  EXPECT_TRUE(LevelColours::removeLastLevel(options()));
  EXPECT_FALSE(LevelColours::removeLastLevel(options())) << "the only level stays";
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFFFFFF}));
  EXPECT_FALSE(LevelColours::setLevel(options(), 1, 0x1)) << "no such level";
}

TEST_F(LevelList, AnEmptyListGetsOneWindowLevel) {
  // The list is emptied directly, because removeLastLevel refuses to take the only level.
  inBlock([&] { options()->levelColours().clear(); });
  EXPECT_TRUE(LevelColours::ensureOneLevel(options()));
  // The result tells whether a level was added, so a second call answers false and the list still
  // has one entry.
  EXPECT_FALSE(LevelColours::ensureOneLevel(options()));
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{kWindowColour}));
}

TEST_F(LevelList, AGradationIsStoredAndReadBackAfterReopening) {
  for (int i = 0; i < 2; ++i) LevelColours::addLevel(options());
  LevelColours::applyGradation(options(), LevelColours::kGradationPreset);
  reopen();
  // Three levels divide the distance to white by 4: 255 / 4 is 63, so red and green run 63, 126,
  // 189 (3F, 7E, BD). Blue, in the high byte, is already 255 and stays.
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFF3F3F, 0xFF7E7E, 0xFFBDBD}));
}

TEST_F(SmallDialogsFixture, EachQuestionBitIsStoredAloneAndKept) {
  ProfileOptions* options = root->profileOptions();
  inBlock([&] {
    options->setBehaviourFlags(0x77);
    options->setStateFlags(0x03);
  });
  QuestionPreferences::storeRangeWarningShiftOnly(options, true);
  // Setting and clearing the bit must lead back to exactly 0x77, which shows that no neighbouring
  // bit is touched.
  QuestionPreferences::storeRangeWarningShiftOnly(options, false);
  EXPECT_EQ(options->behaviourFlags(), 0x77);
  QuestionPreferences::storeRangeWarningShiftOnly(options, true);
  QuestionPreferences::storeShowStateChangeDialog(options, false);
  reopen();
  options = dynamic_cast<ClientDatabaseRoot*>(storage->getRoot())->profileOptions();
  // 0x77 plus the bit 0x08 gives 0x7F. In the state flags, 0x03 without the show bit 0x01 leaves
  // 0x02, the recursive default.
  EXPECT_EQ(options->behaviourFlags(), 0x7F);
  EXPECT_EQ(options->stateFlags(), 0x02);
  EXPECT_TRUE(QuestionPreferences::rangeWarningShiftOnly(options));
  EXPECT_FALSE(QuestionPreferences::showStateChangeDialog(options));
  EXPECT_TRUE(QuestionPreferences::recursiveStateChange(options));
}

TEST_F(SmallDialogsFixture, AnEditWritesEverythingButTheGroup) {
  TaskStateDescr* state = nullptr;
  inBlock([&] {
    const std::uint32_t g = newGroup();
    auto* model = new (storage.get()) TaskStateModel(g, "Kanban", false);
    state = new (storage.get()) TaskStateDescr(g, "Doing", 0x1EA);
    model->append(state, true);
  });
  TaskStateFlags::Fields edited = TaskStateFlags::decode(0x573);
  inBlock([&] { TaskStateFlags::applyEdit(state, "Done", edited); });
  EXPECT_EQ(std::string(state->name().c_str()), "Done");
  edited.group = 2;
  // The edit asks for group 3 (0x573), but the state was created in group 2 (0x1EA). Everything
  // except the group is taken over, so the word becomes 0x572.
  EXPECT_EQ(state->flags(), TaskStateFlags::encode(edited)) << "group Active kept";
}

}  // namespace
}  // namespace SmallDialogsTest

// The level colour and state description dialogs offscreen.
#include <QMouseEvent>
#include <deque>

#include "DescrAddForm.h"
#include "DisplayOptions.h"
#include "LevelColorForm.h"
#include "LevelColours.h"
#include "SmallDialogsFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"

namespace SmallDialogsTest {
namespace {

// Colour answers in advance; every dialog's starting colour is recorded.
class ColourPrompts final : public Ui::Prompts {
public:
  // A message fails the test but still returns an answer, so the dialog under test can carry on
  // and close.
  Ui::ModalResult message(std::string_view, Ui::MessageKind, Ui::MessageButtons, std::string_view) override {
    ADD_FAILURE() << "no message expected";
    return Ui::ModalResult::Cancel;
  }
  bool inputText(std::string_view, std::string_view, std::string&) override { return false; }
  std::optional<std::string> openFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> saveFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<Ui::Color> chooseColor(Ui::Color initial) override {
    // Recorded before the queue is examined, so even an unexpected dialog leaves its starting
    // colour behind.
    started.push_back(initial);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected colour dialog";
      return std::nullopt;
    }
    // Copied before pop_front, which destroys the element at the front.
    const std::optional<Ui::Color> a = answers.front();
    answers.pop_front();
    return a;
  }
  // Used up from front to back, one for each dialog. An entry of nullopt plays a cancelled dialog,
  // while an empty queue means that the dialog should not have opened.
  std::deque<std::optional<Ui::Color>> answers;
  std::vector<Ui::Color> started;
};

class LevelColourDialog : public SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    form = std::make_unique<TLevelColorForm>();
  }
  void TearDown() override {
    // Reset here because members are destroyed only after TearDown, when the fixture has already
    // been taken down.
    form.reset();
    SmallDialogsFixture::TearDown();
  }
  std::vector<std::uint32_t> levels() { return LevelColours::levels(root->displayOptions()); }
  // Shows the dialog, runs `body` in it, and closes it with "Close".
  void whileShown(std::function<void()> body) {
    // The click after body ends the modal showing, so whileShown returns only once the dialog is
    // closed and the stored levels can be compared.
    whenShown(form.get(), [&, body] {
      body();
      form->Button4->click();
    });
    form->showModal();
  }
  // A double click in the grid at a client point, after its release.
  void doubleClickAt(int x, int y) {
    // The double click handler takes no coordinates, so the mouse release before it has to supply
    // the point.
    form->DrawGridMouseUp(x, y);
    form->DrawGridDblClick();
  }

  ColourPrompts prompts;
  // Declared after prompts because it refers to it. Members are destroyed in reverse order, so the
  // prompts outlive their registration.
  Ui::ScopedPrompts scoped{prompts};
  std::unique_ptr<TLevelColorForm> form;
};

// The list goes from one white level to three, the first turns green, and the last is removed.
// With the heading row that makes 4 and then 3 grid rows.
TEST_F(LevelColourDialog, ButtonsStoreEachChangeAtOnceAndTheGridFollows) {
  int rowsAfterAdd = 0, rowsAfterRemove = 0;
  // The first answer serves the level's colour, and the second cancels the gradation.
  prompts.answers = {0x00FF00u, std::nullopt};
  whileShown([&] {
    EXPECT_EQ(form->DrawGrid->rowCount(), 2) << "a new profile shows one level";
    form->Button1->click();
    form->Button1->click();
    rowsAfterAdd = form->DrawGrid->rowCount();
    // Row 0 holds the headings, so row 1 is the first level.
    form->DrawGrid->focusCell(1, 1);
    form->Button5->click();  // level 1 becomes green
    form->Button3->click();  // gradation cancelled: nothing changes
    form->Button2->click();  // the last level goes, not the selected one
    rowsAfterRemove = form->DrawGrid->rowCount();
    picture(form.get(), "small_dialogs_level_colours.png");
  });
  EXPECT_EQ(rowsAfterAdd, 4);
  EXPECT_EQ(rowsAfterRemove, 3);
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0x00FF00, LevelColours::kWindowColour}));
  // "Level Color" opens with what the dialog last held; the gradation with blue.
  EXPECT_EQ(prompts.started, (std::vector<Ui::Color>{0, LevelColours::kGradationPreset}));
}

TEST_F(LevelColourDialog, TheLastLevelCannotBeRemoved) {
  whileShown([&] { form->Button2->click(); });
  EXPECT_EQ(levels().size(), 1u);
  EXPECT_EQ(form->DrawGrid->rowCount(), 2);
}

TEST_F(LevelColourDialog, AGradationColoursEveryLevelAndKeepsTheCount) {
  prompts.answers = {0x000000u};
  whileShown([&] {
    for (int i = 0; i < 3; ++i) form->Button1->click();
    form->Button3->click();
  });
  // Four levels divide the distance from black to white by 5: 255 / 5 is 51, or 0x33, added once
  // more for each level.
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0x333333, 0x666666, 0x999999, 0xCCCCCC}));
}

TEST_F(LevelColourDialog, ADoubleClickOnALevelsColourStartsFromThatColour) {
  // One answer for three double clicks: a dialog opened from the heading or the number column
  // would find the queue empty and fail the test.
  prompts.answers = {0x0000FFu};
  whileShown([&] {
    form->Button1->click();
    // Taken after the level was added, since row 2 doesn't exist before that. The offset of 2 puts
    // the point inside the cell rather than on its edge.
    const Ui::Rect level2 = form->DrawGrid->cellRect(1, 2);
    doubleClickAt(level2.left + 2, level2.top + 2);
    const Ui::Rect header = form->DrawGrid->cellRect(1, 0);
    doubleClickAt(header.left + 2, header.top + 2);  // no dialog
    const Ui::Rect number = form->DrawGrid->cellRect(0, 1);
    doubleClickAt(number.left + 2, number.top + 2);  // no dialog
  });
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{0xFFFFFF, 0x0000FF}));
  // The window colour as the canvas shows it.
  EXPECT_EQ(prompts.started, (std::vector<Ui::Color>{Ui::resolveColor(LevelColours::kWindowColour)}));
}

class StateDescription : public SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    form = std::make_unique<TDescrAddForm>();
  }
  void TearDown() override {
    form.reset();
    SmallDialogsFixture::TearDown();
  }
  std::unique_ptr<TDescrAddForm> form;
};

TEST_F(StateDescription, AStatesFlagWordShowsInTheControlsAndComesBack) {
  form->copyState("Archived", 0x573);
  EXPECT_EQ(form->groupText(), "Closed");
  // The item's trailing blanks are part of the text and have to match exactly.
  EXPECT_EQ(form->todoCategoryText(), "Archive        ");
  EXPECT_EQ(form->changeByText(), "Manager");
  EXPECT_TRUE(form->SelByManagerChB->isChecked());
  EXPECT_TRUE(form->SelByUserChB->isChecked());
  EXPECT_TRUE(form->RequiresApproveChB->isChecked());
  EXPECT_EQ(form->flags(), 0x573u);

  // Loaded into the same form, so whatever the first state left must be overwritten: the user box
  // goes from checked to unchecked, and no bit of 0x573 may show up in the result.
  form->copyState("Proposed", 0x120);
  EXPECT_EQ(form->groupText(), "Planning");
  EXPECT_EQ(form->todoCategoryText(), "Active Invisible");
  EXPECT_TRUE(form->SelByManagerChB->isChecked());
  EXPECT_FALSE(form->SelByUserChB->isChecked());
  EXPECT_EQ(form->flags(), 0x120u);
  EXPECT_EQ(form->stateName(), "Proposed");
}

TEST_F(StateDescription, ANewModelsStatesAreNamedAfterTheGroups) {
  std::vector<std::pair<std::string, std::uint32_t>> states;
  for (int group = 0; group < TaskStateFlags::kGroupCount; ++group) {
    form->copyState("", TaskStateFlags::newModelState(group));
    // copyState was given no name, so the name is typed in from the group's text, as it stands
    // once the flags have selected the group.
    form->NameEdit->setText(QString::fromStdString(form->groupText()));
    states.emplace_back(form->stateName(), form->flags());
  }
  EXPECT_EQ(states, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"Planning", 0x1E8}, {"Inactive", 0x1E9}, {"Active", 0x1EA}, {"Closed", 0x1EB}}));
}

TEST_F(StateDescription, AnEditsRestrictionsEndWithTheDialogWhateverTheAnswer) {
  form->copyState("Doing", 0x1EA);
  form->restrictForEdit(true);
  // Each flag starts as the opposite of the expected value, so steps that never ran would be
  // noticed.
  bool groupOn = true, todoOn = true, approveOn = true, nameOn = false;
  whenShown(form.get(), [&] {
    // The controls must be examined while the form is up, because the restrictions are gone again
    // when showModal returns.
    groupOn = form->GroupCB->isEnabled();
    todoOn = form->TodoCategoryCB->isEnabled();
    approveOn = form->RequiresApproveChB->isEnabled();
    nameOn = form->NameEdit->isEnabled();
    picture(form.get(), "small_dialogs_state_description.png");
    form->CancelBtn->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Cancel);
  EXPECT_FALSE(groupOn);
  EXPECT_FALSE(todoOn);
  EXPECT_FALSE(approveOn);
  EXPECT_TRUE(nameOn);
  // Cancel lifts the restrictions just as OK does further down, so a form used again for a new
  // state starts with every control usable.
  EXPECT_TRUE(form->GroupCB->isEnabled());
  EXPECT_TRUE(form->TodoCategoryCB->isEnabled());
  EXPECT_TRUE(form->RequiresApproveChB->isEnabled());

  // A model not in use keeps only the group.
  form->restrictForEdit(false);
  // Checked before any showing: the restriction applies as soon as restrictForEdit is called and
  // lasts until the next showing ends.
  EXPECT_FALSE(form->GroupCB->isEnabled());
  EXPECT_TRUE(form->TodoCategoryCB->isEnabled());
  whenShown(form.get(), [&] {
    form->NameEdit->clear();
    form->OKBtn->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Ok) << "an empty name is accepted";
  EXPECT_TRUE(form->GroupCB->isEnabled());
}

}  // namespace
}  // namespace SmallDialogsTest

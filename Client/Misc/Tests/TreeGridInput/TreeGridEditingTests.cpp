// The in-place editor: opening by a slow second click, by typing and by
// Enter; where it sits; what it takes; the check and the commit.
#include "TreeGridInputTestSupport.h"
#include "Ui/DateFormat.h"
#include "Ui/ScriptedPrompts.h"

using State = TreeGridInputController::EditorState;

// The editor goes from Hidden to Armed to Shown. A click on the cell that is already current only
// arms it and starts the timer, which leaves time for a double click; the timer then shows the
// editor with the stored text and switches itself off.
TEST_F(TreeGridInputFixture, ASlowSecondClickOpensTheEditorOnlyWhenTheTimerFires) {
  click(0, 1);
  EXPECT_EQ(input().editorState(), State::Hidden) << "the first click only selects";
  click(0, 1);
  EXPECT_EQ(input().editorState(), State::Armed);
  EXPECT_FALSE(edit()->isVisible());
  input().editTimer().fire();
  EXPECT_EQ(input().editorState(), State::Shown);
  EXPECT_TRUE(edit()->isVisible());
  EXPECT_TRUE(grid.fEditing);
  EXPECT_EQ(edit()->text().toStdString(), "Project A");
  EXPECT_FALSE(input().editTimer().enabled());
}

TEST_F(TreeGridInputFixture, ADoubleClickWhileArmedCancelsTheOpening) {
  click(1, 2);
  click(1, 2);
  ASSERT_EQ(input().editorState(), State::Armed);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(1, 2));
  // Firing the timer after the double click proves that the opening was cancelled and not just
  // delayed.
  input().editTimer().fire();
  EXPECT_EQ(input().editorState(), State::Hidden);
  EXPECT_FALSE(grid.fEditing);
  // The next slow click opens again.
  click(1, 2);
  input().editTimer().fire();
  EXPECT_EQ(input().editorState(), State::Shown);
}

// Expected indents in the first column are 0 + 26 + 16 + 2 = 44 at level 1 and 12 more, 56, at
// level 2. Beyond the indent the editor keeps two pixels at the left: with indent 44 it starts 46
// pixels into the cell, and a cell 160 wide leaves it 160 - 44 - 3 = 113.
TEST_F(TreeGridInputFixture, TheEditorSitsInsideTheCellAfterTheIndentAndImage) {
  // Expanding row 1 puts a child in row 2, which gives the level 2 case.
  grid.expand(1);
  struct Case {
    int col, row, indent;
  } cases[] = {
      {0, 1, 0 * 12 + 26 + 16 + 2},  // level 1: strip and image
      {0, 2, 1 * 12 + 26 + 16 + 2},  // level 2
      {1, 2, 0},                     // other columns: no indent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "col " << c.col << " row " << c.row);
    input().placeEditor(c.col, c.row, true);
    Ui::Rect r = grid.cellRect(c.col, c.row);
    Ui::Rect e = input().editor().bounds();
    EXPECT_EQ(e.top, r.top + 2);
    EXPECT_EQ(e.left, r.left + c.indent + 2);
    EXPECT_EQ(e.width(), r.width() - c.indent - 3);
    EXPECT_EQ(e.height(), grid.rowHeight(c.row) - 3);
  }
}

TEST_F(TreeGridInputFixture, TypingOnADateCellOpensWithADigitOrTheStoredText) {
  // Dates are keyed by row id, not by row number: row 2 holds id 20.
  dates[20] = "01/05/2026";
  click(3, 2);
  // A digit replaces the stored text, as the start of a new date.
  type('1');
  EXPECT_EQ(input().editorState(), State::Shown);
  EXPECT_EQ(edit()->text().toStdString(), "1");
  QTest::keyClick(edit(), Qt::Key_Escape);
  EXPECT_EQ(input().editorState(), State::Hidden);
  EXPECT_EQ(provider.setFieldValueCalls, 0) << "Escape calls nothing";

  // Another cell's text never stays in the editor for this one.
  click(0, 1);
  input().placeEditor(0, 1, true);
  click(3, 2);
  // A letter cannot start a date, so it opens the editor with the stored text and is itself
  // dropped.
  type('a');
  EXPECT_EQ(input().editorState(), State::Shown);
  EXPECT_EQ(edit()->text().toStdString(), "01/05/2026");
}

TEST_F(TreeGridInputFixture, AnIntegerEditorTakesDigitsOnly) {
  click(1, 1);  // "Project A" (10): duration 4
  key(Qt::Key_Return);
  ASSERT_EQ(input().editorState(), State::Shown);
  EXPECT_EQ(edit()->text().toStdString(), "4");
  // The letter, Backspace and the minus sign are all refused, so the 4 stays; the digit is then
  // added behind it.
  QTest::keyClick(edit(), 'x');
  QTest::keyClick(edit(), Qt::Key_Backspace);
  QTest::keyClick(edit(), '-');
  EXPECT_EQ(edit()->text().toStdString(), "4");
  QTest::keyClick(edit(), '2');
  EXPECT_EQ(edit()->text().toStdString(), "42");
}

// Types 1, 2 and 3 take digits. Type 3 adds the date separator and character 8, the backspace;
// type 2 takes both separators; type 1 refuses even the backspace. Types 0 and 5 take letters too.
TEST(TreeGridText, TheEditorFilterPerColumnType) {
  TreeGridText::Separators s{U'.', U':'};
  struct Case {
    int type;
    char32_t ch;
    bool accepted;
  } cases[] = {
      {1, U'7', true},  {1, U'a', false}, {1, 8, false},     {1, U'.', false},
      {3, U'7', true},  {3, U'.', true},  {3, U':', false},  {3, 8, true},    {3, U'a', false},
      {2, U'7', true},  {2, U':', true},  {2, U'.', true},   {2, U'x', false},
      {0, U'x', true},  {5, U'x', true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TreeGridText::editorAccepts(c.type, c.ch, s), c.accepted)
        << "type " << c.type << " char " << static_cast<int>(c.ch);
}

// Times are fractions of a day: a bare 12 is noon, 0.5, and 6:00 pm is 18 / 24 = 0.75, while 12:00
// am is 0.
TEST(TreeGridText, TimeTexts) {
  EXPECT_DOUBLE_EQ(*TreeGridText::parseTime("12", U':'), 0.5);
  EXPECT_DOUBLE_EQ(*TreeGridText::parseTime("6:00", U':'), 0.25);
  EXPECT_DOUBLE_EQ(*TreeGridText::parseTime("6:00 pm", U':'), 0.75);
  EXPECT_DOUBLE_EQ(*TreeGridText::parseTime("12:00 am", U':'), 0.0);
  // These fail on an hour or minute out of range, too many parts, a stray letter, a missing hour,
  // 13 with pm, or a separator other than the one passed.
  for (const char* bad : {"", "24:00", "7:60", "1:2:3:4", "12x", ":30", "13 pm", "6.00"})
    EXPECT_FALSE(TreeGridText::parseTime(bad, U':')) << bad;
  EXPECT_EQ(TreeGridText::formatTime(0.75, U':'), "18:00:00");
  // Whole days are dropped: 1.5 shows as noon, here with the separator that was passed.
  EXPECT_EQ(TreeGridText::formatTime(1.5, U'.'), "12.00.00");
}

// The text is compared with the stored one before the provider is called, so opening a cell and
// pressing Enter writes nothing.
TEST_F(TreeGridInputFixture, CommittingAnUnchangedTextCallsNothing) {
  click(0, 1);
  key(Qt::Key_Return);
  QTest::keyClick(edit(), Qt::Key_Return);
  EXPECT_EQ(input().editorState(), State::Hidden);
  EXPECT_EQ(provider.setFieldValueCalls, 0);
}

// Typing 2 behind the stored 4 commits 42. One call to the provider and one row event are
// expected, so closing the editor must not commit a second time.
TEST_F(TreeGridInputFixture, EnterCommitsOnceAndRaisesOnRowChanged) {
  click(1, 1);
  key(Qt::Key_Return);
  QTest::keyClick(edit(), '2');
  QTest::keyClick(edit(), Qt::Key_Return);
  EXPECT_EQ(provider.setFieldValueCalls, 1);
  EXPECT_EQ(provider.lastSetColumn, 1);
  EXPECT_EQ(provider.lastSetValue, "42");
  EXPECT_EQ(rowChanged, std::vector<int>{1});
  EXPECT_EQ(input().editorState(), State::Hidden);
  EXPECT_FALSE(grid.fEditing);
}

// The order matters: the text is committed for row 1 first, and only then does the current row
// become 2.
TEST_F(TreeGridInputFixture, DownInTheEditorCommitsAndMovesOn) {
  click(0, 1);
  key(Qt::Key_Return);
  edit()->setText("Renamed");
  QTest::keyClick(edit(), Qt::Key_Down);
  EXPECT_EQ(provider.setFieldValueCalls, 1);
  EXPECT_EQ(grid.row(), 2);
  EXPECT_EQ(grid.currentRowText(), "Project B");
}

// Column 1 takes whole numbers, so 1.5 is refused too. Column 4 holds 0.5 of a day, which the
// editor shows as 12:00:00.
TEST_F(TreeGridInputFixture, ATextThatIsNotANumberIsRefusedAndTheStoredTextComesBack) {
  struct Case {
    int col;
    const char* typed;
    const char* stored;
  } cases[] = {{1, "12x", "4"}, {1, "1.5", "4"}, {4, "25:00", "12:00:00"}, {4, "noon", "12:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    click(c.col, 1);
    key(Qt::Key_Return);
    // setText bypasses the key filter, so the check at commit has to catch the text.
    edit()->setText(c.typed);
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(provider.setFieldValueCalls, 0);
    EXPECT_EQ(input().editorState(), State::Shown) << "the editor stays open";
    EXPECT_EQ(edit()->text().toStdString(), c.stored);
    // A mouse press elsewhere is refused the same way.
    edit()->setText(c.typed);
    // The refusal also blocks the move: the click on row 3 leaves row 1 current.
    click(0, 3);
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(edit()->text().toStdString(), c.stored);
    // Escape closes the editor without a commit, so the next case starts from a hidden one.
    QTest::keyClick(edit(), Qt::Key_Escape);
  }
}

// Adds nothing to the fixture; it only gives the test below its own suite name.
class TreeGridInput_built_ahead_faults : public TreeGridInputFixture {};

// A start or end typed in the grid is a whole date, or refused with a
// message while the stored date comes back (the provider once dropped it
// without a word).
TEST_F(TreeGridInput_built_ahead_faults, ATypedDateIsTakenWholeOrRefusedWithAMessage) {
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"99/99/9999 garbage", false}, {"31/02/2026", false}, {"12/03/2026 noon", false},
               {"02/06/2026", true}};
  // Day first is pinned, so 31/02/2026 is refused for its day and 02/06/2026 is read as 2 June.
  Ui::LocaleFacts facts = Ui::LocaleFacts::english();
  facts.shortDateFormat = "dd/mm/yyyy";
  const Ui::ScopedLocaleFacts locale(facts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Ui::ScriptedPrompts prompts;
    Ui::ScopedPrompts scoped(prompts);
    // An answer is scripted only where a message is expected; the accepted date must ask nothing.
    if (!c.taken) prompts.answerMessage(Ui::ModalResult::Ok);
    // The provider counts over all cases, so each one compares with the count before it.
    const int calls = provider.setFieldValueCalls;
    click(3, 1);
    key(Qt::Key_Return);
    edit()->setText(c.typed);
    QTest::keyClick(edit(), Qt::Key_Return);
    if (c.taken) {
      EXPECT_EQ(provider.setFieldValueCalls, calls + 1);
      EXPECT_TRUE(prompts.asked().empty());
      continue;
    }
    // A refusal leaves three traces: no call to the provider, exactly one message quoting the
    // typed text, and the stored date back in an editor that stays open.
    EXPECT_EQ(provider.setFieldValueCalls, calls);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "'" + std::string(c.typed) + "' is not a valid date");
    EXPECT_EQ(input().editorState(), State::Shown) << "the editor stays open";
    EXPECT_EQ(edit()->text().toStdString(), "12/03/2026");
    QTest::keyClick(edit(), Qt::Key_Escape);
  }
}

// The editor closes and the editing flag is cleared even though the provider threw; the exception
// goes on to the caller, and no row change is reported for a value that was not stored.
TEST_F(TreeGridInputFixture, AProviderErrorHidesTheEditorAndGoesOn) {
  click(0, 1);
  key(Qt::Key_Return);
  edit()->setText("Renamed");
  provider.failSetFieldValue = "locked by another user";
  // The controller is called directly, because Qt does not support exceptions thrown through its
  // event handling.
  EXPECT_THROW(input().editorKeyDown(Ui::Keys::Return), std::runtime_error);
  EXPECT_EQ(input().editorState(), State::Hidden);
  EXPECT_FALSE(grid.fEditing);
  EXPECT_TRUE(rowChanged.empty());
}

TEST_F(TreeGridInputFixture, NoEditorOnReadOnlyCellsRowsOrGrids) {
  // Closes an editor it managed to open, so that each probe starts from a hidden one.
  auto opensOn = [&](int col, int row) {
    click(col, row);
    key(Qt::Key_Return);
    bool shown = input().editorState() == State::Shown;
    if (shown) QTest::keyClick(edit(), Qt::Key_Escape);
    return shown;
  };
  // The same cell opens first, which shows that the later refusals come from the row and grid
  // flags and not from the cell.
  EXPECT_TRUE(opensOn(0, 2));
  EXPECT_FALSE(opensOn(2, 2)) << "read-only column";
  provider.readOnlyIds.insert(20);
  EXPECT_FALSE(opensOn(0, 2)) << "read-only row";
  provider.readOnlyIds.clear();
  grid.fReadOnly = true;
  EXPECT_FALSE(opensOn(0, 2)) << "read-only grid";
}

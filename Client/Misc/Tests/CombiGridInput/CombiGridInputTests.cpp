// Combined grid interaction: clicks on check boxes and headers, the chooser's
// guard and placement, search, the editor's Escape and Ctrl marking, with a
// fake clock, keyboard and scripted prompts.
#include <gtest/gtest.h>

#include <cstdint>

#include "CombiGrid.h"
#include "CombiGridChooser.h"
#include "CombiGridEditor.h"
#include "ScreenGeometry.h"
#include "Ui/Clock.h"
#include "Ui/DateFormat.h"
#include "Ui/Keyboard.h"
#include "Ui/ScriptedPrompts.h"

namespace {

// One call of onCellChanged, kept so that a test can check what was reported, how often and in
// which order.
struct Change {
  CombiGridItem* item;
  int field;
  float value;
  std::string text;
};

// Four rows "r1".."r4", each: text, check box, list, date, button.
class CombiGridInput : public ::testing::Test {
protected:
  void SetUp() override {
    // Without a row for the root, row 0 is the header and items[i] sits in row i + 1. The columns
    // are created in field order, so column and field numbers agree as well.
    grid.fShowRoot = false;
    grid.setClientSize({600, 300});
    grid.fAllCols.clear();
    for (int f = 0; f < 5; ++f) {
      CombiGrid::ColState s;
      s.field = f;
      s.width = 100;
      s.caption = "F" + std::to_string(f);
      grid.fAllCols.push_back(s);
    }
    grid.applyColumns(true);
    grid.beginUpdate(false);
    grid.fRoot = new CombiGridItem(&grid);
    for (int i = 1; i <= 4; ++i) {
      // addChild makes cell 0 with the row's text, and each addField appends the next cell, so the
      // order of these calls gives the cell numbers used below.
      CombiGridItem* item = grid.fRoot->addChild("r" + std::to_string(i));
      item->addField("check");
      item->fCells[1].setKind(CombiGridItem::kCheck);
      item->addField("list");
      item->fCells[2].setKind(CombiGridItem::kList);
      item->addField("date");
      item->fCells[3].setKind(CombiGridItem::kDate);
      item->addField("button");
      item->fCells[4].setKind(CombiGridItem::kButton);
      items.push_back(item);
    }
    grid.endUpdate(7, nullptr, 0);
    // This listener records and writes nothing back. The grid stores a ticked check box itself,
    // but an edited text stays as it was in the cell while a listener is set.
    grid.onCellChanged = [this](CombiGridItem* item, int field, float value, const std::string& text) {
      changes.push_back({item, field, value, text});
    };
    grid.onFillList = [](CombiGridItem*, std::vector<std::string>& list) { list = {"Low", "Medium", "High"}; };
  }
  // The fake clock moves only between press and release, so heldMs is exactly how long the button
  // was down; the header tests depend on it.
  void click(int x, int y, std::int64_t heldMs = 50, Ui::MouseButton b = Ui::MouseButton::Left) {
    grid.mouseDown(b, 0, x, y);
    clock.advance(heldMs);
    grid.mouseUp(b, 0, x, y);
  }
  void clickCell(int col, int row) {
    Ui::Rect r = grid.cellRect(col, row);
    click(r.left + r.width() / 2, r.top + r.height() / 2);
  }
  // The point lies 8 pixels in from the cell's right edge, on the drop-down button. The cell must
  // already be selected, hence the clickCell before it in the tests.
  void clickButtonOf(int col, int row) {
    Ui::Rect r = grid.cellRect(col, row);
    click(r.right - 8, r.top + 5);
  }
  void key(int k, Ui::ShiftState shift = 0) { grid.keyDown(k, shift); }

  // The fakes are installed before the grid is built and removed after it is destroyed, because
  // members are built in this order and destroyed in reverse.
  Ui::FakeClock clock;
  Ui::ScopedClock scopedClock{clock};
  Ui::FakeKeyboard keyboard;
  Ui::ScopedKeyboard scopedKeyboard{keyboard};
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  ScreenGeometry::Scoped screen{Ui::Rect{0, 0, 1024, 768}};
  CombiGrid grid;
  std::vector<CombiGridItem*> items;
  std::vector<Change> changes;
};

TEST_F(CombiGridInput, CheckBoxFirstClickSelectsSecondToggles) {
  items[1]->fCells[1].value = 0.5f;
  Ui::Rect box = grid.checkBoxRect(1, 2);
  ASSERT_FALSE(box.isEmpty());
  click(box.left + 5, box.top + 5);
  EXPECT_EQ(grid.col(), 1);
  EXPECT_EQ(grid.row(), 2);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(items[1]->fCells[1].value, 0.5f);
  // The first click only moved the selection. Now that the cell is current, the same click toggles
  // it and makes one report; Space below makes the second, and the last two clicks add none.
  click(box.left + 5, box.top + 5);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(items[1]->fCells[1].value, 1.0f);  // 0.5 counts as not ticked
  EXPECT_EQ(changes[0].value, 1.0f);
  EXPECT_EQ(changes[0].field, 1);
  EXPECT_EQ(changes[0].text, "");
  key(Ui::Keys::Space);
  EXPECT_EQ(items[1]->fCells[1].value, 0.0f);
  // Outside the box, or in a read-only column, nothing toggles.
  click(box.right + 20, box.top + 5);
  grid.fShownCols[1].readOnly = true;
  click(box.left + 5, box.top + 5);
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(CombiGridInput, ShortHeaderClicksCycleTheSortMark) {
  grid.fSortOnClick = true;
  std::vector<int> sorted;
  grid.onSortChanged = [&](int col) { sorted.push_back(col); };
  Ui::Rect h = grid.cellRect(2, 0);
  std::vector<std::uint32_t> marks;
  for (int i = 0; i < 3; ++i) {
    click(h.left + 10, h.top + 5, 199);
    marks.push_back(grid.fShownCols[2].sortMark);
  }
  // The mark goes from none to 2, then alternates between 1 and 2, with one report for each click.
  EXPECT_EQ(marks, (std::vector<std::uint32_t>{2, 1, 2}));
  EXPECT_EQ(sorted, (std::vector<int>{2, 2, 2}));
  // The limit is exclusive: a click held for 199 ms sorts, one held for 200 ms does not.
  click(h.left + 10, h.top + 5, 200);
  EXPECT_EQ(grid.fShownCols[2].sortMark, 2u);
  EXPECT_EQ(sorted.size(), 3u);
}

TEST_F(CombiGridInput, GuardsHoldWithAClockBeyond32Bits) {
  // The press comes 100 ms before 2^32 and the release 99 ms after it. Comparing a time cut to 32
  // bits with a full one would give a wrong duration.
  clock.set((std::int64_t{1} << 32) - 100);
  grid.fSortOnClick = true;
  Ui::Rect h = grid.cellRect(1, 0);
  click(h.left + 10, h.top + 5, 199);  // the press and release straddle 2^32 ms
  EXPECT_EQ(grid.fShownCols[1].sortMark, 2u);
  clock.set((std::int64_t{1} << 32) - 20);
  // Held for 250 ms across the same boundary, the click is too long, so the mark stays at 2.
  click(h.left + 10, h.top + 5, 250);
  EXPECT_EQ(grid.fShownCols[1].sortMark, 2u);

  clickCell(2, 1);
  clickButtonOf(2, 1);
  ASSERT_TRUE(grid.chooser().isOpen());
  grid.chooser().deactivated();
  clock.advance(199);
  clickButtonOf(2, 1);
  EXPECT_FALSE(grid.chooser().isOpen());
}

TEST_F(CombiGridInput, ListChooserGuardPlacementAndChoice) {
  // The cell's value is the index of its entry, so 1 preselects "Medium".
  items[0]->fCells[2].value = 1;
  clickCell(2, 1);
  clickButtonOf(2, 1);
  CombiGridChooser& chooser = grid.chooser();
  ASSERT_TRUE(chooser.isOpen());
  EXPECT_TRUE(chooser.showsList());
  EXPECT_TRUE(grid.fDropDownOpen);
  EXPECT_EQ(chooser.selected(), 1);
  Ui::Rect cell = grid.cellRect(2, 1);
  // The list starts one pixel below the cell; three entries of 13 pixels and 3 more make it 42
  // high.
  EXPECT_EQ(chooser.geometry(), (Ui::Rect{cell.left, cell.bottom + 1, cell.left + cell.width() + 1,
                                          cell.bottom + 1 + 3 * 13 + 3}));
  // The click on the button closes the chooser by deactivation and must not reopen it.
  chooser.deactivated();
  EXPECT_FALSE(grid.fDropDownOpen);
  clock.advance(199);
  // The press comes 199 ms after the closing and the release 50 ms later, at 249. The chooser
  // stays shut through both, and 1 ms later Alt+Down opens it.
  clickButtonOf(2, 1);
  EXPECT_FALSE(chooser.isOpen());
  clock.advance(1);
  key(Ui::Keys::Down, Ui::ssAlt);
  ASSERT_TRUE(chooser.isOpen());
  // Down goes from entry 1 to 2 and Return takes it, which gives the value 2 and the text "High".
  chooser.keyDown(Ui::Keys::Down);
  chooser.keyDown(Ui::Keys::Return);
  EXPECT_FALSE(chooser.isOpen());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value, 2.0f);
  EXPECT_EQ(changes[0].text, "High");
  // Without a listener the choice goes into the cell.
  grid.onCellChanged = nullptr;
  // Half a second puts the guard after the last closing well behind, so the chooser can open
  // again.
  clock.advance(500);
  key(Ui::Keys::Down, Ui::ssAlt);
  chooser.listMouseDown(0);
  EXPECT_EQ(items[0]->fCells[2].text, "Low");
  EXPECT_EQ(items[0]->fCells[2].value, 0.0f);
  // A read-only column opens nothing.
  clock.advance(500);
  grid.fShownCols[2].readOnly = true;
  key(Ui::Keys::Down, Ui::ssAlt);
  EXPECT_FALSE(chooser.isOpen());
}

TEST_F(CombiGridInput, ChoosersNearTheScreensBottomOpenAbove) {
  grid.onFillList = [](CombiGridItem*, std::vector<std::string>& list) {
    for (int i = 0; i < 40; ++i) list.push_back("entry " + std::to_string(i));
  };
  Ui::Rect cell = grid.cellRect(2, 4);
  // This replaces the fixture's pin, and its end drops the pin altogether instead of restoring the
  // former one, so it has to live until the last placement is checked.
  ScreenGeometry::Scoped low{Ui::Rect{0, 0, 1024, cell.bottom + 60}};
  clickCell(2, 4);
  key(Ui::Keys::Down, Ui::ssAlt);
  Ui::Rect g = grid.chooser().geometry();
  // Forty entries would need 40 * 13 + 3 = 523 pixels, so the height is capped at 154. Even that
  // does not fit into the 60 pixels left below the cell.
  EXPECT_EQ(g.height(), 154);
  EXPECT_EQ(g.top, cell.bottom - grid.rowHeight(4) - 154);
  grid.chooser().keyDown(Ui::Keys::Escape);
  EXPECT_FALSE(grid.chooser().isOpen());
  EXPECT_TRUE(changes.empty());

  clock.advance(300);
  clickCell(3, 4);
  items[3]->fCells[3].value = static_cast<float>(Ui::encodeDate(2026, 3, 12));
  key(Ui::Keys::Down, Ui::ssAlt);
  g = grid.chooser().geometry();
  EXPECT_FALSE(grid.chooser().showsList());
  int left = grid.cellRect(3, 4).left;
  EXPECT_EQ(g, (Ui::Rect{left, cell.bottom - grid.rowHeight(4) - 154, left + 191, cell.bottom - grid.rowHeight(4)}));
}

TEST_F(CombiGridInput, CalendarKeysAndChoice) {
  // The expected text depends on the date format, so the locale is fixed instead of taken from the
  // machine.
  Ui::ScopedLocaleFacts english(Ui::LocaleFacts::english());
  items[0]->fCells[3].value = static_cast<float>(Ui::encodeDate(2026, 3, 12));
  clickCell(3, 1);
  key(Ui::Keys::Down, Ui::ssAlt);
  CombiGridChooser& chooser = grid.chooser();
  ASSERT_TRUE(chooser.isOpen());
  // Down adds a week, Right a day and Up takes a week off: from 12 March to 19, 20, 13 and back to
  // 20.
  chooser.keyDown(Ui::Keys::Down);
  chooser.keyDown(Ui::Keys::Right);
  chooser.keyDown(Ui::Keys::Up);
  chooser.keyDown(Ui::Keys::Down);
  chooser.calendarDblClick(31);  // on the month title: no choice
  EXPECT_TRUE(chooser.isOpen());
  // One pixel lower the double click is past the title and takes the current day.
  chooser.calendarDblClick(32);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "20/03/2026");
  EXPECT_EQ(changes[0].value, static_cast<float>(Ui::encodeDate(2026, 3, 20)));
}

TEST_F(CombiGridInput, EllipsisButtonPressesWithTheCellDrawnPressed) {
  bool pressedDuring = false;
  int field = -1;
  grid.onButtonClick = [&](CombiGridItem*, int f) {
    // The flag is read inside the callback because it is set only while the click is handled;
    // afterwards it is false again.
    pressedDuring = grid.fDropDownOpen;
    field = f;
  };
  clickCell(4, 2);
  key(Ui::Keys::Return);
  EXPECT_TRUE(pressedDuring);
  EXPECT_EQ(field, 4);
  EXPECT_FALSE(grid.fDropDownOpen);
}

TEST_F(CombiGridInput, FindCancelledSearchesTheCurrentTextFromTheNextCellWithoutWrap) {
  items[0]->fCells[0].text = "report";
  items[2]->fCells[4].text = "annual report";
  items[3]->fCells[2].text = "port";
  clickCell(0, 1);
  // A cancelled prompt still searches, with the text of the current cell. Starting at the next
  // cell keeps "report" from finding itself, so the hit is "annual report" in row 3.
  prompts.answerInput(std::nullopt);
  key('F', Ui::ssCtrl);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].caption, "Find Text");
  EXPECT_EQ(prompts.asked()[0].text, "Find");
  EXPECT_EQ(grid.fFindText, "report");
  EXPECT_EQ(grid.col(), 4);
  EXPECT_EQ(grid.row(), 3);
  key('L', Ui::ssCtrl);  // nothing further: "port" does not contain "report"
  EXPECT_EQ(grid.col(), 4);
  EXPECT_EQ(grid.row(), 3);

  // "port" also occurs in row 1, but the search goes on from row 3 and finds row 4; the repeat
  // after that stays there.
  prompts.answerInput(std::string("port"));
  key('F', Ui::ssCtrl);
  EXPECT_EQ(grid.col(), 2);
  EXPECT_EQ(grid.row(), 4);
  key('L', Ui::ssCtrl);  // the last match: no wrap to the first row
  EXPECT_EQ(grid.row(), 4);
  EXPECT_TRUE(prompts.allAnswersUsed());
}

TEST_F(CombiGridInput, EscapeReportsTheOldTextWhenTheFocusReturns) {
  clickCell(0, 2);
  char32_t typed = U'x';
  grid.keyPress(typed);
  ASSERT_TRUE(grid.editorVisible());
  // The typed character replaces the cell's old text instead of being added to it.
  EXPECT_EQ(grid.editor().text(), "x");
  grid.editor().setText("changed");
  char32_t escape = 0x1B;
  grid.keyPress(escape);
  EXPECT_FALSE(grid.editorVisible());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].item, items[1]);
  EXPECT_EQ(changes[0].field, 0);
  EXPECT_EQ(changes[0].text, "r2");
  EXPECT_EQ(items[1]->fCells[0].text, "r2");

  // Enter commits the typed text through the same report; the grid itself keeps the old.
  key(Ui::Keys::F2);
  ASSERT_TRUE(grid.editorVisible());
  grid.editor().setText("new");
  grid.editor().hide();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].text, "new");
  EXPECT_EQ(items[1]->fCells[0].text, "r2");
  // Other kinds never open the editor.
  clickCell(1, 2);
  key(Ui::Keys::F2);
  EXPECT_FALSE(grid.editorVisible());
}

TEST_F(CombiGridInput, EditorSitsRightOfTheIndentInTheCellsFont) {
  clickCell(0, 2);
  key(Ui::Keys::F2);
  Ui::Rect cell = grid.cellRect(0, 2);
  Ui::Rect e = grid.editor().bounds();
  int h = grid.fFont.height;  // -11
  EXPECT_EQ(e.left, cell.left + grid.cellIndent(items[1], 0));
  EXPECT_EQ(e.top, cell.top + cell.height() / 2 - 5 - 1);
  // The editor is 22 - 5 - 3 = 14 pixels high, or less where it would pass one pixel above the
  // cell's bottom.
  EXPECT_EQ(e.height(), std::min(22 - 5 - 3, cell.bottom - 1 - e.top));
  EXPECT_EQ(grid.editor().font().height, h);
  EXPECT_EQ(grid.editor().fEditRow, 2);
}

TEST_F(CombiGridInput, ShiftMarksARangeAndPlainSelectionClearsIt) {
  grid.fMultiSelect = true;
  clickCell(0, 1);
  // click passes no modifiers with the mouse event, so the grid can learn of Shift only from the
  // fake keyboard.
  keyboard.setModifiers(Ui::ssShift);
  clickCell(0, 3);
  std::vector<bool> marked;
  for (CombiGridItem* it : items) marked.push_back(it->fMarked);
  // The range runs from the first click to the second and includes both ends.
  EXPECT_EQ(marked, (std::vector<bool>{true, true, true, false}));
  keyboard.setModifiers(0);
  clickCell(0, 4);
  for (CombiGridItem* it : items) EXPECT_FALSE(it->fMarked);
}

TEST_F(CombiGridInput, CtrlSpaceThenCtrlClickKeepsTheAnchorAndMoves) {
  grid.fMultiSelect = true;
  clickCell(0, 2);
  keyboard.setModifiers(Ui::ssCtrl);
  key(Ui::Keys::Space, Ui::ssCtrl);
  EXPECT_TRUE(items[1]->fMarked);
  // Ctrl+Space marks the row but leaves no anchor, so the next Ctrl click sets one. The click on
  // row 4 then finds an anchor and keeps it.
  EXPECT_EQ(grid.fAnchorItem, nullptr);
  EXPECT_FALSE(grid.fCtrlSpace);
  keyboard.setModifiers(Ui::ssCtrl);
  clickCell(0, 3);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_TRUE(items[2]->fMarked);
  EXPECT_EQ(grid.fAnchorItem, items[2]);
  clickCell(0, 4);
  EXPECT_EQ(grid.row(), 4);
  EXPECT_TRUE(items[3]->fMarked);
  EXPECT_EQ(grid.fAnchorItem, items[2]);
  // Ctrl+Up moves without toggling.
  key(Ui::Keys::Up, Ui::ssCtrl);
  EXPECT_EQ(grid.row(), 3);
  // Row 3 was marked before the move, so a toggle would have cleared it.
  EXPECT_TRUE(items[2]->fMarked);
}

TEST_F(CombiGridInput, RightClickOnHeaderDoesNotMoveAndReportsTheContextMenu) {
  std::vector<std::pair<int, int>> menus;
  grid.onContextMenu = [&](int, int, int col, int row) { menus.push_back({col, row}); };
  clickCell(0, 1);
  Ui::Rect h = grid.cellRect(3, 0);
  click(h.left + 5, h.top + 5, 50, Ui::MouseButton::Right);
  // A right click on a cell selects it, but on the header the selection stays at column 0, row 1;
  // both are reported, the header as row 0.
  EXPECT_EQ(grid.col(), 0);
  EXPECT_EQ(grid.row(), 1);
  Ui::Rect c = grid.cellRect(3, 3);
  click(c.left + 5, c.top + 5, 50, Ui::MouseButton::Right);
  EXPECT_EQ(grid.col(), 3);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(menus, (std::vector<std::pair<int, int>>{{3, 0}, {3, 3}}));
}

TEST_F(CombiGridInput, TreeExpandsByItsBoxAndKeys) {
  grid.setTreeView(true);
  grid.beginUpdate(false);
  items[0]->addChild("child");
  grid.endUpdate(0, nullptr, 0);
  Ui::Rect box = grid.expandButtonRect(0, 1);
  ASSERT_FALSE(box.isEmpty());
  click(box.left, box.top);  // edges count
  // The new child starts collapsed. Expanded, the header, four rows and the child make 6;
  // collapsed it is 5 again. The box stays where it was, so its rectangle can be used for both
  // clicks.
  EXPECT_EQ(grid.rowCount(), 6);
  click(box.right, box.bottom);
  EXPECT_EQ(grid.rowCount(), 5);
  clickCell(0, 1);
  key(Ui::Keys::Add);
  EXPECT_EQ(grid.rowCount(), 6);
  key(Ui::Keys::Subtract);
  EXPECT_EQ(grid.rowCount(), 5);
}

}  // namespace

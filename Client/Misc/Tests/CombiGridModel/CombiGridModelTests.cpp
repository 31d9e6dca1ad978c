// Combined grid model: items and cells, the row table, expansion, update
// brackets and the column lists, all without a window.
#include <gtest/gtest.h>

#include "CombiGrid.h"
#include "PlainException.h"
#include "Ui/RecordingCanvas.h"

namespace {

// root
//   A (a1, a2)
//   B
//   C (c1 (c1x))
class CombiGridModel : public ::testing::Test {
protected:
  // onExpand is hooked up before build(), so an expansion fired while the tree is built would land
  // in expands. The counts checked later rely on the list still being empty when a test starts.
  void SetUp() override {
    grid.fShowRoot = false;
    grid.setClientSize({400, 300});
    grid.onExpand = [this](CombiGridItem* item, bool expanding) { expands.push_back({item, expanding}); };
    build();
  }
  // The tree is built inside one update bracket, so the row table is made once, at endUpdate.
  // Children are created in the order of the sketch above, and the id, index and row checks depend
  // on that order. Mode 7 puts the selection on row 1.
  void build() {
    grid.beginUpdate(false);
    grid.fRoot = new CombiGridItem(&grid);
    a = grid.fRoot->addChild("A");
    a1 = a->addChild("a1");
    a2 = a->addChild("a2");
    b = grid.fRoot->addChild("B");
    c = grid.fRoot->addChild("C");
    c1 = c->addChild("c1");
    c1x = c1->addChild("c1x");
    grid.endUpdate(7, nullptr, 0);
  }
  // Row 0 is the header, so the walk starts at 1. A row without an item gives "-" instead of a
  // null access, which lets a test compare an empty row like any other text.
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> out;
    for (int r = 1; r < grid.rowCount(); ++r) {
      CombiGridItem* item = grid.getRowItem(r);
      out.push_back(item ? item->fCells[0].text : "-");
    }
    return out;
  }

  CombiGrid grid;
  // Plain pointers into the tree; the parents own the items. After removeChild, clear or deleting
  // fRoot the matching pointers dangle and must not be used.
  CombiGridItem *a, *a1, *a2, *b, *c, *c1, *c1x;
  // Each onExpand call in order, true for expanding and false for collapsing.
  std::vector<std::pair<CombiGridItem*, bool>> expands;
};

using Strings = std::vector<std::string>;

TEST(CombiGridCells, FieldparamKeepsSignedImageAndKindApart) {
  CombiGridItem::fieldparam cell;
  EXPECT_EQ(cell.imageIndex(), -1);
  EXPECT_EQ(cell.kind(), 1);
  EXPECT_EQ(cell.value, 0.0f);
  // Runs through each pair of image and kind in range, so a setter that spills into the other
  // value's bits, or loses a sign, fails with the pair named in the message.
  for (int image = -1; image <= 2047; ++image) {
    for (int kind = -8; kind <= 7; ++kind) {
      cell.setImageIndex(image);
      cell.setKind(kind);
      ASSERT_EQ(cell.imageIndex(), image) << image << "/" << kind;
      ASSERT_EQ(cell.kind(), kind) << image << "/" << kind;
    }
  }
  cell.setImageIndex(-1);
  cell.setKind(-8);
  // The kind takes the top four bits and the image the lower twelve: -8 in four bits is 8 and -1
  // in twelve bits is FFF, which together make 0x8FFF.
  EXPECT_EQ(cell.bits, 0x8FFF);
}

TEST(CombiGridEmpty, NoRootAndChildlessRootShowOneEmptyRow) {
  // Variant 0 has no root, variant 1 a hidden root without children, variant 2 the same root
  // shown. The row count is 2 in all three: the header and one row.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    CombiGrid grid;
    int callbacks = 0;
    grid.onExpand = [&](CombiGridItem*, bool) { ++callbacks; };
    grid.beginUpdate(false);
    if (variant > 0) {
      grid.fRoot = new CombiGridItem(&grid);
      grid.fShowRoot = variant == 2;
    }
    grid.endUpdate(7, nullptr, 0);
    EXPECT_EQ(grid.rowCount(), 2);
    if (variant == 2) {
      // The root alone is the top row.
      EXPECT_FALSE(grid.fEmpty);
      EXPECT_EQ(grid.getRowItem(1), grid.fRoot);
    } else {
      EXPECT_TRUE(grid.fEmpty);
      EXPECT_EQ(grid.getRowItem(1), nullptr);
      EXPECT_EQ(grid.getSelectedItem(), nullptr);
    }
    // Expanding must change nothing here, whether row 1 holds no item or a childless one, and must
    // not call onExpand either.
    grid.expandRow(1);
    grid.expandAll();
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(callbacks, 0);
  }
}

TEST(CombiGridEmpty, ShownRootIndentsItsChildrenOneLevel) {
  CombiGrid grid;
  grid.beginUpdate(false);
  grid.fRoot = new CombiGridItem(&grid);
  CombiGridItem* child = grid.fRoot->addChild("x");
  grid.endUpdate(7, nullptr, 0);
  // fShowRoot keeps its default here, so the root itself is row 1 and has to be expanded before
  // the child appears as row 2.
  grid.expandRow(1);
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.getRowItem(2), child);
  EXPECT_EQ(child->fLevel, 1u);
  // One level is worth 14 pixels. The difference is taken so that the fixed part of the indent
  // drops out.
  EXPECT_EQ(grid.cellIndent(child, 0) - grid.cellIndent(grid.fRoot, 0), 14);
}

TEST_F(CombiGridModel, ItemsNumberThemselvesFromTwo) {
  // Eight items, the root included, plus the null entry at index 0.
  EXPECT_EQ(grid.fItems.size(), 9u);
  EXPECT_EQ(grid.fItems[0], nullptr);
  EXPECT_EQ(grid.fRoot->fId, 2u);
  EXPECT_EQ(a->fId, 3u);
  EXPECT_EQ(a2->fIndex, 1);
  // The root is level 0, so C is 1, c1 is 2 and c1x is 3.
  EXPECT_EQ(c1x->fLevel, 3u);
  EXPECT_EQ(a->fCells.size(), 1u);
  // An item starts with one cell holding its text; addField appends the next one with the default
  // kind 1 and no image.
  a->addField("more");
  EXPECT_EQ(a->fCells[1].text, "more");
  EXPECT_EQ(a->fCells[1].kind(), 1);
  EXPECT_EQ(a->fCells[1].imageIndex(), -1);
}

TEST_F(CombiGridModel, GetChildThrowsThePlainExceptionWithItsText) {
  EXPECT_EQ(a->getChild(1), a2);
  // A has two children, so -1 and 2 are the nearest indexes outside the valid range 0 to 1.
  for (int bad : {-1, 2}) {
    try {
      a->getChild(bad);
      FAIL() << "no exception for " << bad;
    } catch (const PlainException& e) {
      // The text is compared letter for letter, so any change to the message in the grid has to be
      // made here too.
      EXPECT_EQ(std::string(e.what()), "Invalid Iadex " + std::to_string(bad) + " !!!");
    }
  }
}

TEST_F(CombiGridModel, ExpandAndCollapseFireOnlyWhenTheyChangeSomething) {
  EXPECT_EQ(rowTexts(), (Strings{"A", "B", "C"}));
  grid.expandRow(1);
  EXPECT_EQ(rowTexts(), (Strings{"A", "a1", "a2", "B", "C"}));
  EXPECT_TRUE(a->fExpanded);
  grid.expandRow(1);  // already expanded
  // A's children have pushed B down from row 2 to row 4. Rows 0 and 99 are the header and a row
  // past the end; none of these calls may fire or throw.
  grid.expandRow(4);  // B has no children
  grid.expandRow(0);
  grid.expandRow(99);
  ASSERT_EQ(expands.size(), 1u);
  EXPECT_EQ(expands[0], std::make_pair(a, true));

  // Collapsing a row with expanded descendants removes all of them; expanding
  // again shows the direct children only.
  grid.expandRow(5);
  // C is in row 5, and once it is open c1 follows in row 6.
  grid.expandRow(6);
  EXPECT_EQ(rowTexts(), (Strings{"A", "a1", "a2", "B", "C", "c1", "c1x"}));
  // Row 7 is c1x, which has nothing to collapse, so this call adds no event.
  grid.collapseRow(7);  // the last row
  grid.collapseRow(5);
  EXPECT_EQ(rowTexts(), (Strings{"A", "a1", "a2", "B", "C"}));
  EXPECT_FALSE(c->fExpanded);
  grid.expandRow(5);
  EXPECT_EQ(rowTexts(), (Strings{"A", "a1", "a2", "B", "C", "c1"}));
  // The five events are: A opened, C opened, c1 opened, C closed, C opened again. Closing C takes
  // c1 and c1x away but reports C alone, as entry 3.
  EXPECT_EQ(expands.size(), 5u);
  EXPECT_EQ(expands[3], std::make_pair(c, false));
}

TEST_F(CombiGridModel, OnExpandMayCreateTheChildrenLazily) {
  // The callback runs before the child rows are added, so a child created in it still gets its
  // row. The count check keeps it from adding "late" a second time.
  grid.onExpand = [this](CombiGridItem* item, bool expanding) {
    if (expanding && item == b && b->getChildCount() == 1) b->addChild("late");
  };
  grid.beginUpdate(false);
  // B needs one child beforehand, because a row without children is not expanded and onExpand
  // would not be called for it.
  b->addChild("first");
  grid.endUpdate(7, nullptr, 0);
  grid.expandRow(2);
  EXPECT_EQ(rowTexts(), (Strings{"A", "B", "first", "late", "C"}));
}

TEST_F(CombiGridModel, ExpandAllOpensTheWholeTreeAndRecordsIds) {
  grid.expandAll();
  EXPECT_EQ(rowTexts(), (Strings{"A", "a1", "a2", "B", "C", "c1", "c1x"}));
  // Only the items that have children and were opened are recorded: not the leaves, not B, and not
  // the hidden root.
  EXPECT_EQ(grid.fExpandedIds, (std::set<std::uint32_t>{a->fId, c->fId, c1->fId}));
}

// One row of the mode table: the mode given to endUpdate, the row expected to be current
// afterwards, and whether exactly one focus request is expected.
struct EndUpdateCase {
  int mode;
  int expectedRow;
  bool focus;
};

class CombiGridEndUpdate : public CombiGridModel, public ::testing::WithParamInterface<EndUpdateCase> {};

TEST_P(CombiGridEndUpdate, ModeChoosesTheRowAndFocus) {
  const EndUpdateCase& tc = GetParam();
  grid.expandRow(1);   // A a1 a2 B C
  grid.focusCell(0, 3);  // a2
  // Read after focusCell, so that requests made by the setup do not count.
  int focusBefore = grid.focusRequests();
  grid.beginUpdate(false);
  // The saved item a2 moves down by one row: a new first child of A.
  CombiGridItem* fresh = new CombiGridItem(&grid);
  // Built by hand because addChild appends, and the new item has to come first to shift a2. Parent
  // and level must then be set here: A is level 1, so its child is level 2. The unique_ptr hands
  // ownership to A.
  fresh->fCells[0].text = "a0";
  fresh->fParent = a;
  fresh->fLevel = 2;
  a->fChildren.insert(a->fChildren.begin(), std::unique_ptr<CombiGridItem>(fresh));
  // The grid is disabled for as long as the bracket is open.
  EXPECT_FALSE(grid.enabled());
  // Every case passes C and row 5, so the mode alone decides. The rows are now A 1, a0 2, a1 3, a2
  // 4, B 5, C 6: the saved row 3 shows a1, while following the saved item leads to row 4.
  grid.endUpdate(tc.mode, c, 5);
  EXPECT_TRUE(grid.enabled());
  EXPECT_EQ(rowTexts(), (Strings{"A", "a0", "a1", "a2", "B", "C"}));
  EXPECT_EQ(grid.row(), tc.expectedRow);
  EXPECT_EQ(grid.focusRequests() - focusBefore, tc.focus ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CombiGridEndUpdate,
                         ::testing::Values(EndUpdateCase{0, 3, false},  // the saved row number
                                           EndUpdateCase{1, 4, true},   // where a2 is now
                                           EndUpdateCase{2, 3, true},   // the saved row number
                                           EndUpdateCase{3, 6, true},   // the item argument (C)
                                           EndUpdateCase{4, 5, true},   // the row argument
                                           EndUpdateCase{7, 1, true}));  // anything else: row 1

TEST_F(CombiGridModel, EndUpdateWithTheSavedItemGoneSelectsNothing) {
  grid.focusCell(0, 2);  // B
  grid.beginUpdate(false);
  // Index 1 is B, the item saved by the bracket, so mode 1 finds no row for it any more. The
  // pointer b dangles from here on.
  grid.fRoot->removeChild(1);
  grid.endUpdate(1, nullptr, 0);
  EXPECT_EQ(rowTexts(), (Strings{"A", "C"}));
  EXPECT_EQ(grid.row(), 2);  // kept within the new row count by the base grid
  // C moves from index 2 to 1, since the later siblings are renumbered.
  EXPECT_EQ(c->fIndex, 1);
}

TEST_F(CombiGridModel, NestedBracketsRebuildOnlyAtTheOutermostClose) {
  grid.beginUpdate(false);
  grid.beginUpdate(false);
  grid.fRoot->addChild("D");
  grid.endUpdate(0, nullptr, 0);
  // The inner close only lowers the level from 2 to 1. D is already in the tree, but the row table
  // is still the old one.
  EXPECT_EQ(grid.fUpdateLevel, 1);
  EXPECT_EQ(rowTexts(), (Strings{"A", "B", "C"}));
  grid.endUpdate(0, nullptr, 0);
  EXPECT_EQ(rowTexts(), (Strings{"A", "B", "C", "D"}));
}

TEST_F(CombiGridModel, RebuildReExpandsByIdAlsoForANewItemReusingIt) {
  grid.expandRow(3);  // C
  grid.expandRow(4);  // c1
  // Copied now, because deleting the root below frees C and leaves the fixture's item pointers
  // dangling.
  std::uint32_t cId = c->fId;
  grid.beginUpdate(false);
  delete grid.fRoot;
  grid.fRoot = new CombiGridItem(&grid);
  CombiGridItem* other = grid.fRoot->addChild("other");
  other->addChild("child of other");
  CombiGridItem* again = grid.fRoot->addChild("C again");
  again->addChild("c1 again");
  // The ids are changed before endUpdate because the rebuild looks them up among the expanded
  // ones. "other" opens since it carries C's id, while "C again" stays closed because 999 was
  // never expanded.
  other->fId = cId;  // shows another object under the old id
  again->fId = 999;
  grid.endUpdate(0, nullptr, 0);
  EXPECT_EQ(rowTexts(), (Strings{"other", "child of other", "C again"}));
}

TEST_F(CombiGridModel, ClearEmptiesTheGrid) {
  grid.clear();
  EXPECT_TRUE(grid.fEmpty);
  EXPECT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.fRoot, nullptr);
  // What remains is the null entry at index 0.
  EXPECT_EQ(grid.fItems.size(), 1u);
  EXPECT_FALSE(grid.fMarksExist);
}

// Removing an item outside a bracket must not leave its row pointing at
// freed memory: the paint afterwards rebuilds the rows (run under ASan).
TEST_F(CombiGridModel, ItemDestroyedOutsideABracketLeavesNoDanglingRow) {
  grid.expandRow(1);  // A a1 a2 B C
  a->removeChild(0);  // a1 goes, no bracket
  // The destroyed item only blanks its own row. The rows below keep their numbers until the
  // rebuild, so a2 is still found in row 3.
  EXPECT_EQ(grid.getRowItem(2), nullptr);
  EXPECT_EQ(grid.getItemRow(a2), 3);
  Ui::RecordingCanvas canvas;
  grid.paintAll(canvas);
  // This rebuild brings A back collapsed, so it has to be expanded again to show a2.
  EXPECT_EQ(rowTexts(), (Strings{"A", "B", "C"}));
  EXPECT_EQ(a2->fIndex, 0);
  grid.expandRow(1);
  EXPECT_EQ(rowTexts(), (Strings{"A", "a2", "B", "C"}));
}

TEST_F(CombiGridModel, AttributesAndRowHeight) {
  CombiGridItem::fieldattribute out;
  // A missing attribute returns false but still fills the result: the id asked for, with the
  // grid's own font and colour.
  EXPECT_FALSE(a->getFieldAttribute(3, out));
  EXPECT_EQ(out.id, 3);
  EXPECT_EQ(out.fontHeight, grid.fFont.height);
  EXPECT_EQ(out.backColor, grid.color());

  // Without a font the new attribute takes the item's default font.
  a->setAttribute(3, nullptr, 0x123456);
  ASSERT_TRUE(a->getFieldAttribute(3, out));
  EXPECT_EQ(out.fontName, a->fFontName);
  EXPECT_EQ(out.fontHeight, a->fFontHeight);
  EXPECT_EQ(out.backColor, 0x123456u);
  EXPECT_EQ(a->fRowHeight, 17);

  Ui::Font big;
  big.height = -20;
  a->setAttribute(3, &big, 0x654321);
  ASSERT_TRUE(a->getFieldAttribute(3, out));
  EXPECT_EQ(out.fontHeight, -20);
  // Setting id 3 again replaces the entry instead of adding a second one. The larger font also
  // raises the row from 17 to 30.
  EXPECT_EQ(a->fAttributes.size(), 1u);
  EXPECT_EQ(a->fRowHeight, 40 - 10);
}

// Adds four columns to the tree fixture: fields 0 to 3 with widths 50 to 53, field 1 hidden. The
// shown columns 0, 1, 2 are therefore fields 0, 2, 3, and an index into one list does not fit the
// other.
class CombiGridColumns : public CombiGridModel {
protected:
  void SetUp() override {
    CombiGridModel::SetUp();
    grid.fAllCols.clear();
    for (int f = 0; f < 4; ++f) {
      CombiGrid::ColState s;
      s.field = f;
      s.width = 50 + f;
      s.caption = "F" + std::to_string(f);
      s.visible = f != 1;
      grid.fAllCols.push_back(s);
    }
    // The shown list is derived from fAllCols, so it has to be applied after the entries are
    // filled in.
    grid.applyColumns(true);
  }
  // A user's drag of a header cell onto another.
  void drag(int from, int to) {
    // The offsets of 10 and 5 keep both points inside the header cells, away from the borders.
    // These a and b are rectangles and hide the fixture's items.
    Ui::Rect a = grid.cellRect(from, 0), b = grid.cellRect(to, 0);
    grid.mouseDown(Ui::MouseButton::Left, 0, a.left + 10, a.top + 5);
    grid.mouseUp(Ui::MouseButton::Left, 0, b.left + 10, b.top + 5);
  }
  std::vector<int> fields(const std::vector<CombiGrid::ColState>& cols) const {
    std::vector<int> out;
    for (const auto& s : cols) out.push_back(s.field);
    return out;
  }
};

TEST_F(CombiGridColumns, ShownListHoldsTheVisibleColumns) {
  EXPECT_EQ(fields(grid.fShownCols), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(grid.colCount(), 3);
  // Shown column 1 is field 2, whose width is 50 + 2.
  EXPECT_EQ(grid.colWidth(1), 52);
}

TEST_F(CombiGridColumns, RowNumbersTwiceAddOneColumn) {
  grid.setRowNumbers(true);
  grid.setRowNumbers(true);
  EXPECT_EQ(grid.colCount(), 4);
  EXPECT_EQ(grid.fixedCols(), 1);
  // The second call must not add another entry: four fields and one row number column, which
  // stands first with field -1.
  ASSERT_EQ(grid.fAllCols.size(), 5u);
  EXPECT_EQ(grid.fAllCols[0].field, -1);
  EXPECT_EQ(grid.fAllCols[0].width, 26);
  EXPECT_TRUE(grid.fAllCols[0].readOnly);
  EXPECT_EQ(grid.colWidth(0), 26);
  grid.setRowNumbers(false);
  EXPECT_EQ(grid.colCount(), 3);
  EXPECT_EQ(grid.fixedCols(), 0);
  EXPECT_EQ(fields(grid.fAllCols), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CombiGridColumns, SortColumnLeavesExactlyOneMark) {
  grid.setSortColumn(0, 1);
  grid.setSortColumn(2, 2);
  int marked = 0;
  for (const auto& s : grid.fAllCols) marked += s.sortMark != 0;
  EXPECT_EQ(marked, 1);
  // The column index counts shown columns: number 2 is field 3, entry 3 of the full list. The mark
  // set on column 0 before has been taken off.
  EXPECT_EQ(grid.fAllCols[3].sortMark, 2u);
}

TEST_F(CombiGridColumns, MovedColumnsKeepWidthsAndHiddenColumnsTheirPlaces) {
  grid.setColWidth(2, 77);  // a user's resize of the shown column 3
  // The width goes into the full list as well, so it survives when the shown list is derived
  // again.
  EXPECT_EQ(grid.fAllCols[3].width, 77);
  drag(2, 0);
  EXPECT_EQ(fields(grid.fShownCols), (std::vector<int>{3, 0, 2}));
  // The hidden column 1 stays second in the full list.
  EXPECT_EQ(fields(grid.fAllCols), (std::vector<int>{3, 1, 0, 2}));
  // The whole entry moves with the column, width and caption included.
  EXPECT_EQ(grid.fAllCols[0].width, 77);
  EXPECT_EQ(grid.fAllCols[0].caption, "F3");
  grid.setColumnVisible(1, false);  // hides field 0
  EXPECT_EQ(fields(grid.fShownCols), (std::vector<int>{3, 2}));
  grid.setColumnVisible(9, false);  // ignored
  EXPECT_EQ(grid.colCount(), 2);
  // Entry 1 of the full list is the hidden field 1. The edited copy goes back through setColumn
  // and appears between 3 and 2, as the full list orders them; field 0 stays hidden.
  CombiGrid::ColState shown = grid.fAllCols[1];
  shown.visible = true;
  grid.setColumn(shown);
  EXPECT_EQ(fields(grid.fShownCols), (std::vector<int>{3, 1, 2}));
}

// Stands in for the dialog: keeps what it was given, changes the exchange in any case, and returns
// the chosen answer. A false answer thus shows whether the grid drops the changes.
struct FakeColumnsDialog : CombiGridColumnsDialog {
  bool execute(CombiGridColumnsExchange& ex) override {
    // Copied before the swap, so seen holds the grid's own order.
    seen = ex;
    std::swap(ex.columns[0], ex.columns[2]);
    ex.treeLines = true;
    ex.boldHeader = true;
    return answer;
  }
  bool answer = true;
  CombiGridColumnsExchange seen;
};

TEST_F(CombiGridColumns, ColumnsDialogExchangeLeavesOutTheRowNumbers) {
  FakeColumnsDialog dialog;
  // The dialog lives on the test's stack, so the grid may only borrow the pointer.
  grid.fColumnsDialog = &dialog;
  grid.setRowNumbers(true);
  dialog.answer = false;
  grid.showColumnsDialog();
  EXPECT_EQ(fields(dialog.seen.columns), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(dialog.seen.lineNumbers);
  EXPECT_FALSE(grid.fTreeView);
  dialog.answer = true;
  grid.showColumnsDialog();
  // The dialog swapped fields 0 and 2 of its four columns; the row number column it never saw is
  // back in front.
  EXPECT_EQ(fields(grid.fAllCols), (std::vector<int>{-1, 2, 1, 0, 3}));
  EXPECT_TRUE(grid.fTreeView);
  EXPECT_TRUE(grid.fBoldHeader);
  EXPECT_TRUE(grid.fRowNumbers);
  EXPECT_EQ(grid.fTreeButtonWidth, 12);
}

}  // namespace

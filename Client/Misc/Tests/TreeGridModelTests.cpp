// The tree grid's row model and column lists, without a window.
#include <gtest/gtest.h>

#include "FakeTreeProvider.h"

using Ids = std::vector<std::uint32_t>;

namespace tree_grid_model_tests {

class TreeGridModel : public ::testing::Test {
protected:
  void SetUp() override {
    grid.setClientSize({400, 200});
    grid.setColumnCount(3);
  }
  // Declared before the grid, which takes its address: the provider must exist first and be
  // destroyed last.
  FakeTreeProvider provider;
  TreeGrid grid{nullptr, &provider};
};

}  // namespace tree_grid_model_tests
using namespace tree_grid_model_tests;

TEST_F(TreeGridModel, ConstructionShowsTheRootsChildren) {
  EXPECT_EQ(provider.setGridCalls, 1);
  EXPECT_EQ(provider.fGrid, &grid);
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 30}));
  // Room for 19 rows though three are in use. fRows is zero-based without the header, so slot 3 is
  // the first free one and holds kNoId.
  EXPECT_EQ(grid.fRowCapacity, 10 + 1 + 8);
  EXPECT_EQ(grid.fRows[3], TreeGrid::kNoId);
  EXPECT_FALSE(grid.fInactive);
  EXPECT_EQ(grid.defaultRowHeight(), 17);
  EXPECT_EQ(grid.fixedRows(), 1);
  EXPECT_EQ(grid.fixedCols(), 0);
}

// Differs from removing the last row later: here there is no blank row, just the header, and
// neither expandAll nor endUpdate makes the grid active while the root has no children.
TEST(TreeGridEmpty, AnEmptyRootGivesAnInactiveGridWithOnlyTheHeader) {
  FakeTreeProvider provider(true);
  TreeGrid grid(nullptr, &provider);
  grid.setColumnCount(2);
  EXPECT_TRUE(grid.fInactive);
  EXPECT_EQ(grid.rowCount(), 1);
  grid.expandAll();
  grid.endUpdate(0);
  EXPECT_EQ(grid.rowCount(), 1);
  EXPECT_TRUE(grid.fInactive);
  EXPECT_EQ(provider.fieldDataCalls, 0);
}

TEST_F(TreeGridModel, ExpandAndCollapseCountRowsExactly) {
  grid.expand(1);
  EXPECT_EQ(shownIds(grid), (Ids{10, 11, 14, 16, 20, 30}));
  grid.expand(2);
  // Header, 10, 11, 12, 13, 14, 16, 20 and 30 make nine. Collapsing row 1 takes five of them at
  // once, its grandchildren included.
  EXPECT_EQ(grid.rowCount(), 9);
  EXPECT_TRUE(grid.isExpanded(1));
  EXPECT_TRUE(grid.isExpanded(2));
  EXPECT_FALSE(grid.isExpanded(3)) << "a leaf";

  grid.collapse(1);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 30}));
  EXPECT_EQ(grid.fRows[3], TreeGrid::kNoId) << "the tail is cleared";

  // Nothing happens for a collapsed row, the last row, a leaf or an expanded row.
  grid.collapse(2);
  grid.collapse(3);
  grid.expand(3);
  EXPECT_EQ(grid.rowCount(), 4);
  grid.expand(2);
  grid.expand(2);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 21, 30}));
}

TEST_F(TreeGridModel, CollapsingTheLastExpandedRowTakesTheDeeperTail) {
  grid.expand(3);  // leaf: nothing
  grid.expand(2);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 21, 30}));
  // The grid is told before the node goes from the provider; these tests keep that order for kind
  // 1.
  grid.dataChanged(1, 30);
  provider.remove(30);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 21}));
  EXPECT_FALSE(grid.isExpanded(3)) << "last row";
  // With 30 gone no row of the same or a higher level follows 21, so the collapse has to stop at
  // the end of the list. For the same reason row 3 had no next row to compare with and counted as
  // not expanded.
  grid.collapse(2);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20}));
}

TEST_F(TreeGridModel, ExpandAllShowsEveryNodeAndAnUpdateKeepsThem) {
  grid.expandAll();
  Ids all{10, 11, 12, 13, 14, 15, 16, 20, 21, 30};
  EXPECT_EQ(shownIds(grid), all);
  // Holds the parents and no leaves. endUpdate rebuilds the rows from the provider and the open
  // nodes come back open, so the same ten rows are expected.
  EXPECT_EQ(grid.fExpandedIds, (std::set<std::uint32_t>{10, 11, 14, 20}));
  grid.beginUpdate(false);
  EXPECT_TRUE(grid.fInactive);
  EXPECT_FALSE(grid.enabled());
  grid.endUpdate(0);
  EXPECT_EQ(shownIds(grid), all);
  EXPECT_EQ(provider.refreshCalls, 1);
  EXPECT_TRUE(grid.enabled());
  EXPECT_FALSE(grid.fInactive);

  grid.collapseAll();
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 30}));
}

TEST_F(TreeGridModel, UpdateLevelsNestAndAnUnmatchedEndRebuildsAtOnce) {
  grid.beginUpdate(false);
  grid.beginUpdate(false);
  // This lowers the level from 2 to 1 and nothing else; the provider is refreshed when the level
  // reaches 0. An end without a begin leaves the level at 0 and refreshes as well, which is how id
  // 40 appears.
  grid.endUpdate(0);
  EXPECT_EQ(provider.refreshCalls, 0);
  EXPECT_EQ(grid.updateLevel(), 1);
  grid.endUpdate(0);
  EXPECT_EQ(provider.refreshCalls, 1);
  EXPECT_EQ(grid.updateLevel(), 0);
  provider.add(FakeTreeProvider::kRoot, 40, "Added");
  grid.endUpdate(0);
  EXPECT_EQ(provider.refreshCalls, 2);
  EXPECT_EQ(shownIds(grid), (Ids{10, 20, 30, 40}));
}

TEST_F(TreeGridModel, EndUpdateSelection) {
  grid.expandAll();
  grid.setRow(9);  // id 21
  ASSERT_EQ(grid.getRowId(8), 21u);

  // 0: the saved id, found at its new place.
  grid.beginUpdate(false);
  provider.remove(11);
  grid.endUpdate(0);
  // Id 11 goes with 12 and 13, three rows above the current one: 9 - 3 = 6.
  EXPECT_EQ(grid.row(), 6);
  EXPECT_EQ(grid.getRowId(grid.row() - 1), 21u);

  // 1: the first row whatever was current.
  grid.beginUpdate(false);
  grid.endUpdate(TreeGrid::kSelectFirstRow);
  EXPECT_EQ(grid.row(), 1);

  // An id that is gone: the saved row number, or the last row when fewer remain.
  grid.setRow(4);
  grid.beginUpdate(false);
  grid.endUpdate(99);
  EXPECT_EQ(grid.row(), 4);
  // Row 7 is the last of seven. Removing 10 takes 14, 15 and 16 too and leaves three rows, so the
  // saved number 7 is cut to 3.
  grid.setRow(7);
  grid.beginUpdate(false);
  provider.remove(10);
  grid.endUpdate(99);
  EXPECT_EQ(shownIds(grid), (Ids{20, 21, 30}));
  EXPECT_EQ(grid.row(), 3);

  // Another id: that row.
  grid.beginUpdate(false);
  grid.endUpdate(21);
  EXPECT_EQ(grid.row(), 2);
}

TEST_F(TreeGridModel, DataChangedKinds) {
  grid.expandAll();
  int topRowEvents = 0;
  grid.OnTopRowChanged = [&](int, bool) { ++topRowEvents; };

  grid.dataChanged(2, 77);  // not shown: nothing
  grid.dataChanged(5, 10);  // unknown kind: nothing
  EXPECT_EQ(grid.rowCount(), 11);

  // Kind 1 removes the row with its shown descendants; marks move with the ids.
  grid.fMarks[7] = TreeGrid::kMarked;  // id 20
  // Removes 11, 12 and 13, so id 20 goes from slot 7 to slot 4 and its mark with it.
  grid.dataChanged(1, 11);
  provider.remove(11);
  EXPECT_EQ(shownIds(grid), (Ids{10, 14, 15, 16, 20, 21, 30}));
  EXPECT_EQ(grid.fMarks[4], TreeGrid::kMarked);
  EXPECT_EQ(grid.fMarks[7], TreeGrid::kNotMarked);

  // Kind 3 only makes room.
  provider.countOverride = 40;
  grid.dataChanged(3, 0);
  // Here the count gets 4 + 8 on top, not 1 + 8 as at construction: 52 slots, more than the 19
  // before, so the arrays have to grow.
  EXPECT_EQ(grid.fRowCapacity, 40 + 4 + 8);
  EXPECT_EQ(shownIds(grid), (Ids{10, 14, 15, 16, 20, 21, 30}));
  EXPECT_EQ(grid.fMarks[4], TreeGrid::kNotMarked) << "growth clears the marks";
  provider.countOverride = -1;

  // Ignored while updating.
  grid.beginUpdate(false);
  grid.dataChanged(1, 10);
  EXPECT_EQ(grid.rowCount(), 8);
  grid.endUpdate(0);
  EXPECT_EQ(topRowEvents, 0);
}

TEST_F(TreeGridModel, RemovingTheOnlyRowLeavesOneBlankRow) {
  grid.dataChanged(1, 20);
  provider.remove(20);
  grid.dataChanged(1, 30);
  provider.remove(30);
  int events = 0;
  grid.OnTopRowChanged = [&](int first, bool changed) {
    ++events;
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(changed);
  };
  grid.dataChanged(1, 10);
  provider.remove(10);
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(grid.fEmpty);
  // Header plus one blank row without an id; fEmpty tells this state from a grid with one real
  // row.
  EXPECT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.getRowId(0), TreeGrid::kNoId);
  EXPECT_FALSE(grid.isExpanded(1));
}

TEST_F(TreeGridModel, MarksMoveWithTheirRowsWhenRowsExpandAndCollapse) {
  grid.fMarks[1] = TreeGrid::kMarked;  // id 20
  grid.expand(1);
  EXPECT_EQ(grid.getRowId(4), 20u);
  EXPECT_EQ(grid.fMarks[4], TreeGrid::kMarked);
  EXPECT_EQ(grid.fMarks[1], TreeGrid::kNotMarked);
  grid.collapse(1);
  EXPECT_EQ(grid.fMarks[1], TreeGrid::kMarked);
  grid.lockDraw();
  grid.unlockDraw();
  EXPECT_EQ(grid.fMarks[1], TreeGrid::kNotMarked) << "unlockDraw clears every mark";
}

TEST_F(TreeGridModel, TooSmallACountGrowsTheArraysInsteadOfOverrunning) {
  // Must be set before the grid is constructed, since the constructor sizes the arrays from this
  // count.
  provider.countOverride = 0;  // capacity 8 for 10 nodes
  TreeGrid small(nullptr, &provider);
  small.expandAll();
  EXPECT_EQ(shownIds(small), (Ids{10, 11, 12, 13, 14, 15, 16, 20, 21, 30}));
  EXPECT_GE(small.fRowCapacity, 10);
  EXPECT_EQ(small.fMarks.size(), small.fRows.size());
}

TEST_F(TreeGridModel, FindSelectAndTopRow) {
  grid.expandAll();
  // findRow counts from 0 and row() from 1, so selectId(21), which finds index 8, makes row 9
  // current.
  EXPECT_EQ(grid.findRow(15), 5);
  EXPECT_EQ(grid.findRow(99), -1);
  EXPECT_TRUE(grid.selectId(21));
  EXPECT_EQ(grid.row(), 9);
  EXPECT_FALSE(grid.selectId(99));
  // Takes a zero-based data row and returns the grid row at the top: 4 gives 5, and 9, the last of
  // ten, gives 10. The values 10 and 11 are out of range and leave the top at 5.
  EXPECT_EQ(grid.setTopDataRow(4), 5);
  // The top row never goes past the last row.
  EXPECT_EQ(grid.setTopDataRow(10), 5);
  EXPECT_EQ(grid.setTopDataRow(11), 5);
  EXPECT_EQ(grid.setTopDataRow(9), 10);
  grid.setRow(1);
  EXPECT_EQ(grid.currentRowText(), "Project A");
}

// ---- columns ----

TEST_F(TreeGridModel, SetColumnCountGivesDefaultColumns) {
  grid.setColumnCount(4);
  ASSERT_EQ(grid.fAllColumns.size(), 4u);
  const TreeGrid::ColNomHeightStruct& c = grid.fAllColumns.at(3);
  EXPECT_EQ(c.fId, 3);
  EXPECT_EQ(c.fWidth, 64);
  EXPECT_EQ(c.fType, 0);
  EXPECT_FALSE(c.fReadOnly);
  EXPECT_STREQ(c.fCaption.c_str(), "3");
  EXPECT_TRUE(c.fVisible);
  EXPECT_EQ(c.fParam, 0u);
  EXPECT_EQ(grid.colCount(), 4);
  EXPECT_THROW(grid.fAllColumns.at(4), Vexil::Debug::ExAssertFailed);
}

TEST_F(TreeGridModel, ViewModeOneHidesTheDateColumns) {
  grid.setColumnCount(16);
  grid.setViewMode(1);
  std::vector<int> shown;
  for (unsigned i = 0; i < grid.fShownColumns.size(); ++i) shown.push_back(grid.fShownColumns.at(i).fId);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 6, 7, 8, 9, 10, 11, 15}));
  EXPECT_EQ(grid.colCount(), 10);
  grid.setViewMode(0);
  EXPECT_EQ(grid.fShownColumns.size(), 16u);
  grid.setViewMode(1);
  // Mode 1 is set first so that the unknown mode 7 has hidden columns to bring back.
  grid.setViewMode(7);
  EXPECT_EQ(grid.fShownColumns.size(), 16u);
}

TEST_F(TreeGridModel, AtLeastOneColumnIsAlwaysShown) {
  for (unsigned i = 0; i < grid.fAllColumns.size(); ++i) grid.fAllColumns.at(i).fVisible = false;
  // true takes the full list as edited above; with false the order and widths of the shown columns
  // would be written into it first.
  grid.applyColumns(true);
  ASSERT_EQ(grid.fShownColumns.size(), 1u);
  EXPECT_EQ(grid.fShownColumns.at(0).fId, 0);
  EXPECT_TRUE(grid.fAllColumns.at(0).fVisible);
  EXPECT_EQ(grid.colCount(), 1);
}

TEST_F(TreeGridModel, SharedColumnIdsReadOnlyForAllOtherSettersForTheFirst) {
  grid.setColumnCount(4);
  grid.fAllColumns.at(3).fId = 1;  // two columns with id 1
  grid.applyColumns(true);
  grid.setColumnReadOnly(1, true);
  grid.setColumnCaption(1, "Duration");
  grid.setColumnType(1, tgcInteger);
  grid.setColumnWidth(1, 90);
  // The setters write to the full and the shown list. Of the two columns with id 1, the one at
  // position 3 takes read-only but keeps its caption, type and width.
  for (TreeGrid::ColumnVector* list : {&grid.fAllColumns, &grid.fShownColumns}) {
    EXPECT_TRUE(list->at(1).fReadOnly);
    EXPECT_TRUE(list->at(3).fReadOnly);
    EXPECT_STREQ(list->at(1).fCaption.c_str(), "Duration");
    EXPECT_STREQ(list->at(3).fCaption.c_str(), "3");
    EXPECT_EQ(list->at(1).fType, tgcInteger);
    EXPECT_EQ(list->at(3).fType, tgcText);
    EXPECT_EQ(list->at(1).fWidth, 90);
    EXPECT_EQ(list->at(3).fWidth, 64);
  }
  EXPECT_EQ(grid.colWidth(1), 90);
  EXPECT_EQ(grid.colWidth(3), 64);
}

TEST_F(TreeGridModel, HidingKeepsPlacesAndMovesReachTheFullList) {
  grid.setColumnCount(4);
  grid.setColumnVisible(1, false);
  ASSERT_EQ(grid.fShownColumns.size(), 3u);
  grid.moveColumn(1, true);  // shown ids 0 2 3 -> 0 3 2
  EXPECT_EQ(grid.fShownColumns.at(1).fId, 3);
  grid.moveColumn(2, true);  // last rightwards: nothing
  grid.moveColumn(0, false);
  EXPECT_EQ(grid.fShownColumns.at(0).fId, 0);
  // Id 1 kept its place while hidden; the shown order 0, 3, 2 fills the other places, giving 0, 1,
  // 3, 2.
  grid.setColumnVisible(1, true);  // applyColumns(false) first writes the new order
  std::vector<int> all;
  for (unsigned i = 0; i < grid.fAllColumns.size(); ++i) all.push_back(grid.fAllColumns.at(i).fId);
  EXPECT_EQ(all, (std::vector<int>{0, 1, 3, 2}));
}

TEST_F(TreeGridModel, GridColumnWidthChangesReachTheShownRecords) {
  grid.setColumnCount(3);
  int widthEvents = 0;
  grid.OnColWidthsChanged = [&] { ++widthEvents; };
  grid.setColWidth(2, 120);  // as the user's drag does
  EXPECT_EQ(grid.fShownColumns.at(2).fWidth, 120);
  EXPECT_EQ(grid.fAllColumns.at(2).fWidth, 64) << "the full list learns it at applyColumns(false)";
  EXPECT_EQ(widthEvents, 1);
  grid.applyColumns(false);
  EXPECT_EQ(grid.fAllColumns.at(2).fWidth, 120);
}

TEST_F(TreeGridModel, ImagesAndIndicatorSettings) {
  Ui::ImageList* fakeList = reinterpret_cast<Ui::ImageList*>(&provider);  // only stored
  grid.setImages(fakeList);
  // Hiding clears fImages but the grid remembers the list, so showing needs no new setImages.
  grid.showImages(false);
  EXPECT_EQ(grid.fImages, nullptr);
  grid.showImages(true);
  EXPECT_EQ(grid.fImages, fakeList);
  grid.setRowIndicator(false, true, true);
  EXPECT_EQ(grid.fIndicatorWidth, 0);
  grid.setRowIndicator(true, false, false);
  EXPECT_EQ(grid.fIndicatorWidth, 26);
  EXPECT_FALSE(grid.fIndicatorFrame);
  EXPECT_FALSE(grid.fIndicatorFixedColor);
  grid.setImages(nullptr);
}

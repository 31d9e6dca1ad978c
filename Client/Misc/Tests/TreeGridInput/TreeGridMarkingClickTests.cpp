// Marking rows with Shift, Ctrl and Ctrl+Space; double-clicks, check cells,
// corner marks, header sorting, the column popup menu and the + and - keys.
#include <QMenu>

#include "TreeGridInputTestSupport.h"
#include "Ui/Menus.h"

namespace {

// One user action. Row 0 is the header and is not clicked in this table, so it is free to mean the
// key press.
struct Step {
  int row;
  Ui::ShiftState keys;  // held while clicking; ssCtrl with row 0: Ctrl+Space on the current row
};

struct MarkCase {
  const char* name;
  std::vector<Step> steps;
  // Node ids, not row numbers: 13 is row 4 and 12 is row 3 once the tree is fully open.
  std::set<std::uint32_t> readOnly;
  // Grid rows in ascending order, because the test collects them from row 1 downwards and compares
  // the vectors element by element.
  std::vector<int> marked;
  // The flag expected after the last step. It is not the same as having marks: unmarking the last
  // row with Ctrl+Space leaves it true, while a plain click, or Ctrl on a read-only row with
  // nothing marked, ends with false.
  bool multiSelect;
};

// Rows after expandAll: 1 Project A, 2 Design, 3 Sketch, 4 Review, 5 Build,
// 6 Frame, 7 Milestone, 8 Project B, 9 Plan, 10 Notes.
const MarkCase kMarkCases[] = {
    {"shift three rows down marks four", {{2, 0}, {5, Ui::ssShift}}, {}, {2, 3, 4, 5}, true},
    {"shift upwards", {{6, 0}, {3, Ui::ssShift}}, {}, {3, 4, 5, 6}, true},
    {"shift skips a read-only row", {{2, 0}, {5, Ui::ssShift}}, {13}, {2, 3, 5}, true},
    {"a second shift keeps the anchor", {{2, 0}, {5, Ui::ssShift}, {3, Ui::ssShift}}, {}, {2, 3}, true},
    {"a plain click clears", {{2, 0}, {5, Ui::ssShift}, {7, 0}}, {}, {}, false},
    {"ctrl toggles", {{1, 0}, {3, Ui::ssCtrl}, {5, Ui::ssCtrl}, {3, Ui::ssCtrl}}, {}, {5}, true},
    {"ctrl skips a read-only row", {{1, 0}, {3, Ui::ssCtrl}}, {12}, {}, false},
    {"shift after ctrl starts at the previous row", {{1, 0}, {3, Ui::ssCtrl}, {6, Ui::ssShift}}, {}, {3, 4, 5, 6},
     true},
    {"ctrl+space toggles the current row", {{4, 0}, {0, Ui::ssCtrl}}, {}, {4}, true},
    {"ctrl+space twice unmarks", {{4, 0}, {0, Ui::ssCtrl}, {0, Ui::ssCtrl}}, {}, {}, true},
};

}  // namespace

// Builds a new provider and grid for each case, so marks and the Shift anchor of one case cannot
// reach the next. The keyboard state comes from the fixture and is shared.
TEST_F(TreeGridInputFixture, MarkingRows) {
  for (const MarkCase& c : kMarkCases) {
    SCOPED_TRACE(c.name);
    FakeTreeProvider p;
    p.readOnlyIds = c.readOnly;
    TreeGrid g(nullptr, &p);
    g.widget()->show();
    // With the default row height of 17 the header and ten rows take about 187 pixels, so the
    // clicked rows are in view without scrolling.
    g.setClientSize({520, 260});
    g.setColumnCount(2);
    g.expandAll();
    auto* vp = static_cast<QAbstractScrollArea*>(g.widget())->viewport();
    for (const Step& s : c.steps) {
      // The Qt events below carry no modifier; the grid gets Shift and Ctrl from this fixture
      // object. It is reset at the end of the step, or a later plain click would still count as a
      // Shift or Ctrl click.
      keyboard.setModifiers(s.keys);
      if (s.row == 0) {
        QTest::keyClick(g.widget(), Qt::Key_Space);
      } else {
        Ui::Rect r = g.cellRect(1, s.row);
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 20, r.top + 8));
      }
      keyboard.setModifiers(0);
    }
    std::vector<int> marked;
    for (int r = 1; r < g.rowCount(); ++r)
      if (g.fMarks[static_cast<size_t>(r - 1)] == TreeGrid::kMarked) marked.push_back(r);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(g.fMultiSelect, c.multiSelect);
  }
}

// Double-clicks row 1 on its image at x = 34, then on its text at x = 100, to show that one
// double-click has one effect. Over the image it toggles the row and dblClicks stays 0; elsewhere
// it counts in dblClicks and leaves the rows alone.
TEST_F(TreeGridInputFixture, DoubleClickOnARowImageTogglesItsExpansion) {
  // Row 1's image lies between the strip (26) and the text (26 + 16 + 2).
  QPoint onImage = cellPoint(0, 1, 34);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  // One level opens: 11 and 14 have children of their own but stay closed, so 12, 13 and 15 are
  // absent.
  EXPECT_EQ(shownIds(grid), (std::vector<std::uint32_t>{10, 11, 14, 16, 20, 30}));
  EXPECT_EQ(rowChanged, std::vector<int>{1});
  EXPECT_EQ(dblClicks, 0);

  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  EXPECT_EQ(shownIds(grid), (std::vector<std::uint32_t>{10, 20, 30}));
  EXPECT_EQ(rowChanged, (std::vector<int>{1, 1}));

  // Elsewhere in the row: the grid's own double-click, once.
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, 1, 100));
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, 1, 100));
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(grid.rowCount(), 4);
}

TEST_F(TreeGridInputFixture, ADoubleClickOnALeafImageRaisesOnLeafDblClick) {
  std::vector<int> leaves;
  grid.OnLeafDblClick = [&](int row) { leaves.push_back(row); };
  QPoint onImage = cellPoint(0, 3, 34);  // "Notes" has no children
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, onImage);
  EXPECT_EQ(leaves, std::vector<int>{3});
  EXPECT_TRUE(rowChanged.empty());
}

TEST_F(TreeGridInputFixture, CheckCellsToggleByTheirLeftEdgeAndBySpace) {
  // Row 1 is "Project A" (10): its check text is "4".
  click(2, 1, 0, 30);
  EXPECT_TRUE(provider.toggled.empty()) << "outside the left 16 pixels";
  click(2, 2, 0, 8);
  ASSERT_EQ(provider.toggled.size(), 1u);
  EXPECT_EQ(provider.toggled[0], (std::pair<std::uint32_t, int>{20, 2}));
  // Space works on the current cell, which the click before has set to column 2, row 2. Clicking
  // column 0 of the same row then takes the key away from the check cell.
  key(Qt::Key_Space);
  EXPECT_EQ(provider.toggled.size(), 2u);
  // Not in other columns.
  click(0, 2);
  key(Qt::Key_Space);
  EXPECT_EQ(provider.toggled.size(), 2u);
}

TEST_F(TreeGridInputFixture, ACornerMarkClickRaisesOnCornerMarkClickInsteadOfClick) {
  std::vector<int> corners;
  grid.OnCornerMarkClick = [&](int row) { corners.push_back(row); };
  // Keyed by node id and column, while cellRect takes column and row; id 20 is in row 2.
  provider.cornerMarks[{20, 3}] = true;
  Ui::Rect r = grid.cellRect(3, 2);
  int before = clicks;
  // Three pixels in from both edges still hits the mark, which is drawn as a triangle with sides
  // of six pixels along the edges.
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right - 3, r.bottom - 3));
  EXPECT_EQ(corners, std::vector<int>{2});
  EXPECT_EQ(clicks, before);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 3, r.top + 3));
  EXPECT_EQ(corners.size(), 1u);
  EXPECT_EQ(clicks, before + 1) << "outside the corner zone: an ordinary click";
}

TEST_F(TreeGridInputFixture, AHeaderClickSortsAndASecondTogglesTheOrder) {
  std::vector<std::pair<int, bool>> sorts;
  grid.OnSort = [&](int id, bool ascending) { sorts.push_back({id, ascending}); };
  QPoint mid = cellPoint(1, 0, 30, 8);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, mid);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, mid);
  ASSERT_EQ(sorts.size(), 2u);
  EXPECT_EQ(sorts[0], (std::pair<int, bool>{1, true}));
  EXPECT_EQ(sorts[1], (std::pair<int, bool>{1, false}));
  EXPECT_EQ(grid.fSortColumn, 1);

  // Released more than 7 pixels away: no sort.
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, mid);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, mid + QPoint(8, 0));
  // Within 7 pixels: a sort; another column starts ascending.
  QPoint other = cellPoint(3, 0, 30, 8);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, other);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, other + QPoint(7, 0));
  // Three also proves that the release 8 pixels away added nothing. Column 3 starts ascending
  // although column 1 was last sorted descending.
  ASSERT_EQ(sorts.size(), 3u);
  EXPECT_EQ(sorts[2], (std::pair<int, bool>{3, true}));
  // A press on the column border area (within 3 pixels) does not sort.
  Ui::Rect h = grid.cellRect(3, 0);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(h.left + 2, 8));
  EXPECT_EQ(sorts.size(), 3u);
}

TEST_F(TreeGridInputFixture, ARightClickOnTheHeaderOpensTheColumnMenu) {
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, cellPoint(0, 0, 30, 8));
  Ui::TPopupMenu& menu = input().columnMenu();
  EXPECT_TRUE(menu.menu()->isVisible());
  EXPECT_EQ(input().menuColumn(), 0);
  ASSERT_EQ(menu.count(), 5);
  EXPECT_EQ(menu.item(2)->caption(), "Move Left");
  EXPECT_FALSE(menu.item(4)->isVisible()) << "Sort is hidden";
  // Item i has image count - 5 + i, so with items 0 and 4 at 3 and 7 the fixture's list holds
  // eight images.
  EXPECT_EQ(menu.item(0)->imageIndex(), 3) << "the last five images of the grid's list";
  EXPECT_EQ(menu.item(4)->imageIndex(), 7);
  menu.menu()->hide();

  auto shownIdsOfColumns = [&] {
    std::vector<int> ids;
    for (unsigned i = 0; i < grid.fShownColumns.size(); ++i) ids.push_back(grid.fShownColumns.at(i).fId);
    return ids;
  };
  menu.item(TreeGridInputController::miMoveLeft)->trigger();
  EXPECT_EQ(shownIdsOfColumns(), (std::vector<int>{0, 1, 2, 3, 4})) << "the first column stays";
  input().setMenuColumn(1);
  menu.item(TreeGridInputController::miMoveLeft)->trigger();
  EXPECT_EQ(shownIdsOfColumns(), (std::vector<int>{1, 0, 2, 3, 4}));
  input().setMenuColumn(3);
  menu.item(TreeGridInputController::miHideColumn)->trigger();
  EXPECT_EQ(shownIdsOfColumns(), (std::vector<int>{1, 0, 2, 4}));
  int options = 0;
  grid.OnColumnOptions = [&] { ++options; };
  menu.item(TreeGridInputController::miColumnOptions)->trigger();
  EXPECT_EQ(options, 1);

  // With OnHeaderPopup the owner gets the click instead.
  std::vector<int> popupColumns;
  grid.OnHeaderPopup = [&](int, int, int col) { popupColumns.push_back(col); };
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, cellPoint(1, 0, 30, 8));
  // The handler gets the position, not the column id: after the moves above position 1 holds the
  // column with id 0.
  EXPECT_EQ(popupColumns, std::vector<int>{1});
  EXPECT_FALSE(menu.menu()->isVisible());
}

TEST_F(TreeGridInputFixture, PlusAndMinusExpandAndCollapseTheCurrentRow) {
  std::vector<std::pair<int, bool>> tops;
  grid.OnTopRowChanged = [&](int first, bool changed) { tops.push_back({first, changed}); };
  click(1, 1);
  type('+');
  EXPECT_EQ(grid.rowCount(), 7);
  type('-');
  EXPECT_EQ(grid.rowCount(), 4);
  // The first visible row stays 0, but the rows below it changed, so both key presses report true.
  EXPECT_EQ(tops, (std::vector<std::pair<int, bool>>{{0, true}, {0, true}}));
  EXPECT_EQ(input().editorState(), TreeGridInputController::EditorState::Hidden);
}

TEST_F(TreeGridInputFixture, RowPopupsOnARightClick) {
  std::vector<int> popups;
  // Records the current row at the time of the call, which shows whether the row moved before or
  // after the event.
  grid.OnRowPopup = [&](int, int) { popups.push_back(grid.row()); };
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, cellPoint(0, 3));
  EXPECT_EQ(popups, std::vector<int>{3}) << "the row becomes current first";
  // With rows marked the marks and the current row stay.
  click(1, 1);
  click(1, 2, Ui::ssShift);
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, cellPoint(0, 3));
  // The second click is on row 3, yet 2 is recorded: the Shift click left row 2 current and the
  // marks hold it there.
  EXPECT_EQ(popups, (std::vector<int>{3, 2}));
  EXPECT_EQ(markedRows(), (std::vector<int>{1, 2}));
}

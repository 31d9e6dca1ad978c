// The to-do list view over the fixture: a new view's filter, columns and
// sort; the filter items over a fixed clock; cell edit kinds for one's own
// and another account's list; cell edits and the status cell through the
// element dialog's rule; and a picture of the view.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ProfileOptions.h"
#include "TodoListFixture.h"
#include "Ui/TextControls.h"

namespace TodoListTest {
namespace {

using Strings = std::vector<std::string>;
using namespace TodoViews;

// The three base tasks start as Doing, so they show up under the default filter. Tests that want
// just their own rows set these tasks to sHidden before opening the view.
class TodoListView : public TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
  }
  // The change handler is called by hand after the index is set, as the form's own code would be
  // on a user's choice.
  void showFilter(T_TodoViewForm& view, int item) {
    view.FiltrCB->setCurrentIndex(item);
    view.FiltrCBChange();
  }
};

TEST_F(TodoListView, NewViewShowsCurrentSortedByStartDateWithSeventeenColumns) {
  logIn(b->getId());
  auto view = openTodoView();
  EXPECT_EQ(view->filterIndex(), tfCurrent);
  EXPECT_EQ(view->FiltrCB->currentText().toStdString(), "Current");
  EXPECT_EQ(view->sortColumn(), tcStart);
  EXPECT_TRUE(view->sortAscending());
  ASSERT_EQ(view->grid()->fAllCols.size(), 17u);
  // Message numbers of the captions in column order. A 0 stands for a column without a caption, so
  // the loop expects an empty string there and does not look a message up.
  const int messages[17] = {125, 126, 136, 82, 83, 0, 84, 127, 77, 122, 128, 129, 124, 135, 148, 149, 235};
  for (int c = 0; c < 17; ++c) {
    const CombiGrid::ColState& col = view->grid()->fAllCols[std::size_t(c)];
    EXPECT_EQ(col.field, c);
    EXPECT_EQ(col.caption, messages[c] ? Texts::msg(messages[c]) : std::string()) << c;
    EXPECT_EQ(col.sortMark, c == tcStart ? std::uint32_t(smAscending) : 0u) << c;
  }
  EXPECT_EQ(view->windowTitle().toStdString(), Texts::msg(169));
  EXPECT_EQ(taskColumn(*view), (Strings{"Build", "Test", "Ship"}));
}

TEST_F(TodoListView, StartDateSortsByDateNotByText) {
  // With "d/m/yyyy" the text "10/1/2025" sorts before "2/1/2025".
  plannedTodo("Tenth", GDateTime(2025, 1, 10));
  plannedTodo("Second", GDateTime(2025, 1, 2));
  plannedTodo("Twentieth", GDateTime(2025, 1, 20));
  // Hiding the base tasks leaves the three January to-dos alone in the list, so the expected order
  // can be written out in full.
  for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sHidden);
  logIn(b->getId());
  auto view = openTodoView();
  EXPECT_EQ(taskColumn(*view), (Strings{"Second", "Tenth", "Twentieth"}));
  EXPECT_EQ(rowOf(*view, view->shownElements()[0])->fCells[tcStart].text, "2/1/2025");
  // The header menu's Sort Descending on the start column turns it round.
  int startColumn = -1;
  // The context menu takes a position among the shown columns, which need not equal the field
  // number once columns are hidden or moved. The position is therefore searched for by field.
  for (std::size_t i = 0; i < view->grid()->fShownCols.size(); ++i)
    if (view->grid()->fShownCols[i].field == tcStart) startColumn = int(i);
  ASSERT_GE(startColumn, 0);
  // Opening the menu comes first because it tells the view which column was hit; the sort command
  // itself carries no column.
  view->onGridContextMenu(0, 0, startColumn, 0);
  view->SortDescendingMIClick();
  EXPECT_FALSE(view->sortAscending());
  EXPECT_EQ(taskColumn(*view), (Strings{"Twentieth", "Tenth", "Second"}));
}

// The period filters cut off at the end and not at the start, so "LongAgo" from February stays in
// all four. Next week ends on 23 March and takes in the 18th; this month ends on the 31st and
// leaves out 2 April; next month ends on 30 April and leaves out 2 May. "Invisible" falls in this
// week by date but its state keeps it out of every list.
TEST_F(TodoListView, FilterItemsOverAFixedClock) {
  // Wednesday 12 March 2025 10:00, weeks from Monday.
  plannedTodo("LongAgo", GDateTime(2025, 2, 26, 9, 0, 0, 0));
  plannedTodo("SundayNine", GDateTime(2025, 3, 16, 9, 0, 0, 0));
  plannedTodo("SundayEleven", GDateTime(2025, 3, 16, 11, 0, 0, 0));
  plannedTodo("NextTuesday", GDateTime(2025, 3, 18));
  plannedTodo("April", GDateTime(2025, 4, 2));
  plannedTodo("May", GDateTime(2025, 5, 2));
  plannedTodo("Invisible", GDateTime(2025, 3, 11), sHidden);
  TodoElem* archived = plannedTodo("Archived", GDateTime(2025, 3, 10), sDone);
  // A Done task alone is not in the archive. The to-do has to be marked closed and moved by its
  // list as well, and both happen in one block.
  inBlock([&] {
    archived->setClosed(true);
    b->todoList()->makeClose(archived);
  });
  for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sHidden);
  logIn(b->getId());
  auto view = openTodoView();
  const struct {
    int item;
    Strings rows;
  } cases[] = {
      {tfAll, {"LongAgo", "SundayNine", "SundayEleven", "NextTuesday", "April", "May", "Archived"}},
      {tfCurrent, {"LongAgo", "SundayNine", "SundayEleven", "NextTuesday", "April", "May"}},
      // The week ends at the end of Sunday, whatever the time of the change.
      {tfThisWeek, {"LongAgo", "SundayNine", "SundayEleven"}},
      {tfNextWeek, {"LongAgo", "SundayNine", "SundayEleven", "NextTuesday"}},
      {tfThisMonth, {"LongAgo", "SundayNine", "SundayEleven", "NextTuesday"}},
      {tfNextMonth, {"LongAgo", "SundayNine", "SundayEleven", "NextTuesday", "April"}},
      {tfArchive, {"Archived"}},
  };
  for (const auto& c : cases) {
    showFilter(*view, c.item);
    Strings rows = taskColumn(*view);
    // Both sides are sorted on copies, so this test judges which rows are present and leaves their
    // order to the sorting tests.
    Strings expected = c.rows;
    // "All" lists the archived to-do after the active ones whatever the sort.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << c.item;
  }
}

// One list is opened twice, first by its owner and then by another account. The third task is set
// to Done so that an active and a closed row stand side by side in the owner's view.
TEST_F(TodoListView, OwnListCellsTakeEditsAnotherAccountsDoNot) {
  setState(t3, sDone);
  logIn(b->getId());
  auto own = openTodoView();
  // Document rows sit below their to-do, so they can be found by documentRowOf() only after
  // expanding.
  own->grid()->expandAll();
  CombiGridItem* doing = rowOf(*own, e1->getId());
  CombiGridItem* done = rowOf(*own, e3->getId());
  ASSERT_TRUE(doing && done);
  EXPECT_EQ(doing->fCells[tcTask].kind(), CombiGridItem::kText);
  EXPECT_EQ(doing->fCells[tcStatus].kind(), CombiGridItem::kList);
  EXPECT_EQ(doing->fCells[tcBooked].kind(), CombiGridItem::kText);
  EXPECT_EQ(doing->fCells[tcEdc].kind(), CombiGridItem::kDate);
  EXPECT_EQ(done->fCells[tcTask].kind(), CombiGridItem::kText);
  EXPECT_EQ(done->fCells[tcStatus].kind(), 0);
  EXPECT_EQ(done->fCells[tcEtc].kind(), 0);
  // This is the second date that setState() stores, 7 March 2025, in the fixture's day-first
  // format. An unfinished task shows the dashes instead.
  EXPECT_EQ(done->fCells[tcActualEnd].text, "7/3/2025");
  EXPECT_EQ(doing->fCells[tcActualEnd].text, " --");
  EXPECT_EQ(doing->fCells[tcAssignedTo].text, "buser");
  EXPECT_EQ(doing->fCells[tcAssignedBy].text, "amgr");
  EXPECT_EQ(doing->fCells[tcStatus].text, "Doing");
  // Status pictures start at image 17 in the grid's list, so the element's task status is added to
  // that base.
  EXPECT_EQ(doing->fCells[tcStatusImage].imageIndex(), 17 + own->elementTaskStatus(e1));
  EXPECT_EQ(documentRowOf(*own, brief->getId())->fCells[tcTask].kind(), CombiGridItem::kText);

  // A manager looking at B's list: nothing to edit but the document status.
  logIn(a->getId());
  auto other = openTodoView();
  other->UserCb->setCurrentIndex(userBoxIndexOf(*other, b));
  other->UserCbChange();
  other->grid()->expandAll();
  CombiGridItem* row = rowOf(*other, e1->getId());
  ASSERT_NE(row, nullptr);
  // Kind 0 means that a cell takes no edit, and the loop expects it across the full width of the
  // row.
  for (int c = 0; c < kTodoListColumnCount; ++c) EXPECT_EQ(row->fCells[std::size_t(c)].kind(), 0) << c;
  CombiGridItem* document = documentRowOf(*other, brief->getId());
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->fCells[tcTask].kind(), 0);
  EXPECT_EQ(document->fCells[tcStatus].kind(), CombiGridItem::kList);
  EXPECT_EQ(other->windowTitle().toStdString(), Texts::msg(169) + ": Ben User");
}

TEST_F(TodoListView, EditingTheNameToTheSameTextChangesNothing) {
  // The changed flag serves as a tripwire. Committing the unchanged name must leave it set, while
  // the real ETC edit that follows clears it, which proves that the first commit stored nothing.
  inBlock([&] { e1->setChanged(); });
  logIn(b->getId());
  auto view = openTodoView();
  CombiGridItem* row = rowOf(*view, e1->getId());
  view->commitCellEdit(row, tcTask, "Build", 0);
  EXPECT_TRUE(e1->isChanged());
  view->commitCellEdit(row, tcEtc, "2d", 0);
  EXPECT_FALSE(e1->isChanged());
  // A day counts as eight hours here, so "2d" is stored as 16 hours.
  EXPECT_EQ(e1->etc().getDuration(), Vexil::DateTime::GTimeDuration::hours(16));
  // The refresh shows the new ETC as waiting for approval.
  CombiGridItem* after = rowOf(*view, e1->getId());
  EXPECT_EQ(after->fCells[tcEtc].text, "2d");
}

class TodoListView_built_ahead_faults : public TodoListView {
protected:
  // Asks the row for its attributes and returns the font colour from the answer, so the tests
  // check what a cell is drawn with and not how the colour was decided.
  std::uint32_t fontColourOf(CombiGridItem* row, int column) {
    CombiGridItem::fieldattribute a;
    row->getFieldAttribute(column, a);
    return a.fontColor;
  }
};

// A cell edit refills its row from the model: the Booked cell shows what
// was stored, in the waiting-for-approval colour; an effort that is no
// duration is refused with message 222 and the row shows the stored one.
TEST_F(TodoListView_built_ahead_faults, CellEditsRefillTheRowFromTheModel) {
  const std::uint32_t waiting = 0x0000FF;
  // The approval colour is set to a known value in the profile before the view opens. The
  // assertion that the Booked cell does not have it yet keeps the later comparison from passing by
  // chance.
  inBlock([&] { root->profileOptions()->todoListOptions()->setApprovalColour(waiting); });
  logIn(b->getId());
  auto view = openTodoView();
  ASSERT_NE(fontColourOf(rowOf(*view, e1->getId()), tcBooked), waiting);
  // A number without a unit is taken as days: "2" becomes 16 hours and the refilled cell reads
  // "2d".
  view->commitCellEdit(rowOf(*view, e1->getId()), tcBooked, "2", 0);
  EXPECT_EQ(e1->bookedEffort().getDuration(), Vexil::DateTime::GTimeDuration::hours(16));
  CombiGridItem* row = rowOf(*view, e1->getId());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fCells[tcBooked].text, "2d");
  EXPECT_EQ(fontColourOf(row, tcBooked), waiting);

  // The refused texts cover words, a negative effort and a number of twenty digits, which is too
  // large for a 64-bit integer. The last one would slip through if an overflow were turned into
  // some valid duration.
  const struct {
    int column;
    const char* text;
  } refused[] = {{tcBooked, "abc"}, {tcBooked, "-3d"}, {tcEtc, "abc"}, {tcEtc, "-99999999999999999999h"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    // Clearing the list for each case makes the comparison below mean exactly one message for this
    // edit, with none left over from the case before.
    messages.clear();
    // Booked effort and ETC are both kept, so a refused edit in one cell is also shown not to
    // disturb the other.
    const DurationValue booked = e1->bookedEffort(), etc = e1->etc();
    view->commitCellEdit(rowOf(*view, e1->getId()), c.column, c.text, 0);
    EXPECT_EQ(messages, Strings{Texts::msg(222)});
    EXPECT_EQ(e1->bookedEffort(), booked);
    EXPECT_EQ(e1->etc(), etc);
    EXPECT_EQ(rowOf(*view, e1->getId())->fCells[tcBooked].text, "2d");
  }
}

// A status edit passes the state's index as the number beside the text. The steps build on each
// other: the refusal leaves the first to-do in Doing, and from there the request for Review is
// made.
TEST_F(TodoListView, StatusCellFollowsTheElementDialogsRule) {
  logIn(b->getId());
  auto view = openTodoView();
  // Going back is refused for the owner, with message 171 and no change.
  view->commitCellEdit(rowOf(*view, e1->getId()), tcStatus, "Waiting", float(sWaiting));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Texts::formatMessage(171, {"Waiting"}));
  EXPECT_EQ(t1->progressState(), sDoing);
  // A state that asks for approval leaves the task and marks the request.
  view->commitCellEdit(rowOf(*view, e1->getId()), tcStatus, "Review", float(sReview));
  EXPECT_EQ(t1->progressState(), sDoing);
  EXPECT_TRUE(e1->isApprovalRequested());
  EXPECT_EQ(e1->requestedState(), sReview);
  // The cell shows the requested state while the task itself is still Doing, so the cell's text
  // must not be taken as the task's progress.
  EXPECT_EQ(rowOf(*view, e1->getId())->fCells[tcStatus].text, "Review");
  // Closing with one's own ETC left is refused with 199.
  inBlock([&] { e2->setETC(DurationValue(Vexil::DateTime::GTimeDuration::hours(8), duDays)); });
  view->commitCellEdit(rowOf(*view, e2->getId()), tcStatus, "Done", float(sDone));
  EXPECT_EQ(shown.back(), Texts::msg(199));
  EXPECT_EQ(t2->progressState(), sDoing);
}

// The test checks that the view can be drawn at all; the saved picture is there to be looked at
// and is not compared with a reference.
TEST_F(TodoListView, PictureOfTheView) {
  logIn(a->getId());
  auto view = openTodoView();
  view->UserCb->setCurrentIndex(userBoxIndexOf(*view, b));
  view->UserCbChange();
  view->grid()->expandAll();
  view->resize(900, 320);
  view->show();
  const QImage image = view->grab().toImage();
  EXPECT_FALSE(image.isNull());
  image.save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/todo_list_view.png"));
}

}  // namespace
}  // namespace TodoListTest

namespace TodoListTest {
namespace {

TEST_F(TodoListView, SavedViewComesBackWithItsFilterAndAccount) {
  logIn(a->getId());
  auto view = openTodoView();
  view->UserCb->setCurrentIndex(userBoxIndexOf(*view, b));
  view->UserCbChange();
  view->FiltrCB->setCurrentIndex(tfArchive);
  TodoAndTimesheetFormDisplayOptions* saved = nullptr;
  // The options entry is created inside a block, and the pointer is carried out so that the entry
  // can be examined and used after the view that wrote it.
  inBlock([&] { saved = view->saveDesktopState(*root->profileDesktop()); });
  auto* entry = dynamic_cast<TodoFormDisplayOptions2*>(saved);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->filterIndex(), tfArchive);
  EXPECT_EQ(entry->accountId(), b->getId());
  // The first view is destroyed before the second is built from the entry, so the filter and
  // account that come back can be owed to the saved entry alone.
  view.reset();

  T_TodoViewForm restored(entry, services());
  // A failed restore is ruled out before the first paint, as the checks on the filter and the rows
  // would have no meaning without it.
  ASSERT_FALSE(restored.restoreFailed());
  restored.firstPaint();
  EXPECT_EQ(restored.filterIndex(), tfArchive);
  EXPECT_EQ(restored.FiltrCB->currentText().toStdString(), "Archive");
  EXPECT_EQ(restored.shownAccountId(), b->getId());
  EXPECT_EQ(restored.grid()->fAllCols.size(), 17u);
}

}  // namespace
}  // namespace TodoListTest

namespace TodoListTest {
namespace {

// The sort column, direction and filter all differ from a new view's defaults of start date,
// ascending and Current, so a setting that was ignored would show up.
TEST_F(TodoListView, CustomViewGivesColumnsSortAndFilter) {
  TodoCustomView* custom = nullptr;
  inBlock([&] {
    custom = new (storage.get()) TodoCustomView();
    custom->setSortColumn(tcTask);
    custom->setTaskFilter(tfAll);
    // The options are bit flags combined in one value. Without the descending flag the names would
    // run Build, Ship, Test.
    custom->setOptions(TodoCustomView::kSortDescending | TodoCustomView::kShowImages);
  });
  logIn(b->getId());
  // A local view is destroyed at the end of the test body, before TearDown() frees the element
  // dialog it points to.
  T_TodoViewForm view(custom, services());
  view.elementDialog = elementDialog.get();
  view.firstPaint();
  EXPECT_EQ(view.filterIndex(), tfAll);
  EXPECT_EQ(view.sortColumn(), tcTask);
  EXPECT_FALSE(view.sortAscending());
  ASSERT_EQ(view.grid()->fAllCols.size(), 17u);
  EXPECT_EQ(view.grid()->fAllCols[tcTask].sortMark, std::uint32_t(smDescending));
  EXPECT_EQ(view.grid()->fAllCols[tcStart].sortMark, 0u);
  EXPECT_EQ(taskColumn(view), (Strings{"Test", "Ship", "Build"}));
  // The main window's menu puts another view on an open one.
  view.applyCustomView(nullptr, false);
  EXPECT_EQ(view.grid()->fAllCols[tcTask].sortMark, 0u);
  EXPECT_EQ(view.FiltrCB->currentIndex(), tfAll);
}

}  // namespace
}  // namespace TodoListTest

// The base form over the fixture: row kinds and order, element and document
// images, the user box for an administrator, a manager and a plain user, the
// day names of three locales, the column menu, and a picture of the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "TodoViewDesktop.h"
#include "TodoViewFixture.h"
#include "TodoViewRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace TodoViewTest {
namespace {

using Strings = std::vector<std::string>;

class ViewBase : public TodoViewFixture {
protected:
  // Lists the kind of each visible row: 0 for a to-do, 1 for a document of its task, 2 for a
  // document attached to the to-do. The header in row 0 is left out.
  static std::vector<int> kinds(const StubView& view) {
    std::vector<int> out;
    for (int r = 1; r < view.grid()->rowCount(); ++r) out.push_back(StubView::rowKind(view.grid()->getRowItem(r)));
    return out;
  }
  // The picture sits in the first cell. The row must exist, as the item is used without a test.
  static int imageOf(const StubView& view, int row) {
    return view.grid()->getRowItem(row)->fCells[0].imageIndex();
  }
};

// A user who manages nobody gets no user panels and a single blank entry in the box, and still
// sees the own to-dos. The rows start collapsed, so three names become eight after expandAll.
TEST_F(ViewBase, PlainUserSeesOwnElementsWithDocumentRowsInOrder) {
  logIn(b->getId());
  auto view = openView();
  EXPECT_TRUE(view->lockedMaximized());
  EXPECT_TRUE(view->PlatUserCBPanel->isHidden());
  EXPECT_TRUE(view->UserCBPanel->isHidden());
  ASSERT_EQ(view->UserCb->count(), 1);
  EXPECT_EQ(view->UserCb->itemText(0).toStdString(), " ");
  EXPECT_EQ(view->shownAccountId(), b->getId());
  EXPECT_EQ(view->rowTexts(), (Strings{"Build", "Test", "Ship"}));
  EXPECT_EQ(view->shownElements(), (std::vector<std::uint32_t>{e1->getId(), e2->getId(), e3->getId()}));

  view->grid()->expandAll();
  // Task documents in task order, then the attached ones.
  EXPECT_EQ(view->rowTexts(), (Strings{"Build", "Brief", "Plan", "Test", "Photo", "Ship", "Log", "Scan"}));
  EXPECT_EQ(kinds(*view), (std::vector<int>{0, 1, 1, 0, 2, 0, 1, 2}));
  // Only element rows carry the object id; document rows keep theirs apart.
  EXPECT_EQ(view->grid()->getRowItem(1)->fId, e1->getId());
  EXPECT_EQ(view->grid()->getRowItem(2)->fId, 0u);
  // The document's id is kept in fData2, so code that reads fId on a document row finds 0 and
  // cannot take it for a to-do.
  EXPECT_EQ(view->grid()->getRowItem(2)->fData2, brief->getId());
}

TEST_F(ViewBase, ElementAndDocumentImages) {
  TaskTreeNode* t4 = nullptr;
  TodoElem* e4 = nullptr;
  // Runs while A is still logged in from the fixture, so the new task is held by A like the rest.
  // It has no documents and so supplies the case without children.
  inBlock([&] {
    t4 = addTask(p->taskTreeRoot(), "Plain");
    e4 = todo(b, t4, "");
  });
  logIn(b->getId());
  auto view = openView();
  // What A made is held by A.
  EXPECT_EQ(view->elementImageIndex(e4, true), 2);   // no children
  EXPECT_EQ(view->elementImageIndex(e1, true), 4);   // task documents, collapsed
  EXPECT_EQ(view->elementImageIndex(e2, false), 6);  // an attached document only, expanded
  EXPECT_EQ(view->documentImageIndex(brief), 0);
  EXPECT_EQ(view->documentImageIndex(photo), 14);
  // A check-in needs the server: clear the flag as the server's answer would.
  inBlock([&] {
    // The list names the tasks and not the to-dos, because a to-do's picture follows its task:
    // clearing t4 alone moves e4 from 2 to 3. The pointers are converted to SyncCheckoutable
    // first, since the offset counts from that base.
    for (Vexil::Sync::SyncCheckoutable* o : std::vector<Vexil::Sync::SyncCheckoutable*>{t1, t2, t4, brief, photo})
      reinterpret_cast<std::uint8_t*>(o)[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
  });
  // Nobody holds them now: one more.
  EXPECT_EQ(view->elementImageIndex(e4, true), 3);
  EXPECT_EQ(view->elementImageIndex(e1, true), 5);
  EXPECT_EQ(view->elementImageIndex(e2, false), 7);
  EXPECT_EQ(view->documentImageIndex(brief), 1);
  EXPECT_EQ(view->documentImageIndex(photo), 15);
  // The view asks the service each time, so a watch added after it was opened shows at once and
  // replaces 15 by 16.
  watched.insert(photo->getId());
  EXPECT_EQ(view->documentImageIndex(photo), 16);

  // The grid's expand and collapse switch the element row's picture.
  view->RefreshActionExecute();
  // Fetched after the refresh, because fillGrid throws the old row items away. The same item is
  // then followed through expand and collapse: 5, 7 and back to 5.
  CombiGridItem* row = view->grid()->getRowItem(1);
  ASSERT_EQ(view->rowElement(row), e1);
  EXPECT_EQ(row->fCells[0].imageIndex(), 5);
  view->grid()->expandRow(1);
  EXPECT_EQ(row->fCells[0].imageIndex(), 7);
  view->grid()->collapseRow(1);
  EXPECT_EQ(row->fCells[0].imageIndex(), 5);
}

// An administrator gets the whole directory, a manager himself and his project's user, a plain
// user one blank entry. An entry is the user id, three spaces and the full name. The index
// expected is the user's own entry, so the administrator "root" stands at 3.
TEST_F(ViewBase, UserBoxByRights) {
  struct Case {
    const char* who;
    Account* account;
    Strings entries;
    int index;
  } cases[] = {
      // The directory's built-in "Admin" has no full name.
      {"administrator", admin, {"Admin   ", "amgr   Anna Manager", "buser   Ben User", "root   Rita Admin"}, 3},
      {"manager", a, {"amgr   Anna Manager", "buser   Ben User"}, 0},
      {"plain user", b, {" "}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    logIn(c.account->getId());
    // Built without openView, so that the state before the first paint can be checked: the box is
    // already filled while the paint is still pending.
    StubView view(services());
    Strings entries;
    for (int i = 0; i < view.UserCb->count(); ++i) entries.push_back(view.UserCb->itemText(i).toStdString());
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(view.userBoxIndex(), c.index);
    EXPECT_TRUE(view.firstPaintPending());
    view.firstPaint();
    EXPECT_EQ(view.shownAccountId(), c.account->getId());
    EXPECT_FALSE(view.firstPaintPending());
  }
}

// Refused accounts are left out of the box. With nobody left the index is -1; when only the user's
// own account is refused, the first entry left, B, is selected.
TEST_F(ViewBase, UserBoxWithoutListableAccountsOrInitialAccount) {
  logIn(a->getId());
  StubView::refused = {a->getId(), b->getId()};
  StubView none(services());
  EXPECT_EQ(none.UserCb->count(), 0);
  EXPECT_EQ(none.userBoxIndex(), -1);

  StubView::refused = {a->getId()};
  StubView other(services());
  ASSERT_EQ(other.UserCb->count(), 1);
  EXPECT_EQ(other.userBoxIndex(), 0);
}

TEST_F(ViewBase, DayNamesFollowTheLocaleFirstDay) {
  logIn(b->getId());
  auto view = openView();
  struct Case {
    int firstDay;
    const char* first;
    const char* last;
  } cases[] = {{0, "Mon", "Sun"}, {6, "Sun", "Sat"}, {5, "Sat", "Fri"}};
  for (const Case& c : cases) {
    // The pinned facts last for one round of the loop. The names were loaded when the view opened,
    // so they must be loaded again under each locale.
    Ui::LocaleFacts facts = Ui::LocaleFacts::english();
    facts.firstDayOfWeek = c.firstDay;
    Ui::ScopedLocaleFacts pinned(facts);
    view->loadDayNames();
    EXPECT_EQ(view->dayNames()[0], c.first) << c.firstDay;
    EXPECT_EQ(view->dayNames()[6], c.last) << c.firstDay;
  }
}

TEST_F(ViewBase, SortMenuActsOnlyOnAChangeAndHeaderMenuChecksTheState) {
  logIn(b->getId());
  auto view = openView();
  // Taken after opening, so the checks below count only the refills that the menu causes.
  const int fills = view->fills;
  view->setMenuColumn(1);
  view->FixPopupMenuPopup();
  EXPECT_FALSE(view->SortAscendingMI->isChecked());
  EXPECT_FALSE(view->SortDescendingMI->isChecked());
  view->SortAscendingMIClick();
  EXPECT_EQ(view->sortColumn(), 1);
  EXPECT_TRUE(view->sortAscending());
  EXPECT_EQ(view->fills, fills + 1);
  view->SortAscendingMIClick();  // already ascending: nothing
  EXPECT_EQ(view->fills, fills + 1);
  view->FixPopupMenuPopup();
  EXPECT_TRUE(view->SortAscendingMI->isChecked());
  // A change of direction on the same column counts as a change and refills once; repeating it
  // does nothing.
  view->SortDescendingMIClick();
  EXPECT_FALSE(view->sortAscending());
  EXPECT_EQ(view->fills, fills + 2);
  view->SortDescendingMIClick();
  EXPECT_EQ(view->fills, fills + 2);
  view->FixPopupMenuPopup();
  EXPECT_TRUE(view->SortDescendingMI->isChecked());
  EXPECT_FALSE(view->SortAscendingMI->isChecked());

  // With column 1 hidden only fields 0 and 2 remain, so the second shown column is field 2.
  view->setMenuColumn(1);
  view->HideColumnMIClick();
  ASSERT_EQ(view->grid()->fShownCols.size(), 2u);
  EXPECT_EQ(view->grid()->fShownCols[1].field, 2);
}

TEST_F(ViewBase, SelectionShowsNotesAndTheMenuOfTheRowKind) {
  logIn(b->getId());
  auto view = openView();
  view->grid()->expandAll();
  // The handler is called directly for the first row; further down focusCell goes through the
  // grid, so both ways are covered.
  view->onGridSelectCell(0, 1);
  EXPECT_EQ(view->NotsMemo->toPlainText().toStdString(), "first notes");
  EXPECT_TRUE(view->MainMI->isVisible());
  EXPECT_FALSE(view->DocumMI->isVisible());
  view->grid()->focusCell(0, 2);
  // On a document row the view still knows the to-do and the task it hangs under, but the
  // selection and the current object are the document itself.
  EXPECT_EQ(view->currentDocument(), brief);
  EXPECT_EQ(view->currentElement(), e1);
  EXPECT_EQ(view->currentTask(), t1);
  // A document without a description empties the memo.
  EXPECT_EQ(view->NotsMemo->toPlainText().toStdString(), "");
  EXPECT_TRUE(view->DocumMI->isVisible());
  EXPECT_FALSE(view->MainMI->isVisible());
  std::vector<std::uint32_t> ids;
  view->getSelectedObjects(ids);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{brief->getId()}));
  EXPECT_EQ(view->getCurrentObject(), brief->getId());
}

TEST_F(ViewBase, PictureOfTheStubView) {
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  logIn(a->getId());
  auto view = openView();
  // A is logged in because only someone with listable accounts can switch the box to B, whose rows
  // the picture shows.
  view->UserCbChange(userBoxIndexOf(*view, b));
  view->grid()->expandAll();
  view->resize(627, 330);
  view->show();
  // Lets the pending layout and paint events run before the window is grabbed.
  QApplication::processEvents();
  const QImage picture = view->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), view->width());
#ifdef TOLM_TEST_OUTPUT_DIR
  // The file is written only in builds that define an output directory; the other checks run
  // either way.
  EXPECT_TRUE(picture.save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/todo_view_base.png"));
#endif
  view->hide();
}

}  // namespace
}  // namespace TodoViewTest

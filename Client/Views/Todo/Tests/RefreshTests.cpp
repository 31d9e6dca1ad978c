// The view's event handler and mark-read timer: which storage and
// synchronisation events rebuild the view, none while it is suspended or its
// grid is being rebuilt (one afterwards for what came while suspended), and
// the timer that marks one's own unread element read, online only.
#include <gtest/gtest.h>

#include "TodoViewFixture.h"
#include "Ui/Timer.h"

namespace TodoViewTest {
namespace {

using TodoViews::TodoAndTimesheetEventHandler;

// Every test compares the view's fill counter before and after an event raised by hand, so fills
// made by opening the view never count.
class Refresh : public TodoViewFixture {
protected:
  // B's own view; T4 and its document are shown by no element.
  void SetUp() override {
    TodoViewFixture::SetUp();
    inBlock([&] {
      t4 = addTask(p->taskTreeRoot(), "Unshown");
      other = document(t4, "Other", true);
    });
    // The login must come before the view is opened: the event handler takes its account when it
    // is created and keeps it.
    logIn(b->getId());
    view = openView();
    ASSERT_NE(view->eventHandler(), nullptr);
    ASSERT_EQ(view->eventHandler()->shownAccountId(), b->getId());
  }
  void TearDown() override {
    // The view goes first because its handler is registered with the storage, which belongs to the
    // base fixture.
    view.reset();
    TodoViewFixture::TearDown();
  }
  // How many times the event rebuilt the view.
  int refreshesBy(std::uint32_t parentId, int code, std::uint32_t objectId) {
    const int before = view->fills;
    // Raising the event only announces a change. The object itself stays as it was, so t1 can be
    // "removed" in one case and still count as shown in the next.
    storage->raiseEvent(parentId, code, std::intptr_t(objectId), 0);
    return view->fills - before;
  }
  int refreshesBySync(std::uint8_t code) {
    const int before = view->fills;
    Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().raise(
        [code](Vexil::Sync::SyncClientTransactMngr::SyncEventHandler& h) { h.onSyncEvent(code); });
    return view->fills - before;
  }
  int rowOf(const TodoElem* element) const {
    for (int r = 1; r < view->grid()->rowCount(); ++r)
      if (view->grid()->getRowItem(r)->fId == element->getId()) return r;
    return -1;
  }

  TaskTreeNode* t4 = nullptr;
  TaskDocument* other = nullptr;
  std::unique_ptr<StubView> view;
};

TEST_F(Refresh, EventTable) {
  // Task and document events all use the tree root as parent, so there the object id alone decides
  // between 1 and 0.
  const std::uint32_t rootId = p->taskTreeRoot()->getId();
  // For example, 4098 refreshes for t1 but not for t4, nor for e1 although e1 is shown. Code 4209
  // carries its subject in the parent: t4 refreshes even though no row shows it, while brief,
  // which is no task, does not.
  struct Case {
    const char* what;
    std::uint32_t parent;
    int code;
    std::uint32_t object;
    int refreshes;
  } cases[] = {
      {"added under the shown account", b->getId(), 4096, 0, 1},
      {"an element added anywhere", a->getId(), 4096, e1->getId(), 1},
      {"a document of a shown task added", rootId, 4096, brief->getId(), 1},
      {"a document of another task added", rootId, 4096, other->getId(), 0},
      {"a shown task removed", rootId, 4097, t1->getId(), 1},
      {"another task removed", rootId, 4097, t4->getId(), 0},
      {"a shown task's document removed", rootId, 4097, brief->getId(), 1},
      {"another task's document removed", rootId, 4097, other->getId(), 0},
      {"a shown element removed", b->getId(), 4097, e2->getId(), 1},
      {"a shown task modified", rootId, 4098, t1->getId(), 1},
      {"another task modified", rootId, 4098, t4->getId(), 0},
      {"a shown task's document modified", rootId, 4098, log->getId(), 1},
      {"an attached document modified", rootId, 4098, photo->getId(), 1},
      {"an element modified", b->getId(), 4098, e1->getId(), 0},
      {"an element of the account deleted", b->getId(), 4099, e3->getId(), 1},
      {"an element of another account deleted", a->getId(), 4099, 999999, 0},
      {"a plan update of an unshown task", t4->getId(), 4209, 0, 1},
      {"a plan update of no task", brief->getId(), 4209, 0, 0},
      {"another code", b->getId(), 4100, e1->getId(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(refreshesBy(c.parent, c.code, c.object), c.refreshes) << c.what;
  // Of the three synchronisation codes tried, only 1 rebuilds the view.
  EXPECT_EQ(refreshesBySync(1), 1);
  EXPECT_EQ(refreshesBySync(2), 0);
  EXPECT_EQ(refreshesBySync(3), 0);
}

TEST_F(Refresh, NoneWhileSuspendedThenOnceOnResume) {
  view->beginUpdate();
  EXPECT_TRUE(view->eventHandler()->suspended());
  EXPECT_EQ(refreshesBy(b->getId(), 4096, 0), 0);
  EXPECT_EQ(refreshesBy(p->taskTreeRoot()->getId(), 4098, t1->getId()), 0);
  EXPECT_EQ(refreshesBySync(1), 0);
  // Taken after the three held-back events and before the resume, so the expected difference of 1
  // shows that they collapse into a single fill.
  const int before = view->fills;
  view->endUpdate();
  EXPECT_EQ(view->fills, before + 1);

  // Nothing that concerns the view: nothing to catch up.
  view->beginUpdate();
  // This also shows that the first resume cleared its pending refresh. Had it lingered, the second
  // endUpdate would fill again.
  EXPECT_EQ(refreshesBy(p->taskTreeRoot()->getId(), 4098, t4->getId()), 0);
  view->endUpdate();
  EXPECT_EQ(view->fills, before + 1);
}

TEST_F(Refresh, NoneInsideAGridUpdate) {
  // This is the grid's own update bracket, not the view's beginUpdate, so the handler has to
  // respect both.
  view->grid()->beginUpdate(false);
  EXPECT_EQ(refreshesBy(b->getId(), 4096, 0), 0);
  EXPECT_EQ(refreshesBySync(1), 0);
  view->grid()->endUpdate(0, nullptr, 0);
  // The count starts at this event, so it shows that events get through again once the grid update
  // has ended.
  EXPECT_EQ(refreshesBy(b->getId(), 4096, 0), 1);
}

TEST_F(Refresh, ClosedViewStaysSuspendedAndItsHandlerLeaves) {
  // Closing leaves the view object alive, so its handler can still be queried and its fills
  // counted.
  view->close();
  EXPECT_TRUE(view->eventHandler()->suspended());
  EXPECT_EQ(refreshesBy(b->getId(), 4096, 0), 0);
  view.reset();
  // The handler left the storage with the view.
  storage->raiseEvent(b->getId(), 4096, 0, 0);
}

TEST_F(Refresh, HandlerKeepsTheAccountOfItsCreation) {
  // A's view first shows A, then B through the user box.
  view.reset();
  logIn(a->getId());
  view = openView();
  view->UserCbChange(userBoxIndexOf(*view, b));
  EXPECT_EQ(view->shownAccountId(), b->getId());
  EXPECT_EQ(view->eventHandler()->shownAccountId(), a->getId());
  EXPECT_EQ(refreshesBy(a->getId(), 4096, 0), 1);
  // The list now shows B, yet an event that names only B's account is ignored, because the handler
  // compares it with A.
  EXPECT_EQ(refreshesBy(b->getId(), 4096, 0), 0);
  // Changes of the shown elements' tasks still reach it.
  EXPECT_EQ(refreshesBy(p->taskTreeRoot()->getId(), 4098, t1->getId()), 1);
}

class MarkRead : public TodoViewFixture {
protected:
  // Opened per test rather than in SetUp, because some tests need another account or the offline
  // flag set first.
  std::unique_ptr<StubView> ownView() {
    logIn(b->getId());
    return openView();
  }
  static void select(StubView& view, int row) { view.grid()->focusCell(0, row); }
};

TEST_F(MarkRead, OwnUnreadElementIsMarkedAfterTheDelay) {
  auto view = ownView();
  // An element already read would never arm the timer, so the rest of the test depends on this.
  ASSERT_TRUE(e1->isChanged());
  EXPECT_EQ(view->ChangeTimer->interval(), 7000);
  // Going through row 2 makes the focus on row 1 a real move, whichever row had it after opening.
  select(*view, 2);  // Test
  select(*view, 1);  // Build
  EXPECT_TRUE(view->ChangeTimer->enabled());
  EXPECT_EQ(view->markReadElement(), e1->getId());
  EXPECT_EQ(view->grid()->getRowItem(1)->fFontStyle, 1);
  // Fired by hand, so the test does not wait for the interval.
  view->ChangeTimer->fire();
  EXPECT_FALSE(view->ChangeTimer->enabled());
  EXPECT_FALSE(e1->isChanged());
  // e2 was focused in passing, but arming for e1 replaced it, so only the last selected element is
  // marked.
  EXPECT_TRUE(e2->isChanged());
  // The row's font style follows the mark: 1 while unread, 0 once read.
  EXPECT_EQ(view->grid()->getRowItem(1)->fFontStyle, 0);
  // Read now: selecting it again arms nothing.
  select(*view, 2);
  select(*view, 1);
  EXPECT_FALSE(view->ChangeTimer->enabled());
}

TEST_F(MarkRead, OtherRowsAccountsAndOfflineNeverMark) {
  {
    auto view = ownView();
    select(*view, 1);
    EXPECT_TRUE(view->ChangeTimer->enabled());
    select(*view, 2);  // another row before the delay: the next arms anew
    EXPECT_EQ(view->markReadElement(), e2->getId());
    // Expanding puts document rows below e1, so row 2, which was e2 a moment ago, is now a
    // document.
    view->grid()->expandAll();
    select(*view, 2);  // a document row disarms
    EXPECT_FALSE(view->ChangeTimer->enabled());
  }
  {
    logIn(a->getId());
    auto view = openView();
    view->UserCbChange(userBoxIndexOf(*view, b));
    select(*view, 1);  // another account's element
    EXPECT_FALSE(view->ChangeTimer->enabled());
  }
  {
    // Set before the view is opened and cleared before the block ends, so it cannot leak into the
    // final checks.
    offline = true;
    auto view = ownView();
    select(*view, 1);
    EXPECT_FALSE(view->ChangeTimer->enabled());
    offline = false;
  }
  EXPECT_TRUE(e1->isChanged());
  EXPECT_TRUE(e2->isChanged());
}

TEST_F(MarkRead, TimerFiringOfflineOrDisconnectedMarksNothing) {
  auto view = ownView();
  // Each flag is flipped from its normal value, offline in one pass and connected in the other.
  // The timer is armed while all is well, so the refusal has to come from a check made when it
  // fires.
  for (bool* flag : {&offline, &connected}) {
    select(*view, 2);
    select(*view, 1);
    ASSERT_TRUE(view->ChangeTimer->enabled());
    const bool was = *flag;
    *flag = !was;
    view->ChangeTimer->fire();
    *flag = was;
    EXPECT_FALSE(view->ChangeTimer->enabled());
    EXPECT_TRUE(e1->isChanged());
  }
  // The refusal is silent: no error is reported to the user.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace TodoViewTest

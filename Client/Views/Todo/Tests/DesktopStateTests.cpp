// The view's display options on the saved desktop: saved, the storage closed
// and opened again, restored with the same columns, sort column, flags and
// expanded rows, and the bounds 1 smaller; a refused account gives "Invalid
// User !" and no view.
#include <gtest/gtest.h>

#include "TodoViewDesktop.h"
#include "TodoViewFixture.h"
#include "TodoViewRules.h"

namespace TodoViewTest {
namespace {

class DesktopState : public TodoViewFixture {
protected:
  // A's view of B's elements: column 1 hidden, line numbers and tree lines
  // on, the first element expanded; saved into the profile desktop.
  std::vector<CombiGrid::ColState> saveView() {
    logIn(a->getId());
    auto view = openView();
    view->UserCbChange(userBoxIndexOf(*view, b));
    view->setBounds(Ui::Rect{10, 20, 10 + 500, 20 + 300});
    view->setMenuColumn(1);
    view->HideColumnMIClick();
    view->grid()->setTreeView(true);
    view->grid()->setRowNumbers(true);
    view->grid()->fBoldHeader = true;
    view->grid()->expandRow(1);
    std::vector<CombiGrid::ColState> columns;
    for (const CombiGrid::ColState& c : view->grid()->fAllCols)
      if (c.field != -1) columns.push_back(c);
    inBlock([&] { saved = view->saveDesktopState(*root->profileDesktop()); });
    return columns;
  }
  TodoFormDisplayOptions2* savedEntry() {
    auto& forms = root->profileDesktop()->savedForms();
    return forms.size() == 1 ? dynamic_cast<TodoFormDisplayOptions2*>(forms.at(0)) : nullptr;
  }

  TodoAndTimesheetFormDisplayOptions* saved = nullptr;
};

TEST_F(DesktopState, SavedOptionsComeBackAfterReopening) {
  const std::vector<CombiGrid::ColState> columns = saveView();
  ASSERT_NE(saved, nullptr);
  // Three columns: the line-number column is never stored.
  EXPECT_EQ(saved->columns().size(), 3u);
  EXPECT_EQ(saved->accountId(), b->getId());
  EXPECT_EQ(saved->sortColumn(), -1);
  EXPECT_EQ(saved->flags(), 0x04 | 0x08 | 0x10 | 0x20);
  ASSERT_EQ(saved->expandedRows().size(), 1u);
  EXPECT_EQ(saved->expandedRows().at(0), e1->getId());

  reopenStorage();
  TodoFormDisplayOptions2* entry = savedEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->sortColumn(), -1);
  EXPECT_EQ(entry->columns().at(1).captionText(), std::string("Status"));

  logIn(a->getId());
  StubView view(entry, services());
  ASSERT_FALSE(view.restoreFailed());
  EXPECT_TRUE(messages.empty());
  std::vector<CombiGrid::ColState> restored;
  for (const CombiGrid::ColState& c : view.grid()->fAllCols)
    if (c.field != -1) restored.push_back(c);
  EXPECT_EQ(restored, columns);
  EXPECT_FALSE(restored[1].visible);
  EXPECT_EQ(view.sortColumn(), -1);
  EXPECT_FALSE(view.sortAscending());
  EXPECT_TRUE(view.grid()->fTreeView);
  EXPECT_TRUE(view.grid()->fRowNumbers);
  EXPECT_TRUE(view.grid()->fBoldHeader);
  EXPECT_TRUE(view.grid()->fImagesShown);
  EXPECT_EQ(view.restoredState(), Ui::WindowState::Normal);
  EXPECT_EQ(view.restoredBounds(), (FormBounds{0, 20, 10, 299, 499}));
  EXPECT_EQ(view.bounds(), (Ui::Rect{10, 20, 10 + 499, 20 + 299}));

  // The first fill shows the stored account with its expanded row, once.
  view.firstPaint();
  EXPECT_EQ(view.shownAccountId(), b->getId());
  EXPECT_EQ(view.rowTexts(), (std::vector<std::string>{"Build", "Brief", "Plan", "Test", "Ship"}));
  // The entry is only read: the view took a copy.
  EXPECT_EQ(entry->expandedRows().size(), 1u);
  view.grid()->collapseRow(1);
  view.RefreshActionExecute();
  EXPECT_EQ(view.rowTexts(), (std::vector<std::string>{"Build", "Test", "Ship"}));
}

// The saved desktop's entries are deleted whenever the desktop is saved
// again (a log-out that is then cancelled, a failed restore): a restored
// view owns copies of what it needs and never reads its entry afterwards.
class DesktopState_built_ahead_faults : public DesktopState {};

TEST_F(DesktopState_built_ahead_faults, RestoredViewOwnsItsStateOnceTheEntryIsDeleted) {
  saveView();
  ASSERT_NE(saved, nullptr);
  logIn(a->getId());
  StubView view(saved, services());
  ASSERT_FALSE(view.restoreFailed());
  // Owner check: the entry changes, then goes as saveDesktop deletes it;
  // the view's first fill still expands the row that was stored.
  inBlock([&] { saved->expandedRows().clear(); });
  inBlock([&] { root->profileDesktop()->savedForms().clear(); });
  saved = nullptr;
  view.firstPaint();
  EXPECT_EQ(view.rowTexts(), (std::vector<std::string>{"Build", "Brief", "Plan", "Test", "Ship"}));
  // Later fills (a filter or user change) run without the entry.
  view.grid()->collapseRow(1);
  view.UserCbChange(userBoxIndexOf(view, b));
  view.RefreshActionExecute();
  EXPECT_EQ(view.rowTexts(), (std::vector<std::string>{"Build", "Test", "Ship"}));
  EXPECT_EQ(view.sortColumn(), -1);
  EXPECT_TRUE(view.grid()->fTreeView);
}

TEST_F(DesktopState, SortColumnAndDirectionRoundTrip) {
  logIn(a->getId());
  auto view = openView();
  view->UserCbChange(userBoxIndexOf(*view, b));
  view->setMenuColumn(2);
  view->SortAscendingMIClick();
  inBlock([&] { saved = view->saveDesktopState(*root->profileDesktop()); });
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->sortColumn(), 2);
  EXPECT_EQ(saved->flags() & 0x01, 0x01);
  StubView restored(saved, services());
  EXPECT_EQ(restored.sortColumn(), 2);
  EXPECT_TRUE(restored.sortAscending());
}

TEST_F(DesktopState, NothingIsSavedWithoutAShownAccount) {
  logIn(a->getId());
  StubView view(services());  // never painted
  inBlock([&] { EXPECT_EQ(view.saveDesktopState(*root->profileDesktop()), nullptr); });
  EXPECT_EQ(root->profileDesktop()->savedForms().size(), 0u);
}

TEST_F(DesktopState, RefusedAccountGivesInvalidUserAndNoView) {
  saveView();
  ASSERT_NE(saved, nullptr);
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"refused by the view", [&] { StubView::refused = {b->getId()}; }},
      {"not an account", [&] { inBlock([&] { saved->setAccountId(p->getId()); }); }},
      {"gone", [&] { inBlock([&] { saved->setAccountId(999999); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    messages.clear();
    StubView* view = restoredTodoView([&] { return new StubView(saved, services()); });
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid User !"}));
  }
}

TEST_F(DesktopState, DesktopHooksSaveTheView) {
  logIn(a->getId());
  auto view = openView();
  view->UserCbChange(userBoxIndexOf(*view, b));
  std::unique_ptr<AppLogic::DesktopView> hooks = desktopHooksOfTodoView(view.get());
  ASSERT_NE(hooks, nullptr);
  inBlock([&] { hooks->saveDesktopState(*root->profileDesktop()); });
  ASSERT_NE(savedEntry(), nullptr);
  EXPECT_EQ(savedEntry()->accountId(), b->getId());
  EXPECT_EQ(desktopHooksOfTodoView(nullptr), nullptr);
}

}  // namespace
}  // namespace TodoViewTest

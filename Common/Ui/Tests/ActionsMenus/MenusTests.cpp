/*
 * Exercises the menu layer: radio groups, items made at run time, items bound to actions, and the
 * merging of a child window's menu into the frame's bar. Each test hangs TMenuItem objects into a
 * parent item, a TMainMenu or a TPopupMenu, or uses a lone item, and reads the state back through
 * the layer's own accessors and, in several tests, through Qt's action lists. The merge rule is
 * checked twice: first as plain arithmetic on group numbers with mergeMenuGroups, then on a real
 * QMenuBar through TMainMenu::merge.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "Ui/Application.h"
#include "Ui/Form.h"
#include "Ui/Menus.h"

using namespace Ui;

namespace menus_tests {

// Qt widgets such as QMenuBar need an application object, so it has to exist before a test body
// runs. SetUp runs once for each test, so ensureApplication must stand repeated calls.
class Menus : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
};

// Captions come back raw, in bar order, with ampersands and trailing spaces kept. The merge test
// relies on that to tell the child's "&Edit " from the frame's "&Edit".
std::vector<std::string> barCaptions(QMenuBar& bar) {
  std::vector<std::string> out;
  for (QAction* a : bar.actions()) out.push_back(a->text().toStdString());
  return out;
}

}  // namespace menus_tests
using namespace menus_tests;

TEST_F(Menus, CheckingARadioItemUnchecksItsGroupOnly) {
  Form form("MainForm");
  TMenuItem view(&form, "ViewMI", "&View");
  std::vector<TMenuItem*> views, todos;
  for (int i = 0; i < 3; ++i) {
    auto* item = new TMenuItem(&form, "", QString("View %1").arg(i));
    item->setRadioItem(true);
    item->setGroupIndex(4);
    // The tags are -1, 0 and 1, so the middle item carries 0. The start value -99 below is none of
    // them, which shows that the handler really ran.
    item->setTag(i - 1);
    view.add(item);
    views.push_back(item);
  }
  for (int i = 0; i < 2; ++i) {
    auto* item = new TMenuItem(&form, "", QString("Todo %1").arg(i));
    item->setRadioItem(true);
    // These items share the parent menu with group 4, so only the number keeps the two groups
    // apart.
    item->setGroupIndex(14);
    view.add(item);
    todos.push_back(item);
  }
  views[0]->setChecked(true);
  todos[1]->setChecked(true);
  views[2]->setChecked(true);
  EXPECT_FALSE(views[0]->checked());
  EXPECT_FALSE(views[1]->checked());
  EXPECT_TRUE(views[2]->checked());
  EXPECT_TRUE(todos[1]->checked()) << "another group number is another group";
  // isChecked() is QAction's own state, and it must agree with the layer's checked().
  EXPECT_TRUE(views[2]->isChecked());
  EXPECT_FALSE(views[0]->isChecked());

  // A click runs the handler; it does not move the mark by itself.
  int clickedTag = -99;
  views[1]->OnClick = [&](TMenuItem& m) { clickedTag = m.tag(); };
  views[1]->trigger();
  EXPECT_EQ(clickedTag, 0);
  EXPECT_TRUE(views[2]->checked());
  EXPECT_FALSE(views[1]->checked());
}

TEST_F(Menus, ItemsMadeAtRunTimeAreAddedRemovedAndFreedWithTheirParent) {
  Form form("MainForm");
  auto* reopen = new TMenuItem(&form, "ReopenMI", "&Reopen");
  // A QPointer turns null when its object is destroyed, so the test can see who frees an item and
  // when.
  QPointer<TMenuItem> first = new TMenuItem(&form, "", "0 Alpha");
  QPointer<TMenuItem> second = new TMenuItem(&form, "", "1 Beta");
  reopen->add(first);
  reopen->insert(0, second);
  ASSERT_EQ(reopen->count(), 2);
  EXPECT_EQ(reopen->item(0), second.data());
  EXPECT_EQ(reopen->subMenu()->actions().at(0), second.data());
  // After remove the test disposes of the item itself, so the clear() that follows deals with the
  // first item alone.
  reopen->remove(second);
  EXPECT_EQ(reopen->count(), 1);
  EXPECT_EQ(reopen->subMenu()->actions().size(), 1);
  delete second.data();
  // Unlike remove, clear also deletes the items it takes out, although the form passed to their
  // constructor is still alive.
  reopen->clear();
  EXPECT_TRUE(first.isNull());
  auto* third = new TMenuItem(&form, "", "2 Gamma");
  reopen->add(third);
  QPointer<TMenuItem> guard = third;
  // The form outlives this line, so the guard can only turn null because the parent item took its
  // sub-item along.
  delete reopen;
  EXPECT_TRUE(guard.isNull()) << "sub-items go with their item";
}

TEST_F(Menus, AnItemBoundToAnActionFollowsAndRunsIt) {
  Form form("MainForm");
  Action newProject(&form, "ProjectNewAction");
  newProject.setCaption("&New Project...");
  TMenuItem item(&form, "FileNewItem");
  // Binding takes over the caption at once. Afterwards the action pushes its changes to the item,
  // while a trigger runs the other way, from the item to the action's OnExecute.
  item.setBoundAction(&newProject);
  EXPECT_EQ(item.text(), "&New Project...");
  int runs = 0;
  newProject.OnExecute = [&](Action&) { ++runs; };
  item.trigger();
  EXPECT_EQ(runs, 1);
  newProject.setEnabled(false);
  newProject.setCaption("&New");
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.text(), "&New");
  newProject.setChecked(true);
  EXPECT_TRUE(item.checked());
}

TEST_F(Menus, MergingByGroupIndexReplacesEqualGroupsAndInsertsTheRestInOrder) {
  // In an expected slot, the flag is true for an item of the child and false for one of the frame;
  // the number is the index within that side's own list.
  struct Case {
    std::vector<int> frame, child;
    std::vector<MenuMergeSlot> expected;
  };
  // In the first row, frame items 0 and 1 (group 0) stay, child item 0 replaces frame item 2,
  // child item 1 replaces items 3 and 4, and child item 2 replaces items 5 to 7: five slots in
  // all. In the fourth row, both child items of group 0 go before the frame's group 1 and keep
  // their order.
  const Case cases[] = {
      // The client's bar: 0 0 1 3 3 5 5 5; a project window brings 1 3 5.
      {{0, 0, 1, 3, 3, 5, 5, 5}, {1, 3, 5}, {{false, 0}, {false, 1}, {true, 0}, {true, 1}, {true, 2}}},
      {{0, 0, 1, 3}, {}, {{false, 0}, {false, 1}, {false, 2}, {false, 3}}},
      // A group the frame lacks goes after the last lower group.
      {{0, 3, 5}, {2, 4}, {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {false, 2}}},
      {{1}, {0, 0}, {{true, 0}, {true, 1}, {false, 0}}},
      {{}, {2}, {{true, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeMenuGroups(c.frame, c.child), c.expected);
}

TEST_F(Menus, AChildMenuMergesIntoTheBarAndTheFrameItemsComeBackWhenItGoes) {
  Form frame("MainForm");
  QMenuBar bar;
  TMainMenu main(&frame, "MainMenu1");
  const std::pair<const char*, int> frameItems[] = {{"&TOLM", 0}, {"&Project ", 0}, {"&Edit", 1},
                                                    {"&View", 3},  {"&Tools", 5},   {"&Help", 5}};
  for (auto [caption, group] : frameItems) {
    auto* item = new TMenuItem(&frame, "", caption);
    item->setGroupIndex(group);
    main.add(item);
  }
  main.attach(&bar);
  const std::vector<std::string> frameOnly = {"&TOLM", "&Project ", "&Edit", "&View", "&Tools", "&Help"};
  EXPECT_EQ(barCaptions(bar), frameOnly);

  // The child form is on the heap so that it can be deleted while its menu is still merged.
  auto* child = new Form("ProjectForm");
  auto* childMenu = new TMainMenu(child, "MainMenu1");
  const std::pair<const char*, int> childItems[] = {{"&Edit ", 1}, {"&Task", 3}, {"&Window", 5}};
  for (auto [caption, group] : childItems) {
    auto* item = new TMenuItem(child, "", caption);
    item->setGroupIndex(group);
    childMenu->add(item);
  }
  // Child groups 1, 3 and 5 replace Edit, View, and both Tools and Help, so six captions become
  // five.
  main.merge(childMenu);
  EXPECT_EQ(barCaptions(bar), (std::vector<std::string>{"&TOLM", "&Project ", "&Edit ", "&Task", "&Window"}));
  // Merging null undoes the merge, so the frame's replaced items must have been kept rather than
  // deleted.
  main.merge(nullptr);
  EXPECT_EQ(barCaptions(bar), frameOnly);
  // The second merge sets up the harder case: the child menu is destroyed without a call to
  // merge(nullptr), and the main menu must notice, restore the bar and drop its pointer.
  main.merge(childMenu);
  delete child;
  EXPECT_EQ(barCaptions(bar), frameOnly);
  EXPECT_EQ(main.merged(), nullptr);
}

TEST_F(Menus, ASeparatorIsACaptionOfOneDash) {
  Form form("MainForm");
  TMenuItem sep(&form, "N1", "-");
  EXPECT_TRUE(sep.isSeparator());
  // Neither item gets a group index, so both share the default one, and checking b clears a.
  TPopupMenu popup(&form, "GridPopup");
  auto* a = new TMenuItem(&form, "", "A");
  auto* b = new TMenuItem(&form, "", "B");
  a->setRadioItem(true);
  b->setRadioItem(true);
  popup.add(a);
  popup.add(b);
  a->setChecked(true);
  b->setChecked(true);
  EXPECT_FALSE(a->checked()) << "popup items form radio groups too";
  EXPECT_EQ(popup.menu()->actions().size(), 2);
}

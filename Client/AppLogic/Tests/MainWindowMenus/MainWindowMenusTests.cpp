// The menus the main window builds at run time (Reopen, reports, custom
// views) and the project window layouts it applies, over a fake window
// that records what it was told.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "MainWindowMenus.h"
#include "ProjectLayouts.h"

using namespace AppLogic;

namespace {

// A profile's recent list over a small id table.
struct FakeProfile {
  // Keyed by the id as the recent list holds it, which need not be the project's own: the older-id
  // test stores project 103 under key 50.
  std::map<std::uint32_t, RecentLookup> objects;
  std::set<std::uint32_t> open;

  void project(std::uint32_t id, std::string name) {
    objects[id] = {RecentLookup::Project, id, std::move(name)};
  }
  // Both callbacks hold a pointer to this profile, not a copy, so they answer from the tables as
  // they stand at the moment of the call.
  ReopenInput input(std::vector<std::uint32_t> recent) const {
    ReopenInput in;
    in.recentIds = std::move(recent);
    in.lookup = [this](std::uint32_t id) {
      const auto found = objects.find(id);
      // An unknown id yields a default RecentLookup, which the builder has to take as naming
      // nothing; the stale-id tests depend on that. Using find keeps the lookup from adding the id
      // to the table.
      return found == objects.end() ? RecentLookup{} : found->second;
    };
    in.shownInWindow = [this](std::uint32_t id) { return open.count(id) != 0; };
    return in;
  }
};

// Comparing the whole caption list checks text, order and count in one expectation.
std::vector<std::string> captions(const std::vector<MenuEntry>& items) {
  std::vector<std::string> out;
  for (const MenuEntry& e : items) out.push_back(e.caption);
  return out;
}

// Ids run from 100 to 105 in name order, so a tag can be checked as 100 plus the index. Six
// entries are one more than the menu takes.
FakeProfile sixProjects() {
  FakeProfile p;
  const char* names[] = {"Brief", "Requirements", "Budget", "Launch", "Review", "Archive"};
  for (std::uint32_t i = 0; i < 6; ++i) p.project(100 + i, names[i]);
  return p;
}

}  // namespace

// The menu stops at five, so Archive (105) is left out. The caption's number is the zero-based
// place in the menu, while the tag carries the project id.
TEST(ReopenMenu, SixRecentProjectsGiveFiveNumberedItemsInListOrder) {
  const FakeProfile p = sixProjects();
  const ReopenMenu m = buildReopenMenu(p.input({100, 101, 102, 103, 104, 105}));
  ASSERT_TRUE(m.rebuild);
  EXPECT_EQ(captions(m.items),
            (std::vector<std::string>{"0 Brief", "1 Requirements", "2 Budget", "3 Launch", "4 Review"}));
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    EXPECT_EQ(m.items[i].tag, 100 + static_cast<std::int64_t>(i));
    EXPECT_EQ(m.items[i].imageIndex, 43);
  }
  EXPECT_TRUE(m.enabled);
  EXPECT_FALSE(m.staleId);
}

// The limit counts items shown, not ids examined. With 100 and 102 open, four ids remain, so the
// sixth entry, Archive, now gets in as number 3. Numbers are given after the skipping, which is
// why Requirements, second in the list, becomes 0.
TEST(ReopenMenu, OpenProjectsAreSkippedAndNumberingStaysContiguous) {
  FakeProfile p = sixProjects();
  p.open = {100, 102};
  const ReopenMenu m = buildReopenMenu(p.input({100, 101, 102, 103, 104, 105}));
  EXPECT_EQ(captions(m.items),
            (std::vector<std::string>{"0 Requirements", "1 Launch", "2 Review", "3 Archive"}));
}

TEST(ReopenMenu, AllOpenDisablesTheMenu) {
  FakeProfile p = sixProjects();
  p.open = {100, 101, 102, 103, 104, 105};
  const ReopenMenu m = buildReopenMenu(p.input({100, 101, 102, 103, 104, 105}));
  // Having nothing to offer still counts as a rebuild, with no items and the menu disabled. That
  // differs from an account without project rights, where rebuild is false.
  EXPECT_TRUE(m.rebuild);
  EXPECT_TRUE(m.items.empty());
  EXPECT_FALSE(m.enabled);
  EXPECT_FALSE(buildReopenMenu(p.input({})).enabled);
}

TEST(ReopenMenu, StaleIdsAreNeverShownAndTheLastIsDroppedPerRebuild) {
  FakeProfile p = sixProjects();
  // 7 and 9 name nothing; 8 names an object that is no project.
  p.objects[8] = {RecentLookup::NotProject, 8, "a task"};
  std::vector<std::uint32_t> recent{7, 100, 8, 9, 101};
  ReopenMenu m = buildReopenMenu(p.input(recent));
  EXPECT_EQ(captions(m.items), (std::vector<std::string>{"0 Brief", "1 Requirements"}));
  // Of the two ids that name nothing, 7 and 9, only the later is reported, since one build returns
  // a single stale id. The ASSERT guards the dereference below it.
  ASSERT_TRUE(m.staleId);
  EXPECT_EQ(*m.staleId, 9u);
  // The caller drops it; the next rebuild finds the other one.
  std::erase(recent, *m.staleId);
  m = buildReopenMenu(p.input(recent));
  ASSERT_TRUE(m.staleId);
  EXPECT_EQ(*m.staleId, 7u);
  std::erase(recent, *m.staleId);
  m = buildReopenMenu(p.input(recent));
  // Id 8 is still in the list here. An object that is no project is left out of the menu but is
  // not reported as stale, so the caller is not told to drop it.
  EXPECT_FALSE(m.staleId);
  EXPECT_EQ(captions(m.items), (std::vector<std::string>{"0 Brief", "1 Requirements"}));
}

// Id 77 is in no table and would be stale if looked up. The first five ids already fill the menu,
// so the scan ends before reaching it.
TEST(ReopenMenu, StaleIdsPastTheFifthItemAreNotLookedAt) {
  FakeProfile p = sixProjects();
  const ReopenMenu m = buildReopenMenu(p.input({100, 101, 102, 103, 104, 77}));
  EXPECT_EQ(m.items.size(), 5u);
  EXPECT_FALSE(m.staleId);
}

// The recent list holds 50, but the lookup answers with project 103. The update gives the place in
// the list passed in, index 1, and the id to store there; the menu item already carries 103.
TEST(ReopenMenu, AnOlderIdIsRewrittenToTheProjectsOwn) {
  FakeProfile p = sixProjects();
  p.objects[50] = {RecentLookup::Project, 103, "Launch"};
  const ReopenMenu m = buildReopenMenu(p.input({100, 50}));
  ASSERT_EQ(m.idUpdates.size(), 1u);
  EXPECT_EQ(m.idUpdates[0].index, 1u);
  EXPECT_EQ(m.idUpdates[0].projectId, 103u);
  EXPECT_EQ(m.items[1].tag, 103);
}

TEST(ReopenMenu, AccountsWithoutProjectRightsLeaveTheMenuAlone) {
  ReopenInput in = sixProjects().input({100});
  // The other tests leave this flag at its default and do get a rebuild, so it alone makes the
  // difference here.
  in.hasProjectRights = false;
  const ReopenMenu m = buildReopenMenu(in);
  EXPECT_FALSE(m.rebuild);
  EXPECT_TRUE(m.items.empty());
}

TEST(ReportMenus, GroupRestrictedTableDesignsHideWhileEverySummaryDesignIsListed) {
  // The first flag restricts a design to a group and the second says that the account belongs to
  // it. Only the pair true, false hides a design; an unrestricted one shows whatever the second
  // flag is.
  const std::vector<TableReportDesignInfo> tables{
      {"Hours by project", false, false},
      {"Payroll", true, false},      // a group the account is not in
      {"Team load", true, true},     // the account's own group
  };
  const auto items = tableReportItems(tables);
  EXPECT_EQ(captions(items), (std::vector<std::string>{"Hours by project", "Team load"}));
  EXPECT_EQ(items[0].tag, 0);
  EXPECT_EQ(items[1].tag, 2);  // the index in the design list, past the hidden one
  // Summary designs are passed as bare names, so there is nothing to filter by and the tag equals
  // the place in the menu.
  const auto summaries = summaryReportItems({"Status", "Payroll summary", "Milestones"});
  EXPECT_EQ(captions(summaries), (std::vector<std::string>{"Status", "Payroll summary", "Milestones"}));
  EXPECT_EQ(summaries[2].tag, 2);
}

TEST(CustomViewMenus, NoneComesFirstAndStoredPositionsMarkTheirItem) {
  const auto items = customViewItems({"Dates", "Costs"});
  EXPECT_EQ(captions(items), (std::vector<std::string>{"<None>", "Dates", "Costs"}));
  EXPECT_EQ(items[0].tag, -1);
  EXPECT_EQ(items[2].tag, 1);
  // The stored position is the tag plus one: -1 for <None> becomes 0 and 1 for Costs becomes 2.
  EXPECT_EQ(customViewPositionOf(-1), 0);
  EXPECT_EQ(customViewPositionOf(1), 2);
  // The second argument counts menu items, <None> included, so positions 0 to 2 are valid for
  // three items. Position 3 and negative ones mark nothing.
  EXPECT_EQ(markedCustomViewItem(0, 3), std::optional<std::size_t>(0));
  EXPECT_EQ(markedCustomViewItem(2, 3), std::optional<std::size_t>(2));
  EXPECT_FALSE(markedCustomViewItem(3, 3));
  EXPECT_FALSE(markedCustomViewItem(-4, 3));
  // Here the second argument counts the views without <None>. Tags 0 and 1 are valid for two
  // views; -1, the tag of <None>, gives no index.
  EXPECT_FALSE(customViewIndexOf(-1, 2));
  EXPECT_EQ(customViewIndexOf(1, 2), std::optional<std::size_t>(1));
  EXPECT_FALSE(customViewIndexOf(2, 2));
}

namespace {

// Columns 0..15 as the task tree numbers them, all shown.
class FakeProjectWindow : public ProjectLayoutWindow {
public:
  FakeProjectWindow() {
    for (int i = 0; i < 16; ++i) shown[i] = true;
  }
  void setViewLayout(bool c, bool t, int w, bool f) override {
    chart = c;
    tree = t;
    width = w;
    focus = f;
  }
  // Reaches only ids already in the map, which is why the constructor enters all sixteen columns
  // first.
  void showAllColumns() override {
    for (auto& [id, on] : shown) on = true;
  }
  // An id outside 0 to 15 is added to the map, so hiding an unexpected column shows up in hidden()
  // and fails the comparison.
  void setColumnShown(int id, bool on) override { shown[id] = on; }
  void refreshColumns() override { ++refreshes; }
  void setZoomButtonsVisible(bool v) override { zoom = v; }
  void showRowKinds(bool d, bool a) override {
    documents = d;
    assignments = a;
  }
  void showChartRowKinds(bool t, bool a) override {
    taskBars = t;
    assignmentBars = a;
  }
  void replaceColumns(const std::vector<LayoutColumn>& c) override { columns = c; }
  void setupColumnFormats() override { ++formats; }

  // Returned as a set so that comparing with kDates proves both that those columns are hidden and
  // that no others are.
  std::set<int> hidden() const {
    std::set<int> out;
    for (const auto& [id, on] : shown)
      if (!on) out.insert(id);
    return out;
  }

  std::map<int, bool> shown;
  bool chart = false, tree = false, focus = false, zoom = false;
  int width = 0, refreshes = 0, formats = 0;
  bool documents = false, assignments = false, taskBars = false, assignmentBars = false;
  std::vector<LayoutColumn> columns;
};

// Two separate marks are kept: the custom-views menu's own and that of an item within it. The
// item's mark starts true so that a call to uncheckCustomViews can be seen. Since markLayout
// clears the menu's mark, markCustomViewsMenu has to come after any markLayout for the menu to end
// up marked.
struct FakeMenus : LayoutMenuMarks {
  void markLayout(ViewLayout l) override {
    marked = l;
    customMarked = false;
  }
  void uncheckCustomViews() override { customItemMarked = false; }
  void markCustomViewsMenu() override { customMarked = true; }
  std::optional<ViewLayout> marked;
  bool customMarked = false;
  bool customItemMarked = true;
};

const std::set<int> kDates{3, 4, 5, 12, 13, 14};

}  // namespace

// One window goes through Tree, Combined, Calendar and Tree again, so each step also checks what
// the previous layout left behind.
TEST(ProjectLayouts, CombinedHidesTheDateColumnsAndTreeShowsThemAgain) {
  FakeProjectWindow w;
  FakeMenus m;
  showLayout(ViewLayout::Tree, w, m);
  EXPECT_FALSE(w.chart);
  EXPECT_TRUE(w.tree);
  EXPECT_FALSE(w.zoom);
  EXPECT_TRUE(w.hidden().empty());
  EXPECT_EQ(m.marked, ViewLayout::Tree);

  showLayout(ViewLayout::Combined, w, m);
  EXPECT_TRUE(w.chart);
  EXPECT_TRUE(w.tree);
  EXPECT_EQ(w.width, 305);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.zoom);
  EXPECT_EQ(w.hidden(), kDates);
  EXPECT_EQ(m.marked, ViewLayout::Combined);
  EXPECT_FALSE(m.customItemMarked);

  // Chart only leaves the tree's columns as they are.
  const int refreshes = w.refreshes;
  showLayout(ViewLayout::Calendar, w, m);
  EXPECT_TRUE(w.chart);
  EXPECT_FALSE(w.tree);
  EXPECT_TRUE(w.zoom);
  EXPECT_EQ(w.hidden(), kDates);
  // An unchanged count shows that the chart-only layout does not touch the columns at all, rather
  // than setting them to the same values again.
  EXPECT_EQ(w.refreshes, refreshes);

  showLayout(ViewLayout::Tree, w, m);
  // The date columns were hidden two switches earlier, so Tree must show them whatever layout came
  // just before.
  EXPECT_TRUE(w.hidden().empty());
}

TEST(ProjectLayouts, ChoosingNoneStoresZeroAndSetsEveryWindowCombined) {
  FakeProjectWindow a, b;
  FakeMenus m;
  showLayout(ViewLayout::Tree, a, m);
  showLayout(ViewLayout::Calendar, b, m);
  // The showLayout calls above cleared this mark. Setting it again lets the end of the test show
  // that applying no view, unlike choosing a layout, leaves it alone.
  m.customItemMarked = true;
  const auto items = customViewItems({"Dates"});
  const MenuEntry& none = items.front();
  EXPECT_EQ(customViewPositionOf(none.tag), 0);
  // No index means that there is no stored view to load, which the nullptr below passes on. The
  // windows start from different layouts and must both end as combined.
  ASSERT_FALSE(customViewIndexOf(none.tag, 1));
  applyCustomViewToWindows(nullptr, {&a, &b}, m);
  for (FakeProjectWindow* w : {&a, &b}) {
    EXPECT_TRUE(w->chart);
    EXPECT_TRUE(w->tree);
    EXPECT_EQ(w->width, 305);
    EXPECT_EQ(w->hidden(), kDates);
  }
  // The custom-view item keeps its mark and the custom-view menu carries it.
  EXPECT_TRUE(m.customItemMarked);
  EXPECT_TRUE(m.customMarked);
}

TEST(ProjectLayouts, AStoredViewSetsPanesRowsZoomAndColumns) {
  FakeProjectWindow w;
  FakeMenus m;
  StoredProjectView v;
  v.showChart = false;
  v.showTree = true;
  v.treeGridFlags = 0x02;  // assignment rows
  v.ganttFlags = 0x04;     // task bars
  // By the checks below, the first field is the column id, the fourth whether it is shown and the
  // fifth an object id. Cost, with shown 0, stays in the list handed to the window instead of
  // being dropped.
  v.columns = {{0, 180, "Name", 1, 0}, {7, 60, "Cost", 0, 0}, {21, 90, "Company", 1, 4711}};
  EXPECT_EQ(applyProjectView(&v, &w, m), ViewApplied::Applied);
  EXPECT_FALSE(w.chart);
  EXPECT_TRUE(w.tree);
  EXPECT_FALSE(w.documents);
  EXPECT_TRUE(w.assignments);
  EXPECT_TRUE(w.taskBars);
  EXPECT_FALSE(w.assignmentBars);
  EXPECT_FALSE(w.zoom);
  ASSERT_EQ(w.columns.size(), 3u);
  EXPECT_EQ(w.columns[1].columnId, 7);
  EXPECT_EQ(w.columns[1].shown, 0);
  EXPECT_EQ(w.columns[2].objectId, 4711u);
  EXPECT_EQ(w.formats, 1);
  EXPECT_FALSE(m.marked);  // a stored view marks no layout item
}

// The same window and menus serve all three calls, so the first two must leave them untouched for
// the checks in between to hold. A missing view means the combined layout only when there is a
// window to apply it to.
TEST(ProjectLayouts, ToDoViewsAndMissingWindowsChangeNothing) {
  FakeProjectWindow w;
  FakeMenus m;
  StoredProjectView todo;
  todo.viewType = 1;
  todo.showChart = false;
  EXPECT_EQ(applyProjectView(&todo, &w, m), ViewApplied::NotProjectView);
  EXPECT_FALSE(w.tree);
  EXPECT_EQ(w.formats, 0);
  EXPECT_EQ(applyProjectView(nullptr, nullptr, m), ViewApplied::Nothing);
  EXPECT_FALSE(m.marked);
  // No view on a window: combined, the custom views keep their marks.
  EXPECT_EQ(applyProjectView(nullptr, &w, m), ViewApplied::Combined);
  EXPECT_EQ(w.hidden(), kDates);
  EXPECT_TRUE(m.customItemMarked);
}

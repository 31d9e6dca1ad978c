// Project views, their column descriptors and to-do list views: defaults,
// the version-0 upgrade, copies into another group and the legacy to-do
// view conversion.
#include <gtest/gtest.h>

#include <string>

#include "CustomDetails.h"
#include "Database/Tests/Support/ModelStorage.h"
#include "ProjectViews.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace project_view_tests {

namespace {

std::string text(const Vexil::String::String& s) { return std::string(s.c_str(), s.length()); }

class ProjectViewTest : public ::testing::Test {
protected:
  ModelTest::ModelStorage storage;
  // Initialised from storage, so it has to stay declared after it.
  std::uint32_t group = storage.newGroup();

  // A view built without arguments is in group 0, so the group is set here; columns that are added
  // or created by an upgrade later take it over.
  ProjectView* newView(std::uint8_t type) {
    auto* view = new (storage.get()) ProjectView();
    view->setGroupId(group);
    view->setViewType(type);
    return view;
  }
  // Sets no group on the column: the copy test expects it to be in the view's group once addColumn
  // has taken it.
  DBTGColumnDescr* newColumn(std::int32_t id, std::int32_t width, const char* caption, std::uint8_t flags) {
    auto* c = new (storage.get()) DBTGColumnDescr();
    c->setColumnId(id);
    c->setWidth(width);
    c->setCaption(caption);
    c->setFlags(flags);
    return c;
  }
};

// savedColumnCount is a stored number of its own, apart from columnCount, which counts the
// descriptors the view holds. Asking for a column of an empty view fails an assertion, which
// surfaces as an exception.
TEST_F(ProjectViewTest, NewViewShowsBothPanesWithoutColumns) {
  auto* view = new (storage.get()) ProjectView();
  EXPECT_EQ(view->groupId(), 0u);
  EXPECT_TRUE(view->showProjectTasks());
  EXPECT_TRUE(view->showGantt());
  EXPECT_EQ(view->treeGridFlags(), 0u);
  EXPECT_EQ(view->ganttFlags(), 0u);
  EXPECT_EQ(view->columnCount(), 0u);
  EXPECT_EQ(view->savedColumnCount(), 0u);
  EXPECT_EQ(view->viewType(), ProjectView::vtProject);
  EXPECT_EQ(view->reserved(), 0u);
  EXPECT_EQ(text(view->getName()), "");
  EXPECT_THROW(view->column(0), Vexil::Debug::ExAssertFailed);

  auto* column = new (storage.get()) DBTGColumnDescr();
  EXPECT_EQ(column->flags(), DBTGColumnDescr::kShown);
  EXPECT_EQ(column->customDetailId(), 0u);
  EXPECT_EQ(text(column->getCaption()), "");
}

// An upgrade from version 0 replaces whatever columns the view holds with the default set for its
// type. A type that is neither project nor to-do, 7 here, still gets 17 columns, with "..." as
// placeholder captions.
TEST_F(ProjectViewTest, VersionZeroViewsGetTheDefaultColumns) {
  struct Case {
    std::uint8_t type;
    std::uint32_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {ProjectView::vtProject, 19, "Name", "Successors"},
      {ProjectView::vtTodo, 17, "Project", "Assigned By"},
      {7, 17, "...", "..."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.type));
    ProjectView* view = newView(k.type);
    // Gives the upgrade something to replace; since the count afterwards is exactly k.count, this
    // column is no longer in the view.
    auto* stale = newColumn(3, 10, "stale", 0);
    view->addColumn(stale);
    ProjectView::postUpgrade(view, 0);
    ASSERT_EQ(view->columnCount(), k.count);
    // The stored ids are dropped, not deleted.
    EXPECT_TRUE(storage->isAllocated(stale->getId()));
    // Default column ids equal their positions, and the first column is wider than the rest. The
    // columns are created in the view's group, so that must be set before the upgrade.
    for (std::uint32_t i = 0; i < k.count; ++i) {
      const DBTGColumnDescr* c = view->column(i);
      EXPECT_EQ(c->columnId(), std::int32_t(i));
      EXPECT_EQ(c->width(), i == 0 ? 180 : 64);
      EXPECT_TRUE(c->isShown());
      EXPECT_EQ(c->groupId(), group);
    }
    EXPECT_EQ(text(view->column(0)->getCaption()), k.first);
    EXPECT_EQ(text(view->column(k.count - 1)->getCaption()), k.last);
  }
  ProjectView* view = newView(ProjectView::vtProject);
  // The comma operator runs the upgrade first and then yields the same view, whose column 11 is
  // read.
  EXPECT_EQ(text((ProjectView::postUpgrade(view, 0), view)->column(11)->getCaption()), "Estimated Effort");
  ProjectView* current = newView(ProjectView::vtProject);
  // From version 1 on the columns are left alone, so a view without any stays empty.
  ProjectView::postUpgrade(current, 1);
  EXPECT_EQ(current->columnCount(), 0u);
}

// The copying constructor clones each column descriptor into the target group, while the custom
// detail a column refers to is shared.
TEST_F(ProjectViewTest, CopyIntoAnotherGroupCopiesTheColumns) {
  auto* detail = new (storage.get()) AccountExtraParamDescr(group);
  ProjectView* source = newView(ProjectView::vtProject);
  source->setName("Plan");
  source->setTreeGridFlags(ProjectView::kTreeShowsDocuments);
  source->setGanttFlags(ProjectView::kBarsShowTaskNames);
  source->setShowGantt(false);
  // Deliberately unlike the two columns added below: the copy has to carry over the stored number,
  // not recount.
  source->setSavedColumnCount(5);
  source->addColumn(newColumn(0, 180, "Name", 1));
  DBTGColumnDescr* custom = newColumn(40, 70, "Cost centre", 0);
  custom->setCustomDetail(detail);
  source->addColumn(custom);

  const std::uint32_t other = storage.newGroup();
  auto* copy = new (storage.get()) ProjectView(*source, other);
  EXPECT_EQ(copy->groupId(), other);
  EXPECT_EQ(text(copy->getName()), "Plan");
  EXPECT_FALSE(copy->showGantt());
  EXPECT_TRUE(copy->showProjectTasks());
  EXPECT_EQ(copy->treeGridFlags(), ProjectView::kTreeShowsDocuments);
  EXPECT_EQ(copy->ganttFlags(), ProjectView::kBarsShowTaskNames);
  EXPECT_EQ(copy->savedColumnCount(), 5u);
  ASSERT_EQ(copy->columnCount(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    // Different objects with equal contents: the copy must not point at the source's descriptors,
    // or deleting one view would take the columns of the other.
    EXPECT_NE(copy->column(i), source->column(i));
    EXPECT_EQ(copy->column(i)->groupId(), other);
    EXPECT_EQ(source->column(i)->groupId(), group);
    EXPECT_EQ(copy->column(i)->columnId(), source->column(i)->columnId());
    EXPECT_EQ(copy->column(i)->width(), source->column(i)->width());
    EXPECT_EQ(text(copy->column(i)->getCaption()), text(source->column(i)->getCaption()));
    EXPECT_EQ(copy->column(i)->flags(), source->column(i)->flags());
  }
  // The reference still names the descriptor of the source's group; no second descriptor is made
  // for the copy.
  EXPECT_EQ(copy->column(1)->customDetailId(), detail->getId());

  // Deleting the copy deletes its own columns only.
  const std::uint32_t copiedColumn = copy->column(0)->getId();
  // The column's id was read beforehand, since the column is gone with its view and could not be
  // asked any more.
  delete copy;
  EXPECT_FALSE(storage->isAllocated(copiedColumn));
  EXPECT_TRUE(storage->isAllocated(source->column(0)->getId()));
}

// Settings fill the scalar fields but bring no column descriptors: the 9 of the record ends up in
// savedColumnCount while columnCount stays 0. Fields left unset here, such as showGantt, keep
// their defaults.
TEST_F(ProjectViewTest, ViewFromAnOlderProfileRecord) {
  ProjectViewSettings settings;
  settings.name = "Old";
  settings.showProjectTasks = false;
  settings.ganttFlags = ProjectView::kBarsShowAssignments;
  settings.columnCount = 9;
  settings.reserved = 77;
  auto* view = new (storage.get()) ProjectView(settings);
  EXPECT_EQ(text(view->getName()), "Old");
  EXPECT_FALSE(view->showProjectTasks());
  EXPECT_TRUE(view->showGantt());
  EXPECT_EQ(view->ganttFlags(), ProjectView::kBarsShowAssignments);
  EXPECT_EQ(view->savedColumnCount(), 9u);
  EXPECT_EQ(view->reserved(), 77u);
  EXPECT_EQ(view->columnCount(), 0u);
}

// The constructor itself builds the columns, with no upgrade step as in ProjectView. They are
// DBCombiGridColState values read by reference, not objects of their own with ids.
TEST_F(ProjectViewTest, NewTodoViewHasTheSeventeenDefaultColumns) {
  auto* view = new (storage.get()) TodoCustomView();
  ASSERT_EQ(view->columnCount(), 17u);
  for (std::uint32_t i = 0; i < 17; ++i) {
    const DBCombiGridColState& c = view->column(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(c.columnId, i);
    EXPECT_EQ(c.options, DBCombiGridColState::kVisible | DBCombiGridColState::kSelectable);
    EXPECT_EQ(c.sortMark, 0);
    const std::string caption = text(c.captionText());
    // Five columns can be edited in the list; the others, including the one with an empty caption,
    // are read-only.
    const bool editable = caption == "Task" || caption == "Status" || caption == "Booked" || caption == "ETC" ||
                          caption == "EDC";
    EXPECT_EQ(c.readOnly, editable ? 0 : 1);
  }
  EXPECT_EQ(text(view->column(5).captionText()), "");
  EXPECT_EQ(view->column(5).width, 24);
  EXPECT_EQ(text(view->column(0).captionText()), "Project");
  EXPECT_EQ(view->column(0).width, 150);
  EXPECT_EQ(text(view->column(16).captionText()), "Assigned By");
  EXPECT_EQ(view->taskFilter(), TodoCustomView::tfCurrent);
  // -1 stands for no sort column, as 0 would be a valid position.
  EXPECT_EQ(view->sortColumn(), -1);
  EXPECT_EQ(view->options(), TodoCustomView::kShowImages);
  EXPECT_EQ(text(view->getName()), "");

  // Overwrites the entry at position 2 in place; width, caption and read-only mark are all taken
  // from the call.
  view->setColumn(2, 2, 99, 1, "Job", true, DBCombiGridColState::kVisible);
  EXPECT_EQ(view->column(2).width, 99);
  EXPECT_EQ(text(view->column(2).captionText()), "Job");
  EXPECT_EQ(view->column(2).readOnly, 1);
  delete view;
}

// Conversion keeps the order, ids, widths and captions of the old columns and adds none, so four
// columns stay four rather than growing to the default 17. The old descriptors have no read-only
// mark; it is looked up by column id.
TEST_F(ProjectViewTest, LegacyTodoViewsConvertColumnByColumn) {
  ProjectView* legacy = newView(ProjectView::vtTodo);
  legacy->setName("Mine");
  legacy->addColumn(newColumn(2, 130, "Task", 1));
  legacy->addColumn(newColumn(8, 70, "Status", 0));  // hidden
  legacy->addColumn(newColumn(1, 40, "PBS", 1));
  // An id the lookup does not know is still converted and becomes read-only, as column 3 shows
  // below.
  legacy->addColumn(newColumn(23, 50, "Later column", 1));  // no row in the table
  auto* view = new (storage.get()) TodoCustomView(legacy);
  EXPECT_EQ(text(view->getName()), "Mine");
  EXPECT_EQ(view->sortColumn(), -1);
  EXPECT_EQ(view->taskFilter(), TodoCustomView::tfCurrent);
  EXPECT_EQ(view->options(), TodoCustomView::kShowImages);
  ASSERT_EQ(view->columnCount(), 4u);
  const DBCombiGridColState& task = view->column(0);
  EXPECT_EQ(task.columnId, 2);
  EXPECT_EQ(task.width, 130);
  EXPECT_EQ(text(task.captionText()), "Task");
  EXPECT_EQ(task.readOnly, 0);
  EXPECT_EQ(task.options, DBCombiGridColState::kVisible | DBCombiGridColState::kSelectable);
  const DBCombiGridColState& status = view->column(1);
  EXPECT_EQ(status.readOnly, 0);
  // A hidden column loses kVisible but stays selectable, so it remains on offer.
  EXPECT_EQ(status.options, DBCombiGridColState::kSelectable);
  EXPECT_EQ(view->column(2).readOnly, 1);
  EXPECT_EQ(view->column(3).readOnly, 1);

  ProjectView* notTodo = newView(ProjectView::vtProject);
  // A view of another type is refused by an assertion instead of being converted into something
  // meaningless.
  EXPECT_THROW((void)new (storage.get()) TodoCustomView(notTodo), Vexil::Debug::ExAssertFailed);
}

// The second argument of append decides whether the view moves into the list's group: with true it
// does, with false it keeps its own, 0 here. Deleting a list deletes the views it adopted.
TEST_F(ProjectViewTest, ListsTakeTheirViews) {
  auto* todoViews = new (storage.get()) TodoCustomViewList(group);
  EXPECT_EQ(todoViews->groupId(), group);
  auto* adopted = new (storage.get()) TodoCustomView();
  auto* kept = new (storage.get()) TodoCustomView();
  todoViews->append(adopted, true);
  todoViews->append(kept, false);
  ASSERT_EQ(todoViews->size(), 2u);
  EXPECT_EQ(todoViews->at(0), adopted);
  EXPECT_EQ(adopted->groupId(), group);
  EXPECT_EQ(kept->groupId(), 0u);

  auto* projectViews = new (storage.get()) CustomViewList(group);
  EXPECT_EQ(projectViews->groupId(), group);
  EXPECT_TRUE(projectViews->ownsElements());
  auto* view = new (storage.get()) ProjectView();
  projectViews->append(view, true);
  EXPECT_EQ(view->groupId(), group);

  // The ids are taken while the views exist; after the deletes they are the one way left to ask
  // the storage about them.
  const std::uint32_t adoptedId = adopted->getId(), viewId = view->getId();
  delete todoViews;
  delete projectViews;
  EXPECT_FALSE(storage->isAllocated(adoptedId));
  EXPECT_FALSE(storage->isAllocated(viewId));
}

// Removing by index destroys the view as well, so a caller must not use its pointer afterwards,
// and later views move down one place.
TEST_F(ProjectViewTest, RemovingATodoViewDeletesIt) {
  auto* todoViews = new (storage.get()) TodoCustomViewList(group);
  auto* first = new (storage.get()) TodoCustomView();
  auto* second = new (storage.get()) TodoCustomView();
  todoViews->append(first, true);
  todoViews->append(second, true);
  const std::uint32_t firstId = first->getId();
  todoViews->removeAt(0);
  ASSERT_EQ(todoViews->size(), 1u);
  EXPECT_EQ(todoViews->at(0), second);
  EXPECT_FALSE(storage->isAllocated(firstId));
  // After the removal index 1 is one past the end; the call fails before it changes the list.
  EXPECT_THROW(todoViews->removeAt(1), Vexil::Debug::ExAssertFailed);
  EXPECT_EQ(todoViews->size(), 1u);
}

}  // namespace

}  // namespace project_view_tests

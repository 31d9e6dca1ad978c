// The project window over the sample project: rows, columns and their kinds,
// the view layouts, row kinds and menus, the read-only windows, the change
// log and the progress-state actions (closing: ProjectWindowClose).
#include <gtest/gtest.h>

#include "ProjectWindowFixture.h"
#include "Ui/Action.h"
#include "Ui/Components.h"
#include "Ui/DrawGrid.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace ProjectWindowTest {
namespace {

using Views::ProjectWindowController;

// The class adds nothing of its own; it gives these tests their suite name. GoogleTest builds a
// new fixture object for each test, so the sample project, the recorded host hooks and the window
// list start afresh every time.
class ProjectWindow : public ProjectWindowFixture {};

TEST_F(ProjectWindow, OpensTheProjectWithItsColumns) {
  TProjectForm& w = open();
  ProjectWindowController& c = w.controller();
  TreeGrid& grid = c.grid();
  EXPECT_EQ(w.windowTitle(), "Apollo");
  EXPECT_EQ(grid.fAllColumns.size(), 19u);
  EXPECT_EQ(grid.rowHeight(0), 30) << "the header row is as high as the chart's header";
  // Looks a column up by its id, since position in the list and id need not agree. A missing id
  // throws, which fails the test instead of handing back a reference to nothing.
  auto column = [&](int id) -> const TreeGridColumn& {
    for (std::uint32_t i = 0; i < grid.fAllColumns.size(); ++i)
      if (grid.fAllColumns[i].fId == id) return grid.fAllColumns[i];
    throw std::runtime_error("no column");
  };
  EXPECT_EQ(column(0).fWidth, 180);
  for (int id : {8, 9, 10, 11}) EXPECT_EQ(column(id).fWidth, 50) << id;
  EXPECT_EQ(std::string(column(5).fCaption.c_str()), "End Date");
  EXPECT_EQ(std::string(column(15).fCaption.c_str()), "Assignments");
  for (int id = 0; id < 19; ++id) {
    // This leaves ids 0, 2, 3, 4, 5 and 11 open to typing. The type check below it sets ids 4 and
    // 5 apart from all the others.
    const bool readOnly = id == 1 || (id >= 6 && id <= 10) || id >= 12;
    EXPECT_EQ(column(id).fReadOnly, readOnly) << id;
    EXPECT_EQ(column(id).fType, id == 4 || id == 5 ? 3 : 0) << id;
  }
  // P expands (A has sub-tasks); A's sub-tasks are leaves, so A stays closed.
  EXPECT_EQ(grid.dataRowCount(), 3) << "P, A, B";
  EXPECT_EQ(c.currentTask(), p->taskTreeRoot());
  EXPECT_EQ(c.rowKind(), 0);
  EXPECT_TRUE(shown(w.TreePanel) && shown(w.CalendarPanel) && shown(w.Splitter1));
  EXPECT_EQ(w.TreePanel->width(), 305) << "the standard combined layout";
  EXPECT_TRUE(w.TasksMMI->isVisible());
  EXPECT_FALSE(w.DocumentsMMI->isVisible() || w.AssignmentMMI->isVisible() || w.GroupMMI->isVisible());
}

TEST_F(ProjectWindow, ScriptsReachTheGridAndTheActionsByName) {
  TProjectForm& w = open();
  // The lookups go by name text, so a renamed component or action would still compile and would
  // only show up here.
  EXPECT_EQ(Ui::findComponent(&w, "Grid"), w.controller().grid().widget());
  for (const char* a : {"InsertnewtaskA", "ProgStateUpAction", "SetEDCAction", "DocTemplateAction"})
    EXPECT_NE(w.action(a), nullptr) << a;
  EXPECT_EQ(w.action("InsertnewtaskA")->shortcut(), QKeySequence("Ins"));
  EXPECT_EQ(w.action("DocHistory")->category(), "DocActions");
  EXPECT_EQ(w.TasksMMI->groupIndex(), 4);
}

TEST_F(ProjectWindow, ViewLayouts) {
  // The first two fields are the layout asked for; the other four say which panels must then be on
  // screen.
  struct Case {
    bool chart, tree;
    bool treeShown, chartShown, splitterShown, namesShown;
  };
  const Case cases[] = {
      {true, true, true, true, true, false},
      {true, false, false, true, false, true},
      {false, true, true, false, false, false},
  };
  // Each case opens a window of its own. Otherwise the width of 250 set by the combined layout in
  // the first case could carry over into the next two, which expect the standard 305.
  for (const Case& k : cases) {
    TProjectForm& w = open();
    w.setViewLayout(k.chart, k.tree, 250, false);
    QApplication::processEvents();
    SCOPED_TRACE(testing::Message() << "chart " << k.chart << " tree " << k.tree);
    EXPECT_EQ(shown(w.TreePanel), k.treeShown);
    EXPECT_EQ(shown(w.CalendarPanel), k.chartShown);
    EXPECT_EQ(shown(w.Splitter1), k.splitterShown);
    EXPECT_EQ(shown(w.calendarNamesPanel), k.namesShown);
    EXPECT_EQ(shown(w.calendarNamesSpliter), k.namesShown);
    EXPECT_EQ(w.controller().treeWidth(), k.chart && k.tree ? 250 : 305) << "only the combined layout sizes the tree";
    // The chart alone has no tree rows to act on, so the row menus go even though a current task
    // still exists.
    if (k.chart && !k.tree) {
      EXPECT_FALSE(w.TasksMMI->isVisible() || w.DocumentsMMI->isVisible());
    }
    if (k.tree && !k.chart) {
      EXPECT_GT(w.TreePanel->width(), 250) << "the tree fills the window";
    }
    if (k.tree && k.chart) {
      EXPECT_EQ(w.TreePanel->width(), 250);
    }
  }
  // Neither: only the splitter goes.
  TProjectForm& w = open();
  // The width of 100 is ignored: with both switches off the tree keeps its 305, and both panels
  // stay up.
  w.setViewLayout(false, false, 100, false);
  EXPECT_TRUE(shown(w.TreePanel) && shown(w.CalendarPanel));
  EXPECT_FALSE(shown(w.Splitter1));
  EXPECT_EQ(w.controller().treeWidth(), 305);
}

TEST_F(ProjectWindow, RowKindsFollowTheSelectedRow) {
  TProjectForm& w = open();
  // The call also passes both switches to the host's menu check hook, which the fixture records in
  // menuChecks.
  w.controller().setShowOptions(true, true);
  EXPECT_EQ(menuChecks, std::make_pair(true, true));
  ProjectWindowController& c = w.controller();
  TreeGrid& grid = c.grid();
  grid.expandAll();
  // findRow counts data rows from 0, while row 0 of the grid is the header, hence the + 1. The
  // project's root, for example, is data row 0 and grid row 1.
  auto rowOf = [&](const Vexil::Odb::OdbObject* o) { return grid.findRow(o->getId()) + 1; };
  // The kinds met in this test are 0 for a task row, 1 for a document, 2 for an assignment or a
  // to-do, and 3 while several rows can be selected. Each kind has its own menu, and a change of
  // kind hides the one shown before.
  c.gridSelectCell(0, rowOf(brief));
  EXPECT_EQ(c.rowKind(), 1);
  EXPECT_EQ(c.currentDocument(), brief);
  EXPECT_EQ(c.currentTask(), a);
  EXPECT_TRUE(w.DocumentsMMI->isVisible());
  EXPECT_FALSE(w.TasksMMI->isVisible());
  c.gridSelectCell(0, rowOf(assignment));
  EXPECT_EQ(c.rowKind(), 2);
  EXPECT_EQ(c.currentTask(), a) << "the assignment's task";
  EXPECT_TRUE(w.AssignmentMMI->isVisible());
  c.gridSelectCell(0, 0);
  EXPECT_EQ(c.rowKind(), 2) << "the header row changes nothing";
  c.gridSelectCell(0, rowOf(b1));
  EXPECT_EQ(c.rowKind(), 0);
  EXPECT_EQ(c.currentTask(), b1);
  // Reached from another task's row, an assignment or to-do row stands for
  // its own task: the task commands work on that one.
  for (const Vexil::Odb::OdbObject* row : {static_cast<const Vexil::Odb::OdbObject*>(assignment),
                                           static_cast<const Vexil::Odb::OdbObject*>(todo)}) {
    // Going to B1 first makes B1 the current task, so finding A afterwards proves that the
    // assignment or to-do row set it and that it was not left over from an earlier step.
    c.gridSelectCell(0, rowOf(b1));
    c.gridSelectCell(0, rowOf(row));
    EXPECT_EQ(c.rowKind(), 2);
    EXPECT_EQ(c.currentTask(), a);
  }
  // No row is marked here. With the flag on, picking a plain task row such as B already gives kind
  // 3 instead of 0.
  grid.fMultiSelect = true;
  c.gridSelectCell(0, rowOf(b));
  EXPECT_EQ(c.rowKind(), 3);
  EXPECT_TRUE(w.GroupMMI->isVisible());
  EXPECT_FALSE(w.TasksMMI->isVisible());
}

TEST_F(ProjectWindow, EditingNeedsTheWriteRightAndAnOwnEstimate) {
  TProjectForm& w = open();
  ProjectWindowController& c = w.controller();
  TreeGrid& grid = c.grid();
  // The question has a side effect: the grid's fReadOnly follows the answer. That is why the flag
  // is read straight after the call it belongs to, and why asking about another object in between
  // would change what is seen.
  EXPECT_TRUE(c.canEditCell(a1, -1));
  EXPECT_FALSE(grid.fReadOnly);
  EXPECT_TRUE(c.canEditCell(brief, -1)) << "a document is edited through its task";
  EXPECT_FALSE(c.canEditCell(nullptr, -1));
  EXPECT_TRUE(grid.fReadOnly);
  // The second argument of canEditCell is a position among the shown columns, not a column id, so
  // the position of id 11 has to be searched for first.
  int effort = -1;
  for (std::uint32_t i = 0; i < grid.fShownColumns.size(); ++i)
    if (grid.fShownColumns[i].fId == 11) effort = static_cast<int>(i);
  ASSERT_GE(effort, 0);
  // The flag locks only the estimate of A. Its column 0 stays editable, as the check after next
  // shows.
  inBlock([&] { a->setFlagBits(TaskTreeNode::tfSummedEffort, true); });
  EXPECT_FALSE(c.canEditCell(a, effort)) << "an estimate summed from sub-tasks";
  EXPECT_TRUE(c.canEditCell(a, 0));
  // The fixture's hook reads this member each time it is called, so the lower right applies at
  // once to the window already open.
  access = 1;
  EXPECT_FALSE(c.canWrite(a1));
  EXPECT_TRUE(grid.fReadOnly);
}

TEST_F(ProjectWindow, ARootOnlyProjectShowsItsRoot) {
  Project* empty = nullptr;
  // No task is added, so the root is the only row, and it must become the current task without
  // anyone selecting it.
  inBlock([&] { empty = project("Empty"); });
  TProjectForm& w = open(empty);
  EXPECT_EQ(w.controller().grid().dataRowCount(), 1);
  EXPECT_EQ(w.controller().currentTask(), empty->taskTreeRoot());
  EXPECT_EQ(w.controller().rowKind(), 0);
}

TEST_F(ProjectWindow, ASubtreeWindowIsReadOnlyWithoutRowMenus) {
  // The window is built on a task instead of a project, which open() does not offer. As a local it
  // is destroyed at the end of the test body, before TearDown takes the host hooks and the project
  // away.
  TProjectForm w(a);
  w.show();
  QApplication::processEvents();
  ProjectWindowController& c = w.controller();
  EXPECT_TRUE(c.readOnlyGrid());
  EXPECT_EQ(c.project(), p);
  EXPECT_FALSE(c.isProjectWindow());
  // In a project window this selection would bring up the task menu, so hidden menus after it show
  // that the subtree window suppresses them and not that no row was chosen.
  c.gridSelectCell(0, 1);
  c.updateMenus();
  for (Ui::TMenuItem* m : {w.TasksMMI, w.DocumentsMMI, w.AssignmentMMI, w.GroupMMI}) EXPECT_FALSE(m->isVisible());
  EXPECT_FALSE(c.canEditCell(a1, -1));
  EXPECT_TRUE(c.closeQuery()) << "only a project window asks on close";
}

TEST(LogRows, NewestEntryOnTheLastVisibleLine) {
  struct Case {
    int entries, visible;
    Views::LogRows expected;
  };
  // The expected values are row count, selected row and top row, with the header counted as row 0.
  // For 25 entries and 10 visible lines the count is 25 + 1 = 26, the newest entry is row 25, and
  // the top row is 25 - 10 + 1 = 16, so rows 16 to 25 show. Without entries one empty row stays
  // under the header, and the selection is 0.
  const Case cases[] = {{0, 10, {2, 0, 1}}, {3, 10, {4, 3, 1}}, {10, 10, {11, 10, 1}}, {25, 10, {26, 25, 16}},
                        {1, 1, {2, 1, 1}}};
  for (const Case& k : cases) {
    const Views::LogRows r = Views::latestLogRows(k.entries, k.visible);
    EXPECT_EQ(r.rowCount, k.expected.rowCount) << k.entries;
    EXPECT_EQ(r.selectedRow, k.expected.selectedRow) << k.entries;
    EXPECT_EQ(r.topRow, k.expected.topRow) << k.entries;
  }
}

TEST_F(ProjectWindow, TheLogPanelShowsTheNewestEntry) {
  // The project comes from realProject because the test needs a real SyncRawLog to cast to and
  // append to.
  Project* logged = realProject("Logged");
  auto* log = dynamic_cast<SyncRawLog*>(logged->rawLog());
  ASSERT_NE(log, nullptr);
  // Making the project already writes to its log, so the loop fills up to three entries instead of
  // adding three.
  inBlock([&] {
    while (log->count() < 3) log->append(0, "entry", me->getId());
  });
  ASSERT_EQ(log->count(), 3u);
  TProjectForm& w = open(logged);
  // This makes the panel 204 pixels high. The assertion below confirms room for at least 10 rows,
  // so three entries fit without scrolling and the top row stays 1.
  w.pnlLog->setFixedHeight(12 * 17);
  QApplication::processEvents();
  Ui::DrawGrid& grid = *w.logDrawGrid;
  ASSERT_GE((grid.clientSize().height - grid.rowHeight(0)) / grid.defaultRowHeight(), 10) << "room for 10 rows";
  w.showLatestLogEntry();
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.topRow(), 1);
  ASSERT_EQ(w.controller().logKindTexts().size(), 3u);
  EXPECT_EQ(w.controller().logKindTexts()[2], "Error");

  // This must be switched off before the project is made, since the creation entry is written at
  // that moment. The log object still exists; it just stays empty.
  realPeople.writeLog = false;
  Project* quiet = realProject("Quiet");
  inBlock([&] {
    auto* empty = dynamic_cast<SyncRawLog*>(quiet->rawLog());
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->count(), 0u) << "made without its creation entry";
  });
  TProjectForm& silent = open(quiet);
  EXPECT_EQ(silent.logDrawGrid->rowCount(), 2) << "the header and one empty row";
}

TEST(ProgressStateRules, HiddenInTheLastAndFirstStates) {
  using Views::ProgressStep;
  const std::vector<ProgressStep> model{{2, true, "Planned"}, {2, true, "Active"}, {3, true, "Closed"}};
  struct Case {
    int state;
    bool admin, taskRow, multi;
    bool upVisible, upEnabled, downVisible;
    const char* up;
    const char* down;
  };
  // The captions name the neighbouring states: from state 1, Active, up leads to Closed and down
  // to Planned. The first state has no way down and the last no way up. For the root row and for
  // marked rows both actions are hidden, yet the captions and upEnabled are still worked out.
  const Case cases[] = {
      {0, false, true, false, true, true, false, "Active", ""},
      {1, false, true, false, true, true, true, "Closed", "Planned"},
      {2, false, true, false, false, false, true, "", "Active"},
      {1, false, false, false, false, true, false, "Closed", "Planned"},  // the root row
      {1, false, true, true, false, true, false, "Closed", "Planned"},   // marked rows
      {-1, true, true, false, false, false, false, "", ""},             // no current task
  };
  for (const Case& k : cases) {
    const Views::ProgressStateActions r = Views::progressStateActions(model, k.state, k.admin, k.taskRow, k.multi);
    SCOPED_TRACE(k.state);
    EXPECT_EQ(r.upVisible, k.upVisible);
    EXPECT_EQ(r.upEnabled, k.upEnabled);
    EXPECT_EQ(r.downVisible, k.downVisible);
    EXPECT_EQ(r.upCaption, k.up);
    EXPECT_EQ(r.downCaption, k.down);
    // The separator depends on the task row alone, so it is on even in the last case, where there
    // is no current task.
    EXPECT_EQ(r.taskSeparator, k.taskRow);
  }
  // Rights: only an administrator moves a task out of an administrators' state;
  // others also need the neighbour selectable by a manager.
  const std::vector<ProgressStep> strict{{1, true, "A"}, {1, false, "B"}, {2, false, "C"}};
  // These four checks use the same model and the same state B, and only the administrator argument
  // changes, so any difference in the result comes from that right.
  EXPECT_TRUE(Views::progressStateActions(strict, 1, true, true, false).downVisible);
  EXPECT_FALSE(Views::progressStateActions(strict, 1, false, true, false).downVisible);
  EXPECT_TRUE(Views::progressStateActions(strict, 1, true, true, false).upEnabled);
  EXPECT_FALSE(Views::progressStateActions(strict, 1, false, true, false).upEnabled);
  EXPECT_FALSE(Views::progressStateActions(strict, 2, false, true, false).downVisible)
      << "state B is not selectable by a manager";
}

TEST_F(ProjectWindow, ProgressStateActionsFollowTheCurrentTask) {
  TProjectForm& w = open();
  ProjectWindowController& c = w.controller();
  TaskStateModel* model = a1->getStateModel();
  ASSERT_NE(model, nullptr);
  ASSERT_GE(model->count(), 2u);
  // The current task is set directly, without going through the grid, and updateProgressActions is
  // called after every change so that the actions are worked out for the new task.
  c.setCurrentTask(a1);
  c.updateProgressActions();
  Ui::Action* up = w.action("ProgStateUpAction");
  Ui::Action* down = w.action("ProgStateDownAction");
  EXPECT_TRUE(up->isVisible()) << "a task in the first state moves up";
  // Adding 1 stays within the model because A1 is in its first state and the model was checked to
  // have at least two.
  EXPECT_EQ(up->caption().toStdString(), std::string(model->at(a1->progressState() + 1)->name().c_str()));
  if (a1->progressState() == 0) {
    EXPECT_FALSE(down->isVisible()) << "nothing below the first state";
  }
  c.setCurrentTask(p->taskTreeRoot());
  c.updateProgressActions();
  EXPECT_FALSE(up->isVisible() || down->isVisible()) << "the root row has no progress state to move";
  c.setCurrentTask(nullptr);
  c.updateProgressActions();
  EXPECT_FALSE(up->isVisible() || down->isVisible());
}

TEST_F(ProjectWindow, StaleCustomDetailsArePurgedOnlyWhenOneMustGo) {
  // This p hides the fixture's project of the same name. The real people model gives it an
  // AccountParams value list, which the cast below relies on.
  Project* p = realProject("Details");
  auto* params = dynamic_cast<AccountParams*>(p->options()->accountParams());
  ASSERT_NE(params, nullptr);
  EXPECT_FALSE(ProjectWindowController::purgeStaleCustomDetails(p)) << "nothing to purge, no transaction";
  AccountExtraParamDescrList* list = nullptr;
  inBlock([&] {
    // The list and the description are created in the project storage, so the test does not delete
    // them.
    list = new (storage.get()) AccountExtraParamDescrList(p->groupId());
    auto* descr = new (storage.get()) AccountExtraParamDescr(p->groupId());
    descr->setName("Budget");
    list->append(descr);
    params->setValue(descr, Vexil::Containers::PolyVar("100"));
  });
  ASSERT_EQ(params->details().size(), 1u);
  // The value's description is still in the list, so the value is not stale and the purge leaves
  // it alone.
  EXPECT_FALSE(ProjectWindowController::purgeStaleCustomDetails(p));
  // Removing the description does not touch the value stored under it. That leftover value is what
  // makes the next purge return true and empty the details.
  inBlock([&] { list->removeAt(0); });
  EXPECT_TRUE(ProjectWindowController::purgeStaleCustomDetails(p));
  EXPECT_EQ(params->details().size(), 0u);
  EXPECT_FALSE(Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction()) << "the purge committed";
}

}  // namespace
}  // namespace ProjectWindowTest

namespace ProjectWindowTest {
namespace {

TEST_F(ProjectWindow, ACopyHandsTheProviderBackWhenItCloses) {
  TProjectForm& w = open();
  TreeGrid& grid = w.controller().grid();
  const int rows = grid.dataRowCount();
  {
    // The copy constructor opens a second window on the same provider instead of duplicating it.
    // The inner scope closes the copy before the checks below, because its closing is the event
    // under test.
    TProjectForm copy(w);
    EXPECT_TRUE(copy.controller().sharesProvider());
    EXPECT_TRUE(copy.controller().isProjectWindow());
    EXPECT_EQ(&copy.controller().provider(), &w.controller().provider());
    EXPECT_EQ(copy.controller().grid().dataRowCount(), rows);
    EXPECT_FALSE(copy.controller().readOnlyGrid()) << "the copy takes the other grid's read-only mode";
  }
  // The other window's grid still hears from its provider: a new task shows.
  grid.beginUpdate(true);
  inBlock([&] { addTask(p->taskTreeRoot(), "C"); });
  grid.endUpdate(0);
  EXPECT_EQ(grid.dataRowCount(), rows + 1);
}

}  // namespace
}  // namespace ProjectWindowTest

namespace ProjectWindowTest {
namespace {

TEST_F(ProjectWindow, SummaryTasksAndTasksWithDeepSubtasksOpenInitially) {
  // The tasks are changed before the window opens, because the initial expansion is decided at
  // opening. The new task under A1 gives A a second level below it, while B still has only the
  // childless B1.
  inBlock([&] {
    b1->setSummary(true);
    addTask(a1, "A1a");
  });
  EXPECT_TRUE(ProjectWindowController::expandsInitially(b1)) << "a summary task, even without sub-tasks";
  EXPECT_TRUE(ProjectWindowController::expandsInitially(a)) << "A1 has a sub-task";
  EXPECT_FALSE(ProjectWindowController::expandsInitially(b)) << "B1 is a leaf";
  EXPECT_FALSE(ProjectWindowController::expandsInitially(a2));
  TProjectForm& w = open();
  TreeGrid& grid = w.controller().grid();
  EXPECT_TRUE(grid.isExpanded(grid.findRow(a->getId()) + 1));
  EXPECT_FALSE(grid.isExpanded(grid.findRow(b->getId()) + 1));
}

TEST_F(ProjectWindow, TheFilterActsOnlyAfterTheFirstPaint) {
  // open() would show the window and process events, and so run the first paint too early. The
  // window is made by hand here but still joins the list, so TearDown destroys it with the others.
  windows.push_back(std::make_unique<TProjectForm>(p, nullptr));
  TProjectForm& w = *windows.back();
  w.FilterCB->setCurrentIndex(1);
  EXPECT_EQ(w.controller().treeProvider().fFilterMode, 0) << "no paint yet";
  w.resize(900, 500);
  w.show();
  // repaint paints at once instead of waiting for the event loop, so the first paint is over
  // before the checks. It also drops the filter choice made earlier.
  w.repaint();
  QApplication::processEvents();
  ASSERT_TRUE(w.controller().firstPaintDone());
  EXPECT_EQ(w.FilterCB->currentIndex(), 0) << "the first paint selects All";
  w.FilterCB->setCurrentIndex(1);
  EXPECT_EQ(w.controller().treeProvider().fFilterMode, 1);
  EXPECT_EQ(w.controller().grid().dataRowCount(), 3) << "P, A and the milestone A2, all expanded";
}

TEST_F(ProjectWindow, SelectedObjectsAreTheMarkedRowsElseTheCurrentOne) {
  TProjectForm& w = open();
  TreeGrid& grid = w.controller().grid();
  grid.expandAll();
  grid.setRow(grid.findRow(b->getId()) + 1);
  std::vector<std::uint32_t> ids;
  w.getSelectedObjects(ids);
  EXPECT_EQ(ids, std::vector<std::uint32_t>{b->getId()});
  EXPECT_EQ(w.getCurrentObject(), b->getId());
  // fMarks is indexed by data row, so the + 1 used for setRow is missing here. The rows are marked
  // in the order A3, A1, B1 to show that the result follows the rows and not the order of marking.
  for (const TaskTreeNode* t : {a3, a1, b1}) grid.fMarks[static_cast<size_t>(grid.findRow(t->getId()))] = TreeGrid::kMarked;
  // The vector still holds B from the first call, so an exact match also shows that the old
  // content is replaced. B is the current row but not marked, and therefore drops out.
  w.getSelectedObjects(ids);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{a1->getId(), a3->getId(), b1->getId()})) << "in row order";
  // The marks are still set at this point; hiding the tree is enough to make the selection empty.
  w.setViewLayout(true, false, 0, false);
  w.getSelectedObjects(ids);
  EXPECT_TRUE(ids.empty()) << "nothing while the tree is hidden";
  EXPECT_EQ(w.getCurrentObject(), 0u);
}

}  // namespace
}  // namespace ProjectWindowTest

namespace ProjectWindowTest {
namespace {

TEST_F(ProjectWindow, ActionsRunTheCommandGroupsUnderTheirRules) {
  TProjectForm& w = open();
  ProjectWindowController& c = w.controller();
  TreeGrid& grid = c.grid();
  // Both calls are made so that the grid's current row and the controller's current task agree
  // before a command runs.
  grid.setRow(1);
  c.gridSelectCell(0, 1);
  Ui::Action* insert = w.action("InsertnewtaskA");
  // The enabled state is worked out by update, so it has to be called again after each change of
  // row before it is read.
  insert->update();
  EXPECT_FALSE(insert->isEnabled()) << "no task goes before the root";
  EXPECT_TRUE(w.action("Expand1")->execute());
  // The seven rows are the root, A with A1, A2 and A3, and B with B1.
  EXPECT_EQ(grid.dataRowCount(), 7) << "Expand on the root row shows every task";
  // The row is looked up only after expanding, because the three sub-tasks of A push B down from
  // grid row 3 to 6.
  const int rowB = grid.findRow(b->getId()) + 1;
  grid.setRow(rowB);
  c.gridSelectCell(0, rowB);
  insert->update();
  EXPECT_TRUE(insert->isEnabled());
  // The profile does not ask for the properties of a new task: it is named
  // after its place and stands before B.
  EXPECT_TRUE(insert->execute());
  // The order is now A, the new task, B, so B has moved from index 1 to 2.
  ASSERT_EQ(p->taskTreeRoot()->subNodeCount(), 3);
  EXPECT_EQ(std::string(p->taskTreeRoot()->subNode(1)->name().c_str()), "SubTask 3");
  EXPECT_EQ(p->taskTreeRoot()->subNode(2), b);
  TaskStateModel* model = p->taskStateModel();
  ASSERT_NE(model, nullptr);
  // Both progress state menus carry one item for each state of the project's model.
  EXPECT_EQ(static_cast<std::uint32_t>(w.GProgressStateMI->count()), model->count());
  EXPECT_EQ(static_cast<std::uint32_t>(w.GProgressStateDublMI->count()), model->count());
}

// Refresh Project on a project that is on the server asks the server for the
// project's newer copies before it reads the tree again: a teammate's
// checked-in rename shows in the grid. A local project asks nothing.
TEST_F(ProjectWindow, RefreshProjectBringsTheServersCopiesBeforeTheTree) {
  TProjectForm& w = open();
  TreeGrid& grid = w.controller().grid();
  std::vector<Project*> asked;
  // The rename stands in for newer copies arriving from the server. As it happens inside the hook,
  // the grid can show it only if the tree is read after the hook has run.
  Views::projectWindowHost().refreshProject = [&](Project* project) {
    asked.push_back(project);
    inBlock([&] { b->setName("B renamed by a teammate"); });
  };
  // The command itself succeeds on a local project too; only the call to the host is left out.
  ASSERT_TRUE(w.action("GetlatestversionA")->execute());
  EXPECT_TRUE(asked.empty()) << "a local project is not on the server";
  inBlock([&] { p->setOnServer(); });
  ASSERT_TRUE(w.action("GetlatestversionA")->execute());
  EXPECT_EQ(asked, std::vector<Project*>{p});
  const int rowB = grid.findRow(b->getId()) + 1;
  ASSERT_GT(rowB, 0);
  grid.setRow(rowB);
  EXPECT_NE(grid.currentRowText().find("B renamed by a teammate"), std::string::npos) << grid.currentRowText();
}

}  // namespace
}  // namespace ProjectWindowTest

/*
 * Runs one project window by joining a tree grid, a Gantt chart, a change log and the menus over
 * one row provider. setupWindow builds the parts in a fixed order and then connects the callbacks;
 * from there gridSelectCell keeps the current task, document and row kind, while syncTopLine keeps
 * grid and chart on the same line. Menus, cell rights and progress actions are derived from that
 * shared selection. saveDesktopState writes the layout that applyView reads back, with zoom and
 * scroll position held until the first paint. Behaviour from outside comes through the hooks of
 * projectWindowHost, with a fallback where one is empty.
 */
#include "ProjectWindowControllerModel.h"
#include "ProjectWindowController.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

#include "AccessRights.h"
#include "AppMessages.h"
#include "CalendarGraph.h"
#include "MainLogic.h"
#include "DesktopLayouts.h"
#include "GroupCommands.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "ProjectGroupDataProvider.h"
#include "ProjectRowImages.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectWindowOpen.h"
#include "SynchroLogic.h"
#include "TaskCalendarDataProvider.h"
#include "TaskTreeDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/Canvas.h"
#include "Ui/DateFormat.h"
#include "Ui/DrawGrid.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "_Arena.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "AppHost.h"
#include "DbAccounts.h"

namespace Views {

Vexil::Debug::DbgGroupRegister& projectFormTraceGroup() {
  static Vexil::Debug::DbgGroupRegister g("Client\\Views\\ProjectForm_", 0);
  return g;
}

namespace {

// Empty until setChartProviderFactory fills it; createChart then falls back to
// taskCalendarProvider.
ChartProviderFactory& chartFactory() {
  static ChartProviderFactory factory;
  return factory;
}

// An empty optional means "leave the panel as it is", which differs from false; a missing widget
// is skipped.
void setShown(QWidget* w, const std::optional<bool>& on) {
  if (w && on) w->setVisible(*on);
}

// Whether the task is the tree's root or lies below it.
bool inTree(TaskTreeNode* task, TaskTreeRoot* root) {
  for (TaskTreeNode* t = task; t; t = t->parent())
    if (t == root) return true;
  return false;
}

}  // namespace

// createChart reads the factory once per window, so a change affects windows set up afterwards and
// not those already open.
void setChartProviderFactory(ChartProviderFactory factory) { chartFactory() = std::move(factory); }

ProjectWindowHost& projectWindowHost() {
  static ProjectWindowHost host;
  return host;
}

void setRestoringDesktop(bool on) { AppLogic::setDesktopRestoring(on); }
bool restoringDesktop() { return AppLogic::isDesktopRestoring(); }

// ---- construction ----

ProjectWindowController::ProjectWindowController(Project* project, ProjectFormDisplayOptions* options)
    : fKind(Kind::Project), fIsProjectWindow(true), fProject(project), fDisplayOptions(options) {
  // Runs before the provider is built, so the provider starts from details that are already
  // purged.
  purgeStaleCustomDetails(project);
  fOwnedProvider = std::make_unique<ProjectTreeDataProvider>(project);
  fProvider = fOwnedProvider.get();
}

// The task must not be null: its project is read in the initializer list. Only the subtree's rows
// are provided, but fProject is still the whole project, so chart and log have one.
ProjectWindowController::ProjectWindowController(TaskTreeNode* task)
    : fKind(Kind::Subtree), fProject(task->getProject()) {
  fOwnedProvider = std::make_unique<TaskTreeDataProvider>(task);
  fProvider = fOwnedProvider.get();
}

// The first project stands for the whole list wherever one project is needed. An empty list leaves
// fProject null, which createChart, closeQuery and the log code test for.
ProjectWindowController::ProjectWindowController(const std::vector<Project*>& projects,
                                                 ProjectFormDisplayOptions* options)
    : fKind(Kind::ProjectList), fProject(projects.empty() ? nullptr : projects.front()), fDisplayOptions(options) {
  fOwnedProvider = std::make_unique<ProjectGroupDataProvider>(projects);
  fProvider = fOwnedProvider.get();
}

// A copy borrows the other window's provider and leaves fOwnedProvider null, so the other
// controller must outlive this one. The other grid is remembered because the provider is pointed
// back at it on destruction.
ProjectWindowController::ProjectWindowController(ProjectWindowController& other)
    : fKind(other.fKind),
      fIsProjectWindow(other.fIsProjectWindow),
      fCopiedEmpty(other.readOnlyGrid()),
      fProject(other.fProject),
      fFirstPaint(other.fFirstPaint),
      fDisplayOptions(other.fDisplayOptions),
      fProvider(other.fProvider),
      fOwnerGrid(other.fGrid.get()) {}

// The order matters: the chart goes before the chart provider it draws from, and that provider
// before the grid it was created with.
ProjectWindowController::~ProjectWindowController() {
  fChartOwner.reset();
  fChart = nullptr;
  if (fChartProvider.destroy) fChartProvider.destroy();
  fChartProvider = {};
  // A borrowed provider goes back to the grid it came from.
  if (fGrid) fProvider->setGrid(fOwnerGrid);
  // By now the provider points at the owner's grid, or at none when it is owned here. An owned
  // provider is freed last, since the grid was built on it.
  fGrid.reset();
  fOwnedProvider.reset();
}

void applyTaskColour(TreeGrid& grid, std::uint32_t colour) {
  grid.fLeafColor = colour;
  grid.fParentColor = colour;
}

// Drops account parameter values whose description no longer exists. Returns true only when a
// removal was run; a project without options or account parameters gives false.
bool ProjectWindowController::purgeStaleCustomDetails(Project* project) {
  ProjectOptions* options = project ? project->options() : nullptr;
  auto* params = options ? dynamic_cast<AccountParams*>(options->accountParams()) : nullptr;
  if (!params) return false;
  bool stale = false;
  const DbCustomDetails& details = params->details();
  // One stale entry is enough to stop the search, because the removal is a single call on the
  // whole parameter object.
  for (std::uint32_t i = 0; i < details.size() && !stale; ++i) {
    const std::uint32_t id = details.at(i).descriptor.getId();
    // An id of 0 skips the lookup, so the description stays null and the entry counts as stale,
    // just like an id whose object is gone.
    Vexil::Odb::OdbStorage* store = id ? Vexil::Odb::StorageMap::findStorage(params) : nullptr;
    auto* descr = store ? dynamic_cast<AccountExtraParamDescr*>(store->findObject(id)) : nullptr;
    stale = !descr || descr->isDeleted();
  }
  if (!stale) return false;
  // The transaction is opened only after something stale was found, so opening a window on clean
  // details changes nothing.
  Vexil::Sync::runTransactBlock(projectFormTraceGroup(), [&] { params->removeDeletedValues(); });
  return true;
}

// Creates the grid over fProvider and sets its filter and read-only mode. The access hook is put
// into the provider first, so the grid starts with the same rights that canEditCell uses.
void ProjectWindowController::createGrid() {
  // One source of access rights for the window and its cells.
  if (auto& accessOf = projectWindowHost().accessOf) fProvider->services().accessOf = accessOf;
  // To-do and assignment rows show their account's icon from the shared list.
  if (IconsEdit && !fProvider->services().accountImage)
    fProvider->services().accountImage = [](Vexil::Sync::SyncObject* account, int variant) {
      // IconsEdit is tested again because this runs long after the check above; without the list
      // the answer is -1.
      return IconsEdit ? IconsEdit->getAccountImageIndex(dynamic_cast<Account*>(account), true, variant) : -1;
    };
  fGrid = std::make_unique<TreeGrid>(fParts.treePanel, fProvider);
  // Without the hook both stay false, so document and assignment rows are filtered out.
  bool documents = false, assignments = false;
  if (auto& checks = projectWindowHost().showMenuChecks) checks(documents, assignments);
  fProvider->setFilter(documents, assignments);
  // A copy takes over the read-only state of the window it was made from, whatever its kind;
  // otherwise every kind but a single project is read-only.
  if (fOwnerGrid) fGrid->fEmpty = fCopiedEmpty;
  else if (fKind != Kind::Project) fGrid->fEmpty = true;
}

namespace {

// The window's own Gantt provider, sharing the tree provider's access and clock.
ChartProviderHandle taskCalendarProvider(TreeGrid& grid, Project& project, const TaskRowServices& services) {
  // Owned through the handle: the raw pointer is freed by h.destroy, which the controller's
  // destructor calls after the chart is gone. The label lambdas hold the same pointer and must not
  // be used after that.
  auto* provider = new TaskCalendarDataProvider(&grid, &project);
  // Copied only when set, so that an empty function does not replace what the new provider already
  // has.
  if (services.accessOf) provider->services().accessOf = services.accessOf;
  if (services.now) provider->services().now = services.now;
  ChartProviderHandle h;
  h.provider = provider;
  h.destroy = [provider] { delete provider; };
  h.setLabelOptions = [provider](bool names, bool users) { provider->setLabelOptions(names, users); };
  h.labelOptions = [provider](bool& names, bool& users) { provider->labelOptions(names, users); };
  return h;
}

}  // namespace

// Leaves fChart null when there is no project or no chart provider, which is why the other methods
// test fChart before using it. Needs fGrid, so createGrid must have run.
void ProjectWindowController::createChart() {
  if (!fProject) return;
  fChartProvider = chartFactory() ? chartFactory()(*fGrid, *fProject)
                                  : taskCalendarProvider(*fGrid, *fProject, fProvider->services());
  // A factory may return a handle without a provider; the window then works as a tree alone.
  if (!fChartProvider.provider) return;
  fChartOwner = std::make_unique<CalendarGraph>(fParts.calendarPanel, fChartProvider.provider);
  fChart = fChartOwner.get();
  if (fParts.calendarPanel && fParts.calendarPanel->layout())
    fParts.calendarPanel->layout()->addWidget(fChart->widget());
  fChart->setBarStateCount(8);
  // The period first: a saved view's scroll position counts from its start.
  fChart->updatePeriod();
  fGrid->setRowHeight(0, fChart->state().fHeaderHeight);
}

// Builds the window once its widgets exist. Grid, columns and chart come first because the saved
// view changes all three; expansion, menus and the log follow because they depend on the rows and
// the selection that result.
void ProjectWindowController::setupWindow(const ProjectWindowParts& parts) {
  fParts = parts;
  // 1, 2
  fInReadOnlyPopup = false;
  createGrid();
  fGrid->setColumnCount(kProjectColumnCount);
  if (auto& changer = projectWindowHost().optionChanger) {
    // Subscribes the grid to option changes; both the hook and the object it returns may be
    // missing.
    if (TreeGridOptionChanger* source = changer()) attach(source->optionChangeEvent(), fGrid->optionHandler());
  }
  if (fParts.treePanel && fParts.treePanel->layout()) fParts.treePanel->layout()->addWidget(fGrid->widget());
  // 3
  fGrid->beginUpdate(true);
  fGrid->setScrollBars(Ui::ScrollBars::Horizontal);
  fGrid->setAltImages(IconsEdit ? &IconsEdit->DImList : nullptr);
  fGrid->setImages(&projectRowImages());
  for (int id = 0; id < kProjectColumnCount; ++id)
    fGrid->setColumnCaption(id, AppLogic::appMessage(kProjectColumnMessages[id]).c_str());
  // 4
  if (fGrid->dataRowCount() > 0 && fProject) {
    // Grid row 0 is the header, so row 1 is the first data row and gives the window a current task
    // before the user selects anything.
    auto* task = dynamic_cast<TaskTreeNode*>(rowObject(1));
    // A project window accepts the task only if it hangs under this project's root. The other
    // kinds skip the test, since a list's first row need not belong to that tree.
    if (task && (fKind != Kind::Project || inTree(task, fProject->taskTreeRoot()))) fCurrentTask = task;
  }
  // 5
  createChart();
  // The header row is as high as the chart's date header, with or without a chart.
  fGrid->setRowHeight(0, fChart ? fChart->state().fHeaderHeight : GanttChartState{}.fHeaderHeight);
  // 6
  for (int id = 0; id < kProjectColumnCount; ++id)
    if (int w = projectColumnWidth(id)) fGrid->setColumnWidth(id, w);
  fInitDone = true;
  // 7
  fGrid->OnSelectCell = [this](int col, int row, bool&) { gridSelectCell(col, row); };
  fGrid->OnTopRowChanged = [this](int line, bool rowsChanged) { syncTopLine(line, rowsChanged); };
  fGrid->OnLeafDblClick = [this](int row) {
    Vexil::Odb::OdbObject* object = rowObject(row);
    if ((dynamic_cast<TaskAssignment*>(object) || dynamic_cast<TodoElem*>(object)) && projectWindowHost().openTodoList)
      projectWindowHost().openTodoList(object);
  };
  // These handlers use fChart without a null test, which is why they are connected only when a
  // chart exists.
  if (fChart) {
    fGrid->OnRowChanged = [this](int) { fChart->refresh(); };
    fGrid->OnColWidthsChanged = [this] { fChart->refresh(); };
    // Scrolling the chart arrives in the same method as scrolling the grid, so either side moves
    // both.
    fChart->OnTopLineChanged = [this](int line, int) { syncTopLine(line, false); };
    fChart->setGrid(fParts.namesGrid);
  }
  // 8
  fRowKind = 0;
  // 9
  if (fKind == Kind::Project && !fOwnerGrid) {
    // Three sources in order: the display options handed to the window, then the host's own view,
    // then the standard view when the host has none or reports false.
    if (fDisplayOptions) {
      applyDisplayOptions();
    } else {
      auto& applier = projectWindowHost().applyView;
      if (!applier || !applier(*this)) applyStandardView();
    }
  } else {
    // The read-only windows and copies: tree and chart, 300 wide.
    setViewLayout(true, true, 300, false);
  }
  // 10
  setupColumns();
  applyDisplayLooks();
  fGrid->endUpdate(0);
  // 11
  if (!restoringDesktop()) {
    // Not done while a desktop is being restored: expandInitialRows begins with collapseAll and
    // would lose the expanded rows that applyView has just put back.
    fGrid->lockDraw();
    expandInitialRows();
    fGrid->unlockDraw();
  }
  updateMenus();
  // 13
  fillLogTexts();
  showLatestLogEntry();
  // The period was first taken in createChart, before the view, filter and expansion were applied,
  // so it is taken again.
  if (fChart) fChart->updatePeriod();
}

void ProjectWindowController::applyDisplayLooks() {
  if (!fGrid) return;
  const ProjectWindowHost& host = projectWindowHost();
  if (host.rowLooks) {
    TaskRowLooks looks = host.rowLooks();
    // The grid's own scale replaces whatever the host filled in, so that row looks match the grid
    // they are drawn in.
    looks.yScale = fGrid->fYScale;
    fProvider->setLooks(looks);
  }
  if (host.applyGridLooks) host.applyGridLooks(*fGrid);
}

void ProjectWindowController::applyStandardView() { setViewLayout(true, true, 305, true); }

// The positions matter: drawLogCell uses an entry's kind as index into messages 153 to 155 (kinds
// 0 to 2) and the column number as index into 156 to 159 (columns 0 to 3). Clearing first lets it
// run again without doubling the texts.
void ProjectWindowController::fillLogTexts() {
  fLogKindTexts.clear();
  fLogColumnCaptions.clear();
  for (int n = 153; n <= 155; ++n) fLogKindTexts.push_back(AppLogic::appMessage(n));
  for (int n = 156; n <= 159; ++n) fLogColumnCaptions.push_back(AppLogic::appMessage(n));
}

// ---- context ----

TreeGridDataProvider& ProjectWindowController::provider() { return *fProvider; }

// Before the grid exists the window counts as read-only.
bool ProjectWindowController::readOnlyGrid() const { return !fGrid || fGrid->fEmpty; }

// Maps a grid row to its model object. Row 1 is data row 0 because of the header, hence row - 1.
// The header, a row past the end, a zero id and a provider without storage all give null.
Vexil::Odb::OdbObject* ProjectWindowController::rowObject(int row) {
  if (!fGrid || row < 1 || row > fGrid->dataRowCount()) return nullptr;
  const std::uint32_t id = fGrid->getRowId(row - 1);
  Vexil::Odb::OdbStorage* store = fProvider->storage();
  return store && id ? store->findObject(id) : nullptr;
}

// Besides answering, this sets the grid's fReadOnly flag, so each call decides whether the grid
// accepts edits until the next one. Callers may rely on that alone, as gridSelectCell does.
bool ProjectWindowController::canEditCell(Vexil::Sync::SyncObject* object, int column) {
  if (!fGrid) return false;
  if (readOnlyGrid() || !object) {
    fGrid->fReadOnly = true;
    return false;
  }
  // Rights are looked up on tasks, so a document is judged by the task it belongs to.
  if (auto* document = dynamic_cast<TaskDocument*>(object)) object = document->task();
  auto& accessOf = projectWindowHost().accessOf;
  const std::uint32_t right = accessOf ? accessOf(object) : AppLogic::AccessRights::instance().getAccess(object);
  fGrid->fReadOnly = right != AppLogic::AccessRights::oarWrite;
  // The column is an index into the shown columns, not a column id, and the id is looked up from
  // it. With -1 the test is skipped and only the access right counts.
  if (column >= 0 && column < static_cast<int>(fGrid->fShownColumns.size()) &&
      fGrid->fShownColumns[column].fId == pcEstimatedEffort) {
    auto* task = dynamic_cast<TaskTreeNode*>(object);
    // A summed effort is not typed in, so this one cell stays locked even when the account may
    // write the task.
    if (task && task->hasFlag(TaskTreeNode::tfSummedEffort)) fGrid->fReadOnly = true;
  }
  return !fGrid->fReadOnly;
}

void ProjectWindowController::focusGrid() {
  if (!fGrid) return;
  // The empty update pair is what makes the grid rebuild its rows.
  fGrid->beginUpdate(true);
  fGrid->endUpdate(0);
  if (fGrid->hasWidget() && fGrid->widget()->isVisible()) fGrid->setFocus();
}

void ProjectWindowController::updateMenus() {
  const RowMenus m = rowMenusFor(fRowKind, readOnlyGrid());
  if (fParts.tasksMenu) fParts.tasksMenu->setVisible(m.tasks);
  if (fParts.documentsMenu) fParts.documentsMenu->setVisible(m.documents);
  if (fParts.assignmentMenu) fParts.assignmentMenu->setVisible(m.assignment);
  if (fParts.groupMenu) fParts.groupMenu->setVisible(m.group);
}

// ---- layout ----

bool ProjectWindowController::treeVisible() const { return fParts.treePanel && !fParts.treePanel->isHidden(); }
// Asks isHidden and not isVisible: a child panel that was not hidden explicitly then counts as
// shown even before its window appears, which setup and saving depend on.
bool ProjectWindowController::chartVisible() const {
  return fParts.calendarPanel && !fParts.calendarPanel->isHidden();
}
bool ProjectWindowController::logVisible() const { return fParts.logPanel && !fParts.logPanel->isHidden(); }

// Equal minimum and maximum mean the panel was fixed by setViewLayout, so its real width counts.
// When the tree fills the window alone, the remembered width is returned: a tree of 305 shown
// without the chart still reports 305, not the window's width.
int ProjectWindowController::treeWidth() const {
  if (treeVisible() && fParts.treePanel->minimumWidth() == fParts.treePanel->maximumWidth())
    return fParts.treePanel->width();
  return fTreeWidth;
}

// viewLayoutFor decides the layout and this method applies it. Each optional field left empty
// keeps that part of the window as it is.
void ProjectWindowController::setViewLayout(bool showChart, bool showTree, int width, bool focusTree) {
  const PanelLayout l = viewLayoutFor(showChart, showTree, width);
  // The present width is saved before anything is resized, so that the tree can come back at that
  // width after being hidden or stretched.
  if (treeVisible()) fTreeWidth = treeWidth();
  if (l.treeWidth) {
    fTreeWidth = *l.treeWidth;
    if (fParts.treePanel) fParts.treePanel->setFixedWidth(fTreeWidth);
  }
  if (fParts.treePanel && l.tree) {
    if (*l.tree && !showChart) {
      // A tree without the chart must be free to fill the window, so the fixed width is released;
      // the branch below fixes it again when the chart returns.
      fParts.treePanel->setMinimumWidth(0);
      fParts.treePanel->setMaximumWidth(QWIDGETSIZE_MAX);
    } else if (*l.tree) {
      fParts.treePanel->setFixedWidth(fTreeWidth);
    }
  }
  setShown(fParts.treePanel, l.tree);
  setShown(fParts.calendarPanel, l.chart);
  setShown(fParts.splitter, l.splitter);
  setShown(fParts.namesPanel, l.namesPane);
  setShown(fParts.namesSplitter, l.namesPane);
  if (fChart && l.chartLabels) fChart->fShowLabels = *l.chartLabels;
  // This only hides the two menus. Showing them is left to updateMenus, which picks them by the
  // selected row's kind.
  if (l.tasksMenus && !*l.tasksMenus) {
    if (fParts.tasksMenu) fParts.tasksMenu->setVisible(false);
    if (fParts.documentsMenu) fParts.documentsMenu->setVisible(false);
  }
  if (fGrid && l.gridBothScrollBars)
    fGrid->setScrollBars(*l.gridBothScrollBars ? Ui::ScrollBars::Both : Ui::ScrollBars::Horizontal);
  if (l.updateMenus) updateMenus();
  // Before the first paint no focus is set here; firstPaint does it once the window is on screen.
  if (l.mayFocusTree && focusTree && !fFirstPaint && fParts.window && fParts.window->isVisible() && treeVisible() &&
      fGrid)
    fGrid->setFocus();
}

void ProjectWindowController::setupColumns() {
  for (int id : {1, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18}) fGrid->setColumnReadOnly(id, true);
  fGrid->setColumnType(pcStart, 3);
  fGrid->setColumnType(pcEnd, 3);
  // The two lists hold their own column objects, so each setting has to be made in both; otherwise
  // it would be missing from one of them after applyColumns.
  for (auto* columns : {&fGrid->fAllColumns, &fGrid->fShownColumns}) {
    for (std::uint32_t i = 0; i < columns->size(); ++i) {
      TreeGridColumn& c = (*columns)[i];
      if (c.fId != pcCustomDetail) continue;
      // For a custom detail column fParam is the id of its description; a column whose description
      // is not found keeps its type and read-only flag.
      const AccountExtraParamDescr* descr = fProvider->customDetail(c.fParam);
      if (!descr) continue;
      if (customColumnReadOnly(descr->type())) c.fReadOnly = true;
      c.fType = customColumnType(descr->type(), c.fType);
    }
  }
}

// The filter changes inside an update pair, so the grid rebuilds its rows once, at endUpdate; the
// chart is refreshed after that because it follows the grid's rows.
void ProjectWindowController::setShowOptions(bool showDocuments, bool showAssignments) {
  fGrid->beginUpdate(true);
  try {
    fProvider->setFilter(showDocuments, showAssignments);
  } catch (...) {
    // The same closing steps as on success: without endUpdate the grid would stay locked after the
    // exception. The menu checks are set here too before the error is passed on.
    fGrid->endUpdate(0);
    if (fChart) fChart->refresh();
    if (auto& checks = projectWindowHost().setShowMenuChecks) checks(showDocuments, showAssignments);
    throw;
  }
  fGrid->endUpdate(0);
  if (fChart) fChart->refresh();
  if (auto& checks = projectWindowHost().setShowMenuChecks) checks(showDocuments, showAssignments);
}

void ProjectWindowController::getShowOptions(bool& showDocuments, bool& showAssignments) {
  showDocuments = fProvider->fShowDocuments;
  showAssignments = fProvider->fShowAssignments;
}

// The flags are also kept in fields, because a chart provider without a labelOptions function
// cannot be asked for them in getBarLabels.
void ProjectWindowController::setBarLabels(bool showNames, bool showUsers) {
  fShowNames = showNames;
  fShowUsers = showUsers;
  if (fChartProvider.setLabelOptions) fChartProvider.setLabelOptions(showNames, showUsers);
  if (fChart) {
    // Turning on either label also turns on the chart's own label switch. Turning both off leaves
    // that switch alone.
    if (showNames || showUsers) fChart->fShowLabels = true;
    fChart->refresh();
  }
}

void ProjectWindowController::getBarLabels(bool& showNames, bool& showUsers) {
  showNames = showUsers = false;
  // With the chart's labels switched off both answers are false, whatever the provider has stored.
  if (fChart && !fChart->fShowLabels) return;
  if (fChartProvider.labelOptions) {
    fChartProvider.labelOptions(showNames, showUsers);
  } else {
    showNames = fShowNames;
    showUsers = fShowUsers;
  }
}

// Everything is expanded after the filter changes, so that rows passing it are not left out of
// sight under a collapsed parent. The chart's period is taken last, from the new rows.
void ProjectWindowController::setRowFilter(int filter) {
  fGrid->beginUpdate(true);
  fProvider->fFilterMode = filter;
  fGrid->endUpdate(0);
  fGrid->lockDraw();
  fGrid->expandAll();
  fGrid->unlockDraw();
  if (fChart) fChart->updatePeriod(), fChart->refresh();
  if (fParts.window) fParts.window->update();
}

// Opens summary tasks and tasks with at least two levels below them. A task whose sub-tasks have
// no children of their own stays closed unless it carries the summary flag.
bool ProjectWindowController::expandsInitially(const TaskTreeNode* task) {
  if (task->hasFlag(TaskTreeNode::tfSummary)) return true;
  for (int i = 0; i < task->subNodeCount(); ++i)
    if (task->subNode(i)->subNodeCount() > 0) return true;
  return false;
}

void ProjectWindowController::expandInitialRows() {
  fGrid->collapseAll();
  if (fGrid->dataRowCount() < 1) return;
  fGrid->expand(1);
  // rowCount is read again on each pass because expand adds rows below r; the loop then reaches
  // those too and may open them in turn.
  for (int r = 2; r < fGrid->rowCount(); ++r) {
    auto* task = dynamic_cast<TaskTreeNode*>(rowObject(r));
    // Roots are left out here, so in a project list only the first project, opened as row 1,
    // starts expanded.
    if (task && !dynamic_cast<TaskTreeRoot*>(task) && expandsInitially(task)) fGrid->expand(r);
  }
}

void ProjectWindowController::setChartZoomLevel(CalendarGraph* chart, int level) {
  if (!chart) return;
  TimeScale& scale = chart->timeScale();
  // Only levels 0 to 6 reach setZoom. Another value, such as the -1 saved by a window without a
  // chart, is just stored in the scale.
  if (level >= 0 && level <= 6) {
    chart->setZoom(level, false);
  }
  scale.fZoomLevel = level;
}

// ---- events ----

void ProjectWindowController::gridSelectCell(int column, int row) {
  // The header row selects nothing.
  if (row == 0 || !fGrid) return;
  // In a read-only window a selection is ignored, except while its popup is being handled.
  if (readOnlyGrid() && !fInReadOnlyPopup) return;
  Vexil::Odb::OdbObject* object = rowObject(row);
  // Row 1 counts as a task row even when its object is not a task; the current task then stays
  // what it was.
  if (auto* task = dynamic_cast<TaskTreeNode*>(object); task || row == 1) {
    if (task) fCurrentTask = task;
    fRowKind = 0;
  } else if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    fCurrentDocument = document;
    fCurrentTask = document->task();
    fRowKind = 1;
  } else {
    // An assignment or to-do row's commands work on its own task, also when
    // the row was reached without passing its task's row.
    if (TaskTreeNode* task = taskOfAssignment(object)) fCurrentTask = task;
    fRowKind = 2;
  }
  // Multi-selection wins over the kind of the row itself, so the group commands apply whatever row
  // the cursor is on.
  if (fGrid->fMultiSelect) fRowKind = 3;
  if (!fInReadOnlyPopup) updateMenus();
  // Called for its side effect on the grid's read-only flag. It has to come last because it judges
  // the task chosen above.
  canEditCell(fCurrentTask, column);
}

// When the rows themselves changed there is no line to follow, so the chart is only redrawn.
// Otherwise grid and chart are both set to the same data line.
void ProjectWindowController::syncTopLine(int line, bool rowsChanged) {
  if (rowsChanged) {
    if (fChart) fChart->refresh();
    return;
  }
  fGrid->setTopDataRow(line);
  if (fChart) fChart->setTopLine(line);
}

// Collects the task's state model into plain steps and lets progressStateActions decide; this
// method only applies the answer to the two menu items and the separator.
void ProjectWindowController::updateProgressActions() {
  if (!fParts.progStateUp || !fParts.progStateDown) return;
  std::vector<ProgressStep> steps;
  // Stays -1 when there is no task or the task has no state model; the list of steps is then empty
  // as well.
  int state = -1;
  if (fCurrentTask) {
    if (TaskStateModel* model = fCurrentTask->getStateModel()) {
      for (std::uint32_t i = 0; i < model->count(); ++i) {
        const TaskStateDescr* s = model->at(i);
        steps.push_back({s->changeBy(), s->selectByManager(), s->name().c_str()});
      }
      state = fCurrentTask->progressState();
    }
  }
  auto& isAdmin = projectWindowHost().isAdministrator;
  bool administrator = false;
  // The hook wins over the logged-in account; with neither, the user is treated as no
  // administrator.
  if (isAdmin) {
    administrator = isAdmin();
  } else if (Account* a = AppLogic::AppHost::current().currentAccount()) {
    administrator = a->isSystemAdministrator();
  }
  // The tree's root is a task node too, but it does not count as a task row for progress states.
  const bool taskRow = fCurrentTask && !dynamic_cast<TaskTreeRoot*>(fCurrentTask);
  const ProgressStateActions a =
      progressStateActions(steps, state, administrator, taskRow, fGrid && fGrid->fMultiSelect);
  fParts.progStateUp->setVisible(a.upVisible);
  fParts.progStateUp->setEnabled(a.upEnabled);
  fParts.progStateUp->setCaption(QString::fromStdString(a.upCaption));
  fParts.progStateDown->setVisible(a.downVisible);
  fParts.progStateDown->setEnabled(a.downEnabled);
  fParts.progStateDown->setCaption(QString::fromStdString(a.downCaption));
  if (fParts.taskSeparator) fParts.taskSeparator->setVisible(a.taskSeparator);
}

// Must be paired with endUpdate, which unlocks the grid and unfreezes the chart again.
void ProjectWindowController::beginUpdate() {
  fGrid->beginUpdate(true);
  if (fChart) fChart->freeze();
}

void ProjectWindowController::endUpdate() {
  // The rows are rebuilt while grid and chart are still locked, so neither draws from the old
  // rows.
  fProvider->rebuild();
  fGrid->endUpdate(0);
  if (fChart) {
    fChart->unfreeze();
    fChart->refresh();
  }
  // Focus inside a window the main window does not show as active would
  // make it the active one behind the user's back: after an update of every
  // view (an import opening its own window, say) the last view ended would
  // win, and the next command would act on its project.
  auto* child = dynamic_cast<Ui::MdiChild*>(fParts.window);
  // A window that is no MDI child, or has no frame, is never held back from taking the focus.
  const bool inactiveChild = child && child->frame() && !child->isActive();
  if (fGrid->hasWidget() && fGrid->widget()->isVisible() && !inactiveChild) fGrid->setFocus();
}

void ProjectWindowController::firstPaint() {
  if (!fFirstPaint) return;
  // Cleared before the work below, so a paint caused by zooming or focusing returns at the test
  // above instead of starting this again. setViewLayout and applyView also read the flag as
  // "already painted".
  fFirstPaint = false;
  fPainted = true;
  applyPendingScale();
  if (fParts.window && fParts.window->isVisible() && fGrid && treeVisible() && fGrid->dataRowCount() > 0) {
    fGrid->setRow(1);
    fGrid->setFocus();
  }
}

// ---- closing ----

bool ProjectWindowController::countCheckedOut(TaskTreeNode* task, int& tasks, int& documents) {
  // Adds to the caller's counters, so they must start at 0. The result speaks for the totals so
  // far, which is why the results of the recursive calls can be ignored.
  if (!task) return false;
  for (std::uint32_t i = 0; i < task->documentCount(); ++i) {
    InProjCheckoutable* d = task->document(i);
    if (d && d->isCheckedOut() && d->isCheckedOutByCurrentAccount()) ++documents;
  }
  if (task->isCheckedOut() && task->isCheckedOutByCurrentAccount()) ++tasks;
  for (int i = 0; i < task->subNodeCount(); ++i) countCheckedOut(task->subNode(i), tasks, documents);
  return tasks > 0 || documents > 0;
}

namespace {

// Uses the same test as countCheckedOut, so the number asked about equals the number checked in. A
// task's documents come before the task, and the task before its sub-tasks. The task must not be
// null; closeQuery ensures that by counting first.
void collectCheckedOut(TaskTreeNode* task, std::vector<Vexil::Sync::SyncObject*>& out) {
  for (std::uint32_t i = 0; i < task->documentCount(); ++i) {
    InProjCheckoutable* d = task->document(i);
    if (d && d->isCheckedOut() && d->isCheckedOutByCurrentAccount()) out.push_back(d);
  }
  if (task->isCheckedOut() && task->isCheckedOutByCurrentAccount()) out.push_back(task);
  for (int i = 0; i < task->subNodeCount(); ++i) collectCheckedOut(task->subNode(i), out);
}

}  // namespace

// Returns true when the window may close. Only a single-project window asks, as the other kinds
// are read-only views.
bool ProjectWindowController::closeQuery() {
  if (fKind != Kind::Project || !fProject) return true;
  // A project that is not on the server has nothing to check in to (its
  // tasks count as checked out by their creator): asking would only lead
  // to putting it on the server before the window may close.
  if (!fProject->isOnServer()) return true;
  auto& askOnClose = projectWindowHost().askOnClose;
  // A hook that answers false closes the window without a question, leaving the objects checked
  // out.
  if (askOnClose && !askOnClose()) return true;
  int tasks = 0, documents = 0;
  if (!countCheckedOut(fProject->taskTreeRoot(), tasks, documents)) return true;
  const std::string items =
      checkedOutSummary(tasks, documents, AppLogic::appMessage(136), AppLogic::appMessage(187));
  const std::string text = AppLogic::appMessage(203, {items, fProject->name().c_str()});
  using AppLogic::Answer;
  const Answer answer = AppLogic::AppHost::current().message(
      203, text, AppLogic::BoxKind::Confirmation, AppLogic::btYes | AppLogic::btNo | AppLogic::btCancel);
  if (answer == Answer::No) return true;
  // No has already let the window close with everything still checked out; Cancel, or any answer
  // other than Yes, keeps it open.
  if (answer != Answer::Yes) return false;
  return checkInBeforeClose();
}

bool ProjectWindowController::checkInBeforeClose() {
  std::vector<Vexil::Sync::SyncObject*> objects;
  collectCheckedOut(fProject->taskTreeRoot(), objects);
  auto& checkin = projectWindowHost().checkin;
  // One block: a refused question or a failure rolls every check-in back
  // and keeps the window open; the question comes again at the next close,
  // where No closes it.
  bool done = false;
  ClientProgram::guarded([&] {
    Vexil::Sync::runTransactBlock(projectFormTraceGroup(), [&] {
      for (Vexil::Sync::SyncObject* o : objects) {
        if (checkin) checkin(o);
        else AppLogic::SynchroLogic::instance().checkin(o, false, false);
      }
    });
    // Reached only when the whole block has finished. An exception on the way skips this line, so
    // the method cannot report success for a rolled-back check-in.
    done = true;
  });
  return done;
}

// ---- change log ----

namespace {

// Null for a missing project or a log of another type; both callers then treat the log as empty.
SyncRawLog* logOf(Project* project) { return project ? dynamic_cast<SyncRawLog*>(project->rawLog()) : nullptr; }

}  // namespace

// Sizes the log grid to its entries and scrolls so that the newest is in view.
void ProjectWindowController::showLatestLogEntry() {
  Ui::DrawGrid* grid = fParts.logGrid;
  if (!grid) return;
  SyncRawLog* log = logOf(fProject);
  const int entries = log ? static_cast<int>(log->count()) : 0;
  // The data rows the panel has room for, whatever the rows there are now.
  const int room = (grid->clientSize().height - grid->rowHeight(0)) / std::max(1, grid->defaultRowHeight());
  // At least one row is assumed even if the panel is too low. With a height of 100, a header of 20
  // and rows of 20, room is (100 - 20) / 20 = 4.
  const LogRows rows = latestLogRows(entries, std::max(1, room));
  grid->setRowCount(rows.rowCount);
  if (rows.selectedRow > 0) {
    grid->setRow(rows.selectedRow);
    grid->setTopRow(rows.topRow);
  }
}

void ProjectWindowController::drawLogCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect,
                                          const Ui::GridDrawState& state) {
  Ui::DrawGrid* grid = fParts.logGrid;
  if (!grid) return;
  SyncRawLog* log = logOf(fProject);
  const int n = log ? static_cast<int>(log->count()) : 0;
  // One header row plus one row per entry: 5 entries need 6 rows. An empty log still gets 2, the
  // header and one blank row.
  const int wanted = n == 0 ? 2 : n + 1;
  // The log can grow while the window is open, so the row count is corrected while drawing; a cell
  // that lies beyond the corrected count is then skipped.
  if (grid->rowCount() != wanted) grid->setRowCount(wanted);
  if (row >= grid->rowCount()) return;
  Ui::Rect r = rect;
  r.left += 2;
  auto draw = [&](const std::string& text) {
    // Centres the text vertically: in a row 20 high, a text 14 high starts 3 pixels below the top.
    const int y = r.top + (r.height() - canvas.textHeight(text)) / 2;
    canvas.textRect(r, r.left, y, text);
  };
  if (state.fixed && row == 0) {
    if (col < 4 && col < static_cast<int>(fLogColumnCaptions.size())) draw(fLogColumnCaptions[col]);
    return;
  }
  if (n <= 0 || row < 1) {
    // An empty log selects nothing: its one blank row stays blank.
    canvas.setBrushColor(Ui::Colors::clWindow);
    canvas.fillRect(rect);
    return;
  }
  // Row 1 shows entry 0 because of the header.
  const RawLogItem item = log->getItem(static_cast<std::uint32_t>(row - 1));
  switch (col) {
    case 0:
      // A kind without a text leaves the cell blank instead of reading past the list.
      if (item.kind >= 0 && item.kind < static_cast<int>(fLogKindTexts.size())) draw(fLogKindTexts[item.kind]);
      break;
    case 1: draw(Ui::formatDateTime("ddddd", item.time.toTDateTime())); break;
    case 2: draw(Ui::formatDateTime("hh:nn:ss", item.time.toTDateTime())); break;
    case 3: draw(item.text); break;
    default: break;
  }
}

// ---- saved layout ----

ProjectFormDisplayOptions* ProjectWindowController::saveDesktopState(ProfileDesktop& desktop,
                                                                     const FormBounds& bounds) {
  // The new records are created in the desktop's own storage and linked into it at the end, so
  // nothing is deleted here.
  Vexil::Odb::OdbStorage* store = Vexil::Odb::StorageMap::findStorage(&desktop);
  auto* record = new (store) ProjectFormDisplayOptions(bounds, fProject ? fProject->getId() : 0);
  auto* view = new (store) ProjectFormView(ProjectFormView::kLastClosedState);
  std::uint8_t panels = 0;
  if (chartVisible()) panels |= ProjectFormView::kGanttShown;
  if (treeVisible()) panels |= ProjectFormView::kTreeShown;
  view->setPanelFlags(panels);
  TreeGridDisplayOptions* layout = view->grid();
  // Run before fAllColumns is read, as applyColumns(true) is run in applyView after that list is
  // filled.
  fGrid->applyColumns(false);
  for (std::uint32_t i = 0; i < fGrid->fAllColumns.size(); ++i) {
    const TreeGridColumn& c = fGrid->fAllColumns[i];
    auto* column = new (store) TreeGridColDisplayOptions(static_cast<std::uint32_t>(c.fId),
                                                         static_cast<std::uint32_t>(c.fWidth),
                                                         c.fCaption.c_str(), c.fVisible);
    // Comes back as fParam in applyView, where setupColumns needs it to find the description
    // again.
    if (c.fId == pcCustomDetail) column->setCustomDetailId(static_cast<std::uint32_t>(c.fParam));
    layout->columns().append(column);
  }
  layout->setShownColumnCount(static_cast<std::uint32_t>(fGrid->fShownColumns.size()));
  view->setTreeWidth(static_cast<std::uint32_t>(treeWidth()));
  for (int r = 1; r < fGrid->rowCount(); ++r)
    if (fGrid->isExpanded(r)) layout->expandedRows().append(fGrid->getRowId(r - 1));
  // Bit 0x01 stands for documents and 0x02 for assignments, so both together give 3; applyView
  // tests the same bits.
  std::uint8_t filter = 0;
  if (fProvider->fShowDocuments) filter |= 0x01;
  if (fProvider->fShowAssignments) filter |= 0x02;
  layout->setFilterFlags(filter);
  view->setLogFlags(logVisible() ? ProjectFormView::kLogShown : 0);
  // A restored window never painted keeps the zoom and position it was given.
  const std::int32_t zoom = fHasPendingScale ? fPendingZoom : fChart ? fChart->zoomLevel() : -1;
  const int position = fHasPendingScale ? fPendingPosition : fChart ? fChart->horizontalPosition() : 0;
  // A zoom of -1 (no chart) is stored as 4294967295 and becomes -1 again through the signed cast
  // in applyView; applyPendingScale then leaves the position alone.
  view->setZoomLevel(static_cast<std::uint32_t>(zoom));
  view->setScrollPosition(static_cast<std::uint32_t>(position));
  record->views().append(view);
  // The restore mode serves as index into views(), and 0 is the one view appended just above.
  record->setRestoreMode(0);
  desktop.savedForms().append(record);
  return record;
}

void ProjectWindowController::applyDisplayOptions() {
  if (!fDisplayOptions) return;
  auto& profileOpen = projectWindowHost().profileOpen;
  if (profileOpen && !profileOpen()) return;
  const std::int32_t index = fDisplayOptions->restoreMode();
  // A negative index, or one past the saved views, leaves the window's layout unchanged.
  if (index < 0 || static_cast<std::uint32_t>(index) >= fDisplayOptions->views().size()) return;
  ProjectFormView* view = fDisplayOptions->views().at(static_cast<std::uint32_t>(index));
  if (view) applyView(*view);
}

// Applies a saved view in dependent steps: panels, columns, expanded rows, filter, log, then the
// scale, which may have to wait.
void ProjectWindowController::applyView(const ProjectFormView& view) {
  // 3
  setViewLayout(view.panelFlags() & ProjectFormView::kGanttShown, view.panelFlags() & ProjectFormView::kTreeShown,
                static_cast<int>(view.treeWidth()), true);
  TreeGridDisplayOptions* layout = view.grid();
  if (layout) {
    // 4
    if (layout->columns().size() > 0) {
      // The saved list replaces the columns entirely, order included. A layout saved without
      // columns keeps the present ones.
      fGrid->fAllColumns.clear();
      for (std::uint32_t i = 0; i < layout->columns().size(); ++i) {
        TreeGridColDisplayOptions* saved = layout->columns().at(i);
        TreeGridColumn c;
        c.fId = static_cast<int>(saved->columnId());
        c.fWidth = static_cast<int>(saved->width());
        c.fCaption = saved->caption().c_str();
        c.fVisible = saved->flags() & TreeGridColDisplayOptions::kShown;
        // Type and read-only flag are not saved; these are neutral values that setupColumns sets
        // again once the columns are applied.
        c.fType = 0;
        c.fReadOnly = false;
        c.fParam = saved->customDetailId();
        fGrid->fAllColumns.pushBack(c);
      }
      fGrid->applyColumns(true);
      setupColumns();
    }
    // 5
    fGrid->beginUpdate(true);
    try {
      // The ids are replaced inside an update pair, so the grid rebuilds its rows once with the
      // full set. The catch closes the pair before passing the error on.
      fGrid->fExpandedIds.clear();
      for (std::uint32_t i = 0; i < layout->expandedRows().size(); ++i)
        fGrid->fExpandedIds.insert(layout->expandedRows().at(i));
    } catch (...) {
      fGrid->endUpdate(0);
      throw;
    }
    fGrid->endUpdate(0);
    // 6
    setShowOptions(layout->filterFlags() & 0x01, layout->filterFlags() & 0x02);
  }
  // 7
  const bool log = view.logFlags() & ProjectFormView::kLogShown;
  if (fParts.logPanel) fParts.logPanel->setVisible(log);
  if (fParts.logSplitter) fParts.logSplitter->setVisible(log);
  // 8. The scale follows the chart's size and font: before the window is
  // shown the zoom and position wait for its first paint.
  fPendingZoom = static_cast<std::int32_t>(view.zoomLevel());
  fPendingPosition = static_cast<int>(view.scrollPosition());
  fHasPendingScale = true;
  // Until the window is visible and painted the values stay pending and firstPaint applies them.
  if (fParts.window && fParts.window->isVisible() && !fFirstPaint) applyPendingScale();
}

void ProjectWindowController::applyPendingScale() {
  if (!fHasPendingScale) return;
  // Cleared first, so one saved scale is applied once and saveDesktopState reads the chart's own
  // values from then on.
  fHasPendingScale = false;
  setChartZoomLevel(fChart, fPendingZoom);
  // The zoom is set before the position. A negative zoom means there was no chart when the view
  // was saved, so there is no position to return to.
  if (fChart && fPendingZoom >= 0) fChart->scrollToPosition(fPendingPosition);
}

// Gives the ids of all marked rows, or of the current row when none is marked. With a hidden tree
// or no data rows the list stays empty.
void ProjectWindowController::getSelectedObjects(std::vector<std::uint32_t>& ids) {
  ids.clear();
  if (!fGrid || !treeVisible() || fGrid->row() < 1 || fGrid->dataRowCount() < 1) return;
  for (int r = 1; r < fGrid->rowCount(); ++r)
    if (static_cast<std::size_t>(r - 1) < fGrid->fMarks.size() && fGrid->fMarks[r - 1] != TreeGrid::kNotMarked)
      ids.push_back(fGrid->getRowId(r - 1));
  if (ids.empty()) ids.push_back(fGrid->getRowId(fGrid->row() - 1));
}

// Returns 0 when there is no current data row or the tree is hidden; marks play no part here.
std::uint32_t ProjectWindowController::getCurrentObject() {
  if (!fGrid || !treeVisible() || fGrid->row() < 1 || fGrid->dataRowCount() < 1) return 0;
  return fGrid->getRowId(fGrid->row() - 1);
}

}  // namespace Views

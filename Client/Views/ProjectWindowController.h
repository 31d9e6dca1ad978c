// The project window's behaviour apart from its designed form: the window's
// state (project, current row, providers, grid, chart), the set-up every
// constructor shares, the view layouts, the row menus, the editing test, the
// column kinds, the progress-state actions, the close question, the change
// log panel and the saved layout. The form (ProjectForm.h) builds the
// controls and routes their events here; tests drive both offscreen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProjectWindowContext.h"
#include "ProjectWindowControllerRules.h"

class CalendarGraphDataProvider;
class ProfileDesktop;
class TreeGridOptionChanger;
struct TaskRowLooks;
class ProjectFormDisplayOptions;
class ProjectFormView;
class ProjectTreeDataProvider;
class QWidget;
struct FormBounds;
namespace Ui {
class Action;
class Canvas;
class DrawGrid;
class TMenuItem;
struct GridDrawState;
struct Rect;
}  // namespace Ui
namespace Vexil::Debug {
class DbgGroupRegister;
}
namespace Vexil::Odb {
class OdbObject;
}

namespace Views {

// The trace group of the project window's lines ("Client\Views\ProjectForm_").
Vexil::Debug::DbgGroupRegister& projectFormTraceGroup();

class ProjectWindowController;

// The form's controls the controller arranges; any may be null.
struct ProjectWindowParts {
  QWidget* window = nullptr;
  QWidget* treePanel = nullptr;
  QWidget* calendarPanel = nullptr;
  QWidget* splitter = nullptr;       // Splitter1
  QWidget* namesPanel = nullptr;     // calendarNamesPanel
  QWidget* namesSplitter = nullptr;  // calendarNamesSpliter
  QWidget* logPanel = nullptr;       // pnlLog
  QWidget* logSplitter = nullptr;    // splLog
  Ui::DrawGrid* logGrid = nullptr;   // logDrawGrid
  Ui::DrawGrid* namesGrid = nullptr; // calendarNamesSG
  Ui::TMenuItem* tasksMenu = nullptr;
  Ui::TMenuItem* documentsMenu = nullptr;
  Ui::TMenuItem* assignmentMenu = nullptr;
  Ui::TMenuItem* groupMenu = nullptr;
  Ui::TMenuItem* taskSeparator = nullptr;  // N14
  Ui::Action* progStateUp = nullptr;
  Ui::Action* progStateDown = nullptr;
};

// The Gantt provider of a window, made over its grid; the window owns it.
struct ChartProviderHandle {
  CalendarGraphDataProvider* provider = nullptr;
  std::function<void()> destroy;
  // Bar labels: the task's name, its assigned accounts' names.
  std::function<void(bool showNames, bool showUsers)> setLabelOptions;
  std::function<void(bool& showNames, bool& showUsers)> labelOptions;
};
using ChartProviderFactory = std::function<ChartProviderHandle(TreeGrid& grid, Project& project)>;
// Replaces the task calendar provider the windows make by default (tests).
void setChartProviderFactory(ChartProviderFactory factory);

// What the window asks of the main window; every entry may stay empty.
struct ProjectWindowHost {
  // The main window's view application (default or custom view); false
  // when it applied none, so the window takes the standard combined layout.
  std::function<bool(ProjectWindowController&)> applyView;
  // Ticks "Show &Documents" and "Show &Assignments".
  std::function<void(bool documents, bool assignments)> setShowMenuChecks;
  // "Show &Documents" and "Show &Assignments" as ticked now.
  std::function<void(bool& documents, bool& assignments)> showMenuChecks;
  // The profile option "Show Project Form On Close Dialog." (unset: asked).
  std::function<bool()> askOnClose;
  // A project window closed: the main window rebuilds its Reopen menu.
  std::function<void()> rebuildReopenMenu;
  // Whether the profile is open (a saved view is applied only then).
  std::function<bool()> profileOpen;
  // The logged-in account's rights.
  std::function<bool()> isAdministrator;
  // The access right of the logged-in account on an object (2: write).
  std::function<std::uint32_t(Vexil::Odb::OdbObject*)> accessOf;
  // The profile's grid fonts and colours (the task colour as the leaf and
  // parent colours: see applyTaskColour), its switches and row heights.
  std::function<void(TreeGrid&)> applyGridLooks;
  // The profile's row colours and fonts for the tree providers.
  std::function<TaskRowLooks()> rowLooks;
  // A double click on an assignment or to-do row: the account's to-do list.
  std::function<void(Vexil::Odb::OdbObject* row)> openTodoList;
  // The application object's option-change source the grids attach to.
  std::function<TreeGridOptionChanger*()> optionChanger;
  // A new task's access rights from its parent's.
  std::function<void(TaskTreeNode*)> addNodeRights;
  // Checks an object in for the logged-in account (not kept, not forced).
  std::function<void(Vexil::Sync::SyncObject*)> checkin;
  // Brings the newer server copies of a project that is on the server.
  std::function<void(Project*)> refreshProject;
};
ProjectWindowHost& projectWindowHost();
// The display options' single task colour fills both the grid's leaf and
// parent colours.
void applyTaskColour(TreeGrid& grid, std::uint32_t colour);

class ProjectWindowController : public ProjectWindowContext {
public:
  enum class Kind { Project, Subtree, ProjectList };

  // The project window (options may be null).
  ProjectWindowController(Project* project, ProjectFormDisplayOptions* options);
  // A read-only window over the subtree of one task.
  explicit ProjectWindowController(TaskTreeNode* task);
  // A read-only window over a list of projects.
  ProjectWindowController(const std::vector<Project*>& projects, ProjectFormDisplayOptions* options);
  // A copy over another window's provider (the printable copy); the
  // provider goes back to the other window's grid when the copy goes.
  explicit ProjectWindowController(ProjectWindowController& other);
  ~ProjectWindowController() override;
  ProjectWindowController(const ProjectWindowController&) = delete;
  ProjectWindowController& operator=(const ProjectWindowController&) = delete;

  // Makes the grid in the tree panel and runs the common set-up; the form
  // calls it once its controls exist.
  void setupWindow(const ProjectWindowParts& parts);

  // ---- ProjectWindowContext ----
  Project* project() const override { return fProject; }
  TaskTreeNode* currentTask() const override { return fCurrentTask; }
  void setCurrentTask(TaskTreeNode* task) override { fCurrentTask = task; }
  TaskDocument* currentDocument() const override { return fCurrentDocument; }
  void setCurrentDocument(TaskDocument* document) override { fCurrentDocument = document; }
  int rowKind() const override { return fRowKind; }
  TreeGrid& grid() override { return *fGrid; }
  CalendarGraph* chart() override { return fChart; }
  TreeGridDataProvider& provider() override;
  bool readOnlyGrid() const override;
  std::vector<TaskTreeNode*>& selection() override { return fSelection; }
  bool canEditCell(Vexil::Sync::SyncObject* object, int column) override;
  void focusGrid() override;
  void updateMenus() override;

  Kind kind() const { return fKind; }
  bool isProjectWindow() const { return fIsProjectWindow; }
  bool sharesProvider() const { return fOwnerGrid != nullptr; }
  ProjectTreeDataProvider& treeProvider() { return *fProvider; }
  TreeGrid* gridOrNull() { return fGrid.get(); }
  const ProjectWindowParts& parts() const { return fParts; }
  ProjectFormDisplayOptions* displayOptions() const { return fDisplayOptions; }
  bool firstPaintDone() const { return !fFirstPaint; }
  void setInReadOnlyPopup(bool on) { fInReadOnlyPopup = on; }

  // ---- layout ----
  void setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree);
  // The width the tree panel has, or had before it was hidden.
  int treeWidth() const;
  void setupColumns();
  void setupColumnFormats() { setupColumns(); }
  // The profile's looks: the provider's row colours and fonts first, then
  // the grid's fonts, colours, switches and row heights.
  void applyDisplayLooks();
  void setShowOptions(bool showDocuments, bool showAssignments);
  void showRowKinds(bool showDocuments, bool showAssignments) { setShowOptions(showDocuments, showAssignments); }
  void getShowOptions(bool& showDocuments, bool& showAssignments);
  void setBarLabels(bool showNames, bool showUsers);
  void getBarLabels(bool& showNames, bool& showUsers);
  // A view's chart bits: bit 2 task names, bit 1 users.
  void showChartRowKinds(bool taskBars, bool assignmentBars) { setBarLabels(taskBars, assignmentBars); }
  bool canWrite(Vexil::Sync::SyncObject* object) { return canEditCell(object, -1); }
  void setRowFilter(int filter);
  void expandInitialRows();
  static bool expandsInitially(const TaskTreeNode* task);
  // Stores the level and applies its scale; a level outside the table is
  // only stored (-1: the chart chooses at its first paint).
  static void setChartZoomLevel(CalendarGraph* chart, int level);

  // ---- events ----
  void gridSelectCell(int column, int row);
  void syncTopLine(int line, bool rowsChanged);
  void updateProgressActions();
  void beginUpdate();
  void endUpdate();
  // First paint: the filter, then row 1 current.
  void firstPaint();

  // ---- closing ----
  // The close question (message 203); true when the window may close.
  bool closeQuery();
  // Checks the account's tasks and documents of the project in, all or
  // none; false (the window stays) when that did not happen.
  bool checkInBeforeClose();
  static bool countCheckedOut(TaskTreeNode* task, int& tasks, int& documents);

  // ---- change log ----
  void showLatestLogEntry();
  void refreshLogGrid() { showLatestLogEntry(); }
  void drawLogCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, const Ui::GridDrawState& state);
  const std::vector<std::string>& logKindTexts() const { return fLogKindTexts; }

  // ---- saved layout ----
  ProjectFormDisplayOptions* saveDesktopState(ProfileDesktop& desktop, const FormBounds& bounds);
  void applyDisplayOptions();
  // The marked rows' ids in row order, else the current row's id.
  void getSelectedObjects(std::vector<std::uint32_t>& ids);
  std::uint32_t getCurrentObject();

  // Purges the project's custom-detail values whose descriptor is gone or
  // deleted, in a client transaction opened only when one must go.
  static bool purgeStaleCustomDetails(Project* project);

private:
  void createGrid();
  void createChart();
  void applyStandardView();
  void fillLogTexts();
  Vexil::Odb::OdbObject* rowObject(int row);
  void applyView(const ProjectFormView& view);
  void applyPendingScale();
  bool treeVisible() const;
  bool chartVisible() const;
  bool logVisible() const;

  Kind fKind;
  bool fIsProjectWindow = false;
  bool fCopiedEmpty = false;
  Project* fProject = nullptr;
  TaskTreeNode* fCurrentTask = nullptr;
  TaskDocument* fCurrentDocument = nullptr;
  int fRowKind = 0;
  bool fFirstPaint = true;
  bool fInReadOnlyPopup = false;
  bool fInitDone = false;
  bool fPainted = false;
  int fTreeWidth = 305;
  bool fShowNames = false, fShowUsers = false;
  // A saved view's chart zoom and position, applied at the first paint.
  bool fHasPendingScale = false;
  std::int32_t fPendingZoom = -1;
  int fPendingPosition = 0;
  ProjectFormDisplayOptions* fDisplayOptions = nullptr;
  std::vector<TaskTreeNode*> fSelection;
  std::vector<std::string> fLogKindTexts;
  std::vector<std::string> fLogColumnCaptions;
  // The active tree provider: owned, or borrowed from another window's grid.
  ProjectTreeDataProvider* fProvider = nullptr;
  std::unique_ptr<ProjectTreeDataProvider> fOwnedProvider;
  TreeGrid* fOwnerGrid = nullptr;
  std::unique_ptr<TreeGrid> fGrid;
  ChartProviderHandle fChartProvider;
  CalendarGraph* fChart = nullptr;
  std::unique_ptr<CalendarGraph> fChartOwner;
  ProjectWindowParts fParts;
};

}  // namespace Views

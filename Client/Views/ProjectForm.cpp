/*
 * Builds the project window's controls and ties them to a controller that does the real work.
 * Construction has two stages: the private constructor lays out tool bar, panels, actions and
 * menus, then a public one creates the controller and finishSetUp() hands it the controls and
 * hooks up the grid's events. Showing the window and its first paint complete the start, since
 * restored bounds and the filter are settled there. Most later calls pass straight to the
 * controller, while closing asks its questions first and releases the project's shared state
 * afterwards.
 */
#include "ProjectWindowControllerModel.h"
#include "ProjectForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>

#include "CalendarGraph.h"
#include "DocProcessWatch.h"
#include "LeaveOpenDocsDlg.h"
#include "AccessRights.h"
#include "ProjectFormCommandSet.h"
#include "ProjectFormSplitter.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectWindowController.h"
#include "ProjectWindowLayout.h"
#include "ProjectWindowOpen.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/DrawGrid.h"
#include "Ui/MdiFrame.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "DesktopLayouts.h"

namespace {

// Passing w to the layout's constructor installs the layout on w, which then owns it. Call this
// for a widget that has no layout yet, because Qt refuses a second one.
QBoxLayout* boxOf(QWidget* w, bool vertical) {
  auto* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

}  // namespace

// Leaves fController null, which is why project() tests for it. The public constructors delegate
// here, so the controls exist before a controller is made for them.
TProjectForm::TProjectForm() : Ui::MdiChild("ProjectForm", "TProjectForm") {
  setWindowTitle("ProjectForm");
  resize(711, 459);
  setMinimumSize(100, 200);
  buildForm();
}

TProjectForm::TProjectForm(Project* project, ProjectFormDisplayOptions* options) : TProjectForm() {
  fController = std::make_unique<Views::ProjectWindowController>(project, options);
  finishSetUp();
}

TProjectForm::TProjectForm(TaskTreeNode* task) : TProjectForm() {
  fController = std::make_unique<Views::ProjectWindowController>(task);
  finishSetUp();
}

TProjectForm::TProjectForm(const std::vector<Project*>& projects, ProjectFormDisplayOptions* options)
    : TProjectForm() {
  fController = std::make_unique<Views::ProjectWindowController>(projects, options);
  finishSetUp();
  fController->grid().beginUpdate(true);
  // The mode is written straight to the provider, so the grid update around it and the chart
  // refresh below are done by hand here.
  fController->treeProvider().fFilterMode = 0;
  fController->grid().endUpdate(0);
  if (CalendarGraph* chart = fController->chart()) chart->refresh();
}

TProjectForm::TProjectForm(TProjectForm& other) : TProjectForm() {
  fController = std::make_unique<Views::ProjectWindowController>(other.controller());
  finishSetUp();
}

TProjectForm::~TProjectForm() {
  // The commands, then the grid and chart, before their panels.
  fCommands.reset();
  fController.reset();
}

Project* TProjectForm::project() const { return fController ? fController->project() : nullptr; }

// The map's transparent comparison lets find() take the string_view without building a
// std::string. An unknown name gives null, so callers have to test the result.
Ui::Action* TProjectForm::action(std::string_view name) const {
  auto it = fActions.find(name);
  return it == fActions.end() ? nullptr : it->second;
}

void TProjectForm::buildForm() {
  buildToolbar();
  buildPanels();
  buildActions();
  buildMenus();
}

void TProjectForm::buildToolbar() {
  // The base form's row holds its own tool bar and a stretch: ours go around them.
  auto* bar = static_cast<QBoxLayout*>(ToolbarPanel->layout());
  ToolBar1 = new Ui::TToolBar(ToolbarPanel, "ToolBar1");
  // Without the tool-bar pictures the buttons show short texts; the hints stay whole.
  auto button = [&](Ui::TToolButton*& b, const char* name, const char* hint, const char* text,
                    void (TProjectForm::*click)()) {
    b = new Ui::TToolButton(ToolBar1, name);
    b->setToolTip(hint);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The member pointer is copied into the slot because the button lambda's arguments are gone
    // when a click arrives. A null one connects nothing, which mainButton relies on to add its own
    // handler.
    if (click) QObject::connect(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
  };
  // These run the main window's actions on the active project window.
  auto mainButton = [&](Ui::TToolButton*& b, const char* name, const char* hint, const char* text,
                        const char* mainAction) {
    button(b, name, hint, text, nullptr);
    // Just the name is kept, and the action is looked up at the click. The pointer stays valid
    // because the names passed below are string literals.
    QObject::connect(b, &QToolButton::clicked, this, [this, mainAction] { runMainAction(mainAction); });
  };
  mainButton(PPrintTBtn, "PPrintTBtn", "Print", "Print", "ProjectPrintAction");
  mainButton(PPrintPrevTBtn, "PPrintPrevTBtn", "Print Preview", "Preview", "ProjectPrintPreviewAction");
  mainButton(PPageSetupTBtn, "PPageSetupTBtn", "Page Setup", "Setup", "PageSetupAction");
  ToolBar1->addSeparator();
  mainButton(PropertisTBtn, "PropertisTBtn", "Project Properties...", "Properties", "ProjectInfo");
  mainButton(PWorkingTimeTBtn, "PWorkingTimeTBtn", "Project Working Time...", "Working Time",
             "ChangeWorkingTimeAction");
  button(MailstoneTBtn, "MailstoneTBtn", "Mailstones", "Mailstones", nullptr);
  // A QToolBar shows its widgets through actions, so hiding the button itself would not last; the
  // action that wraps it has to be hidden.
  for (QAction* a : ToolBar1->actions())
    if (ToolBar1->widgetForAction(a) == MailstoneTBtn) a->setVisible(false);
  ToolBar1->addSeparator();
  button(ZoomOutBtn, "ZoomOutBtn", "Zoom Out", "Zoom Out", &TProjectForm::ZoomOutBtnClick);
  button(ZoomInBtn, "ZoomInBtn", "Zoom In", "Zoom In", &TProjectForm::ZoomInBtnClick);
  // Position 0 puts this bar ahead of the base form's own, and Panel2 follows at 1. closePanel is
  // appended after the stretch instead, which pushes it to the far end of the row.
  bar->insertWidget(0, ToolBar1);

  Panel2 = new Ui::TPanel(ToolbarPanel, "Panel2");
  Panel2->setFixedWidth(151);
  auto* filter = boxOf(Panel2, false);
  auto* label = new Ui::TLabel(Panel2, "Label1");
  label->setText("&Filter:");
  Label1 = label;
  FilterCB = new Ui::TComboBox(Panel2, "FilterCB");
  FilterCB->setFixedWidth(112);
  // The item's index is the filter number FilterCBChange() passes on, so the order matters: "All"
  // is 0, "Milestone" 1 and "Documents " 2. Filling the box before the signal is connected keeps
  // the jump from index -1 to 0 from reaching the handler.
  FilterCB->addItems({"All", "Milestone", "Documents "});
  // The buddy makes the label's & work: its shortcut moves the focus to the combo box.
  label->setBuddy(FilterCB);
  filter->addWidget(label);
  filter->addWidget(FilterCB);
  QObject::connect(FilterCB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { FilterCBChange(); });
  bar->insertWidget(1, Panel2);

  closePanel = new Ui::TPanel(ToolbarPanel, "closePanel");
  closePanel->setFixedWidth(48);
  auto* closeBox = boxOf(closePanel, false);
  closeButton = new Ui::TButton(closePanel, "closeButton");
  closeButton->setFixedSize(41, 19);
  closeButton->setText("Close");
  QObject::connect(closeButton, &QPushButton::clicked, this, [this] {
    // Closing goes through the main window's action when that can run; otherwise, for example
    // without a frame, the form closes itself.
    if (!runMainAction("ProjectCloseAction")) close();
  });
  closeBox->addWidget(closeButton);
  bar->addWidget(closePanel);
}

void TProjectForm::buildPanels() {
  QWidget* client = clientArea();
  // The client area may already have a layout, which is then reused, as a second one could not be
  // installed.
  QBoxLayout* clientBox = client->layout() ? static_cast<QBoxLayout*>(client->layout()) : boxOf(client, true);
  MainPanel = new Ui::TPanel(client, "MainPanel");
  // Stays hidden until formShow() has settled the window state and any restored bounds.
  MainPanel->setVisible(false);
  clientBox->addWidget(MainPanel, 1);
  auto* main = boxOf(MainPanel, true);

  Panel1 = new Ui::TPanel(MainPanel, "Panel1");
  Panel1->setFrameShape(QFrame::Box);
  auto* row = boxOf(Panel1, false);
  TreePanel = new Ui::TPanel(Panel1, "TreePanel");
  TreePanel->setFixedWidth(305);
  boxOf(TreePanel, true);
  Splitter1 = new TSplitter(Panel1, "Splitter1", false, 2);
  Splitter1->setControl(TreePanel, true, 20);
  CalendarPanel = new Ui::TPanel(Panel1, "CalendarPanel");
  auto* calendar = boxOf(CalendarPanel, false);
  calendarNamesPanel = new Ui::TPanel(CalendarPanel, "calendarNamesPanel");
  calendarNamesPanel->setFixedWidth(153);
  auto* names = boxOf(calendarNamesPanel, true);
  calendarNamesSG = std::make_unique<Ui::DrawGrid>(calendarNamesPanel);
  Ui::registerComponent(calendarNamesSG->widget(), "calendarNamesSG", "TDrawGrid", this);
  calendarNamesSG->setColCount(1);
  calendarNamesSG->setFixedCols(0);
  calendarNamesSG->setColWidth(0, 132);
  calendarNamesSG->setDefaultRowHeight(18);
  calendarNamesSG->setScrollBars(Ui::ScrollBars::None);
  calendarNamesSG->setEnabled(false);
  names->addWidget(calendarNamesSG->widget());
  calendarNamesSpliter = new TSplitter(CalendarPanel, "calendarNamesSpliter", false, 2);
  calendarNamesSpliter->setControl(calendarNamesPanel, true, 20);
  calendarNamesSpliter->OnMoved = [this] { calendarNamesSpliterMoved(); };
  calendar->addWidget(calendarNamesPanel);
  calendar->addWidget(calendarNamesSpliter);
  // The names panel and its splitter start hidden together, so the chart has the whole of
  // CalendarPanel until both are shown.
  calendarNamesPanel->setVisible(false);
  calendarNamesSpliter->setVisible(false);
  row->addWidget(TreePanel);
  row->addWidget(Splitter1);
  // CalendarPanel alone has a stretch factor, so it takes the width left over by the fixed-width
  // TreePanel when the window is resized.
  row->addWidget(CalendarPanel, 1);

  splLog = new TSplitter(MainPanel, "splLog", true, 3);
  pnlLog = new Ui::TPanel(MainPanel, "pnlLog");
  pnlLog->setFixedHeight(72);
  splLog->setControl(pnlLog, false, 50);
  auto* logRow = boxOf(pnlLog, false);
  logDrawGrid = std::make_unique<Ui::DrawGrid>(pnlLog);
  Ui::registerComponent(logDrawGrid->widget(), "logDrawGrid", "TDrawGrid", this);
  logDrawGrid->setColCount(4);
  logDrawGrid->setFixedCols(0);
  logDrawGrid->setRowCount(2);
  logDrawGrid->setFixedRows(1);
  logDrawGrid->setDefaultRowHeight(17);
  const int widths[] = {114, 94, 90, 351};
  for (int c = 0; c < 4; ++c) logDrawGrid->setColWidth(c, widths[c]);
  logDrawGrid->setGridLineWidth(0);
  logDrawGrid->setOptions(Ui::goRowSelect | Ui::goRowSizing | Ui::goColSizing | Ui::goThumbTracking);
  logRow->addWidget(logDrawGrid->widget(), 1);
  Panel8 = new Ui::TPanel(pnlLog, "Panel8");
  Panel8->setFixedWidth(14);
  auto* closeBox = boxOf(Panel8, true);
  auto* logClose = new Ui::TButton(Panel8, "pnlLogClose");
  logClose->setFixedSize(10, 10);
  logClose->setText("x");
  logClose->setToolTip("Close");
  QObject::connect(logClose, &QPushButton::clicked, this, [this] { pnlLogCloseClick(); });
  pnlLogClose = logClose;
  closeBox->addWidget(logClose);
  closeBox->addStretch(1);
  logRow->addWidget(Panel8);

  // The splitter has to lie between the two panels in the layout. Panel1's stretch gives it
  // whatever height the fixed 72 pixels of the log leave, and all of it when the log is hidden.
  main->addWidget(Panel1, 1);
  main->addWidget(splLog);
  main->addWidget(pnlLog);
}

// Second stage of construction, to be run once the controller exists. The order counts: the parts
// are collected from finished controls, the controller sets the window up with them, and after
// that the commands are built on the controller and the grid gets its handlers.
void TProjectForm::finishSetUp() {
  Views::ProjectWindowParts parts;
  parts.window = this;
  parts.treePanel = TreePanel;
  parts.calendarPanel = CalendarPanel;
  parts.splitter = Splitter1;
  parts.namesPanel = calendarNamesPanel;
  parts.namesSplitter = calendarNamesSpliter;
  parts.logPanel = pnlLog;
  parts.logSplitter = splLog;
  // The controller gets plain pointers to the two draw grids; the form keeps ownership.
  parts.logGrid = logDrawGrid.get();
  parts.namesGrid = calendarNamesSG.get();
  parts.tasksMenu = TasksMMI;
  parts.documentsMenu = DocumentsMMI;
  parts.assignmentMenu = AssignmentMMI;
  parts.groupMenu = GroupMMI;
  parts.taskSeparator = N14;
  // Either pointer is null if buildActions() registered no action of that name.
  parts.progStateUp = action("ProgStateUpAction");
  parts.progStateDown = action("ProgStateDownAction");
  logDrawGrid->OnDrawCell = [this](Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect,
                                   Ui::GridDrawState state) {
    fController->drawLogCell(canvas, col, row, rect, state);
  };
  fController->setupWindow(parts);
  fCommands = std::make_unique<Views::ProjectFormCommandSet>(*fController, Views::projectWindowDialogs());
  registerControls();
  TreeGrid& grid = fController->grid();
  grid.OnRowPopup = [this](int x, int y) { showRowPopup(x, y); };
  grid.OnEmptyPopup = [this](int x, int y) { limitedGridPopup(x, y); };
  grid.OnAppendRow = [this] {
    // Appending is refused here for a read-only grid, before any command is started.
    if (!fController->readOnlyGrid()) runCommand("appendTopLevelTask");
  };
  grid.OnDblClick = [this] { runCommand("gridDblClick"); };
  grid.OnHeaderPopup = [this](int x, int y, int column) { headerPopup(x, y, column); };
  updateCaption();
}

void TProjectForm::registerControls() {
  Ui::registerComponent(fController->grid().widget(), "Grid", "TTreeGrid", this);
  // A window may have no chart, so it is tested here as in the zoom handlers.
  if (CalendarGraph* chart = fController->chart())
    Ui::registerComponent(chart->widget(), "Chart", "TCalendarGraph", this);
}

// ---- operations ----

void TProjectForm::setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree) {
  fController->setViewLayout(showChart, showTree, treeWidth, focusTree);
}

void TProjectForm::updateCaption() {
  // The name's bytes are read as UTF-8. Without a project the title is left as it is, but the
  // state menus below are rebuilt either way.
  if (Project* p = project()) setWindowTitle(QString::fromUtf8(p->name().c_str()));
  buildProgressStateMenus();
  createProjDocStateMI();
}

void TProjectForm::setRowFilter(int filter) { fController->setRowFilter(filter); }

void TProjectForm::showLatestLogEntry() { fController->showLatestLogEntry(); }

// ---- hooks ----

bool TProjectForm::canClose() {
  DocProcessWatch* watch = DocProcessWatch::instance();
  // Without a process watch or an installed dialog there is nobody to ask, so closing is allowed.
  if (!watch || !LeaveOpenDocsDlg) return true;
  return askCloseWithOpenDocuments(*watch, project(), *LeaveOpenDocsDlg);
}

void TProjectForm::onClose() {
  // Finishing the documents and rebuilding the Reopen list depend on isProjectWindow(), while the
  // access rights below are dropped for any window that has a project.
  if (fController->isProjectWindow()) {
    // Documents whose program handed them on are stored and let go with
    // their project's window (Leave Open keeps only running programs).
    if (DocProcessWatch* watch = DocProcessWatch::instance(); watch && project()) watch->finishProject(project());
    // The Reopen list leaves this window out: it is going.
    Views::ClosingProjectWindow closing(this);
    if (auto& reopen = Views::projectWindowHost().rebuildReopenMenu) reopen();
  }
  if (Project* p = project()) AppLogic::AccessRights::instance().dropProject(p);
}

void TProjectForm::refresh() { runCommand("refresh"); }

void TProjectForm::getSelectedObjects(std::vector<std::uint32_t>& ids) { fController->getSelectedObjects(ids); }

std::uint32_t TProjectForm::getCurrentObject() { return fController->getCurrentObject(); }

void TProjectForm::focusView() { fController->focusGrid(); }

void TProjectForm::beginUpdate() { fController->beginUpdate(); }

void TProjectForm::endUpdate() { fController->endUpdate(); }

ProjectFormDisplayOptions* TProjectForm::saveDesktopState(ProfileDesktop& desktop) {
  const Ui::Rect r = bounds();
  FormBounds b;
  // Document windows share the frame's maximised mode: one behind a
  // maximised window is shown restored only until it comes forward, so it
  // is kept as maximised.
  Ui::WindowState state = windowState();
  const Ui::MdiChild* active = frame() ? frame()->activeMdiChild() : nullptr;
  if (state == Ui::WindowState::Normal && active && active != this &&
      active->windowState() == Ui::WindowState::Maximized)
    state = Ui::WindowState::Maximized;
  // formShow() turns these codes back into window states, reading anything but 1 and 2 as normal,
  // so the two places must agree.
  switch (state) {
    case Ui::WindowState::Normal: b.windowState = 0; break;
    case Ui::WindowState::Minimized: b.windowState = 1; break;
    case Ui::WindowState::Maximized: b.windowState = 2; break;
  }
  b.top = r.top;
  b.left = r.left;
  b.height = r.height();
  b.width = r.width();
  return fController->saveDesktopState(desktop, b);
}

// ---- events ----

void TProjectForm::formShow() {
  Ui::MdiChild::formShow();
  fBoundsRestored = 0;
  ProjectFormDisplayOptions* options = fController->displayOptions();
  // Saved bounds apply just during a desktop restore with options at hand. In other cases a window
  // that is alone in its frame opens maximised, and further ones keep their size.
  if (Views::restoringDesktop() && options) {
    const FormBounds saved = options->bounds();
    const Ui::WindowState state = saved.windowState == 1   ? Ui::WindowState::Minimized
                                  : saved.windowState == 2 ? Ui::WindowState::Maximized
                                                           : Ui::WindowState::Normal;
    setWindowState(state);
    if (state == Ui::WindowState::Normal) {
      // Records the pixel taken off here so that the first paint can add it back: a saved 800 by
      // 600 is applied as 799 by 599 and then grows to 800 by 600. The window thus gets a real
      // size change at its first paint.
      fBoundsRestored = 1;
      const FormBounds shrunk = options->boundsShrunk(1);
      setBounds(Ui::Rect{shrunk.left, shrunk.top, shrunk.left + shrunk.width, shrunk.top + shrunk.height});
    }
  } else if (frame() && frame()->mdiChildCount() <= 1) {
    setWindowState(Ui::WindowState::Maximized);
  }
  MainPanel->setVisible(true);
}

void TProjectForm::paintEvent(QPaintEvent* event) {
  // Runs until the controller reports its first paint as done, and before the base class paints.
  if (!fController->firstPaintDone()) {
    // Signals are blocked so that resetting the box to "All" does not run the filter handler.
    FilterCB->blockSignals(true);
    FilterCB->setCurrentIndex(0);
    FilterCB->blockSignals(false);
    createProjDocStateMI();
    if (fBoundsRestored) {
      Ui::Rect r = bounds();
      r.right += fBoundsRestored;
      r.bottom += fBoundsRestored;
      // Cleared before setBounds(), so a paint set off by the resize cannot enlarge the window a
      // second time.
      fBoundsRestored = 0;
      setBounds(r);
    }
    // Comes after the bounds are corrected, so the controller starts from the window's final size.
    fController->firstPaint();
  }
  Ui::MdiChild::paintEvent(event);
}

bool TProjectForm::formCloseQuery() {
  // The first refusal ends the query, so the question about open documents is not put when the
  // controller has already said no.
  if (!fController->closeQuery()) return false;
  if (!canClose()) return false;
  return Ui::MdiChild::formCloseQuery();
}

void TProjectForm::formClose(Ui::CloseAction& action) {
  Ui::MdiChild::formClose(action);
  onClose();
  // Set after the base class has run, so that Free replaces whatever it chose. onClose() comes
  // earlier because it still needs the controller.
  action = Ui::CloseAction::Free;
}

void TProjectForm::formActivate() {
  bool documents = false, assignments = false;
  fController->getShowOptions(documents, assignments);
  // Brings the main window's menu checks into line with this window's row kinds each time it is
  // activated; the hook may be unset.
  if (auto& checks = Views::projectWindowHost().setShowMenuChecks) checks(documents, assignments);
  Ui::MdiChild::formActivate();
}

void TProjectForm::FilterCBChange() {
  // Changes before the first paint are ignored, as the controller has not finished starting up.
  if (fController->firstPaintDone()) setRowFilter(FilterCB->currentIndex());
}

void TProjectForm::pnlLogCloseClick() {
  // The splitter goes with the panel, or its bar would remain with nothing below it to resize.
  splLog->setVisible(false);
  pnlLog->setVisible(false);
}

void TProjectForm::ZoomOutBtnClick() {
  if (CalendarGraph* chart = fController->chart()) chart->zoomOut();
}

void TProjectForm::ZoomInBtnClick() {
  if (CalendarGraph* chart = fController->chart()) chart->zoomIn();
}

void TProjectForm::calendarNamesSpliterMoved() { calendarNamesSG->invalidate(); }

bool TProjectForm::runMainAction(const char* name) {
  // The cast gives null for a missing component as well as for one that is not an action, so false
  // covers both, along with a missing frame and an action whose execute() returned false.
  auto* a = frame() ? dynamic_cast<Ui::Action*>(Ui::findComponent(frame(), name)) : nullptr;
  return a && a->execute();
}

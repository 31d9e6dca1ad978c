/*
 * Presents a project window to the main window as one of its children, answering questions about
 * its project, current object and log panel. Layout requests go through a nested adapter that is
 * created together with this object and reaches the grid through the window's controller. Both
 * hold only a reference to the form, so the form must outlive them.
 */
#include "ProjectWindowMainChild.h"

#include "CustomDetails.h"
#include "ProjectForm.h"
#include "ProjectLayouts.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/PanelControls.h"
#include "Ui/ToolBar.h"
#include "ProjectFormSplitter.h"
#include "_OdbStorage.h"

namespace Views {

namespace {
const QWidget* gClosing = nullptr;
}

// The layout side over the window's controller and its tree grid.
class ProjectWindowMainChild::Layout final : public AppLogic::ProjectLayoutWindow {
public:
  explicit Layout(TProjectForm& window) : fWindow(window) {}

  void setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree) override {
    fWindow.setViewLayout(showChart, showTree, treeWidth, focusTree);
  }
  void showAllColumns() override {
    if (TreeGrid* g = grid()) g->showAllColumns();
  }
  void setColumnShown(int columnId, bool shown) override {
    if (TreeGrid* g = grid()) g->setColumnVisible(columnId, shown);
  }
  void refreshColumns() override {
    TreeGrid* g = grid();
    if (!g) return;
    g->applyColumnWidths();
    g->invalidate();
  }
  void setZoomButtonsVisible(bool visible) override {
    if (fWindow.ZoomOutBtn) fWindow.ZoomOutBtn->setVisible(visible);
    if (fWindow.ZoomInBtn) fWindow.ZoomInBtn->setVisible(visible);
  }
  void showRowKinds(bool documents, bool assignments) override {
    if (grid()) fWindow.controller().showRowKinds(documents, assignments);
  }
  void showChartRowKinds(bool taskBars, bool assignmentBars) override {
    fWindow.controller().showChartRowKinds(taskBars, assignmentBars);
  }
  // The columns are rebuilt from an empty list in saved order. A saved object id is looked up in
  // the provider's storage, and the cast yields null when the object is not a descriptor. fParam
  // then holds the descriptor's address as a plain number, which does not keep the descriptor
  // alive. With no id or no storage, fParam keeps its default.
  void replaceColumns(const std::vector<AppLogic::LayoutColumn>& columns) override {
    TreeGrid* g = grid();
    if (!g) return;
    // treeProvider dereferences the controller's provider, so one must be set by the time columns
    // are replaced.
    Vexil::Odb::OdbStorage* store = fWindow.controller().treeProvider().storage();
    g->fAllColumns.clear();
    for (const AppLogic::LayoutColumn& saved : columns) {
      TreeGridColumn c;
      c.fId = saved.columnId;
      c.fWidth = saved.width;
      c.fCaption = saved.caption.c_str();
      c.fVisible = saved.shown != 0;
      c.fType = 0;
      c.fReadOnly = false;
      // A custom-detail column refers to its descriptor, when it still exists.
      if (saved.objectId && store)
        c.fParam = reinterpret_cast<std::uintptr_t>(
            dynamic_cast<AccountExtraParamDescr*>(store->findObject(saved.objectId)));
      g->fAllColumns.pushBack(c);
    }
    g->applyColumns(true);
  }
  void setupColumnFormats() override {
    if (grid()) fWindow.controller().setupColumnFormats();
  }

private:
  TreeGrid* grid() { return fWindow.controller().gridOrNull(); }
  TProjectForm& fWindow;
};

ProjectWindowMainChild::ProjectWindowMainChild(TProjectForm& window)
    : fWindow(window), fLayout(std::make_unique<Layout>(window)) {}

// Defined here because the unique_ptr can delete Layout only where that class is complete.
ProjectWindowMainChild::~ProjectWindowMainChild() = default;

AppLogic::ChildKind ProjectWindowMainChild::childKind() const { return AppLogic::ChildKind::ProjectWindow; }

Project* ProjectWindowMainChild::childProject() const { return fWindow.project(); }

// isHidden reads the panel's own flag, so a panel switched on inside a window that is itself
// hidden still counts as visible.
bool ProjectWindowMainChild::logPanelVisible() const { return fWindow.pnlLog && !fWindow.pnlLog->isHidden(); }

// The splitter follows the panel. The newest entry is selected only when showing, after both
// controls have been switched on.
void ProjectWindowMainChild::setLogPanelVisible(bool visible) {
  if (!fWindow.pnlLog) return;
  fWindow.pnlLog->setVisible(visible);
  if (fWindow.splLog) fWindow.splLog->setVisible(visible);
  if (visible) fWindow.showLatestLogEntry();
}

std::uint32_t ProjectWindowMainChild::currentObjectId() const { return fWindow.getCurrentObject(); }

AppLogic::ProjectLayoutWindow* ProjectWindowMainChild::layoutWindow() {
  // Only a whole project's window takes the main window's layouts.
  return fWindow.controller().isProjectWindow() ? fLayout.get() : nullptr;
}

// Runs the form's own action, found by its name, and does nothing when no such action is found.
void ProjectWindowMainChild::refreshFromServer() {
  if (Ui::Action* refresh = fWindow.action("GetlatestversionA")) refresh->execute();
}

// Goes straight to fLayout instead of layoutWindow, so subtree and project-list windows are served
// too.
void ProjectWindowMainChild::showRowKinds(bool documents, bool assignments) {
  fLayout->showRowKinds(documents, assignments);
}

const QWidget* ProjectWindowMainChild::closingWindow() { return gClosing; }

// The previous window is saved before being replaced, so the destructor can restore it when
// closings nest.
ClosingProjectWindow::ClosingProjectWindow(const QWidget* window) : fPrevious(gClosing) { gClosing = window; }

ClosingProjectWindow::~ClosingProjectWindow() { gClosing = fPrevious; }

}  // namespace Views

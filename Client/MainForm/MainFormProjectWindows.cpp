// The main window's side of the project windows: the hooks a project window
// asks of the main window (views on opening, the Show Documents and Show
// Assignments ticks, the close question's option, the Reopen list, grid
// looks) and the project commands' windows (New, Import, Open and Reopen
// show one and keep the recent-project list), found and brought up in the
// MDI area, with the views' update brackets around an export or import.
#include "MainFormProjectWindows.h"

#include "CalendarGraph.h"
#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbRoot.h"
#include "DisplayOptions.h"
#include "FormTranslation.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "LevelColours.h"
#include "MainFormOptions.h"
#include "MainFormProjectCommands.h"
#include "MainFormRemoveRefresh.h"
#include "MainWindowMenus.h"
#include "MainWindowRulesChild.h"
#include "MdiApp.h"
#include "ProfileOptions.h"
#include "ProjectForm.h"
#include "ChangeWorkingTimeForm.h"
#include "ProjectInfoForm.h"
#include "ProjectInfoViewCapture.h"
#include "ProjectLayouts.h"
#include "ProjectModel.h"
#include "ProjectViews.h"
#include "ProjectWindowController.h"
#include "ProjectWindowLayout.h"
#include "ProjectWindowOpen.h"
#include "ProjectTreeDataProviderLooks.h"
#include "SelectProjectFrom.h"
#include "SynchroLogic.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "Ui/WaitCursor.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

#include <QPointer>
#include <memory>
#include <vector>

VEXIL_TRACE_GROUP()

using AppLogic::MainWindowChild;

namespace {

// A window the main window opens takes the user's language file, keeps the
// project's name as its caption and becomes the active child at once, also
// while the main window itself is not the active window yet (just after
// log-in), so the rules see it on the next update.
TProjectForm* openActive(Project* project) {
  TProjectForm* window = Views::openProjectWindow(project);
  Texts::translateForm(window);
  window->updateCaption();
  window->activate();
  return window;
}

ClientDatabaseRoot* profileRoot() {
  MdiApp* app = MdiApp::instance();
  return app && app->isLoggedIn() ? app->clientRoot() : nullptr;
}

// The whole-project windows of the main window, in window order.
std::vector<TProjectForm*> projectWindows(const TMainForm& form) {
  std::vector<TProjectForm*> out;
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* w = dynamic_cast<TProjectForm*>(form.mdiChild(i)); w && w->controller().isProjectWindow())
      out.push_back(w);
  return out;
}

// A programme window's child project is none: it acts on no single project.
Project* activeProject(const TMainForm& form) {
  auto* child = dynamic_cast<MainWindowChild*>(form.activeMdiChild());
  return child ? child->childProject() : nullptr;
}

template <class Step>
void forEachView(TMainForm& form, Step step) {
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* view = dynamic_cast<MainWindowChild*>(form.mdiChild(i))) step(*view);
}

// The project custom view whose menu item is ticked; null for "<None>" or none.
ProjectView* checkedCustomView(TMainForm& form) {
  Ui::TMenuItem* views = form.menuItem("miCustomViews");
  ClientDatabaseRoot* root = profileRoot();
  CustomViewList* list = root && root->common() ? root->common()->customViews() : nullptr;
  if (!views || !list) return nullptr;
  for (int i = 0; i < views->count(); ++i) {
    Ui::TMenuItem* item = views->item(i);
    if (!item->checked()) continue;
    const auto index = AppLogic::customViewIndexOf(item->tag(), list->size());
    return index ? list->at(static_cast<std::uint32_t>(*index)) : nullptr;
  }
  return nullptr;
}

// A new window's view: the project's default view, else the ticked custom
// view, else the combined layout.
bool applyViewOnOpen(TMainForm& form, Views::ProjectWindowController& controller) {
  auto* window = dynamic_cast<TProjectForm*>(controller.parts().window);
  AppLogic::ProjectLayoutWindow* layout = window ? window->layoutWindow() : nullptr;
  if (!layout || !profileRoot()) return false;
  const std::unique_ptr<AppLogic::LayoutMenuMarks> marks = mainWindowLayoutMarks(form);
  Project* project = controller.project();
  ProjectView* view = project && project->options() ? project->options()->defaultView() : nullptr;
  if (view) {
    for (const char* name : {"ProjectDefaultViewAction", "ViewCombined", "ViewCalendar", "ViewTree"})
      if (Ui::Action* a = form.action(name)) a->setChecked(std::string_view(name) == "ProjectDefaultViewAction");
  } else {
    view = checkedCustomView(form);
  }
  if (!view) {
    AppLogic::showCombinedView(*layout, *marks, false);
    return true;
  }
  const AppLogic::StoredProjectView stored = AppLogic::storedViewOf(*view);
  AppLogic::ViewApplied applied = AppLogic::ViewApplied::Nothing;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { applied = AppLogic::applyProjectView(&stored, layout, *marks); });
  // A to-do view stored as a project's view leaves the standard layout.
  if (applied == AppLogic::ViewApplied::NotProjectView) AppLogic::showCombinedView(*layout, *marks, false);
  return true;
}

Ui::Font fontOf(const DisplayFont& stored) {
  const FontDescription d = stored.font();
  Ui::Font f;
  if (!d.name.empty()) f.name = d.name;
  if (d.height != 0) f.height = d.height;
  f.style = d.style;
  f.color = stored.colour;
  return f;
}

void applyGridLooks(TreeGrid& grid) {
  ClientDatabaseRoot* root = profileRoot();
  DisplayOptions* display = root ? root->displayOptions() : nullptr;
  if (!display) return;
  grid.fParentFont = fontOf(display->groupFont());
  grid.fLeafFont = fontOf(display->taskFont());
  grid.fHeaderFont = fontOf(display->headerFont());
  Views::applyTaskColour(grid, display->taskColour());
  grid.showImages(display->showIcons());
  // "Use Header Color." is both the strip's frame and its colour switch.
  grid.setRowIndicator(display->showLineNumbers(), display->useHeaderColour(), display->useHeaderColour());
  grid.updateRowHeights();
}

template <std::size_t N>
void copyColours(std::array<Ui::Color, N>& to, const Vexil::Odb::OdbVector<std::uint32_t>& from,
                 const std::uint32_t* fallback) {
  for (std::size_t i = 0; i < N; ++i) to[i] = i < from.size() ? from[std::uint32_t(i)] : fallback[i];
}

// The tree providers' row colours and fonts from the profile.
TaskRowLooks rowLooks() {
  TaskRowLooks looks;
  ClientDatabaseRoot* root = profileRoot();
  const DisplayOptions* display = root ? root->displayOptions() : nullptr;
  if (!display) return looks;
  const std::vector<std::uint32_t> levels = LevelColours::levels(display);
  looks.levelColours.assign(levels.begin(), levels.end());
  static constexpr std::uint32_t kBlack[DisplayOptions::kStateCount] = {};
  copyColours(looks.taskStateColours, display->taskStateColours(), kBlack);
  copyColours(looks.ganttStateColours, display->ganttStateColours(), DisplayOptions::kGanttStateDefaults);
  const ProfileOptions* profile = root->profileOptions();
  looks.progressColouring = profile && (profile->viewFlags() & ProfileOptions::kTaskColourFromState);
  looks.parentFont = fontOf(display->groupFont());
  looks.leafFont = fontOf(display->taskFont());
  return looks;
}

bool askOnClose() {
  ClientDatabaseRoot* root = profileRoot();
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  return !options || (options->viewFlags() & ProfileOptions::kShowProjectCloseDialog);
}

void setShowChecks(TMainForm& form, bool documents, bool assignments) {
  if (Ui::TMenuItem* item = form.menuItem("ShowDocuments")) item->setChecked(documents);
  if (Ui::TMenuItem* item = form.menuItem("ShowAssignments")) item->setChecked(assignments);
}

void installWindowHost(TMainForm& form) {
  Views::ProjectWindowHost& host = Views::projectWindowHost();
  host.applyView = [&form](Views::ProjectWindowController& c) { return applyViewOnOpen(form, c); };
  host.setShowMenuChecks = [&form](bool documents, bool assignments) { setShowChecks(form, documents, assignments); };
  host.showMenuChecks = [&form](bool& documents, bool& assignments) {
    Ui::TMenuItem* d = form.menuItem("ShowDocuments");
    Ui::TMenuItem* a = form.menuItem("ShowAssignments");
    documents = d && d->checked();
    assignments = a && a->checked();
  };
  host.askOnClose = &askOnClose;
  host.rebuildReopenMenu = [&form] { form.rebuildReopenMenu(Views::closingProjectWindow()); };
  host.profileOpen = [] { return profileRoot() != nullptr; };
  host.isAdministrator = [] {
    MdiApp* app = MdiApp::instance();
    Account* me = app && app->isLoggedIn() ? app->currentAccount() : nullptr;
    return me && me->isSystemAdministrator();
  };
  host.refreshProject = [](Project* project) {
    auto& synchro = AppLogic::SynchroLogic::instance();
    if (!synchro.isOffline()) synchro.refreshProjectFromServer(project);
  };
  host.applyGridLooks = &applyGridLooks;
  host.rowLooks = &rowLooks;
  host.optionChanger = [] { return &displayOptionChanger(); };
  // An assignment or to-do row: the to-do list of its account.
  host.openTodoList = [](Vexil::Odb::OdbObject* row) {
    Vexil::Sync::SyncObject* account = nullptr;
    if (auto* a = dynamic_cast<TaskAssignment*>(row)) account = a->account();
    else if (auto* t = dynamic_cast<TodoElem*>(row)) account = t->account();
    if (auto* owner = dynamic_cast<Account*>(account)) showTodoListOf(owner);
  };
}

// The project commands' windows: a shown window is also a recent project.
void installCommandWindows(TMainForm& form) {
  ProjectWindowHooks& hooks = projectWindowHooks();
  hooks.activeProject = [&form] { return activeProject(form); };
  hooks.showProjectForm = [&form](Project* project, bool informationStep) {
    VTRACE(1, "showProjectForm()");
    AppLogic::addRecentProject(project->getId());
    TProjectForm* window = openActive(project);
    // The information step: a new project keeps its window whatever the
    // dialog's answer; an import whose dialog is cancelled closes it.
    const bool confirmed = !ProjectInfoForm || ProjectInfoForm->executeNew(project) == Ui::ModalResult::Ok;
    if (!confirmed && informationStep) {
      window->close();
      form.rebuildReopenMenu();
      return false;
    }
    window->updateCaption();
    if (CalendarGraph* chart = window->controller().chart()) {
      // The step may have moved the project's dates after the chart first
      // painted behind it: the next paint places the chart afresh, on the
      // dates the project now has.
      Views::ProjectWindowController::setChartZoomLevel(chart, -1);
      chart->updatePeriod();
      chart->refresh();
    }
    form.rebuildReopenMenu();
    return true;
  };
  hooks.createProjectForm = [](Project* project) { openActive(project); };
  hooks.showOpenProjectForm = [&form](Project* project) {
    for (TProjectForm* w : projectWindows(form))
      if (w->project() == project) {
        w->activate();
        return true;
      }
    return false;
  };
  hooks.rebuildReopenMenu = [&form] { form.rebuildReopenMenu(); };
  hooks.selectProject = [] { return SelectProjectFrom ? SelectProjectFrom->selectProject() : nullptr; };
  // Only the views the update began are ended: a window the import opens
  // meanwhile has laid out its rows already, and an end without a beginning
  // would rebuild its tree collapsed.
  auto begun = std::make_shared<std::vector<QPointer<Ui::MdiChild>>>();
  hooks.beginUpdateViews = [&form, begun] {
    begun->clear();
    for (int i = 0; i < form.mdiChildCount(); ++i)
      if (auto* view = dynamic_cast<MainWindowChild*>(form.mdiChild(i))) {
        begun->emplace_back(form.mdiChild(i));
        view->beginUpdate();
      }
  };
  hooks.endUpdateViews = [begun] {
    for (const QPointer<Ui::MdiChild>& child : *begun)
      if (auto* view = dynamic_cast<MainWindowChild*>(child.data())) view->endUpdate();
    begun->clear();
  };
  form.OnOpenProject = [](std::uint32_t projectId) { openProjectById(projectId); };
}

// Properties and Working Time of the active project window's project.
void bindProjectDialogs(TMainForm& form) {
  if (Ui::Action* properties = form.action("ProjectInfo"))
    properties->OnExecute = [&form](Ui::Action&) {
      ClientProgram::guarded([&form] {
        Project* project = activeProject(form);
        if (!project || !ProjectInfoForm) return;
        if (ProjectInfoForm->execute(project, false) != Ui::ModalResult::Ok) return;
        for (TProjectForm* w : projectWindows(form))
          if (w->project() == project) w->updateCaption();
      });
    };
  if (Ui::Action* workingTime = form.action("ChangeWorkingTimeAction"))
    workingTime->OnExecute = [&form](Ui::Action&) {
      ClientProgram::guarded([&form] {
        if (Project* project = activeProject(form); project && ChangeWorkingTimeForm)
          ChangeWorkingTimeForm->execute(project);
      });
    };
}

void bindAddToServer(TMainForm& form) {
  Ui::Action* add = form.action("ProjectAddToServerAction");
  if (!add) return;
  add->OnExecute = [&form](Ui::Action&) {
    ClientProgram::guarded([&form] {
      Project* project = activeProject(form);
      if (!project) return;
      Ui::WaitCursor busy;
      AppLogic::SynchroLogic::instance().addProjectToServer(project);
      for (TProjectForm* w : projectWindows(form))
        if (w->project() == project) w->updateCaption();
    });
  };
}

}  // namespace

void reapplyDisplayOptions(TMainForm& form) {
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* window = dynamic_cast<TProjectForm*>(form.mdiChild(i))) {
      window->controller().applyDisplayLooks();
      window->controller().grid().invalidate();
    }
}

void bindDefaultViewCapture(TMainForm& form) {
  if (!ProjectInfoForm) return;
  ProjectInfoForm->captureWindowView = [&form](Project* project, ProjectView* view) {
    auto* window = dynamic_cast<TProjectForm*>(form.activeMdiChild());
    if (!window || !window->controller().isProjectWindow() || window->project() != project) return false;
    return !view || ProjectDialogs::captureWindowView(window->controller(), *view);
  };
}

void refreshChartColours(TMainForm& form) {
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* window = dynamic_cast<TProjectForm*>(form.mdiChild(i)))
      if (CalendarGraph* chart = window->controller().chart()) chart->refreshColors();
}

void bindProjectWindows(TMainForm& form) {
  // The hooks go with the window.
  QObject::connect(&form, &QObject::destroyed, [] {
    Views::projectWindowHost() = Views::ProjectWindowHost{};
    projectWindowHooks() = ProjectWindowHooks{};
  });
  installWindowHost(form);
  installCommandWindows(form);
  bindAddToServer(form);
  bindProjectDialogs(form);
}

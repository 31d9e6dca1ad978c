/*
 * Wires removal, refresh, clipboard and programme commands to the application logic, and holds the
 * hook set through which other views reach them. bindRemoveRefreshCommands fills the hooks and
 * handlers; a handler looks up the active child or project at the moment it runs. Clipboard
 * commands arrive as a command word with an object id, are resolved to an object and then go
 * through the taskClipboard hook. A hook that is still empty makes its command a silent no-op.
 */
#include "MainFormRemoveRefresh.h"

#include <QMdiSubWindow>
#include <algorithm>

#include "DbAccounts.h"
#include "GuardedCall.h"
#include "InProjCheckoutable.h"
#include "MainForm.h"
#include "MainFormProjectCommands.h"
#include "MainFormProjectWindows.h"
#include "MainWindowCommands.h"
#include "MainWindowRulesChild.h"
#include "MultiProjectForm.h"
#include "TaskClipboard.h"
#include "ModelHost.h"
#include "ProjectModel.h"
#include "ProjectRemoval.h"
#include "SelectProjectFrom.h"
#include "SynchroLogic.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "_OdbStorage.h"

namespace {

using AppLogic::MainWindowChild;

MainWindowChild* activeChild(TMainForm& form) { return dynamic_cast<MainWindowChild*>(form.activeMdiChild()); }

// The active child's own project wins; with no such child, or one without a project, the answer
// comes from the activeProject hook, and is null while that hook is empty.
Project* activeProject(TMainForm& form) {
  if (MainWindowChild* child = activeChild(form))
    if (Project* p = child->childProject()) return p;
  auto& hooks = projectWindowHooks();
  return hooks.activeProject ? hooks.activeProject() : nullptr;
}

// The project's windows go before the project does.
void destroyProjectWindows(TMainForm& form, Project* project) {
  // Deleting a window can shorten the MDI list, so the walk runs from the end: with three children
  // it visits 2, 1, 0, and a removal leaves the lower indices valid.
  for (int i = form.mdiChildCount(); i-- > 0;) {
    Ui::MdiChild* child = form.mdiChild(i);
    auto* view = dynamic_cast<MainWindowChild*>(child);
    if (!view || view->childProject() != project) continue;
    // A QMdiSubWindow owns the widget placed in it, so deleting the frame takes the child along;
    // deleting the child alone would leave an empty frame behind.
    if (QMdiSubWindow* sub = child->subWindow())
      delete sub;
    else
      delete child;
  }
}

// Entry i stands for mdiChild(i), so a child that is no MainWindowChild stays in as a null
// pointer.
std::vector<MainWindowChild*> childrenInOrder(TMainForm& form) {
  std::vector<MainWindowChild*> children;
  for (int i = 0; i < form.mdiChildCount(); ++i) children.push_back(dynamic_cast<MainWindowChild*>(form.mdiChild(i)));
  return children;
}

// Begin and end update of the active view around a clipboard change, also
// when it fails.
class ChildUpdating {
public:
  explicit ChildUpdating(MainWindowChild* child) : fChild(child) {
    if (fChild) fChild->beginUpdate();
  }
  ~ChildUpdating() {
    if (fChild) fChild->endUpdate();
  }
  // A copy would call endUpdate a second time for one beginUpdate.
  ChildUpdating(const ChildUpdating&) = delete;
  ChildUpdating& operator=(const ChildUpdating&) = delete;

private:
  MainWindowChild* fChild;
};

void onTaskClipboard(TMainForm& form, const char* command, std::uint32_t objectId) {
  Vexil::Odb::OdbStorage* storage = ModelHost::current().dataStorage();
  auto* object = storage ? dynamic_cast<InProjCheckoutable*>(storage->findObject(objectId)) : nullptr;
  auto& hooks = mainWindowViewHooks();
  if (!object || !hooks.taskClipboard) return;
  const std::string name = command;
  if (name == "copy") {
    hooks.taskClipboard(command, object);
    return;
  }
  ChildUpdating updating(activeChild(form));
  hooks.taskClipboard(command, object);
}

void programmeGantt() {
  auto& hooks = mainWindowViewHooks();
  std::vector<Project*> picked;
  if (!hooks.selectProjects || !hooks.selectProjects(picked)) return;
  // A pick of {A, null, B} becomes {A, B}; one of nulls alone becomes empty and opens no window.
  picked.erase(std::remove(picked.begin(), picked.end(), nullptr), picked.end());
  if (!picked.empty() && hooks.createMultiProjectForm) hooks.createMultiProjectForm(picked);
}

void runTaskClipboard(const char* command, InProjCheckoutable* object) {
  // Compared as std::string, since == on two char pointers would compare addresses. A word other
  // than the three below does nothing.
  const std::string name = command;
  TaskClipboard& clipboard = TaskClipboard::instance();
  if (name == "copy")
    clipboard.copy(object);
  else if (name == "cut")
    clipboard.cut(object);
  else if (name == "paste")
    clipboard.paste(object);
}

void openMultiProjectForm(TMainForm& form, const std::vector<Project*>& projects) {
  auto* window = new TMultiProjectForm(projects);
  form.addChild(window);
  window->showForm();
}

}  // namespace

// The static is built on the first call, so it exists whichever unit asks for the hooks first.
MainWindowViewHooks& mainWindowViewHooks() {
  static MainWindowViewHooks hooks;
  return hooks;
}

void bindRemoveRefreshCommands(TMainForm& form) {
  using ClientProgram::guarded;
  // The handlers outlive this call, so they hold the form by pointer and need it alive whenever
  // they run.
  TMainForm* f = &form;
  if (Ui::Action* a = form.action("RemoveProject"))
    a->OnExecute = [f](Ui::Action&) {
      guarded([f] {
        AppLogic::ProjectRemoval removal;
        removal.closeProjectWindow = [f](Project* p) { destroyProjectWindows(*f, p); };
        removal.removeProject(activeProject(*f));
      });
    };
  // The views are listed once the server's refresh is done: a restore met
  // there closes them.
  const auto refreshViews = [f](bool fromServer) {
    if (fromServer) AppLogic::SynchroLogic::instance().refreshDatabase();
    AppLogic::refreshAll(std::function<void()>(), childrenInOrder(*f));
  };
  if (Ui::Action* a = form.action("RefreshAction"))
    a->OnExecute = [refreshViews](Ui::Action&) { guarded([refreshViews] { refreshViews(true); }); };
  // The timer's refresh: from the server while on-line, then every view.
  form.periodicRefresh.refreshAll = [refreshViews] {
    refreshViews(!AppLogic::SynchroLogic::instance().isOffline());
  };
  if (Ui::Action* a = form.action("ProgrammeGanttAction"))
    a->OnExecute = [](Ui::Action&) { guarded([] { programmeGantt(); }); };
  form.OnTaskClipboard = [f](const char* command, std::uint32_t objectId) { onTaskClipboard(*f, command, objectId); };
  auto& hooks = mainWindowViewHooks();
  hooks.taskClipboard = &runTaskClipboard;
  hooks.selectProjects = [](std::vector<Project*>& picked) {
    return SelectProjectFrom && SelectProjectFrom->selectProjects(picked) == SelectProject::kResultOpen;
  };
  hooks.createMultiProjectForm = [f](const std::vector<Project*>& projects) { openMultiProjectForm(*f, projects); };
  bindProjectWindows(form);
}

void openDocument(InProjCheckoutable* document) {
  if (!document) return;
  const AppLogic::DocumentOpening how =
      AppLogic::documentOpening(document->isCheckedOutByCurrentAccount(), document->name().c_str());
  if (how == AppLogic::DocumentOpening::Cancelled) return;
  auto& hooks = mainWindowViewHooks();
  // Any answer but Cancelled gets here; ReadOnly passes true, and the rest open the document for
  // editing.
  if (hooks.createDocViewForm) hooks.createDocViewForm(document, how == AppLogic::DocumentOpening::ReadOnly);
}

void showTodoListOf(Account* account) {
  // The to-do view comes with its own window; it fills this hook.
  auto& hooks = mainWindowViewHooks();
  if (hooks.showTodoListOf) hooks.showTodoListOf(account);
}

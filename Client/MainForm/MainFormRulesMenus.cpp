// The menus the main window builds at run time from the profile and the
// common root (Reopen, the report menus, the two custom-view menus) and the
// View menu's layout commands on project windows.
#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MainFormProjectWindows.h"
#include "MainWindowMenus.h"
#include "MainWindowRulesChild.h"
#include "MdiApp.h"
#include "ProfileOptions.h"
#include "ProjectLayouts.h"
#include "ProjectViews.h"
#include "TodoListViewForm.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "_OdbIdMap.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using AppLogic::MainWindowChild;
using AppLogic::MenuEntry;
using AppLogic::ViewLayout;

namespace {

// Null whenever there is no application object, nobody is logged in, or the client root is
// missing. The callers differ in how they take that: the report menus are refilled from empty
// lists, the custom-view menus are left as they were.
CommonRoot* commonRoot() {
  MdiApp* app = MdiApp::instance();
  ClientDatabaseRoot* root = app && app->isLoggedIn() ? app->clientRoot() : nullptr;
  return root ? root->common() : nullptr;
}

// Takes a snapshot of the windows in frame order, skipping MDI children of other types. The
// pointers stay owned elsewhere, so the vector is for immediate use only.
std::vector<MainWindowChild*> childrenOf(const Ui::MdiFrame& frame) {
  std::vector<MainWindowChild*> out;
  for (int i = 0; i < frame.mdiChildCount(); ++i)
    if (auto* c = dynamic_cast<MainWindowChild*>(frame.mdiChild(i))) out.push_back(c);
  return out;
}

// The View menu's marks as the main window holds them: the layout actions
// carry the marks their items copy.
class MenuMarks final : public AppLogic::LayoutMenuMarks {
public:
  explicit MenuMarks(TMainForm& form) : fForm(form) {}
  void markLayout(ViewLayout layout) override {
    // Tree is the fallback: any layout value other than Combined and Calendar marks ViewTree.
    mark(layout == ViewLayout::Combined ? "ViewCombined" : layout == ViewLayout::Calendar ? "ViewCalendar" : "ViewTree");
  }
  void uncheckCustomViews() override {
    if (Ui::TMenuItem* views = fForm.menuItem("miCustomViews"))
      for (int i = 0; i < views->count(); ++i) views->item(i)->setChecked(false);
  }
  void markCustomViewsMenu() override {
    // The empty name clears all four actions but leaves the submenu's own mark alone, so that mark
    // can be set on the next line.
    mark("");
    if (Ui::TMenuItem* views = fForm.menuItem("miCustomViews")) views->setChecked(true);
  }
  // One of the radio group's actions, or none ("").
  void mark(std::string_view actionName) {
    // Sets all four actions on each call, so at most one ends up checked. With "ViewTree", for
    // example, the other three are unchecked. A name outside this list clears them all.
    for (const char* name : {"ProjectDefaultViewAction", "ViewCombined", "ViewCalendar", "ViewTree"})
      if (Ui::Action* a = fForm.action(name)) a->setChecked(actionName == name);
    // Choosing a named action takes the mark off the custom-views submenu itself; the marks of the
    // items inside it are cleared separately, by uncheckCustomViews().
    if (!actionName.empty())
      if (Ui::TMenuItem* views = fForm.menuItem("miCustomViews")) views->setChecked(false);
  }

private:
  TMainForm& fForm;
};

// Replaces the whole content of a menu. Each new item gets its own copy of onClick and is told
// apart in the handler only by its tag, so a handler needs no access to the entries, which may be
// gone by the time of the click.
void fill(Ui::TMenuItem* menu, QObject* owner, const std::vector<MenuEntry>& entries,
          const std::function<void(Ui::TMenuItem&)>& onClick, int radioGroup = 0) {
  menu->clear();
  for (const MenuEntry& e : entries) {
    auto* item = new Ui::TMenuItem(owner, "", QString::fromStdString(e.caption));
    // The tag is stored as a signed int, and the Reopen handler casts it back to std::uint32_t.
    // The round trip keeps large values: 3000000000 is held as -1294967296 and comes back as
    // 3000000000.
    item->setTag(static_cast<int>(e.tag));
    if (e.imageIndex >= 0) item->setImageIndex(e.imageIndex);
    // Zero means plain items. The project and to-do custom-view menus pass different groups, 4 and
    // 14.
    if (radioGroup) {
      item->setRadioItem(true);
      item->setGroupIndex(radioGroup);
    }
    item->OnClick = onClick;
    menu->add(item);
  }
}

}  // namespace

// Lets code outside this file use the marks through their interface. The result keeps a reference
// to the form and must not outlive it.
std::unique_ptr<AppLogic::LayoutMenuMarks> mainWindowLayoutMarks(TMainForm& form) {
  return std::make_unique<MenuMarks>(form);
}

// Collects the stored ids and two lookups, lets buildReopenMenu() decide, then carries out its
// answer: corrected ids first, then the items, then the removal of a stale id. A window passed as
// excluded counts as not showing its project.
void TMainForm::rebuildReopenMenu(const QWidget* excluded) {
  Ui::TMenuItem* reopen = menuItem("ReopenMI");
  MdiApp* app = MdiApp::instance();
  ClientDatabaseRoot* root = app && app->isLoggedIn() ? app->clientRoot() : nullptr;
  ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  // A desktop can only have come through a logged-in application, so app needs no further test
  // below this line.
  if (!reopen || !desktop) return;
  Vexil::Odb::OdbStorage* storage = app->dataStorage();

  AppLogic::ReopenInput in;
  in.hasProjectRights = !windowState().rights.noProjectRights();
  for (std::uint32_t i = 0; i < desktop->recentProjects().size(); ++i) in.recentIds.push_back(desktop->recentProjects()[i]);
  // Gives one of three answers: the default result when there is no storage or the id is not
  // allocated, NotProject for an object of another type, and Project with id and name. The id is
  // checked first, so getObject() is only called for allocated ids.
  in.lookup = [storage](std::uint32_t id) {
    AppLogic::RecentLookup found;
    if (!storage || storage->checkId(id) != Vexil::Odb::isAllocatedId) return found;
    auto* project = dynamic_cast<Project*>(storage->getObject(id));
    if (!project) {
      found.kind = AppLogic::RecentLookup::NotProject;
      return found;
    }
    found.kind = AppLogic::RecentLookup::Project;
    found.projectId = project->getId();
    found.name = project->name().c_str();
    return found;
  };
  // Only the first window found for the project counts. If the excluded window comes first and a
  // second one shows the same project, the answer is still false; in the opposite order it is
  // true.
  in.shownInWindow = [this, excluded](std::uint32_t projectId) {
    for (int i = 0; i < mdiChildCount(); ++i) {
      Ui::MdiChild* child = mdiChild(i);
      auto* c = dynamic_cast<MainWindowChild*>(child);
      Project* p = c ? c->childProject() : nullptr;
      // The first window of the project decides, as the project window finder does.
      if (p && p->getId() == projectId) return child != excluded;
    }
    return false;
  };
  const AppLogic::ReopenMenu menu = AppLogic::buildReopenMenu(in);
  // Leaves the menu, the stored list and the enabled state all untouched.
  if (!menu.rebuild) return;
  // The indexes refer to the list as it was read above, so these writes must come before the stale
  // id is removed, which shifts later entries. Each update runs in a transaction block of its own.
  for (const auto& update : menu.idUpdates)
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      if (update.index < desktop->recentProjects().size())
        desktop->recentProjects()[static_cast<unsigned>(update.index)] = update.projectId;
    });
  // Only the form is captured; the id travels in the item's tag. OnOpenProject is tested at the
  // click, so it may be assigned after the menu is built.
  fill(reopen, this, menu.items, [this](Ui::TMenuItem& item) {
    ClientProgram::guarded([&] {
      if (OnOpenProject) OnOpenProject(static_cast<std::uint32_t>(item.tag()));
    });
  });
  if (menu.staleId)
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      auto& recent = desktop->recentProjects();
      // Runs from the end so that removeAt() never moves an entry not yet visited, and removes
      // duplicates too: with 5, 9, 5 and stale id 5, index 2 goes, 9 stays, then index 0 goes.
      // Testing before the decrement lets the unsigned index reach 0 and stop.
      for (unsigned i = recent.size(); i-- > 0;)
        if (recent[i] == *menu.staleId) recent.removeAt(i);
    });
  reopen->setEnabled(menu.enabled);
}

// Needs both submenus, or neither is filled. Without a common root the old items are still
// replaced, using empty design lists.
void TMainForm::rebuildReportMenus() {
  Ui::TMenuItem* tables = menuItem("TableReports");
  Ui::TMenuItem* summaries = menuItem("ProjectSummary");
  CommonRoot* common = commonRoot();
  if (!tables || !summaries) return;
  std::vector<AppLogic::TableReportDesignInfo> tableDesigns;
  std::vector<std::string> summaryNames;
  if (common) {
    // A non-null common root implies a live application, so instance() is used without a test.
    Account* account = MdiApp::instance()->currentAccount();
    if (auto* list = dynamic_cast<IterReportDesignList*>(common->iterReportDesigns()))
      for (std::uint32_t i = 0; i < list->size(); ++i) {
        IterReportDesign* d = list->at(i);
        AppLogic::TableReportDesignInfo info;
        // A design an upgrade dropped keeps its index with nobody allowed.
        info.restrictedToGroup = !d || d->accessGroup() != nullptr;
        // No access group gives false for both flags. A group gives restricted true and membership
        // as found, and a missing account counts as not a member. A dropped design is restricted
        // with no member, so nobody matches.
        info.accountInGroup = d && account && d->accessGroup() && account->isInGroup(d->accessGroup());
        if (d) info.name = d->title().c_str();
        // Added even for a dropped design, because a skipped entry would shift the index of every
        // design after it.
        tableDesigns.push_back(std::move(info));
      }
    // A dropped summary design contributes an empty name for the same reason: the position in this
    // vector must match the position in the list.
    if (auto* list = dynamic_cast<SummaryReportDesignList*>(common->summaryReportDesigns()))
      for (std::uint32_t i = 0; i < list->size(); ++i)
        summaryNames.push_back(list->at(i) ? list->at(i)->title().c_str() : "");
  }
  // The items carry the design's index.
  fill(tables, this, AppLogic::tableReportItems(tableDesigns), [this](Ui::TMenuItem& item) {
    // No guard here: the handler that createTableReportForms() assigns does its own guarding,
    // unlike the summary click below.
    if (OnTableReportItem) OnTableReportItem(static_cast<int>(item.tag()));
  });
  fill(summaries, this, AppLogic::summaryReportItems(summaryNames), [this](Ui::TMenuItem& item) {
    ClientProgram::guarded([&] { SummaryItemClick(int(item.tag())); });
  });
}

// Fills both custom-view menus from the common root's lists, then marks the item that matches each
// stored choice. Dropped views keep their place as empty names, so positions still agree with the
// lists.
void TMainForm::rebuildCustomViewMenus() {
  CommonRoot* common = commonRoot();
  MdiApp* app = MdiApp::instance();
  if (!common) return;
  ClientDatabaseRoot* root = app->clientRoot();
  std::vector<std::string> projectViews, todoViews;
  if (CustomViewList* list = common->customViews())
    for (std::uint32_t i = 0; i < list->size(); ++i) projectViews.push_back(list->at(i) ? list->at(i)->getName().c_str() : "");
  if (TodoCustomViewList* list = common->todoCustomViews())
    for (std::uint32_t i = 0; i < list->size(); ++i) todoViews.push_back(list->at(i) ? list->at(i)->getName().c_str() : "");

  Ui::TMenuItem* views = menuItem("miCustomViews");
  const auto projectItems = AppLogic::customViewItems(projectViews);
  fill(views, this, projectItems, [this](Ui::TMenuItem& item) {
    ClientProgram::guarded([&] {
      // Looked up again at the click instead of captured, since the login may have ended or
      // changed after the menu was built.
      MdiApp* app = MdiApp::instance();
      CommonRoot* common = commonRoot();
      if (!app || !common) return;
      MenuMarks marks(*this);
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        if (DisplayOptions* display = app->clientRoot()->displayOptions())
          display->setProjectViewIndex(AppLogic::customViewPositionOf(item.tag()));
        item.setChecked(true);
        CustomViewList* list = common->customViews();
        // The list size is read now, not when the menu was built. An empty result means no stored
        // view, and applyProjectView() is then given null.
        const auto index = AppLogic::customViewIndexOf(item.tag(), list ? list->size() : 0);
        ProjectView* view = index ? list->at(static_cast<std::uint32_t>(*index)) : nullptr;
        // Read from the view once, so every window is given the same stored copy.
        const std::optional<AppLogic::StoredProjectView> stored =
            view ? std::optional(AppLogic::storedViewOf(*view)) : std::nullopt;
        // The windows are collected before the first view is applied, so the loop that applies
        // them does not walk the frame's live child list.
        std::vector<AppLogic::ProjectLayoutWindow*> windows;
        for (MainWindowChild* c : childrenOf(*this))
          if (c->childKind() == AppLogic::ChildKind::ProjectWindow && c->layoutWindow())
            windows.push_back(c->layoutWindow());
        for (AppLogic::ProjectLayoutWindow* w : windows) AppLogic::applyProjectView(stored ? &*stored : nullptr, w, marks);
      });
      // Set after the transaction because applyProjectView() is handed the same marks and may
      // change them. The clicked item is checked again last.
      marks.markCustomViewsMenu();
      item.setChecked(true);
    });
  }, 4);
  // Shows the stored choice without applying it. The item count is passed along so that a stored
  // position with no item can yield no mark.
  if (DisplayOptions* display = root->displayOptions())
    if (const auto marked = AppLogic::markedCustomViewItem(display->projectViewIndex(), projectItems.size()))
      views->item(static_cast<int>(*marked))->setChecked(true);

  Ui::TMenuItem* todo = menuItem("TodoCustomViewsMI");
  const auto todoItems = AppLogic::customViewItems(todoViews);
  // The choice is stored for the to-do views still to come and applied to
  // every open one.
  fill(todo, this, todoItems, [this](Ui::TMenuItem& item) {
    ClientProgram::guarded([&] {
      MdiApp* app = MdiApp::instance();
      // Missing profile options only skip the storing step; the open to-do views are still
      // updated.
      ProfileOptions* options = app && app->isLoggedIn() ? app->clientRoot()->profileOptions() : nullptr;
      CommonRoot* common = commonRoot();
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        if (TodoListOptions* todoOptions = options ? options->todoListOptions() : nullptr)
          todoOptions->setTodoViewIndex(AppLogic::customViewPositionOf(item.tag()));
        item.setChecked(true);
        TodoCustomViewList* list = common ? common->todoCustomViews() : nullptr;
        const auto index = AppLogic::customViewIndexOf(item.tag(), list ? list->size() : 0);
        // Stays null when the item stands for no stored view, and that null is passed on to each
        // open to-do view.
        TodoCustomView* view = index ? list->at(static_cast<std::uint32_t>(*index)) : nullptr;
        for (int i = 0; i < mdiChildCount(); ++i)
          if (auto* todoView = dynamic_cast<T_TodoViewForm*>(mdiChild(i))) todoView->applyCustomView(view, false);
      });
    });
  }, 14);
  if (TodoListOptions* todoOptions = root->profileOptions() ? root->profileOptions()->todoListOptions() : nullptr)
    if (const auto marked = AppLogic::markedCustomViewItem(todoOptions->todoViewIndex(), todoItems.size()))
      todo->item(static_cast<int>(*marked))->setChecked(true);
}

// Looks up actions and menu items by name and uses them at once, so they must exist before this is
// called.
void TMainForm::bindMenuCommands() {
  using ClientProgram::guarded;
  // The combined layout is marked at start.
  action("ViewCombined")->setChecked(true);
  // Builds one handler per layout. The layout is captured by value because this call has returned
  // long before the action runs, while the active window is looked up at each run. Without a
  // layout window the marks stay as they are.
  const auto layout = [this](ViewLayout l) {
    return [this, l](Ui::Action&) {
      guarded([this, l] {
        auto* child = dynamic_cast<MainWindowChild*>(activeMdiChild());
        AppLogic::ProjectLayoutWindow* window = child ? child->layoutWindow() : nullptr;
        if (!window) return;
        MenuMarks marks(*this);
        AppLogic::showLayout(l, *window, marks);
      });
    };
  };
  action("ViewCombined")->OnExecute = layout(ViewLayout::Combined);
  action("ViewCalendar")->OnExecute = layout(ViewLayout::Calendar);
  action("ViewTree")->OnExecute = layout(ViewLayout::Tree);
  action("ProjectDefaultViewAction")->OnExecute = [this](Ui::Action&) {
    guarded([this] {
      auto* child = dynamic_cast<MainWindowChild*>(activeMdiChild());
      Project* project = child ? child->childProject() : nullptr;
      ProjectView* view = project && project->options() ? project->options()->defaultView() : nullptr;
      AppLogic::ProjectLayoutWindow* window = child ? child->layoutWindow() : nullptr;
      if (!view || !window) return;
      MenuMarks marks(*this);
      // Marked before the view is applied; applyProjectView() receives the same marks and so has
      // the last word.
      marks.mark("ProjectDefaultViewAction");
      const AppLogic::StoredProjectView stored = AppLogic::storedViewOf(*view);
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { AppLogic::applyProjectView(&stored, window, marks); });
    });
  };
  // Document and assignment rows: the project window keeps both marks.
  const auto rows = [this](bool documents) {
    return [this, documents](Ui::TMenuItem&) {
      guarded([this, documents] {
        auto* child = dynamic_cast<MainWindowChild*>(activeMdiChild());
        if (!child || child->childKind() != AppLogic::ChildKind::ProjectWindow) return;
        // The menu items' check marks serve as the current state. With documents shown and
        // assignments hidden, a click on ShowDocuments passes false, false, and a click on
        // ShowAssignments passes true, true. The marks themselves are not changed here.
        const bool docs = menuItem("ShowDocuments")->checked();
        const bool assignments = menuItem("ShowAssignments")->checked();
        child->showRowKinds(documents ? !docs : docs, documents ? assignments : !assignments);
      });
    };
  };
  menuItem("ShowDocuments")->OnClick = rows(true);
  menuItem("ShowAssignments")->OnClick = rows(false);
}

// The project window's action list, main menu and context menus. Every
// action runs the command registered under its name (ProjectFormCommands.h);
// the window's own rules (progress-state actions, the two template actions)
// are applied here.
#include <QKeySequence>

#include "ProjectWindowControllerModel.h"
#include "ProjectForm.h"
#include "ProjectFormCommandSet.h"
#include "ProjectFormCommands.h"
#include "ProjectWindowActionStates.h"
#include "ProgressStateCommands.h"
#include "ProjectWindowServices.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "_debug.h"

namespace {

struct ActionEntry {
  const char* name;
  const char* caption;
  const char* shortcut;
  int image;
};

// In the order of the designed action list.
const ActionEntry kActions[] = {
    {"InsertnewtaskA", "Insert New &Task", "Ins", 2},
    {"InsertnewsubtaskA", "Insert New &Subtask", "Shift+Ins", 8},
    {"RemoveA", "&Remove", nullptr, 3},
    {"GetlatestversionA", "Re&fresh Project", "Ctrl+R", 21},
    {"CheckoutA", "Check &Out", nullptr, 1},
    {"CheckinA", "Check &In", nullptr, 0},
    {"PropertiesA", "&Properties", "Alt+Return", 9},
    {"Expand1", "Expand", nullptr, 5},
    {"Colaps1", "Collapse", nullptr, 4},
    {"EditDocumentA", "&Edit Document", nullptr, 6},
    {"GroupCheckin", "Check &In", nullptr, 0},
    {"GroupCheckoutn", "Check &Out", nullptr, 1},
    {"GroupDelete", "&Remove", nullptr, 3},
    {"Linker", "&Link Tasks", nullptr, 10},
    {"EditDocumentByIndexAction", "EditDocumentByIndexAction", nullptr, -1},
    {"UnlinkAction1", "&Unlink Tasks", nullptr, 11},
    {"AsignmentAction1", "&Assignments", nullptr, 13},
    {"DocCheckInAction", "Check &In", nullptr, 0},
    {"DocRemoveAction", "&Remove", nullptr, 3},
    {"DocEditAction", "&Edit Document", nullptr, 6},
    {"DocHistory", "&History", nullptr, 12},
    {"DocProperties", "Properties", "Alt+Return", 9},
    {"DocChangeAction", "Change Status", nullptr, -1},
    {"MoveUpAction", "Move Up", nullptr, 14},
    {"MoveDownAction", "Move Down", nullptr, 15},
    {"TaskDocums", "Documents", nullptr, 16},
    {"Predecessors", "Predecessors", nullptr, 17},
    {"RemoveAssignment", "Remove Assignment", nullptr, 3},
    {"SaveAsTemplateAction", "Save As Template", nullptr, 26},
    {"InsertFromTemplateAction", "Insert Task From Template", nullptr, 2},
    {"AdvancedAction", "Template", nullptr, -1},
    {"ProgStateUpAction", "", nullptr, 27},
    {"ProgStateDownAction", "", nullptr, 28},
    {"DocTemplateAction", "Save As Template", nullptr, 26},
    {"AutoPBSAction", "Auto-Regenerate PBS", nullptr, -1},
    {"EmailAboutTaskAction", "Send Email...", nullptr, 30},
    {"PrintTaskAction", "Print Task", nullptr, 31},
    {"RepeatTasks", "Create Repeat Tasks", nullptr, 33},
    {"SetEDCAction", "Set EDC", nullptr, -1},
};
static_assert(std::size(kActions) == 39);

// The logged-in account's rights the action rules read.
Views::AccountRights accountRights() {
  // The services object is made on the first call and kept until the program ends, while rights()
  // is asked again on each call.
  static const Views::ProjectWindowServices services = Views::ProjectWindowServices::standard();
  return services.rights();
}

// These names get the DocActions category in buildActions, so a new document action has to be
// listed here as well as in kActions. The match is exact: EditDocumentA is not in the set.
bool isDocumentAction(std::string_view name) {
  return name == "DocCheckInAction" || name == "DocRemoveAction" || name == "DocEditAction" ||
         name == "DocHistory" || name == "DocProperties" || name == "DocChangeAction" || name == "DocTemplateAction";
}

}  // namespace

// Makes one action per table row and stores it under its name. It has to run before buildMenus,
// because addActionItem binds the action it finds at that moment. A trigger comes back to
// runCommand with the name, an update to ActionListUpdate with the action itself.
void TProjectForm::buildActions() {
  for (const ActionEntry& entry : kActions) {
    auto* a = new Ui::Action(this, entry.name);
    a->setCaption(QString::fromUtf8(entry.caption));
    if (entry.shortcut) {
      a->setShortcut(QKeySequence(QString::fromUtf8(entry.shortcut)));
      // Qt honours this context only for an action added to a widget, hence the addAction below.
      // The key then works just while the focus is in this form or its children, so two project
      // windows can both use Ins.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    a->setImageIndex(entry.image);
    if (isDocumentAction(entry.name)) a->setCategory("DocActions");
    const std::string name = entry.name;
    a->OnExecute = [this, name](Ui::Action&) { runCommand(name); };
    a->OnUpdate = [this](Ui::Action& action) { ActionListUpdate(action); };
    fActions.emplace(name, a);
  }
}

// A command registered by name goes first (a later group, a test); else the
// window's own command groups.
void TProjectForm::runCommand(std::string_view actionName) {
  // A registered command that runs ends the search, so it replaces the window's own one of the
  // same name. The result of run is dropped: a name bound in neither place, as DocChangeAction is
  // unless something registers it, does nothing.
  if (!fController || Views::runProjectCommand(actionName, *fController)) return;
  if (fCommands) fCommands->run(actionName);
}

void TProjectForm::headerPopup(int x, int y, int column) {
  if (!fController->firstPaintDone() && !fController->parts().window) return;
  // Stored before the menu opens, because its items run plain command names, and HideColumn1,
  // MoveRight1 and MoveLeft1 read the column from the command set.
  if (fCommands) fCommands->setPopupColumn(column);
  FixColMenu->popup(x + 2, y + 2);
}

// Refills the progress state submenus of the group popup and the main menu, which buildMenus must
// have created. The call qualified with Views is the free function that turns a state model into
// two item lists, not this method calling itself.
void TProjectForm::buildProgressStateMenus() {
  std::vector<Views::StateMenuItem> popupItems, menuItems;
  TaskTreeNode* task = fController->currentTask();
  TaskStateModel* model = task ? task->getStateModel() : nullptr;
  if (!model && project()) model = project()->taskStateModel();
  Views::buildProgressStateMenus(model, popupItems, menuItems);
  auto fill = [this](Ui::TMenuItem* menu, const std::vector<Views::StateMenuItem>& items) {
    menu->clear();
    for (const Views::StateMenuItem& i : items) {
      auto* item = new Ui::TMenuItem(this, "", QString::fromStdString(i.caption));
      item->setTag(i.tag);
      const std::int32_t tag = i.tag;
      item->OnClick = [this, tag](Ui::TMenuItem&) {
        if (fCommands) fCommands->applyProgressState(tag);
      };
      menu->add(item);
    }
  };
  fill(GProgressStateMI, popupItems);
  fill(GProgressStateDublMI, menuItems);
}

// Refills both Change Status submenus from the project's document states. A state's tag is its
// index in the model, so the third state carries tag 2, and that index is what applyDocumentState
// receives on a click.
void TProjectForm::createProjDocStateMI() {
  DTRACE_SCOPE();
  VTRACE_GROUP(Views::projectFormTraceGroup(), 1, "CreateProjDocStateMI()");
  DocStateModel* model = project() ? project()->docStateModel() : nullptr;
  for (Ui::TMenuItem* menu : {ChangeStatusMI, ChangeStatusMMI}) {
    menu->clear();
    // Tested after clear, so that no project or no model leaves both submenus empty rather than
    // showing old states.
    if (!model) continue;
    for (std::uint32_t i = 0; i < model->count(); ++i) {
      auto* item = new Ui::TMenuItem(this, "", QString::fromUtf8(model->at(i)->name().c_str()));
      const auto tag = static_cast<std::int32_t>(i);
      item->setTag(tag);
      // Worked out as the item is made, so it holds for the moment of building and is asked again
      // when the menus are rebuilt. Without a command set the state is listed but disabled.
      item->setEnabled(fCommands && fCommands->canSelectDocumentState(tag));
      item->OnClick = [this, tag](Ui::TMenuItem&) {
        if (fCommands) fCommands->applyDocumentState(tag);
      };
      menu->add(item);
    }
  }
}

// Settles one action's state in layers: the window's command-state rules, then the two template
// rules, then an update registered under the name. Later layers can overwrite earlier ones, so
// their order decides who has the last word.
void TProjectForm::ActionListUpdate(Ui::Action& action) {
  if (!fController) return;
  const std::string name = action.objectName().toStdString();
  // The controller handles this one itself, and the return keeps the layers below, a registered
  // update included, from touching it.
  if (name == "ProgStateUpAction") {
    fController->updateProgressActions();
    return;
  }
  // The command-state rules of the window's actions, from the window as it is.
  for (std::size_t i = 0; i < Views::kWindowActionCount; ++i) {
    const auto a = static_cast<Views::WindowAction>(i);
    if (name != Views::actionName(a)) continue;
    Views::ActionStates states;
    // The rules work on the states of the window actions as a set, so the present state of each is
    // gathered first; one the form does not have keeps its default. Only the entry for this action
    // is applied afterwards.
    for (std::size_t k = 0; k < Views::kWindowActionCount; ++k) {
      const auto other = static_cast<Views::WindowAction>(k);
      if (Ui::Action* known = this->action(Views::actionName(other))) {
        states[other].enabled = known->isEnabled();
        states[other].visible = known->isVisible();
        states[other].caption = known->caption().toStdString();
      }
    }
    Views::updateActionStates(Views::windowFacts(*fController, accountRights()), states);
    const Views::ActionState& st = states[a];
    action.setEnabled(st.enabled);
    action.setVisible(st.visible);
    // An empty caption or a negative image leaves the action with what it already shows.
    if (!st.caption.empty()) action.setCaption(QString::fromStdString(st.caption));
    if (st.image >= 0) action.setImageIndex(st.image);
    break;
  }
  if (name == "SaveAsTemplateAction") {
    TreeGrid& grid = fController->grid();
    // Row 1 is the first data row, since gridDblClick looks up getRowId(row - 1). The action is
    // off there and on for any other row, which replaces an enabled state set above.
    action.setEnabled(grid.row() != 1);
  } else if (name == "AdvancedAction") {
    TaskTreeNode* task = fController->currentTask();
    action.setEnabled(task && fController->canEditCell(task, -1));
  }
  Views::updateProjectCommand(name, *fController, action);
}

// The prefix keeps object names apart when one action appears in several menus: RemoveA becomes
// MMRemoveA in the main menu and TGRemoveA in the task popup. The menu comes as a QObject because
// submenus and popups are different types that both take items; an object of neither type gets
// nothing added.
Ui::TMenuItem* TProjectForm::addActionItem(QObject* menu, std::string_view prefix, std::string_view actionName) {
  auto* item = new Ui::TMenuItem(this, std::string(prefix) + std::string(actionName));
  item->setBoundAction(action(actionName));
  if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(item);
  else if (auto* popup = dynamic_cast<Ui::TPopupMenu*>(menu)) popup->add(item);
  return item;
}

void TProjectForm::addSeparator(QObject* menu, std::string_view name) {
  // Unnamed separators are numbered from a shared counter: at 3 the name is N103 and the counter
  // moves to 4. A given name leaves the counter alone.
  const std::string n = name.empty() ? "N" + std::to_string(100 + fMenuItemCount++) : std::string(name);
  auto* item = new Ui::TMenuItem(this, n, "-");
  if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(item);
  else if (auto* popup = dynamic_cast<Ui::TPopupMenu*>(menu)) popup->add(item);
  // Only the task popup passes this name, so the member points to its separator and not to the
  // main menu's.
  if (n == "N14") N14 = item;
}

// Builds the main menu and the row popups from the same four item lists, so a change to a list
// shows in both places. The state submenus are created empty; buildProgressStateMenus and
// createProjDocStateMI fill them later through the members set here.
void TProjectForm::buildMenus() {
  MainMenu = new Ui::TMainMenu(this, "MainMenu");
  setMainMenu(MainMenu);
  auto top = [&](Ui::TMenuItem*& item, const char* name, const char* caption) {
    item = new Ui::TMenuItem(this, name, caption);
    item->setGroupIndex(4);
    MainMenu->add(item);
  };
  // The task items, in the main menu and the task row popup alike.
  auto taskItems = [&](QObject* menu, std::string_view prefix, bool popup) {
    for (const char* a : {"InsertnewtaskA", "InsertnewsubtaskA", "RemoveA", "MoveUpAction", "MoveDownAction",
                          "Expand1", "Colaps1"})
      addActionItem(menu, prefix, a);
    addSeparator(menu);
    addActionItem(menu, prefix, "ProgStateUpAction");
    addActionItem(menu, prefix, "ProgStateDownAction");
    addSeparator(menu, popup ? "N14" : "");
    for (const char* a : {"PropertiesA", "AsignmentAction1", "Predecessors", "TaskDocums"})
      addActionItem(menu, prefix, a);
    addSeparator(menu);
    addActionItem(menu, prefix, "CheckoutA");
    addActionItem(menu, prefix, "CheckinA");
    addSeparator(menu);
    auto* advanced = new Ui::TMenuItem(this, std::string(prefix) + "Advanced", "Advanced");
    // The else branch casts without a check, so a caller must pass either a menu item or a popup
    // menu.
    if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(advanced);
    else static_cast<Ui::TPopupMenu*>(menu)->add(advanced);
    addActionItem(advanced, prefix, "AutoPBSAction");
    addActionItem(advanced, prefix, "SetEDCAction");
    addSeparator(advanced);
    for (const char* a : {"SaveAsTemplateAction", "InsertFromTemplateAction", "RepeatTasks"})
      addActionItem(advanced, prefix, a);
    addSeparator(advanced);
    addActionItem(advanced, prefix, "PrintTaskAction");
    addActionItem(menu, prefix, "EmailAboutTaskAction");
  };
  // The submenu pointer goes back through the states reference, which gives createProjDocStateMI
  // one member for the main menu and one for the popup.
  auto documentItems = [&](QObject* menu, std::string_view prefix, Ui::TMenuItem*& states, const char* statesName) {
    for (const char* a : {"CheckoutA", "DocCheckInAction", "DocHistory"}) addActionItem(menu, prefix, a);
    addSeparator(menu);
    addActionItem(menu, prefix, "MoveUpAction");
    addActionItem(menu, prefix, "MoveDownAction");
    addSeparator(menu);
    addActionItem(menu, prefix, "DocProperties");
    addActionItem(menu, prefix, "DocEditAction");
    states = new Ui::TMenuItem(this, statesName, "Change Status");
    states->setBoundAction(action("DocChangeAction"));
    if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(states);
    else static_cast<Ui::TPopupMenu*>(menu)->add(states);
    addActionItem(menu, prefix, "DocRemoveAction");
    addActionItem(menu, prefix, "DocTemplateAction");
  };
  auto assignmentItems = [&](QObject* menu, std::string_view prefix, const char* assignmentsName) {
    auto* assignments = new Ui::TMenuItem(this, assignmentsName, "&Task Assignments");
    // This item and the next have no action behind them. They run command names that are absent
    // from kActions, so ActionListUpdate does not set their state.
    assignments->OnClick = [this](Ui::TMenuItem&) { runCommand("Assignment1Click"); };
    auto* todo = new Ui::TMenuItem(this, std::string(prefix) + "TodoList", "Todo List");
    todo->setImageIndex(32);
    todo->OnClick = [this](Ui::TMenuItem&) { runCommand("TodoListClick"); };
    for (auto* i : {assignments, todo}) {
      if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(i);
      else static_cast<Ui::TPopupMenu*>(menu)->add(i);
    }
    addActionItem(menu, prefix, "RemoveAssignment");
  };
  auto groupItems = [&](QObject* menu, std::string_view prefix, Ui::TMenuItem*& states, const char* statesName) {
    addActionItem(menu, prefix, "GroupCheckoutn");
    addActionItem(menu, prefix, "GroupCheckin");
    states = new Ui::TMenuItem(this, statesName, "&Progress State");
    if (auto* parent = dynamic_cast<Ui::TMenuItem*>(menu)) parent->add(states);
    else static_cast<Ui::TPopupMenu*>(menu)->add(states);
    addSeparator(menu);
    for (const char* a : {"Linker", "UnlinkAction1", "GroupDelete"}) addActionItem(menu, prefix, a);
  };

  top(TasksMMI, "TasksMMI", "Tas&ks");
  taskItems(TasksMMI, "MM", false);
  top(DocumentsMMI, "DocumentsMMI", "&Documents");
  documentItems(DocumentsMMI, "MMDoc", ChangeStatusMMI, "ChangeStatusMMI");
  top(AssignmentMMI, "AssignmentMMI", "&Assignment");
  assignmentItems(AssignmentMMI, "MMAssign", "TaskAssignmentsMMI");
  top(GroupMMI, "GroupMMI", "&Group");
  groupItems(GroupMMI, "MMGroup", GProgressStateDublMI, "GProgressStateDublMI");
  DocumentsMMI->setVisible(false);
  AssignmentMMI->setVisible(false);
  GroupMMI->setVisible(false);

  TGPopupMenu = new Ui::TPopupMenu(this, "TGPopupMenu");
  taskItems(TGPopupMenu, "TG", true);
  DocumPopupMenu = new Ui::TPopupMenu(this, "DocumPopupMenu");
  documentItems(DocumPopupMenu, "DP", ChangeStatusMI, "ChangeStatusMI");
  AssignPopupMenu = new Ui::TPopupMenu(this, "AssignPopupMenu");
  assignmentItems(AssignPopupMenu, "AP", "Assignment1");
  TGSelPopup = new Ui::TPopupMenu(this, "TGSelPopup");
  groupItems(TGSelPopup, "GS", GProgressStateMI, "GProgressStateMI");

  FixColMenu = new Ui::TPopupMenu(this, "FixColMenu");
  const struct {
    const char* name;
    const char* caption;
    int image;
  } columnItems[] = {{"HideColumn1", "&Hide Column", 24},
                     {"MoveRight1", "Move &Right", 18},
                     {"MoveLeft1", "Move &Left", 19},
                     {"ColumnOptions1", "Column &Options", 20}};
  // The column items have no action either, and they carry no column: headerPopup stores it before
  // this menu opens.
  for (const auto& c : columnItems) {
    auto* item = new Ui::TMenuItem(this, c.name, c.caption);
    item->setImageIndex(c.image);
    const std::string name = c.name;
    item->OnClick = [this, name](Ui::TMenuItem&) { runCommand(name); };
    FixColMenu->add(item);
  }

  DemoTaskPM = new Ui::TPopupMenu(this, "DemoTaskPM");
  addActionItem(DemoTaskPM, "DT", "PropertiesA");
  addSeparator(DemoTaskPM);
  addActionItem(DemoTaskPM, "DT", "Expand1");
  addActionItem(DemoTaskPM, "DT", "Colaps1");
  addSeparator(DemoTaskPM);
  addActionItem(DemoTaskPM, "DT", "EmailAboutTaskAction");
  DemoDocPM = new Ui::TPopupMenu(this, "DemoDocPM");
  for (const char* a : {"DocProperties", "DocEditAction", "DocHistory"}) addActionItem(DemoDocPM, "DD", a);
  addSeparator(DemoDocPM);
  addActionItem(DemoDocPM, "DD", "EmailAboutTaskAction");
}

// The choice rests on the grid's fMultiSelect flag, the number of marked rows and the kind of the
// current row. The switch has no default, so a new RowPopup value opens nothing until it gets a
// case here.
void TProjectForm::showRowPopup(int x, int y) {
  const int marked = Views::markedRowCount(*fController);
  const Views::PopupPoint at = Views::popupPointAt(x, y);
  switch (Views::rowPopupFor(fController->grid().fMultiSelect, marked, fController->rowKind())) {
    case Views::RowPopup::GroupMenu: TGSelPopup->popup(at.x, at.y); break;
    case Views::RowPopup::AssignmentMenu: AssignPopupMenu->popup(at.x, at.y); break;
    case Views::RowPopup::DocumentMenu: DocumPopupMenu->popup(at.x, at.y); break;
    case Views::RowPopup::TaskMenu: TGPopupMenu->popup(at.x, at.y); break;
  }
}

// Opens the short menus of a read-only grid. The flag goes up before the cell is selected and
// comes down at the end, so a return added in between would leave it set.
void TProjectForm::limitedGridPopup(int x, int y) {
  TreeGrid& grid = fController->grid();
  fController->setInReadOnlyPopup(true);
  // Selecting the grid's own current cell again brings the controller to that row before rowKind
  // is read, since a read-only grid does not follow the selection by itself.
  fController->gridSelectCell(grid.col(), grid.row());
  const int kind = fController->rowKind();
  if (kind == 0) DemoTaskPM->popup(x + 2, y + 2);
  else if (kind == 1) DemoDocPM->popup(x + 2, y + 2);
  fController->setInReadOnlyPopup(false);
}

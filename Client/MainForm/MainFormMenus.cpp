// The main window's menu tree and tool bar. Group indexes follow the menu
// merging of the MDI children: 0 and 1 before a child's menus, 3 and 5 after.
#include "MainForm.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "Ui/ToolBar.h"

namespace {

// Makes a top-level entry but doesn't insert it anywhere; the caller has to add it to a menu.
Ui::TMenuItem* submenu(QObject* owner, std::string_view name, const char* caption, int groupIndex) {
  auto* item = new Ui::TMenuItem(owner, name, QString::fromUtf8(caption));
  // Set before the caller adds the item, so the main menu already sees the group when the entry is
  // inserted.
  item->setGroupIndex(groupIndex);
  return item;
}

}  // namespace

// Adds an item driven by an action and records it under its own name for menuItem(). The item is
// returned so that callers can adjust it in the same statement, for example to hide it or turn it
// into a radio item.
Ui::TMenuItem* TMainForm::addItem(Ui::TMenuItem* menu, std::string_view name, std::string_view actionName) {
  auto* item = new Ui::TMenuItem(this, name);
  // An empty action name leaves the item unbound. A name missing from the list would bind null,
  // because action() gives null for it, so buildActions has to come first.
  if (!actionName.empty()) item->setBoundAction(action(actionName));
  menu->add(item);
  // Item names must be unique across all the menus, since a second emplace under the same name is
  // ignored.
  fItems.emplace(std::string(name), item);
  return item;
}

// A separator is an item with the caption "-" and an empty name. It isn't recorded in fItems, so
// menuItem() can't find it; code that needs one later must keep the returned pointer.
Ui::TMenuItem* TMainForm::addSeparator(Ui::TMenuItem* menu, bool visible) {
  auto* item = new Ui::TMenuItem(this, "", QStringLiteral("-"));
  item->setVisible(visible);
  menu->add(item);
  return item;
}

// Takes the item's name, not the action's, and gives null when there is none. The log command, for
// instance, is found as "miShowLog", while "ShowLog" is the name of its action.
Ui::TMenuItem* TMainForm::menuItem(std::string_view name) const {
  const auto found = fItems.find(name);
  return found == fItems.end() ? nullptr : found->second;
}

// Builds the tree from left to right and top to bottom, so the order of the calls is the order on
// screen. The actions must exist already. The finished tree is attached to the window only at the
// end.
void TMainForm::buildMenus() {
  MainMenu1 = new Ui::TMainMenu(this, "MainMenu1");
  // Adds a top-level menu and records it in fItems as well, so that menuItem() finds whole menus
  // as well as single commands.
  const auto top = [this](std::string_view name, const char* caption, int group) {
    Ui::TMenuItem* m = submenu(this, name, caption, group);
    MainMenu1->add(m);
    fItems.emplace(std::string(name), m);
    return m;
  };
  // For items without an action: parents of submenus, and commands that are handled through the
  // item itself. The caption has to be given here because there is no action to supply one.
  const auto plain = [this](Ui::TMenuItem* menu, std::string_view name, const char* caption) {
    auto* item = new Ui::TMenuItem(this, name, QString::fromUtf8(caption));
    menu->add(item);
    fItems.emplace(std::string(name), item);
    return item;
  };

  Ui::TMenuItem* tolm = top("TOLM1", "&TOLM", 0);
  addItem(tolm, "Login1", "LoginAction");
  addItem(tolm, "Logout1", "LogoutAction");
  // The action's own caption is the bare word "RefreshAction", so the item gets a readable text.
  // This must follow the binding, which addItem has already done when it returns.
  addItem(tolm, "RefreshAllData", "RefreshAction")->setCaption(QStringLiteral("Refresh All from Server"));
  addSeparator(tolm);
  addItem(tolm, "Workoffline1", "WorkOfflineAction");
  addSeparator(tolm);
  addItem(tolm, "Exit2", "AppExitAction");

  Ui::TMenuItem* project = top("ProjectMI", "&Project ", 0);
  addItem(project, "FileNewItem", "ProjectNewAction");
  addItem(project, "NewFromTemplate1", "ProjectNewFromTempAction");
  addItem(project, "FileOpenItem", "ProjectOpenAction");
  Ui::TMenuItem* reopen = plain(project, "ReopenMI", "&Reopen");
  // Gives the item a submenu although it has no entries yet; none are added here. The custom view
  // and report lists further down start empty in the same way.
  reopen->ensureSubMenu();
  addItem(project, "FileCloseItem", "ProjectCloseAction");
  // Hidden on the item as well as on its action, which buildActions has already made invisible.
  addItem(project, "FileSaveAsItem", "ProjectSaveAsAction")->setVisible(false);
  addItem(project, "SaveAsTemplate1", "ProjectSaveAsTemplateAction");
  addSeparator(project);
  addItem(project, "ProjectPrint1", "ProjectPrintAction");
  addItem(project, "Print1", "ProjectPrintPreviewAction");
  addItem(project, "PageSetup1", "PageSetupAction");
  addSeparator(project);
  addItem(project, "ProjectInfo1", "ProjectInfo");
  addItem(project, "ChangeWorkingTime2", "ChangeWorkingTimeAction");
  // Kept in the tree but not shown, so the working time command and Import appear without a line
  // between them.
  addSeparator(project, false);
  addItem(project, "Import1", "ProjectImportAction");
  addItem(project, "Export1", "ProjectExportAction");
  addSeparator(project);
  addItem(project, "AddtoServer1", "ProjectAddToServerAction");
  addItem(project, "RemoveProject1", "RemoveProject");

  Ui::TMenuItem* edit = top("Edit1", "&Edit", 1);
  addItem(edit, "CutItem", "EditCut1");
  addItem(edit, "CopyItem", "EditCopy1");
  addItem(edit, "PasteItem", "EditPaste1");

  Ui::TMenuItem* view = top("ViewMI", "&View", 3);
  // Turns an item into a radio item. The number tells the sets in this menu apart: 2 for the
  // project views, 77 for the to-do custom views, and 78 for the to-do list, time sheet and
  // approvals. An item given the wrong number would share its mark with the wrong set.
  const auto radio = [](Ui::TMenuItem* item, int group) {
    item->setRadioItem(true);
    item->setGroupIndex(group);
    return item;
  };
  radio(addItem(view, "ProjectDefaultView1", "ProjectDefaultViewAction"), 2);
  // The combined view is the one marked in set 2 when the window opens.
  radio(addItem(view, "CombinedTasksGanttChart1", "ViewCombined"), 2)->setChecked(true);
  radio(addItem(view, "CalendarGraf1", "ViewCalendar"), 2);
  radio(addItem(view, "ProjectTree1", "ViewTree"), 2);
  Ui::TMenuItem* customViews = radio(plain(view, "miCustomViews", "Project Custom Views"), 2);
  customViews->ensureSubMenu();
  Ui::TMenuItem* todoViews = radio(plain(view, "TodoCustomViewsMI", "Todo List Custom Views"), 77);
  todoViews->ensureSubMenu();
  addSeparator(view);
  // These two have no action. checkShowDocumentsAndAssignments looks them up by these names and
  // skips a name it can't find, so renaming one here would silently stop it from being ticked.
  plain(view, "ShowDocuments", "Show &Documents");
  plain(view, "ShowAssignments", "Show &Assignments");
  addItem(view, "miShowLog", "ShowLog");
  addSeparator(view);
  radio(addItem(view, "Todolist1", "ViewTodoAction"), 78);
  radio(addItem(view, "TimeSheetMI", "TimesheetAction"), 78)->setVisible(true);
  radio(addItem(view, "Notification1", "ViewApprovalsAction"), 78);
  addSeparator(view);
  addItem(view, "PublicProjectList2", "ViewPublicProjectsAction");
  addItem(view, "BAUProjectsMI", "ViewBAUAction");
  addItem(view, "OrgStructMI", "OrgStructAction");
  addItem(view, "TaskStateModel1", "TaskStateModelAction");
  addItem(view, "UserAccountsMI", "UserAccountsAction");

  Ui::TMenuItem* reports = top("ReportsMI", "&Reports", 3);
  addItem(reports, "ProgrammeGanttViewMI", "ProgrammeGanttAction");
  plain(reports, "ProjectSummary", "Project Summary")->ensureSubMenu();
  plain(reports, "TableReports", "Table Reports")->ensureSubMenu();
  // Neither shown nor enabled at the start, but still recorded, so menuItem("ReportDesign") can
  // reach it.
  Ui::TMenuItem* design = plain(reports, "ReportDesign", "Custom Table Report...");
  design->setVisible(false);
  design->setEnabled(false);

  Ui::TMenuItem* tools = top("Tools1", "&Tools", 5);
  addItem(tools, "ChangePassword1", "ChangePasswordAction");
  addItem(tools, "Options1", "OptionsAction");
  addSeparator(tools);
  // Needs no ensureSubMenu call, because the items added below go straight into it.
  Ui::TMenuItem* customize = plain(tools, "CustomizeMI", "Customize");
  addItem(customize, "ProjectDetailsMI", "ProjectDetailsAction");
  addItem(customize, "UserDetailsMI", "UserDetailsAction");
  addItem(customize, "CustomizeTaskDetails1", "TaskDetailsAction");
  addItem(customize, "CustomizeTimesheetValues1", "TimesheetValueAction");
  addItem(customize, "CustomizeReportDesign1", "ReportDesignAction");
  addItem(customize, "ProjectSummaryReportDesign1", "SummaryReportAction");
  addItem(customize, "CustomizeProjectList1", "ProjListCustomAction");
  addItem(customize, "CustomizeTodoList1", "TodoListCustomAction");

  Ui::TMenuItem* window = top("WindowMI", "&Window", 5);
  addItem(window, "WindowCascadeItem", "WindowCascade1");
  addItem(window, "WindowTileItem", "WindowTileHorizontal1");
  addItem(window, "WindowTileItem2", "WindowTileVertical1");
  addItem(window, "WindowMinimizeItem", "WindowMinimizeAll1");
  addItem(window, "WindowArrangeItem", "WindowArrangeAll1");

  Ui::TMenuItem* help = top("Help1", "&Help", 5);
  addItem(help, "Contents1", "HelpContents1");
  addItem(help, "HelpAboutItem", "HelpAbout1");

  // Comes last, when the tree is complete. The Window menu is also handed over separately, which
  // is why its pointer is kept.
  setMainMenu(MainMenu1);
  setWindowMenu(window);
}

// Creates the buttons in the order they are to appear. ToolBar and the actions must exist by now.
// A button and a menu item bound to the same name share one action, and so one handler.
void TMainForm::buildToolBar() {
  const auto button = [this](std::string_view name, const char* actionName, const char* hint = nullptr) {
    auto* b = new Ui::TToolButton(ToolBar, name);
    b->setAction(action(actionName));
    // Set after the action is assigned, so the text given here is the last one applied. Without a
    // hint nothing is overridden.
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  // A separator is an ordinary tool button switched to separator mode with a width, so it has a
  // name like the others.
  const auto separator = [this](std::string_view name, int width) {
    auto* b = new Ui::TToolButton(ToolBar, name);
    b->makeSeparator(width);
    return b;
  };
  button("RefreshBtn", "RefreshAction", "Refresh All from Server");
  separator("ToolbarSeparator1", 8);
  button("ToolButton9", "ProjectNewAction");
  button("ToolButton1", "ProjectOpenAction", "Open a project");
  separator("ToolButton3", 8);
  button("ToolButton4", "EditCut1");
  button("ToolButton5", "EditCopy1");
  button("ToolButton6", "EditPaste1");
  separator("ToolButton7", 8);
  button("CascadeBtn", "WindowCascade1");
  button("TileHorizBtn", "WindowTileHorizontal1");
  button("TileVertBtn", "WindowTileVertical1");
  auto* unused = new Ui::TToolButton(ToolBar, "ToolButton12");
  unused->setVisible(false);
  unused->setEnabled(false);
}

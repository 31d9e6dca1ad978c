/*
 * Decides which commands and controls of the main window are enabled, visible and checked, as a
 * pure function of a MainWindowState. Two constant tables pair names with rules; enabled and
 * visible evaluate those rules, and the public functions look up one name or walk a whole table.
 * No state is kept between calls, so the caller asks again after a change of log-in, active child
 * or selection. The action table's order matters too, since it settles which action gets a shared
 * shortcut. The last functions decide from an account's rights which views open.
 */
#include "MainWindowRules.h"

#include <algorithm>

#include "DbAccounts.h"

namespace AppLogic {

namespace {

// Conditions for enabling, evaluated in enabled(). A new value needs its own case there, because
// one without a case falls through to true.
enum class Enable {
  Always,
  LoggedIn,
  LoggedOut,
  ProjectOpen,
  ProjectWindow,
  Administrator,
  CreateProjects,     // new project: no update of its own, the log-in sets it
  NewFromTemplate,
  TodoView,
  TimesheetView,
  Approvals,
  Programme,
  UserDetails,
  ProjectDetails,
  ManageProjects,     // the custom-view editors
  RemoveProject,
  DefaultView,
  Edit,
  Cut,
  Paste,
  MdiChildren,
};

// Conditions for showing, evaluated in visible() apart from enabling: an action may be shown but
// disabled, or enabled but hidden.
enum class Show {
  Form,           // as the form declares it: visible
  Hidden,         // no menu item or button shows it
  Managers,
  Administrators,
  ManagersAndAdministrators,
  NotPlainUser,
  AdministratorOnly,  // visible while an administrator is logged in
  DefaultView,
};

// Actions whose check mark follows the state; None leaves both check fields at their defaults.
enum class Check { None, Offline, LogPanel };

// A row that names only its enabling rule is visible as the form declares it and has no check
// rule.
struct Rule {
  std::string_view name;
  Enable enable;
  Show show = Show::Form;
  Check check = Check::None;
};

// In the action list's order.
constexpr Rule kRules[] = {
    {"ProjectNewAction", Enable::CreateProjects},
    {"TaskDetailsAction", Enable::Administrator, Show::NotPlainUser},
    {"ProjectOpenAction", Enable::LoggedIn},
    {"ProjectCloseAction", Enable::LoggedIn},
    {"ProjectSaveAction", Enable::LoggedIn},
    {"ProjectSaveAsAction", Enable::LoggedIn, Show::Hidden},
    {"AppExitAction", Enable::Always},
    {"EditCut1", Enable::Cut},
    {"EditCopy1", Enable::Edit},
    {"EditPaste1", Enable::Paste},
    {"WindowCascade1", Enable::MdiChildren},
    {"WindowTileHorizontal1", Enable::MdiChildren},
    {"WindowTileVertical1", Enable::MdiChildren},
    {"WindowMinimizeAll1", Enable::MdiChildren},
    {"WindowArrangeAll1", Enable::MdiChildren},
    {"HelpAbout1", Enable::Always},
    {"ChangeWorkingTimeAction", Enable::ProjectWindow},
    {"OptionsAction", Enable::LoggedIn},
    {"ChangePasswordAction", Enable::LoggedIn},
    {"SaveCloseActivationAction", Enable::LoggedIn, Show::Hidden},
    {"ProjectPrintPreviewAction", Enable::ProjectOpen},
    {"ProjectImportAction", Enable::LoggedIn},
    {"ProjectExportAction", Enable::ProjectOpen},
    {"UserAccountsAction", Enable::LoggedIn},
    {"ProjectInfo", Enable::ProjectWindow},
    {"BackupAction", Enable::LoggedIn},
    {"RestorAction", Enable::LoggedIn},
    {"ArchiveAction", Enable::LoggedIn},
    {"UnarchiveAction", Enable::LoggedIn},
    {"ProjectSynchronizeAction", Enable::Always},
    {"ProjectAddToServerAction", Enable::ProjectOpen},
    {"ProjectListRefreshAction", Enable::Always},
    {"ProjectRefreshAction", Enable::ProjectOpen},
    {"DiscardCloseActivationAction", Enable::Always},
    {"ViewTasksAction", Enable::ProjectOpen},
    {"ViewTodoAction", Enable::TodoView},
    {"OrgStructAction", Enable::LoggedIn},
    {"LogoutAction", Enable::LoggedIn},
    {"LoginAction", Enable::LoggedOut},
    {"WorkOfflineAction", Enable::Always, Show::Form, Check::Offline},
    {"ViewTree", Enable::ProjectWindow, Show::NotPlainUser},
    {"ViewCalendar", Enable::ProjectWindow, Show::NotPlainUser},
    {"ViewCombined", Enable::ProjectWindow, Show::NotPlainUser},
    {"RemoveProject", Enable::RemoveProject, Show::ManagersAndAdministrators},
    {"ProjectSaveAsTemplateAction", Enable::ProjectOpen},
    {"TimesheetAction", Enable::TimesheetView},
    {"ShowLog", Enable::ProjectWindow, Show::NotPlainUser, Check::LogPanel},
    {"TaskStateModelAction", Enable::Always, Show::AdministratorOnly},
    {"ProjectPrintAction", Enable::ProjectOpen},
    {"PageSetupAction", Enable::ProjectOpen},
    {"ReopenAction", Enable::Always},
    {"ViewPublicProjectsAction", Enable::LoggedIn},
    {"ViewApprovalsAction", Enable::Approvals, Show::NotPlainUser},
    {"ProjectDefaultViewAction", Enable::DefaultView, Show::DefaultView},
    {"HelpContents1", Enable::Always},
    {"ViewBAUAction", Enable::LoggedIn},
    {"ProgrammeGanttAction", Enable::Programme, Show::NotPlainUser},
    {"UserDetailsAction", Enable::UserDetails, Show::NotPlainUser},
    {"ProjectDetailsAction", Enable::ProjectDetails, Show::NotPlainUser},
    {"TimesheetValueAction", Enable::Administrator, Show::NotPlainUser},
    {"ReportDesignAction", Enable::Administrator, Show::NotPlainUser},
    {"SummaryReportAction", Enable::Administrator, Show::NotPlainUser},
    {"ProjectNewFromTempAction", Enable::NewFromTemplate},
    {"TodoListCustomAction", Enable::ManageProjects, Show::NotPlainUser},
    {"ProjListCustomAction", Enable::ManageProjects, Show::NotPlainUser},
    {"RefreshAction", Enable::LoggedIn},
};

bool projectWindow(const MainWindowState& s) { return s.activeChild == ChildKind::ProjectWindow; }
// Needs the active child to be a project window as well; the projectOpen flag alone does not
// count.
bool projectOpen(const MainWindowState& s) { return projectWindow(s) && s.projectOpen; }
bool managerOrAdministrator(const AccountRights& r) { return r.manageProjects || r.systemAdministrator; }

// Most rules about rights also require the log-in, so rights left over in the state of a
// logged-out window enable nothing through them.
bool enabled(Enable rule, const MainWindowState& s) {
  const AccountRights& r = s.rights;
  const bool in = s.loggedIn;
  // The standard edit commands act on a task or document first, else on the
  // focused text control.
  const bool onObject = s.activeChild != ChildKind::None && s.currentObjectInProject;
  const EditTarget& t = s.editTarget;
  switch (rule) {
    case Enable::Always: return true;
    case Enable::LoggedIn: return in;
    case Enable::LoggedOut: return !in;
    case Enable::ProjectOpen: return projectOpen(s);
    case Enable::ProjectWindow: return projectWindow(s);
    case Enable::Administrator: return in && r.systemAdministrator;
    // The log-in alone sets it; a logged-out window has no profile to add to.
    case Enable::CreateProjects: return in && r.createProjects;
    case Enable::NewFromTemplate: return in && r.createProjects;
    // Managers and administrators get the view without holding the to-do right themselves; the
    // timesheet rule works the same way.
    case Enable::TodoView: return in && (managerOrAdministrator(r) || r.todoListUser);
    case Enable::TimesheetView: return in && (managerOrAdministrator(r) || r.timesheetUser);
    case Enable::Approvals: return in && managerOrAdministrator(r);
    case Enable::Programme: return in && !r.noProjectRights();
    case Enable::UserDetails: return in && r.viewAccountDetails;
    case Enable::ProjectDetails: return in && r.viewProjectDetails;
    case Enable::ManageProjects: return in && r.manageProjects;
    // Needs no log-in test of its own. An administrator may remove any open project, another
    // account just one that is local.
    case Enable::RemoveProject: return projectOpen(s) && (r.systemAdministrator || s.projectLocal);
    case Enable::DefaultView: return projectOpen(s) && s.projectHasDefaultView;
    // Copying needs a selection but may be done from a read-only control. Cut adds the read-only
    // test because it changes the text, and Paste asks for clipboard text instead of a selection.
    case Enable::Edit: return onObject || (t.isTextControl && t.hasSelection);
    case Enable::Cut: return onObject || (t.isTextControl && t.hasSelection && !t.readOnly);
    case Enable::Paste: return onObject || (t.isTextControl && t.clipboardHasText && !t.readOnly);
    case Enable::MdiChildren: return s.childCount > 0;
  }
  // Reached only by a value without a case above; such a command stays enabled.
  return true;
}

// Visibility by rights is set for the logged-in account; logged out, the
// window shows what the form declares.
bool visible(Show rule, const MainWindowState& s) {
  const AccountRights& r = s.rights;
  switch (rule) {
    case Show::Form: return true;
    case Show::Hidden: return false;
    // The rules of this form are true when logged out and look at the rights only after log-in. A
    // manager-only item is therefore visible at the log-in screen and disappears for an account
    // without that right.
    case Show::Managers: return !s.loggedIn || r.manageProjects;
    case Show::Administrators: return !s.loggedIn || r.systemAdministrator;
    case Show::ManagersAndAdministrators: return !s.loggedIn || managerOrAdministrator(r);
    case Show::NotPlainUser: return !s.loggedIn || !r.plainUser();
    // The reverse of the rules above: hidden while logged out, so the log-in has to reveal it.
    case Show::AdministratorOnly: return s.loggedIn && r.systemAdministrator;
    case Show::DefaultView: return projectOpen(s) && s.projectHasDefaultView;
  }
  return true;
}

// Puts the three independent answers for one row together.
CommandState stateOf(const Rule& rule, const MainWindowState& s) {
  CommandState out;
  out.enabled = enabled(rule.enable, s);
  out.visible = visible(rule.show, s);
  switch (rule.check) {
    case Check::None: break;
    case Check::Offline:
      // Tells the caller that the check mark is governed here, so that an unchecked result is
      // applied too and not taken for having no rule.
      out.checkRule = true;
      out.checked = s.offline;
      break;
    case Check::LogPanel:
      out.checkRule = true;
      // The panel's flag counts only while a project window is active; with another child in front
      // the mark is cleared.
      out.checked = projectWindow(s) && s.logPanelVisible;
      break;
  }
  return out;
}

// The counterpart of Rule for menu items and buttons that are not actions. Enabling is a function
// here, as several of these conditions have no value in Enable.
struct ComponentRule {
  std::string_view name;
  Show show;
  // Enabling; nullptr leaves it as it is.
  bool (*enable)(const MainWindowState&);
};

bool projectWindowActive(const MainWindowState& s) { return projectWindow(s); }
bool customViewsUsable(const MainWindowState& s) { return s.loggedIn && !s.rights.noProjectRights(); }
// Logged in, this is false in one case only: no project rights and no to-do right. An account with
// project rights passes even when it is not a to-do user.
bool todoViewsUsable(const MainWindowState& s) {
  return s.loggedIn && !(s.rights.noProjectRights() && !s.rights.todoListUser);
}
// An empty report list disables the menu but does not hide it, since its row uses Show::Form.
bool tableReportsUsable(const MainWindowState& s) { return s.loggedIn && s.tableReportItems > 0; }
bool summaryReportsUsable(const MainWindowState& s) { return s.loggedIn && s.summaryReportItems > 0; }

// Searched by exact name, so an entry has to match the component's name letter for letter.
const ComponentRule kComponents[] = {
    {"ProjectMI", Show::Managers, nullptr},
    {"ToolButton9", Show::Managers, nullptr},
    {"ToolButton1", Show::Managers, nullptr},
    {"UserAccountsMI", Show::Administrators, nullptr},
    {"OrgStructMI", Show::ManagersAndAdministrators, nullptr},
    {"ShowDocuments", Show::NotPlainUser, &projectWindowActive},
    {"ShowAssignments", Show::NotPlainUser, &projectWindowActive},
    {"miCustomViews", Show::NotPlainUser, &customViewsUsable},
    {"TodoCustomViewsMI", Show::Form, &todoViewsUsable},
    {"WindowMI", Show::NotPlainUser, nullptr},
    {"CascadeBtn", Show::NotPlainUser, nullptr},
    {"TileHorizBtn", Show::NotPlainUser, nullptr},
    {"TileVertBtn", Show::NotPlainUser, nullptr},
    {"ProjectSummary", Show::Form, &summaryReportsUsable},
    {"TableReports", Show::Form, &tableReportsUsable},
};

CommandState componentStateOf(const ComponentRule& rule, const MainWindowState& s) {
  CommandState out;
  out.visible = visible(rule.show, s);
  // Without a function the result says enabled, whatever the state.
  out.enabled = rule.enable ? rule.enable(s) : true;
  return out;
}

}  // namespace

const std::vector<std::string_view>& mainWindowActionNames() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. The views point into the string literals of the table.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Rule& r : kRules) out.push_back(r.name);
    return out;
  }();
  return names;
}

// One result per row in table order, so entry i belongs to name i of mainWindowActionNames.
std::vector<NamedCommandState> mainWindowActionStates(const MainWindowState& state) {
  std::vector<NamedCommandState> out;
  out.reserve(std::size(kRules));
  for (const Rule& r : kRules) out.push_back({std::string(r.name), stateOf(r, state)});
  return out;
}

// A linear search. An unknown name gets a default CommandState, which the caller cannot tell from
// a real result.
CommandState mainWindowActionState(std::string_view action, const MainWindowState& state) {
  for (const Rule& r : kRules)
    if (r.name == action) return stateOf(r, state);
  return {};
}

std::vector<NamedCommandState> mainWindowComponentStates(const MainWindowState& state) {
  std::vector<NamedCommandState> out;
  for (const ComponentRule& c : kComponents) out.push_back({std::string(c.name), componentStateOf(c, state)});
  return out;
}

CommandState mainWindowComponentState(std::string_view component, const MainWindowState& state) {
  for (const ComponentRule& c : kComponents)
    if (c.name == component) return componentStateOf(c, state);
  return {};
}

// The narrow width is for a logged-in plain user, whose NotPlainUser and similar buttons are
// hidden; logged out, the separator keeps its full 8.
int toolbarSeparatorWidth(const MainWindowState& state) {
  return state.loggedIn && state.rights.plainUser() ? 1 : 8;
}

// Returns the first action that holds the shortcut and is both enabled and visible. When two hold
// the same one and the earlier is disabled, the later gets it; when none qualifies the result is
// empty.
std::string_view shortcutOwner(std::string_view shortcut, const std::vector<ShortcutHolder>& holders,
                               const MainWindowState& state) {
  // The action list's order decides, not the order of the holders given.
  for (const Rule& r : kRules) {
    // Matches both name and shortcut exactly, so a holder whose action is not in the table is
    // never found.
    const bool holds = std::any_of(holders.begin(), holders.end(), [&](const ShortcutHolder& h) {
      return h.action == r.name && h.shortcut == shortcut;
    });
    // The state is worked out only for actions that hold the shortcut.
    if (!holds) continue;
    const CommandState st = stateOf(r, state);
    if (st.enabled && st.visible) return r.name;
  }
  return {};
}

// False in one case: an account without project rights that already has the view open. Other
// accounts may open a further one.
bool opensNewTodoView(const AccountRights& rights, bool todoViewOpen) {
  return !(rights.noProjectRights() && todoViewOpen);
}

bool opensNewTimesheetView(const AccountRights& rights, bool timesheetViewOpen) {
  return !(rights.noProjectRights() && timesheetViewOpen);
}

// One approvals view at a time, whatever the account's rights.
bool opensApprovalsView(bool approvalsViewOpen) { return !approvalsViewOpen; }

// Only accounts without project rights get a start view. The to-do right is tested first, so an
// account with both rights starts in the to-do list, and one with neither starts with no view.
StartView startViewFor(const AccountRights& rights) {
  if (!rights.noProjectRights()) return StartView::None;
  if (rights.todoListUser) return StartView::Todo;
  return rights.timesheetUser ? StartView::Timesheet : StartView::None;
}

// Copies the answers into plain flags, so the rules above need no Account. The result is a
// snapshot: a later change to the account shows only after another call.
AccountRights accountRightsOf(const Account& a) {
  AccountRights r;
  r.systemAdministrator = a.isSystemAdministrator();
  r.manageProjects = a.canManageProjects();
  r.createProjects = a.canCreateProjects();
  r.todoListUser = a.isTodoListUser();
  r.timesheetUser = a.isTimesheetUser();
  r.viewProjectDetails = a.canViewProjectDetails();
  r.viewAccountDetails = a.canViewAccountDetails();
  return r;
}

}  // namespace AppLogic

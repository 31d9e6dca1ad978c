// The main window's action rules: from what the window sees (who is logged
// in with which rights, the active child window, its project) to each
// action's enabled, visible and checked state, and the menu items and tool
// buttons whose visibility follows the account's rights. No window library:
// the frame feeds a MainWindowState on every idle pass and applies the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Account;

namespace AppLogic {

struct AccountRights {
  bool systemAdministrator = false;
  bool manageProjects = false;
  bool createProjects = false;
  bool todoListUser = false;
  bool timesheetUser = false;
  bool viewProjectDetails = false;
  bool viewAccountDetails = false;

  // Neither administrator nor allowed to create or manage projects.
  bool noProjectRights() const { return !systemAdministrator && !createProjects && !manageProjects; }
  // Neither administrator nor allowed to manage projects.
  bool plainUser() const { return !systemAdministrator && !manageProjects; }
};

enum class ChildKind { None, ProjectWindow, TodoView, TimesheetView, Other };

// What the focused control of the active child allows for the standard edit
// commands, when the child's current object is no task or document.
struct EditTarget {
  bool isTextControl = false;
  bool hasSelection = false;
  bool readOnly = false;
  bool clipboardHasText = false;
};

struct MainWindowState {
  bool loggedIn = false;
  AccountRights rights;
  ChildKind activeChild = ChildKind::None;
  int childCount = 0;
  // The active project window shows a project.
  bool projectOpen = false;
  // That project lives only in this profile (not on a server).
  bool projectLocal = false;
  bool projectHasDefaultView = false;
  bool logPanelVisible = false;
  bool offline = false;
  // The active child's current object is a task or document of a project.
  bool currentObjectInProject = false;
  EditTarget editTarget;
  int tableReportItems = 0;
  int summaryReportItems = 0;
};

struct CommandState {
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  // Whether the rules decide the check mark (else the window keeps it).
  bool checkRule = false;
};

struct NamedCommandState {
  std::string name;
  CommandState state;
};

// Every action of the main window's action list, in the list's order.
const std::vector<std::string_view>& mainWindowActionNames();

// The state of every action, in the list's order.
std::vector<NamedCommandState> mainWindowActionStates(const MainWindowState& state);
// One action's state; an unknown name is enabled and visible.
CommandState mainWindowActionState(std::string_view action, const MainWindowState& state);

// Menu items and tool buttons that the rules set (the View and Reports
// items without an action, the menus and buttons hidden by rights).
std::vector<NamedCommandState> mainWindowComponentStates(const MainWindowState& state);
CommandState mainWindowComponentState(std::string_view component, const MainWindowState& state);

// Width of the tool bar's first separator: 1 for a plain user, else 8.
int toolbarSeparatorWidth(const MainWindowState& state);

// Which action a key press runs when several carry the same shortcut: the
// first in the list's order that is enabled; empty when none is.
struct ShortcutHolder {
  std::string_view action;
  std::string_view shortcut;
};
std::string_view shortcutOwner(std::string_view shortcut, const std::vector<ShortcutHolder>& holders,
                               const MainWindowState& state);

// What the view commands do when run.
// A to-do view opens unless the account has no project rights and one is
// open already; the same for the timesheet view.
bool opensNewTodoView(const AccountRights& rights, bool todoViewOpen);
bool opensNewTimesheetView(const AccountRights& rights, bool timesheetViewOpen);
// One approvals view for every account.
bool opensApprovalsView(bool approvalsViewOpen);
// The view opened after login for an account without project rights: the
// to-do list for a to-do list user, else the timesheet for a timesheet user.
enum class StartView { None, Todo, Timesheet };
StartView startViewFor(const AccountRights& rights);
// The rights of an account as the rules read them.
AccountRights accountRightsOf(const Account& account);

}  // namespace AppLogic

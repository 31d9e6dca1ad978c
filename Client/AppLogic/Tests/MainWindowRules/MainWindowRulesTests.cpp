// The main window's action rules as one table: every action's enabled and
// visible state for a logged-out window, a plain (to-do) user, a timesheet
// user, a project manager and an administrator without project-management
// rights, without and with an active project window on a server or a local
// project. Then the rules that need more state: edit commands, the default
// view, check marks, the shared Ctrl+R and the view commands' decisions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "MainWindowRules.h"

using namespace AppLogic;

namespace {

// The order here fixes the place of each digit in the expected strings below, and kColumns, being
// last, gives their length of nine. A new column needs a case in column() and one more digit in
// every string.
enum Column { kOut, kPlain, kTimesheet, kManager, kAdmin, kManagerServer, kManagerLocal, kAdminServer, kPlainLocal,
              kColumns };

// This is the account that kNotPlain singles out: after login it has the to-do right and nothing
// else.
AccountRights plainUser() {
  AccountRights r;
  r.todoListUser = true;
  return r;
}
AccountRights timesheetUser() {
  AccountRights r;
  r.timesheetUser = true;
  return r;
}
// Has viewProjectDetails but not viewAccountDetails, so the table can tell the two apart:
// ProjectDetailsAction is enabled for this account, UserDetailsAction is not.
AccountRights manager() {
  AccountRights r;
  r.manageProjects = true;
  r.createProjects = true;
  r.todoListUser = true;
  r.timesheetUser = true;
  r.viewProjectDetails = true;
  return r;
}
// An administrator who may not manage or create projects.
AccountRights administrator() {
  AccountRights r;
  r.systemAdministrator = true;
  r.viewAccountDetails = true;
  r.viewProjectDetails = true;
  return r;
}

// Sets every field that together describes a logged-in account with an active project window.
// Tests start from this state and then change one field, so that a changed result can only come
// from that field.
MainWindowState withProject(AccountRights rights, bool local) {
  MainWindowState s;
  s.loggedIn = true;
  s.rights = rights;
  s.activeChild = ChildKind::ProjectWindow;
  s.childCount = 1;
  s.projectOpen = true;
  s.projectLocal = local;
  return s;
}

// Builds the state for one digit of the expected strings. The account-only cases break out to the
// shared login at the end, the logged-out case returns before it, and the project cases return a
// state that withProject has already logged in.
MainWindowState column(int c) {
  MainWindowState s;
  switch (c) {
    case kOut: return s;
    case kPlain: s.rights = plainUser(); break;
    case kTimesheet: s.rights = timesheetUser(); break;
    case kManager: s.rights = manager(); break;
    case kAdmin: s.rights = administrator(); break;
    case kManagerServer: return withProject(manager(), false);
    case kManagerLocal: return withProject(manager(), true);
    case kAdminServer: return withProject(administrator(), false);
    case kPlainLocal: return withProject(plainUser(), true);
  }
  s.loggedIn = true;
  return s;
}

// Columns: out, plain, timesheet, manager, admin, manager+server project,
// manager+local project, admin+server project, plain+local project.
const char* const kAll = "111111111";
// Also serves as the expected string for check marks in the action table test.
const char* const kNone = "000000000";
const char* const kLoggedIn = "011111111";
// The last four columns, those with an active project window, whatever the account and whether the
// project is local.
const char* const kProjectWindow = "000001111";
// Zero at columns 1 and 8, the plain user without and with a project. The logged-out window keeps
// its 1, so these items disappear only once such a user has logged in.
const char* const kNotPlain = "100111110";
// Columns 4 and 7, the administrator without and with a project.
const char* const kAdministrator = "000010010";

// Both strings hold one digit per column, 1 for true and 0 for false.
struct ActionRow {
  const char* name;
  const char* enabled;
  const char* visible;
};

// Rows must follow the order of mainWindowActionNames(), because the first test compares them by
// index. As a reading example, "000101100" has ones at columns 3, 5 and 6: the manager with no
// project, a server project and a local one, but neither the administrator nor the plain user.
const ActionRow kActionTable[] = {
    {"ProjectNewAction", "000101100", kAll},
    {"TaskDetailsAction", kAdministrator, kNotPlain},
    {"ProjectOpenAction", kLoggedIn, kAll},
    {"ProjectCloseAction", kLoggedIn, kAll},
    {"ProjectSaveAction", kLoggedIn, kAll},
    {"ProjectSaveAsAction", kLoggedIn, kNone},
    {"AppExitAction", kAll, kAll},
    {"EditCut1", kNone, kAll},
    {"EditCopy1", kNone, kAll},
    {"EditPaste1", kNone, kAll},
    {"WindowCascade1", kProjectWindow, kAll},
    {"WindowTileHorizontal1", kProjectWindow, kAll},
    {"WindowTileVertical1", kProjectWindow, kAll},
    {"WindowMinimizeAll1", kProjectWindow, kAll},
    {"WindowArrangeAll1", kProjectWindow, kAll},
    {"HelpAbout1", kAll, kAll},
    {"ChangeWorkingTimeAction", kProjectWindow, kAll},
    {"OptionsAction", kLoggedIn, kAll},
    {"ChangePasswordAction", kLoggedIn, kAll},
    {"SaveCloseActivationAction", kLoggedIn, kNone},
    {"ProjectPrintPreviewAction", kProjectWindow, kAll},
    {"ProjectImportAction", kLoggedIn, kAll},
    {"ProjectExportAction", kProjectWindow, kAll},
    {"UserAccountsAction", kLoggedIn, kAll},
    {"ProjectInfo", kProjectWindow, kAll},
    {"BackupAction", kLoggedIn, kAll},
    {"RestorAction", kLoggedIn, kAll},
    {"ArchiveAction", kLoggedIn, kAll},
    {"UnarchiveAction", kLoggedIn, kAll},
    {"ProjectSynchronizeAction", kAll, kAll},
    {"ProjectAddToServerAction", kProjectWindow, kAll},
    {"ProjectListRefreshAction", kAll, kAll},
    {"ProjectRefreshAction", kProjectWindow, kAll},
    {"DiscardCloseActivationAction", kAll, kAll},
    {"ViewTasksAction", kProjectWindow, kAll},
    {"ViewTodoAction", "010111111", kAll},
    {"OrgStructAction", kLoggedIn, kAll},
    {"LogoutAction", kLoggedIn, kAll},
    {"LoginAction", "100000000", kAll},
    {"WorkOfflineAction", kAll, kAll},
    {"ViewTree", kProjectWindow, kNotPlain},
    {"ViewCalendar", kProjectWindow, kNotPlain},
    {"ViewCombined", kProjectWindow, kNotPlain},
    // Administrators remove any project, others local ones only.
    {"RemoveProject", "000000111", kNotPlain},
    {"ProjectSaveAsTemplateAction", kProjectWindow, kAll},
    {"TimesheetAction", "001111110", kAll},
    {"ShowLog", kProjectWindow, kNotPlain},
    {"TaskStateModelAction", kAll, kAdministrator},
    {"ProjectPrintAction", kProjectWindow, kAll},
    {"PageSetupAction", kProjectWindow, kAll},
    {"ReopenAction", kAll, kAll},
    {"ViewPublicProjectsAction", kLoggedIn, kAll},
    {"ViewApprovalsAction", "000111110", kNotPlain},
    {"ProjectDefaultViewAction", kNone, kNone},
    {"HelpContents1", kAll, kAll},
    {"ViewBAUAction", kLoggedIn, kAll},
    {"ProgrammeGanttAction", "000111110", kNotPlain},
    {"UserDetailsAction", kAdministrator, kNotPlain},
    {"ProjectDetailsAction", "000111110", kNotPlain},
    {"TimesheetValueAction", kAdministrator, kNotPlain},
    {"ReportDesignAction", kAdministrator, kNotPlain},
    {"SummaryReportAction", kAdministrator, kNotPlain},
    {"ProjectNewFromTempAction", "000101100", kAll},
    {"TodoListCustomAction", "000101100", kNotPlain},
    {"ProjListCustomAction", "000101100", kNotPlain},
    {"RefreshAction", kLoggedIn, kAll},
};

// Rows are looked up by name, so their order is free; only their number is compared with the
// rules' list. The last two are disabled throughout because column() sets no report items; a later
// test supplies them.
const ActionRow kComponentTable[] = {
    {"ProjectMI", kAll, "100101100"},
    {"ToolButton9", kAll, "100101100"},
    {"ToolButton1", kAll, "100101100"},
    {"UserAccountsMI", kAll, "100010010"},
    {"OrgStructMI", kAll, kNotPlain},
    {"ShowDocuments", kProjectWindow, kNotPlain},
    {"ShowAssignments", kProjectWindow, kNotPlain},
    {"miCustomViews", "000111110", kNotPlain},
    {"TodoCustomViewsMI", "010111111", kAll},
    {"WindowMI", kAll, kNotPlain},
    {"CascadeBtn", kAll, kNotPlain},
    {"TileHorizBtn", kAll, kNotPlain},
    {"TileVertBtn", kAll, kNotPlain},
    {"ProjectSummary", kNone, kAll},
    {"TableReports", kNone, kAll},
};

// Turns one field of the states into a string of the same form as the tables, so a failed
// comparison shows which columns differ. The lambdas passed as pick capture nothing, which is what
// lets them convert to a plain function pointer.
std::string flags(bool (*pick)(const CommandState&), const std::vector<CommandState>& states) {
  std::string out;
  for (const CommandState& s : states) out += pick(s) ? '1' : '0';
  return out;
}

}  // namespace

TEST(MainWindowRules, EveryActionOfTheListHasItsRowInListOrder) {
  const auto& names = mainWindowActionNames();
  // An ASSERT, since the loop below indexes kActionTable with positions from the names list and
  // must not run past its end.
  ASSERT_EQ(names.size(), std::size(kActionTable));
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kActionTable[i].name) << i;
}

TEST(MainWindowRules, ActionTableOverAccountsAndProjectWindows) {
  std::map<std::string, std::vector<CommandState>> byAction;
  // Columns form the outer loop, so each action's states are collected in column order and line up
  // with the digits of its row.
  for (int c = 0; c < kColumns; ++c)
    for (const NamedCommandState& n : mainWindowActionStates(column(c))) byAction[n.name].push_back(n.state);
  for (const ActionRow& row : kActionTable) {
    SCOPED_TRACE(row.name);
    // A row whose action is missing from the results makes at() throw and fails the test, instead
    // of comparing against an empty list.
    const auto& states = byAction.at(row.name);
    EXPECT_EQ(flags([](const CommandState& s) { return s.enabled; }, states), row.enabled);
    EXPECT_EQ(flags([](const CommandState& s) { return s.visible; }, states), row.visible);
    // Only the two marked actions carry a mark, and none is set here.
    EXPECT_EQ(flags([](const CommandState& s) { return s.checked; }, states), kNone);
  }
}

TEST(MainWindowRules, MenuItemsAndButtonsOverAccountsAndProjectWindows) {
  for (const ActionRow& row : kComponentTable) {
    SCOPED_TRACE(row.name);
    std::vector<CommandState> states;
    for (int c = 0; c < kColumns; ++c) states.push_back(mainWindowComponentState(row.name, column(c)));
    EXPECT_EQ(flags([](const CommandState& s) { return s.enabled; }, states), row.enabled);
    EXPECT_EQ(flags([](const CommandState& s) { return s.visible; }, states), row.visible);
  }
  EXPECT_EQ(mainWindowComponentStates(column(kManager)).size(), std::size(kComponentTable));
  std::string widths;
  // Writes 1 for a width of exactly 1 and 8 for any other. The ones fall at columns 1, 2 and 8:
  // the plain and timesheet users. The logged-out window and the manager and administrator columns
  // get the other width.
  for (int c = 0; c < kColumns; ++c) widths += toolbarSeparatorWidth(column(c)) == 1 ? '1' : '8';
  EXPECT_EQ(widths, "811888881");
}

// The counts are set one after the other to show that each menu follows its own: one table report
// enables TableReports while ProjectSummary stays off. Logging out then disables the menu although
// its item count is still 1.
TEST(MainWindowRules, ReportMenusNeedItemsAndALogin) {
  MainWindowState s = column(kPlain);
  s.tableReportItems = 1;
  EXPECT_TRUE(mainWindowComponentState("TableReports", s).enabled);
  EXPECT_FALSE(mainWindowComponentState("ProjectSummary", s).enabled);
  s.summaryReportItems = 2;
  EXPECT_TRUE(mainWindowComponentState("ProjectSummary", s).enabled);
  s.loggedIn = false;
  EXPECT_FALSE(mainWindowComponentState("TableReports", s).enabled);
}

TEST(MainWindowRules, ProjectWindowWithoutProjectEnablesOnlyTheWindowCommands) {
  // The administrator is chosen because RemoveProject is enabled for this account with a server
  // project, so its false below comes from projectOpen alone.
  MainWindowState s = withProject(administrator(), false);
  s.projectOpen = false;
  for (const char* name : {"ProjectInfo", "ChangeWorkingTimeAction", "ShowLog", "ViewCombined"})
    EXPECT_TRUE(mainWindowActionState(name, s).enabled) << name;
  for (const char* name : {"ProjectExportAction", "ProjectPrintAction", "ProjectSaveAsTemplateAction", "RemoveProject",
                           "ProjectRefreshAction", "ProjectAddToServerAction"})
    EXPECT_FALSE(mainWindowActionState(name, s).enabled) << name;
}

TEST(MainWindowRules, AnotherActiveChildIsNoProjectWindow) {
  MainWindowState s = withProject(manager(), true);
  // All else still describes a manager's open local project, for which each command in the loop is
  // enabled in the table. Only the kind of the active child turns them off, while arranging
  // windows also works with a child of another kind.
  s.activeChild = ChildKind::TodoView;
  for (const char* name : {"ProjectInfo", "RemoveProject", "ProjectExportAction", "ViewTree", "ShowLog"})
    EXPECT_FALSE(mainWindowActionState(name, s).enabled) << name;
  EXPECT_TRUE(mainWindowActionState("WindowCascade1", s).enabled);
}

TEST(MainWindowRules, EditCommandsActOnTasksElseOnTheFocusedText) {
  struct Case {
    const char* what;
    bool onObject;
    EditTarget target;
    const char* cutCopyPaste;
  };
  // The four target flags are, in order, a focused text control, a selection, read-only, and text
  // on the clipboard. Copy needs a selection, cut needs a selection in writable text, and paste
  // needs writable text and clipboard text. Selected read-only text therefore gives "010" even
  // with a filled clipboard. A current task or document enables all three with no text target.
  const Case cases[] = {
      {"task or document", true, {}, "111"},
      {"no text control", false, {false, true, false, true}, "000"},
      {"selected text", false, {true, true, false, false}, "110"},
      {"selected read-only text", false, {true, true, true, true}, "010"},
      {"clipboard text, no selection", false, {true, false, false, true}, "001"},
      {"empty clipboard", false, {true, false, false, false}, "000"},
  };
  for (const Case& c : cases) {
    MainWindowState s = withProject(manager(), false);
    s.currentObjectInProject = c.onObject;
    s.editTarget = c.target;
    std::string got;
    for (const char* name : {"EditCut1", "EditCopy1", "EditPaste1"})
      got += mainWindowActionState(name, s).enabled ? '1' : '0';
    EXPECT_EQ(got, c.cutCopyPaste) << c.what;
  }
  // A task of a window that is no longer there.
  MainWindowState none = column(kManager);
  // This state has no active project window, so the flag on its own must not enable copying.
  none.currentObjectInProject = true;
  EXPECT_FALSE(mainWindowActionState("EditCopy1", none).enabled);
}

// The action table expects this action off and hidden in all nine columns because column() never
// sets projectHasDefaultView. Here the flag is on, and it stays on when another view becomes
// active, so the second half shows that the project window must be the active child as well.
TEST(MainWindowRules, DefaultViewShowsWhileTheActiveProjectHasOne) {
  MainWindowState s = withProject(plainUser(), true);
  s.projectHasDefaultView = true;
  CommandState st = mainWindowActionState("ProjectDefaultViewAction", s);
  EXPECT_TRUE(st.enabled);
  EXPECT_TRUE(st.visible);
  s.activeChild = ChildKind::TimesheetView;
  st = mainWindowActionState("ProjectDefaultViewAction", s);
  EXPECT_FALSE(st.enabled);
  EXPECT_FALSE(st.visible);
}

TEST(MainWindowRules, MarksFollowOfflineAndTheLogPanel) {
  MainWindowState s = withProject(manager(), false);
  // checkRule says that the action carries a mark at all and checked whether it is set now, so an
  // unset mark can be told from an action without one, such as ViewCombined at the end.
  EXPECT_TRUE(mainWindowActionState("WorkOfflineAction", s).checkRule);
  EXPECT_FALSE(mainWindowActionState("WorkOfflineAction", s).checked);
  s.offline = true;
  EXPECT_TRUE(mainWindowActionState("WorkOfflineAction", s).checked);
  s.logPanelVisible = true;
  EXPECT_TRUE(mainWindowActionState("ShowLog", s).checked);
  s.activeChild = ChildKind::Other;
  // The log panel is still visible in this state; the mark goes because the active child is no
  // longer a project window.
  EXPECT_FALSE(mainWindowActionState("ShowLog", s).checked);
  EXPECT_FALSE(mainWindowActionState("ViewCombined", s).checkRule);
}

TEST(MainWindowRules, CtrlRGoesToTheFirstEnabledActionOfTheList) {
  // Given in the opposite order: the action list decides.
  const std::vector<ShortcutHolder> holders{{"RefreshAction", "Ctrl+R"}, {"ProjectRefreshAction", "Ctrl+R"},
                                            {"ProjectOpenAction", "Ctrl+O"}};
  // With a project window both refresh actions are enabled, and ProjectRefreshAction wins because
  // it stands earlier in the action list. Without one it is disabled and the key falls to
  // RefreshAction.
  EXPECT_EQ(shortcutOwner("Ctrl+R", holders, withProject(manager(), false)), "ProjectRefreshAction");
  EXPECT_EQ(shortcutOwner("Ctrl+R", holders, column(kManager)), "RefreshAction");
  // Holders that are all disabled give the same answer as a key nobody holds, like Ctrl+N below.
  EXPECT_EQ(shortcutOwner("Ctrl+R", holders, column(kOut)), "");
  EXPECT_EQ(shortcutOwner("Ctrl+O", holders, column(kPlain)), "ProjectOpenAction");
  EXPECT_EQ(shortcutOwner("Ctrl+N", holders, column(kManager)), "");
}

// With false as the second argument even the plain user gets a view; true is the case that
// separates accounts. It refuses the plain and timesheet users but not the manager or, for the
// to-do view, the administrator.
TEST(MainWindowRules, ViewCommandsOpenAnotherViewUnlessTheAccountHasNoProjectRights) {
  EXPECT_TRUE(opensNewTodoView(plainUser(), false));
  EXPECT_FALSE(opensNewTodoView(plainUser(), true));
  EXPECT_TRUE(opensNewTodoView(manager(), true));
  EXPECT_TRUE(opensNewTodoView(administrator(), true));
  AccountRights creator;
  // The right to create projects is enough by itself, without managing them or being an
  // administrator.
  creator.createProjects = true;
  EXPECT_TRUE(opensNewTodoView(creator, true));
  EXPECT_FALSE(opensNewTimesheetView(timesheetUser(), true));
  EXPECT_TRUE(opensNewTimesheetView(manager(), true));
  // Takes no account, so unlike the two above it refuses on true for everyone.
  EXPECT_TRUE(opensApprovalsView(false));
  EXPECT_FALSE(opensApprovalsView(true));
}

// When each command of the project window may run: the update rules of its
// actions as pure functions of what the window shows (row kind, rights,
// check-out states, marks, the neighbour rows), and which context menu a
// right click opens. The form applies the result in its idle update pass;
// windowFacts reads the facts from a window.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Views {

class ProjectWindowContext;

// The logged-in account's rights that the rules read.
struct AccountRights {
  bool administrator = false;   // Account::isSystemAdministrator
  bool viewDocuments = false;   // Account::canViewDocuments
  bool manageProjects = false;  // Account::canManageProjects
};

enum class WindowAction : int {
  InsertnewtaskA,
  InsertnewsubtaskA,
  RemoveA,
  GetlatestversionA,
  CheckoutA,
  CheckinA,
  PropertiesA,
  Expand1,
  Colaps1,
  GroupCheckin,
  GroupCheckoutn,
  GroupDelete,
  Linker,
  UnlinkAction1,
  AsignmentAction1,
  DocCheckInAction,
  DocRemoveAction,
  DocEditAction,
  DocHistory,
  DocProperties,
  DocChangeAction,
  MoveUpAction,
  MoveDownAction,
  TaskDocums,
  Predecessors,
  RemoveAssignment,
  GProgressStateMI,      // the group popup's "&Progress State" item
  GProgressStateDublMI,  // the Group menu's
  Count
};
constexpr std::size_t kWindowActionCount = std::size_t(WindowAction::Count);

struct ActionState {
  bool enabled = true;
  bool visible = true;
  std::string caption;
  int image = -1;
  bool operator==(const ActionState&) const = default;
};

class ActionStates {
public:
  // Captions and images as the form is designed, everything enabled.
  ActionStates();
  ActionState& operator[](WindowAction a) { return fStates[std::size_t(a)]; }
  const ActionState& operator[](WindowAction a) const { return fStates[std::size_t(a)]; }

private:
  std::array<ActionState, kWindowActionCount> fStates;
};

const char* actionName(WindowAction a);

// What the rules read; the window fills it (windowFacts).
struct WindowFacts {
  bool hasDataRows = false;   // a row besides the header
  int currentRow = 0;         // grid row; 1 shows the tree's root
  bool currentRowExpanded = false;
  int rowKind = 0;            // 0 task, 1 document, 2 assignment or to-do, 3 group
  bool readOnlyGrid = false;  // the grid's fEmpty
  bool editing = false;       // a cell is edited in place
  bool multiSelect = false;   // the grid's fMultiSelect
  AccountRights account;

  bool hasCurrentTask = false;
  bool belowRoot = false;     // the current task has a parent
  bool writable = false;      // canEditCell(current task, -1)
  bool taskCheckedOut = false;
  bool taskCheckedOutByMe = false;
  bool taskHasSubItems = false;  // sub-tasks or documents

  bool hasCurrentDocument = false;
  bool documentCheckedOut = false;
  bool documentCheckedOutByMe = false;
  // "Changed by" of the document's present state: 0 none, 1 administrator,
  // 2 manager, 3 user.
  int documentStateChangeBy = 0;

  int markedRows = 0;
  int markedTasks = 0;

  // The current row among its parent's rows; -1 when it has none.
  int indexInParent = -1;
  int siblingCount = 0;
  bool aboveIsSameClass = false;  // the parent's row at index - 1
  bool belowIsSameClass = false;  // the parent's row at index + 1
};

// Applies every rule to `states`; the rules that keep an action's previous
// state leave it as it is.
void updateActionStates(const WindowFacts& facts, ActionStates& states);

// Whether the account may move a document out of a state changed by
// `changeBy` (the state model's setting).
bool mayChangeDocumentState(int changeBy, const AccountRights& account);

enum class RowPopup { GroupMenu /* TGSelPopup */, AssignmentMenu /* AssignPopupMenu */,
                      DocumentMenu /* DocumPopupMenu */, TaskMenu /* TGPopupMenu */ };
RowPopup rowPopupFor(bool multiSelect, int markedRows, int rowKind);

struct PopupPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PopupPoint&) const = default;
};
// Every popup opens 2 pixels right of and below the click.
inline PopupPoint popupPointAt(int x, int y) { return {x + 2, y + 2}; }

// The facts of a window as it is now (marks, rows, model states).
WindowFacts windowFacts(ProjectWindowContext& window, const AccountRights& account);
int markedRowCount(ProjectWindowContext& window);

}  // namespace Views

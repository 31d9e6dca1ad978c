/*
 * Works out which window actions are enabled, and for some their caption and image, from a
 * snapshot of the window. windowFacts reads the grid, the current task and document and the marked
 * rows into WindowFacts; updateActionStates then passes these through the rule functions, which
 * look at nothing but the facts. The rules change ActionStates in place, so an action that a rule
 * skips keeps what it had from the design table or an earlier update. rowPopupFor picks the
 * context menu separately, from the marks and the row kind.
 */
#include "ProjectWindowActionStates.h"

#include "DbProject.h"
#include "ProjectModel.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "Messages.h"
#include "ProjectWindowContext.h"
#include "RegularDataProvider.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"

#include <typeinfo>

namespace Views {

namespace {

// One row of the action table. Caption and image are starting values only; expandRules and
// documentRules replace some of them later.
struct Design {
  WindowAction action;
  const char* name;
  const char* caption;
  int image;
};

// The form's action list: names, captions and images as designed.
constexpr Design kDesign[kWindowActionCount] = {
    {WindowAction::InsertnewtaskA, "InsertnewtaskA", "Insert New &Task", 2},
    {WindowAction::InsertnewsubtaskA, "InsertnewsubtaskA", "Insert New &Subtask", 8},
    {WindowAction::RemoveA, "RemoveA", "&Remove", 3},
    {WindowAction::GetlatestversionA, "GetlatestversionA", "Re&fresh Project", 21},
    {WindowAction::CheckoutA, "CheckoutA", "Check &Out", 1},
    {WindowAction::CheckinA, "CheckinA", "Check &In", 0},
    {WindowAction::PropertiesA, "PropertiesA", "&Properties", 9},
    {WindowAction::Expand1, "Expand1", "Expand", 5},
    {WindowAction::Colaps1, "Colaps1", "Collapse", 4},
    {WindowAction::GroupCheckin, "GroupCheckin", "Check &In", 0},
    {WindowAction::GroupCheckoutn, "GroupCheckoutn", "Check &Out", 1},
    {WindowAction::GroupDelete, "GroupDelete", "&Remove", 3},
    {WindowAction::Linker, "Linker", "&Link Tasks", 10},
    {WindowAction::UnlinkAction1, "UnlinkAction1", "&Unlink Tasks", 11},
    {WindowAction::AsignmentAction1, "AsignmentAction1", "&Assignments", 13},
    {WindowAction::DocCheckInAction, "DocCheckInAction", "Check &In", 0},
    {WindowAction::DocRemoveAction, "DocRemoveAction", "&Remove", 3},
    {WindowAction::DocEditAction, "DocEditAction", "&Edit Document", 6},
    {WindowAction::DocHistory, "DocHistory", "&History", 12},
    {WindowAction::DocProperties, "DocProperties", "Properties", 9},
    {WindowAction::DocChangeAction, "DocChangeAction", "Change Status", -1},
    {WindowAction::MoveUpAction, "MoveUpAction", "Move Up", 14},
    {WindowAction::MoveDownAction, "MoveDownAction", "Move Down", 15},
    {WindowAction::TaskDocums, "TaskDocums", "Documents", 16},
    {WindowAction::Predecessors, "Predecessors", "Predecessors", 17},
    {WindowAction::RemoveAssignment, "RemoveAssignment", "Remove Assignment", 3},
    {WindowAction::GProgressStateMI, "GProgressStateMI", "&Progress State", -1},
    {WindowAction::GProgressStateDublMI, "GProgressStateDublMI", "&Progress State", -1},
};

// actionName indexes the table by enum value, so each row must sit at the position of its action.
// A row added out of order stops the build here.
static_assert([] {
  for (std::size_t i = 0; i < kWindowActionCount; ++i)
    if (std::size_t(kDesign[i].action) != i) return false;
  return true;
}());

// A negative image changes the caption alone and keeps the present picture.
void setCaption(ActionState& s, int message, int image) {
  s.caption = Texts::getMessage(message);
  if (image >= 0) s.image = image;
}

// ActionListUpdate: the commands of the current task row.
void taskRowRules(const WindowFacts& f, ActionStates& s) {
  static constexpr WindowAction kSeven[] = {WindowAction::InsertnewsubtaskA, WindowAction::RemoveA,
                                            WindowAction::GetlatestversionA, WindowAction::AsignmentAction1,
                                            WindowAction::TaskDocums,        WindowAction::Predecessors,
                                            WindowAction::PropertiesA};
  // A grid with only its title row has no data rows: these seven go off and the rest of the rule
  // is skipped. InsertnewtaskA is not among them because insertRule decides it.
  if (!f.hasDataRows) {
    for (WindowAction a : kSeven) s[a].enabled = false;
    return;
  }
  // The root task has no parent, so this is false on the project row, which therefore cannot be
  // removed, assigned or given predecessors, while its properties stay available.
  const bool below = f.hasCurrentTask && f.belowRoot;
  s[WindowAction::InsertnewsubtaskA].enabled = f.rowKind == 0 && f.writable;
  s[WindowAction::RemoveA].enabled = below && !f.editing && f.writable;
  s[WindowAction::GetlatestversionA].enabled = true;
  s[WindowAction::AsignmentAction1].enabled = below;
  s[WindowAction::TaskDocums].enabled = below && f.account.viewDocuments;
  s[WindowAction::Predecessors].enabled = below;
  s[WindowAction::PropertiesA].enabled = f.hasCurrentTask;
}

void insertRule(const WindowFacts& f, ActionStates& s) {
  // Without a current task the action keeps its state.
  if (f.hasCurrentTask) s[WindowAction::InsertnewtaskA].enabled = f.belowRoot && f.writable;
}

void checkoutRules(const WindowFacts& f, ActionStates& s) {
  ActionState& out = s[WindowAction::CheckoutA];
  ActionState& in = s[WindowAction::CheckinA];
  // Both commands need a current task the user may write, even on a document row, so this test
  // comes before the row kind is looked at.
  if (!f.hasDataRows || !f.hasCurrentTask || !f.writable) {
    out.enabled = in.enabled = false;
    return;
  }
  // A recursive check-out or check-in still has work below a held task.
  // On a document row both stand for the document.
  if (f.rowKind == 1) {
    out.enabled = !f.documentCheckedOut;
    in.enabled = f.documentCheckedOutByMe || (f.documentCheckedOut && f.account.administrator);
    return;
  }
  // For a user without administrator rights, a task held by someone else and without sub-items
  // gives both commands off; the same task with one subtask or document gives both on.
  out.enabled = !f.taskCheckedOut || f.taskHasSubItems;
  in.enabled = f.taskCheckedOutByMe || f.taskHasSubItems || f.account.administrator;
}

void expandRules(const WindowFacts& f, ActionStates& s) {
  ActionState& expand = s[WindowAction::Expand1];
  ActionState& collapse = s[WindowAction::Colaps1];
  // Row 1 is the first data row and has its own pair of captions. Expand stays enabled there even
  // when the row is already expanded, while on other rows it goes off; Collapse follows the
  // expansion on all rows.
  if (f.currentRow == 1) {
    expand.caption = Texts::getMessage(160);
    collapse.caption = Texts::getMessage(161);
    expand.enabled = true;
  } else {
    expand.caption = Texts::getMessage(162);
    collapse.caption = Texts::getMessage(163);
    expand.enabled = !f.currentRowExpanded;
  }
  collapse.enabled = f.currentRowExpanded;
}

void groupRules(const WindowFacts& f, ActionStates& s) {
  const bool anyTask = f.markedTasks > 0;
  s[WindowAction::GProgressStateMI].enabled = anyTask;
  s[WindowAction::GProgressStateDublMI].enabled = anyTask;
  // Linking needs exactly two marked tasks. Only task rows are counted, so two tasks and a
  // document marked together still make a pair, and three tasks do not.
  const bool pair = f.markedTasks == 2 && f.writable && f.hasCurrentTask && f.belowRoot;
  s[WindowAction::Linker].enabled = pair;
  s[WindowAction::UnlinkAction1].enabled = pair;
  s[WindowAction::GroupDelete].enabled = f.multiSelect;
}

void moveRules(const WindowFacts& f, ActionStates& s) {
  ActionState& up = s[WindowAction::MoveUpAction];
  ActionState& down = s[WindowAction::MoveDownAction];
  // Both start off, so a negative index, meaning the place among the siblings is unknown, leaves
  // no move possible. With three siblings and index 2, Down stays off and Up depends on the class
  // of the item at index 1.
  up.enabled = down.enabled = false;
  if (f.indexInParent < 0) return;
  if (f.indexInParent > 0) up.enabled = f.aboveIsSameClass;
  if (f.indexInParent != f.siblingCount - 1) down.enabled = f.belowIsSameClass;
}

void documentRules(const WindowFacts& f, ActionStates& s) {
  s[WindowAction::DocRemoveAction].enabled = f.rowKind == 1 && f.writable;
  s[WindowAction::DocCheckInAction].enabled =
      f.hasCurrentDocument && f.writable &&
      (f.documentCheckedOutByMe || (f.documentCheckedOut && f.account.administrator));
  s[WindowAction::DocChangeAction].enabled = f.rowKind == 1 && f.writable && f.hasCurrentDocument &&
                                             mayChangeDocumentState(f.documentStateChangeBy, f.account);

  ActionState& edit = s[WindowAction::DocEditAction];
  if (f.readOnlyGrid) {
    // A list or subtree window only reads; the enabled state stays.
    setCaption(edit, 227, 29);
    return;
  }
  edit.enabled = f.writable && f.hasCurrentDocument && f.account.viewDocuments;
  // A disabled edit action keeps its last caption and picture; they are chosen anew only while it
  // can be used.
  if (!edit.enabled) return;
  if (f.documentCheckedOutByMe)
    setCaption(edit, 228, 6);
  else
    setCaption(edit, 227, 29);
}

bool isTaskRowObject(const Vexil::Odb::OdbObject* o) { return dynamic_cast<const TaskTreeNode*>(o) != nullptr; }

}  // namespace

// Only caption and image are filled from the table; the enabled flag keeps the default of
// ActionState until a rule sets it.
ActionStates::ActionStates() {
  for (const Design& d : kDesign) {
    ActionState& s = fStates[std::size_t(d.action)];
    s.caption = d.caption;
    s.image = d.image;
  }
}

// A value outside the table gives an empty name instead of reading past the end.
const char* actionName(WindowAction a) {
  return std::size_t(a) < kWindowActionCount ? kDesign[std::size_t(a)].name : "";
}

// An account that manages projects without being administrator passes for cbManager but not for
// cbAdmin. A value that is none of the three refuses everyone, administrators included.
bool mayChangeDocumentState(int changeBy, const AccountRights& account) {
  switch (changeBy) {
    case TaskStateDescr::cbAdmin:
      return account.administrator;
    case TaskStateDescr::cbManager:
      return account.administrator || account.manageProjects;
    case TaskStateDescr::cbUser:
      return true;
    default:
      return false;
  }
}

// Each rule writes a set of actions no other rule touches, so the order of these calls does not
// matter. It would start to matter if two rules set the same action.
void updateActionStates(const WindowFacts& facts, ActionStates& states) {
  taskRowRules(facts, states);
  insertRule(facts, states);
  checkoutRules(facts, states);
  expandRules(facts, states);
  groupRules(facts, states);
  moveRules(facts, states);
  documentRules(facts, states);
  // GroupCheckin, GroupCheckoutn, DocHistory, DocProperties and
  // RemoveAssignment have no rule: only their row kind's menus show them.
}

// Marks win over the kind of the row: in multi-select with three rows marked, a document row still
// gets the group menu. With nothing marked, the row kind decides as usual.
RowPopup rowPopupFor(bool multiSelect, int markedRows, int rowKind) {
  if (multiSelect && markedRows != 0) return RowPopup::GroupMenu;
  if (rowKind == 2) return RowPopup::AssignmentMenu;
  if (rowKind == 1) return RowPopup::DocumentMenu;
  return RowPopup::TaskMenu;
}

int markedRowCount(ProjectWindowContext& window) {
  TreeGrid& grid = window.grid();
  int n = 0;
  // Row 0 is the title, so the mark of row r is at index r - 1. A row beyond the end of fMarks
  // counts as not marked.
  for (int r = 1; r < grid.rowCount(); ++r)
    if (std::size_t(r - 1) < grid.fMarks.size() && grid.fMarks[std::size_t(r - 1)] != TreeGrid::kNotMarked) ++n;
  return n;
}

WindowFacts windowFacts(ProjectWindowContext& window, const AccountRights& account) {
  WindowFacts f;
  TreeGrid& grid = window.grid();
  Vexil::Odb::OdbStorage* storage = window.project() ? window.project()->storage() : nullptr;
  // Without a project there is no storage, and each lookup then answers null instead of failing.
  auto objectOf = [&](std::uint32_t id) { return storage ? storage->findObject(id) : nullptr; };

  f.hasDataRows = grid.rowCount() >= 2;
  f.currentRow = grid.row();
  // The row is checked against the grid's range first, so isExpanded is asked only about data
  // rows.
  f.currentRowExpanded = f.currentRow >= 1 && f.currentRow < grid.rowCount() && grid.isExpanded(f.currentRow);
  f.rowKind = window.rowKind();
  f.readOnlyGrid = window.readOnlyGrid();
  f.editing = grid.fEditing;
  f.multiSelect = grid.fMultiSelect;
  f.account = account;

  // Without a current task these facts, writable among them, keep the defaults of WindowFacts.
  if (TaskTreeNode* task = window.currentTask()) {
    f.hasCurrentTask = true;
    f.belowRoot = task->parent() != nullptr;
    f.writable = window.canEditCell(task, -1);
    f.taskCheckedOut = task->isCheckedOut();
    f.taskCheckedOutByMe = task->isCheckedOutByCurrentAccount();
    f.taskHasSubItems = task->subNodeCount() > 0 || task->documentCount() > 0;
  }
  if (auto* document = window.currentDocument()) {
    f.hasCurrentDocument = true;
    f.documentCheckedOut = document->isCheckedOut();
    f.documentCheckedOutByMe = document->isCheckedOutByCurrentAccount();
    Project* project = document->task() ? document->task()->getProject() : nullptr;
    DocStateModel* model = project ? project->docStateModel() : nullptr;
    // A state index at or past the model's count is not looked up; documentStateChangeBy then
    // keeps its default, as it does without a project or model.
    if (model && document->stateIndex() < model->count())
      if (const DocStateDescr* state = model->at(document->stateIndex())) f.documentStateChangeBy = state->changeBy();
  }

  for (int r = 1; r < grid.rowCount(); ++r) {
    if (std::size_t(r - 1) >= grid.fMarks.size() || grid.fMarks[std::size_t(r - 1)] == TreeGrid::kNotMarked) continue;
    ++f.markedRows;
    // A marked row whose id finds no object, or one that is not a task, counts in markedRows only.
    // That is why the two counts can differ.
    if (isTaskRowObject(objectOf(grid.getRowId(r - 1)))) ++f.markedTasks;
  }

  if (f.currentRow >= 1 && f.currentRow < grid.rowCount()) {
    TreeGridDataProvider& provider = window.provider();
    const std::uint32_t id = grid.getRowId(f.currentRow - 1);
    const std::uint32_t parent = provider.getParent(id);
    // Only a RegularDataProvider is asked for the index; with another provider it keeps its
    // default.
    if (auto* regular = dynamic_cast<RegularDataProvider*>(&provider)) f.indexInParent = regular->indexInParent(id);
    if (f.indexInParent >= 0) {
      f.siblingCount = provider.getChildCount(parent);
      const Vexil::Odb::OdbObject* self = objectOf(id);
      auto sameClass = [&](int index) {
        if (index < 0 || index >= f.siblingCount || !self) return false;
        const Vexil::Odb::OdbObject* other = objectOf(provider.getChild(parent, index));
        // typeid compares the exact classes, so a neighbour of a derived class does not match. The
        // first child asks for index -1 above itself and gets false from the range test before any
        // lookup.
        return other && typeid(*other) == typeid(*self);
      };
      f.aboveIsSameClass = sameClass(f.indexInParent - 1);
      f.belowIsSameClass = sameClass(f.indexInParent + 1);
    }
  }
  return f;
}

}  // namespace Views

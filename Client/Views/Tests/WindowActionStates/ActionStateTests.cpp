// The update rules of the project window's actions, as one table of window
// facts against the actions' states, plus the context menu's choice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProjectWindowActionStates.h"

namespace Views {
namespace {

using A = WindowAction;

// A task row below the root, writable, with data rows.
WindowFacts taskRow() {
  // The base every table row starts from: a lone task, place 0 of 1, with nothing checked out and
  // no special rights set. A case then states only the facts in which it differs.
  WindowFacts f;
  f.hasDataRows = true;
  f.currentRow = 3;
  f.hasCurrentTask = true;
  f.belowRoot = true;
  f.writable = true;
  f.indexInParent = 0;
  f.siblingCount = 1;
  return f;
}

struct Expect {
  A action;
  bool enabled;
  const char* caption = nullptr;  // null: not checked
  // -1 cannot serve as the "not checked" mark because it is a real value: DocChangeAction is
  // designed with image -1.
  int image = -2;                 // -2: not checked
};

// One case of the table. `facts` alters a copy of taskRow(), and `before` may preset action states
// ahead of the update, for rules that leave an earlier state as it was. Only the actions listed in
// `expected` are compared.
struct Row {
  const char* what;
  std::function<void(WindowFacts&)> facts;
  std::vector<Expect> expected;
  std::function<void(ActionStates&)> before = nullptr;
};

const std::vector<Row>& table() {
  static const std::vector<Row> rows = {
      {"no data rows disable the seven",
       [](WindowFacts& f) { f = WindowFacts{}; },
       {{A::InsertnewsubtaskA, false}, {A::RemoveA, false}, {A::GetlatestversionA, false},
        {A::AsignmentAction1, false}, {A::TaskDocums, false}, {A::Predecessors, false}, {A::PropertiesA, false},
        {A::CheckoutA, false}, {A::CheckinA, false}}},
      {"a writable task row", [](WindowFacts& f) { f.account.viewDocuments = true; },
       {{A::InsertnewtaskA, true}, {A::InsertnewsubtaskA, true}, {A::RemoveA, true}, {A::GetlatestversionA, true},
        {A::AsignmentAction1, true}, {A::TaskDocums, true}, {A::Predecessors, true}, {A::PropertiesA, true},
        {A::CheckoutA, true}, {A::CheckinA, false}}},
      {"documents need the right to view them", [](WindowFacts&) {}, {{A::TaskDocums, false}}},
      {"editing a cell forbids Remove", [](WindowFacts& f) { f.editing = true; }, {{A::RemoveA, false}}},
      {"a read-only task", [](WindowFacts& f) { f.writable = false; },
       {{A::InsertnewtaskA, false}, {A::InsertnewsubtaskA, false}, {A::RemoveA, false}, {A::CheckoutA, false},
        {A::CheckinA, false}, {A::AsignmentAction1, true}, {A::PropertiesA, true}}},
      {"the root row",
       [](WindowFacts& f) {
         // The row is expanded, yet Expand1 is expected to stay enabled: on the root row both
         // commands act on the whole tree and carry the "All" captions. On an ordinary expanded
         // row Expand1 is disabled.
         f.currentRow = 1;
         f.belowRoot = false;
         f.currentRowExpanded = true;
       },
       {{A::InsertnewtaskA, false}, {A::RemoveA, false}, {A::AsignmentAction1, false}, {A::Predecessors, false},
        {A::PropertiesA, true}, {A::Expand1, true, "E&xpand All"}, {A::Colaps1, true, "&Collapse All"}}},
      {"an expanded row", [](WindowFacts& f) { f.currentRowExpanded = true; },
       {{A::Expand1, false, "Expand"}, {A::Colaps1, true, "Collapse"}}},
      {"a collapsed row", [](WindowFacts&) {}, {{A::Expand1, true, "Expand"}, {A::Colaps1, false, "Collapse"}}},
      {"no current task keeps Insert New Task", [](WindowFacts& f) { f.hasCurrentTask = false; },
       {{A::InsertnewtaskA, true}, {A::PropertiesA, false}, {A::CheckoutA, false}},
       [](ActionStates& s) { s[A::InsertnewtaskA].enabled = true; }},
      {"CheckinA for an administrator on any writable task", [](WindowFacts& f) { f.account.administrator = true; },
       {{A::CheckinA, true}}},
      {"CheckinA on my own task", [](WindowFacts& f) { f.taskCheckedOut = f.taskCheckedOutByMe = true; },
       {{A::CheckinA, true}, {A::CheckoutA, false}}},
      {"CheckoutA on a held task with sub-tasks",
       [](WindowFacts& f) { f.taskCheckedOut = f.taskCheckedOutByMe = f.taskHasSubItems = true; },
       {{A::CheckoutA, true}, {A::CheckinA, true}}},
      {"CheckoutA on a document row follows the document",
       [](WindowFacts& f) {
         // Kind 1 is a document row. The task itself is not checked out, so CheckoutA can only be
         // disabled here because the document is. The holder is someone else, which keeps
         // DocCheckInAction off.
         f.rowKind = 1;
         f.hasCurrentDocument = true;
         f.documentCheckedOut = true;
       },
       {{A::CheckoutA, false}, {A::DocRemoveAction, true}, {A::DocCheckInAction, false}}},
      {"CheckinA on a document row follows the document, not its task",
       [](WindowFacts& f) {
         // The task facts alone would enable CheckinA, as in the case of a held task with
         // sub-tasks. The document is not checked out, so a disabled CheckinA proves that the
         // task's facts were passed over.
         f.rowKind = 1;
         f.hasCurrentDocument = f.taskHasSubItems = f.taskCheckedOut = f.taskCheckedOutByMe = true;
       },
       {{A::CheckinA, false}, {A::CheckoutA, true}}},
      {"CheckinA on my checked-out document's row",
       [](WindowFacts& f) {
         f.rowKind = 1;
         f.hasCurrentDocument = f.documentCheckedOut = f.documentCheckedOutByMe = true;
       },
       {{A::CheckinA, true}, {A::CheckoutA, false}, {A::DocCheckInAction, true}}},
      {"CheckinA on another's document row for an administrator",
       [](WindowFacts& f) {
         // documentCheckedOutByMe stays unset, so the administrator right is the only thing that
         // can enable the two check-in actions.
         f.rowKind = 1;
         f.hasCurrentDocument = f.documentCheckedOut = true;
         f.account.administrator = true;
       },
       {{A::CheckinA, true}, {A::DocCheckInAction, true}}},
      {"two marked tasks and a marked document link",
       [](WindowFacts& f) {
         // Three rows are marked but only two are tasks. Linker goes by the number of marked
         // tasks, so the extra document link does not disable it.
         f.multiSelect = true;
         f.markedRows = 3;
         f.markedTasks = 2;
       },
       {{A::Linker, true}, {A::UnlinkAction1, true}, {A::GroupDelete, true}, {A::GProgressStateMI, true},
        {A::GProgressStateDublMI, true}}},
      {"three marked tasks do not",
       [](WindowFacts& f) {
         // With three tasks the pair needed for linking is no longer definite, so Linker and
         // UnlinkAction1 go off, while GroupDelete accepts any of the task counts tried here above
         // zero.
         f.multiSelect = true;
         f.markedRows = f.markedTasks = 3;
       },
       {{A::Linker, false}, {A::UnlinkAction1, false}, {A::GroupDelete, true}}},
      {"marks without a task",
       [](WindowFacts& f) { f.markedRows = 2; },
       {{A::GProgressStateMI, false}, {A::Linker, false}, {A::GroupDelete, false}}},
      {"Move Up is off on the first document under sub-tasks",
       [](WindowFacts& f) {
         // Place 2 of 4 has neighbours on both sides, so position alone would allow both moves.
         // The row above is of another class, and a move may not cross that border, so only Move
         // Down remains.
         f.indexInParent = 2;
         f.siblingCount = 4;
         f.aboveIsSameClass = false;
         f.belowIsSameClass = true;
       },
       {{A::MoveUpAction, false}, {A::MoveDownAction, true}}},
      {"Move Down is off on the last task before documents",
       [](WindowFacts& f) {
         // The mirrored case: place 1 of 3 also has a row below, but belowIsSameClass is not set,
         // so Move Down is off although this is not the last sibling.
         f.indexInParent = 1;
         f.siblingCount = 3;
         f.aboveIsSameClass = true;
       },
       {{A::MoveUpAction, true}, {A::MoveDownAction, false}}},
      {"no place among siblings", [](WindowFacts& f) { f.indexInParent = -1; },
       {{A::MoveUpAction, false}, {A::MoveDownAction, false}}},
      {"a read-only grid reads documents and keeps the enabled state",
       [](WindowFacts& f) {
         // Only the caption and image are forced to the reading form. The enabled state seen here
         // is the one a new ActionStates starts with; AReadOnlyGridKeepsADisabledEditAction covers
         // the opposite start.
         f.readOnlyGrid = true;
         f.writable = false;
       },
       {{A::DocEditAction, true, "Rea&d Document", 29}}},
      {"my document opens for editing",
       [](WindowFacts& f) {
         // Being the holder is what selects "&Edit Document" and image 6. The next case differs
         // only in documentCheckedOutByMe and gets the reading caption and image 29.
         f.rowKind = 1;
         f.hasCurrentDocument = f.documentCheckedOut = f.documentCheckedOutByMe = true;
         f.account.viewDocuments = true;
       },
       {{A::DocEditAction, true, "&Edit Document", 6}, {A::DocCheckInAction, true}}},
      {"another's document is read",
       [](WindowFacts& f) {
         f.rowKind = 1;
         f.hasCurrentDocument = f.documentCheckedOut = true;
         f.account.viewDocuments = true;
       },
       {{A::DocEditAction, true, "Rea&d Document", 29}, {A::DocCheckInAction, false}}},
      {"an administrator checks in another's document",
       [](WindowFacts& f) {
         // rowKind is not set to 1, so DocCheckInAction follows the current document and the
         // account and does not need a document row.
         f.hasCurrentDocument = f.documentCheckedOut = true;
         f.account.administrator = true;
       },
       {{A::DocCheckInAction, true}}},
      {"nobody holds the document", [](WindowFacts& f) { f.hasCurrentDocument = true; },
       {{A::DocCheckInAction, false}}},
      {"state changed by users",
       [](WindowFacts& f) {
         // Level 3 admits an account without any special right; WhoMayChangeAState runs through
         // the lower levels.
         f.rowKind = 1;
         f.hasCurrentDocument = true;
         f.documentStateChangeBy = 3;
       },
       {{A::DocChangeAction, true}}},
      {"state changed by nobody",
       [](WindowFacts& f) {
         // documentStateChangeBy keeps its initial value, and then even an administrator may not
         // change the state.
         f.rowKind = 1;
         f.hasCurrentDocument = true;
         f.account.administrator = true;
       },
       {{A::DocChangeAction, false}}},
      {"rules-free actions stay enabled", [](WindowFacts& f) { f = WindowFacts{}; },
       {{A::GroupCheckin, true}, {A::GroupCheckoutn, true}, {A::DocHistory, true}, {A::DocProperties, true},
        {A::RemoveAssignment, true}}},
  };
  return rows;
}

TEST(ActionStateTable, EveryRowGivesItsStates) {
  for (const Row& row : table()) {
    SCOPED_TRACE(row.what);
    // Facts and states are made anew for each case, so no case depends on its place in the table.
    WindowFacts facts = taskRow();
    row.facts(facts);
    ActionStates states;
    // This must precede the update: a preset made afterwards would overwrite the very result being
    // checked.
    if (row.before) row.before(states);
    updateActionStates(facts, states);
    for (const Expect& e : row.expected) {
      SCOPED_TRACE(actionName(e.action));
      EXPECT_EQ(states[e.action].enabled, e.enabled);
      if (e.caption) { EXPECT_EQ(states[e.action].caption, e.caption); }
      if (e.image != -2) { EXPECT_EQ(states[e.action].image, e.image); }
    }
  }
}

// No update runs here, so these are the captions and images a new ActionStates holds before any
// rule has touched it.
TEST(ActionStateTable, TheDesignedCaptionsAndImages) {
  ActionStates s;
  EXPECT_EQ(s[A::InsertnewtaskA], (ActionState{true, true, "Insert New &Task", 2}));
  EXPECT_EQ(s[A::Linker], (ActionState{true, true, "&Link Tasks", 10}));
  EXPECT_EQ(s[A::DocChangeAction], (ActionState{true, true, "Change Status", -1}));
  EXPECT_STREQ(actionName(A::AsignmentAction1), "AsignmentAction1");
}

// Starting from a disabled action shows that the read-only branch does not enable it, while its
// caption still changes.
TEST(ActionStateTable, AReadOnlyGridKeepsADisabledEditAction) {
  ActionStates s;
  s[A::DocEditAction].enabled = false;
  WindowFacts f = taskRow();
  f.readOnlyGrid = true;
  updateActionStates(f, s);
  EXPECT_FALSE(s[A::DocEditAction].enabled);
  EXPECT_EQ(s[A::DocEditAction].caption, "Rea&d Document");
}

TEST(DocumentStateRule, WhoMayChangeAState) {
  // The first flag marks the administrator and the third the manager; the plain user has neither.
  const AccountRights user{}, manager{false, false, true}, admin{true, false, false};
  struct Case {
    int changeBy;
    bool user, manager, admin;
  };
  // The levels widen step by step: 0 admits nobody, 1 the administrator, 2 also the manager, and 3
  // every account tried here. For level 2 the expected answers are therefore no, yes, yes.
  for (const Case& c : {Case{0, false, false, false}, Case{1, false, false, true}, Case{2, false, true, true},
                        Case{3, true, true, true}}) {
    SCOPED_TRACE(c.changeBy);
    EXPECT_EQ(mayChangeDocumentState(c.changeBy, user), c.user);
    EXPECT_EQ(mayChangeDocumentState(c.changeBy, manager), c.manager);
    EXPECT_EQ(mayChangeDocumentState(c.changeBy, admin), c.admin);
  }
}

// The arguments are the multi-select flag, the number of marked rows and the row kind. The group
// menu needs both the flag and at least one mark: with the flag but no marks, or with 3 marks but
// no flag, the row kind decides. Kinds 0 and 3 both lead to the task menu.
TEST(RowPopup, TheMenuOfTheRowKindUnlessRowsAreMarked) {
  EXPECT_EQ(rowPopupFor(true, 2, 0), RowPopup::GroupMenu);
  EXPECT_EQ(rowPopupFor(true, 0, 1), RowPopup::DocumentMenu) << "fMultiSelect set but nothing marked";
  EXPECT_EQ(rowPopupFor(true, 0, 2), RowPopup::AssignmentMenu);
  EXPECT_EQ(rowPopupFor(true, 0, 3), RowPopup::TaskMenu);
  EXPECT_EQ(rowPopupFor(false, 3, 0), RowPopup::TaskMenu);
  // The menu opens 2 to the right of and 2 below the click, so (100, 40) becomes (102, 42).
  EXPECT_EQ(popupPointAt(100, 40), (PopupPoint{102, 42}));
}

}  // namespace
}  // namespace Views

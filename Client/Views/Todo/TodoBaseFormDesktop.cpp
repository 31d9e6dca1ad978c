// The base form on the saved desktop: its display options written when the
// main window saves the desktop, and a view re-created from them.
#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DesktopLayouts.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "TodoViewRules.h"
#include "_debug.h"

// Carries a view across a saved desktop in two halves. Saving packs the account, sort, grid flags,
// columns and expanded row ids into an options object that joins the desktop's saved forms.
// Restoring checks the account, rebuilds the grid and its columns from those options, and then
// calls initView. Window placement and expanded ids are only parked in fields at that point:
// formShow applies the placement once, and applyStoredExpandedRows merges the ids into the grid.
VEXIL_TRACE_GROUP()

namespace {

// Inverse of the switch in formBounds: 1 is minimised, 2 is maximised, and 0 or an unknown stored
// value falls back to a normal window.
Ui::WindowState windowStateOf(std::uint8_t stored) {
  return stored == 1 ? Ui::WindowState::Minimized : stored == 2 ? Ui::WindowState::Maximized : Ui::WindowState::Normal;
}

}  // namespace

FormBounds TTodoAndTimesheetBaseForm::formBounds() const {
  FormBounds b;
  switch (windowState()) {
    case Ui::WindowState::Normal: b.windowState = 0; break;
    case Ui::WindowState::Minimized: b.windowState = 1; break;
    case Ui::WindowState::Maximized: b.windowState = 2; break;
  }
  const Ui::Rect r = bounds();
  b.top = r.top;
  b.left = r.left;
  b.height = r.height();
  b.width = r.width();
  return b;
}

TodoAndTimesheetFormDisplayOptions* TTodoAndTimesheetBaseForm::saveDesktopState(ProfileDesktop& desktop) {
  // Without a shown account or a grid there is nothing to store, so the desktop gets no entry and
  // the caller gets null.
  if (!fShownAccount || !fGrid) return nullptr;
  TodoAndTimesheetFormDisplayOptions* options = createDisplayOptions(desktop);
  if (!options) return nullptr;
  options->setAccountId(fShownAccount);
  // The mask and cast keep "no sort" intact: -1 becomes 0xFFFF, which reads as -1 again in 16
  // signed bits.
  options->setSortColumn(std::int16_t(fSortColumn & 0xFFFF));
  TodoViews::GridFlags flags;
  flags.sortAscending = fSortAscending;
  flags.treeLines = fGrid->fTreeView;
  flags.lineNumbers = fGrid->fRowNumbers;
  flags.boldHeader = fGrid->fBoldHeader;
  flags.images = fGrid->fCurImages != nullptr;
  options->setFlags(TodoViews::packGridFlags(flags));
  // The line-number column is the grid's own: never stored.
  for (const CombiGrid::ColState& c : fGrid->fAllCols) {
    if (c.field == -1) continue;
    DBCombiGridColState state;
    state.columnId = std::uint16_t(c.field & 0xFFFF);
    state.width = std::uint16_t(c.width);
    state.sortMark = std::uint8_t(c.sortMark);
    state.readOnly = c.readOnly ? 1 : 0;
    state.options = std::uint8_t((c.visible ? DBCombiGridColState::kVisible : 0) |
                                 (c.selectable ? DBCombiGridColState::kSelectable : 0));
    // Built in place, so its caption lands in the options' storage.
    options->columns().append(state);
    options->columns().at(options->columns().size() - 1).caption = c.caption.c_str();
  }
  // The update opened here must be closed on both paths; the catch closes it before passing the
  // exception on, or the grid would stay in update.
  fGrid->beginUpdate(false);
  try {
    // The set is ordered: the ids go in ascending.
    for (std::uint32_t id : fGrid->fExpandedIds) options->expandedRows().append(id);
  } catch (...) {
    fGrid->endUpdate(0, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(0, nullptr, 0);
  // The options join the desktop only after they are completely filled, so an exception above
  // leaves no half-written entry in the list.
  desktop.savedForms().append(options);
  return options;
}

bool TTodoAndTimesheetBaseForm::initRestoredView() {
  TodoAndTimesheetFormDisplayOptions* options = fRestoreOptions;
  // Cleared at once so the options are used a single time; a second call returns false without
  // setting fRestoreFailed.
  fRestoreOptions = nullptr;
  if (!options) return false;
  auto* account = dynamic_cast<Account*>(TodoViews::liveObject(dataStorage(), options->accountId()));
  // The stored id may no longer name an account, or may name one that is deleted or that this user
  // may not see. All three are refused before any grid exists.
  if (!account || account->isDeleted() || !canShowAccount(account)) {
    VTRACE(1, "restored view: account %u refused.", options->accountId());
    if (fServices.showMessage) fServices.showMessage("Invalid User !");
    fRestoreFailed = true;
    return false;
  }
  fShownAccount = 0;
  fInitialAccount = account->getId();
  fSortColumn = options->sortColumn();
  const TodoViews::GridFlags flags = TodoViews::unpackGridFlags(options->flags());
  fSortAscending = flags.sortAscending;
  // The grid must exist before the columns are set, and createGrid empties the column list, so the
  // stored columns have to follow it.
  createGrid();
  for (std::uint32_t i = 0; i < options->columns().size(); ++i) {
    const DBCombiGridColState& stored = options->columns().at(i);
    CombiGrid::ColState state;
    state.field = stored.columnId;
    state.width = stored.width;
    state.visible = stored.options & DBCombiGridColState::kVisible;
    state.sortMark = stored.sortMark;
    // A null caption is replaced by an empty string, because a std::string must not be assigned a
    // null pointer.
    state.caption = stored.caption.c_str() ? stored.caption.c_str() : "";
    state.readOnly = stored.readOnly != 0;
    state.selectable = stored.options & DBCombiGridColState::kSelectable;
    fGrid->setColumn(state);
  }
  fGrid->showImages(flags.images);
  fGrid->setTreeView(flags.treeLines);
  fGrid->setRowNumbers(flags.lineNumbers);
  fGrid->fBoldHeader = flags.boldHeader;
  const auto& expanded = options->expandedRows();
  fStoredExpandedRows.clear();
  for (std::uint32_t i = 0; i < expanded.size(); ++i) fStoredExpandedRows.push_back(expanded.at(i));
  initView();
  fRestoredState = windowStateOf(options->bounds().windowState);
  fRestoredBounds = options->boundsShrunk(1);
  // Tells formShow to apply the state and bounds once the window is shown; a normal window also
  // gets its bounds right away.
  fRestorePending = true;
  if (fRestoredState == Ui::WindowState::Normal) {
    // The rectangle takes edges, not sizes: left 40 with width 600 gives a right edge of 640.
    setBounds(Ui::Rect{fRestoredBounds.left, fRestoredBounds.top, fRestoredBounds.left + fRestoredBounds.width,
                       fRestoredBounds.top + fRestoredBounds.height});
  }
  return true;
}

void TTodoAndTimesheetBaseForm::formShow() {
  Ui::MdiChild::formShow();
  if (fRestorePending) {
    // Reset first, so later shows keep whatever size and state the user has chosen since.
    fRestorePending = false;
    setWindowState(fRestoredState);
    if (fRestoredState == Ui::WindowState::Normal)
      setBounds(Ui::Rect{fRestoredBounds.left, fRestoredBounds.top, fRestoredBounds.left + fRestoredBounds.width,
                         fRestoredBounds.top + fRestoredBounds.height});
  }
  // A locked view fills the frame: its document window is maximised, not
  // only the view inside it, so the day columns are in sight.
  if (fLockedMaximized && windowState() != Ui::WindowState::Maximized) setWindowState(Ui::WindowState::Maximized);
}

void TTodoAndTimesheetBaseForm::applyStoredExpandedRows() {
  if (!fGrid || fStoredExpandedRows.empty()) return;
  // Adds to the ids already expanded and does not replace them. The stored list is then emptied,
  // so a row the user collapses later is not opened again from it.
  fGrid->fExpandedIds.insert(fStoredExpandedRows.begin(), fStoredExpandedRows.end());
  fStoredExpandedRows.clear();
}

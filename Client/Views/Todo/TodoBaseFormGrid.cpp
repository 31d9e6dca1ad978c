// The base form's grid: its creation, element and document rows, what a
// row stands for, the images and status codes, the grid's callbacks, sorting
// and the column menu.
#include <QSplitter>
#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "CombiGrid.h"
#include "CombiGridReportProvider.h"
#include "DbAccounts.h"
#include "DbPageProps.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "ProjectModel.h"
#include "SynchroLogic.h"
#include "IconsEditor.h"
#include "GuardedCall.h"
#include "TablePrintout.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "TodoViewRules.h"
#include "Ui/Menus.h"
#include "Ui/TextControls.h"
#include "Ui/Timer.h"
#include "Ui/Components.h"
#include "Ui/DateFormat.h"
#include "WorkingTime.h"
#include "_SyncAbort.h"

using TodoViews::RowKind;
using Vexil::DateTime::GDateTime;

// Builds the grid and answers everything it asks of the form. Element rows sit at the top level
// with document rows as their children; rows hold ids and a kind tag, and the objects are looked
// up in the storage when needed. The grid's callbacks lead to selection, menus, edits and sorting,
// and a sort change ends in a refresh that fills the rows again. createGrid has to run before any
// method that uses fGrid without testing it. Refreshes wrap the fill in a begin and end of update,
// which must stay paired even when the fill throws.
void TTodoAndTimesheetBaseForm::createGrid() {
  loadDayNames();
  const int seconds = fServices.markReadSeconds ? fServices.markReadSeconds() : 5;
  // The setting is in seconds and the timer gets a thousand times that, so the default of 5 sets
  // 5000.
  ChangeTimer->setInterval(seconds * 1000);

  fGrid = std::make_unique<CombiGrid>(Splitter1);
  Splitter1->insertWidget(0, fGrid->widget());
  // Scripts move the current row through it.
  Ui::registerComponent(fGrid->widget(), "Grid", "TCombiGrid", this);
  // Extra space goes to the grid, since the second pane has stretch 0; the sizes below give only
  // the starting proportion, 250 to 33.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({250, 33});
  fGrid->setScrollBars(Ui::ScrollBars::Both);
  if (IconsEdit) fGrid->setImages(&IconsEdit->Imd);
  fGrid->fSortOnClick = true;
  // Element rows are the top level.
  fGrid->fShowRoot = false;

  // The handlers capture this; the form owns the grid through fGrid, so they are released with it.
  fGrid->OnSelectCell = [this](int col, int row, bool&) { onGridSelectCell(col, row); };
  fGrid->OnDblClick = [this] { runDefaultAction(); };
  fGrid->onFillList = [this](CombiGridItem*, std::vector<std::string>& list) { onGridFillList(list); };
  fGrid->onButtonClick = [](CombiGridItem*, int) {};
  fGrid->onCellChanged = [this](CombiGridItem* item, int field, float value, const std::string& text) {
    commitTypedValue(item, field, text, value);
  };
  fGrid->onTypedOnReadOnly = [this](CombiGridItem* item, int field) { typedOnReadOnlyCell(item, field); };
  fGrid->onExpand = [this](CombiGridItem* item, bool expanding) { onGridExpandCollapse(item, expanding); };
  fGrid->onSortChanged = [this](int col) { onGridSortChanged(col); };
  fGrid->onContextMenu = [this](int x, int y, int col, int row) { onGridContextMenu(x, y, col, row); };

  // The root item and the empty column list are put in place inside one update; rows are later
  // added as children of this root.
  fGrid->beginUpdate(false);
  fGrid->fRoot = new CombiGridItem(fGrid.get());
  fGrid->fAllCols.clear();
  fGrid->applyColumns(true);
  fGrid->endUpdate(0, nullptr, 0);
}

// Working off-line ends a change without a word; a typed value that was
// not stored must not look as if it were, so the user is told.
void TTodoAndTimesheetBaseForm::commitTypedValue(CombiGridItem* item, int field, const std::string& text,
                                                 float value) {
  // Taken before the commit, so the handlers below need only an id and not the row pointer; the
  // refill finds the rows again by it.
  const std::uint32_t objectId = rowObjectId(item);
  // Both off-line exceptions, from two different namespaces, end in the same note, and a server
  // restore gets its own wording. Other exceptions pass through to the caller.
  try {
    commitCellEdit(item, field, text, value);
  } catch (const AppLogic::SynchroLogic::WorkingOffline&) {
    typedValueNotStored(objectId);
  } catch (const Vexil::Sync::WorkingOffline&) {
    typedValueNotStored(objectId);
  } catch (const AppLogic::SynchroLogic::RestoreMet&) {
    // The server was restored under the edit: the value went with the data.
    typedValueNotStored(objectId, TodoViews::kTypedValueNotStoredAfterRestore);
  }
}

void TTodoAndTimesheetBaseForm::typedValueNotStored(std::uint32_t objectId, const char* why) {
  // Refilling first puts the stored value back in the cell, so the message appears over a row that
  // no longer shows the typed text.
  try {
    refillRowsOf(objectId);
  } catch (const UserAbort&) {
    // The row shows what it showed; the note still goes out.
  }
  if (fServices.showMessage) fServices.showMessage(why);
}

// ---- rows ----

int TTodoAndTimesheetBaseForm::rowKind(const CombiGridItem* item) { return item ? int(item->fTag) : -1; }

// Element rows keep their id in fId. Document rows have fId 0 and keep theirs in fData2, so
// reading fId directly would miss every document. No row gives 0, which callers treat as no
// object.
std::uint32_t TTodoAndTimesheetBaseForm::rowObjectId(const CombiGridItem* item) const {
  if (!item) return 0;
  return item->fTag == TodoViews::rkElement ? item->fId : std::uint32_t(item->fData2);
}

CombiGridItem* TTodoAndTimesheetBaseForm::elementRowOf(std::uint32_t elementId) const {
  if (!fGrid || elementId == 0) return nullptr;
  // Row 0 is the header, so the search starts at 1. The kind is tested as well as the id, because
  // fId means an object only on element rows.
  for (int r = 1; r < fGrid->rowCount(); ++r) {
    CombiGridItem* item = fGrid->getRowItem(r);
    if (item && item->fTag == TodoViews::rkElement && item->fId == elementId) return item;
  }
  return nullptr;
}

// Goes through all rows and does not stop at the first match, since one document can stand under
// several elements, or both as a task document and as an attached one.
void TTodoAndTimesheetBaseForm::refillRowsOf(std::uint32_t objectId) {
  if (!fGrid || objectId == 0) return;
  for (int r = 1; r < fGrid->rowCount(); ++r)
    if (CombiGridItem* item = fGrid->getRowItem(r); item && rowObjectId(item) == objectId) fillRow(item);
  fGrid->invalidate();
}

TodoElem* TTodoAndTimesheetBaseForm::rowElement(const CombiGridItem* item) const {
  // The tag is tested first because a document row's fId is 0 and not an element id; such rows
  // give null here, and callers use that to tell the kinds apart.
  if (!item || item->fTag != TodoViews::rkElement) return nullptr;
  return TodoViews::liveElement(dataStorage(), item->fId);
}

// Accepts both document kinds and finds the object by id each time, so the row holds no pointer to
// it.
TaskDocument* TTodoAndTimesheetBaseForm::rowDocument(const CombiGridItem* item) const {
  if (!item || (item->fTag != TodoViews::rkTaskDocument && item->fTag != TodoViews::rkAttachedDocument))
    return nullptr;
  return TodoViews::liveDocument(dataStorage(), std::uint32_t(item->fData2));
}

// Adds one top-level row and a child for each document. The task's own documents come first, then
// those attached to the element: two of the former and one of the latter give three children in
// that order. An element without a task gets an empty caption and only its attached documents.
void TTodoAndTimesheetBaseForm::addElementRow(TodoElem* element) {
  TaskTreeNode* task = TodoViews::elementTask(element);
  CombiGridItem* row = fGrid->fRoot->addChild(task ? task->name().c_str() : "");
  row->fId = element->getId();
  initRowItem(element, row);
  // The tag must be set before fillRow, as rowObjectId, rowElement and rowDocument all depend on
  // it.
  row->fTag = TodoViews::rkElement;
  fillRow(row);
  auto addDocument = [&](TaskDocument* document, RowKind kind) {
    // The casts below give null for an entry that is not a TaskDocument, and such an entry gets no
    // row.
    if (!document) return;
    CombiGridItem* child = row->addChild(document->name().c_str());
    // Zero keeps document rows from being taken for elements by id; their own id goes into fData2,
    // where rowObjectId reads it.
    child->fId = 0;
    child->fTag = kind;
    child->fData2 = document->getId();
    fillRow(child);
  };
  for (std::uint32_t i = 0; task && i < task->documentCount(); ++i)
    addDocument(dynamic_cast<TaskDocument*>(task->document(i)), TodoViews::rkTaskDocument);
  for (std::uint32_t i = 0; i < element->attachedDocumentCount(); ++i)
    addDocument(dynamic_cast<TaskDocument*>(element->attachedDocument(i)), TodoViews::rkAttachedDocument);
}

// Returns a row to the grid's current font and colours and drops its attributes, so no look from
// an earlier fill remains.
void TTodoAndTimesheetBaseForm::resetRowLooks(CombiGridItem* item) {
  item->fAttributes.clear();
  item->fFontName = fGrid->fFont.name;
  item->fFontHeight = fGrid->fFont.height;
  item->fFontStyle = std::uint8_t(fGrid->fFont.style);
  item->fFontColor = fGrid->fFont.color;
  item->fBackColor = fGrid->color();
  // During an update the single row is not refreshed; outside one it has to be, or the change
  // would not show.
  if (!fGrid->fUpdateLevel) item->refresh();
}

void TTodoAndTimesheetBaseForm::addSortedRows(const std::vector<TodoElem*>& elements,
                                              const std::function<std::string(TodoElem*)>& sortKey) {
  // A negative column means unsorted: the elements keep the order they came in and sortKey is not
  // called.
  if (fSortColumn < 0) {
    for (TodoElem* e : elements) addElementRow(e);
    return;
  }
  // Each key is worked out once, before sorting, and not again for every comparison. The order
  // comes back as indexes into elements, so 2, 0, 1 would add the third element first.
  std::vector<std::string> keys;
  keys.reserve(elements.size());
  for (TodoElem* e : elements) keys.push_back(sortKey(e));
  for (std::size_t i : TodoViews::sortedOrder(keys, fSortAscending)) addElementRow(elements[i]);
}

TodoElem* TTodoAndTimesheetBaseForm::currentElement() const {
  CombiGridItem* item = fGrid ? fGrid->getSelectedItem() : nullptr;
  if (!item) return nullptr;
  // A document row stands for the element above it, so commands on an element also work while one
  // of its documents is selected.
  if (item->fTag != TodoViews::rkElement) item = item->fParent;
  return rowElement(item);
}

TaskTreeNode* TTodoAndTimesheetBaseForm::currentTask() const { return TodoViews::elementTask(currentElement()); }

TaskDocument* TTodoAndTimesheetBaseForm::currentDocument() const {
  return fGrid ? rowDocument(fGrid->getSelectedItem()) : nullptr;
}

// Describes the selection by kind and ids, with no pointers, so it can outlast a refill that
// replaces the row items. The kind is -1 when no row is selected.
TTodoAndTimesheetBaseForm::SelectedRowIds TTodoAndTimesheetBaseForm::selectedRowIds() const {
  SelectedRowIds row;
  row.kind = rowKind(fGrid ? fGrid->getSelectedItem() : nullptr);
  if (TodoElem* element = currentElement()) row.elementId = element->getId();
  if (TaskDocument* document = currentDocument()) row.documentId = document->getId();
  return row;
}

// Gives at most one id, as only the selected row counts; the list is emptied first, so nothing
// from the caller remains.
void TTodoAndTimesheetBaseForm::getSelectedObjects(std::vector<std::uint32_t>& ids) const {
  ids.clear();
  if (CombiGridItem* item = fGrid ? fGrid->getSelectedItem() : nullptr)
    if (std::uint32_t id = rowObjectId(item)) ids.push_back(id);
}

std::uint32_t TTodoAndTimesheetBaseForm::getCurrentObject() const {
  return fGrid ? rowObjectId(fGrid->getSelectedItem()) : 0;
}

bool TTodoAndTimesheetBaseForm::showsElement(std::uint32_t elementId) const {
  return std::find(fShownElements.begin(), fShownElements.end(), elementId) != fShownElements.end();
}

// Searches the shown elements, not the grid's rows, and resolves each id afresh; an id whose
// element or task cannot be found is skipped.
bool TTodoAndTimesheetBaseForm::showsTask(std::uint32_t taskId) const {
  Vexil::Odb::OdbStorage* storage = dataStorage();
  for (std::uint32_t id : fShownElements)
    if (TaskTreeNode* task = TodoViews::elementTask(TodoViews::liveElement(storage, id)))
      if (task->getId() == taskId) return true;
  return false;
}

bool TTodoAndTimesheetBaseForm::gridInUpdate() const { return fGrid && fGrid->fUpdateLevel > 0; }

// ---- images and codes ----

int TTodoAndTimesheetBaseForm::elementImageIndex(const TodoElem* element, bool collapsed) const {
  TaskTreeNode* task = TodoViews::elementTask(element);
  // Either the task's documents or the element's own attachments are enough to count as children,
  // matching the child rows that addElementRow creates.
  const bool children = (task && task->documentCount() > 0) || (element && element->attachedDocumentCount() > 0);
  return TodoViews::elementImageIndex(children, collapsed, task && task->isCheckedOut());
}

int TTodoAndTimesheetBaseForm::documentImageIndex(const TaskDocument* document) const {
  if (!document) return -1;
  const bool watched = fServices.documentWatched && fServices.documentWatched(document);
  // A document can have a task and yet not be in that task's list, so membership is looked up and
  // the loop ends at the first match.
  bool inTaskList = false;
  if (TaskTreeNode* task = document->task())
    for (std::uint32_t i = 0; i < task->documentCount() && !inTaskList; ++i) inTaskList = task->document(i) == document;
  return TodoViews::documentImageIndex(watched, inTaskList, document->isCheckedOut());
}

int TTodoAndTimesheetBaseForm::elementTaskStatus(const TodoElem* element) const {
  TaskTreeNode* task = TodoViews::elementTask(element);
  if (!task) return 0;
  TodoViews::TaskStatusFacts facts;
  // The first test that holds decides: planning 0, inactive 1, active 2, and 3 for everything
  // else. The actual end is read only for group 3; the other groups leave it at its default.
  facts.group = task->isPlanning() ? 0 : task->isInactive() ? 1 : task->isActive() ? 2 : 3;
  facts.plannedStart = task->plannedStart();
  facts.plannedEnd = task->plannedEnd();
  if (facts.group == 3) facts.actualEnd = task->actualEnd();
  return TodoViews::taskStatusCode(facts, GDateTime::now());
}

void TTodoAndTimesheetBaseForm::captionDayColumns() {
  if (!fGrid) return;
  const std::array<std::string, 7>& names = Ui::localeFacts().shortDayNames;
  // The grid keeps two separate column lists, so a caption changed in only one would differ
  // between the shown columns and the full set. Columns that are not day columns keep their
  // captions.
  for (std::vector<CombiGrid::ColState>* columns : {&fGrid->fAllCols, &fGrid->fShownCols})
    for (CombiGrid::ColState& c : *columns)
      if (const auto day = TodoViews::dayOfColumn(c.field, fFirstDayColumn, fWeekStart.dayNumber()))
        c.caption = TodoViews::dayColumnCaption(names, *day);
  fGrid->invalidate();
}

// Measures the working time from the start of this day to the start of the next; any amount above
// zero makes it a working day, even half an hour. A missing project or working time counts as not
// working.
bool TTodoAndTimesheetBaseForm::isWorkingDay(std::int32_t day, const Project* project) {
  const WorkingTime* time = project ? project->workingTime() : nullptr;
  if (!time) return false;
  return time->workingDuration(GDateTime::fromParts(day, 0), GDateTime::fromParts(day + 1, 0)) >
         Vexil::DateTime::GTimeDuration();
}

std::string TTodoAndTimesheetBaseForm::documentStateName(const TaskDocument* document) {
  TaskTreeNode* task = document ? document->task() : nullptr;
  Project* project = task ? task->getProject() : nullptr;
  DocStateModel* model = project ? project->docStateModel() : nullptr;
  // Valid indexes run from 0 to count - 1, so with three states an index of 3 gives an empty name.
  // A null document also ends here, because it leaves model null and the test stops before using
  // document.
  if (!model || document->stateIndex() >= model->count()) return {};
  DocStateDescr* state = model->at(document->stateIndex());
  return state ? state->name().c_str() : "";
}

bool TTodoAndTimesheetBaseForm::canSelectDocumentState(const DocStateDescr* state) const {
  Account* me = currentAccount();
  if (!state || !me) return false;
  // Rights are tested from widest to narrowest: an administrator may select every state, a project
  // manager those open to managers or users, and others only those open to users.
  if (me->isSystemAdministrator()) return true;
  if (me->canManageProjects()) return state->selectByManager() || state->selectByUser();
  return state->selectByUser();
}

// ---- grid callbacks ----

void TTodoAndTimesheetBaseForm::onGridSelectCell(int, int row) {
  CombiGridItem* item = fGrid->getRowItem(row);
  const bool documentRow = rowKind(item) == TodoViews::rkTaskDocument || rowKind(item) == TodoViews::rkAttachedDocument;
  // Exactly one of the two menus is visible at a time; a row without an item counts as not a
  // document and gets the main one.
  DocumMI->setVisible(documentRow);
  MainMI->setVisible(!documentRow);
  // Stopped on every selection, so a count begun on the previous row cannot run on after the user
  // leaves it; the new row starts its own below.
  ChangeTimer->setEnabled(false);
  if (TodoElem* element = rowElement(item)) {
    Account* me = currentAccount();
    // The timer starts only for a changed element in the user's own list and while on-line.
    // Looking through another account's list therefore does not mark its entries as read.
    if (fMarkReadEnabled && element->isChanged() && me && me->getId() == fShownAccount &&
        !(fServices.offline && fServices.offline())) {
      // The id is remembered because the selection may be different by the time the timer fires.
      fMarkReadElement = element->getId();
      ChangeTimer->setEnabled(true);
    }
    NotsMemo->setPlainText(QString::fromUtf8(element->notesText().c_str()));
  } else if (TaskDocument* document = rowDocument(item)) {
    NotsMemo->setPlainText(QString::fromUtf8(document->description().c_str()));
    fillDocumentStatusMenu(document);
  }
}

void TTodoAndTimesheetBaseForm::onGridContextMenu(int x, int y, int col, int row) {
  if (row == 0) {
    // The header menu's commands receive no column of their own, so the clicked one is kept here
    // for them.
    fMenuColumn = col;
    // Sets the check marks for this column and so has to run before the menu opens.
    FixPopupMenuPopup();
    FixPopupMenu->popup(x, y);
    return;
  }
  // The menu acts on the selected row, not on the clicked one.
  CombiGridItem* item = fGrid->getSelectedItem();
  if (!item || item->fTag == TodoViews::rkElement)
    showPopupMenu(x, y);
  else
    DocPopupMenu->popup(x, y);
}

void TTodoAndTimesheetBaseForm::onGridFillList(std::vector<std::string>& list) {
  // Documents are tested first because currentTask also answers on a document row, through its
  // parent element, and the list would then offer task states for a document.
  if (TaskDocument* document = currentDocument()) {
    TaskTreeNode* task = document->task();
    Project* project = task ? task->getProject() : nullptr;
    if (DocStateModel* model = project ? project->docStateModel() : nullptr)
      for (std::uint32_t i = 0; i < model->count(); ++i)
        if (DocStateDescr* state = model->at(i)) list.push_back(state->name().c_str());
    return;
  }
  TaskTreeNode* task = currentTask();
  if (TaskStateModel* model = task ? task->getStateModel() : nullptr)
    for (std::uint32_t i = 0; i < model->count(); ++i)
      if (TaskStateDescr* state = model->at(i)) list.push_back(state->name().c_str());
}

void TTodoAndTimesheetBaseForm::onGridExpandCollapse(CombiGridItem* item, bool expanding) {
  // The image tells open from closed, so it changes with the row. The parameter asks for
  // collapsed, hence the negation; document rows give no element and are left alone.
  if (TodoElem* element = rowElement(item))
    if (!item->fCells.empty()) item->fCells[0].setImageIndex(elementImageIndex(element, !expanding));
}

// ---- sorting and columns ----

void TTodoAndTimesheetBaseForm::onGridSortChanged(int col) {
  // The column serves only as a range check; the new sort is read from the marks on the shown
  // columns.
  if (col < 0 || col >= int(fGrid->fShownCols.size())) return;
  // The grid keeps at most one sorted column.
  for (const CombiGrid::ColState& state : std::vector<CombiGrid::ColState>(fGrid->fShownCols)) {
    // The loop runs over a copy of the columns, so a refresh that changes fShownCols cannot
    // disturb it.
    if (state.sortMark == TodoViews::smNone) continue;
    fSortAscending = state.sortMark != TodoViews::smDescending;
    // Stores the field and not the position, so the sort stays with its column when columns are
    // moved or hidden. Both sort values must be set before the refresh, which fills the rows by
    // them.
    fSortColumn = state.field;
    RefreshActionExecute();
  }
}

void TTodoAndTimesheetBaseForm::RefreshActionExecute() {
  if (!fGrid) return;
  // Not filled yet (a view restored behind others is painted later): the
  // first fill sets the week and the shown account the rows depend on.
  if (fFirstPaintPending) {
    firstPaint();
    return;
  }
  // Holds the grid in update while the rows are replaced. The catch ends the update before
  // rethrowing, so a failed fill does not leave fUpdateLevel raised and gridInUpdate answering
  // true.
  fGrid->beginUpdate(true);
  try {
    fillGrid();
  } catch (...) {
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

// Reaches the sibling views in the same MDI area and leaves this one out. Windows of other types
// fail the cast and are skipped, as are views without an event handler; a form outside an MDI area
// does nothing.
void TTodoAndTimesheetBaseForm::refreshOtherViews() {
  QMdiSubWindow* own = subWindow();
  QMdiArea* area = own ? own->mdiArea() : nullptr;
  if (!area) return;
  for (QMdiSubWindow* sub : area->subWindowList())
    if (auto* view = dynamic_cast<TTodoAndTimesheetBaseForm*>(sub->widget()); view && view != this)
      if (TodoViews::TodoAndTimesheetEventHandler* handler = view->eventHandler()) handler->refreshView();
}

void TTodoAndTimesheetBaseForm::SortAscendingMIClick() {
  // fMenuColumn comes from the last right click on the header and is checked again, as the shown
  // columns may have become fewer since then.
  if (fMenuColumn < 0 || fMenuColumn >= int(fGrid->fShownCols.size())) return;
  // Already sorted this way, so a needless refill is avoided.
  if (fGrid->fShownCols[std::size_t(fMenuColumn)].sortMark == TodoViews::smAscending) return;
  // The mark must be set before onGridSortChanged, which reads the direction and field from it.
  fGrid->setSortColumn(fMenuColumn, TodoViews::smAscending);
  onGridSortChanged(fMenuColumn);
}

void TTodoAndTimesheetBaseForm::SortDescendingMIClick() {
  if (fMenuColumn < 0 || fMenuColumn >= int(fGrid->fShownCols.size())) return;
  // Only a column already descending is skipped; an ascending one is turned round by the call
  // below.
  if (fGrid->fShownCols[std::size_t(fMenuColumn)].sortMark == TodoViews::smDescending) return;
  fGrid->setSortColumn(fMenuColumn, TodoViews::smDescending);
  onGridSortChanged(fMenuColumn);
}

void TTodoAndTimesheetBaseForm::FixPopupMenuPopup() {
  // Starts as unsorted, so a column out of range leaves both items unchecked; otherwise at most
  // one is checked.
  std::uint32_t mark = TodoViews::smNone;
  if (fMenuColumn >= 0 && fMenuColumn < int(fGrid->fShownCols.size()))
    mark = fGrid->fShownCols[std::size_t(fMenuColumn)].sortMark;
  SortAscendingMI->setChecked(mark == TodoViews::smAscending);
  SortDescendingMI->setChecked(mark == TodoViews::smDescending);
}

void TTodoAndTimesheetBaseForm::EditColumnsMIClick() { fGrid->showColumnsDialog(); }

void TTodoAndTimesheetBaseForm::HideColumnMIClick() { fGrid->setColumnVisible(fMenuColumn, false); }

// ---- printing ----

// The grid as it shows, with the view's page set-up and its two title
// lines (the filter, then the view's title); the print and preview forms
// live for the command only.
void TTodoAndTimesheetBaseForm::PrintButtonClick() {
  ClientProgram::guarded([this] {
    // The provider works on the live grid and not on a copy, so it belongs inside the guarded call
    // and ends with it.
    CombiGridReportProvider table(*fGrid);
    // Built anew for each command, so the print carries the filter and title as they are now.
    const std::vector<std::string> titles{filterText(), viewTitle()};
    runTablePrintout(table, getPageProperties(), &titles, PrintoutMode::Print, this);
  });
  repaint();
}

void TTodoAndTimesheetBaseForm::PreviewButtonClick() {
  ClientProgram::guarded([this] {
    CombiGridReportProvider table(*fGrid);
    // Same table, titles and page properties as for printing; only the mode differs, so a change
    // to one command belongs in the other too.
    const std::vector<std::string> titles{filterText(), viewTitle()};
    runTablePrintout(table, getPageProperties(), &titles, PrintoutMode::Preview, this);
  });
  repaint();
}

void TTodoAndTimesheetBaseForm::PageSetupButtonClick() {
  ClientProgram::guarded([this] {
    // A view without page properties is allowed: the command then does nothing.
    if (DBPageProperties* properties = getPageProperties()) properties->pageSetup();
  });
}

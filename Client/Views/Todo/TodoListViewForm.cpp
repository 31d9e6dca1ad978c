/*
 * Shows the to-dos of one account in a grid, filtered by the task box, and stores what is typed
 * into the cells. A change of either box ends in runFilterChange, which settles the account and
 * the selection before fillGrid reads them; fillGrid collects the elements and adds sorted rows,
 * and fillRow gives a row its texts, edit kinds and looks. Edits return through commitCellEdit,
 * which finds the object again by id inside a transaction block and then shows the stored values.
 * Status edits of elements take the rule of the properties dialog instead.
 */
#include "TodoListViewForm.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "ClientDatabaseRoot.h"
#include "CombiGrid.h"
#include "DbAccounts.h"
#include "EmptyViewHint.h"
#include "ProjectModel.h"
#include "DbTimesheet.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "DocPropertiesForm.h"
#include "DurationText.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "PrintingOptions.h"
#include "DbPageProps.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "TodoElemPropForm.h"
#include "TodoRowObjects.h"
#include "TodoViewRules.h"
#include "Ui/Action.h"
#include "Ui/DateFormat.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

using namespace TodoViews;
using Vexil::DateTime::GDateTime;

namespace {

const char* const kFilterItems[kTodoFilterItemCount] = {"All",        "Current",    "This week", "Next week",
                                                        "This month", "Next month", "Archive"};

std::string listShortDate(const GDateTime& d) { return Ui::formatDateTime("ddddd", d.toTDateTime()); }


// Null when the session offers no root or one of another type; the callers then go without profile
// settings.
ClientDatabaseRoot* profileRootOf(const TodoViewServices& s) {
  return dynamic_cast<ClientDatabaseRoot*>(s.databaseRoot ? s.databaseRoot() : nullptr);
}

}  // namespace

T_TodoViewForm::T_TodoViewForm(TodoCustomView* view, TodoViewServices services)
    : TTodoAndTimesheetBaseForm("_TodoViewForm", "T_TodoViewForm", std::move(services)) {
  buildTodoControls();
  fFilterIndex = tfCurrent;
  fSortColumn = tcStart;
  fSortAscending = true;
  // With keepFilter true the view's filter is only noted in fFilterIndex, replacing the tfCurrent
  // set above; firstFill puts it into the box and runs it.
  if (view) applyCustomView(view, true);
  else defaultColumnStates();
  initView();
  if (!view)
    for (CombiGrid::ColState state : fGrid->fAllCols)
      if (state.field == tcStart) {
        // Without a custom view the list is sorted by planned start, and the column header has to
        // show the same order as fSortColumn and fSortAscending.
        state.sortMark = smAscending;
        fGrid->setColumn(state);
      }
}

T_TodoViewForm::T_TodoViewForm(TodoFormDisplayOptions2* options, TodoViewServices services)
    : TTodoAndTimesheetBaseForm("_TodoViewForm", "T_TodoViewForm", options, std::move(services)) {
  buildTodoControls();
  if (!initRestoredView()) return;
  // A stored index outside the box is pulled to the nearest item: 9 becomes 6 (Archive), -1
  // becomes 0 (All).
  fFilterIndex = std::clamp<int>(options->filterIndex(), 0, kTodoFilterItemCount - 1);
}

void T_TodoViewForm::buildTodoControls() {
  setWindowTitle(QStringLiteral("Todo"));
  MainMI->setCaption(QStringLiteral("Todo"));
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);
  Label3 = new Ui::TLabel(Panel1, "Label3");
  Label3->setText(QStringLiteral("&Tasks:"));
  FiltrCB = new Ui::TComboBox(Panel1, "FiltrCB");
  FiltrCB->setStyle(Ui::TComboBox::DropDownList);
  for (const char* item : kFilterItems) FiltrCB->addItem(QString::fromUtf8(item));
  // No choice yet: until firstFill sets one, runFilterChange stops at the negative index, so a
  // change of the user box during setup fills nothing.
  FiltrCB->setCurrentIndex(-1);
  Label3->setBuddy(FiltrCB);
  row->addWidget(Label3);
  row->addWidget(FiltrCB, 1);
  // Every change of the choice, by the user or a script; the view's own
  // settings block the signal and run the change themselves.
  QObject::connect(FiltrCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
    ClientProgram::guarded([this] { FiltrCBChange(); });
  });
  QObject::connect(UserCb, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
    ClientProgram::guarded([this] { UserCbChange(); });
  });

  PropertiesAction = new Ui::Action(this, "PropertiesAction");
  PropertiesAction->setCaption(QStringLiteral("&Properties..."));
  PropertiesAction->setImageIndex(7);
  PropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  PropertiesAction->OnExecute = [this](Ui::Action&) { PropertiesActionExecute(); };
  // Enabled only while the current grid row has an item, the same condition
  // PropertiesActionExecute tests again before it opens a dialog.
  PropertiesAction->OnUpdate = [this](Ui::Action& a) { a.setEnabled(fGrid && fGrid->getRowItem(fGrid->row()) != nullptr); };
  addAction(PropertiesAction);
  // Makes a menu item that is tied to an existing action, so the main menu and the popup menu
  // share one action with its caption, state and handler.
  auto bound = [this](const char* name, Ui::Action* action) {
    auto* item = new Ui::TMenuItem(this, name);
    item->setBoundAction(action);
    return item;
  };
  Approve1 = bound("Approve1", ApproveAction);
  MainMI->add(Approve1);
  PropertiesAction1 = bound("PropertiesAction1", PropertiesAction);
  MainMI->add(PropertiesAction1);
  Properties3->setBoundAction(PropertiesAction);
  Properties4->setBoundAction(PropertiesAction);
  Approve3->setBoundAction(ApproveAction);
  PopupMenu = new Ui::TPopupMenu(this, "PopupMenu");
  auto separator = [this] { return new Ui::TMenuItem(this, "", QStringLiteral("-")); };
  for (Ui::TMenuItem* item :
       {bound("", ApproveAction), bound("Properties1", PropertiesAction), bound("", ArchiveAction),
        bound("", UnarchiveAction), bound("", DeleteAction), separator(), bound("", Checkin), bound("", CheckOut),
        separator(), bound("", ExpandAction), bound("", CollapseAction), bound("", ShowGantAction),
        bound("", AttachAction), separator(), bound("", EmailAboutTaskAction)})
    PopupMenu->add(item);
}

// ---- hooks of the base ----

bool T_TodoViewForm::canShowAccount(Account* account) { return account && account->isTodoListUser(); }

TodoAndTimesheetFormDisplayOptions* T_TodoViewForm::createDisplayOptions(ProfileDesktop& desktop) {
  // Without a shown account there is nothing to restore later, so no options are made. Otherwise
  // they are allocated in the desktop's own storage.
  if (!fShownAccount) return nullptr;
  auto* options = new (desktop.storage()) TodoFormDisplayOptions2(formBounds());
  options->setFilterIndex(std::int16_t(fFilterIndex));
  return options;
}

DBPageProperties* T_TodoViewForm::getPageProperties() {
  ClientDatabaseRoot* root = profileRootOf(services());
  // Every step of this chain may be missing, and the result is then null.
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  PrintingOptions* printing = options ? options->printing() : nullptr;
  return printing ? printing->todoPage() : nullptr;
}

void T_TodoViewForm::defaultColumnStates() {
  // The fields are column id, message number of the caption, width and read-only flag; message 0
  // leaves the caption empty, as for the status image. The columns that are not read-only (2, 8,
  // 11, 12, 13) are the ones elementCellEditKind can open for editing, so the two have to change
  // together.
  static const struct {
    int id, message, width;
    bool readOnly;
  } columns[kTodoListColumnCount] = {
      {0, 125, 150, true}, {1, 126, 48, true},  {2, 136, 120, false}, {3, 82, 60, true},   {4, 83, 60, true},
      {5, 0, 24, true},    {6, 84, 60, true},   {7, 127, 60, true},   {8, 77, 80, false},  {9, 122, 46, true},
      {10, 128, 46, true}, {11, 129, 46, false}, {12, 124, 46, false}, {13, 135, 65, false}, {14, 148, 60, true},
      {15, 149, 60, true}, {16, 235, 65, true},
  };
  for (const auto& c : columns) {
    CombiGrid::ColState state;
    state.field = c.id;
    state.width = c.width;
    state.caption = c.message ? Texts::msg(c.message) : std::string();
    state.readOnly = c.readOnly;
    fGrid->setColumn(state);
  }
}

void T_TodoViewForm::applyCustomView(TodoCustomView* view, bool keepFilter) {
  // The old columns go first, so that columns the new view does not have are not left behind.
  fGrid->fAllCols.clear();
  fGrid->setRowNumbers(false);
  if (!view) {
    defaultColumnStates();
    fGrid->showImages(true);
    fGrid->setTreeView(false);
    fGrid->fBoldHeader = false;
  } else {
    const std::uint8_t o = view->options();
    fSortColumn = view->sortColumn();
    fSortAscending = !(o & TodoCustomView::kSortDescending);
    // Stored views may hold an index the box does not have; it is limited in the same way as for
    // restored forms.
    fFilterIndex = std::clamp<int>(view->taskFilter(), 0, kTodoFilterItemCount - 1);
    for (std::uint32_t i = 0; i < view->columnCount(); ++i) {
      const DBCombiGridColState& stored = view->column(i);
      CombiGrid::ColState state;
      state.field = stored.columnId;
      state.width = stored.width;
      state.visible = stored.options & DBCombiGridColState::kVisible;
      state.caption = stored.captionText().c_str();
      state.readOnly = stored.readOnly != 0;
      state.selectable = stored.options & DBCombiGridColState::kSelectable;
      state.sortMark = stored.sortMark;
      // The view's sort column decides its own mark, whatever mark was stored with the column; the
      // other columns keep theirs.
      if (state.field == fSortColumn) state.sortMark = fSortAscending ? smAscending : smDescending;
      fGrid->setColumn(state);
    }
    fGrid->showImages(o & TodoCustomView::kShowImages);
    fGrid->setTreeView(o & TodoCustomView::kShowTreeLines);
    fGrid->setRowNumbers(o & TodoCustomView::kShowLineNumbers);
    fGrid->fBoldHeader = o & TodoCustomView::kBoldSelectedHeader;
  }
  fGrid->applyColumns(true);
  if (!keepFilter) {
    // The change is run by hand with the signal blocked. Qt raises no signal when the index stays
    // the same, yet the list must be filled again for the new sorting and columns; with the signal
    // left on, a different index would fill it twice.
    const QSignalBlocker quiet(FiltrCB);
    FiltrCB->setCurrentIndex(fFilterIndex);
    FiltrCBChange();
  }
}

void T_TodoViewForm::showPopupMenu(int x, int y) { PopupMenu->popup(x, y); }

void T_TodoViewForm::runDefaultAction() {
  if (fGrid->getRowItem(fGrid->row())) PropertiesActionExecute();
}

std::string T_TodoViewForm::filterText() {
  return FiltrCB->currentIndex() < 0 ? std::string() : FiltrCB->currentText().toStdString();
}

std::string T_TodoViewForm::viewTitle() {
  Account* account = shownAccount();
  return Texts::msg(169) + ": " + (account ? std::string(account->fullName().c_str()) : std::string());
}

// The first paint: the stored filter and user, then the first fill.
void T_TodoViewForm::firstFill() {
  // Blocked so that the fill comes from the one call below, also when the box already shows the
  // stored item.
  const QSignalBlocker quiet(FiltrCB);
  FiltrCB->setCurrentIndex(fFilterIndex);
  FiltrCBChange();
}

void T_TodoViewForm::UserCbChange() { FiltrCBChange(); }

void T_TodoViewForm::FiltrCBChange() { runFilterChange(false); }

// One fallback only: a failing fill goes back to the previous user once,
// then the failure goes on.
void T_TodoViewForm::runFilterChange(bool fallback) {
  if (fFillingUserBox) return;
  // With no user chosen there is no list to show, so the view explains itself with a hint and the
  // earlier selection stays as it was.
  if (UserCb->currentIndex() < 0) {
    showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::TodoList, false, false));
    return;
  }
  if (FiltrCB->currentIndex() < 0) return;
  fFilterIndex = FiltrCB->currentIndex();
  Account* account = userBoxAccount(UserCb->currentIndex());
  // Set before the event handler and the fill, which work for the shown account; ownList compares
  // the logged-in account with this id. 0 stands for no account.
  fShownAccount = account ? account->getId() : 0;
  ensureEventHandler();
  Ui::LocaleFacts facts = Ui::localeFacts();
  // Computed anew at each run, so "This week" follows the current date. The period bounds are
  // filled only for kind 3 and keep their default values for the other kinds.
  fSelection = todoFilterSelection(fFilterIndex, GDateTime::now(), facts.firstDayOfWeek);
  fFilterKind = fSelection.kind;
  fPeriodStart = fSelection.periodStart.toTDateTime();
  fPeriodEnd = fSelection.periodEnd.toTDateTime();
  fGrid->beginUpdate(true);
  bool failed = false;
  try {
    // fillGrid empties the row list and the grid before it adds anything, so running the block
    // again does not double the rows.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { fillGrid(); });
  } catch (...) {
    failed = true;
    applyStoredExpandedRows();
    // Closes the update level opened above before the fallback opens its own; the levels have to
    // stay paired on the failing path too.
    fGrid->endUpdate(2, nullptr, 0);
    // Going back makes sense only if another user was shown before and that position still exists
    // in the box. During the fallback itself this is skipped, which limits the recursion to one
    // step.
    if (!fallback && fLastUserBoxIndex != UserCb->currentIndex() && fLastUserBoxIndex < UserCb->count()) {
      {
        // Without the blocker the index change would start an ordinary run, which could try a
        // fallback of its own.
        const QSignalBlocker quiet(UserCb);
        UserCb->setCurrentIndex(fLastUserBoxIndex);
      }
      // A second failure is swallowed here so that the rethrow below passes on the first one,
      // which is what the user's choice caused.
      try {
        runFilterChange(true);
      } catch (...) {
      }
    }
    throw;
  }
  if (!failed) {
    applyStoredExpandedRows();
    fGrid->endUpdate(isActive() ? 1 : 2, nullptr, 0);
    // Remembered only after a successful fill, so the fallback returns to a user whose list could
    // be shown.
    fLastUserBoxIndex = UserCb->currentIndex();
    std::string caption = Texts::msg(169);
    // isHidden is true only for a panel hidden explicitly, whereas isVisible would also be false
    // while the window itself is not yet on screen. An account without a full name appears with
    // its user id.
    if (!UserCBPanel->isHidden() && account) {
      const std::string full = account->fullName().c_str();
      caption += ": " + (full.empty() ? std::string(account->userId().c_str()) : full);
    }
    setWindowTitle(QString::fromStdString(caption));
  }
}

void T_TodoViewForm::fillGrid() {
  Account* account = shownAccount();
  if (!account) {
    showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::TodoList, false, false));
    return;
  }
  // The ids and the rows are renewed together, since fShownElements records which elements the
  // grid was filled from.
  fShownElements.clear();
  fGrid->fRoot->clearChildren();
  AccountTodoList* list = account->todoList();
  std::vector<TodoElem*> elements;
  AccountTodoList::Iterator it;
  // The start bound is left at its default value. For "This week" a to-do planned three weeks ago
  // is therefore listed, while one planned for next Monday falls after periodEnd when weeks start
  // on Monday.
  if (fSelection.kind == 3) it.begin(list, fSelection.iteratorMode, GDateTime(), fSelection.periodEnd);
  else it.begin(list, fSelection.iteratorMode);
  for (; list && it.isValid(); it.next())
    if (auto* element = dynamic_cast<TodoElem*>(it.current())) elements.push_back(element);
  // Ids are kept instead of pointers, so an element removed later leaves no dangling reference
  // here.
  for (TodoElem* e : elements) fShownElements.push_back(e->getId());

  // The sort key comes from elementCellText in its sort form, so the order follows the same data
  // the column displays.
  addSortedRows(elements, [this](TodoElem* e) { return elementCellText(e, fSortColumn, true); });
  showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::TodoList, true, !elements.empty()));
}

bool T_TodoViewForm::ownList() const {
  // Without a logged-in account no list counts as one's own, and the element cells become
  // read-only.
  Account* me = services().currentAccount ? services().currentAccount() : nullptr;
  return me && me->getId() == fShownAccount;
}

bool T_TodoViewForm::elementEditable(TodoElem* element) const {
  TaskTreeNode* task = elementTask(element);
  // This governs status, booked effort, ETC and EDC. The task name needs only ownList, as
  // elementCellEditKind shows.
  return ownList() && task && (task->isActive() || task->isInactive());
}

void T_TodoViewForm::fillRow(CombiGridItem* item) {
  // Rows are filled again after edits. decorateCell only adds colours and fonts, so marks from the
  // earlier state would stay if they were not reset first.
  resetRowLooks(item);
  while (item->fCells.size() < std::size_t(kTodoListColumnCount)) item->addField("");
  // Sets the kind also for read-only cells, so a cell that was editable at the last fill loses its
  // editor.
  auto setKind = [&](int column, CellEditKind kind) {
    CombiGridItem::fieldparam& cell = item->fCells[std::size_t(column)];
    switch (kind) {
      case ceText: cell.setKind(CombiGridItem::kText); break;
      case ceList: cell.setKind(CombiGridItem::kList); break;
      case ceDate: cell.setKind(CombiGridItem::kDate); break;
      default: cell.setKind(0); break;
    }
  };
  const bool own = ownList();
  if (TaskDocument* document = rowDocument(item)) {
    for (int c = 0; c < kTodoListColumnCount; ++c) {
      item->fCells[std::size_t(c)].text = documentCellText(document, c);
      setKind(c, documentCellEditKind(c, own));
    }
    item->fCells[0].setImageIndex(documentImageIndex(document));
    return;
  }
  TodoElem* element = rowElement(item);
  if (!element) return;
  const bool editable = elementEditable(element);
  for (int c = 0; c < kTodoListColumnCount; ++c) {
    CombiGridItem::fieldparam& cell = item->fCells[std::size_t(c)];
    if (c == tcStatusImage) {
      cell.text.clear();
      // The image carries the status and the cell has no text; elementCellText returns the same
      // number, 17 plus the status, which serves as the key when sorting by this column.
      cell.setImageIndex(17 + elementTaskStatus(element));
    } else {
      cell.text = elementCellText(element, c, false);
      decorateCell(item, element, c);
    }
    setKind(c, elementCellEditKind(c, own, editable));
  }
  // The date editor works on the numeric value, not on the text; commitCellEdit gets it back as
  // value and reduces it to a whole day.
  item->fCells[tcEdc].value = float(element->edc().toTDateTime());
  item->fCells[0].setImageIndex(elementImageIndex(element, !item->fExpanded));
}

// With forSort, dates and efforts become number keys, so that they are ordered by value and not by
// their displayed text, where "10" would come before "9". The other columns use the same text for
// both purposes. An element without a task has empty cells.
std::string T_TodoViewForm::elementCellText(TodoElem* element, int column, bool forSort) {
  TaskTreeNode* task = elementTask(element);
  if (!task) return {};
  auto date = [&](const GDateTime& d) { return forSort ? numberSortKey(d.toTDateTime()) : listShortDate(d); };
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  auto effort = [&](const DurationValue& v) {
    return forSort ? numberSortKey(double(v.getDuration().toMilliseconds())) : std::string(formatDurationString(v, units).c_str());
  };
  switch (column) {
    case tcProject: {
      Project* p = task->getProject();
      return p ? p->name().c_str() : "";
    }
    case tcPbs: return task->getFullPbsCode();
    case tcTask: return task->name().c_str();
    case tcStart: return date(task->plannedStart());
    case tcEnd: return date(task->plannedEnd());
    case tcStatusImage: return std::to_string(17 + elementTaskStatus(element));
    case tcUser: return task->getCheckoutOwnerName();
    case tcAssignedTo: {
      auto* owner = dynamic_cast<Account*>(element->account());
      return owner ? owner->userId().c_str() : "";
    }
    case tcStatus:
      // While a request awaits approval the cell names the requested state, not the task's present
      // one; decorateCell marks it as waiting.
      if (element->isApprovalRequested()) {
        TaskStateModel* model = task->getStateModel();
        const TaskStateDescr* s = model ? model->at(element->requestedState()) : nullptr;
        return s ? s->name().c_str() : "";
      }
      return task->getStateName();
    case tcPlanned: return effort(element->plannedEffort());
    case tcToDate: return effort(element->getToDateEffort());
    case tcBooked: return effort(element->bookedEffort());
    case tcEtc: return effort(element->etc());
    case tcEdc: return date(element->edc());
    case tcActualStart: return task->isStarted() ? date(task->actualStart()) : " --";
    // An end date is shown only once the task has started and is no longer active; before that the
    // cell holds dashes, also when it serves as a sort key.
    case tcActualEnd: return task->isStarted() && !task->isActive() ? date(task->actualEnd()) : " --";
    case tcAssignedBy: {
      auto* by = dynamic_cast<Account*>(element->assignedBy());
      return by ? by->userId().c_str() : "";
    }
    default: return {};
  }
}

// Document rows fill only the columns that apply to a document and leave the rest empty. A
// document may have no task, so the project and the dates are optional.
std::string T_TodoViewForm::documentCellText(TaskDocument* document, int column) {
  TaskTreeNode* task = document->task();
  switch (column) {
    case tcProject: {
      Project* p = task ? task->getProject() : nullptr;
      return p ? p->name().c_str() : "";
    }
    case tcTask: return document->name().c_str();
    case tcStart: return task ? listShortDate(task->plannedStart()) : "";
    case tcEnd: return task ? listShortDate(task->plannedEnd()) : "";
    case tcUser: return document->getCheckoutOwnerName();
    case tcStatus: return documentStateName(document);
    default: return {};
  }
}

void T_TodoViewForm::decorateCell(CombiGridItem* item, TodoElem* element, int column) {
  ClientDatabaseRoot* root = profileRootOf(services());
  ProfileOptions* profile = root ? root->profileOptions() : nullptr;
  TodoListOptions* todo = profile ? profile->todoListOptions() : nullptr;
  TaskTreeNode* task = elementTask(element);
  if (!task) return;
  // Colours the whole row, not just this cell, and does so for any assign type other than 0.
  if (todo && element->getAssignType() != 0) item->fBackColor = todo->notificationColour();
  bool waiting = false;
  switch (column) {
    case tcBooked: waiting = element->bookedEffort().getDuration().toMilliseconds() != 0; break;
    case tcStatus: waiting = element->isApprovalRequested(); break;
    case tcEtc: waiting = element->isETCChanged(); break;
    case tcEdc: {
      TaskTodoList* list = task->todoList();
      // The EDC counts as waiting while the element's own date differs from the one held by the
      // task's to-do list.
      waiting = list && element->edc() != list->edc();
      break;
    }
    default: break;
  }
  // Unread marks matter only to the owner; somebody looking at another account's list does not see
  // them.
  const bool unread = ownList() && element->isChanged();
  if (!waiting && !unread) return;
  CombiGridItem::fieldattribute a;
  // Starts from the cell's present attribute, so that only the properties changed below differ
  // afterwards.
  item->getFieldAttribute(column, a);
  if (waiting && todo) a.fontColor = todo->approvalColour();
  // Applied after the approval colour, so a cell that is both waiting and unread gets the colour
  // of the changed-item font.
  if (unread) {
    if (DisplayOptions* display = root ? root->displayOptions() : nullptr) {
      const DisplayFont& f = display->changedItemFont();
      a.fontName = f.name;
      a.fontColor = f.colour;
      a.fontStyle = f.style;
    }
  }
  item->setAttribute(a);
}

void T_TodoViewForm::commitCellEdit(CombiGridItem* item, int column, const std::string& text, float value) {
  // Leaving a cell without changing its text is no edit: nothing is stored and the unread mark
  // stays.
  if (!item || !item->hasCell(column) || item->fCells[std::size_t(column)].text == text) return;
  if (TaskDocument* document = rowDocument(item)) {
    const std::uint32_t documentId = document->getId();
    // Its destructor runs on normal return and while an exception passes through. The catch inside
    // is necessary, because an exception that leaves a destructor ends the program.
    struct Refill {
      T_TodoViewForm& view;
      std::uint32_t id;
      // Also after a failed edit; a failure of the refill itself is not
      // to replace the edit's own.
      ~Refill() {
        try {
          view.refillRowsOf(id);
        } catch (...) {
        }
      }
    } refill{*this, documentId};
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // Looked up by id inside the block, because a synchronisation may have removed the document
      // since the row was filled; the edit is then dropped without a message.
      TaskDocument* target = liveDocument(dataStorage(), documentId);
      if (!target) return;
      if (column == tcTask) {
        target->setName(text.c_str());
      } else if (column == tcStatus) {
        // For a list cell the value is the position of the chosen state in the project's document
        // state model. A state the user may not select is ignored, and the refill brings the old
        // name back.
        const int index = int(value);
        TaskTreeNode* task = target->task();
        Project* p = task ? task->getProject() : nullptr;
        DocStateModel* model = p ? p->docStateModel() : nullptr;
        const DocStateDescr* state = model && index >= 0 ? model->at(std::uint32_t(index)) : nullptr;
        if (state && canSelectDocumentState(state)) target->setStateIndex(std::uint32_t(index));
      }
    });
    return;
  }
  TodoElem* element = rowElement(item);
  TaskTreeNode* task = elementTask(element);
  if (!element || !task) return;
  if (column == tcStatus) {
    // The dialog is not shown here; it only lends its status rule. Its account and approver mode
    // are set first, because the same dialog object serves other openings and applyStatusChange
    // depends on them.
    TTodoElemPropForm* dialog = elemDialog();
    if (!dialog) return;
    dialog->setElement(element);
    dialog->account = shownAccount();
    dialog->approverMode = false;
    dialog->applyStatusChange(true, element, int(value), text);
    // Runs after a refused change as well, so the cell returns to the stored state.
    RefreshActionExecute();
    return;
  }
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  // The row shows the model again after every edit, also a refused or
  // failed one: a typed value never stays on screen unstored.
  const std::uint32_t rowId = item->fId;
  auto refillRow = [&] { refillRowsOf(rowId); };
  // Checked before the transaction opens, so a mistyped duration costs no block. The row is
  // refilled before the message, which means the refused text is already gone while the message is
  // shown.
  if ((column == tcBooked || column == tcEtc) && !parseTypedDuration(text, units, duDays)) {
    refillRow();
    if (services().showMessage) services().showMessage(Texts::msg(222));
    return;
  }
  // Checked above; a refresh that changed the project's unit words since
  // rolls the block back with the same message.
  auto typed = [&](const DurationTextUnits& now) {
    const std::optional<DurationValue> v = parseTypedDuration(text, now, duDays);
    // Leaving the block by an exception is what rolls it back; the handler below refills the row
    // and passes the exception on.
    if (!v) throw Vexil::Exceptions::UserExceptionT<int>(Texts::msg(222));
    return *v;
  };
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      TodoElem* target = liveElement(dataStorage(), rowId);
      TaskTreeNode* owner = elementTask(target);
      if (!target || !owner) return;
      switch (column) {
        case tcTask: owner->setName(text.c_str()); break;
        case tcBooked: target->setBookedEffort(typed(durationUnitsOf(owner->getProject()))); break;
        case tcEtc: target->setETC(typed(durationUnitsOf(owner->getProject()))); break;
        case tcEdc: {
          // Only the day counts: a value of 45292.75 is stored as the start of day 45292.
          const GDateTime day = GDateTime::fromParts(GDateTime::fromTDateTime(double(value)).dayNumber(), 0);
          target->setEstimatedCompletion(day);
          break;
        }
        default: break;
      }
      // An owner who edits the element has evidently seen it, so the unread mark is removed in the
      // same transaction as the new value.
      target->clearUnread();
    });
  } catch (...) {
    refillRow();
    throw;
  }
  // An ETC edit renews the whole view, while the other columns only need the rows of this element.
  if (column == tcEtc) RefreshActionExecute();
  else refillRow();
}

// A dialog set on the form takes precedence over the shared one. The shared pointer is a QPointer
// and becomes null when its dialog is destroyed, so callers have to test the result.
TTodoElemPropForm* T_TodoViewForm::elemDialog() const { return elementDialog ? elementDialog : TodoElemPropForm.data(); }
TDocPropertiesForm* T_TodoViewForm::docDialog() const { return documentDialog ? documentDialog : DocPropertiesForm.data(); }

void T_TodoViewForm::PropertiesActionExecute() {
  CombiGridItem* item = fGrid->getRowItem(fGrid->row());
  if (!item) return;
  // The update level stays open while the dialog is shown. The event handler does not refresh
  // during that time, so the rows are not rebuilt under the dialog, and the fillGrid below catches
  // up.
  fGrid->beginUpdate(true);
  try {
    if (TodoElem* element = rowElement(item)) {
      if (TTodoElemPropForm* dialog = elemDialog()) {
        dialog->setElement(element);
        dialog->account = shownAccount();
        dialog->Label11->setVisible(true);
        dialog->BookedEffortCtrl->setVisible(true);
        dialog->showModal();
      }
    } else if (TaskDocument* document = rowDocument(item)) {
      if (TDocPropertiesForm* dialog = docDialog()) {
        dialog->setDocument(document);
        // An attached document can only be viewed from here. The flag is set at every opening
        // because the dialog keeps its last value.
        dialog->readOnly = rowKind(item) == rkAttachedDocument;
        dialog->showModal();
      }
    }
    // Done however the dialog was closed, since events that arrived meanwhile were not shown.
    fillGrid();
  } catch (...) {
    // The level must be closed on failure too; if it stayed open, the event handler would hold
    // back its refreshes from then on.
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

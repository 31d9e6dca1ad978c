// The timesheet view's cell edits, its properties actions, the week picker
// and the CSV export.
#include <QSignalBlocker>

#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DbTimesheetDescr.h"
#include "DocPropertiesForm.h"
#include "DurationText.h"
#include "MainWindowCommands.h"
#include "MainWindowRulesChild.h"
#include "Messages.h"
#include "PickDateTimeForm.h"
#include "ProjectModel.h"
#include "SynchroLogic.h"
#include "TimesheetCsvExport.h"
#include "TimesheetElemPropForm.h"
#include "TimesheetExportForm.h"
#include "TimesheetViewForm.h"
#include "TodoRowObjects.h"
#include "Ui/ButtonControls.h"
#include "Ui/MdiFrame.h"
#include "Ui/DateFormat.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

using namespace TodoViews;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// A dialog set on this view goes before the program's own one, here and in the two methods below.
// Either pointer may be null, so callers test the result before they use it.
TTimesheetElemPropForm* T_TimesheetViewForm::tsDialog() const {
  return timesheetDialog ? timesheetDialog : TimesheetElemPropForm.data();
}
TTodoElemPropForm* T_TimesheetViewForm::elemDialog() const {
  return elementDialog ? elementDialog : TodoElemPropForm.data();
}
TDocPropertiesForm* T_TimesheetViewForm::docDialog() const {
  return documentDialog ? documentDialog : DocPropertiesForm.data();
}

// ---- cell edits ----

void T_TimesheetViewForm::commitCellEdit(CombiGridItem* item, int column, const std::string& text, float value) {
  // Text equal to the cell's present text is no edit: it ends here without a transaction or a
  // refresh.
  if (!item || !item->hasCell(column) || item->fCells[std::size_t(column)].text == text) return;
  // The row kind goes into the lookup with the column because one column serves two objects:
  // tsDescription is the task's name on an element row and the document's name on a document row.
  const TimesheetEdit edit = timesheetEditOf(rowKind(item) != rkElement, column);
  if (TaskDocument* document = rowDocument(item)) {
    // The block takes the id and not the pointer, and looks the document up again inside the
    // transaction. A document that is gone by then leaves the edit without effect.
    const std::uint32_t documentId = document->getId();
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      TaskDocument* target = liveDocument(dataStorage(), documentId);
      if (!target) return;
      if (edit == TimesheetEdit::DocumentName) {
        target->setName(text.c_str());
      } else if (edit == TimesheetEdit::DocumentState) {
        // For a state edit, value carries the index of the chosen state. A negative index is
        // stopped before the cast to unsigned, and a state that canSelectDocumentState refuses is
        // not set.
        const int index = int(value);
        TaskTreeNode* task = target->task();
        Project* p = task ? task->getProject() : nullptr;
        DocStateModel* model = p ? p->docStateModel() : nullptr;
        const DocStateDescr* state = model && index >= 0 ? model->at(std::uint32_t(index)) : nullptr;
        if (state && canSelectDocumentState(state)) target->setStateIndex(std::uint32_t(index));
      }
    });
    // This runs whether or not the block changed anything, so a refused state is followed by a
    // refresh as well.
    RefreshActionExecute();
    return;
  }
  TodoElem* element = rowElement(item);
  TaskTreeNode* task = elementTask(element);
  if (!element || !task) return;
  const std::uint32_t rowId = element->getId();
  switch (edit) {
    case TimesheetEdit::TaskName:
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        if (TaskTreeNode* t = elementTask(liveElement(dataStorage(), rowId))) t->setName(text.c_str());
      });
      break;
    case TimesheetEdit::TaskStatus:
      // The status change goes through a dialog's applyStatusChange without the dialog being shown
      // here. The timesheet dialog is preferred and the element dialog is the fallback; the cast
      // gives both branches one type. Element, account and approverMode are set first because the
      // dialog object is reused. With neither dialog nothing changes, but the refresh below still
      // runs.
      if (TTodoElemPropForm* dialog = tsDialog() ? static_cast<TTodoElemPropForm*>(tsDialog()) : elemDialog()) {
        dialog->setElement(element);
        dialog->account = shownAccount();
        dialog->approverMode = false;
        dialog->applyStatusChange(true, element, int(value), text);
      }
      break;
    // Returns past the shared refresh below: commitDayValue refreshes by itself, and only when a
    // value was really stored.
    case TimesheetEdit::DayValue: commitDayValue(item, element, column, text); return;
    case TimesheetEdit::Etc: {
      const std::optional<DurationValue> etc = parseTypedDuration(text, durationUnitsOf(task->getProject()), duDays);
      if (!etc) {
        // The rows are filled again before the message, so the stored value already stands in
        // place of the rejected text when the user reads it.
        refillRowsOf(rowId);
        if (services().showMessage) services().showMessage(Texts::msg(222));
        return;
      }
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        if (TodoElem* target = liveElement(dataStorage(), rowId)) target->setETC(*etc);
      });
      break;
    }
    case TimesheetEdit::Edc:
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
        // value is a date counted in days with the time as its fraction. Only the day is kept:
        // 45000.75 means 18:00 of a day and is stored as 0 milliseconds into that same day.
        if (TodoElem* target = liveElement(dataStorage(), rowId))
          target->setEstimatedCompletion(
              GDateTime::fromParts(GDateTime::fromTDateTime(double(value)).dayNumber(), 0));
      });
      break;
    default: break;
  }
  RefreshActionExecute();
  refreshOtherViews();
}

// A day cell stores the main value kind's value of that day. A dropped or
// refused edit shows the stored value again.
void T_TimesheetViewForm::commitDayValue(CombiGridItem* item, TodoElem* element, int column, const std::string& text) {
  const std::uint32_t rowId = item->fId;
  // Covers each early return below and any exception: unless stored is set, leaving the method
  // fills the row again from the database. It works by id, so it does not depend on the element
  // still existing. Exceptions are swallowed because one that escaped a destructor would end the
  // program.
  struct Refill {
    T_TimesheetViewForm& view;
    std::uint32_t id;
    bool stored = false;
    ~Refill() {
      if (stored) return;
      try {
        view.refillRowsOf(id);
      } catch (...) {
      }
    }
  } refill{*this, rowId};
  const std::int32_t day = columnDay(column);
  // An approved day is refused before any question is asked. The same test is repeated inside the
  // transaction.
  if (element->isTimesheetDayApproved(day)) {
    tellDayApproved(day);
    return;
  }
  // Only days after today need a Yes: today's day number passes, the next one asks. Without a
  // confirm service the answer counts as No.
  if (day > GDateTime::now().dayNumber() &&
      !(services().confirm && services().confirm(183, Texts::msg(183))))
    return;
  // The question runs its own event loop: a synchronisation meanwhile may
  // have removed the element, so it is found again by its row id.
  TaskTreeNode* task = elementTask(liveElement(dataStorage(), rowId));
  TimesheetValueDescr* kind = mainValueKind();
  // Without a main kind there is no type to read the text by, so the edit is dropped and the guard
  // restores the cell.
  if (!task || !kind) return;
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  Vexil::Containers::PolyVar typed;
  // The kind's type decides what is stored: a duration for time, a float for numbers and currency.
  // Unreadable text is reported, while a kind of another type ends the edit without a message.
  switch (kind->type()) {
    case vtTime: {
      const std::optional<GTimeDuration> time = dayTimeFromText(text, units);
      if (!time) {
        if (services().showMessage) services().showMessage(Texts::msg(222));
        return;
      }
      typed = Vexil::Containers::PolyVar(*time);
      break;
    }
    case vtNumeric:
    case vtCurrency: {
      const std::optional<float> number = numberFromText(text, Ui::localeFacts().decimalSeparator);
      if (!number) {
        if (services().reportError) services().reportError("'" + trimmed(text) + "' is not a valid floating point value");
        return;
      }
      typed = Vexil::Containers::PolyVar(*number);
      break;
    }
    default: return;
  }
  // Only the code goes into the block, so the transaction does not depend on the kind object.
  const std::uint16_t code = kind->code();
  // Both flags carry the outcome out of the block, so the notice about an approved day is shown
  // after the transaction and not within it. Both stay false when the element or its manager is
  // missing, and then the edit is dropped without a word.
  bool stored = false, approved = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    stored = false;
    TodoElem* target = liveElement(dataStorage(), rowId);
    // The question's event loop may have let the day's approval arrive.
    approved = target && target->isTimesheetDayApproved(day);
    if (!target || approved) return;
    if (AppLogic::TimesheetAccessManager* manager = managerOf(target)) {
      manager->setValue(target, GDateTime::fromParts(day, 0), code, typed);
      stored = true;
    }
  });
  if (approved) tellDayApproved(day);
  if (!stored) return;
  // Set before the refresh, so that a refresh that throws does not start the guard's refill as
  // well.
  refill.stored = true;
  RefreshActionExecute();
  refreshOtherViews();
}

void T_TimesheetViewForm::tellDayApproved(std::int32_t day) {
  if (services().showMessage)
    services().showMessage(timesheetDayApprovedNotice(
        Ui::formatDateTime("dddd, ddddd", GDateTime::fromParts(day, 0).toTDateTime())));
}

void T_TimesheetViewForm::typedOnReadOnlyCell(CombiGridItem* item, int column) {
  // Explains the refusal only where the approval is what stands in the way: a day cell of an
  // element row the user could otherwise edit. In other read-only cells typing stays without a
  // message.
  if (column < tsFirstDay || column > tsLastDay || rowKind(item) != rkElement) return;
  TodoElem* element = rowElement(item);
  const std::int32_t day = columnDay(column);
  if (element && elementEditable(element) && element->isTimesheetDayApproved(day)) tellDayApproved(day);
}

// ---- properties ----

void T_TimesheetViewForm::runDefaultAction() {
  CombiGridItem* item = fGrid->getRowItem(fGrid->row());
  if (!item) return;
  if (rowKind(item) == rkElement) TaskPropertiesActionExecute();
  else PropertiesActionExecute();
}

// Pairs beginUpdate with endUpdate on the exception path too; otherwise a failing body would leave
// the grid in its update state. Callers run modal dialogs inside the body, so the update lasts as
// long as the dialog is open.
void T_TimesheetViewForm::withUpdate(const std::function<void()>& body) {
  fGrid->beginUpdate(true);
  try {
    body();
  } catch (...) {
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

// The current column picks the dialog: a day column opens the timesheet dialog for that day, any
// other column the general one. If the timesheet dialog is missing, a day column opens nothing
// rather than falling back.
void T_TimesheetViewForm::openElementProperties(TodoElem* element) {
  TaskTreeNode* task = elementTask(element);
  if (!task) return;
  const bool editable = elementEditable(element);
  const int column = currentColumnId();
  if (column >= tsFirstDay && column <= tsLastDay) {
    if (TTimesheetElemPropForm* dialog = tsDialog()) {
      const std::int32_t day = columnDay(column);
      dialog->setElement(element);
      dialog->account = shownAccount();
      dialog->fDay = GDateTime::fromParts(day, 0);
      // Entry is allowed for an editable element on an unapproved day only. On the user's own list
      // with an active task, an approved day still gives false.
      dialog->timesheet = editable && !element->isTimesheetDayApproved(day);
      dialog->showModal();
    }
    return;
  }
  if (TTodoElemPropForm* dialog = elemDialog()) {
    dialog->setElement(element);
    dialog->account = shownAccount();
    dialog->Label11->setVisible(false);
    dialog->BookedEffortCtrl->setVisible(false);
    dialog->showModal();
  }
}

void T_TimesheetViewForm::TaskPropertiesActionExecute() {
  CombiGridItem* item = fGrid->getRowItem(fGrid->row());
  // Document rows are handed on before withUpdate, since DocPropertiesExecute opens an update of
  // its own.
  if (item && rowKind(item) != rkElement) {
    DocPropertiesExecute();
    return;
  }
  withUpdate([&] {
    if (TodoElem* element = rowElement(item)) {
      openElementProperties(element);
      // Clears the rows and builds them again, so the item taken above must not be used after this
      // call.
      fillGrid();
    }
  });
}

void T_TimesheetViewForm::DocPropertiesExecute() {
  withUpdate([&] {
    CombiGridItem* item = fGrid->getRowItem(fGrid->row());
    if (TaskDocument* document = rowDocument(item))
      if (TDocPropertiesForm* dialog = docDialog()) {
        dialog->setDocument(document);
        // Only an attached document's row forces read-only here, whereas PropertiesActionExecute
        // does so for whatever document is current.
        dialog->readOnly = rowKind(item) == rkAttachedDocument;
        dialog->showModal();
      }
    fillGrid();
  });
}

void T_TimesheetViewForm::PropertiesActionExecute() {
  withUpdate([&] {
    if (TaskDocument* document = currentDocument())
      if (TDocPropertiesForm* dialog = docDialog()) {
        dialog->setDocument(document);
        dialog->readOnly = true;
        dialog->showModal();
      }
    fillGrid();
  });
}

// ---- the week picker ----

void T_TimesheetViewForm::OtherClick() {
  TPickDateTimeForm* picker = weekPicker ? weekPicker : PickDateTimeForm.data();
  if (!picker) return;
  // Any day of the wanted week will do, because showWeek works out the week from fShownDate.
  // Cancel leaves both the date and the grid as they are.
  picker->setDate(fShownDate);
  if (picker->showModal() == Ui::ModalResult::Cancel) return;
  fShownDate = picker->date();
  showWeek();
}

// ---- the export ----

void T_TimesheetViewForm::ExportToCSVActionExecute() {
  TTimesheetExportForm* dialog = exportDialog ? exportDialog : TimesheetExportForm.data();
  if (!dialog) return;
  // Only the accounts the user box may show: the dialog offers no others
  // and the export takes no others.
  std::vector<Account*> allowed;
  for (int i = 0; i < UserCb->count(); ++i)
    if (Account* a = userBoxAccount(i)) allowed.push_back(a);
  dialog->setWeeks(fWeekStart, fWeekEnd);
  dialog->fAccount = shownAccount();
  dialog->offeredUsers = allowed;
  // isHidden tells whether the panel itself was hidden, not whether it is on screen now, so a
  // covered or inactive view gives the right answer too.
  dialog->UsersBtn->setVisible(!UserCBPanel->isHidden());
  if (dialog->showModal() != Ui::ModalResult::Ok) return;
  TimesheetExportRequest request;
  for (Account* a : dialog->fUsers)
    if (std::find(allowed.begin(), allowed.end(), a) != allowed.end()) request.accounts.push_back(a);
  request.from = dialog->fromDate();
  request.to = dialog->toDate();
  request.fileName = dialog->FileNameCtrl->text().toStdString();
  request.append = dialog->AppendBtn->isChecked();
  request.ignoreExported = dialog->IgnoreExportedFlagCtrl->isChecked();
  // The file holds the server's hours and approvals, not those of this
  // client's last refresh (off-line, what the client has), and the open
  // views show what it holds, as after Refresh. A refresh that fails is
  // told and nothing is written. Off-line nothing is fetched, and the
  // message says so: a Connect asked for while the weeks are marked
  // fetches nothing either.
  const bool offline = services().offline && services().offline();
  // Holds one entry for each child window, null for a child that is no MainWindowChild.
  std::vector<AppLogic::MainWindowChild*> views;
  if (Ui::MdiFrame* f = frame())
    for (int i = 0; i < f->mdiChildCount(); ++i) views.push_back(dynamic_cast<AppLogic::MainWindowChild*>(f->mdiChild(i)));
  try {
    // Only WorkingOffline is caught here. Any other exception leaves the method, so the writer
    // below is not reached.
    AppLogic::refreshAll(services().refreshFromServer, views);
  } catch (const AppLogic::SynchroLogic::WorkingOffline&) {
    // Work Offline chosen when the server could not be reached: a cancel
    // that would otherwise end the export without a word.
    if (services().showMessage) services().showMessage(AppLogic::timesheetNotExportedOfflineMessage(request.fileName));
    return;
  }
  // A writer set on the view replaces both the CSV export and its closing message. It gets the
  // finished request, after the refresh.
  if (exportWriter) {
    exportWriter(request);
    return;
  }
  std::vector<Vexil::Sync::SyncObject*> accounts(request.accounts.begin(), request.accounts.end());
  const AppLogic::ShortDateFormat shortDate = [](const GDateTime& d) {
    return Ui::formatDateTime("ddddd", d.toTDateTime());
  };
  // The returned dates go into the message as skipped, formatted by the same function as the dates
  // in the file.
  const std::vector<GDateTime> skipped =
      AppLogic::exportTimesheetsToCsv(accounts, request.from, request.to, request.fileName, request.append,
                                      request.ignoreExported, shortDate);
  if (services().showMessage)
    services().showMessage(AppLogic::timesheetExportMessage(request.fileName, skipped, shortDate, offline));
}

/*
 * Shows one to-do element and its task in a two-page dialog and lets the user change efforts,
 * dates, status and notes. Filling sets the fields and their read-only states from the live
 * element, then clears a changed flag for each editable field; edits set the flags, and OK reads
 * them inside one transaction. The element is held as an id and a storage pointer and looked up
 * anew on each use, so setElement must come before showing. Status changes go through
 * applyStatusChange, which also serves a grid path that does not fill the form.
 */
#include "TodoElemPropForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "AccessRights.h"
#include "ProjectModel.h"
#include "DbTimesheet.h"
#include "AppHost.h"
#include "DbAccounts.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DurationText.h"
#include "FormTranslation.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "TodoRowObjects.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/DateTimePicker.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

QPointer<TTodoElemPropForm> TodoElemPropForm;

using Vexil::DateTime::GDateTime;

namespace {

const char* const kActionTexts[] = {
    "Put in Todo now (assign task to)",     "Notify / put in Todo when completed",
    "Notify / put in Todo when approved",   "Notify / put in Todo if started late",
    "Notify / put in Todo if finished late", "Notify / put in Todo when starts",
};

std::string shortDate(const GDateTime& d) { return Ui::formatDateTime("ddddd", d.toTDateTime()); }

QDate toQDate(const GDateTime& d) { return QDate(d.year(), d.month(), d.day()); }

TodoViews::StatusStateFacts factsOf(const TaskStateDescr* s) {
  TodoViews::StatusStateFacts f;
  if (!s) return f;
  f.group = s->group();
  f.changeBy = s->changeBy();
  f.selectByManager = s->selectByManager();
  f.selectByUser = s->selectByUser();
  return f;
}

// The button colour marks fields that are for reading only. BookedEffortCtrl and ETCCtrl are made
// without it, as FormShowFill may open them for typing.
Ui::TEdit* readOnlyEdit(QWidget* parent, const char* name, bool buttonFace) {
  auto* e = new Ui::TEdit(parent, name);
  e->setReadOnly(true);
  if (buttonFace) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
  }
  return e;
}

Ui::TLabel* label(QWidget* parent, const char* name, const char* text, QWidget* buddy = nullptr) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  if (buddy) l->setBuddy(buddy);
  return l;
}

}  // namespace

// The code is the element's assignment type and the index into kActionTexts, so the entries must
// keep their order. Codes 0 to 5 have a text; -1 or 6 gives an empty string, which leaves the
// field blank.
std::string assignmentActionText(int code) {
  if (code < 0 || code >= int(std::size(kActionTexts))) return {};
  return kActionTexts[code];
}

TTodoElemPropForm::TTodoElemPropForm(QWidget* parent) : Ui::Form("TodoElemPropForm", "TTodoElemPropForm", parent) {
  setWindowTitle(QStringLiteral("Properties"));
  // The three callbacks get working defaults here. The other methods test them before calling, so
  // each can be replaced or left empty.
  currentAccount = [] { return AppLogic::AppHost::current().currentAccount(); };
  writeAccess = [](TaskTreeNode* task) { return task && AppLogic::AccessRights::instance().getAccess(task) == 2; };
  showMessage = [](const std::string& text) { Texts::showPlainMessage(text); };

  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  TabSheet1 = new Ui::TTabSheet(PageControl1, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral("General"));
  TabSheet2 = new Ui::TTabSheet(PageControl1, "TabSheet2");
  TabSheet2->setCaption(QStringLiteral("More"));

  // General: the efforts, then the notes.
  GroupBox4 = new Ui::TGroupBox(TabSheet1, "GroupBox4");
  GroupBox4->setTitle(QStringLiteral("Efforts"));
  PlannedEffortCtrl = readOnlyEdit(GroupBox4, "PlannedEffortCtrl", true);
  ToDateEffortCtrl = readOnlyEdit(GroupBox4, "ToDateEffortCtrl", true);
  BookedEffortCtrl = readOnlyEdit(GroupBox4, "BookedEffortCtrl", false);
  ETCCtrl = readOnlyEdit(GroupBox4, "ETCCtrl", false);
  EDCPicker = new Ui::TDateTimePicker(GroupBox4, "EDCPicker");
  EDCPicker->setCalendarPopup(true);
  // QDateTimeEdit by default starts in 1752 and accepts no minimum before the year 100, so this
  // opens its widest range downwards; without it an earlier date could not be shown.
  EDCPicker->setMinimumDate(QDate(100, 1, 1));
  StatusCB = new Ui::TComboBox(GroupBox4, "StatusCB");
  StatusCB->setStyle(Ui::TComboBox::DropDownList);
  StatusCB->addItems({QStringLiteral("Not Started"), QStringLiteral("In Progres"), QStringLiteral("Complete")});
  Label9 = label(GroupBox4, "Label9", "Planned:");
  Label10 = label(GroupBox4, "Label10", "To Date:");
  Label11 = label(GroupBox4, "Label11", "&Booked:", BookedEffortCtrl);
  Label12 = label(GroupBox4, "Label12", "&ETC:", ETCCtrl);
  Label16 = label(GroupBox4, "Label16", "&EDC:", EDCPicker);
  Label17 = label(GroupBox4, "Label17", "&Status:", StatusCB);
  auto* efforts = new QGridLayout(GroupBox4);
  efforts->addWidget(Label9, 0, 0);
  efforts->addWidget(PlannedEffortCtrl, 0, 1);
  efforts->addWidget(Label10, 0, 2);
  efforts->addWidget(ToDateEffortCtrl, 0, 3);
  efforts->addWidget(Label11, 1, 0);
  efforts->addWidget(BookedEffortCtrl, 1, 1);
  efforts->addWidget(Label12, 1, 2);
  efforts->addWidget(ETCCtrl, 1, 3);
  efforts->addWidget(Label16, 2, 0);
  efforts->addWidget(EDCPicker, 2, 1);
  efforts->addWidget(Label17, 2, 2);
  efforts->addWidget(StatusCB, 2, 3);
  NotesCtrl = new Ui::TMemo(TabSheet1, "NotesCtrl");
  NotesCtrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label14 = label(TabSheet1, "Label14", "&Notes:", NotesCtrl);
  auto* general = new QVBoxLayout(TabSheet1);
  general->addWidget(GroupBox4);
  general->addWidget(Label14);
  general->addWidget(NotesCtrl, 1);

  // More: the task.
  GroupBox3 = new Ui::TGroupBox(TabSheet2, "GroupBox3");
  GroupBox3->setTitle(QStringLiteral("Task"));
  TaskDescrCtrl = readOnlyEdit(GroupBox3, "TaskDescrCtrl", true);
  ProjectCtrl = readOnlyEdit(GroupBox3, "ProjectCtrl", true);
  PBSCtrl = readOnlyEdit(GroupBox3, "PBSCtrl", true);
  TaskStatusCtrl = readOnlyEdit(GroupBox3, "TaskStatusCtrl", true);
  GroupBox1 = new Ui::TGroupBox(GroupBox3, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Planned"));
  PlannedStartCtrl = readOnlyEdit(GroupBox1, "PlannedStartCtrl", true);
  PlannedEndCtrl = readOnlyEdit(GroupBox1, "PlannedEndCtrl", true);
  GroupBox2 = new Ui::TGroupBox(GroupBox3, "GroupBox2");
  GroupBox2->setTitle(QStringLiteral("Actual"));
  ActualStartCtrl = readOnlyEdit(GroupBox2, "ActualStartCtrl", true);
  ActualEndCtrl = readOnlyEdit(GroupBox2, "ActualEndCtrl", true);
  auto dates = [](Ui::TGroupBox* box, Ui::TEdit* start, Ui::TEdit* end, const char* n1, const char* n2) {
    auto* g = new QGridLayout(box);
    g->addWidget(label(box, n1, "Start:"), 0, 0);
    g->addWidget(start, 0, 1);
    g->addWidget(label(box, n2, "End:"), 1, 0);
    g->addWidget(end, 1, 1);
  };
  dates(GroupBox1, PlannedStartCtrl, PlannedEndCtrl, "Label5", "Label6");
  dates(GroupBox2, ActualStartCtrl, ActualEndCtrl, "Label7", "Label8");
  auto* task = new QGridLayout(GroupBox3);
  task->addWidget(label(GroupBox3, "Label1", "Description:"), 0, 0);
  task->addWidget(TaskDescrCtrl, 0, 1, 1, 3);
  task->addWidget(label(GroupBox3, "Label2", "Project:"), 1, 0);
  task->addWidget(ProjectCtrl, 1, 1, 1, 3);
  task->addWidget(label(GroupBox3, "Label3", "PBS/WBS:"), 2, 0);
  task->addWidget(PBSCtrl, 2, 1);
  task->addWidget(label(GroupBox3, "Label4", "Status:"), 2, 2);
  task->addWidget(TaskStatusCtrl, 2, 3);
  task->addWidget(GroupBox1, 3, 0, 1, 2);
  task->addWidget(GroupBox2, 3, 2, 1, 2);
  AssignedByCtrl = readOnlyEdit(TabSheet2, "AssignedByCtrl", true);
  AssignTypeCtrl = readOnlyEdit(TabSheet2, "AssignTypeCtrl", true);
  auto* more = new QGridLayout(TabSheet2);
  more->addWidget(GroupBox3, 0, 0, 1, 2);
  more->addWidget(label(TabSheet2, "Label13", "Assigned By:"), 1, 0);
  more->addWidget(AssignedByCtrl, 1, 1);
  more->addWidget(label(TabSheet2, "Label15", "Assignment Type:"), 2, 0);
  more->addWidget(AssignTypeCtrl, 2, 1);
  more->setRowStretch(3, 1);

  // OK carries no modal result of its own: OKButtonClick sets one when the data was stored or the
  // element is gone, so refused input keeps the dialog open. Cancel has a fixed result and stores
  // nothing.
  OKButton = new Ui::TButton(this, "OKButton");
  OKButton->setText(QStringLiteral("OK"));
  OKButton->setDefault(true);
  QObject::connect(OKButton, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { OKButtonClick(); }); });
  CancelButton = new Ui::TButton(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));
  CancelButton->setCancel(true);
  CancelButton->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* column = new QVBoxLayout(this);
  column->addWidget(PageControl1, 1);
  column->addLayout(buttons);
  resize(441, 330);

  // The parameter refers to a member of the form, so the capture by reference stays valid after
  // this lambda returns; with a by-value parameter it would dangle. The test of fFilling keeps
  // values set by the form itself from counting as edits, because textChanged, dateChanged and
  // currentIndexChanged also fire when code sets a value.
  auto flag = [this](bool& f) {
    return [this, &f] {
      if (!fFilling) f = true;
    };
  };
  QObject::connect(BookedEffortCtrl, &QLineEdit::textEdited, this, flag(bookedChanged));
  QObject::connect(ETCCtrl, &QLineEdit::textEdited, this, flag(etcChanged));
  QObject::connect(NotesCtrl, &QPlainTextEdit::textChanged, this, flag(notesChanged));
  QObject::connect(EDCPicker, &QDateTimeEdit::dateChanged, this, flag(edcChanged));
  QObject::connect(StatusCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, flag(statusChanged));
  Texts::translateForm(this);
}

void TTodoElemPropForm::formShow() {
  FormShowFill();
  Ui::Form::formShow();
}

void TTodoElemPropForm::formClose(Ui::CloseAction& action) {
  // The mode lasts for one showing; a caller who wants it has to set it again before the next.
  approverMode = false;
  Ui::Form::formClose(action);
}

// Null clears the target. The storage is kept as a plain pointer, so it has to outlive the form's
// use of it.
void TTodoElemPropForm::setElement(TodoElem* target) {
  fElementId = target ? target->getId() : 0;
  fStorage = target ? target->storage() : nullptr;
}

TodoElem* TTodoElemPropForm::element() const { return TodoViews::liveElement(fStorage, fElementId); }

void TTodoElemPropForm::FormShowFill() {
  TodoElem* element = this->element();
  TaskTreeNode* task = TodoViews::elementTask(element);
  if (!element || !task) return;
  fFilling = true;
  // Efforts and status can be edited only for assignment type 0, on an active task or on an
  // inactive one whose element is not archived. The owner and manager tests below rule out
  // archived elements in any case.
  const bool editable = (task->isActive() || (task->isInactive() && !element->isArchived())) &&
                        element->getAssignType() == 0;
  Account* me = currentAccount ? currentAccount() : nullptr;
  const bool owner = me && me == account && !element->isArchived();
  // Booked time is open only to the list's own account, while ETC, EDC and status are also open to
  // anybody with write access to the task. Somebody with that access who views a colleague's
  // element can thus change its ETC but not its booked time.
  const bool manager = (owner || (writeAccess && writeAccess(task))) && !element->isArchived();
  BookedEffortCtrl->setReadOnly(!(owner && editable));
  ETCCtrl->setReadOnly(!(manager && editable));
  EDCPicker->setEnabled(manager && editable);
  StatusCB->setEnabled(EDCPicker->isEnabled());

  StatusCB->clear();
  if (TaskStateModel* model = task->getStateModel())
    for (std::uint32_t i = 0; i < model->count(); ++i)
      if (const TaskStateDescr* s = model->at(i)) StatusCB->addItem(QString::fromUtf8(s->name().c_str()));
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  auto effort = [&](const DurationValue& v) { return QString::fromUtf8(formatDurationString(v, units).c_str()); };
  PlannedEffortCtrl->setText(effort(element->plannedEffort()));
  ToDateEffortCtrl->setText(effort(element->getToDateEffort()));
  BookedEffortCtrl->setText(effort(element->bookedEffort()));
  ETCCtrl->setText(effort(element->etc()));
  // The user's short date: the format letters' month is Qt's "M".
  EDCPicker->setDisplayFormat(QString::fromStdString(Ui::localeFacts().shortDateFormat).replace('m', 'M'));
  EDCPicker->setDate(toQDate(element->edc()));
  NotesCtrl->setPlainText(QString::fromUtf8(element->notes().c_str()));
  showStatus();

  Project* project = task->getProject();
  TaskDescrCtrl->setText(QString::fromUtf8(task->name().c_str()));
  ProjectCtrl->setText(project ? QString::fromUtf8(project->name().c_str()) : QString());
  PBSCtrl->setText(QString::fromStdString(task->getFullPbsCode()));
  TaskStatusCtrl->setText(QString::fromStdString(task->getStateName()));
  PlannedStartCtrl->setText(QString::fromStdString(shortDate(task->plannedStart())));
  PlannedEndCtrl->setText(QString::fromStdString(shortDate(task->plannedEnd())));
  ActualStartCtrl->setText(task->isStarted() ? QString::fromStdString(shortDate(task->actualStart())) : QString());
  ActualEndCtrl->setText(task->isStarted() && !task->isActive() ? QString::fromStdString(shortDate(task->actualEnd()))
                                                                 : QString());
  auto* by = dynamic_cast<Account*>(element->assignedBy());
  AssignedByCtrl->setText(by ? QString::fromUtf8(by->userId().c_str()) : QString());
  AssignTypeCtrl->setText(QString::fromStdString(assignmentActionText(element->getAssignType())));
  fFilling = false;
  bookedChanged = etcChanged = notesChanged = edcChanged = statusChanged = false;
}

void TTodoElemPropForm::showStatus() {
  TodoElem* element = this->element();
  TaskTreeNode* task = TodoViews::elementTask(element);
  if (!task) return;
  // The old value is put back instead of a plain false, because FormShowFill calls this while it
  // is still filling and must not have that phase ended early.
  const bool was = fFilling;
  fFilling = true;
  // A state awaiting approval is shown in place of the actual one, while fShownStateIndex records
  // the actual one. With progress state 1 and a request for 2, the box is set to index 2 and
  // fShownStateIndex to 1.
  StatusCB->setCurrentIndex(element->isApprovalRequested() ? element->requestedState() : task->progressState());
  fFilling = was;
  fShownStateIndex = task->progressState();
}

TodoViews::StatusRole TTodoElemPropForm::statusRole(TaskTreeNode* task) {
  Account* me = currentAccount ? currentAccount() : nullptr;
  TodoViews::StatusRoleFacts f;
  f.approverMode = approverMode;
  f.ownList = me && me == account;
  f.administrator = me && me->isSystemAdministrator();
  f.writeAccess = writeAccess && writeAccess(task);
  f.managesProjects = me && me->canManageProjects();
  return TodoViews::statusRole(f);
}

bool TTodoElemPropForm::workOutstanding(TaskTreeNode* task) const {
  Account* me = currentAccount ? currentAccount() : nullptr;
  // For the list's owner the ETC text in the dialog counts before it is stored, so a zero typed
  // for the same OK is already taken into account. Text that cannot be read counts as work left.
  // For anybody else the ETC of the task's whole list decides, and a missing list means that none
  // is left.
  if (me && me == account) {
    const std::optional<DurationValue> typed =
        parseTypedDuration(ETCCtrl->text().toStdString(), durationUnitsOf(task->getProject()), duDays);
    return !typed || typed->getDuration().toMilliseconds() != 0;
  }
  TaskTodoList* list = task->todoList();
  return list && list->etcEffort().getDuration().toMilliseconds() != 0;
}

// Common path for the dialog and the grid: it checks target and index, asks the rules for a
// verdict, then writes either the new state or a request for it. True comes back only after that
// write. It opens its own transaction block, also when OKButtonClick calls it from inside one.
bool TTodoElemPropForm::applyStatusChange(bool fromGrid, TodoElem* target, int newStateIndex,
                                          const std::string& newStateName) {
  TaskTreeNode* task = TodoViews::elementTask(target);
  TaskStateModel* model = task ? task->getStateModel() : nullptr;
  // An index of -1, which a combo box gives when nothing is selected, ends here without a message;
  // with three states only 0 to 2 pass.
  if (!task || !model || newStateIndex < 0 || newStateIndex >= int(model->count())) return false;
  // The grid path does not fill this form, so the index left by the last showing may belong to
  // another task.
  if (fromGrid) fShownStateIndex = task->progressState();
  const TaskStateDescr* current = task->getStateDescr();
  const TaskStateDescr* next = model->at(std::uint32_t(newStateIndex));
  // Outstanding work on the grid path reads the typed ETC of the last
  // showing only for the owner; the grid keeps this dialog's fields as they
  // were, so the owner's own proposed ETC decides there.
  bool outstanding = false;
  // Group 3 is the one that sharedRowFacts treats as closed. Outstanding work matters only on the
  // way into it, so for other states the value stays false.
  if (next && next->group() == 3) {
    Account* me = currentAccount ? currentAccount() : nullptr;
    if (fromGrid && me && me == account) outstanding = target->etc().getDuration().toMilliseconds() != 0;
    else outstanding = workOutstanding(task);
  }
  const TodoViews::StatusVerdict verdict = TodoViews::statusChangeVerdict(
      statusRole(task), factsOf(current), factsOf(next), newStateIndex, fShownStateIndex, outstanding);
  if (verdict == TodoViews::svRefused) {
    if (showMessage) showMessage(Texts::formatMessage(171, {newStateName}));
    if (!fromGrid) showStatus();
    return false;
  }
  if (verdict == TodoViews::svWorkOutstanding) {
    if (showMessage) showMessage(Texts::msg(199));
    return false;
  }
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // A state that needs approval is only requested, and the task's progress state stays as it
    // was. Otherwise the state is set at once and an earlier pending request is dropped.
    if (next->requiresApprove()) {
      target->setStateChangePending(true);
      target->setRequestedState(std::uint8_t(newStateIndex));
    } else {
      task->setProgressState(std::uint8_t(newStateIndex), false);
      target->setStateChangePending(false);
    }
  });
  return true;
}

// Only edited fields are parsed, so a shown value that would not parse back cannot block OK.
// Booked comes first: if both texts are bad, the user is sent to that field and hears about ETC on
// the next try.
bool TTodoElemPropForm::typedEffortsValid(TaskTreeNode* task) {
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  for (auto [changed, edit] : {std::pair{bookedChanged, BookedEffortCtrl}, std::pair{etcChanged, ETCCtrl}}) {
    if (!changed || parseTypedDuration(edit->text().toStdString(), units, duDays)) continue;
    if (showMessage) showMessage(Texts::msg(222));
    PageControl1->setCurrentWidget(TabSheet1);
    edit->setFocus();
    return false;
  }
  return true;
}

void TTodoElemPropForm::OKButtonClick() {
  // Checked ahead of the transaction, while the user can still be led to the bad field. Without a
  // task the check is skipped, and the block then finds the element gone.
  if (TaskTreeNode* task = TodoViews::elementTask(element()); task && !typedEffortsValid(task)) return;
  // The status and the values go in one block: a failing value leaves the
  // status unchanged too. The element is found again on every run of the
  // block; one that is gone meanwhile changes nothing.
  bool refused = false;
  bool gone = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Reset because the block may run again, and the outcome of an earlier run must not decide how
    // the form closes.
    refused = gone = false;
    TodoElem* target = element();
    TaskTreeNode* task = TodoViews::elementTask(target);
    if (!target || !task) {
      gone = true;
      return;
    }
    // The status comes before any value is written, so a refusal can return with nothing changed.
    if (statusChanged &&
        !applyStatusChange(false, target, StatusCB->currentIndex(), StatusCB->currentText().toStdString())) {
      refused = true;
      return;
    }
    // First: the typed ETC below then wins over what booked time made of it.
    storeMore(target);
    const DurationTextUnits units = durationUnitsOf(task->getProject());
    // Checked before the block; a refresh that changed the project's unit
    // words since rolls it back with the same message.
    auto typed = [&](Ui::TEdit* edit) {
      const std::optional<DurationValue> v = parseTypedDuration(edit->text().toStdString(), units, duDays);
      if (!v) throw Vexil::Exceptions::UserExceptionT<int>(Texts::msg(222));
      return *v;
    };
    // Each value is written only if it was edited here, so a change that a synchronisation brought
    // to another of these fields while the dialog was open is not overwritten with the old text.
    if (bookedChanged) target->setBookedEffort(typed(BookedEffortCtrl));
    if (etcChanged) target->setETC(typed(ETCCtrl));
    if (notesChanged) target->setNotes(NotesCtrl->toPlainText().toUtf8().constData());
    if (edcChanged) {
      const QDate d = EDCPicker->date();
      target->setEstimatedCompletion(GDateTime(d.year(), d.month(), d.day()));
    }
    // Confirming with OK counts as having read the element, even when nothing was edited.
    target->clearUnread();
  });
  // An element that is gone closes the form as if it had been cancelled. A refusal sets no result,
  // so the form stays open for another choice.
  if (gone) setModalResult(Ui::ModalResult::Cancel);
  else if (!refused) setModalResult(Ui::ModalResult::Ok);
}

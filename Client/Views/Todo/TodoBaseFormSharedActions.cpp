// The shared actions' work on the selected row: documents (edit, history,
// attach, status), check-in and check-out, expand and collapse, remove,
// archive, the project's Gantt chart, e-mail about the task and
// "Approve...". Each handler checks its enabling again when run (the idle
// pass may be older than the last synchronisation), brackets its modal
// dialogs with a grid update level, and finds its rows by id afterwards.
#include "ApprovalAsShown.h"
#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbStateModel.h"
#include "DbTaskDocument.h"
#include "DbTodoList.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "ProjectModel.h"
#include "SharedActionRules.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "_SyncCheckoutable.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using TodoViews::SharedActionStates;
using TodoViews::SharedRowFacts;

namespace {

// Null in gives null out, so callers may pass a missing task or document straight on. An object
// that cannot be checked out gives null as well and is then passed over.
Vexil::Sync::SyncCheckoutable* checkoutable(Vexil::Odb::OdbObject* object) {
  return dynamic_cast<Vexil::Sync::SyncCheckoutable*>(object);
}

// The grid's update level around a modal dialog and the change after it:
// closed keeping the row, also when the work fails.
class GridUpdate {
public:
  // The pointer is used unchecked here and again in the destructor, so the grid must exist and
  // must outlive this object. Because the closing call sits in the destructor, it also runs on the
  // early returns of the handlers, such as a question answered with no.
  explicit GridUpdate(CombiGrid* grid) : fGrid(grid) { fGrid->beginUpdate(true); }
  ~GridUpdate() { fGrid->endUpdate(2, nullptr, 0); }
  GridUpdate(const GridUpdate&) = delete;
  GridUpdate& operator=(const GridUpdate&) = delete;

private:
  CombiGrid* fGrid;
};

}  // namespace

// Gives the shared actions their work and their enabling. Paired actions share one update handler
// that tells them apart by the action's address, so a new action bound to such a handler falls
// into its default branch: one given to CheckinUpdate would follow the check-in rule.
void TTodoAndTimesheetBaseForm::bindSharedActions() {
  auto bind = [](Ui::Action* action, std::function<void()> run, std::function<void(Ui::Action&)> update) {
    action->OnExecute = [run = std::move(run)](Ui::Action&) { run(); };
    action->OnUpdate = std::move(update);
  };
  // Turns a member function into a callback that holds this form's pointer, so the form must
  // outlive the calls the actions make.
  auto update = [this](void (TTodoAndTimesheetBaseForm::*handler)(Ui::Action&)) {
    return [this, handler](Ui::Action& a) { (this->*handler)(a); };
  };
  bind(Editaction, [this] { EditactionExecute(); }, update(&TTodoAndTimesheetBaseForm::EditactionUpdate));
  bind(HistoryAction, [this] { HistoryActionExecute(); }, update(&TTodoAndTimesheetBaseForm::EditactionUpdate));
  bind(Checkin, [this] { CheckinExecute(); }, update(&TTodoAndTimesheetBaseForm::CheckinUpdate));
  bind(CheckOut, [this] { CheckOutExecute(); }, update(&TTodoAndTimesheetBaseForm::CheckinUpdate));
  bind(ExpandAction, [this] { ExpandActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ExpandActionUpdate));
  bind(CollapseAction, [this] { CollapseActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ExpandActionUpdate));
  bind(DeleteAction, [this] { DeleteActionExecute(); }, update(&TTodoAndTimesheetBaseForm::DeleteActionUpdate));
  bind(ArchiveAction, [this] { ArchiveActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ArchiveActionUpdate));
  bind(UnarchiveAction, [this] { UnarchiveActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ArchiveActionUpdate));
  bind(ShowGantAction, [this] { ShowGantActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ShowGantActionUpdate));
  bind(EmailAboutTaskAction, [this] { EmailAboutTaskActionExecute(); },
       update(&TTodoAndTimesheetBaseForm::EmailAboutTaskActionUpdate));
  bind(AttachAction, [this] { AttachActionExecute(); }, update(&TTodoAndTimesheetBaseForm::AttachActionUpdate));
  bind(ApproveAction, [this] { ApproveActionExecute(); }, update(&TTodoAndTimesheetBaseForm::ApproveActionUpdate));
  // The work is in the status submenus.
  DocChangeAction->OnUpdate = nullptr;
  DocChangeAction->OnExecute = [](Ui::Action&) {};
  DocChangeAction->setEnabled(true);
}

// ---- the enabling ----

SharedRowFacts TTodoAndTimesheetBaseForm::sharedRowFacts() const {
  // Reads the selected row afresh on every call. With no grid or no selected row the default facts
  // go back. A missing account, task or service makes the facts that depend on it false, so for
  // instance a missing access service counts as no right to write.
  SharedRowFacts f;
  CombiGridItem* item = fGrid ? fGrid->getSelectedItem() : nullptr;
  if (!item) return f;
  f.rowKind = rowKind(item);
  f.hasChildren = item->getChildCount() > 0;
  f.expanded = item->fExpanded;
  Account* me = currentAccount();
  f.loggedIn = me != nullptr;
  f.canViewDocuments = me && me->canViewDocuments();
  f.canViewGanttChart = me && me->canViewGanttChart();
  TaskTreeNode* task = currentTask();
  f.writeRight = task && fServices.writeAccess && fServices.writeAccess(task);
  f.currentIsShown = me && me->getId() == fShownAccount;
  if (TodoElem* element = currentElement()) {
    f.currentIsElementAccount = me && element->account() && element->account()->getId() == me->getId();
    f.awaitsApproval = element->isInApprovalLists();
    const TaskStateDescr* state = task ? task->getStateDescr() : nullptr;
    f.taskClosed = state && state->group() == 3;
    f.assignType = element->getAssignType();
    f.archived = element->isArchived();
  }
  // On an element row the thing to check in or out is its task; on any other row it is the row's
  // document. Two facts are needed because an object held by somebody else gives
  // checkedOutByAnyone true but checkedOutByMe false.
  Vexil::Sync::SyncCheckoutable* object =
      f.rowKind == TodoViews::rkElement ? checkoutable(task) : checkoutable(currentDocument());
  f.checkedOutByMe = object && object->isCheckedOutByCurrentAccount();
  f.checkedOutByAnyone = object && object->isCheckedOut();
  return f;
}

SharedActionStates TTodoAndTimesheetBaseForm::sharedActionStates() const {
  return TodoViews::sharedActionStates(sharedRowFacts());
}

void TTodoAndTimesheetBaseForm::EditactionUpdate(Ui::Action& action) {
  const SharedRowFacts facts = sharedRowFacts();
  const bool enabled = TodoViews::sharedActionStates(facts).edit;
  action.setEnabled(enabled);
  if (&action != Editaction || !enabled) return;
  const TodoViews::EditCaption caption = TodoViews::editCaption(facts.checkedOutByMe);
  Editaction->setCaption(QString::fromStdString(Texts::msg(caption.message)));
  Editaction->setImageIndex(caption.image);
}

void TTodoAndTimesheetBaseForm::CheckinUpdate(Ui::Action& action) {
  const SharedActionStates s = sharedActionStates();
  action.setEnabled(&action == CheckOut ? s.checkOut : s.checkIn);
}

void TTodoAndTimesheetBaseForm::ExpandActionUpdate(Ui::Action& action) {
  const SharedActionStates s = sharedActionStates();
  action.setEnabled(&action == CollapseAction ? s.collapse : s.expand);
}

void TTodoAndTimesheetBaseForm::DeleteActionUpdate(Ui::Action& action) { action.setEnabled(sharedActionStates().remove); }

void TTodoAndTimesheetBaseForm::ArchiveActionUpdate(Ui::Action& action) {
  const SharedActionStates s = sharedActionStates();
  action.setEnabled(&action == UnarchiveAction ? s.unarchive : s.archive);
}

void TTodoAndTimesheetBaseForm::ShowGantActionUpdate(Ui::Action& action) {
  action.setEnabled(sharedActionStates().showGantt);
}

void TTodoAndTimesheetBaseForm::EmailAboutTaskActionUpdate(Ui::Action& action) {
  action.setEnabled(sharedActionStates().email);
}

void TTodoAndTimesheetBaseForm::AttachActionUpdate(Ui::Action& action) { action.setEnabled(sharedActionStates().attach); }

void TTodoAndTimesheetBaseForm::ApproveActionUpdate(Ui::Action& action) {
  action.setEnabled(sharedActionStates().approve);
}

// ---- documents ----

void TTodoAndTimesheetBaseForm::EditactionExecute() {
  if (!sharedActionStates().edit) return;
  TaskDocument* document = currentDocument();
  if (!document) return;
  const std::uint32_t id = document->getId();
  if (document->isFileDocument()) {
    // A file document is handed over with a callback that refreshes this view when the service
    // calls it; any other document goes to openDocumentWindow. Without the matching service
    // nothing opens, but the row's image is still set below.
    if (fServices.watchDocument) fServices.watchDocument(document, [this] { RefreshActionExecute(); });
  } else if (fServices.openDocumentWindow) {
    fServices.openDocumentWindow(document);
  }
  // An open file document shows its own image.
  if (CombiGridItem* item = fGrid->getSelectedItem(); item && rowObjectId(item) == id && !item->fCells.empty())
    if (TaskDocument* again = rowDocument(item)) item->fCells[0].setImageIndex(documentImageIndex(again));
}

void TTodoAndTimesheetBaseForm::HistoryActionExecute() {
  if (!sharedActionStates().edit) return;
  TaskDocument* document = currentDocument();
  if (!document) return;
  const std::uint32_t id = document->getId();
  GridUpdate update(fGrid.get());
  if (fServices.documentHistory) fServices.documentHistory(document);
  // The selection is read again after the history dialog. The row is expanded only if it is still
  // the same document, is collapsed and has children; otherwise the view stays as it is.
  CombiGridItem* item = fGrid->getSelectedItem();
  if (item && rowObjectId(item) == id && !item->fExpanded && item->getChildCount() > 0)
    fGrid->expandRow(fGrid->getItemRow(item));
}

void TTodoAndTimesheetBaseForm::AttachActionExecute() {
  if (!sharedActionStates().attach) return;
  TodoElem* element = currentElement();
  if (!element) return;
  const std::uint32_t id = element->getId();
  {
    // This scope ends the update level after the refill and before the row is looked up and
    // expanded, so expandRow works on the new rows once the level is closed.
    GridUpdate update(fGrid.get());
    if (fServices.attachedDocuments) fServices.attachedDocuments(TodoViews::elementTask(element), element);
    fillGrid();
  }
  // The attached documents show.
  if (CombiGridItem* item = elementRowOf(id); item && !item->fExpanded && item->getChildCount() > 0)
    fGrid->expandRow(fGrid->getItemRow(item));
}

// Rebuilds both status menus for the document. They are cleared first, so a null document, or one
// whose task, project or state model is missing, leaves them empty instead of showing the states
// of the previous row.
void TTodoAndTimesheetBaseForm::fillDocumentStatusMenu(TaskDocument* document) {
  DocChangeStatusMI->clear();
  DocChangeStatusMMI->clear();
  TaskTreeNode* task = document ? document->task() : nullptr;
  Project* project = task ? task->getProject() : nullptr;
  DocStateModel* model = project ? project->docStateModel() : nullptr;
  for (std::uint32_t i = 0; model && i < model->count(); ++i) {
    DocStateDescr* state = model->at(i);
    if (!state) continue;
    const bool enabled = canSelectDocumentState(state);
    // The current state is not marked.
    for (Ui::TMenuItem* menu : {DocChangeStatusMI, DocChangeStatusMMI}) {
      auto* item = new Ui::TMenuItem(menu, "", QString::fromUtf8(state->name().c_str()));
      // The tag is the state's index in the model, not its position in the menu. Null states are
      // skipped: if index 1 of three is null, the items at positions 0 and 1 carry the tags 0 and
      // 2, and a click on the second sets state 2.
      item->setTag(int(i));
      item->setEnabled(enabled);
      item->OnClick = [this](Ui::TMenuItem& clicked) { onDocumentStatusClick(&clicked); };
      menu->add(item);
    }
  }
}

void TTodoAndTimesheetBaseForm::onDocumentStatusClick(Ui::TMenuItem* item) {
  TaskDocument* document = currentDocument();
  if (!item || !document) return;
  const std::uint32_t id = document->getId();
  const std::uint32_t index = std::uint32_t(item->tag());
  // The document is looked up again inside the block, so one that is gone by then is left alone.
  // The rows are refilled afterwards in either case.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    if (TaskDocument* target = TodoViews::liveDocument(dataStorage(), id)) target->setStateIndex(index);
  });
  refillRowsOf(id);
}

// ---- check-in and check-out ----

void TTodoAndTimesheetBaseForm::checkInOrOut(Vexil::Sync::SyncObject* object, bool checkIn, bool keepCheckedOut) {
  // Skips, without a message, whatever does not fit the request: check-in needs an object held by
  // the current account, check-out one that nobody holds. Of three documents, one mine, one a
  // colleague's and one free, check-in touches only the first and check-out only the third.
  Vexil::Sync::SyncCheckoutable* target = checkoutable(object);
  if (!target) return;
  if (checkIn) {
    if (target->isCheckedOutByCurrentAccount() && fServices.checkin) fServices.checkin(target, keepCheckedOut);
  } else if (!target->isCheckedOut() && fServices.checkout) {
    fServices.checkout(target);
  }
}

// Works in three steps: see what is selected, ask the user if needed, then collect the object ids
// anew and process them in one transaction. The element, task and document pointers taken here
// serve only up to the dialog; after it the ids lead to the live objects.
void TTodoAndTimesheetBaseForm::checkInOutSelection(bool checkIn) {
  const auto [kind, elementId, documentId] = selectedRowIds();
  if (kind < 0) return;
  TodoElem* element = currentElement();
  TaskTreeNode* task = currentTask();
  TaskDocument* document = currentDocument();
  const bool hasDocuments =
      kind == TodoViews::rkElement &&
      ((task && task->documentCount() > 0) || (element && element->attachedDocumentCount() > 0));

  // The project window's rule: the dialog shows with Shift or when the
  // profile asks for it; Recursive starts from the profile's default.
  const std::uint8_t flags = fServices.behaviourFlags ? fServices.behaviourFlags() : 0;
  TodoViews::TodoViewServices::CheckChoice choice;
  choice.checkIn = checkIn;
  choice.recursiveVisible = hasDocuments;
  // Without the dialog these defaults are the final answer. Recursion is possible only on an
  // element row with documents, so the profile's flag has no effect on a document row.
  choice.recursive = hasDocuments && (flags & ProfileOptions::kRecursiveCheckinCheckout);
  const std::uint8_t showBit = checkIn ? ProfileOptions::kShowCheckinDialog : ProfileOptions::kShowCheckoutDialog;
  const bool shift = fServices.shiftDown && fServices.shiftDown();
  if (shift || (flags & showBit)) {
    if (kind == TodoViews::rkElement && task) choice.objectName = task->name().c_str();
    if (kind != TodoViews::rkElement && document) choice.objectName = document->name().c_str();
    // A dialog that is due but has no service, or that is cancelled, ends the action with nothing
    // changed.
    if (!fServices.askCheck || !fServices.askCheck(choice)) return;
  }
  const bool recursive = hasDocuments && choice.recursive;
  const bool keep = checkIn && choice.keepCheckedOut;

  // The rows again after the dialog.
  Vexil::Odb::OdbStorage* storage = dataStorage();
  TodoElem* liveElement = TodoViews::liveElement(storage, elementId);
  TaskTreeNode* liveTask = TodoViews::elementTask(liveElement);
  // Ids instead of pointers, since each object is looked up again inside the block. If no live
  // task is found, its list stays empty and its id is passed on as 0.
  std::vector<std::uint32_t> taskDocuments, attached;
  for (std::uint32_t i = 0; liveTask && i < liveTask->documentCount(); ++i)
    if (auto* d = liveTask->document(i)) taskDocuments.push_back(d->getId());
  for (std::uint32_t i = 0; liveElement && i < liveElement->attachedDocumentCount(); ++i)
    if (auto* d = liveElement->attachedDocument(i)) attached.push_back(d->getId());
  const std::vector<std::uint32_t> objects = TodoViews::checkInOutObjects(
      kind, documentId, liveTask ? liveTask->getId() : 0, taskDocuments, attached, recursive);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    for (std::uint32_t id : objects)
      checkInOrOut(dynamic_cast<Vexil::Sync::SyncObject*>(TodoViews::liveObject(storage, id)), checkIn, keep);
  });
}

void TTodoAndTimesheetBaseForm::CheckinExecute() {
  if (!sharedActionStates().checkIn) return;
  GridUpdate update(fGrid.get());
  checkInOutSelection(true);
  fillGrid();
}

void TTodoAndTimesheetBaseForm::CheckOutExecute() {
  if (!sharedActionStates().checkOut) return;
  GridUpdate update(fGrid.get());
  checkInOutSelection(false);
  fillGrid();
}

// ---- rows ----

void TTodoAndTimesheetBaseForm::ExpandActionExecute() {
  if (sharedActionStates().expand) fGrid->expandRow(fGrid->row());
}

void TTodoAndTimesheetBaseForm::CollapseActionExecute() {
  if (sharedActionStates().collapse) fGrid->collapseRow(fGrid->row());
}

void TTodoAndTimesheetBaseForm::DeleteActionExecute() {
  if (!sharedActionStates().remove) return;
  const auto [kind, elementId, documentId] = selectedRowIds();
  if (!elementId) return;
  const int question = kind == TodoViews::rkElement ? 175 : 177;
  {
    GridUpdate update(fGrid.get());
    if (!fServices.confirm || !fServices.confirm(question, Texts::msg(question))) return;
  }
  // The rule again: the question's time may have brought a synchronisation.
  changeRows([&] {
    Vexil::Odb::OdbStorage* storage = dataStorage();
    TodoElem* target = TodoViews::liveElement(storage, elementId);
    if (!target) return;
    if (kind == TodoViews::rkElement) {
      // Owning the element is not enough here: without write access to its task it stays, even for
      // its own account.
      if (fServices.writeAccess && fServices.writeAccess(TodoViews::elementTask(target))) delete target;
      return;
    }
    TaskDocument* doc = TodoViews::liveDocument(storage, documentId);
    if (!doc) return;
    if (kind == TodoViews::rkTaskDocument) {
      TaskTreeNode* task = TodoViews::elementTask(target);
      if (!task || !fServices.writeAccess || !fServices.writeAccess(task)) return;
      // removeDocument takes an index, so the document is searched for first. The loop has to stop
      // after the removal, which changes the very list being walked.
      for (std::uint32_t i = 0; i < task->documentCount(); ++i)
        if (task->document(i) == doc) {
          task->removeDocument(i);
          break;
        }
      return;
    }
    // An attachment is only detached, by its element's account or a writer.
    Account* me = currentAccount();
    const bool own = me && target->account() && target->account()->getId() == me->getId();
    const bool writer = fServices.writeAccess && fServices.writeAccess(TodoViews::elementTask(target));
    // Either right is enough, so an account without write access can still detach a document from
    // its own element, unlike the two cases above, which demand write access.
    if (own || writer) target->detachDocument(doc);
  });
}

// The element's own account's list: from the approvals view the shown
// account is the approver, not the element's.
void TTodoAndTimesheetBaseForm::ArchiveActionExecute() {
  if (!sharedActionStates().archive) return;
  archiveCurrent(true);
}

void TTodoAndTimesheetBaseForm::UnarchiveActionExecute() {
  if (!sharedActionStates().unarchive) return;
  archiveCurrent(false);
}

void TTodoAndTimesheetBaseForm::archiveCurrent(bool archive) {
  TodoElem* element = currentElement();
  if (!element) return;
  const std::uint32_t id = element->getId();
  changeRows([&] {
    TodoElem* target = TodoViews::liveElement(dataStorage(), id);
    // The cast is needed to reach the to-do list. An element that is gone, an owner that is not an
    // Account, or one without a list ends the work with no change.
    auto* owner = target ? dynamic_cast<Account*>(target->account()) : nullptr;
    AccountTodoList* list = owner ? owner->todoList() : nullptr;
    if (!list) return;
    if (archive)
      list->makeClose(target);
    else
      list->makeActive(target);
  });
}

// ---- the task's project ----

void TTodoAndTimesheetBaseForm::ShowGantActionExecute() {
  if (!sharedActionStates().showGantt) return;
  TaskTreeNode* task = currentTask();
  Project* project = task ? task->getProject() : nullptr;
  Account* me = currentAccount();
  if (project && fServices.showProject) fServices.showProject(this, project, me && me->canViewMilestoneChart());
}

void TTodoAndTimesheetBaseForm::EmailAboutTaskActionExecute() {
  if (!sharedActionStates().email) return;
  TaskTreeNode* task = currentTask();
  Project* project = task ? task->getProject() : nullptr;
  if (!task || !project || !fServices.openAddress) return;
  fServices.openAddress(TodoViews::taskMailAddress(project->name().c_str(), task->name().c_str()));
}

// ---- "Approve..." ----

void TTodoAndTimesheetBaseForm::ApproveActionExecute() {
  if (!sharedActionStates().approve) return;
  // An element row goes through a dialog and a check of what it showed; an attached document is
  // approved at once, without a question. For any other kind of row nothing happens but the
  // refill.
  const auto [kind, elementId, documentId] = selectedRowIds();
  TodoElem* element = currentElement();
  if (!element) return;
  GridUpdate update(fGrid.get());
  if (kind == TodoViews::rkElement) {
    // The booked time as the dialog shows it.
    const TodoViews::ShownBooked booked = TodoViews::shownBooked(dataStorage(), elementId);
    std::optional<TodoViews::EffortApprovalChoice> choice;
    // An empty choice means that the dialog was cancelled or has no service, and only the refill
    // follows. The second argument is true just for assignment type 0, the type for which the
    // properties form lets efforts be edited.
    if (fServices.approveEffort) choice = fServices.approveEffort(element, element->getAssignType() == 0);
    // Gone while the dialog was open: nothing to approve.
    TodoElem* target = TodoViews::liveElement(dataStorage(), elementId);
    if (choice && target) {
      // The answer is converted before the transaction starts. An empty result shows message 222,
      // which the properties form uses for a typed duration that cannot be read, and nothing is
      // written.
      const std::optional<TodoViews::EffortApproval> approval = TodoViews::prepareEffortApproval(*target, *choice);
      if (!approval) {
        if (fServices.showMessage) fServices.showMessage(Texts::msg(222));
      } else {
        // Both flags live outside the block so that the messages appear after it has ended, not
        // while the transaction is open.
        bool requestGone = false, bookedChanged = false;
        Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
          // Reset on each run: if one run finds the booked time changed and a repeated run
          // succeeds, the flag of the first must not remain set.
          requestGone = bookedChanged = false;
          TodoElem* live = TodoViews::liveElement(dataStorage(), elementId);
          if (!live) return;
          // Nothing is approved by halves: a booked time changed on the
          // server since the dialog showed it stops the whole approval.
          if (approval->choice.booked && !TodoViews::bookedAsShown(dataStorage(), booked)) {
            bookedChanged = true;
            return;
          }
          // Works on the element found in this run, not on the one from before the block. A false
          // result is reported as a request that is no longer pending.
          requestGone = !TodoViews::applyEffortApproval(*live, *approval);
        });
        if (requestGone && fServices.showMessage)
          fServices.showMessage("The state change is no longer awaiting approval: it was approved or withdrawn "
                                "meanwhile. Nothing was approved.");
        if (bookedChanged && fServices.showMessage)
          fServices.showMessage("The booked time changed on the server after the dialog showed it. Nothing was "
                                "approved; the view now shows the new time.");
      }
    }
  } else if (kind == TodoViews::rkAttachedDocument) {
    // The approved attachment becomes a document of the task.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      TodoElem* target = TodoViews::liveElement(dataStorage(), elementId);
      TaskDocument* doc = TodoViews::liveDocument(dataStorage(), documentId);
      TaskTreeNode* task = TodoViews::elementTask(target);
      if (!target || !doc || !task) return;
      // Both steps share one block, so the document does not end up detached without having been
      // added to the task.
      target->detachDocument(doc);
      task->addDocument(doc);
    });
  }
  // Runs after a cancelled dialog too, since a synchronisation may have changed the rows while it
  // was open.
  fillGrid();
}

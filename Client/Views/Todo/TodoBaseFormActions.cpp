// The actions the to-do, timesheet and approvals views share (ActionList1),
// the menus of the base form that show them, and the timesheet approvals:
// a week, a day, a task or one entry. The views put these actions into their
// own menus; the other shared actions' work is in
// TodoBaseFormSharedActions.cpp.
#include "ApprovalAsShown.h"
#include "CombiGrid.h"
#include "ProjectModel.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "TodoViewRules.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// One row for each shared action. The pointer to member lets buildActionList store the new object
// in the form's named member, so adding an action takes a member in the class and a row in this
// table.
struct SharedAction {
  Ui::Action* TTodoAndTimesheetBaseForm::*member;
  const char* name;
  const char* caption;
  int image;
};

// In the designed order of ActionList1.
const SharedAction kSharedActions[] = {
    {&TTodoAndTimesheetBaseForm::Editaction, "Editaction", "&Edit", 1},
    {&TTodoAndTimesheetBaseForm::Checkin, "Checkin", "Check &In", 2},
    {&TTodoAndTimesheetBaseForm::CheckOut, "CheckOut", "Check &Out", 3},
    {&TTodoAndTimesheetBaseForm::RefreshAction, "RefreshAction", "Re&fresh", 6},
    {&TTodoAndTimesheetBaseForm::HistoryAction, "HistoryAction", "&History", 4},
    {&TTodoAndTimesheetBaseForm::DeleteAction, "DeleteAction", "&Remove", 0},
    {&TTodoAndTimesheetBaseForm::ExpandAction, "ExpandAction", "E&xpand", 8},
    {&TTodoAndTimesheetBaseForm::CollapseAction, "CollapseAction", "Co&llapse", 9},
    {&TTodoAndTimesheetBaseForm::DocChangeAction, "DocChangeAction", "Change &Status", -1},
    {&TTodoAndTimesheetBaseForm::ShowGantAction, "ShowGantAction", "Show &Gantt Chart", 10},
    {&TTodoAndTimesheetBaseForm::AttachAction, "AttachAction", "Attached &Documents", 18},
    {&TTodoAndTimesheetBaseForm::UnarchiveAction, "UnarchiveAction", "&Unarchive", -1},
    {&TTodoAndTimesheetBaseForm::EmailAboutTaskAction, "EmailAboutTaskAction", "&Send Email...", 17},
    {&TTodoAndTimesheetBaseForm::ArchiveAction, "ArchiveAction", "Arc&hive", -1},
    {&TTodoAndTimesheetBaseForm::ApproveWeekAction, "ApproveWeekAction", "Approve &Week", 26},
    {&TTodoAndTimesheetBaseForm::ApproveDayAction, "ApproveDayAction", "Approve &Day", 24},
    {&TTodoAndTimesheetBaseForm::ApproveTaskAction, "ApproveTaskAction", "Approve &Task", 25},
    {&TTodoAndTimesheetBaseForm::ApproveEntryAction, "ApproveEntryAction", "Approve &Entry", 27},
    {&TTodoAndTimesheetBaseForm::ApproveAction, "ApproveAction", "&Approve...", -1},
};

}  // namespace

void TTodoAndTimesheetBaseForm::buildActionList() {
  // The list only borrows its pointers; the form, given as parent below, owns the actions.
  ActionList1.clear();
  for (const SharedAction& entry : kSharedActions) {
    auto* action = new Ui::Action(this, entry.name);
    action->setCaption(QString::fromUtf8(entry.caption));
    action->setImageIndex(entry.image);
    // Disabled until bound to their work.
    action->OnUpdate = [](Ui::Action& a) { a.setEnabled(false); };
    // The handler above acts only when an update runs; this call disables the action from the
    // start.
    action->setEnabled(false);
    this->*entry.member = action;
    ActionList1.push_back(action);
    addAction(action);
  }
  // Refresh needs no selected row. Its default OnUpdate has to be removed as well, or the next
  // update would disable it again.
  RefreshAction->setEnabled(true);
  RefreshAction->OnUpdate = nullptr;
  RefreshAction->OnExecute = [this](Ui::Action&) { RefreshActionExecute(); };
  ApproveWeekAction->OnExecute = [this](Ui::Action&) { ApproveWeekActionExecute(); };
  ApproveDayAction->OnExecute = [this](Ui::Action&) { ApproveDayActionExecute(); };
  ApproveTaskAction->OnExecute = [this](Ui::Action&) { ApproveTaskActionExecute(); };
  ApproveEntryAction->OnExecute = [this](Ui::Action&) { ApproveEntryActionExecute(); };
  // Week and Task share one update handler, Day and Entry the other: the second pair also depends
  // on the current column, the first only on the row and the right to write.
  ApproveWeekAction->OnUpdate = [this](Ui::Action& a) { ApproveWeekActionUpdate(a); };
  ApproveTaskAction->OnUpdate = [this](Ui::Action& a) { ApproveWeekActionUpdate(a); };
  ApproveDayAction->OnUpdate = [this](Ui::Action& a) { ApproveDayActionUpdate(a); };
  ApproveEntryAction->OnUpdate = [this](Ui::Action& a) { ApproveDayActionUpdate(a); };
  // Comes after the loop, so that handlers bound there replace the disabling default. An action
  // that nobody binds keeps that default and stays disabled.
  bindSharedActions();
}

// MainMI, DocumMI and DocPopupMenu as designed; the views rename MainMI,
// add their own items, and bind Properties3, Properties4 and Approve3.
void TTodoAndTimesheetBaseForm::buildSharedMenus() {
  // Stores the new item in the form's member and also returns it, so the calls can stand inside
  // the lists below. A null action leaves the item unbound for the view.
  auto item = [this](Ui::TMenuItem*& out, const char* name, Ui::Action* action) {
    out = new Ui::TMenuItem(this, name);
    if (action) out->setBoundAction(action);
    return out;
  };
  auto separator = [this](const char* name) { return new Ui::TMenuItem(this, name, QStringLiteral("-")); };

  // A braced list is evaluated from left to right, so the items are created and added in the order
  // written; moving an entry moves it in the menu.
  for (Ui::TMenuItem* i :
       {item(Archive1, "Archive1", ArchiveAction), item(Unarchive1, "Unarchive1", UnarchiveAction),
        item(Remove3, "Remove3", DeleteAction), N2 = separator("N2"), item(CheckIn2, "CheckIn2", Checkin),
        item(CheckOut2, "CheckOut2", CheckOut), N3 = separator("N3"), item(Expand1, "Expand1", ExpandAction),
        item(Collapse1, "Collapse1", CollapseAction), item(SubmitCompletion1, "SubmitCompletion1", ShowGantAction),
        item(AttachedDocs, "AttachedDocs", AttachAction), N9 = separator("N9"),
        item(SendEmail1, "SendEmail1", EmailAboutTaskAction)})
    MainMI->add(i);

  // The separators here have no name and no member, so code cannot reach them through the form as
  // it can N2, N3 and N9.
  for (Ui::TMenuItem* i :
       {item(Edit2, "Edit2", Editaction), item(Approve2, "Approve2", ApproveAction),
        item(Properties3, "Properties3", nullptr), item(Remove4, "Remove4", DeleteAction), separator(""),
        item(CheckIn3, "CheckIn3", Checkin), item(CheckOut3, "CheckOut3", CheckOut), separator(""),
        item(DocChangeStatusMMI, "DocChangeStatusMMI", DocChangeAction), item(Reopen1, "Reopen1", HistoryAction),
        item(ShowGanttChart1, "ShowGanttChart1", ShowGantAction)})
    DocumMI->add(i);

  for (Ui::TMenuItem* i :
       {item(Edit1, "Edit1", Editaction), item(Approve3, "Approve3", nullptr),
        item(Properties4, "Properties4", nullptr), item(Remove5, "Remove5", DeleteAction), separator(""),
        item(CheckIn4, "CheckIn4", Checkin), item(CheckOut4, "CheckOut4", CheckOut), separator(""),
        item(DocChangeStatusMI, "DocChangeStatusMI", DocChangeAction), item(History1, "History1", HistoryAction),
        item(ShowGanttChart2, "ShowGanttChart2", ShowGantAction)})
    DocPopupMenu->add(i);
  // These three items have no action at this point to supply their text, so it is set directly.
  Properties3->setCaption(QStringLiteral("&Properties..."));
  Properties3->setImageIndex(7);
  Properties4->setCaption(QStringLiteral("&Properties..."));
  Properties4->setImageIndex(7);
  Approve3->setCaption(QStringLiteral("&Approve..."));
}

// ---- the current row and column ----

int TTodoAndTimesheetBaseForm::currentColumnId() const { return fGrid ? fGrid->columnField(fGrid->col()) : -1; }

// The column id is measured from fFirstDayColumn and the date from fWeekStart, so both must match
// the columns on screen. Without a grid the id is -1, which is no day column, and the result is
// empty.
std::optional<std::int32_t> TTodoAndTimesheetBaseForm::currentColumnDay() const {
  return TodoViews::dayOfColumn(currentColumnId(), fFirstDayColumn, fWeekStart.dayNumber());
}

std::vector<std::uint32_t> TTodoAndTimesheetBaseForm::elementRowIds() const {
  std::vector<std::uint32_t> ids;
  // Starts at 1, so row 0 is never looked at. Document rows and rows without an item are skipped:
  // if row 1 is element 40, row 2 a document and row 3 element 41, the result is 40, 41. Without a
  // grid the list is empty.
  for (int r = 1; fGrid && r < fGrid->rowCount(); ++r)
    if (CombiGridItem* item = fGrid->getRowItem(r); item && item->fTag == TodoViews::rkElement)
      ids.push_back(item->fId);
  return ids;
}

// Needs a grid. Callers should carry ids, not row items or pointers, across this call, because
// fillGrid rebuilds the rows.
void TTodoAndTimesheetBaseForm::changeRows(const std::function<void()>& change) {
  fGrid->beginUpdate(true);
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, change);
    // Runs after the block has ended, so the rows are read from the model with the change in it.
    // If the change throws, the refill is skipped.
    fillGrid();
  } catch (...) {
    // Balances beginUpdate before the exception goes on to the caller; without it the grid would
    // stay inside an update.
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

// ---- timesheet approvals ----

namespace {

// False without a grid, without a selection and on a document row.
bool elementRowSelected(const CombiGrid* grid) {
  const CombiGridItem* item = grid ? grid->getSelectedItem() : nullptr;
  return item && item->fTag == TodoViews::rkElement;
}

}  // namespace

void TTodoAndTimesheetBaseForm::ApproveWeekActionUpdate(Ui::Action& action) {
  // An unset writeAccess callback counts as no right to write.
  const bool write = fServices.writeAccess && fServices.writeAccess(currentTask());
  action.setEnabled(TodoViews::approveWeekEnabled(elementRowSelected(fGrid.get()), write));
}

void TTodoAndTimesheetBaseForm::ApproveDayActionUpdate(Ui::Action& action) {
  const bool write = fServices.writeAccess && fServices.writeAccess(currentTask());
  // Passes the current column's id and the first day's id on top of the row and the right, so
  // moving to another column can change the result.
  action.setEnabled(
      TodoViews::approveDayEnabled(elementRowSelected(fGrid.get()), write, currentColumnId(), fFirstDayColumn));
}

// Week and Day reach every element row of the grid, each only when the
// user may write its task.
bool TTodoAndTimesheetBaseForm::writesTaskOf(std::uint32_t elementId) const {
  // The element is looked up by id at the time of the test; if it is gone or has no task, the
  // answer is false and its row is left out.
  TaskTreeNode* task = TodoViews::elementTask(TodoViews::liveElement(dataStorage(), elementId));
  return task && fServices.writeAccess && fServices.writeAccess(task);
}

void TTodoAndTimesheetBaseForm::approveDaysAsShown(const std::vector<TodoViews::DayApproval>& approvals) {
  // Taken before the transaction block opens, because the block may bring in newer times. Read
  // inside it, the values could already be the changed ones and the comparison would find no
  // difference.
  const std::vector<TodoViews::ShownDay> shown = TodoViews::shownDays(dataStorage(), approvals);
  int changed = 0;
  // The count leaves the lambda by reference. With three days shown, one of them changed in the
  // meantime, two are approved and changed becomes 1.
  changeRows([&] { changed = TodoViews::approveShownDays(dataStorage(), shown); });
  // Comes after changeRows, so the message appears once the grid's update level is closed. If the
  // change throws, no message is shown.
  tellChangedSinceShown(changed);
}

void TTodoAndTimesheetBaseForm::tellChangedSinceShown(int changed) {
  if (changed == 0) return;
  // The rows were filled again after the change: they show the new times.
  if (fServices.showMessage) fServices.showMessage(TodoViews::changedSinceShownText(changed));
}

void TTodoAndTimesheetBaseForm::ApproveWeekActionExecute() {
  const std::vector<std::uint32_t> rows = elementRowIds();
  // The update handler looked only at the current row's task, while this reaches the other element
  // rows too, so the right is tested for each id.
  const auto may = [this](std::uint32_t id) { return writesTaskOf(id); };
  approveDaysAsShown(TodoViews::weekApprovals(rows, fWeekStart.dayNumber(), may));
}

void TTodoAndTimesheetBaseForm::ApproveDayActionExecute() {
  const std::optional<std::int32_t> day = currentColumnDay();
  // Outside the day columns there is nothing to approve, and returning here also spares the grid a
  // refill.
  if (!day) return;
  const std::vector<std::uint32_t> rows = elementRowIds();
  const auto may = [this](std::uint32_t id) { return writesTaskOf(id); };
  // Takes the same rows and the same test as the week, but only the date of the current column.
  approveDaysAsShown(TodoViews::dayApprovals(rows, *day, may));
}

void TTodoAndTimesheetBaseForm::ApproveTaskActionExecute() {
  TodoElem* element = currentElement();
  if (!element) return;
  // Keeps the element's id rather than its pointer, which the block may make invalid. As with the
  // days, the booked times are noted before the change so that later ones can be told apart.
  const TodoViews::ShownBooked shown = TodoViews::shownBooked(dataStorage(), element->getId());
  int changed = 0;
  changeRows([&] { changed = TodoViews::approveShownBooked(dataStorage(), shown); });
  tellChangedSinceShown(changed);
}

void TTodoAndTimesheetBaseForm::ApproveEntryActionExecute() {
  TodoElem* element = currentElement();
  const std::optional<std::int32_t> day = currentColumnDay();
  if (!element || !day) return;
  // A single pair of element id and day number goes the same way as a whole day or week, so an
  // entry changed since it was shown stays waiting and is reported here too.
  approveDaysAsShown({{element->getId(), *day}});
}

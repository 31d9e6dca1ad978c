/*
 * Shows the to-dos waiting for the account's approval, one week at a time, in a grid with a column
 * for each day. The date in fShownDate decides the week: the buttons and menu items change it and
 * call changeWeek(), which derives the week's first and last day, refills the rows in a
 * transaction block and checks the matching menu item. Cell texts come from elementCellText(),
 * which serves both sorting and display, and decorateCell() colours what waits for approval. Times
 * are read through fAccessManagers, which are released whenever the view starts anew, closes or is
 * destroyed.
 */
#include "ApprovalsForm.h"

#include <QHBoxLayout>
#include <algorithm>

#include "ClientDatabaseRoot.h"
#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DesktopLayouts.h"
#include "DocPropertiesForm.h"
#include "DurationText.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "PickDateTimeForm.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "ProjectModel.h"
#include "TimesheetElemPropForm.h"
#include "TodoElemPropForm.h"
#include "TodoRowObjects.h"
#include "Ui/Action.h"
#include "Ui/DateFormat.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using namespace TodoViews;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Also the fallback target for other code that needs the open window; as a QPointer it becomes
// null when the form is destroyed.
QPointer<TApprovalsForm> ApprovalsForm;

namespace {

std::string shortDate(const GDateTime& d) { return Ui::formatDateTime("ddddd", d.toTDateTime()); }

// Null when no service is set, when there is no root or when the root is of another type. Callers
// then go on without the profile's options.
ClientDatabaseRoot* profileRootOf(const TodoViewServices& s) {
  return dynamic_cast<ClientDatabaseRoot*>(s.databaseRoot ? s.databaseRoot() : nullptr);
}

}  // namespace

// Opens the view with defaults: today's week, sorted upwards by the assigned user. The controls
// and columns are set up before initView().
TApprovalsForm::TApprovalsForm(TodoViewServices services)
    : TTodoAndTimesheetBaseForm("ApprovalsForm", "TApprovalsForm", std::move(services)) {
  buildApprovalsControls();
  fShownDate = GDateTime::now();
  fSortColumn = apAssignedTo;
  fSortAscending = true;
  defaultColumnStates();
  initView();
  // The loop works on a copy of each column state, so the sort mark takes effect only once the
  // copy is handed to setColumn().
  for (CombiGrid::ColState state : fGrid->fAllCols)
    if (state.field == apAssignedTo) {
      state.sortMark = smAscending;
      fGrid->setColumn(state);
    }
}

// Restores a saved view. Day and time of day were stored as two numbers by createDisplayOptions()
// and are joined again here; the columns are left to the restoring base, so no defaults are set.
TApprovalsForm::TApprovalsForm(ApprovalsFormDisplayOptions* options, TodoViewServices services)
    : TTodoAndTimesheetBaseForm("ApprovalsForm", "TApprovalsForm", options, std::move(services)) {
  buildApprovalsControls();
  fShownDate = GDateTime::fromParts(std::int32_t(options->shownDay()), std::int32_t(options->shownMs()));
  initRestoredView();
}

// The destructor releases the managers too, for a form that is destroyed without having been
// closed.
TApprovalsForm::~TApprovalsForm() { fAccessManagers.releaseAll(); }

// Adds the week controls and the approval menus to what the base form has built. The actions have
// to exist before the menus, because the menu items are bound to them.
void TApprovalsForm::buildApprovalsControls() {
  setWindowTitle(QStringLiteral("Approvals"));
  // The rows are the logged-in account's approval list: no user box.
  UserCBPanel->setVisible(false);

  auto* separator = new Ui::TToolButton(ToolBar, "ToolButton1");
  separator->makeSeparator(8);
  prevSpBtn = new Ui::TToolButton(ToolBar, "prevSpBtn");
  prevSpBtn->setArrowType(Qt::LeftArrow);
  prevSpBtn->setFixedSize(14, 23);
  ToolButton2 = new Ui::TToolButton(ToolBar, "ToolButton2");
  ToolButton2->setPopupMode(QToolButton::InstantPopup);
  ToolButton2->setText(QStringLiteral("Week"));
  nextSpBtn = new Ui::TToolButton(ToolBar, "nextSpBtn");
  nextSpBtn->setArrowType(Qt::RightArrow);
  nextSpBtn->setFixedSize(14, 23);
  // The week buttons stay in sight, not behind the tool bar's overflow.
  ToolBar->setMinimumWidth(ToolBar->sizeHint().width());
  QObject::connect(prevSpBtn, &QToolButton::clicked, this, [this] { ClientProgram::guarded([this] { prevSpBtnClick(); }); });
  QObject::connect(nextSpBtn, &QToolButton::clicked, this, [this] { ClientProgram::guarded([this] { nextSpBtnClick(); }); });

  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  WdatePanel = new Ui::TPanel(Panel1, "WdatePanel");
  WdatePanel->setFrameShape(QFrame::Panel);
  WdatePanel->setFrameShadow(QFrame::Sunken);
  // Room for two dates of the user's short format.
  WdatePanel->setFixedSize(std::max(139, WdatePanel->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 - 00/00/0000")) + 12), 21);
  Panel1->setFixedWidth(WdatePanel->width() + 10);
  WdatePanel->setCaption(QStringLiteral("..."));
  row->addWidget(WdatePanel);
  // Without the user box the right panel holds Close alone, and the window
  // keeps the width of its tool row, whose parts would else overlap.
  PlatUserCBPanel->setFixedWidth(CloseBtn->width() + 2);
  setMinimumWidth(ToolbarPanel->layout()->minimumSize().width());

  FilterPM = new Ui::TPopupMenu(this, "FilterPM");
  // Creates one radio item for a week and stores it through the reference to the member pointer.
  // The items share group 1, so checking one unchecks the others; runChangeWeek() relies on that.
  auto week = [this](Ui::TMenuItem*& item, const char* name, const char* caption, void (TApprovalsForm::*h)()) {
    item = new Ui::TMenuItem(this, name, QString::fromUtf8(caption));
    item->setRadioItem(true);
    item->setGroupIndex(1);
    item->OnClick = [this, h](Ui::TMenuItem&) { (this->*h)(); };
    FilterPM->add(item);
  };
  week(CurrentMI, "CurrentMI", "&Current week", &TApprovalsForm::CurrentMIClick);
  week(LostweekMI, "LostweekMI", "&Last week", &TApprovalsForm::LostweekMIClick);
  week(NextweekMI, "NextweekMI", "&Next week", &TApprovalsForm::NextweekMIClick);
  week(Other, "Other", "&Other", &TApprovalsForm::OtherClick);
  CurrentMI->setChecked(true);
  ToolButton2->setMenu(FilterPM->menu());

  ElemProperties = new Ui::Action(this, "ElemProperties");
  ElemProperties->setCaption(QStringLiteral("&Properties..."));
  ElemProperties->setImageIndex(7);
  ElemProperties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  ElemProperties->OnExecute = [this](Ui::Action&) { ElemPropertiesExecute(); };
  // Enabled only while the current row has an item, so the command is greyed out in an empty grid.
  ElemProperties->OnUpdate = [this](Ui::Action& a) { a.setEnabled(fGrid && fGrid->getRowItem(fGrid->row())); };
  addAction(ElemProperties);
  DocPropertiesAction = new Ui::Action(this, "DocPropertiesAction");
  DocPropertiesAction->setCaption(QStringLiteral("Properties..."));
  DocPropertiesAction->setImageIndex(7);
  DocPropertiesAction->OnExecute = [this](Ui::Action&) { DocPropertiesActionExecute(); };
  addAction(DocPropertiesAction);

  auto bound = [this](const char* name, Ui::Action* a) {
    auto* item = new Ui::TMenuItem(this, name);
    item->setBoundAction(a);
    return item;
  };
  auto separatorItem = [this](const char* name) { return new Ui::TMenuItem(this, name, QStringLiteral("-")); };
  // The advanced submenu: properties and the other shared actions.
  auto advanced = [&](const char* name, const char* const names[13]) {
    auto* sub = new Ui::TMenuItem(this, name, QStringLiteral("Advansed"));
    Ui::Action* actions[] = {ElemProperties, ArchiveAction, UnarchiveAction, DeleteAction, nullptr, Checkin,
                             CheckOut,       nullptr,       ExpandAction,    CollapseAction, ShowGantAction,
                             AttachAction,   nullptr};
    for (int i = 0; i < 13; ++i) sub->add(actions[i] ? bound(names[i], actions[i]) : separatorItem(names[i]));
    // Comparing with a std::string compares the characters; two plain char pointers would be
    // compared by address.
    sub->add(bound(name == std::string("Advansed2") ? "SendEmail2" : "MenuItem5", EmailAboutTaskAction));
    return sub;
  };
  // The base items of the main menu give way to the approvals.
  for (int i = 0; i < MainMI->count(); ++i) MainMI->item(i)->setVisible(false);
  MainMI->setCaption(QStringLiteral("Approval"));
  static const char* const mainNames[13] = {"Properties1", "Archive3", "Unarchive3", "Remove1",     "",
                                            "CheckIn1",    "CheckOut1", "",          "Expand2",     "Collapse2",
                                            "ShowGanttChart4", "AttachedDocuments1", ""};
  Advansed2 = advanced("Advansed2", mainNames);
  // The position rises with each insertion, which puts the new items in the listed order in front
  // of the hidden ones.
  int at = 0;
  for (Ui::TMenuItem* item : {bound("ApproveWeek2", ApproveWeekAction), bound("ApproveDay1", ApproveDayAction),
                              bound("ApproveTask2", ApproveTaskAction), bound("N1", ApproveEntryAction),
                              bound("Approve5", ApproveAction), separatorItem("N5"), Advansed2})
    MainMI->insert(at++, item);
  // The items inherited from the base are bound to this form's actions, so they do the same as the
  // new menus.
  Approve3->setBoundAction(ApproveAction);
  Properties4->setBoundAction(ElemProperties);
  Properties3->setBoundAction(ElemProperties);

  PopupMenu = new Ui::TPopupMenu(this, "PopupMenu");
  static const char* const popupNames[13] = {"Propertes1", "Archive2",  "Unarchive2", "Remove2",         "",
                                             "CheckIn5",   "CheckOut5", "",           "Expand3",         "MenuItem4",
                                             "ShowGanttChart3", "MenuItem2", ""};
  Advansed1 = advanced("Advansed1", popupNames);
  for (Ui::TMenuItem* item : {bound("ApproveWeek1", ApproveWeekAction), bound("Approve1", ApproveDayAction),
                              bound("ApproveTask1", ApproveTaskAction), bound("ApproveEntry1", ApproveEntryAction),
                              bound("Approve4", ApproveAction), separatorItem(""), Advansed1})
    PopupMenu->add(item);
}

// ---- hooks of the base ----

void TApprovalsForm::initView() {
  fAccessManagers.releaseAll();
  Account* me = currentAccount();
  fShownAccount = me ? me->getId() : 0;
  TTodoAndTimesheetBaseForm::initView();
  fLastUserBoxIndex = 0;
  // Approving is no reading: the approver's look marks nothing read.
  fMarkReadEnabled = false;
  fFirstDayColumn = apFirstDay;
}

// Asks for the access manager of the account that owns the to-do, by the same lookup dayTotal()
// uses for the times of the row.
void TApprovalsForm::initRowItem(TodoElem* element, CombiGridItem*) {
  fAccessManagers.of(dynamic_cast<Account*>(element->account()));
}

// The options object is created in the desktop's storage. It keeps the shown date and not the
// week's start, so the restored view works out the week again.
TodoAndTimesheetFormDisplayOptions* TApprovalsForm::createDisplayOptions(ProfileDesktop& desktop) {
  auto* options = new (desktop.storage()) ApprovalsFormDisplayOptions(formBounds());
  options->setShownDate(std::uint32_t(fShownDate.dayNumber()), std::uint32_t(fShownDate.msOfDay()));
  return options;
}

// Each step down to the page settings may be missing, and the result is null then.
DBPageProperties* TApprovalsForm::getPageProperties() {
  ClientDatabaseRoot* root = profileRootOf(services());
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  PrintingOptions* printing = options ? options->printing() : nullptr;
  return printing ? printing->approvalsPage() : nullptr;
}

void TApprovalsForm::defaultColumnStates() {
  // A day column takes its name from fDayNames, another column takes its message text, and one
  // without a message number stays without a caption. The day test comes first, so the position in
  // fDayNames is the distance from apFirstDay.
  for (const DefaultColumn& c : approvalsDefaultColumns()) {
    CombiGrid::ColState state;
    state.field = c.id;
    state.width = c.width;
    state.caption = c.id >= apFirstDay && c.id <= apLastDay ? fDayNames[std::size_t(c.id - apFirstDay)]
                    : c.message                             ? Texts::msg(c.message)
                                                            : std::string();
    state.readOnly = true;
    state.visible = c.visible;
    fGrid->setColumn(state);
  }
}

void TApprovalsForm::showPopupMenu(int x, int y) { PopupMenu->popup(x, y); }

std::string TApprovalsForm::viewTitle() {
  return windowTitle().toStdString() + " " + WdatePanel->caption().toStdString();
}

// ---- weeks ----

void TApprovalsForm::firstFill() { changeWeek(); }

void TApprovalsForm::changeWeek() { runChangeWeek(false); }

// Shows the week that contains fShownDate. The week's bounds are set before the rows are filled,
// because the day columns and the weekly total are counted from fWeekStart. With fallback set, a
// failure is passed on without another try.
void TApprovalsForm::runChangeWeek(bool fallback) {
  // Makes up for a view that was set up before an account was available.
  if (!fShownAccount)
    if (Account* me = currentAccount()) fShownAccount = me->getId();
  ensureEventHandler();
  // The first day of the week follows the locale, so the same date can belong to different weeks
  // for two users.
  fWeekStart = weekStartOf(fShownDate, Ui::localeFacts().firstDayOfWeek);
  // Six days later is the last day and not the start of the next week: a week from Monday 4 March
  // ends on Sunday 10 March.
  fWeekEnd = fWeekStart + GTimeDuration::days(6);
  WdatePanel->setCaption(QString::fromStdString(weekRangeText(shortDate(fWeekStart), shortDate(fWeekEnd))));
  captionDayColumns();
  fGrid->beginUpdate(true);
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { fillGrid(); });
  } catch (...) {
    applyStoredExpandedRows();
    // The update opened above has to be closed on this path as well, and before the second try,
    // which opens its own.
    fGrid->endUpdate(2, nullptr, 0);
    if (!fallback) {
      // After a failure the week is filled once more, so that the grid does not stay half filled
      // if the trouble has passed. A second failure is swallowed here, and the fallback flag keeps
      // it from starting a third try.
      try {
        runChangeWeek(true);
      } catch (...) {
      }
    }
    // Passes on the first error, even when the second try filled the grid.
    throw;
  }
  applyStoredExpandedRows();
  fGrid->endUpdate(isActive() ? 1 : 2, nullptr, 0);
  setWindowTitle(QString::fromStdString(Texts::msg(196)));
  Ui::TMenuItem* items[] = {CurrentMI, LostweekMI, NextweekMI, Other};
  // weekItemFor() answers a position in the list above, so the order of the items there must match
  // its results. Checking an item does not call its handler's changeWeek() from here; the date is
  // already set.
  items[weekItemFor(fShownDate, GDateTime::now(), Ui::localeFacts().firstDayOfWeek)]->setChecked(true);
}

void TApprovalsForm::prevSpBtnClick() {
  // Steps from the shown date, so repeated clicks move further back and the weekday stays the
  // same. The menu items for last and next week count from today instead.
  fShownDate = fShownDate - GTimeDuration::days(7);
  changeWeek();
}

void TApprovalsForm::nextSpBtnClick() {
  fShownDate = fShownDate + GTimeDuration::days(7);
  changeWeek();
}

void TApprovalsForm::CurrentMIClick() {
  fShownDate = GDateTime::now();
  changeWeek();
}

void TApprovalsForm::LostweekMIClick() {
  fShownDate = GDateTime::now() - GTimeDuration::days(7);
  changeWeek();
}

void TApprovalsForm::NextweekMIClick() {
  fShownDate = GDateTime::now() + GTimeDuration::days(7);
  changeWeek();
}

void TApprovalsForm::OtherClick() {
  TPickDateTimeForm* picker = weekPicker ? weekPicker : PickDateTimeForm.data();
  if (!picker) return;
  picker->setDate(fShownDate);
  // The date is taken over for any result but Cancel. Until then fShownDate is untouched, so
  // cancelling leaves the week as it was.
  if (picker->showModal() == Ui::ModalResult::Cancel) return;
  fShownDate = picker->date();
  changeWeek();
}

// ---- rows ----

void TApprovalsForm::fillGrid() {
  fShownElements.clear();
  fGrid->fRoot->clearChildren();
  Account* me = shownAccount();
  if (!me) return;
  // The to-dos are collected before a row is added, leaving out entries of another type and to-dos
  // without a task, for which no cell could be filled.
  std::vector<TodoElem*> elements;
  for (std::uint32_t i = 0; i < me->todosToApproveCount(); ++i)
    if (auto* e = dynamic_cast<TodoElem*>(me->todoToApproveAt(i)); e && elementTask(e)) elements.push_back(e);
  int countedTwice = 0;
  for (TodoElem* e : elements) {
    fShownElements.push_back(e->getId());
    // Counts the to-dos with time counted twice; the number goes into the hint below the rows are
    // built with, not into the rows themselves.
    if (e->timesheetTimeCountedTwice() > GTimeDuration()) ++countedTwice;
  }
  // The rows are ordered by the sort form of the current sort column's text, which differs from
  // the text displayed for dates and durations.
  addSortedRows(elements, [this](TodoElem* e) { return elementCellText(e, fSortColumn, true); });
  showEmptyHint(countedTwiceHint(countedTwice));
}

// Takes the time from the manager of the account that owns the to-do, not of the approver. Without
// a manager the day counts as zero.
GTimeDuration TApprovalsForm::dayTotal(TodoElem* element, std::int32_t day) {
  AppLogic::TimesheetAccessManager* manager = fAccessManagers.of(dynamic_cast<Account*>(element->account()));
  return manager ? manager->dayIncludedTimeTotal(element, GDateTime::fromParts(day, 0)) : GTimeDuration();
}

// Gives the text of one cell. With forSort set, dates and durations become number keys, because
// their displayed texts would sort wrongly: as text, "10" comes before "9". Blank cells give an
// empty text in both forms.
std::string TApprovalsForm::elementCellText(TodoElem* element, int column, bool forSort) {
  TaskTreeNode* task = elementTask(element);
  if (!task || approvalsCellBlank(column, element->getAssignType())) return {};
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  auto date = [&](const GDateTime& d) { return forSort ? numberSortKey(d.toTDateTime()) : shortDate(d); };
  auto effort = [&](const DurationValue& v) {
    return forSort ? numberSortKey(double(v.getDuration().toMilliseconds()))
                   : std::string(formatDurationString(v, units).c_str());
  };
  auto hours = [&](const GTimeDuration& t) {
    // Converted to a value in hours first, so day and week totals are written through the same
    // formatting as the efforts, with the units of the task's project.
    return forSort ? numberSortKey(double(t.toMilliseconds()))
                   : std::string(formatDurationString(DurationValue(t, duHours), units).c_str());
  };
  switch (column) {
    case apProject: {
      Project* p = task->getProject();
      return p ? p->name().c_str() : "";
    }
    case apPbs: return task->getFullPbsCode();
    case apDescription: return task->name().c_str();
    case apStart: return date(task->plannedStart());
    case apEnd: return date(task->plannedEnd());
    case apStatusImage: return {};
    case apUser: return task->getCheckoutOwnerName();
    case apAssignedTo: {
      auto* owner = dynamic_cast<Account*>(element->account());
      return owner ? owner->userId().c_str() : "";
    }
    case apStatus:
      // While a state is waiting for approval, the cell names the requested state and not the one
      // the task still has. A state the model does not know leaves the cell empty.
      if (element->isApprovalRequested()) {
        TaskStateModel* model = task->getStateModel();
        const TaskStateDescr* s = model ? model->at(element->requestedState()) : nullptr;
        return s ? s->name().c_str() : "";
      }
      return task->getStateName();
    case apPlanned: return effort(element->plannedEffort());
    case apToDate: return effort(element->getToDateEffort());
    case apBooked: return effort(element->bookedEffort());
    case apWeekTotal: {
      GTimeDuration total;
      // Adds up the same seven days as the day columns, so the total agrees with what they show.
      for (int d = 0; d < 7; ++d) total = total + dayTotal(element, fWeekStart.dayNumber() + d);
      return hours(total);
    }
    case apEtc: return effort(element->etc());
    case apEdc: return date(element->edc());
    case apActualStart: return task->isStarted() ? date(task->actualStart()) : " --";
    // An end is shown only for a task that was started and is no longer active.
    case apActualEnd: return task->isStarted() && !task->isActive() ? date(task->actualEnd()) : " --";
    case apAssignedBy: {
      auto* by = dynamic_cast<Account*>(element->assignedBy());
      return by ? by->userId().c_str() : "";
    }
    // The day columns follow one another, so the distance from apFirstDay is the day of the week:
    // the third column is fWeekStart plus 2 days.
    default:
      if (column >= apFirstDay && column <= apLastDay)
        return hours(dayTotal(element, fWeekStart.dayNumber() + (column - apFirstDay)));
      return {};
  }
}

// Adds the colours that depend on a single cell: the approval colour for what waits, a yellow
// ground for time counted twice, and marks for today and for days off.
void TApprovalsForm::decorateCell(CombiGridItem* item, TodoElem* element, int column) {
  ClientDatabaseRoot* root = profileRootOf(services());
  ProfileOptions* profile = root ? root->profileOptions() : nullptr;
  TodoListOptions* todo = profile ? profile->todoListOptions() : nullptr;
  TaskTreeNode* task = elementTask(element);
  if (!task) return;
  const bool dayColumn = column >= apFirstDay && column <= apLastDay;
  // Worked out for any column, but a day of the shown week only when dayColumn is true, which is
  // why later uses test that first.
  const std::int32_t day = fWeekStart.dayNumber() + (column - apFirstDay);
  bool waiting = false, countedTwice = false;
  switch (column) {
    case apBooked: waiting = element->bookedEffort().getDuration().toMilliseconds() != 0; break;
    case apToDate: countedTwice = element->timesheetTimeCountedTwice() > GTimeDuration(); break;
    case apStatus: waiting = element->isApprovalRequested(); break;
    case apEtc: waiting = element->isETCChanged(); break;
    case apEdc: {
      TaskTodoList* list = task->todoList();
      // The to-do's own date differs from that of the task's list, so the user's change has still
      // to be accepted.
      waiting = list && element->edc() != list->edc();
      break;
    }
    default: waiting = dayColumn && element->isTimesheetDayPending(day); break;
  }
  // A cell without anything special gets no attribute of its own and keeps the look of its row.
  if (!waiting && !dayColumn && !countedTwice) return;
  CombiGridItem::fieldattribute a;
  // A new attribute starts from the row's font and colours. Otherwise setting one colour would
  // lose the rest of the row's look.
  if (!item->getFieldAttribute(column, a)) {
    a.fontName = item->fFontName;
    a.fontHeight = item->fFontHeight;
    a.fontStyle = item->fFontStyle;
    a.fontColor = item->fFontColor;
    a.backColor = item->fBackColor;
  }
  a.id = column;
  if (waiting && todo) a.fontColor = todo->approvalColour();
  if (countedTwice) a.backColor = Ui::Colors::clYellow;
  if (dayColumn) {
    if (day == GDateTime::now().dayNumber()) a.fontStyle |= 1;
    if (!isWorkingDay(day, task->getProject())) a.backColor = Ui::Colors::cl3DLight;
  }
  item->setAttribute(a);
}

// Fills a row as a document or as a to-do. The looks and cell kinds are reset first, since a row
// can be filled again after its state has changed.
void TApprovalsForm::fillRow(CombiGridItem* item) {
  resetRowLooks(item);
  while (item->fCells.size() < std::size_t(kApprovalsColumnCount)) item->addField("");
  for (CombiGridItem::fieldparam& cell : item->fCells) cell.setKind(0);
  // A document has a few columns of its own, and its task may be missing; project and dates stay
  // empty then.
  if (TaskDocument* document = rowDocument(item)) {
    TaskTreeNode* task = document->task();
    Project* p = task ? task->getProject() : nullptr;
    item->fCells[apProject].text = p ? p->name().c_str() : "";
    item->fCells[apDescription].text = document->name().c_str();
    item->fCells[apStart].text = task ? shortDate(task->plannedStart()) : "";
    item->fCells[apEnd].text = task ? shortDate(task->plannedEnd()) : "";
    item->fCells[apUser].text = document->getCheckoutOwnerName();
    item->fCells[apStatus].text = documentStateName(document);
    item->fCells[0].setImageIndex(documentImageIndex(document));
    return;
  }
  TodoElem* element = rowElement(item);
  if (!element) return;
  for (int c = 0; c < kApprovalsColumnCount; ++c) {
    CombiGridItem::fieldparam& cell = item->fCells[std::size_t(c)];
    if (c == apStatusImage) {
      cell.text.clear();
      // The status pictures follow one another from image 17, so a status of 2 shows image 19. The
      // text is cleared because the cell holds just the picture.
      cell.setImageIndex(17 + elementTaskStatus(element));
      continue;
    }
    cell.text = elementCellText(element, c, false);
    // Cells that are blank for this kind of assignment are not coloured either, so a colour does
    // not point to a value that is not shown.
    if (!approvalsCellBlank(c, element->getAssignType())) decorateCell(item, element, c);
  }
  item->fCells[0].setImageIndex(elementImageIndex(element, !item->fExpanded));
}

// ---- properties ----

void TApprovalsForm::ElemPropertiesExecute() {
  CombiGridItem* item = fGrid->getRowItem(fGrid->row());
  if (!item) return;
  if (rowKind(item) != rkElement) {
    DocPropertiesActionExecute();
    return;
  }
  TodoElem* element = rowElement(item);
  if (!element) return;
  const std::optional<std::int32_t> day = currentColumnDay();
  if (day) {
    // A dialog set on the form comes before the shared one, and without either the command does
    // nothing.
    TTimesheetElemPropForm* dialog = timesheetDialog ? timesheetDialog : TimesheetElemPropForm.data();
    if (!dialog) return;
    dialog->setElement(element);
    dialog->account = shownAccount();
    dialog->fDay = GDateTime::fromParts(*day, 0);
    dialog->timesheet = false;
    // The dialogs are shared, so the modes have to be set before each showing; what another view
    // left there would apply otherwise.
    dialog->approverMode = true;
    dialog->showModal();
    return;
  }
  TTodoElemPropForm* dialog = elementDialog ? elementDialog : TodoElemPropForm.data();
  if (!dialog) return;
  dialog->setElement(element);
  dialog->account = shownAccount();
  dialog->timesheet = false;
  dialog->Label11->setVisible(false);
  dialog->BookedEffortCtrl->setVisible(false);
  dialog->approverMode = true;
  dialog->showModal();
}

// Shows the document's dialog while the grid's update is held, then refills the rows. The refill
// also runs when the row has no document or there is no dialog.
void TApprovalsForm::DocPropertiesActionExecute() {
  fGrid->beginUpdate(true);
  try {
    CombiGridItem* item = fGrid->getRowItem(fGrid->row());
    if (TaskDocument* document = rowDocument(item)) {
      TDocPropertiesForm* dialog = documentDialog ? documentDialog : DocPropertiesForm.data();
      if (dialog) {
        dialog->setDocument(document);
        // A document that is merely attached to a to-do is shown for reading only.
        dialog->readOnly = rowKind(item) == rkAttachedDocument;
        dialog->showModal();
      }
    }
    fillGrid();
  } catch (...) {
    // Closes the update before the exception goes on, since the grid would otherwise stay locked.
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

void TApprovalsForm::formClose(Ui::CloseAction& action) {
  // Released before the base closes the form. The destructor releases again, which covers managers
  // asked for in between.
  fAccessManagers.releaseAll();
  TTodoAndTimesheetBaseForm::formClose(action);
}

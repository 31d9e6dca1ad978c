/*
 * Shows one user's timesheet for one week as a grid of task rows with seven day columns, and moves
 * it between weeks and users. The week buttons, the week menu and the user box all end in
 * runShowWeek, which sets fShownAccount, fWeekStart and fWeekEnd and then calls fillGrid in a
 * transaction. The fill and the totals read these fields, so they must be set first. fillGrid
 * collects the week's elements, and fillRow gives each cell its text, edit kind and looks. Day
 * totals come from fAccessManagers, which is emptied when the view is initialised, closed or
 * destroyed.
 */
#include "TimesheetViewForm.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QMenu>
#include <QSignalBlocker>

#include "ClientDatabaseRoot.h"
#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DbPageProps.h"
#include "DbTimesheetDescr.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "DurationText.h"
#include "EmptyViewHint.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "ProjectModel.h"
#include "TodoRowObjects.h"
#include "Ui/Action.h"
#include "Ui/DateFormat.h"
#include "Ui/Menus.h"
#include "Ui/NamedPoints.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using namespace TodoViews;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// A QPointer, so it turns null by itself when the form it points to is deleted.
QPointer<T_TimesheetViewForm> _TimesheetViewForm;

namespace {

std::string timesheetShortDate(const GDateTime& d) { return Ui::formatDateTime("ddddd", d.toTDateTime()); }

// Null when there is no database root or when it is of another class, so each caller tests the
// result before it asks for options.
ClientDatabaseRoot* timesheetProfileRoot(const TodoViewServices& s) {
  return dynamic_cast<ClientDatabaseRoot*>(s.databaseRoot ? s.databaseRoot() : nullptr);
}

// The time is marked as hours before it is formatted; the day cells and the week total both go
// through here and so read alike.
std::string hoursText(const GTimeDuration& time, const DurationTextUnits& units) {
  return formatDurationString(DurationValue(time, duHours), units).c_str();
}

}  // namespace

// A new view starts at today, sorted by project. The controls come first because the later steps
// work on them, and the sort fields are set before initView runs.
T_TimesheetViewForm::T_TimesheetViewForm(TodoViewServices services)
    : TTodoAndTimesheetBaseForm("_TimesheetViewForm", "T_TimesheetViewForm", std::move(services)) {
  buildTimesheetControls();
  fShownDate = GDateTime::now();
  fSortColumn = tsProject;
  fSortAscending = true;
  defaultColumnStates();
  initView();
  // Puts the sort mark on the project column, to agree with fSortColumn and fSortAscending above.
  for (CombiGrid::ColState state : fGrid->fAllCols)
    if (state.field == tsProject) {
      state.sortMark = smAscending;
      fGrid->setColumn(state);
    }
}

// A restored view takes its date from the stored day and milliseconds, the pair that
// createDisplayOptions writes. It sets no default columns or sort order here, as initRestoredView
// takes the place of those steps.
T_TimesheetViewForm::T_TimesheetViewForm(TimesheetFormDisplayOptions2* options, TodoViewServices services)
    : TTodoAndTimesheetBaseForm("_TimesheetViewForm", "T_TimesheetViewForm", options, std::move(services)) {
  buildTimesheetControls();
  fShownDate = GDateTime::fromParts(options->shownDay(), options->shownMs());
  initRestoredView();
}

// formClose releases the managers too; this covers a view that is destroyed without having been
// closed.
T_TimesheetViewForm::~T_TimesheetViewForm() { fAccessManagers.releaseAll(); }

// Needs the tool bar, Panel1, the user box and the base's menus and actions to exist already, so
// it can run only after the base constructor. Both constructors call it before the view is
// initialised.
void T_TimesheetViewForm::buildTimesheetControls() {
  setWindowTitle(QStringLiteral("Timesheet"));
  MainMI->setCaption(QStringLiteral("Timesheet"));

  auto* separator = new Ui::TToolButton(ToolBar, "ToolButton1");
  separator->makeSeparator(8);
  prevSBtn = new Ui::TToolButton(ToolBar, "prevSBtn");
  prevSBtn->setArrowType(Qt::LeftArrow);
  prevSBtn->setFixedSize(14, 23);
  ToolButton5 = new Ui::TToolButton(ToolBar, "ToolButton5");
  // InstantPopup opens the menu on a plain click, so this button needs no click handler of its
  // own.
  ToolButton5->setPopupMode(QToolButton::InstantPopup);
  ToolButton5->setText(QStringLiteral("Week"));
  nextSBtn = new Ui::TToolButton(ToolBar, "nextSBtn");
  nextSBtn->setArrowType(Qt::RightArrow);
  nextSBtn->setFixedSize(14, 23);
  // The week buttons stay in sight, not behind the tool bar's overflow.
  ToolBar->setMinimumWidth(ToolBar->sizeHint().width());
  // Qt does not support exceptions that leave a slot, so the handlers connected to Qt signals here
  // run inside ClientProgram::guarded.
  auto click = [this](QToolButton* button, void (T_TimesheetViewForm::*handler)()) {
    QObject::connect(button, &QToolButton::clicked, this,
                     [this, handler] { ClientProgram::guarded([this, handler] { (this->*handler)(); }); });
  };
  click(prevSBtn, &T_TimesheetViewForm::prevSBtnClick);
  click(nextSBtn, &T_TimesheetViewForm::nextSBtnClick);

  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  WdatePanel = new Ui::TPanel(Panel1, "WdatePanel");
  WdatePanel->setFrameShape(QFrame::Panel);
  WdatePanel->setFrameShadow(QFrame::Sunken);
  // Room for two dates of the user's short format.
  WdatePanel->setFixedSize(std::max(139, WdatePanel->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 - 00/00/0000")) + 12), 21);
  // Follows the width just set: a text measured at 150 gives 150 + 12 = 162 for the date panel and
  // 172 here, while one of 120 falls back to the minimum of 139 and gives 149.
  Panel1->setFixedWidth(WdatePanel->width() + 10);
  WdatePanel->setCaption(QStringLiteral("..."));
  row->addWidget(WdatePanel);

  FilterPM = new Ui::TPopupMenu(this, "FilterPM");
  // Takes the member pointer by reference and fills it. All items share one radio group, so
  // checking one clears the others.
  auto week = [this](Ui::TMenuItem*& item, const char* name, const char* caption, void (T_TimesheetViewForm::*h)()) {
    item = new Ui::TMenuItem(this, name, QString::fromUtf8(caption));
    item->setRadioItem(true);
    item->setGroupIndex(1);
    item->OnClick = [this, h](Ui::TMenuItem&) { (this->*h)(); };
    FilterPM->add(item);
  };
  week(CurrentMI, "CurrentMI", "&Current week", &T_TimesheetViewForm::CurrentMIClick);
  week(LostweekMI, "LostweekMI", "&Last week", &T_TimesheetViewForm::LostweekMIClick);
  week(NextweekMI, "NextweekMI", "&Next week", &T_TimesheetViewForm::NextweekMIClick);
  week(Other, "Other", "&Other", &T_TimesheetViewForm::OtherClick);
  // Only a starting state: updateWeekMenuChecks sets the check by date after each week that was
  // shown, which also puts it right for a restored view.
  CurrentMI->setChecked(true);
  ToolButton5->setMenu(FilterPM->menu());

  // This signal also comes when code changes the index. That is why UserCbChange tests
  // fFillingUserBox, and why runShowWeek blocks signals when it sets the box back.
  QObject::connect(UserCb, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
    ClientProgram::guarded([this] { UserCbChange(); });
  });

  auto action = [this](Ui::Action*& a, const char* name, const char* caption, int image) {
    a = new Ui::Action(this, name);
    a->setCaption(QString::fromUtf8(caption));
    a->setImageIndex(image);
    addAction(a);
  };
  // Looks at the grid at each update instead of keeping a state, and tests fGrid because an update
  // may ask before there is one.
  auto rowSelected = [this](Ui::Action& a) { a.setEnabled(fGrid && fGrid->getRowItem(fGrid->row()) != nullptr); };
  action(TaskPropertiesAction, "TaskPropertiesAction", "Properties...", 7);
  TaskPropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  TaskPropertiesAction->OnExecute = [this](Ui::Action&) { TaskPropertiesActionExecute(); };
  TaskPropertiesAction->OnUpdate = rowSelected;
  action(ExportToCSVAction, "ExportToCSVAction", "Export...", -1);
  ExportToCSVAction->OnExecute = [this](Ui::Action&) { ExportToCSVActionExecute(); };
  // Timesheets are exported by account, whether a row is selected or not.
  ExportToCSVAction->OnUpdate = [this](Ui::Action& a) { a.setEnabled(fShownAccount != 0); };
  action(DocProperties, "DocProperties", "&Properties...", 7);
  DocProperties->OnExecute = [this](Ui::Action&) { DocPropertiesExecute(); };

  auto bound = [this](const char* name, Ui::Action* a) {
    auto* item = new Ui::TMenuItem(this, name);
    item->setBoundAction(a);
    return item;
  };
  auto separatorItem = [this](const char* name) { return new Ui::TMenuItem(this, name, QStringLiteral("-")); };
  // The approvals and the properties first, Export after the attached
  // documents.
  int at = 0;
  // The list both assigns the members and sets their order, since a braced list is evaluated from
  // left to right. The six items take positions 0 to 5, ahead of what the menu already holds.
  for (Ui::TMenuItem* item : {ApproveWeek2 = bound("ApproveWeek2", ApproveWeekAction),
                              ApproveDay1 = bound("ApproveDay1", ApproveDayAction),
                              ApproveTask2 = bound("ApproveTask2", ApproveTaskAction),
                              ApproveEntry2 = bound("ApproveEntry2", ApproveEntryAction), N12 = separatorItem("N12"),
                              Properties5 = bound("Properties5", TaskPropertiesAction)})
    MainMI->insert(at++, item);
  Export2 = bound("Export2", ExportToCSVAction);
  // The index is asked for after the inserts above, which have moved AttachedDocs down.
  MainMI->insert(MainMI->indexOf(AttachedDocs) + 1, Export2);
  Approve3->setBoundAction(ApproveAction);
  Properties4->setBoundAction(TaskPropertiesAction);
  Properties3->setBoundAction(TaskPropertiesAction);

  PopupMenu = new Ui::TPopupMenu(this, "PopupMenu");
  // These items are bound to the same actions as the main menu, so one OnUpdate governs both. They
  // carry no names, as no member keeps them.
  auto plain = [&](Ui::Action* a) { return bound("", a); };
  for (Ui::TMenuItem* item :
       {plain(ApproveWeekAction), plain(ApproveDayAction), plain(ApproveTaskAction), plain(ApproveEntryAction),
        separatorItem(""), plain(TaskPropertiesAction), plain(ArchiveAction), plain(UnarchiveAction),
        plain(DeleteAction), separatorItem(""), plain(Checkin), plain(CheckOut), separatorItem(""),
        plain(ExpandAction), plain(CollapseAction), plain(AttachAction), plain(ShowGantAction), separatorItem(""),
        plain(ExportToCSVAction), plain(EmailAboutTaskAction)})
    PopupMenu->add(item);
}

// ---- hooks of the base ----

void T_TimesheetViewForm::initView() {
  // Released first, so the base's initialisation does not work with managers from an earlier
  // state. Called from the constructor, initView runs this class's version and not that of a class
  // derived from it.
  fAccessManagers.releaseAll();
  TTodoAndTimesheetBaseForm::initView();
}

bool T_TimesheetViewForm::canShowAccount(Account* account) { return account && account->isTimesheetUser(); }

// Called for its effect on fAccessManagers only; the returned manager is not needed here.
void T_TimesheetViewForm::initRowItem(TodoElem* element, CombiGridItem*) { managerOf(element); }

// Gives null for a null element, and callers treat a null manager as no values: dayTotal returns
// zero, and commitDayValue stores nothing.
AppLogic::TimesheetAccessManager* T_TimesheetViewForm::managerOf(TodoElem* element) {
  return element ? fAccessManagers.of(dynamic_cast<Account*>(element->account())) : nullptr;
}

TodoAndTimesheetFormDisplayOptions* T_TimesheetViewForm::createDisplayOptions(ProfileDesktop& desktop) {
  // Without a shown account there is nothing to restore later, so no options are made.
  if (!fShownAccount) return nullptr;
  // Allocated in the desktop's storage, not on the ordinary heap, so nothing here deletes it.
  auto* options = new (desktop.storage()) TimesheetFormDisplayOptions2(formBounds());
  options->setShownDate(fShownDate.dayNumber(), fShownDate.msOfDay());
  return options;
}

// Each link of the chain may be missing, and a missing one gives null instead of page settings.
DBPageProperties* T_TimesheetViewForm::getPageProperties() {
  ClientDatabaseRoot* root = timesheetProfileRoot(services());
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  PrintingOptions* printing = options ? options->printing() : nullptr;
  return printing ? printing->timesheetPage() : nullptr;
}

void T_TimesheetViewForm::defaultColumnStates() {
  for (const DefaultColumn& c : timesheetDefaultColumns()) {
    CombiGrid::ColState state;
    state.field = c.id;
    state.width = c.width;
    // Day columns take their caption from fDayNames by distance from the first day, so tsFirstDay
    // + 2 uses entry 2. Other columns use their message, and message 0 leaves the caption empty.
    state.caption = c.id >= tsFirstDay && c.id <= tsLastDay ? fDayNames[std::size_t(c.id - tsFirstDay)]
                    : c.message                             ? Texts::msg(c.message)
                                                            : std::string();
    state.readOnly = c.readOnly;
    state.visible = c.visible;
    fGrid->setColumn(state);
  }
}

void T_TimesheetViewForm::showPopupMenu(int x, int y) { PopupMenu->popup(x, y); }

// The filter of this view is its week, so the caption of the date panel serves as the text. Before
// the first showWeek that is still "...".
std::string T_TimesheetViewForm::filterText() { return WdatePanel->caption().toStdString(); }

std::string T_TimesheetViewForm::viewTitle() {
  Account* account = shownAccount();
  return Texts::msg(168) + " : " + (account ? std::string(account->fullName().c_str()) : std::string());
}

// ---- weeks ----

void T_TimesheetViewForm::firstFill() {
  nameGridPoints();
  showWeek();
}

// For UI scripts: "today" is the first element row's cell of today, "day0"
// to "day6" its cells of the shown week's days.
void T_TimesheetViewForm::nameGridPoints() {
  fGrid->widget()->setObjectName(QStringLiteral("TimesheetGrid"));
  // The function is kept and run when a point is asked for, so it uses the week and columns shown
  // at that moment. With a week starting three days ago, "today" gives offset 3 and the column
  // tsFirstDay + 3. With another week on show the offset falls outside 0 to 6 and the name is
  // refused.
  Ui::setNamedPoints(fGrid->widget(), [this](std::string_view name, int& x, int& y) {
    std::int32_t offset = -1;
    if (name == "today")
      offset = GDateTime::now().dayNumber() - fWeekStart.dayNumber();
    else if (name.size() == 4 && name.substr(0, 3) == "day" && name[3] >= '0' && name[3] <= '6')
      offset = name[3] - '0';
    else
      return false;
    if (offset < 0 || offset > 6 || fShownElements.empty()) return false;
    int col = -1;
    // Searched among the shown columns, since a column's place on screen need not match its id. A
    // hidden day column leaves col at -1 and the name is refused.
    for (std::size_t i = 0; i < fGrid->fShownCols.size(); ++i)
      if (fGrid->fShownCols[i].field == tsFirstDay + offset) col = int(i);
    const int row = fGrid->getItemRow(elementRowOf(fShownElements.front()));
    if (col < 0 || row < 1) return false;
    const Ui::Rect r = fGrid->cellRect(col, row);
    x = (r.left + r.right) / 2;
    y = (r.top + r.bottom) / 2;
    return true;
  });
}

void T_TimesheetViewForm::UserCbChange() {
  // Filling the box changes its index too; without this test that would load a week in the middle
  // of the filling. runShowWeek tests the same flag for its other callers.
  if (!fFillingUserBox) showWeek();
}

void T_TimesheetViewForm::showWeek() { runShowWeek(false); }

// One fallback only: a failing week goes back to the previous user once,
// then the failure goes on.
void T_TimesheetViewForm::runShowWeek(bool fallback) {
  if (fFillingUserBox) return;
  // With no user chosen only the hint is shown; the account, the week and the date panel keep
  // their values.
  if (UserCb->currentIndex() < 0) {
    showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::Timesheet, false, false));
    return;
  }
  ensureEventHandler();
  Account* account = userBoxAccount(UserCb->currentIndex());
  // Id 0 stands for no account. It makes fillGrid show only the hint, disables Export and keeps
  // createDisplayOptions from storing anything.
  fShownAccount = account ? account->getId() : 0;
  ensureEventHandler();
  // The week is worked out anew from the shown date and the locale's first weekday. With Monday
  // first, a Wednesday gives that week's Monday, and adding 6 days gives Sunday, so fWeekEnd is
  // the last day itself and not the day after.
  fWeekStart = weekStartOf(fShownDate, Ui::localeFacts().firstDayOfWeek);
  fWeekEnd = fWeekStart + GTimeDuration::days(6);
  WdatePanel->setCaption(QString::fromStdString(weekRangeText(timesheetShortDate(fWeekStart), timesheetShortDate(fWeekEnd))));
  captionDayColumns();
  fGrid->beginUpdate(true);
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { fillGrid(); });
  } catch (...) {
    // The update is closed before the fallback starts, because the nested call opens and closes
    // one of its own.
    applyStoredExpandedRows();
    fGrid->endUpdate(2, nullptr, 0);
    // Goes back only if this is not already the fallback, the last good user is another one, and
    // that entry is still in the box. If user 0 was shown and user 2 fails, the box returns to 0
    // and that week is loaded, yet the failure of 2 is still thrown on.
    if (!fallback && fLastUserBoxIndex != UserCb->currentIndex() && fLastUserBoxIndex < UserCb->count()) {
      {
        // Without the blocker, setting the index would start showWeek through the box's signal, in
        // addition to the call below.
        const QSignalBlocker quiet(UserCb);
        UserCb->setCurrentIndex(fLastUserBoxIndex);
      }
      // A failure of the fallback is dropped here. The throw below then passes on the first
      // exception, since the inner handler has ended by that point.
      try {
        runShowWeek(true);
      } catch (...) {
      }
    }
    throw;
  }
  applyStoredExpandedRows();
  fGrid->endUpdate(isActive() ? 1 : 2, nullptr, 0);
  // Remembered only after a successful fill, so the fallback goes to a user whose week could
  // really be shown.
  fLastUserBoxIndex = UserCb->currentIndex();
  updateWeekMenuChecks();
  updateCaption();
}

void T_TimesheetViewForm::updateWeekMenuChecks() {
  // The order must match the index that weekItemFor returns. The check follows the date and not
  // the click, so the arrow buttons move it as well.
  Ui::TMenuItem* items[] = {CurrentMI, LostweekMI, NextweekMI, Other};
  items[weekItemFor(fShownDate, GDateTime::now(), Ui::localeFacts().firstDayOfWeek)]->setChecked(true);
}

void T_TimesheetViewForm::updateCaption() {
  std::string caption = Texts::msg(168);
  Account* account = shownAccount();
  // The name appears only when the user box is offered. An empty full name is replaced by the user
  // id.
  if (!UserCBPanel->isHidden() && account) {
    const std::string full = account->fullName().c_str();
    caption += ": " + (full.empty() ? std::string(account->userId().c_str()) : full);
  }
  setWindowTitle(QString::fromStdString(caption));
}

void T_TimesheetViewForm::prevSBtnClick() {
  // Seven days either way keep the weekday and the time, so one click moves by exactly one week
  // whatever day was shown.
  fShownDate = fShownDate - GTimeDuration::days(7);
  showWeek();
}

void T_TimesheetViewForm::nextSBtnClick() {
  fShownDate = fShownDate + GTimeDuration::days(7);
  showWeek();
}

void T_TimesheetViewForm::CurrentMIClick() {
  fShownDate = GDateTime::now();
  CurrentMI->setChecked(true);
  showWeek();
}

void T_TimesheetViewForm::LostweekMIClick() {
  fShownDate = GDateTime::now() - GTimeDuration::days(7);
  LostweekMI->setChecked(true);
  showWeek();
}

void T_TimesheetViewForm::NextweekMIClick() {
  fShownDate = GDateTime::now() + GTimeDuration::days(7);
  NextweekMI->setChecked(true);
  showWeek();
}

// ---- rows ----

void T_TimesheetViewForm::fillGrid() {
  // Reads fWeekStart and fShownAccount, so runShowWeek sets both before it calls this. The dialogs
  // call it again later to show their changes for the same week.
  Account* account = shownAccount();
  if (!account) {
    showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::Timesheet, false, false));
    return;
  }
  // The ids and the rows are cleared together, since the ids are used to find rows in the grid.
  fShownElements.clear();
  fGrid->fRoot->clearChildren();
  std::vector<AccountTodoList::Todo*> found;
  if (AccountTodoList* list = account->todoList()) list->getTodosInPeriod(fWeekStart.dayNumber(), found);
  std::vector<TodoElem*> elements;
  for (AccountTodoList::Todo* t : found)
    if (auto* e = dynamic_cast<TodoElem*>(t)) elements.push_back(e);
  for (TodoElem* e : elements) fShownElements.push_back(e->getId());
  // Rows are sorted by the sort form of the cell, not by its visible text, so durations and dates
  // are ordered by size and not by their letters.
  addSortedRows(elements, [this](TodoElem* e) { return elementCellText(e, fSortColumn, true); });
  showEmptyHint(TodoViews::emptyViewHint(TodoViews::HintedView::Timesheet, true, !elements.empty()));
}

// Compares ids with the logged-in account. Editing depends on this: another user's list can be
// viewed but not typed into.
bool T_TimesheetViewForm::ownList() const {
  Account* me = currentAccount();
  return me && me->getId() == fShownAccount;
}

// Besides being on the user's own list, the task must be active or inactive; in any other state
// its row is read-only. An element without a task is not editable either.
bool T_TimesheetViewForm::elementEditable(TodoElem* element) const {
  TaskTreeNode* task = elementTask(element);
  return ownList() && task && (task->isActive() || task->isInactive());
}

// The default kind is the one a day cell writes to. Null when the database, the list or the
// default is missing, and then commitDayValue drops the edit.
TimesheetValueDescr* T_TimesheetViewForm::mainValueKind() const {
  DatabaseRoot* root = services().databaseRoot ? services().databaseRoot() : nullptr;
  CommonRoot* common = root ? DatabaseRoot::commonOf(root->storage()) : nullptr;
  TimesheetValueDescrList* kinds = common ? common->timesheetValueDescrs() : nullptr;
  return kinds ? kinds->defaultDescr() : nullptr;
}

// This total is what a day cell shows, while an edit of the cell writes the main kind alone. When
// several kinds have values that day, the number shown can differ from the one typed.
GTimeDuration T_TimesheetViewForm::dayTotal(TodoElem* element, std::int32_t day) {
  AppLogic::TimesheetAccessManager* manager = managerOf(element);
  return manager ? manager->dayIncludedTimeTotal(element, GDateTime::fromParts(day, 0)) : GTimeDuration();
}

// Uses the task without a test, as does weekTotalText. elementCellText has already returned for an
// element without one, so a new caller must check that first.
std::string T_TimesheetViewForm::dayTotalText(TodoElem* element, int column) {
  return hoursText(dayTotal(element, columnDay(column)), durationUnitsOf(elementTask(element)->getProject()));
}

std::string T_TimesheetViewForm::weekTotalText(TodoElem* element) {
  GTimeDuration total;
  // Days 0 to 6 from the week's start: five days of 8 hours and two empty ones give 40 hours.
  for (int d = 0; d < 7; ++d) total = total + dayTotal(element, fWeekStart.dayNumber() + d);
  return hoursText(total, durationUnitsOf(elementTask(element)->getProject()));
}

void T_TimesheetViewForm::fillRow(CombiGridItem* item) {
  // decorateCell builds on the looks it finds, so those of the last fill must go first. The loop
  // after it adds the missing cells, because the code below addresses cells by index without a
  // test.
  resetRowLooks(item);
  while (item->fCells.size() < std::size_t(kTimesheetCellCount)) item->addField("");
  auto setKind = [&](int column, CellEditKind kind) {
    CombiGridItem::fieldparam& cell = item->fCells[std::size_t(column)];
    switch (kind) {
      case ceText: cell.setKind(CombiGridItem::kText); break;
      case ceList: cell.setKind(CombiGridItem::kList); break;
      case ceDate: cell.setKind(CombiGridItem::kDate); break;
      // Kind 0 gives the cell no editor.
      default: cell.setKind(0); break;
    }
  };
  const bool own = ownList();
  if (TaskDocument* document = rowDocument(item)) {
    for (int c = 0; c < kTimesheetColumnCount; ++c) {
      item->fCells[std::size_t(c)].text = documentCellText(document, c);
      setKind(c, timesheetDocumentCellEditKind(c, own));
    }
    item->fCells[0].setImageIndex(documentImageIndex(document));
    return;
  }
  TodoElem* element = rowElement(item);
  // A row whose element or task is gone keeps its texts; only its looks have been reset.
  if (!element || !elementTask(element)) return;
  TimesheetRowFacts facts;
  facts.ownList = own;
  facts.editable = elementEditable(element);
  // Any assign type other than 0 makes the row a notification, which also sets its background in
  // decorateCell and keeps the Edc value below from being set.
  facts.notification = element->getAssignType() != 0;
  if (TimesheetValueDescr* kind = mainValueKind()) facts.mainKindType = int(kind->type());
  AppLogic::TimesheetAccessManager* manager = managerOf(element);
  for (int c = 0; c < kTimesheetColumnCount; ++c) {
    CombiGridItem::fieldparam& cell = item->fCells[std::size_t(c)];
    cell.text = elementCellText(element, c, false);
    // Rows are filled again and again, so an earlier corner mark or date must not stay behind.
    cell.value = 0;
    decorateCell(item, element, c);
    const bool day = c >= tsFirstDay && c <= tsLastDay;
    // The approval is asked for on day columns only; for others the test stops before columnDay is
    // called with a column that has no day.
    setKind(c, timesheetElementCellEditKind(c, facts, day && element->isTimesheetDayApproved(columnDay(c))));
    if (day && manager && !timesheetCellBlank(c, element->getAssignType())) {
      // Counting stops at two, since only one or several matters: a day with five records ends the
      // loop at 2 and gets the mark.
      int records = 0;
      for (AppLogic::TimesheetAccessManager::MultiValueIter it(manager, element, GDateTime::fromParts(columnDay(c), 0));
           it.isValid() && records < 2; it.next())
        ++records;
      // Values of more than one kind: the grid's corner mark.
      if (records > 1) cell.value = -1;
    }
  }
  // Must follow the loop, which sets each cell's value to 0. The date is given as a number, the
  // form in which commitCellEdit gets it back.
  if (facts.editable && !facts.notification) item->fCells[tsEdc].value = float(element->edc().toTDateTime());
  item->fCells[0].setImageIndex(elementImageIndex(element, !item->fExpanded));
}

// One source for what a cell shows and for what it sorts by. With forSort, an effort becomes a key
// from its milliseconds: 90 minutes sorts as 5400000 whatever unit the text uses. A missing task
// or a column left blank for this assign type gives an empty text.
std::string T_TimesheetViewForm::elementCellText(TodoElem* element, int column, bool forSort) {
  TaskTreeNode* task = elementTask(element);
  if (!task || timesheetCellBlank(column, element->getAssignType())) return {};
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  auto effort = [&](const DurationValue& v) {
    return forSort ? numberSortKey(double(v.getDuration().toMilliseconds()))
                   : std::string(formatDurationString(v, units).c_str());
  };
  switch (column) {
    case tsProject: {
      Project* p = task->getProject();
      return p ? p->name().c_str() : "";
    }
    case tsPbs: return task->getFullPbsCode();
    case tsDescription: return task->name().c_str();
    case tsStatus:
      // While a status change waits for approval, the cell shows the requested state instead of
      // the task's present one. decorateCell colours it by the same condition.
      if (element->isApprovalRequested()) {
        TaskStateModel* model = task->getStateModel();
        const TaskStateDescr* s = model ? model->at(element->requestedState()) : nullptr;
        return s ? s->name().c_str() : "";
      }
      return task->getStateName();
    case tsPlanned: return effort(element->plannedEffort());
    case tsToDate: return effort(element->getToDateEffort());
    case tsEtc: return effort(element->etc());
    case tsEdc: return forSort ? numberSortKey(element->edc().toTDateTime()) : timesheetShortDate(element->edc());
    case tsWeekTotal: {
      if (!forSort) return weekTotalText(element);
      GTimeDuration total;
      for (int d = 0; d < 7; ++d) total = total + dayTotal(element, fWeekStart.dayNumber() + d);
      return numberSortKey(double(total.toMilliseconds()));
    }
    default:
      if (column >= tsFirstDay && column <= tsLastDay)
        return forSort ? numberSortKey(double(dayTotal(element, columnDay(column)).toMilliseconds()))
                       : dayTotalText(element, column);
      return {};
  }
}

// Documents fill only three columns. One without a task has an empty project.
std::string T_TimesheetViewForm::documentCellText(TaskDocument* document, int column) {
  TaskTreeNode* task = document->task();
  switch (column) {
    case tsProject: {
      Project* p = task ? task->getProject() : nullptr;
      return p ? p->name().c_str() : "";
    }
    case tsDescription: return document->name().c_str();
    case tsStatus: return documentStateName(document);
    default: return {};
  }
}

// Starts from the cell's own attribute, or from the row's looks if it has none, and lets each rule
// below change a part. Later rules win, so their order matters.
void T_TimesheetViewForm::decorateCell(CombiGridItem* item, TodoElem* element, int column) {
  ClientDatabaseRoot* root = timesheetProfileRoot(services());
  ProfileOptions* profile = root ? root->profileOptions() : nullptr;
  TodoListOptions* todo = profile ? profile->todoListOptions() : nullptr;
  TaskTreeNode* task = elementTask(element);
  if (!task) return;
  // Set on the row before its looks are copied below. fillRow goes through column 0 first, so the
  // later columns take this background too.
  if (column == 0 && todo && element->getAssignType() != 0) item->fBackColor = todo->notificationColour();
  CombiGridItem::fieldattribute a;
  if (!item->getFieldAttribute(column, a)) {
    a.fontName = item->fFontName;
    a.fontHeight = item->fFontHeight;
    a.fontStyle = item->fFontStyle;
    a.fontColor = item->fFontColor;
    a.backColor = item->fBackColor;
  }
  a.id = column;
  const bool dayColumn = column >= tsFirstDay && column <= tsLastDay;
  const std::int32_t day = dayColumn ? columnDay(column) : 0;
  bool waiting = false;
  if (column == tsStatus) waiting = element->isApprovalRequested();
  else if (column == tsEtc) waiting = element->isETCChanged();
  else if (dayColumn) waiting = element->isTimesheetDayPending(day);
  bool changed = waiting;
  if (waiting && todo) a.fontColor = todo->approvalColour();
  // A day column gets its own attribute in any case. Whether the day is a working day depends on
  // the task's project, so two rows can differ in the same column.
  if (dayColumn) {
    if (!isWorkingDay(day, task->getProject())) a.backColor = Ui::Colors::cl3DLight;
    if (day == GDateTime::now().dayNumber()) a.fontStyle |= 1;
    changed = true;
  }
  // Comes last and replaces font name, colour and style: a waiting value on a changed element
  // shows the changed-item colour and not the approval colour. The background and the font height
  // stay.
  if (ownList() && element->isChanged()) {
    if (DisplayOptions* display = root ? root->displayOptions() : nullptr) {
      const DisplayFont& f = display->changedItemFont();
      a.fontName = f.name;
      a.fontColor = f.colour;
      a.fontStyle = f.style;
      changed = true;
    }
  }
  // A cell that no rule touched gets no attribute and keeps the looks of its row.
  if (changed) item->setAttribute(a);
}

// ---- closing ----

void T_TimesheetViewForm::formClose(Ui::CloseAction& action) {
  // Released before the base closes the view; the destructor's second call covers views that never
  // came through here.
  fAccessManagers.releaseAll();
  TTodoAndTimesheetBaseForm::formClose(action);
}

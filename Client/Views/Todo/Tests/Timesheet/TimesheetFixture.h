// The to-do list fixture with the timesheet's value kinds, Ben (B) as a
// timesheet user whose to-dos are in progress, the timesheet access
// managers of the profile, and the view's dialogs as test instances.
#pragma once

#include <QTimer>
#include <memory>

#include "ApprovalsForm.h"
#include "DbTimesheetDescr.h"
#include "PickDateTimeForm.h"
#include "TimesheetAccessManager.h"
#include "TimesheetElemPropForm.h"
#include "TimesheetExportForm.h"
#include "TimesheetViewForm.h"
#include "TodoList/TodoListFixture.h"
#include "Ui/ButtonControls.h"

namespace TimesheetTest {

using TodoViewTest::GDateTime;
using GTimeDuration = Vexil::DateTime::GTimeDuration;
using Manager = AppLogic::TimesheetAccessManager;

// Prepares one week of timesheet data and hands out views whose dialogs can be driven without a
// user. SetUp runs the to-do fixture first, then sets task states, value kinds and account flags,
// and builds the dialogs last. Tests store values with book, log in, open a view, and read back
// through valueOf or the grid helpers. Views and dialogs are joined by plain pointers, with the
// fixture as owner, so a view has to be gone before TearDown.
class TimesheetFixture : public TodoListTest::TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
    // The value kinds have to exist before kinds(), addKind or a booking under kStandard can be
    // used.
    inBlock([&] {
      common()->createTimesheetValueDescrs();
      b->setTodoListUser(Account::rsNo);
      b->setTimesheetUser(Account::rsYes);
      a->setTodoListUser(Account::rsNo);
      a->setTimesheetUser(Account::rsYes);
    });
    TimesheetAccess::install(nullptr);
    script.answers[TaskTreeNodeExtra::evStart] = [](std::intptr_t, std::intptr_t) { return 1; };
    timesheetDialog = std::make_unique<TTimesheetElemPropForm>();
    // Looked up at each call, so the dialog follows the account that host holds then, not the one
    // from SetUp.
    timesheetDialog->currentAccount = [this] { return find<Account>(host.account); };
    // The answer is the same for every task and is read from the fixture's flag when asked.
    timesheetDialog->writeAccess = [this](TaskTreeNode*) { return writeAccess; };
    // Dialog texts land in shown, while the view tests read the view's own texts from messages.
    timesheetDialog->showMessage = [this](const std::string& text) { shown.push_back(text); };
    exportDialog = std::make_unique<TTimesheetExportForm>();
    exportDialog->showMessage = [this](const std::string& text) { shown.push_back(text); };
    picker = std::make_unique<TPickDateTimeForm>();
  }
  void TearDown() override {
    // Runs against the order of SetUp: dialogs, then the managers, then the base fixture that both
    // were built on.
    timesheetDialog.reset();
    exportDialog.reset();
    picker.reset();
    Manager::closeAll();
    TodoListFixture::TearDown();
  }

  TimesheetValueDescrList* kinds() { return common()->timesheetValueDescrs(); }
  // The code comes from createDescr and is what book and valueOf expect as kind. Items are
  // separated by commas, as in "Office,Home".
  std::uint16_t addKind(const char* name, std::uint32_t type, const char* items = "") {
    std::uint16_t code = 0;
    inBlock([&] {
      TimesheetValueDescr* k = kinds()->createDescr();
      k->setName(name);
      k->setType(type);
      k->setItems(items);
      code = k->code();
    });
    return code;
  }
  // Writes through b's manager whoever is logged in, so it works before logIn too. Every get needs
  // its release, because some tests compare reference counts.
  void book(TodoElem* e, const GDateTime& day, std::uint16_t kind, const Vexil::Containers::PolyVar& value) {
    Manager* m = Manager::get(b);
    inBlock([&] { m->setValue(e, day, kind, value); });
    Manager::release(m);
  }
  Vexil::Containers::PolyVar valueOf(TodoElem* e, const GDateTime& day, std::uint16_t kind) {
    Manager* m = Manager::get(b);
    // Held in a local so that the manager can be released before returning.
    Vexil::Containers::PolyVar v = m->getValue(e, day, kind);
    Manager::release(m);
    return v;
  }
  GTimeDuration hoursOn(TodoElem* e, const GDateTime& day) { return valueOf(e, day, kStandard).toGTimeDuration(); }

  std::unique_ptr<T_TimesheetViewForm> openTimesheet() {
    auto view = std::make_unique<T_TimesheetViewForm>(services());
    // Wired before the first paint; a test that needs other services repeats these three steps
    // itself.
    wire(*view);
    view->firstPaint();
    return view;
  }
  // The approvals view of the logged-in account after its first paint.
  std::unique_ptr<TApprovalsForm> openApprovals() {
    auto view = std::make_unique<TApprovalsForm>(services());
    view->timesheetDialog = timesheetDialog.get();
    view->elementDialog = elementDialog.get();
    view->documentDialog = documentDialog.get();
    view->weekPicker = picker.get();
    view->firstPaint();
    return view;
  }
  void wire(T_TimesheetViewForm& view) {
    view.timesheetDialog = timesheetDialog.get();
    view.elementDialog = elementDialog.get();
    view.documentDialog = documentDialog.get();
    view.exportDialog = exportDialog.get();
    view.weekPicker = picker.get();
  }
  // Compares the tag as well as the id, so a row of another kind with the same number is passed
  // over. Row 0 is not searched, and null means no such row.
  static CombiGridItem* rowOf(const TTodoAndTimesheetBaseForm& view, std::uint32_t elementId) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r))
        if (item->fTag == TodoViews::rkElement && item->fId == elementId) return item;
    return nullptr;
  }
  // Matches on the id alone, unlike rowOf, and gives -1 when nothing matches.
  static int gridRowOf(const TTodoAndTimesheetBaseForm& view, std::uint32_t elementId) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r); item && item->fId == elementId) return r;
    return -1;
  }
  // The grid's current cell on that element and column id.
  static void focus(TTodoAndTimesheetBaseForm& view, std::uint32_t elementId, int columnId) {
    // focusCell takes a position among the shown columns, so the column id is translated first; an
    // id that is not shown stays -1.
    int col = -1;
    for (std::size_t i = 0; i < view.grid()->fShownCols.size(); ++i)
      if (view.grid()->fShownCols[i].field == columnId) col = int(i);
    view.grid()->focusCell(col, gridRowOf(view, elementId));
  }
  static int boxIndexOf(const TTodoAndTimesheetBaseForm& view, const Account* account) {
    for (int i = 0; i < view.UserCb->count(); ++i)
      if (view.UserCb->itemData(i).toUInt() == account->getId()) return i;
    return -1;
  }
  // Has to be called before the modal call: the zero timer fires once that call runs its event
  // loop. The body must close the form, or the modal call never returns.
  static void whenShown(QObject* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }

  static constexpr std::uint16_t kStandard = TimesheetValueDescrList::kStandardHoursId;
  // Monday 10 March 2025 (the fixed clock is Wednesday 12 March, 10:00).
  const GDateTime monday{2025, 3, 10};
  std::unique_ptr<TTimesheetElemPropForm> timesheetDialog;
  std::unique_ptr<TTimesheetExportForm> exportDialog;
  std::unique_ptr<TPickDateTimeForm> picker;
};

}  // namespace TimesheetTest

/*
 * Creates the timesheet and approvals views and puts them into the main window's frame: on a
 * user's command, from a saved desktop entry, or as the start view after login. A command first
 * passes an AppLogic rule that looks at the views already open; a restore skips that rule and
 * instead yields null when the account is refused. Both paths end in place(), and the globals
 * _TimesheetViewForm and ApprovalsForm are pointed at the view opened last.
 */
#include "TimesheetViewOpen.h"

#include "AppHost.h"
#include "ApprovalsForm.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "MainWindowCommands.h"
#include "MainWindowRules.h"
#include "MainWindowRulesChild.h"
#include "SynchroLogic.h"
#include "TimesheetValueDeskrForm.h"
#include "TimesheetViewForm.h"
#include "TodoListViewOpen.h"
#include "TodoViewDesktop.h"
#include "Ui/MdiFrame.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

template <class View>
bool anyOpen(Ui::MdiFrame& frame) {
  for (int i = 0; i < frame.mdiChildCount(); ++i)
    if (dynamic_cast<View*>(frame.mdiChild(i))) return true;
  return false;
}

template <class View>
View* place(Ui::MdiFrame& frame, View* view) {
  frame.addChild(view);
  view->showForm();
  return view;
}

}  // namespace

T_TimesheetViewForm* showTimesheetView(Ui::MdiFrame& frame) {
  VTRACE(1, "TimesheetActionExecute()");
  Account* me = AppLogic::AppHost::current().currentAccount();
  if (!me) return nullptr;
  if (!AppLogic::opensNewTimesheetView(AppLogic::accountRightsOf(*me), anyOpen<T_TimesheetViewForm>(frame)))
    return nullptr;
  Ui::WaitCursor hourglass;
  _TimesheetViewForm = place(frame, new T_TimesheetViewForm());
  return _TimesheetViewForm.data();
}

TApprovalsForm* showApprovalsView(Ui::MdiFrame& frame) {
  VTRACE(1, "ViewApprovalsActionExecute()");
  // Asked before the refresh below, so a request while an approvals view is open returns without
  // going to the server.
  if (!AppLogic::opensApprovalsView(anyOpen<TApprovalsForm>(frame))) return nullptr;
  Ui::WaitCursor hourglass;
  // A view approves what it shows: it opens on the server's hours, not on
  // those of this client's last refresh, and the open views follow as after
  // Refresh. A failed refresh is told and the view opens on what the client
  // has.
  TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard();
  // Gathered before the new view exists, so the refresh covers just the views that were open
  // already.
  std::vector<AppLogic::MainWindowChild*> children;
  for (int i = 0; i < frame.mdiChildCount(); ++i)
    children.push_back(dynamic_cast<AppLogic::MainWindowChild*>(frame.mdiChild(i)));
  ClientProgram::guarded([&] { AppLogic::refreshAll(services.refreshFromServer, children); });
  // A restore told by that refresh closes the views over the data that goes:
  // none opens on it.
  if (AppLogic::SynchroLogic::instance().restoreDropPending()) return nullptr;
  // The services are moved away only here, because the refresh above still calls their
  // refreshFromServer.
  ApprovalsForm = place(frame, new TApprovalsForm(std::move(services)));
  return ApprovalsForm.data();
}

Ui::MdiChild* openTimesheetViewForDesktop(Ui::MdiFrame& frame, TimesheetFormDisplayOptions2* entry) {
  // The constructor runs inside restoredTodoView, which can thus turn a refused account into null
  // before anything reaches the frame.
  T_TimesheetViewForm* view = restoredTodoView([entry] { return new T_TimesheetViewForm(entry); });
  if (!view) return nullptr;
  _TimesheetViewForm = view;
  return place(frame, view);
}

Ui::MdiChild* openApprovalsViewForDesktop(Ui::MdiFrame& frame, ApprovalsFormDisplayOptions* entry) {
  TApprovalsForm* view = restoredTodoView([entry] { return new TApprovalsForm(entry); });
  if (!view) return nullptr;
  ApprovalsForm = view;
  return place(frame, view);
}

void showTimesheetValueKinds() {
  TTimesheetValueDeskrForm* form = TimesheetValueDeskrForm.data();
  if (!form) return;
  // Set before showModal, which returns only once the dialog is closed. The root is looked up anew
  // at each call, and the result is null without a database or common root.
  form->valueKinds = [] {
    DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
    CommonRoot* common = root ? DatabaseRoot::commonOf(root->storage()) : nullptr;
    return common ? common->timesheetValueDescrs() : nullptr;
  };
  form->showModal();
}

void openStartView(Ui::MdiFrame& frame) {
  Account* me = AppLogic::AppHost::current().currentAccount();
  if (!me) return;
  switch (AppLogic::startViewFor(AppLogic::accountRightsOf(*me))) {
    case AppLogic::StartView::Todo:
      showTodoListView(frame, nullptr);
      break;
    case AppLogic::StartView::Timesheet:
      showTimesheetView(frame);
      break;
    default: break;
  }
}

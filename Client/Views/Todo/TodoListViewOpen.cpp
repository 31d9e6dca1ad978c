#include "TodoListViewOpen.h"

#include <QPointer>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "MainWindowRules.h"
#include "DbRoot.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "TodoListViewForm.h"
#include "TodoViewDesktop.h"
#include "Ui/MdiFrame.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

QPointer<T_TodoViewForm>& current() {
  static QPointer<T_TodoViewForm> view;
  return view;
}

T_TodoViewForm* place(Ui::MdiFrame& frame, T_TodoViewForm* view) {
  frame.addChild(view);
  view->showForm();
  return view;
}

// The custom view chosen in the main window's menu; null for none.
TodoCustomView* chosenCustomView() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
  ProfileOptions* profile = root ? root->profileOptions() : nullptr;
  TodoListOptions* options = profile ? profile->todoListOptions() : nullptr;
  CommonRoot* common = root ? root->common() : nullptr;
  TodoCustomViewList* views = common ? common->todoCustomViews() : nullptr;
  // The profile keeps the marked menu entry: 0 for "<None>", else index + 1.
  const std::int32_t index = options ? options->todoViewIndex() - 1 : -1;
  return views && index >= 0 && std::uint32_t(index) < views->size() ? views->at(std::uint32_t(index)) : nullptr;
}

}  // namespace

T_TodoViewForm* currentTodoView() { return current().data(); }

T_TodoViewForm* showTodoListView(Ui::MdiFrame& frame, TodoCustomView* customView) {
  VTRACE(1, "ViewTodoActionExecute()");
  Account* me = AppLogic::AppHost::current().currentAccount();
  bool anyOpen = false;
  for (int i = 0; i < frame.mdiChildCount() && !anyOpen; ++i)
    anyOpen = dynamic_cast<T_TodoViewForm*>(frame.mdiChild(i)) != nullptr;
  // An account without project rights keeps its one view; others get a new
  // one on every use.
  if (!me || !AppLogic::opensNewTodoView(AppLogic::accountRightsOf(*me), anyOpen)) return nullptr;
  Ui::WaitCursor hourglass;
  current() = place(frame, new T_TodoViewForm(customView ? customView : chosenCustomView()));
  return current().data();
}

T_TodoViewForm* showTodoListOf(Ui::MdiFrame& frame, Account* account) {
  showTodoListView(frame, nullptr);
  T_TodoViewForm* view = current().data();
  if (!view || !account) return view;
  // Up to date first: its first paint fills and selects the user box.
  view->firstPaint();
  for (int i = 1; i < view->UserCb->count(); ++i)
    if (view->userBoxAccount(i) == account) {
      view->UserCb->setItemIndex(i);
      break;
    }
  return view;
}

Ui::MdiChild* openTodoViewForDesktop(Ui::MdiFrame& frame, TodoFormDisplayOptions2* entry) {
  T_TodoViewForm* view = restoredTodoView([entry] { return new T_TodoViewForm(entry); });
  if (!view) return nullptr;
  if (!current()) current() = view;
  return place(frame, view);
}

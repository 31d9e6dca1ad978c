#include "TodoListViewOpen.h"

#include <QPointer>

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

}  // namespace

T_TodoViewForm* currentTodoView() { return current().data(); }

T_TodoViewForm* showTodoListView(Ui::MdiFrame& frame, TodoCustomView* customView) {
  VTRACE(1, "ViewTodoActionExecute()");
  Ui::WaitCursor hourglass;
  if (T_TodoViewForm* view = current().data()) {
    view->showForm();
    view->activate();
    return view;
  }
  current() = place(frame, new T_TodoViewForm(customView));
  return current().data();
}

Ui::MdiChild* openTodoViewForDesktop(Ui::MdiFrame& frame, TodoFormDisplayOptions2* entry) {
  T_TodoViewForm* view = restoredTodoView([entry] { return new T_TodoViewForm(entry); });
  if (!view) return nullptr;
  if (!current()) current() = view;
  return place(frame, view);
}

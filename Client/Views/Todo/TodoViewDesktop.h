// The to-do, timesheet and approvals views on the main window's desktop:
// their desktop hooks, and a restored view that is kept only when its stored
// account was accepted.
#pragma once

#include <memory>

#include "MainLogic.h"
#include "TodoAndTimesheetBaseForm.h"

namespace Ui {
class MdiChild;
}

// Hooks for a to-do, timesheet or approvals view; null for any other window.
std::unique_ptr<AppLogic::DesktopView> desktopHooksOfTodoView(Ui::MdiChild* window);

// The view built by make() from stored options, or null (the view deleted
// unshown) when the restore refused its account.
template <class Make>
auto restoredTodoView(Make&& make) -> decltype(make()) {
  auto view = make();
  if (view && view->restoreFailed()) {
    delete view;
    return nullptr;
  }
  return view;
}

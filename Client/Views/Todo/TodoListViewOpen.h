// Opening the to-do list view from the main window: its "Todo list" action
// and the desktop restore of a saved view.
#pragma once

class Account;
class TodoCustomView;
class TodoFormDisplayOptions2;
class T_TodoViewForm;
namespace Ui {
class MdiChild;
class MdiFrame;
}  // namespace Ui

// A new to-do view with the given custom view, else the one chosen in the
// main window's menu, else the default columns; null (nothing opened) for an
// account without project rights that has one open already.
T_TodoViewForm* showTodoListView(Ui::MdiFrame& frame, TodoCustomView* view);
// The to-do view's action, then the account selected in the current view's
// user box (looked for from its second entry on); the current view.
T_TodoViewForm* showTodoListOf(Ui::MdiFrame& frame, Account* account);
// A view re-created from a saved entry; null (nothing shown) when its
// account was refused.
Ui::MdiChild* openTodoViewForDesktop(Ui::MdiFrame& frame, TodoFormDisplayOptions2* entry);
// The main window's current to-do view; null when none is open.
T_TodoViewForm* currentTodoView();

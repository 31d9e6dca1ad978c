// The one line an empty to-do list or timesheet shows to say why it is
// empty: no account to show (a manager who is no user of that view), or
// nothing of the period is listed (a timesheet never lists tasks still in
// planning).
#pragma once

#include <string>

namespace TodoViews {

enum class HintedView { TodoList, Timesheet };

// Empty when the view shows rows.
std::string emptyViewHint(HintedView view, bool accountShown, bool rowsShown);

}  // namespace TodoViews

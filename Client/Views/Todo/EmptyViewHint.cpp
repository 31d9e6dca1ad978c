/*
 * Picks the hint for an empty view, testing for a missing account first, so that reason wins even
 * when rowsShown is true; with an account, shown rows give an empty string.
 */
#include "EmptyViewHint.h"

namespace TodoViews {

std::string emptyViewHint(HintedView view, bool accountShown, bool rowsShown) {
  const bool todo = view == HintedView::TodoList;
  if (!accountShown)
    return todo ? "You are not a to-do list user, so no to-dos are listed: an administrator can change this in "
                  "User Accounts."
                : "You are not a timesheet user, so no timesheet is shown: an administrator can change this in "
                  "User Accounts.";
  if (rowsShown) return {};
  return todo ? "No to-dos to list for the chosen period."
              : "No to-dos in this week. Tasks in a Planning state are not listed.";
}

}  // namespace TodoViews

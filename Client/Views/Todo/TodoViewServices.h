// What the to-do, timesheet and approvals views ask of the rest of the
// client: the session, the server link, the profile's mark-read delay, the
// document watcher, the task rights and the message box. standard() gives
// the client's own; tests replace single entries.
#pragma once

#include <functional>
#include <string>

class Account;
class DatabaseRoot;
class TaskDocument;
class TaskTreeNode;

namespace TodoViews {

struct TodoViewServices {
  std::function<Account*()> currentAccount;
  // The root whose accounts the user box lists and whose storage holds them.
  std::function<DatabaseRoot*()> databaseRoot;
  std::function<bool()> offline;
  std::function<bool()> connected;
  // The profile's "Mark Read After", in seconds.
  std::function<int()> markReadSeconds;
  // Open in its application (document process watcher).
  std::function<bool(const TaskDocument*)> documentWatched;
  // The logged-in account holds the write right (2) on the task.
  std::function<bool(TaskTreeNode*)> writeAccess;
  // A plain message box.
  std::function<void(const std::string&)> showMessage;
  // A question with Yes and No; true for Yes.
  std::function<bool(int number, const std::string&)> confirm;
  // An error that ended a timer's work.
  std::function<void(const std::string&)> reportError;

  static TodoViewServices standard();
};

}  // namespace TodoViews

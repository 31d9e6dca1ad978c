// What the to-do, timesheet and approvals views ask of the rest of the
// client: the session, the server link, the profile's mark-read delay, the
// document watcher, the task rights and the message box. standard() gives
// the client's own; tests replace single entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "SharedActionRules.h"

class Account;
class DatabaseRoot;
class TaskDocument;
class TaskTreeNode;
class TodoElem;
class Project;
class QWidget;
namespace Vexil::Sync {
class SyncObject;
}

namespace TodoViews {

struct TodoViewServices {
  std::function<Account*()> currentAccount;
  // The root whose accounts the user box lists and whose storage holds them.
  std::function<DatabaseRoot*()> databaseRoot;
  std::function<bool()> offline;
  std::function<bool()> connected;
  // This client's copies brought up to date from the server, as Refresh
  // does; nothing while working off-line.
  std::function<void()> refreshFromServer;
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

  // ---- for the shared actions ----
  // Shift held down: the check dialogs show whatever the profile says.
  std::function<bool()> shiftDown;
  // The profile's behaviour flags (ProfileOptions::kShowCheckinDialog ...).
  std::function<std::uint8_t()> behaviourFlags;
  // "Check In" (checkIn) or "Check Out" with the choice preset; true for OK,
  // the choice then holds the ticks.
  struct CheckChoice {
    bool checkIn = true;
    std::string objectName;
    bool recursiveVisible = false;
    bool recursive = false;
    bool keepCheckedOut = false;
  };
  std::function<bool(CheckChoice&)> askCheck;
  std::function<void(Vexil::Sync::SyncObject*, bool keepCheckedOut)> checkin;
  std::function<void(Vexil::Sync::SyncObject*)> checkout;
  // The element's attached documents, editable, modal.
  std::function<void(TaskTreeNode*, TodoElem*)> attachedDocuments;
  std::function<void(TaskDocument*)> documentHistory;
  // "Approve " on the element, its controls enabled when editable; none
  // when cancelled.
  std::function<std::optional<EffortApprovalChoice>(TodoElem*, bool editable)> approveEffort;
  // A document in the document window (asks first; read-only unless the
  // user holds it).
  std::function<void(TaskDocument*)> openDocumentWindow;
  // A file document in its own application; onClosed runs when it ends.
  std::function<bool(TaskDocument*, std::function<void()> onClosed)> watchDocument;
  // The project's Gantt chart, modal and read-only.
  std::function<void(QWidget* owner, Project*, bool milestone)> showProject;
  // The desktop shell's "open" of an address (mailto:).
  std::function<bool(const std::string&)> openAddress;

  static TodoViewServices standard();
  // The entries only the program can bind (its dialogs and windows); it
  // fills them at start, standard() copies them.
  static TodoViewServices& programBindings();
};

}  // namespace TodoViews

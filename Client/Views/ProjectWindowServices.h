// What the project window's commands ask of the rest of the client besides
// the window and its dialogs: the server's check-out, check-in and refresh,
// the profile's command options, the keyboard, the account's rights,
// opening documents and the access rights. standard() gives the client's
// own; tests replace single entries.
#pragma once

#include <cstdint>
#include <functional>

#include "DocStateRules.h"
#include "ProjectWindowActionStates.h"

class TaskDocument;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

// The logged-in account's rights as the action rules and the document-state
// rules read them.
struct WindowAccountRights : AccountRights {
  bool createProjects = false;  // Account::canCreateProjects
  DocStateRights docStateRights() const { return {administrator, manageProjects, createProjects}; }
};

struct ProjectWindowServices {
  // Takes the object for the current account; throws
  // SynchroLogic::AlreadyCheckoutError when another account holds it.
  std::function<void(Vexil::Sync::SyncObject*)> checkout;
  std::function<void(Vexil::Sync::SyncObject* object, bool keepCheckedOut, bool force)> checkin;
  // Gives a check-out back, the server's copy kept.
  std::function<void(Vexil::Sync::SyncObject*)> undoCheckout;
  // Fetches the server's copy of the object.
  std::function<void(Vexil::Sync::SyncObject*)> refreshObject;
  // The profile's behaviour flags (ProfileOptions::kShowCheckinDialog ...).
  std::function<std::uint8_t()> behaviourFlags;
  std::function<bool()> shiftDown;
  std::function<WindowAccountRights()> account;
  // A file document through the document process watcher.
  std::function<bool(TaskDocument* document, std::function<void()> onClosed)> openFileDocument;
  // Any other document in a document window of the main window.
  std::function<void(TaskDocument* document)> openDocumentWindow;
  // 0 none, 1 read, 2 write.
  std::function<std::uint32_t(Vexil::Odb::OdbObject* object)> accessOf;
  // A new node's rights, from its parent's.
  std::function<void(TaskTreeNode* node)> addNodeRights;
  std::function<void()> clearProjectRangeAnswer;

  static ProjectWindowServices standard();
  // The document window only the program can open (set at its start);
  // standard() asks it at the time a document is opened.
  static std::function<void(TaskDocument* document)>& programDocumentWindow();

  // Read through the members above; an unset member answers no.
  std::uint8_t flags() const { return behaviourFlags ? behaviourFlags() : 0; }
  bool shift() const { return shiftDown && shiftDown(); }
  WindowAccountRights rights() const { return account ? account() : WindowAccountRights{}; }
};

// The client's own services (ProjectWindowServices::standard()).
inline ProjectWindowServices defaultProjectWindowServices() { return ProjectWindowServices::standard(); }

}  // namespace Views

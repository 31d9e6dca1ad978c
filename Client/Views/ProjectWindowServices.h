// What the project window's commands ask of the rest of the client besides
// the window: the account's rights, the keyboard, the server's check-in,
// opening documents, the access-rights cache. Defaults are the client's own;
// tests replace single entries.
#pragma once

#include <cstdint>
#include <functional>

#include "DocStateRules.h"

class TaskDocument;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

struct ProjectWindowServices {
  std::function<DocStateRights()> rights;
  std::function<bool()> canViewDocuments;
  std::function<bool()> shiftDown;
  // The profile option "Show Check In Dialog.".
  std::function<bool()> showCheckInDialog;
  std::function<void(Vexil::Sync::SyncObject* object, bool keepCheckedOut, bool force)> checkin;
  // A file document through the document process watcher.
  std::function<bool(TaskDocument* document, std::function<void()> onClosed)> openFileDocument;
  // Any other document in a document window of the main window.
  std::function<void(TaskDocument* document)> openDocumentWindow;
  // 0 none, 1 read, 2 write.
  std::function<std::uint32_t(Vexil::Odb::OdbObject* object)> accessOf;
  std::function<void(TaskTreeNode* node)> addNodeRights;
  std::function<void()> clearProjectRangeAnswer;
};

// The client's own services.
ProjectWindowServices defaultProjectWindowServices();

}  // namespace Views

// The task clipboard of the main window's Cut, Copy and Paste: one task
// (with its subtree) or one document, remembered by id and looked up again
// at every paste, so a deleted object simply cannot be pasted. A paste
// always makes a copy; Cut only sets a mark and leaves the object in place.
#pragma once

#include <cstdint>
#include <functional>

class InProjCheckoutable;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}

class TaskClipboard {
public:
  struct Services {
    // The logged-in account's right on a task (1 read, 2 write); AccessRights by default.
    std::function<std::uint32_t(Vexil::Odb::OdbObject*)> accessOf;
    // Works out the rights of a pasted subtree; AccessRights by default.
    std::function<void(TaskTreeNode*)> addNodeRights;
  };

  static TaskClipboard& instance();

  // A task or document; the task-tree root is refused (nothing to paste it as).
  void copy(InProjCheckoutable* object);
  void cut(InProjCheckoutable* object);
  // A copy of the remembered object as the last sub-task or document of
  // `target`, in one client transaction block. Returns silently without a
  // change when there is nothing to paste, the target is no task, a
  // document would go onto the root, or a right is missing.
  void paste(InProjCheckoutable* target);
  // The profile closes: the id means nothing in the next one.
  void reset();

  std::uint32_t objectId() const { return fObjectId; }
  bool isCut() const { return fCut != 0; }
  Services& services() { return fServices; }

private:
  void remember(InProjCheckoutable* object, bool cut);
  std::uint32_t accessOf(Vexil::Odb::OdbObject* object);

  std::uint32_t fObjectId = 0;
  std::uint8_t fCut = 0;
  // The database the id belongs to, only compared, never followed.
  const void* fStorageToken = nullptr;
  Services fServices;
};

// What the project window's editing commands need beyond the window and its
// dialogs: the server's check-out and check-in, the profile's command
// options, the account's rights and the new node's rights. The standard set
// uses the synchronisation controller, the client frame and the access
// rights; tests replace single members.
#pragma once

#include <cstdint>
#include <functional>

#include "ProjectWindowActionStates.h"

class CalendarGraph;
class TaskTreeNode;
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

class ProjectWindowContext;

struct TaskEditServices {
  // Takes the object for the current account; throws
  // SynchroLogic::AlreadyCheckoutError when another account holds it.
  std::function<void(Vexil::Sync::SyncObject*)> checkout;
  std::function<void(Vexil::Sync::SyncObject* object, bool keepCheckedOut, bool force)> checkin;
  // Fetches the server's copy of the object.
  std::function<void(Vexil::Sync::SyncObject*)> refreshObject;
  // The profile's behaviour flags (ProfileOptions::kShowCheckinDialog ...).
  std::function<std::uint8_t()> behaviourFlags;
  std::function<AccountRights()> account;
  // A new node's rights, from its parent's.
  std::function<void(TaskTreeNode*)> addNodeRights;

  static TaskEditServices standard();
};

// A grid update around a command: opened by the constructor (keeping the
// picture, optionally freezing the chart) and closed on every way out with
// the grid's rows rebuilt, the grid focused (unless told not to) and the
// chart refreshed.
class WindowUpdate {
public:
  enum Flags : unsigned { kFreezeChart = 1, kNoFocus = 2 };
  explicit WindowUpdate(ProjectWindowContext& window, unsigned flags = 0);
  ~WindowUpdate();
  WindowUpdate(const WindowUpdate&) = delete;
  WindowUpdate& operator=(const WindowUpdate&) = delete;

  // Closes the update now, selecting `selectId` (0: the row current before).
  void close(std::uint32_t selectId = 0);

private:
  ProjectWindowContext& fWindow;
  unsigned fFlags;
  bool fOpen = true;
};

// The chart's refresh, when the window shows one.
void refreshChart(ProjectWindowContext& window);

}  // namespace Views

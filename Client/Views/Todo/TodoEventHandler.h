// The model-event listener of a to-do, timesheet or approvals view: it
// rebuilds the view when a storage or synchronisation event touches what the
// view shows, never while the view is suspended or its grid is being rebuilt.
#pragma once

#include <cstdint>

#include "_OdbEvents.h"
#include "_SyncClntTrnsMngr.h"

class Account;
namespace Vexil::Odb {
class OdbStorage;
}

namespace TodoViews {

// What the handler asks of its view.
class RefreshTarget {
public:
  virtual ~RefreshTarget() = default;
  // An update level of the view's grid is open: its opener refills it.
  virtual bool gridInUpdate() const = 0;
  // The Refresh action (grid update level, fillGrid, update level closed).
  virtual void refreshAction() = 0;
  // Some shown element belongs to the task.
  virtual bool showsTask(std::uint32_t taskId) const = 0;
  virtual bool showsElement(std::uint32_t elementId) const = 0;
};

// Storage event codes the views react to.
enum ViewEvent : int {
  veAdded = 4096,
  veRemoving = 4097,
  veModified = 4098,
  veElementDeleted = 4099,
  vePlanUpdate = 4209,
};
// Synchronisation event raised after a client transaction was rolled back.
constexpr std::uint8_t kSyncRolledBack = 1;

class TodoAndTimesheetEventHandler : public Vexil::Odb::OdbEventHandler,
                                     public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  // Listens to the storage of the account and to the client transactions.
  TodoAndTimesheetEventHandler(RefreshTarget& view, Account* shownAccount);
  ~TodoAndTimesheetEventHandler() override;

  int onOdbEvent(std::uint32_t parentId, int code, std::intptr_t objectId, std::intptr_t extra) override;
  void onSyncEvent(std::uint8_t code) override;

  bool suspended() const { return fSuspended; }
  void suspend() { fSuspended = true; }
  // Back to listening; one refresh when something it would have refreshed
  // for came while it was suspended.
  void resume();
  // The view's Refresh, unless suspended or the grid is being rebuilt.
  void refreshView();
  void refreshIfTaskShown(std::uint32_t taskId);

  std::uint32_t shownAccountId() const { return fShownAccountId; }
  Vexil::Odb::OdbStorage* storage() const { return fStorage; }

private:
  // Refreshes now, or remembers it for resume while suspended.
  void want(bool refresh);

  RefreshTarget& fView;
  std::uint32_t fShownAccountId = 0;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  bool fSuspended = false;
  bool fMissed = false;
};

}  // namespace TodoViews

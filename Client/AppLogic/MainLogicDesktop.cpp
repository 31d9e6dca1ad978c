// Saving the open views into the profile and re-creating them after log-in.
#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "ProfileOptions.h"
#include "SynchroLogic.h"
#include "TaskTreeCheck.h"
#include "_OdbIdMap.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

// Not owned here; null until install is called, and the functions below then do nothing.
DesktopViews* gViews = nullptr;
bool gDesktopRestoring = false;

// Changes the one bit and writes the other view flags back as they were. It opens no transaction
// itself: each caller wraps it in runTransactBlock.
void setRestoreMark(ProfileOptions& options, bool on) {
  const std::uint8_t flags = options.viewFlags();
  options.setViewFlags(on ? flags | ProfileOptions::kDesktopRestoring : flags & ~ProfileOptions::kDesktopRestoring);
}

// The saved list emptied and the mark cleared, committed together.
void forgetDesktop(ProfileDesktop& desktop, ProfileOptions& options) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    desktop.savedForms().clear();
    setRestoreMark(options, false);
  });
}

// The live object of that id, without the storage's error event; null for
// a freed, deleted or unknown id.
Vexil::Odb::OdbObject* liveObject(Vexil::Odb::OdbStorage* storage, std::uint32_t id) {
  // The id is checked before findObject is called, and id 0 counts as no object.
  if (!storage || id == 0 || storage->checkId(id) != Vexil::Odb::isAllocatedId) return nullptr;
  return storage->findObject(id);
}

void passedOver(const char* kind) { VTRACE(1, "restoreDesktop(): the %s view cannot be built here: passed over.", kind); }

// Refreshed from the server first when the profile asks for it and the
// client is on-line, as opening a project does; a failed refresh goes on
// only when the user says Yes to message 24.
bool refreshedOrAccepted(const ProfileOptions& options, Project* project) {
  // With the option off the project opens from the profile's copy, and neither the server nor the
  // user is asked.
  if (!(options.behaviourFlags() & ProfileOptions::kRefreshProjectOnOpen)) return true;
  SynchroLogic& synchro = SynchroLogic::instance();
  // The off-line test stands first, so no refresh is tried without a connection and no question is
  // put for it.
  if (synchro.isOffline() || synchro.refreshProjectFromServer(project)) return true;
  return AppHost::current().message(24, appMessage(24), BoxKind::Information, btYes | btNo) == Answer::Yes;
}

void restoreProject(DesktopViews& views, const ProfileOptions& options, Vexil::Odb::OdbStorage* storage,
                    ProjectFormDisplayOptions* entry) {
  // A negative restore mode drops the entry before its project is looked up or refreshed.
  if (entry->restoreMode() < 0) return;
  // The cast of a null gives null, so a missing project and an id that now names another kind of
  // object leave by the same branch.
  auto* project = dynamic_cast<Project*>(liveObject(storage, entry->projectId()));
  if (!project) {
    VTRACE(1, "restoreDesktop(): project %u is gone or not a project: skipped.", entry->projectId());
    return;
  }
  // The refresh runs before the tree check and the access check, so that both judge the project as
  // it stands afterwards.
  if (!refreshedOrAccepted(options, project)) return;
  // An empty text means no damage was found. Otherwise the text is shown and this entry ends,
  // while the caller goes on with the next one.
  if (const std::string damage = damagedTaskTree(project); !damage.empty()) {
    AppHost::current().message(0, damage, BoxKind::Error, btOk);
    return;
  }
  const std::uint32_t access = AccessRights::instance().getAccess(project);
  // Just these two levels open a window; another level skips the entry with a trace line and no
  // message to the user.
  if (access != AccessRights::oarWrite && access != AccessRights::oarSomeTasks) {
    VTRACE(1, "restoreDesktop(): no access to project %u (level %u): skipped.", entry->projectId(), access);
    return;
  }
  if (!views.openProjectWindow(project, entry)) passedOver("project");
}

// The account of a to-do or timesheet entry when it still holds the right.
Account* listAccount(Vexil::Odb::OdbStorage* storage, std::uint32_t id, bool (Account::*hasRight)() const) {
  // The right to test comes in as a pointer to a member function, so to-do and timesheet entries
  // share the lookup. A missing account, one marked deleted and one without the right all give
  // null, and the caller then builds no view.
  auto* account = dynamic_cast<Account*>(liveObject(storage, id));
  if (!account || account->isDeleted() || !(account->*hasRight)()) {
    VTRACE(1, "restoreDesktop(): account %u is gone or lost the right: skipped.", id);
    return nullptr;
  }
  return account;
}

// Chooses by the entry's run-time type. An entry of a type not listed is ignored without a trace,
// and so is a view whose account listAccount turned down beyond the line traced there.
void restoreEntry(DesktopViews& views, const ProfileOptions& options, Vexil::Odb::OdbStorage* storage,
                  FormDisplayOptions* entry) {
  if (auto* project = dynamic_cast<ProjectFormDisplayOptions*>(entry)) {
    restoreProject(views, options, storage, project);
  } else if (auto* accounts = dynamic_cast<AccountsFormDisplayOptions*>(entry)) {
    if (!views.openAccountsView(accounts)) passedOver("user-accounts");
  } else if (auto* approvals = dynamic_cast<ApprovalsFormDisplayOptions*>(entry)) {
    if (!views.openApprovalsView(approvals)) passedOver("approvals");
  } else if (auto* todo = dynamic_cast<TodoFormDisplayOptions2*>(entry)) {
    if (Account* account = listAccount(storage, todo->accountId(), &Account::isTodoListUser))
      if (!views.openTodoView(account, todo)) passedOver("to-do");
  } else if (auto* timesheet = dynamic_cast<TimesheetFormDisplayOptions2*>(entry)) {
    if (Account* account = listAccount(storage, timesheet->accountId(), &Account::isTimesheetUser))
      if (!views.openTimesheetView(account, timesheet)) passedOver("timesheet");
  } else if (auto* org = dynamic_cast<OrgStructFormDisplayOptions*>(entry)) {
    if (!views.openOrgStructView(org)) passedOver("organisation-structure");
  }
}

}  // namespace

DesktopView::~DesktopView() = default;
void DesktopView::saveDesktopState(ProfileDesktop&) {}

DesktopViews::~DesktopViews() = default;
// These defaults return null, which restoreEntry takes as a view that cannot be built, so a frame
// overrides only the kinds it offers.
DesktopView* DesktopViews::openAccountsView(AccountsFormDisplayOptions*) { return nullptr; }
DesktopView* DesktopViews::openApprovalsView(ApprovalsFormDisplayOptions*) { return nullptr; }
DesktopView* DesktopViews::openTodoView(Account*, TodoFormDisplayOptions2*) { return nullptr; }
DesktopView* DesktopViews::openTimesheetView(Account*, TimesheetFormDisplayOptions2*) { return nullptr; }
DesktopView* DesktopViews::openOrgStructView(OrgStructFormDisplayOptions*) { return nullptr; }
DesktopViews* DesktopViews::current() { return gViews; }
void DesktopViews::install(DesktopViews* views) { gViews = views; }

bool isDesktopRestoring() { return gDesktopRestoring; }
void setDesktopRestoring(bool on) { gDesktopRestoring = on; }

// The mark in the profile brackets the building of views: set and committed first, cleared at the
// end. Finding it already set on entry means the previous run got stuck between the two, and then
// the saved list is emptied instead of built.
void restoreDesktop() {
  VTRACE(1, "restoreDesktop()");
  DesktopViews* views = DesktopViews::current();
  // Each step is null when the one before it is, so the single test below covers no main window,
  // nobody logged in and a profile lacking either object.
  ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  if (!options || !desktop) return;

  if (options->viewFlags() & ProfileOptions::kDesktopRestoring) {
    VTRACE(1, "restoreDesktop(): the last restore never ended: the saved desktop is emptied.");
    forgetDesktop(*desktop, *options);
    return;
  }
  // Committed before any view is built, so a crash while building leaves it.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { setRestoreMark(*options, true); });
  // Raised only after the mark is stored. Views under construction read it through
  // isDesktopRestoring, so it has to come down on the failure path as well.
  gDesktopRestoring = true;
  try {
    // With the option off no view is built, yet the mark is still set and cleared and the saved
    // list stays as it is.
    if (options->desktopFlags() & ProfileOptions::kSaveWorkspace) {
      Vexil::Odb::OdbStorage* storage = root->storage();
      // Held by reference and its size read again at each step, in case building a view changes
      // the list. Three entries are visited as 2, 1, 0; an empty list ends at once, since the test
      // comes before the unsigned index is used.
      auto& saved = desktop->savedForms();
      // Last to first: the view that was on top is built last and ends on top.
      for (std::uint32_t i = saved.size(); i-- > 0;)
        if (i < saved.size())
          if (FormDisplayOptions* entry = saved.at(i)) restoreEntry(*views, *options, storage, entry);
    }
  } catch (...) {
    gDesktopRestoring = false;
    VTRACE(1, "restoreDesktop(): failed: the saved desktop is emptied.");
    // A second failure is only traced, so that the rethrow below still passes on the exception
    // that stopped the restore.
    try {
      forgetDesktop(*desktop, *options);
    } catch (...) {
      VTRACE(1, "restoreDesktop(): the saved desktop could not be emptied.");
    }
    throw;
  }
  gDesktopRestoring = false;
  // Reached only when the loop ended without an exception; the saved entries stay in the profile.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { setRestoreMark(*options, false); });
}

void saveDesktop() {
  VTRACE(1, "saveDesktop()");
  DesktopViews* views = DesktopViews::current();
  ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
  ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  if (!desktop) return;
  // Emptying and refilling share one block, so the old list is not given up in a separate commit
  // before the new one is complete.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    desktop->savedForms().clear();
    // The active view is index 0 and so is saved first. Views A, B, C are stored in that order and
    // rebuilt by restoreDesktop as C, B, A, which puts A on top again.
    for (int i = 0; i < views->mdiChildCount(); ++i) {
      DesktopView* view = views->mdiChild(i);
      VEXIL_ASSERT(view != nullptr, "mdiChild != 0");
      view->saveDesktopState(*desktop);
    }
  });
}

}  // namespace AppLogic

/*
 * Asks the user about removing a project, then loads the accounts its access lists name, closes
 * its window and deletes it in one client transaction. The account ids come from walking the
 * rights of the project's options and of its task tree. The order matters: accounts are fetched
 * while the project still exists and before the transaction opens, and a user abort during the
 * fetch ends the removal before the window is closed or anything is deleted.
 */
#include "ProjectRemoval.h"

#include <algorithm>

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

// A null list or one of another class fails the cast and adds nothing. An id goes in once, in
// order of first sight, even when several tasks name the same account.
void addUnloaded(const Vexil::Sync::SyncObject* rights, std::vector<std::uint32_t>& ids) {
  const auto* list = dynamic_cast<const AccessRightList*>(rights);
  if (!list) return;
  Vexil::Odb::OdbStorage* storage = list->storage();
  for (std::uint32_t i = 0; i < list->getCount(); ++i) {
    std::uint32_t account = 0, right = 0;
    list->getAt(i, account, right);
    if (account == 0 || dynamic_cast<Account*>(storage->findObject(account))) continue;
    if (std::find(ids.begin(), ids.end(), account) == ids.end()) ids.push_back(account);
  }
}

void addUnloadedOfTasks(TaskTreeNode* node, std::vector<std::uint32_t>& ids) {
  if (!node) return;
  if (TaskTreeNodeExtra* extra = node->getExtra()) addUnloaded(extra->accessRights(), ids);
  for (int i = 0; i < node->subNodeCount(); ++i) addUnloadedOfTasks(node->subNode(i), ids);
}

// The synchronisation controller's fetch by the server's id.
void fetchFromServer(Vexil::Odb::OdbStorage* storage, std::uint32_t id) {
  // The server is asked by its own id, so an object without a master id is passed over without an
  // error.
  if (!storage->hasMasterId(id)) return;
  SynchroLogic::instance().getObjectRecursive(storage->getMasterId(id));
}

}  // namespace

std::string ProjectRemoval::question(Project* project) {
  return appMessage(project->isOnServer() ? 109 : 108, {project->name().c_str()});
}

std::vector<std::uint32_t> unloadedAccountsOf(Project* project) {
  std::vector<std::uint32_t> ids;
  if (!project) return ids;
  if (ProjectOptions* options = project->options()) addUnloaded(options->accessRights(), ids);
  addUnloadedOfTasks(project->taskTreeRoot(), ids);
  return ids;
}

void removeAndDeleteProject(Project* project) {
  if (project->isOnServer()) {
    if (auto* folder = dynamic_cast<ProjectFolder*>(project->folder())) {
      folder->removeProject(project, true);
      return;
    }
  } else if (auto* root = dynamic_cast<ClientDatabaseRoot*>(AppHost::current().databaseRoot())) {
    // When the list did not take the project, control falls through to the plain deletion below.
    if (root->localProjectList()->removeProject(project, true)) return;
  }
  project->removeAllLinks();
  delete project;
}

void ProjectRemoval::loadNamedAccounts(Project* project) {
  Vexil::Odb::OdbStorage* storage = project->storage();
  for (std::uint32_t id : unloadedAccountsOf(project)) {
    try {
      if (fetchObject)
        fetchObject(id);
      else
        fetchFromServer(storage, id);
    } catch (const UserAbort&) {
      // Leaves the loop and, uncaught in removeProject, the removal as well; the failures caught
      // below are traced and the next id is tried.
      throw;
    } catch (const Vexil::Exceptions::ExceptionBase& e) {
      VTRACE(1, "ProjectRemoval: account %X not fetched: %s", unsigned(id), e.what());
    }
  }
}

bool ProjectRemoval::removeProject(Project* project) {
  if (!project) return false;
  const int number = project->isOnServer() ? 109 : 108;
  if (AppHost::current().message(number, question(project), BoxKind::Warning, btYes | btNo) != Answer::Yes)
    return false;
  VTRACE(1, "ProjectRemoval::removeProject(%X)", unsigned(project->getId()));

  loadNamedAccounts(project);
  if (closeProjectWindow) closeProjectWindow(project);
  // The project is gone after this block, so the caller must drop its pointer once true is
  // returned.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { removeAndDeleteProject(project); });
  return true;
}

}  // namespace AppLogic

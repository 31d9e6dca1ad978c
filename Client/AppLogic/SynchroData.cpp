// Binding synchronisation to the profile storage, the initial database and
// refreshing objects and projects from the server.
#include "AppHost.h"
#include "AppMessages.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "DbRoot.h"
#include "OperationController.h"
#include "SentChangesJournal.h"
#include "SynchroLogic.h"
#include "_OdbSocketStream.h"
#include "_SyncClientCache.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncObject.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Sync::SyncClientTransactMngr;
using Busy = OperationController::BusySection;
constexpr unsigned kProgressFlags = OperationController::bfProgress | OperationController::bfHourglass;

std::uint32_t SynchroLogic::serverIdOf(Vexil::Sync::SyncObject* object) {
  // An object made on this client keeps its local id; the server knows it
  // by the id it was given at the commit.
  return object->storage()->getMasterId(object->getId());
}

void SynchroLogic::setStorage(Vexil::Odb::OdbStorage* storage) {
  if (storage == fStorage) return;
  VEXIL_ASSERT(fConnection, "fConnection");
  log("SynchroLogic::setStorage(%p)", static_cast<void*>(storage));
  fStorage = storage;
  fConnection->setStorage(storage);
  if (storage) SentChangesJournal::instance().open(storage->dataFilePath().c_str());
  auto& m = SyncClientTransactMngr::instance();
  if (!fHandlersAttached) {
    m.progressEvent().attach(this);
    m.syncEvent().attach(this);
    fHandlersAttached = true;
  }
  m.init(storage, fConnection.get());
  if (fRestoreMarkPending) {
    fRestoreMarkPending = false;
    // A profile that holds the server's data from before a restore is told
    // as one open at the log-in is; a new one takes the restore point as
    // it is.
    const Vexil::Sync::ClientCache* cache = m.clientCache();
    const Vexil::Platforms::Guid last = Vexil::Sync::SyncClientManager::instance().getRestorePointUuid();
    if (!fRestoreUuid.isNull() && fRestoreUuid != last && cache && cache->chainCount() > 0) {
      log("Restore UUID mismatch in the profile opened after the log-in.");
      serverWasRestored(false);
    } else {
      log("Need to mark last restore UUID.");
      const auto uuid = fRestoreUuid;
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { m.markInitialRestoreUuid(uuid); });
    }
  }
}

void SynchroLogic::getInitialDatabase(Vexil::Odb::OdbStorage* storage) {
  log("SynchroLogic::getInitialDatabase(%p)", static_cast<void*>(storage));
  setStorage(storage);
  refreshDatabase();
}

void SynchroLogic::refreshDatabase() {
  log("SynchroLogic::refreshDatabase()");
  Busy progress(kProgressFlags, appMessage(35).c_str());
  ensureConnected();
  getCommonRoot();
}

void SynchroLogic::getCommonRoot() {
  log("SynchroLogic::getCommonRoot()");
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    DatabaseRoot* root = AppHost::current().databaseRoot();
    auto& m = SyncClientTransactMngr::instance();
    std::uint32_t id = 0;
    try {
      fConnection->writeWord(154);
      id = fConnection->readU32();
    } catch (const Vexil::Odb::ObjectSocketStream::Error& e) {
      // The link broke: the block tries again, which reconnects (or finds
      // the server gone and offers to work off-line).
      log("Connection lost: %s", e.what());
      fConnection->disconnect();
      m.retryTransaction(false, false);
    }
    if (id == 0) m.protocolError("no common root");
    auto* object = dynamic_cast<CommonRoot*>(m.getObjectSync(id, false));
    if (!object) m.protocolError("the common root is of another class");
    if (!root) return;
    if (root->common()) {
      VEXIL_ASSERT(root->common() == object, "root->common()==object");
    } else {
      log("First time getting common root.");
      root->setCommon(object);
    }
  });
}

void SynchroLogic::getObjectRecursive(std::uint32_t id) {
  log("SynchroLogic::getObjectRecursive(%X)", id);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Each attempt closes its own section, also one that fails or retries.
    Busy progress(kProgressFlags, appMessage(34).c_str());
    ensureConnected();
    SyncClientTransactMngr::instance().getObjectSync(id, false);
  });
}

bool SynchroLogic::refreshProjectFromServer(Project* project) {
  log("SynchroLogic::refreshProjectFromServer");
  try {
    if (project && project->isOnServer()) getObjectRecursive(serverIdOf(project));
  } catch (const UserAbort&) {
    return true;
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    AppHost::current().message(-1, e.what(), BoxKind::Error, btOk);
    return false;
  }
  return true;
}

void SynchroLogic::refreshObject(Vexil::Sync::SyncObject* object) {
  ensureConnected();
  const std::uint32_t id = serverIdOf(object);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { SyncClientTransactMngr::instance().getObjectSync(id, false); });
}

}  // namespace AppLogic

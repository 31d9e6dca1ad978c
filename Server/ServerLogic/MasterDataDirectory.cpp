/*
 * Answers questions about the master database from its root object, which rootOf finds afresh for
 * each lookup, giving null, zero or a default Guid while there is no such root. Only the restore
 * point comes from elsewhere, the sync server manager.
 */
#include "MasterDataDirectory.h"

#include "ClientCertificates.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "ServerDatabaseRoot.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace TolmServer {

namespace {
ServerDatabaseRoot* rootOf(Vexil::Odb::OdbStorage* storage) {
  return storage ? dynamic_cast<ServerDatabaseRoot*>(storage->getRoot()) : nullptr;
}
}  // namespace

Accounts* MasterDataDirectory::accounts() {
  ServerDatabaseRoot* root = rootOf(fSource());
  return root && root->common() ? dynamic_cast<Accounts*>(root->accounts()) : nullptr;
}

std::uint32_t MasterDataDirectory::commonRootId() {
  ServerDatabaseRoot* root = rootOf(fSource());
  return root && root->common() ? root->common()->getId() : 0;
}

Vexil::Platforms::Guid MasterDataDirectory::databaseUuid() {
  ServerDatabaseRoot* root = rootOf(fSource());
  return root ? root->selfUuid() : Vexil::Platforms::Guid{};
}

Vexil::Platforms::Guid MasterDataDirectory::restorePoint() {
  return Vexil::Sync::SyncServerManager::instance().restorePointId();
}

// Returns zero and leaves `uuid` untouched when there is no root or certificate list, or when
// `held` fails to issue. On success the id and uuid are both read back from `held`.
std::uint32_t MasterDataDirectory::createCertificate(Account* account, const std::string& address,
                                                     ConnectionCertificate& held, Vexil::Platforms::Guid& uuid) {
  ServerDatabaseRoot* root = rootOf(fSource());
  if (!root || !root->certificateListId()) return 0;
  if (!held.issue(*root, account, address)) return 0;
  uuid = held.uuid();
  return held.certificateId();
}

}  // namespace TolmServer

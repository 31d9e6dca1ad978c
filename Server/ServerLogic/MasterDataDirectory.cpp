#include "MasterDataDirectory.h"

#include "_SyncServerMngr.h"

namespace TolmServer {

Vexil::Platforms::Guid MasterDataDirectory::restorePoint() {
  return Vexil::Sync::SyncServerManager::instance().restorePointId();
}

}  // namespace TolmServer

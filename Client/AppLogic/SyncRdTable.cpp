/*
 * Attaches the table to the client's sync events when it is built and detaches it when destroyed,
 * so flush and dropCache follow block ends and rollbacks without a caller.
 */
#include "SyncRdTable.h"

namespace AppLogic {

SyncRdTable::SyncRdTable(const Vexil::Storage::RdTableStruct* structure, Vexil::Streams::SizedStream* stream)
    : RdTable(structure, stream, true) {
  Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().attach(this);
}

SyncRdTable::~SyncRdTable() { Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().detach(this); }

void SyncRdTable::onSyncEvent(std::uint8_t code) {
  if (code == Vexil::Sync::EVC_SYNC_BLOCK_END)
    flush();
  else if (code == Vexil::Sync::EVC_SYNC_AFTER_ROLLBACK)
    dropCache();
}

}  // namespace AppLogic

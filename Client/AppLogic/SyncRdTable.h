// A record table in a synchronised blob that follows the client's
// transactions: its cached record and header reach the blob at the end of
// every outermost transaction body, and are forgotten after a rollback so
// that the next access reads the rolled-back blob.
#pragma once

#include "_SyncClntTrnsMngr.h"
#include "Storage/_rdtable.h"

namespace AppLogic {

class SyncRdTable : public Vexil::Storage::RdTable, public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  SyncRdTable(const Vexil::Storage::RdTableStruct* structure, Vexil::Streams::SizedStream* stream);
  ~SyncRdTable() override;
  void onSyncEvent(std::uint8_t code) override;
};

}  // namespace AppLogic

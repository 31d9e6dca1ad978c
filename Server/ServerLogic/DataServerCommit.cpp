// Ending a transaction: the commit (130), the rollback (131), and the
// commit other requests end theirs with.
#include "DataServerLogic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CheckReadLocks.h"
#include "ServerLog.h"
#include "_OdbIdManager.h"
#include "_OdbLock.h"
#include "_OdbStream.h"
#include "_OdbTransaction.h"
#include "_SyncObject.h"
#include "_assert.h"
#include "_debug.h"

#include "DataServerRequests.h"

namespace TolmServer {

bool ClientRequestHandler::endTransaction(bool keep) {
  bool kept = false;
  if (keep) {
    if (groups().manages(&fStorage)) groups().checkModifiedGroupsIntegrity();
    kept = commitUnlessRemoved() == 1;
    if (!kept) fStorage.rollbackAll();
  } else {
    fStorage.rollback();
  }
  newTransaction();
  return kept;
}

int ClientRequestHandler::commitUnlessRemoved() {
  std::uint32_t removedId = 0;
  if (!fRemovals.beforeCommit(removedId)) {
    SRV_LOG("Commit from %s refused: object %X was deleted by another user meanwhile", description().c_str(),
            unsigned(removedId));
    return 0;
  }
  // Every commit of the connection's puts, a log-in's included, is told to
  // the committed changes' table: a put it did not know of would leave the
  // objects put again counted for the older change they carried. Others
  // see the commit before it returns, so the objects leave their older
  // changes first.
  if (fCommittedStamps)
    for (const auto& [put, objectIds] : fPutInto)
      fCommittedStamps->putAgain(put.first, SyncTimeStamp::of(put.second), objectIds);
  int committed = 0;
  try {
    committed = fStorage.commit();
  } catch (...) {
    fRemovals.afterCommit(false);
    throw;
  }
  if (committed == 1 && fCommittedStamps)
    for (auto& [put, objectIds] : fPutInto)
      fCommittedStamps->note(put.first, SyncTimeStamp::of(put.second), std::move(objectIds));
  fRemovals.afterCommit(committed == 1);
  if (const std::size_t removed = fRemovals.removedByLastCommit())
    SRV_LOG("Commit from %s took %zu objects out of the tree; the next start collects them", description().c_str(),
            removed);
  return committed;
}

void ClientRequestHandler::processCommit() {
  VTRACE(1, "DSL: processCommit()");
  if (!fTransactionMayWrite) {
    // Only read: nothing to write and no write to wait for. The answer
    // still waits until what the fetches read of others' commits is
    // durable (the stream sees to that).
    fStorage.rollback();
    writeU16(kDone);
    newTransaction();
    return;
  }
  if (storageCannotSave()) {
    answerCannotSave("commit");
    return;
  }
  groups().checkModifiedGroupsIntegrity();
  bool committed = false;
  try {
    // The rights its puts were judged by are read again as committed now,
    // and stay read-locked to the commit: a right taken away since gives
    // the transaction up, and its run again is judged by the right as it is.
    std::uint32_t changedId = 0;
    if (const char* changed = fPolicy->mayCommitByRights(writeSession(), changedId)) {
      giveUpAsBusy(changed, changedId);
      return;
    }
    // A commit past its commit point stands even when a later step of its
    // write failed: the storage answers it committed.
    committed = commitUnlessRemoved() == 1;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    // Before the commit point: nothing of the transaction stays.
    fStorage.rollback();
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Odb::OdbCommitUnsettledError& unsettled) {
    // Neither status would be true: the connection ends without one (its
    // transaction rolls back with it), and the client learns the outcome
    // from what it fetches next.
    fStorage.rollback();
    endConnection((std::string("the outcome of its commit is known only after a restart: ") + unsettled.what()).c_str());
  } catch (const Vexil::Exceptions::ExceptionBase& failure) {
    SRV_LOG("Commit of %s failed: %s", description().c_str(), failure.what());
  }
  if (!committed && storageCannotSave()) {
    answerCannotSave("commit");
    return;
  }
  if (committed) {
    writeU16(kDone);
  } else {
    // The client takes its transaction as given up: so does the server,
    // before another session can read any of it. A commit whose write
    // failed has ended its transaction already.
    if (fStorage.isInTransaction()) fStorage.rollback();
    fStorage.rollbackAll();
    writeU16(kFailed);
  }
  newTransaction();
  VTRACE(1, "%s done.", "DSL: processCommit()");
}

void ClientRequestHandler::processRollback() {
  VTRACE(2, "DSL: processRollback()");
  const bool rolledBack = fStorage.rollback();
  VEXIL_ASSERT(rolledBack, "Internal error. Contact developer.");
  writeU16(kDone);
  newTransaction();
}

}  // namespace TolmServer

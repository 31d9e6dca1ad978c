// Transactions, login and logout of OdbStorageImp.
#include "_OdbTransaction.h"

#include "_OdbBlobLog.h"
#include "_OdbBlobManager.h"
#include "_OdbContext.h"
#include "_OdbMulti.h"
#include "_OdbEvents.h"
#include "_OdbGroupCommit.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"
#include "_OdbThreadAtStorage.h"
#include "_debug.h"

// Transactions trace in the storage implementation's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}

namespace Vexil::Odb {

namespace {
#ifdef VEXIL_SERVER_BUILD
OdbServerPageStrategy gServerStrategy;
#endif

constexpr char kIntegrityFailed[] = "Integrity checking FAILED!";
}  // namespace

#ifdef VEXIL_SERVER_BUILD
void setServerPageStrategy(const OdbServerPageStrategy& strategy) { gServerStrategy = strategy; }
#endif

void OdbStorageImp::makeCurrent() {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  context->currStorageId = OdbThreadContext::slotOf(fStorageId);
  ODB_REQUIRE(context->currStorageId && context->tasAt(context->currStorageId), "context->currStorageId");
}

OdbThreadAtStorage* OdbStorageImp::threadAtStorage() {
  OdbThreadContext* context = odbThreadContext();
  return context ? context->tasOfStorage(fStorageId) : nullptr;
}

std::string OdbStorageImp::failedWriteWords() const {
  const int error = writeFailure();
  if (!error) return {};
  std::string text = Win32Platform::lastErrorText(error).c_str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return " (a write failed: " + text + ")";
}

void OdbStorageImp::refuseBlobChangeWhileBroken() {
  if (!fPageLog->isStorageBroken()) return;
  // The blob log must hold the records of that commit alone: the next open
  // replays them, or not, by whether the commit reached the log (or never,
  // when the commit stands and its log could not be emptied). No change
  // made now could be committed anyway.
  String::String text;
  text.format(0,
              "ODB: Can't change blobs of storage %s: a failed commit is settled only when the storage is closed "
              "and reopened%s.",
              fDataPath.c_str(), failedWriteWords().c_str());
  VTRACE(1, "%s", text.c_str());
  raiseError(ODB_ERR_FILE, text.c_str());
  throw OdbStorageBrokenError(text.c_str());
}

void OdbStorageImp::refuseBrokenCommit() {
  // The page log would undo an earlier commit at the next open; further
  // commits would build on pages that recovery takes back.
  String::String text;
  text.format(0,
              "ODB: Can't commit storage %s: an earlier commit or undo could not be completed%s. Close and reopen "
              "the storage to recover its last good commit.",
              fDataPath.c_str(), failedWriteWords().c_str());
  VTRACE(1, "%s", text.c_str());
  raiseError(ODB_ERR_FILE, text.c_str());
  throw OdbStorageBrokenError(text.c_str());
}

bool OdbStorageImp::login() {
  if (!OdbContextManager::instance().login(this)) return false;
  fLoggedIn = true;
  const int _tsid = OdbThreadContext::slotOf(fStorageId);
#ifdef VEXIL_SERVER_BUILD
  ODB_REQUIRE(_tsid == odbThreadContext()->currStorageId, "context->currStorageId");
#else
  const int _gsid = fStorageId;
  ODB_REQUIRE(_gsid == _tsid, "_gsid==_tsid");
#endif
  return true;
}

void OdbStorageImp::logout() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::logout()");
  // A thread never leaves a transaction behind.
  rollbackAll();
  OdbContextManager::instance().logout(this);
  fLoggedIn = false;
}

bool OdbStorageImp::beginTransaction() {
#ifdef VEXIL_SERVER_BUILD
  return serverBeginTransaction();
#endif
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  tas->setTsn(fTsn++);
  VTRACE(2, "ODB: BEGIN TRANSACTION for storage %p,ThreadID:%d  TSN:%0d", static_cast<void*>(fFacade),
         int(odbThreadContext()->lid()), int(tas->tsn()));
  return true;
}

int OdbStorageImp::commit() {
#ifdef VEXIL_SERVER_BUILD
  return serverCommit();
#endif
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::commit()");
  VTRACE(1, "OdbStorageImp::commit()");
  makeCurrent();
  if (fPageLog->isStorageBroken()) refuseBrokenCommit();
  OdbThreadAtStorage* tas = threadAtStorage();
  VTRACE(2, "ODB: raising EVC_BEFORE_COMMIT for storage %p", static_cast<void*>(fFacade));
  tas->raise(fFacade, EVC_BEFORE_COMMIT);
  // Blob changes commit with the pages: the blob-commit byte is 0 only
  // while the data is committed and the blob log not yet emptied, so a
  // recovery replays the log exactly when the data commit did not happen.
  ODB_REQUIRE_MSG(fBlobManager->checkBlobsIntegrity(true, false) == 0, "checkBlobsIntegrity(true,false)==0",
                  "Blobs integrity checking FAILED!");
  OdbThreadTransaction& blobs = OdbThreadTransaction::current();
#ifndef VEXIL_SERVER_BUILD
  blobs.syncChangedBlobs(*this);
#endif
  blobs.endTransaction(*this, false);
  if (tas->hasBlobLogData()) {
    storageHeader->blobLogFlag = 0;
    commitPages();
    ODB_BLOB_CRASH_POINT(OdbThreadTransaction::CrashPoint::kAfterDataCommit);
    settleBlobLog(*tas);
  } else {
    commitPages();
  }
  VTRACE(2, "ODB: raising EVC_AFTER_COMMIT for storage %p, ThreadID:%d  TSN:%0d", static_cast<void*>(fFacade),
         int(odbThreadContext()->lid()), int(tas->tsn()));
  tas->raise(fFacade, EVC_AFTER_COMMIT);
  return 1;
}

void OdbStorageImp::settleBlobLog(OdbThreadAtStorage& tas) {
  // The data is committed and the commit stands whatever fails here:
  // neither the caller nor a recovery may replay this log any more.
  try {
    tas.truncateBlobLog();
  } catch (const OdbExceptionBase& e) {
    if (!OdbThreadTransaction::abandonCommittedLog(tas)) {
      // The byte stays 0, so no open replays the log; records of a later
      // transaction must not follow it.
      String::String text;
      text.format(0, "ODB: The blob log of storage %s could not be emptied or removed (%s). Close and reopen the "
                     "storage.",
                  fDataPath.c_str(), e.message());
      VTRACE(1, "%s", text.c_str());
      fPageLog->markStorageBroken();
      raiseError(ODB_ERR_FILE, text.c_str());
      return;
    }
  }
  ODB_BLOB_CRASH_POINT(OdbThreadTransaction::CrashPoint::kAfterLogCut);
  storageHeader->blobLogFlag = 1;
  try {
    commitPages();
  } catch (const Exceptions::ExceptionBase& e) {
    // The log is empty: the byte may stay 0 on disk. A failed write has
    // left the storage refusing commits until it is reopened.
    VTRACE(1, "ODB: The commit after the blob log was emptied failed (%s); the data commit stands.", e.message());
  }
}

bool OdbStorageImp::rollback() {
#ifdef VEXIL_SERVER_BUILD
  return serverRollback();
#endif
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::rollback()");
  VTRACE(1, "OdbStorageImp::rollback()");
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  VTRACE(2, "ODB: raising EVC_BEFORE_ROLLBACK for storage %p", static_cast<void*>(fFacade));
  tas->raise(fFacade, EVC_BEFORE_ROLLBACK);
  // The blob files first (from the blob log), then the pages, which also
  // bring the blob map back.
  String::String blobFailure;
  if (fPageLog->commitUnsettled()) {
    // A commit failed once its log write began: its blob changes stand as
    // long as the log may hold it. The blob log stays for the next open,
    // which replays it only when the recovered header's blob-commit byte
    // says that the commit is not in the log.
    OdbThreadTransaction::current().endTransaction(*this, true, /*replay=*/false);
  } else {
    blobFailure = rollbackBlobs(*tas);
  }
  // The pages roll back whatever became of the blob files: the memory must
  // hold the last commit, never half a transaction a later commit writes.
  const bool ok = rollbackPages();
  VTRACE(2, "ODB: raising EVC_AFTER_ROLLBACK for storage %p,ThreadID:%d  TSN:%d", static_cast<void*>(fFacade),
         int(odbThreadContext()->lid()), int(tas->tsn()));
  tas->raise(fFacade, EVC_AFTER_ROLLBACK);
  if (!blobFailure.isEmpty()) throw OdbStorageBrokenError(blobFailure.c_str());
  return ok;
}

String::String OdbStorageImp::rollbackBlobs(OdbThreadAtStorage& tas) {
  try {
    OdbThreadTransaction::current().endTransaction(*this, true);
    tas.truncateBlobLog();
    return String::String();
  } catch (const std::exception& e) {
    // Blob files may still hold what the transaction wrote, and the blob
    // log their before-images (the header's blob-commit byte is 1): the
    // next open replays it. Until then nothing may be committed on top.
    OdbThreadTransaction::current().endTransaction(*this, true, /*replay=*/false);
    String::String text;
    text.format(0,
                "ODB: The rollback could not restore the blob files of storage %s (%s). It refuses commits until "
                "it is reopened, which restores them from its blob log.",
                fDataPath.c_str(), e.what());
    VTRACE(1, "%s", text.c_str());
    fPageLog->markStorageBroken();
    raiseError(ODB_ERR_FILE, text.c_str());
    return text;
  }
}

void OdbStorageImp::rollbackAll() {
#ifdef VEXIL_SERVER_BUILD
  return serverRollbackAll();
#endif
  VTRACE(1, "OdbStorageImp::rollbackAll()");
  rollback();
}

bool OdbStorageImp::commitPages() {
#ifdef VEXIL_SERVER_BUILD
  if (!gServerStrategy.commit) {
    // Many threads' commits share one write; it runs the check below on
    // what it carries.
    fGroupCommit->commit();
    return true;
  }
#endif
  // Nothing damaged may reach the disk. The fast check measures the changed
  // pages against their committed images and finds on them what the full
  // check would; the full walk grows with the storage and runs at open.
  ODB_REQUIRE_MSG(checkStorageIntegrityFast(), "checkStorageIntegrityFast()", kIntegrityFailed);
#ifdef VEXIL_SERVER_BUILD
  if (!gServerStrategy.commit(*this)) throw OdbExceptionBase("Can't commit storage");
  return true;
#endif
  // Throws after raising the error event when a write fails: a failed
  // commit is never reported as a success.
  return fPageLog->commitStorage();
}

#ifdef VEXIL_SERVER_BUILD
bool OdbStorageImp::commitsOrderWrites() const { return !gServerStrategy.commit && fGroupCommit; }
#endif

bool OdbStorageImp::rollbackPages() {
#ifdef VEXIL_SERVER_BUILD
  if (gServerStrategy.rollback) return gServerStrategy.rollback(*this);
#endif
  const bool ok = fPageLog->rollbackStorage();
  // The pages of the header and the free chain are the committed ones
  // again; the next-fit position must lie in that chain, not in blocks the
  // rolled-back transaction took from it.
  fHeap->attach();
  return ok;
}

}  // namespace Vexil::Odb

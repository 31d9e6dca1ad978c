// Server transactions: undo images, nested levels, rollback, and the
// restore of interrupted transactions at open.
#include "_OdbServerTxn.h"

#ifdef VEXIL_SERVER_BUILD

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "Platform/_platform.h"
#include "_OdbAllocators.h"
#include "_OdbBlob.h"
#include "_OdbBlobLog.h"
#include "_OdbBlobManager.h"
#include "_OdbContext.h"
#include "_OdbEvents.h"
#include "_OdbGroupCommit.h"
#include "_OdbLock.h"
#include "_OdbMemoryStream.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"
#include "_OdbStream.h"
#include "_OdbThreadAtStorage.h"
#include "_OdbTransaction.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_ThreadScratch.h"
#include "_debug.h"

namespace {
// Transactions trace in the storage implementation's group.
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}  // namespace

namespace Vexil::Odb {

namespace {

constexpr std::uint32_t kIdStateImageSize = 25;
constexpr std::uint32_t kDataAt = 24;
constexpr std::uint32_t kControlDataAt = 20;

// Set while a thread applies images: what the undo changes is not recorded.
thread_local bool tRestoring = false;

class RestoringScope {
public:
  RestoringScope() : fWas(tRestoring) { tRestoring = true; }
  ~RestoringScope() { tRestoring = fWas; }
  RestoringScope(const RestoringScope&) = delete;
  RestoringScope& operator=(const RestoringScope&) = delete;

private:
  bool fWas;
};

// The reading stream an image is restored through.
class ObjectMemoryStream : public OdbObjectInStream {
public:
  ObjectMemoryStream(const std::uint8_t* data, std::uint32_t limit) : fData(data), fLimit(limit) {}
  void read(void* data, std::uint32_t n) override {
    if (fLimit - fPos < n) throw OdbStreamError("ObjectMemoryStream::read-> read EOS");
    std::memcpy(data, fData + fPos, n);
    fPos += n;
  }

private:
  const std::uint8_t* fData;
  std::uint32_t fLimit;
  std::uint32_t fPos = 0;
};

char* baseOf(OdbStorageImp& storage) { return reinterpret_cast<char*>(storage.header()); }

OdbTxnImage* imageAt(OdbStorageImp& storage, std::uint32_t offset) {
  return offset ? reinterpret_cast<OdbTxnImage*>(baseOf(storage) + offset) : nullptr;
}

std::uint32_t newestImageOffset(OdbStorageImp& storage) {
  void* newest = storage.header()->reserved118.get();
  return newest ? storage.heap().offsetOf(newest) : 0;
}

void setNewestImage(OdbStorageImp& storage, OdbTxnImage* image) {
  if (image)
    storage.header()->reserved118.set(image);
  else
    storage.header()->reserved118.fAddr = 0;
}

OdbServerTransaction& transactionOf(OdbThreadAtStorage& tas) {
  if (!tas.fServerTxn) tas.fServerTxn = new OdbServerTransaction;
  return *tas.fServerTxn;
}

// Allocates an image, links it at the head of the storage's list and puts
// it on the thread's current level.
OdbTxnImage* newImage(OdbStorageImp& storage, OdbThreadAtStorage& tas, OdbTxnAction action, std::uint32_t id,
                      std::uint32_t aux, std::uint32_t size) {
  OdbServerTransaction& txn = transactionOf(tas);
  if (txn.level() < 0) {
    VTRACE(1, "Not in transaction");
    storage.raiseError(2, "Not in transaction");
    ODB_REQUIRE_MSG(false, "false", "Not in transaction");
  }
  auto* image = static_cast<OdbTxnImage*>(storage.allocateRawData(size));
  if (!image) throw OdbExceptionBase("Out of storage space.");
  image->action = action;
  image->id = id;
  image->aux = aux;
  const std::uint32_t offset = storage.heap().offsetOf(image);
  const std::uint32_t head = newestImageOffset(storage);
  image->older = head;
  image->newer = 0;
  if (OdbTxnImage* older = imageAt(storage, head)) older->newer = offset;
  setNewestImage(storage, image);
  txn.fLevels.back().images.push_back(offset);
  return image;
}

void unlinkImage(OdbStorageImp& storage, std::uint32_t offset) {
  OdbTxnImage* image = imageAt(storage, offset);
  if (OdbTxnImage* older = imageAt(storage, image->older)) older->newer = image->newer;
  if (OdbTxnImage* newer = imageAt(storage, image->newer))
    newer->older = image->older;
  else
    setNewestImage(storage, imageAt(storage, image->older));
  storage.freeRawData(image);
}

OdbThreadAtStorage& tasOfThread(OdbContextStorage& storage, OdbThreadContext& thread) {
  OdbThreadAtStorage* tas = thread.tasOfStorage(storage.contextStorageId());
  ODB_REQUIRE(tas != nullptr, "tas!=0");
  return *tas;
}

// ---- the lock manager's records ----

void recordCreation(OdbContextStorage& s, OdbThreadContext& thread, std::uint32_t id, int idState) {
  if (tRestoring) return;
  auto& storage = static_cast<OdbStorageImp&>(s);
  OdbTxnImage* image = newImage(storage, tasOfThread(s, thread), aCreateObject, id, 0, kIdStateImageSize);
  reinterpret_cast<std::uint8_t*>(image)[20] = std::uint8_t(idState);
}

void recordFirstModify(OdbContextStorage& s, OdbThreadContext& thread, std::uint32_t id) {
  if (tRestoring) return;
  auto& storage = static_cast<OdbStorageImp&>(s);
  if (storage.checkId(id) != isAllocatedId) return;
  // One writing stream per thread: images are taken inside the storage
  // section, by the owner or by the thread that grants it the lock.
  const ScratchLease<ObjectMemoryGrowableStream> stream;
  stream->reset();
  writeObject(*stream, static_cast<OdbObject*>(storage.objectAddress(id)), false);
  const auto& bytes = stream->bytes();
  OdbTxnImage* image = newImage(storage, tasOfThread(s, thread), aFirstModifyObject, id, 0,
                                kDataAt + std::uint32_t(bytes.size()));
  std::memcpy(reinterpret_cast<char*>(image) + kDataAt, bytes.data(), bytes.size());
}

void recordDeletion(OdbContextStorage& s, OdbThreadContext& thread, std::uint32_t id) {
  if (tRestoring) return;
  auto& storage = static_cast<OdbStorageImp&>(s);
  DTRACE("OdbThreadTransaction::deleteObject(id=%X)", unsigned(id));
  const std::uint32_t master = storage.getMasterId(id);
  newImage(storage, tasOfThread(s, thread), aDeleteObject, id, master != id ? master : 0, kIdStateImageSize);
}

[[maybe_unused]] const bool gRecorderInstalled = [] {
  setLockRecorder(OdbLockRecorder{&recordCreation, &recordFirstModify, &recordDeletion});
  return true;
}();

// Frees the raw data an object's members hold (a created object undone
// without running its destructor, which would log its blobs' deletion).
void freeMembersRawData(OdbStorageImp& storage, OdbObject* object) {
  std::vector<void*> raws;
  std::vector<std::uint32_t> blobs;
  enumRawDataAndBlobs(storage, object, raws, blobs);
  for (void* raw : raws)
    if (raw) storage.freeRawData(raw);
}

void restoreBlobLogFile(OdbStorageImp& storage, std::uint32_t tsn) {
  DTRACE("OdbThreadTransaction::restoreBlobLogFile(tsn=%X)", unsigned(tsn));
  const String::String name = blobLogNameOfTsn(storage, tsn);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    VTRACE(1, "Cannot open blob log file %s, error message=%s. Warning! Are you sure the file is not deleted manually?",
           name.c_str(), Platforms::Win32Platform::lastErrorText(error).c_str());
    return;
  }
  OdbThreadTransaction::restoreAllBlobs(storage, fd, 0, true);
  ::close(fd);
}

void restoreObject(OdbStorageImp& storage, OdbTxnImage* image) {
  DTRACE_SCOPE();
  DTRACE("OdbThreadTransaction::restoreObject(storage=%p,image=%p)", static_cast<void*>(&storage),
         static_cast<void*>(image));
  RestoringScope restoring;
  const std::uint32_t id = image->id;
  switch (image->action) {
    case aCreateObject: {
      const int before = reinterpret_cast<const std::uint8_t*>(image)[20];
      if (storage.checkId(id) == isAllocatedId) {
        auto* object = static_cast<OdbObject*>(storage.objectAddress(id));
        freeMembersRawData(storage, object);
        storage.removeTransientFields(id);
        storage.freeObject(object);
      }
      if (before == isFreeId || before == isReservedId) storage.idManager().setIdState(id, before);
      return;
    }
    case aDeleteObject:
      ODB_REQUIRE(storage.checkId(id) == isDeletedId, "storage->getIdState(image->id)==isDeletedId");
      storage.idManager().setIdState(id, isReservedId);
      if (image->aux) storage.assignMaster(id, image->aux);
      return;
    case aFirstModifyObject: {
      const int state = storage.checkId(id);
      ODB_REQUIRE(state == isAllocatedId || state == isReservedId,
                  "storage->getIdState(image->id)==isAllocatedId || storage->getIdState(image->id)==isReservedId");
      std::uint32_t size = 0;
      void* body = nullptr;
      storage.getRawDataBlock(image, body, size);
      ObjectMemoryStream stream(reinterpret_cast<const std::uint8_t*>(image) + kDataAt, size - kDataAt);
      bool isNew = false;
      readObject(stream, storage.facade(), isNew, false);
      return;
    }
    case aCreateBlob: {
      const OdbBlobId blob = OdbBlobId::fromUInt(id);
      if (storage.blobManager()->entry(OdbBlobManager::id2index(blob)) < 0x80000000u)
        storage.blobManager()->undoAllocateBlobId(blob);
      return;
    }
    case aDeleteBlob:
      VTRACE(2, "restoreObject - reached aDeleteBlob chain blobId %06X", unsigned(id));
      return;
    case aModifyBlobControlInfo: {
      std::uint32_t size;
      std::memcpy(&size, reinterpret_cast<const char*>(image) + kControlDataAt, sizeof size);
      storage.blobManager()->setBlobSize(OdbBlobId::fromUInt(id), size);
      return;
    }
    case aBlobLogFileCreated:
      if (storage.isExclusive() && !storage.isFinishingOpen()) restoreBlobLogFile(storage, image->aux);
      return;
    default:
      ODB_REQUIRE_MSG(false, "false", "OdbThreadTransaction::restoreObject - Invalid transaction image record.");
  }
}

#ifdef ODB_TEST_HOOKS
std::atomic<int> gFailingUndo{0};
#endif

// Applies one image of a rollback (the test hook may make it fail).
void applyUndoImage(OdbStorageImp& storage, OdbTxnImage* image) {
#ifdef ODB_TEST_HOOKS
  if (gFailingUndo.load(std::memory_order_relaxed) > 0 && gFailingUndo.fetch_sub(1) == 1)
    throw OdbExceptionBase("Undo failed (test hook)");
#endif
  restoreObject(storage, image);
}

// ---- the blob log of a level ----

void dropBlobLogFile(OdbThreadAtStorage& tas) {
  DTRACE("OdbThreadAtStorage::dropBlobLogFile()");
  if (tas.fBlobLogFile < 0) {
    ODB_REQUIRE(tas.blobLogFileName.isEmpty(), "blobLogFileName==\"\"");
    return;
  }
  ODB_REQUIRE(!tas.blobLogFileName.isEmpty(), "blobLogFileName!=\"\"");
  ::close(tas.fBlobLogFile);
  tas.fBlobLogFile = -1;
  if (static_cast<OdbStorageImp*>(tas.fStorageImp)->backupInProgress()) {
    // A running backup copies it.
    VTRACE(2, "CTX: Leave Blob Log file: %s", tas.blobLogFileName.c_str());
  } else if (::unlink(tas.blobLogFileName.c_str()) != 0) {
    VTRACE(1, "Could not delete blob log file %s", tas.blobLogFileName.c_str());
  } else {
    VTRACE(2, "CTX: Delete Blob Log file: %s", tas.blobLogFileName.c_str());
  }
  tas.blobLogFileName = String::String();
}

// The file stays on disk for the next open (which deletes what it does not
// replay); the thread lets go of it.
void leaveBlobLogFile(OdbThreadAtStorage& tas) {
  if (tas.fBlobLogFile < 0) return;
  ::close(tas.fBlobLogFile);
  tas.fBlobLogFile = -1;
  VTRACE(1, "CTX: Blob log file %s left for the next open", tas.blobLogFileName.c_str());
  tas.blobLogFileName = String::String();
}

void markImages(OdbStorageImp& storage, const std::vector<std::uint32_t>& images, bool committed) {
  for (const std::uint32_t offset : images) {
    OdbTxnImage* image = imageAt(storage, offset);
    image->action = committed ? std::uint8_t(image->action | kImageCommitted)
                              : std::uint8_t(image->action & ~kImageCommitted);
  }
}

// At open, an image of a transaction whose commit is durable: what its
// commit did after the write is done again.
void finishCommittedImage(OdbStorageImp& storage, const OdbTxnImage* image) {
  if ((image->action & ~kImageCommitted) != aDeleteBlob) return;
  const OdbBlobId blob = OdbBlobId::fromUInt(image->id);
  if (storage.blobManager()->entry(OdbBlobManager::id2index(blob)) >= 0x80000000u) return;
  VTRACE(1, "Freeing blob %06X of a committed transaction", unsigned(image->id));
  RestoringScope restoring;
  storage.blobManager()->freeBlobId(blob);
}

std::uint64_t blobLogSize(const OdbThreadAtStorage& tas) {
  if (tas.fBlobLogFile < 0) return 0;
  const off_t end = ::lseek(tas.fBlobLogFile, 0, SEEK_END);
  return end > 0 ? std::uint64_t(end) : 0;
}

// A nested level begins: the enclosing level's saved pages are put aside.
void stashModifiedBlobs(OdbThreadAtStorage& tas, OdbServerTransaction::Level& level) {
  for (const auto& e : tas.modifiedBlobs) level.outerBlobs.emplace_back(e.key, e.value);
  tas.modifiedBlobs.clear();
}

// A nested level ends. Rolled back: its own record goes and the enclosing
// one comes back. Committed: the enclosing record wins for the blobs both
// changed (a page saved twice is replayed oldest last).
void unstashModifiedBlobs(OdbThreadAtStorage& tas, OdbServerTransaction::Level& level, bool rolledBack) {
  if (rolledBack) tas.clearModifiedBlobs();
  for (const auto& [id, bm] : level.outerBlobs) {
    if (BlobModifyStruct** inner = tas.modifiedBlobs.lookup(id)) {
      delete *inner;
      *inner = static_cast<BlobModifyStruct*>(bm);
    } else {
      tas.modifiedBlobs.insert(id, static_cast<BlobModifyStruct*>(bm));
    }
  }
  level.outerBlobs.clear();
}

}  // namespace

void destroyServerTransaction(OdbServerTransaction* transaction) { delete transaction; }

bool restoringTransactionImage() { return tRestoring; }

void requireBlobTransaction(OdbStorageImp& storage, OdbThreadAtStorage& tas, const char* text) {
  if (tRestoring || storage.isOpening() || transactionOf(tas).level() >= 0) return;
  VTRACE(1, "%s", text);
  storage.raiseError(ODB_ERR_BLOB, text);
  throw OdbExceptionBase(text);
}

void recordObjectRemoval(OdbStorageImp& storage, std::uint32_t id) {
  OdbThreadContext& thread = storage.callerContext();
  recordFirstModify(storage, thread, id);
  recordDeletion(storage, thread, id);
}

void enumRawDataAndBlobs(OdbStorageImp& storage, OdbObject* object, std::vector<void*>& raws,
                         std::vector<std::uint32_t>& blobs) {
  const OdbClassDescriptor* descriptor = storage.classOf(object);
  if (!descriptor) return;
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  OdbRawSlotList slots;
  {
    TransferModeScope scope(tmEnumRawData, &slots);
    object->copyTo(reinterpret_cast<OdbObject*>(scratch.data()));
  }
  for (std::uint32_t i = 0; i < slots.size(); ++i) raws.push_back(slots[i]->getRaw());
  OdbBlobIdList ids;
  {
    TransferModeScope scope(tmEnumBlobs, &ids);
    object->copyTo(reinterpret_cast<OdbObject*>(scratch.data()));
  }
  for (std::uint32_t i = 0; i < ids.size(); ++i) blobs.push_back(ids[i].toUInt());
}

namespace {
// Whether an outermost commit lets its locks go once its changes are
// ordered into the shared write: not with blob changes, whose files change
// in place and whose log the transaction keeps until its write is durable.
bool ordersEarly(OdbStorageImp& storage, const OdbThreadAtStorage& tas, const std::vector<std::uint32_t>& images) {
  if (!storage.commitsOrderWrites() || storage.isExclusive() || tas.fBlobLogFile >= 0) return false;
  for (const std::uint32_t offset : images)
    if ((imageAt(storage, offset)->action & ~kImageCommitted) >= aCreateBlob) return false;
  return true;
}
}  // namespace

std::vector<void*> pendingImages(OdbStorageImp& storage) {
  std::vector<void*> images;
  for (std::uint32_t offset = newestImageOffset(storage); offset; offset = imageAt(storage, offset)->older)
    images.push_back(imageAt(storage, offset));
  return images;
}

String::String blobLogNameOfTsn(const OdbStorageImp& storage, std::uint32_t tsn) {
  String::String name;
  name.format(0, "%sLOG/%X/%X.lgb", storage.blobFolder().c_str(), unsigned(tsn % 256), unsigned(tsn / 256));
  return name;
}

void recordBlobImage(OdbStorageImp& storage, OdbThreadAtStorage& tas, OdbTxnAction action, std::uint32_t blobId) {
  if (tRestoring || storage.isOpening()) return;
  if (action != aModifyBlobControlInfo) {
    newImage(storage, tas, action, blobId, 0, kIdStateImageSize);
    return;
  }
  const std::uint32_t size = storage.blobManager()->getBlobSize(OdbBlobId::fromUInt(blobId));
  OdbTxnImage* image = newImage(storage, tas, action, blobId, 0, kControlDataAt + sizeof size);
  std::memcpy(reinterpret_cast<char*>(image) + kControlDataAt, &size, sizeof size);
}

// ---- OdbStorageImp ----

int OdbStorageImp::transactionLevel() {
  OdbThreadAtStorage* tas = threadAtStorage();
  return tas && tas->fServerTxn ? tas->fServerTxn->level() : -1;
}

bool OdbStorageImp::serverBeginTransaction() {
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  OdbServerTransaction& txn = transactionOf(*tas);
  ODB_REQUIRE(txn.fLevels.size() == std::size_t(txn.level() + 1), "backupImages.size()==transactionLevel+1u");
  if (txn.level() < 0) tas->setTsn(fTsn);
  ++fTsn;
  OdbServerTransaction::Level level;
  level.blobLogPos = blobLogSize(*tas);
  level.blobLogSeqNo = tas->fBlobLogSeqNo;
  if (txn.level() >= 0) stashModifiedBlobs(*tas, level);
  txn.fLevels.push_back(std::move(level));
  VTRACE(2, "ODB: BEGIN TRANSACTION for storage %p,ThreadID:%d  TSN:%0d", static_cast<void*>(fFacade),
         int(odbThreadContext()->lid()), int(tas->tsn()));
  return true;
}

int OdbStorageImp::serverCommit() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::commit()");
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  OdbServerTransaction& txn = transactionOf(*tas);
  if (txn.level() < 0) {
    static const char kText[] = "Can't commit. Not in transaction";
    VTRACE(1, "%s", kText);
    if (raiseError(2, kText) == 1) return -2;
    throw OdbLockError(OdbLockError::kNotInTransaction, kText, 0, odbThreadContext()->lid(), fFacade);
  }
  if (fPageLog->isStorageBroken()) refuseBrokenCommit();
  VTRACE(2, "ODB: raising EVC_BEFORE_COMMIT for storage %p", static_cast<void*>(fFacade));
  tas->raise(fFacade, EVC_BEFORE_COMMIT);
  if (!fFinishingOpen)
    ODB_REQUIRE_MSG(fBlobManager->checkBlobsIntegrity(true, false) == 0, "checkBlobsIntegrity(true,false)==0",
                    "Blobs integrity checking FAILED!");
  if (txn.level() == 0 && ordersEarly(*this, *tas, txn.fLevels.back().images)) {
    commitOrdered(*tas, txn);
  } else if (txn.level() == 0) {
    // The write carries the images marked committed: the open passes over
    // them. Until it is durable the transaction stays whole and locked, and
    // a failed write leaves it to the caller's rollback.
    const auto& images = txn.fLevels.back().images;
    markImages(*this, images, true);
    try {
      commitPages();
    } catch (const OdbCommitUnsettledError&) {
      markImages(*this, images, false);
      txn.commitMayBeLogged = true;
      throw;
    } catch (...) {
      markImages(*this, images, false);
      throw;
    }
    // Deleted blobs leave the storage only now.
    OdbThreadTransaction::current().endTransaction(*this, false);
    for (const std::uint32_t offset : txn.fLevels.back().images) unlinkImage(*this, offset);
    txn.fLevels.pop_back();
    dropBlobLogFile(*tas);
    tas->fBlobLogSeqNo = 0;
    tas->raise(fFacade, EVC_COMMIT_STANDS);
  } else {
    // The outer level owns the records from now on.
    auto& inner = txn.fLevels.back().images;
    auto& outer = txn.fLevels[txn.fLevels.size() - 2].images;
    outer.insert(outer.end(), inner.begin(), inner.end());
    unstashModifiedBlobs(*tas, txn.fLevels.back(), false);
    txn.fLevels.pop_back();
  }
  if (txn.level() < 0) unlockAll();
  VTRACE(2, "ODB: raising EVC_AFTER_COMMIT for storage %p, ThreadID:%d  TSN:%0d", static_cast<void*>(fFacade),
         int(odbThreadContext()->lid()), int(tas->tsn()));
  tas->raise(fFacade, EVC_AFTER_COMMIT);
  return 1;
}

void OdbStorageImp::commitOrdered(OdbThreadAtStorage& tas, OdbServerTransaction& txn) {
  // Writers of the same objects share a sync: the changes are in memory and
  // the next shared write carries them, so the locks go now, before the
  // write is durable. Whoever locks one of these objects meanwhile owes
  // this write's durability before it tells anyone anything
  // (awaitDurableSeen), and its own commit comes in this write or a later
  // one. What a standing commit tells others (the reached-objects graph)
  // is told before they may build on it.
  const auto& images = txn.fLevels.back().images;
  markImages(*this, images, true);
  const std::uint64_t ticket = fGroupCommit->order();
  tas.raise(fFacade, EVC_COMMIT_STANDS);
  const std::uint64_t needBefore = tas.fDurableNeed;
  if (tas.fDurableNeed < ticket) tas.fDurableNeed = ticket;
  lockManager().unlockAllOrdered(callerContext(), ticket);
  try {
    fGroupCommit->waitFor(ticket);
  } catch (...) {
    // Others may hold these objects by now: nothing of the transaction is
    // undone under them. The write failed, so the storage takes no further
    // commit and the next open recovers its last complete write; every
    // session that saw these changes is refused its answer.
    OdbThreadTransaction::current().endTransaction(*this, false);
    txn.fLevels.pop_back();
    tas.fBlobLogSeqNo = 0;
    // The committer is told of the failure, which shows nothing of the
    // failed write: only what it saw before still has to be durable.
    tas.fDurableNeed = needBefore;
    throw;
  }
  lockManager().durableUpTo(ticket);
  OdbThreadTransaction::current().endTransaction(*this, false);
  for (const std::uint32_t offset : txn.fLevels.back().images) unlinkImage(*this, offset);
  txn.fLevels.pop_back();
  dropBlobLogFile(tas);
  tas.fBlobLogSeqNo = 0;
}

void OdbStorageImp::awaitDurableSeen() {
  OdbThreadAtStorage* tas = fGroupCommit ? threadAtStorage() : nullptr;
  if (!tas) return;
  awaitDurableUpTo(tas->fDurableNeed);
  // Everything it read is durable now.
  tas->fReadOwed.clear();
}

void OdbStorageImp::awaitDurableRead() {
  OdbThreadAtStorage* tas = fGroupCommit ? threadAtStorage() : nullptr;
  if (!tas) return;
  auto& owed = tas->fReadOwed;
  owed.erase(std::remove_if(owed.begin(), owed.end(),
                            [&](const auto& read) { return fGroupCommit->isDurable(read.second); }),
             owed.end());
  std::uint64_t need = tas->fDurableNeedRead;
  for (const auto& [id, ticket] : owed)
    if (ticket > need && lockManager().lockState(id, callerContext()) != 2) need = ticket;
  awaitDurableUpTo(need);
}

void OdbStorageImp::awaitDurableUpTo(std::uint64_t ticket) {
  if (fGroupCommit->isDurable(ticket)) return;
  fGroupCommit->awaitDurable(ticket);
  lockManager().durableUpTo(ticket);
}

bool OdbStorageImp::durableSeen() {
  OdbThreadAtStorage* tas = threadAtStorage();
  return !fGroupCommit || !tas || fGroupCommit->isDurable(tas->fDurableNeed);
}

void OdbStorageImp::writeDurably() {
  // The caller holds the section: the write taken for it is taken after
  // its change.
  commitPages();
}

bool OdbStorageImp::serverRollback(bool raiseEvents) {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::rollback()");
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  OdbServerTransaction& txn = transactionOf(*tas);
  if (txn.level() < 0) {
    static const char kText[] = " Can't rollback. Not in transaction";
    VTRACE(1, "%s", kText);
    if (raiseError(2, kText) == 1) return false;
    throw OdbLockError(OdbLockError::kNotInTransaction, kText, 0, odbThreadContext()->lid(), fFacade);
  }
  if (raiseEvents) {
    VTRACE(2, "ODB: raising EVC_BEFORE_ROLLBACK for storage %p", static_cast<void*>(fFacade));
    tas->raise(fFacade, EVC_BEFORE_ROLLBACK);
  }
  // Newest first. An image leaves the level and the storage's list only once
  // it is applied. An undo that fails stops the level: the images left stay
  // in the list, which the files hold as of the last commit, and the storage
  // takes no further commit, so the next open undoes them over exactly the
  // state they were taken from.
  bool undone = true;
  // The image naming the blob log stays linked until the blob files are
  // back: should their replay fail, the next open replays that log.
  std::uint32_t blobLogImage = 0;
  // Blob files change in place, outside the pages: their undo is written at
  // once. An undo of objects alone rides with the next commit's write.
  bool blobsUndone = tas->fBlobLogFile >= 0;
  {
    auto& images = txn.fLevels.back().images;
    while (!images.empty()) {
      const std::uint32_t offset = images.back();
      OdbTxnImage* image = imageAt(*this, offset);
      if (image->action >= aCreateBlob) blobsUndone = true;
      if (image->action == aBlobLogFileCreated) {
        images.pop_back();
        if (txn.level() > 0)
          // The file outlives this level: the enclosing one still needs its
          // name after a crash.
          txn.fLevels[txn.fLevels.size() - 2].images.push_back(offset);
        else
          blobLogImage = offset;
        continue;
      }
      if (image->action == aDeleteBlob) tas->fDeletedBlobs.remove(image->id);
      try {
        applyUndoImage(*this, image);
      } catch (const std::exception& e) {
        String::String text;
        text.format(0,
                    "ODB: Undo of object %X (action %d) failed: %s. Storage %s refuses commits until it is reopened; "
                    "the open undoes this transaction from the log.",
                    unsigned(image->id), int(image->action), e.what(), fDataPath.c_str());
        VTRACE(1, "%s", text.c_str());
        fPageLog->markStorageBroken();
        raiseError(ODB_ERR_FILE, text.c_str());
        undone = false;
        break;
      }
      images.pop_back();
      unlinkImage(*this, offset);
    }
  }
  OdbServerTransaction::Level level = std::move(txn.fLevels.back());
  txn.fLevels.pop_back();
  // A commit the log may hold: its blob files and blob log stay as they are
  // for the open, which replays the log only when the commit is not there.
  const bool commitMayBeLogged = txn.level() < 0 && txn.commitMayBeLogged;
  bool blobsRestored = true;
  {
    RestoringScope restoring;
    if (txn.level() < 0) {
      if (tas->hasBlobLogData() && !commitMayBeLogged) blobsRestored = restoreBlobsOfRollback(*tas, 0);
      tas->clearModifiedBlobs();
      tas->fDeletedBlobs.clear();
    } else if (tas->fBlobLogFile >= 0) {
      // Only what this level wrote: the outer levels may still commit.
      const std::uint64_t end = blobLogSize(*tas);
      if (end > level.blobLogPos && restoreBlobsOfRollback(*tas, level.blobLogPos)) {
        if (::ftruncate(tas->fBlobLogFile, off_t(level.blobLogPos)) != 0 || ::fdatasync(tas->fBlobLogFile) != 0)
          VTRACE(1, "Cannot cut blob log file %s", tas->blobLogFileName.c_str());
        ::lseek(tas->fBlobLogFile, off_t(level.blobLogPos), SEEK_SET);
        tas->fBlobLogSeqNo = level.blobLogSeqNo;
      }
    }
    if (txn.level() >= 0) unstashModifiedBlobs(*tas, level, true);
  }
  if (blobLogImage && blobsRestored) unlinkImage(*this, blobLogImage);
  const bool keepBlobLog = commitMayBeLogged || !blobsRestored;
  // A broken storage writes nothing: the files keep the last good commit.
  // Objects undone need no write of their own (a given-up transaction costs
  // no sync): until the next write the files still hold the transaction
  // with its images, which the open undoes to the very state restored here.
  if (!fPageLog->isStorageBroken() && blobsUndone)
    commitPages();
  if (txn.level() < 0) {
    if (keepBlobLog)
      leaveBlobLogFile(*tas);
    else
      dropBlobLogFile(*tas);
    txn.commitMayBeLogged = false;
    tas->fBlobLogSeqNo = 0;
    unlockAll();
  }
  if (raiseEvents) {
    VTRACE(2, "ODB: raising EVC_AFTER_ROLLBACK for storage %p,ThreadID:%d  TSN:%d", static_cast<void*>(fFacade),
           int(odbThreadContext()->lid()), int(tas->tsn()));
    tas->raise(fFacade, EVC_AFTER_ROLLBACK);
  }
  return undone;
}

bool OdbStorageImp::restoreBlobsOfRollback(OdbThreadAtStorage& tas, std::uint64_t from) {
  try {
    OdbThreadTransaction::restoreAllBlobs(*this, tas.fBlobLogFile, from, true);
    return true;
  } catch (const std::exception& e) {
    // Blob files are written in place: some may still hold the rolled-back
    // content. Nothing may be served or committed on top of them; the next
    // open replays the blob log, whose name the files keep (no page is
    // written from now on).
    String::String text;
    text.format(0,
                "ODB: The rollback could not restore the blob files of storage %s (%s). It refuses commits until "
                "it is reopened; the open restores them from the blob log %s.",
                fDataPath.c_str(), e.what(), tas.blobLogFileName.c_str());
    VTRACE(1, "%s", text.c_str());
    fPageLog->markStorageBroken();
    raiseError(ODB_ERR_FILE, text.c_str());
    return false;
  }
}

void OdbStorageImp::serverRollbackAll() {
  VTRACE(1, "OdbStorageImp::rollbackAll()");
  if (!isOpen()) return;
  makeCurrent();
  OdbThreadAtStorage* tas = threadAtStorage();
  OdbServerTransaction& txn = transactionOf(*tas);
  // No thread events: a log-out or a close undoes what is left.
  while (txn.level() >= 0) serverRollback(false);
  unlockAll();
}

#ifdef ODB_TEST_HOOKS
void failUndoOfImage(int n) noexcept { gFailingUndo.store(n > 0 ? n : 0); }
#endif

void OdbStorageImp::restorePendingImages() {
  fRestoredImages = 0;
  while (std::uint32_t offset = newestImageOffset(*this)) {
    OdbTxnImage* image = imageAt(*this, offset);
    if (image->action & kImageCommitted) {
      finishCommittedImage(*this, image);
    } else {
      VTRACE(1, "Restoring Object %x", unsigned(image->id));
      restoreObject(*this, image);
      ++fRestoredImages;
    }
    unlinkImage(*this, offset);
  }
}

void OdbStorageImp::serverBlobLogCreated(OdbThreadAtStorage& tas) {
  if (fFinishingOpen) return;
  newImage(*this, tas, aBlobLogFileCreated, 0, tas.tsn(), kIdStateImageSize);
  // Blob files are written in place: without a durable name of this log
  // the next open could not take their changes back.
  if (fPageLog->isStorageBroken()) refuseBrokenCommit();
  // The image that names the file is durable before any record is in it.
  commitPages();
}

}  // namespace Vexil::Odb

#endif

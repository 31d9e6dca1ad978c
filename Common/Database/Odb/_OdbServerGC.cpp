// Garbage collection of a master storage and the heap statistics.
//
// Marking walks the references from the system root with an explicit work
// list (task trees, change logs and link chains are long). A reachable
// object whose references, raw data or blobs cannot be read fails the whole
// collection, which then rolls back: what such an object holds is unknown,
// and sweeping without it could free something live. The observer hears of
// the objects the collector frees first, so a synchronised object leaves
// its group's chain.
//
// The collection runs alone on its storage (exclusive, before any session),
// so it needs no undo images of its own: the page log's before-images take
// its pages back, should it fail. A storage at its size limit is therefore
// collected like any other, and what it frees is used again. Objects and
// raw data go in one commit; the blobs nothing refers to then go in a
// second, the usual way (their files change outside the pages): a crash
// between the two leaves those blobs to the next start's collection.
#include "_OdbStorageImp.h"

#ifdef VEXIL_SERVER_BUILD

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <map>
#include <vector>

#include "_BitSet.h"
#include "_OdbAllocators.h"
#include "_OdbBlob.h"
#include "_OdbBlobManager.h"
#include "_OdbException.h"
#include "_OdbIdManager.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbServerGC.h"
#include "_OdbServerTxn.h"
#include "_OdbTransferStream.h"
#include "_debug.h"

namespace {
// The collection traces in the storage implementation's group.
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}  // namespace

namespace Vexil::Odb {

#ifdef ODB_TEST_HOOKS
namespace {
std::atomic<int> gCrashStep{0};
std::atomic<int> gFailStep{0};
std::atomic<int> gSteps{0};
}  // namespace

void GcTestHooks::setCrashStep(int n) noexcept { gCrashStep.store(n); }
void GcTestHooks::setFailStep(int n) noexcept { gFailStep.store(n); }
int GcTestHooks::lastStepCount() noexcept { return gSteps.load(); }
#endif

namespace {
std::atomic<CollectionObserver> gObserver{nullptr};
}  // namespace

void setCollectionObserver(CollectionObserver observer) { gObserver.store(observer); }

namespace {
std::atomic<KeptObjectObserver*> gKeptObserver{nullptr};
}  // namespace

void setKeptObjectObserver(KeptObjectObserver* observer) { gKeptObserver.store(observer); }

namespace {

// A point where a crash test may end the process, or a test fail the
// collection.
inline void step() {
#ifdef ODB_TEST_HOOKS
  const int n = gSteps.fetch_add(1) + 1;
  if (n == gCrashStep.load()) ::kill(::getpid(), SIGKILL);
  if (n == gFailStep.load()) throw OdbExceptionBase("GC: failed at a test's step");
#endif
}

struct GcCounters {
  std::int32_t blocks = 0;
  std::int32_t objects = 0;
  std::int32_t removed = 0;
  std::int32_t mayNotRemove = 0;
  std::int32_t rawBlocks = 0;
  std::int32_t rawRemoved = 0;
  std::int32_t blobsRemoved = 0;
  std::int32_t refRaw = 0;
  std::int32_t refBlobs = 0;
  std::int32_t refIds = 0;
};

class Collector {
public:
  explicit Collector(OdbStorageImp& storage)
      : fStorage(storage),
        fIds(static_cast<OdbIdManagerMaster&>(storage.idManager()).getFirstId(),
             static_cast<OdbIdManagerMaster&>(storage.idManager()).getLastId()),
        fRaw(0, storage.header()->fileSize / 8),
        fBlobs(0, std::max<std::uint32_t>(OdbBlobManager::cube(storage.blobManager()->width()), 1) - 1) {}

  // Marks, frees what nothing reaches but blobs, and commits; throws with
  // the pages as they were (the caller takes them back).
  void collectObjects();
  // In a transaction of its own: the blobs nothing refers to.
  void collectBlobs();

private:
  OdbObject* objectOf(std::uint32_t id) {
    if (!fIds.inRange(id) || fStorage.checkId(id) != isAllocatedId) return nullptr;
    auto* object = static_cast<OdbObject*>(fStorage.objectAddress(id));
    return fStorage.classOf(object) ? object : nullptr;
  }
  // Fails the collection: the object's contents could not be read.
  [[noreturn]] void unreadable(std::uint32_t id, const char* what, const char* cause);
  // The object's referenced ids, raw data and blobs: its field transfer in
  // the three enumeration modes, on one scratch image the run reuses.
  void enumerate(OdbObject* object, bool withIds);
  void markIds();
  // Marks what the ids on the stack reach (marked themselves already).
  void markFrom(std::vector<std::uint32_t>& stack, KeptObjectObserver* observer);
  // Unmarked objects the observer keeps as waiting, with what they reach.
  void markWaiting(const std::vector<OdbObject*>& unmarked);
  // Marks the raw data and blobs the last enumeration found.
  void markEnumerated();
  void markRawAndBlobs(OdbObject* object);
  void markRaw(void* raw);
  void markBlob(std::uint32_t blobId);
  void removeObjects();
  void removeRawData();
  void removeBlobs();

  OdbStorageImp& fStorage;
  BitSet fIds;
  BitSet fRaw;
  BitSet fBlobs;
  GcCounters fCount;
  std::vector<std::uint64_t> fScratch;
  std::vector<std::uint32_t> fLiveRefs;
  OdbIdSlotList fIdSlots;
  OdbRawSlotList fRawSlots;
  OdbBlobIdList fBlobIds;
  // Ids freed: their transient fields go once the commit stands.
  std::vector<std::uint32_t> fFreed;
};

void Collector::enumerate(OdbObject* object, bool withIds) {
  const OdbClassDescriptor* descriptor = fStorage.classOf(object);
  const std::size_t words = (descriptor->size + 7) / 8 + 1;
  if (fScratch.size() < words) fScratch.resize(words);
  auto* scratch = reinterpret_cast<OdbObject*>(fScratch.data());
  const auto pass = [&](std::int32_t mode, void* list) {
    std::fill(fScratch.begin(), fScratch.begin() + std::ptrdiff_t(words), 0);
    descriptor->installTable(fScratch.data());
    TransferModeScope scope(mode, list);
    object->copyTo(scratch);
  };
  fIdSlots.clear();
  fRawSlots.clear();
  fBlobIds.clear();
  if (withIds) pass(tmEnumIds, &fIdSlots);
  pass(tmEnumRawData, &fRawSlots);
  pass(tmEnumBlobs, &fBlobIds);
}

void Collector::unreadable(std::uint32_t id, const char* what, const char* cause) {
  String::String text;
  text.format(0, "GC cannot read the %s of object %08X: %s", what, unsigned(id), cause);
  VTRACE(1, "ODB: %s", text.c_str());
  throw OdbExceptionBase(text.c_str());
}

void Collector::markIds() {
  OdbObject* root = fStorage.systemRoot();
  ODB_REQUIRE(root != nullptr, "systemRoot");
  std::vector<std::uint32_t> stack{root->fid};
  fIds.set(root->fid);
  markFrom(stack, gKeptObserver.load());
  fCount.refIds = std::int32_t(fIds.count());
  VTRACE(2, "ODB: Found referenced %d id's", int(fCount.refIds));
  step();
}

void Collector::markFrom(std::vector<std::uint32_t>& stack, KeptObjectObserver* observer) {
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    OdbObject* object = objectOf(id);
    if (!object) unreadable(id, "class", "no object of a known class at its id");
    VTRACE(1, "ODB: GC - enumerate raw data and blob for object id=%08X", unsigned(id));
    try {
      enumerate(object, true);
    } catch (const std::exception& e) {
      unreadable(id, "references, raw data or blobs", e.what());
    }
    markEnumerated();
    fLiveRefs.clear();
    for (std::uint32_t i = 0; i < fIdSlots.size(); ++i) {
      const std::uint32_t ref = fIdSlots[i]->id;
      if (!ref || !fIds.inRange(ref)) continue;
      // A reference to no object (a stale id) holds nothing to keep.
      if (fStorage.checkId(ref) != isAllocatedId) continue;
      if (observer) fLiveRefs.push_back(ref);
      if (fIds.test(ref)) continue;
      fIds.set(ref);
      stack.push_back(ref);
    }
    if (observer) observer->kept(object, id, fLiveRefs.data(), std::uint32_t(fLiveRefs.size()));
  }
}

void Collector::markWaiting(const std::vector<OdbObject*>& unmarked) {
  KeptObjectObserver* const observer = gKeptObserver.load();
  if (!observer) return;
  // All decided on the marking from the root alone (before any marking
  // from a waiting one): what one reaches does not make another waiting.
  const auto marked = [](const void* marks, std::uint32_t id) {
    const auto* bits = static_cast<const BitSet*>(marks);
    return bits->inRange(id) && bits->test(id);
  };
  std::vector<std::uint32_t> waiting;
  for (OdbObject* object : unmarked)
    if (observer->keepsWaiting(object, marked, &fIds)) waiting.push_back(object->fid);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t id : waiting) {
    if (fIds.test(id)) continue;  // reached from another waiting one
    observer->waitingFrom(id);
    fIds.set(id);
    stack.push_back(id);
    markFrom(stack, observer);
  }
  if (!waiting.empty()) VTRACE(1, "ODB: GC keeps %d objects waiting for their holders", int(waiting.size()));
}

void Collector::markRaw(void* raw) {
  if (!raw) return;
  VTRACE(2, "ODB: GC - found raw data %p", raw);
  const std::uint32_t bit = fStorage.heap().offsetOf(fStorage.heap().findObjectHeader(raw)) / 8;
  if (fRaw.test(bit)) {
    VTRACE(1, "ODB: GC found cross reference to raw data %p", raw);
    ODB_REQUIRE(false, "false");
  }
  fRaw.set(bit);
  ++fCount.refRaw;
}

void Collector::markBlob(std::uint32_t blobId) {
  if (!blobId) return;
  VTRACE(2, "ODB: GC - found blob %08X", unsigned(blobId));
  const std::uint32_t bit = OdbBlobManager::id2index(OdbBlobId::fromUInt(blobId));
  if (!fBlobs.inRange(bit)) return;
  if (fBlobs.test(bit)) {
    VTRACE(1, "ODB: GC found cross reference to blob %08X", unsigned(blobId));
    ODB_REQUIRE(false, "false");
  }
  fBlobs.set(bit);
  ++fCount.refBlobs;
}

void Collector::markEnumerated() {
  for (std::uint32_t i = 0; i < fRawSlots.size(); ++i) markRaw(fRawSlots[i]->getRaw());
  for (std::uint32_t i = 0; i < fBlobIds.size(); ++i) markBlob(fBlobIds[i].toUInt());
}

void Collector::markRawAndBlobs(OdbObject* object) {
  VTRACE(1, "ODB: GC - enumerate raw data and blob for object id=%08X", unsigned(object->fid));
  try {
    enumerate(object, false);
  } catch (const std::exception& e) {
    unreadable(object->fid, "raw data and blobs", e.what());
  }
  markEnumerated();
}

void Collector::removeObjects() {
  VTRACE(2, "ODB: GC removing unreferenced Objects");
  std::vector<OdbObject*> doomed;
  const std::int32_t raw0 = fCount.refRaw;
  const std::int32_t blobs0 = fCount.refBlobs;
  std::vector<OdbObject*> unmarked;
  for (BlockHdr* bp = fStorage.heap().firstObject(); bp; bp = fStorage.heap().nextObject(bp)) {
    ++fCount.blocks;
    if (bp->cid < scFirstCid) continue;
    auto* object = static_cast<OdbObject*>(OdbStorageHeap::body(bp));
    if (!fStorage.classOf(object)) continue;
    ++fCount.objects;
    const std::uint32_t id = object->fid;
    if (fIds.inRange(id) && fIds.test(id)) continue;
    unmarked.push_back(object);
  }
  markWaiting(unmarked);
  for (OdbObject* object : unmarked) {
    const std::uint32_t id = object->fid;
    if (fIds.inRange(id) && fIds.test(id)) continue;
    if (object->mayBeRemoved()) {
      VTRACE(2, "ODB: GC removing unreferenced Object %08X", unsigned(id));
      doomed.push_back(object);
    } else {
      VTRACE(2, "ODB: GC can't remove unreferenced Object %08X", unsigned(id));
      ++fCount.mayNotRemove;
      markRawAndBlobs(object);
    }
  }
  // Every doomed object is told while all of them still exist (a chain
  // member may name another doomed one); freed after the walk, as a freed
  // block may merge with its neighbours.
  if (const CollectionObserver observer = gObserver.load())
    for (OdbObject* object : doomed) observer(object);
  for (OdbObject* object : doomed) {
    fFreed.push_back(object->fid);
    fStorage.freeObject(object);
    ++fCount.removed;
    step();
  }
  if (fCount.mayNotRemove)
    VTRACE(2, "ODB: Can't clean %d objects. Added %d referenced raw data and %d blobs", int(fCount.mayNotRemove),
           int(fCount.refRaw - raw0), int(fCount.refBlobs - blobs0));
}

void Collector::removeRawData() {
  VTRACE(2, "ODB: GC removing unreferenced raw data");
  std::vector<void*> doomed;
  for (BlockHdr* bp = fStorage.heap().firstObject(); bp; bp = fStorage.heap().nextObject(bp)) {
    if (bp->cid != scRawDataCid) continue;
    ++fCount.rawBlocks;
    // Blocks beyond the marked range came with this run (its images).
    const std::uint32_t bit = fStorage.heap().offsetOf(bp) / 8;
    if (!fRaw.inRange(bit) || fRaw.test(bit)) continue;
    VTRACE(2, "ODB: GC removing unreferenced Raw data %p", OdbStorageHeap::body(bp));
    doomed.push_back(OdbStorageHeap::body(bp));
  }
  for (void* body : doomed) {
    fStorage.freeRawData(body);
    step();
  }
  fCount.rawRemoved = std::int32_t(doomed.size());
}

void Collector::removeBlobs() {
  VTRACE(2, "ODB: GC removing unreferenced blobs");
  OdbBlobManager& blobs = *fStorage.blobManager();
  const std::uint16_t w = blobs.width();
  for (std::uint32_t index = 1; w && index < OdbBlobManager::cube(w); ++index) {
    if (fBlobs.test(index)) continue;
    if (blobs.entry(index) >= 0x80000000u) continue;
    const OdbBlobId id = OdbBlobManager::index2id(index);
    if (!id.allocated()) continue;
    VTRACE(2, "ODB: GC removing unreferenced blob %p", reinterpret_cast<void*>(std::uintptr_t(id.toUInt())));
    blobs.deleteBlob(id);
    ++fCount.blobsRemoved;
    step();
  }
}

void Collector::collectObjects() {
  markIds();
  VTRACE(2, "ODB: Found referenced %d raw datas, %d blobs ", int(fCount.refRaw), int(fCount.refBlobs));
  VTRACE(2, "ODB: GC continuing...");
  removeObjects();
  removeRawData();
  step();
  // A commit that fails leaves the pages to the caller's rollback.
  if (fStorage.commit() != 1) throw OdbExceptionBase("GC: the commit of the collection failed");
  for (const std::uint32_t id : fFreed) fStorage.removeTransientFields(id);
  VTRACE(1, "ODB: GC found total %d block. %d - object (%d - refd), %d - raw data (%d - refd)", int(fCount.blocks),
         int(fCount.objects), int(fCount.refIds), int(fCount.rawBlocks), int(fCount.refRaw));
  VTRACE(1, "ODB: GC cleaned %d id's, %d - can't clean, cleaned %d - raw data", int(fCount.removed),
         int(fCount.mayNotRemove), int(fCount.rawRemoved));
}

void Collector::collectBlobs() {
  fStorage.beginTransaction();
  try {
    removeBlobs();
    if (fStorage.commit() != 1) throw OdbExceptionBase("GC: the commit of the blobs' removal failed");
  } catch (const std::exception& e) {
    fStorage.rollback();
    // A storage that can no longer write stops the start. Otherwise the
    // blobs, which nothing refers to, wait for the next collection (not
    // even the removal's small records may have fitted).
    if (fStorage.refusesCommits()) throw;
    VTRACE(1, "ODB: GC leaves the unreferenced blobs to the next collection: %s", e.what());
    fCount.blobsRemoved = 0;
  }
  VTRACE(1, "ODB: GC found referenced %d blobs, cleaned %d", int(fCount.refBlobs), int(fCount.blobsRemoved));
}

}  // namespace

void OdbStorageImp::GC() {
  if (fSlave) return;
#ifdef ODB_TEST_HOOKS
  gSteps.store(0);
#endif
  // The page rollback below would take another transaction's changes back
  // with the collection's.
  if (!pendingImages(*this).empty()) throw OdbExceptionBase("GC: a transaction is open on the storage");
  // What was written outside every transaction (the stamp ceiling, the
  // moves log) stays whatever becomes of the collection.
  writeDurably();
  struct Exclusive {
    OdbStorageImp& storage;
    explicit Exclusive(OdbStorageImp& s) : storage(s) { storage.setExclusive(true); }
    ~Exclusive() { storage.setExclusive(false); }
  } exclusive(*this);
  beginTransaction();
  VTRACE(1, "ODB: GC begining...");
  Collector collector(*this);
  try {
    collector.collectObjects();
  } catch (...) {
    rollbackAlone();
    throw;
  }
  collector.collectBlobs();
  VTRACE(1, "ODB: GC finished!!!");
}

void OdbStorageImp::rollbackAlone() {
  // The pages first: the level's end (no image to apply) then raises the
  // rollback's events over the state as it was.
  rollbackPages();
  serverRollback();
}

void OdbStorageImp::heapStatistics() {
  std::map<std::uint32_t, std::uint32_t> counts;
  for (BlockHdr* bp = fHeap->firstObject(); bp; bp = fHeap->nextObject(bp)) ++counts[bp->size];
  std::uint64_t totalSize = 0;
  std::uint64_t totalCount = 0;
  for (const auto& [size, count] : counts) {
    VTRACE(1, "STAT: size: %d, count: %d", int(size), int(count));
    totalSize += std::uint64_t(size) * count;
    totalCount += count;
  }
  VTRACE(1, "STAT: TOTAL size: %d, count: %d", int(totalSize), int(totalCount));
}

}  // namespace Vexil::Odb

#endif

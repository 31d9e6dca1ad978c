// Object access: creating and freeing objects and raw data, finding objects
// by id, id queries, the application and named roots, transient fields.
#include <cstring>

#include "_Arena.h"
#include "_OdbAllocators.h"
#include "_OdbEvents.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbSysRoot.h"
#include "_OdbTransfer.h"
#include "_debug.h"

// Turns ids and addresses into objects and back for one storage, keeping three things in step: the
// heap block, its class id in the block header and the id map, which holds offsets from the
// storage base. Creation allocates a zeroed block, then enters an id and writes it into the
// object; freeing reads the id back out of the object before the block goes. Named roots live in
// the system root object as an array of pairs in raw-data blocks, addressed by offsets from the
// base. Transient fields stay outside the storage, in a map keyed by the id stored in the object.
// With VEXIL_SERVER_BUILD, creating and freeing objects with ids also takes locks on those ids.
VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

ODB_REGISTER_CLASS_NAMED(OdbSysDatabaseRoot, "OdbSysDatabaseRoot", "OdbObject", 0)

// ---- creating and freeing ----

OdbObject* OdbStorageImp::allocateObject(std::uint16_t classAppId, std::uint32_t size) {
  ODB_REQUIRE(classAppId < OdbClassDescriptor::count(), "classAppId < OdbClassDescriptor::count");
  const std::uint16_t cid = fClassTable->cidOf(classAppId);
  ODB_REQUIRE(cid != 0, "cid!=0");
  BlockHdr* bp = fHeap->allocateBlock(size);
  if (!bp) {
    throwIfCannotGrow();
    return nullptr;
  }
  bp->cid = cid;
  void* body = OdbStorageHeap::body(bp);
  // Must come before the id is written below, since it clears the whole body, the id's place
  // included.
  std::memset(body, 0, size);
  const OdbClassDescriptor* d = fClassTable->descriptorOf(cid);
  if (d && d->haveId()) {
    const std::uint32_t id = fIdManager->allocateId(fHeap->offsetOf(body));
    if (!id) {
      // An object without an id could never be found or freed again.
      VTRACE(1, "Can't allocate an id for a new object of class %s", d->name);
      fHeap->freeHeapBlock(body);
      throwIfCannotGrow();
      return nullptr;
    }
    std::memcpy(static_cast<char*>(body) + OdbClassDescriptor::kIdShift, &id, sizeof id);
    // Leaves word of the new id for the constructor that normally follows; createObject, which
    // runs none, takes the note back.
    OdbObjectDetail::notePendingObject(body, id);
#ifdef VEXIL_SERVER_BUILD
    createLock(id, isFreeId);
#endif
  }
  return static_cast<OdbObject*>(body);
}

// Null is ignored. A block whose class id is below scFirstCid, such as raw data, fails the
// requirement and is not freed.
void OdbStorageImp::freeObject(OdbObject* object) {
  if (!object) return;
  BlockHdr* bp = fHeap->findObjectHeader(object);
  ODB_REQUIRE(bp && bp->cid >= scFirstCid, "((BlockHdr *)findObjectHeader(object))->cid>=scFirstCid");
  // Read while the block is still allocated: the id is needed for the lock and the map entry. It
  // is 0 for an object without an id, and then neither is touched.
  const std::uint32_t id = odbIdOf(object);
#ifdef VEXIL_SERVER_BUILD
  if (id) lockForDelete(id);
#endif
  if (id) fIdManager->freeId(id);
  fHeap->freeHeapBlock(object);
}

void* OdbStorageImp::allocateRawData(std::uint32_t size) {
  BlockHdr* bp = fHeap->allocateRawData(size);
  if (!bp) throwIfCannotGrow();
  return bp ? OdbStorageHeap::body(bp) : nullptr;
}

void OdbStorageImp::freeRawData(void* pointer) {
  if (!pointer) return;
  BlockHdr* bp = fHeap->findObjectHeader(pointer);
  ODB_REQUIRE(bp && bp->cid == scRawDataCid, "((BlockHdr *)findObjectHeader(ptr))->cid==scRawDataCid");
  fHeap->freeHeapBlock(pointer);
}

// Creates an object from its descriptor alone: the body stays all zero except for the id and what
// installTable sets, because no constructor runs.
OdbObject* OdbStorageImp::createObject(const OdbClassDescriptor* descriptor) {
  ODB_REQUIRE(descriptor != nullptr, "classDesc!=0");
  OdbObject* object = allocateObject(descriptor->classAppId, descriptor->size);
  if (!object) return nullptr;
  OdbObjectDetail::dropPendingObject(object);  // no constructor runs
  descriptor->installTable(object);
  return object;
}

// Returns the object that already has this id, or makes one under exactly this id. An existing
// object is returned as it is, without comparing its class with className; created tells the
// caller which case it was.
OdbObject* OdbStorageImp::getOrCreateObject(const char* className, std::uint32_t id, bool& created) {
  created = false;
  const int state = fIdManager->checkId(id);
  if (state == isAllocatedId) {
#ifdef VEXIL_SERVER_BUILD
    writeLock(id);
#endif
    return static_cast<OdbObject*>(objectAddress(id));
  }
  const OdbClassDescriptor* classDesc = findClassDescriptor(className);
  ODB_REQUIRE(classDesc != nullptr, "classDesc!=0");
  ODB_REQUIRE(classDesc->haveId(), "classDesc->haveId()");
  const std::uint16_t cid = fClassTable->cidOf(classDesc->classAppId);
  ODB_REQUIRE(cid != 0, "cid!=0");
  // Does not go through allocateObject, because that would draw a fresh id from the id manager
  // instead of using the one asked for.
  BlockHdr* bp = fHeap->allocateBlock(classDesc->size);
  if (!bp) {
    throwIfCannotGrow();
    return nullptr;
  }
  created = true;
  bp->cid = cid;
  void* body = OdbStorageHeap::body(bp);
  std::memset(body, 0, classDesc->size);
  classDesc->installTable(body);
  const std::uint32_t offset = fHeap->offsetOf(body);
  std::uint32_t newId = id;
  // A reserved id already has its entry, so it is only pointed at the new block and newId stays
  // equal to id. Other states need a new entry, and only that path can leave newId at 0.
  if (state == isReservedId)
    fIdManager->remapId(id, offset);
  else
    newId = fIdManager->allocateIdAs(offset, id);
  if (!newId) {
    // The id map could not take the entry.
    fHeap->freeHeapBlock(body);
    created = false;
    throwIfCannotGrow();
    return nullptr;
  }
  std::memcpy(static_cast<char*>(body) + OdbClassDescriptor::kIdShift, &newId, sizeof newId);
#ifdef VEXIL_SERVER_BUILD
  // Passes the state the id had before this call, whereas allocateObject always passes isFreeId.
  createLock(newId, state);
#endif
  return static_cast<OdbObject*>(body);
}

// Rewrites only the id stored in the object; the id map is not changed here. The object must still
// be reachable through oldId and carry it, so a second call with the same oldId fails the
// requirement.
void OdbStorageImp::changeObjectId(std::uint32_t oldId, std::uint32_t newId) {
  void* obj = objectAddress(oldId);
  VTRACE(2, "fileSize = %d, obj=%p", int(storageHeader->fileSize), obj);
  ODB_REQUIRE(ptrInHeap(obj) && odbIdOf(obj) == oldId, "ptrInHeap(obj) && obj->fid == oldId");
  std::memcpy(static_cast<char*>(obj) + OdbClassDescriptor::kIdShift, &newId, sizeof newId);
}

BlockHdr* OdbStorageImp::getRawDataBlock(const void* pointer, void*& body, std::uint32_t& size) {
  BlockHdr* bp = fHeap->findObjectHeader(pointer);
  ODB_REQUIRE(bp && bp->cid == scRawDataCid, "bp->cid==scRawDataCid");
  body = OdbStorageHeap::body(bp);
  size = bp->size;
  return bp;
}

// True for addresses from the end of the header reserve up to, but not including, fileSize.
// Without a storage header the answer is false.
bool OdbStorageImp::ptrInHeap(const void* pointer) const {
  const char* p = static_cast<const char*>(pointer);
  const char* base = reinterpret_cast<const char*>(storageHeader);
  return base && p >= base + ODB_STORAGE_HEADER_RESERVE_SIZE && p < base + storageHeader->fileSize;
}

// Adds the mapped offset to the storage base. An offset of 0 therefore yields the base itself, not
// null, so callers check the id or the result first.
void* OdbStorageImp::objectAddress(std::uint32_t id) {
  return reinterpret_cast<char*>(storageHeader) + fIdManager->mapId(id);
}

// ---- finding objects ----

OdbObject* OdbStorageImp::getObject(std::uint32_t id) {
  for (;;) {
    const int state = fIdManager->checkId(id);
    if (state == isAllocatedId) break;
    String::String text;
    text.format(0, "getObject - illegal ID =%x state=%d", unsigned(id), state);
    OdbIllegalIdInfo info{id, std::uint32_t(state), std::uint32_t(OdbIdManager::getIdKind(id))};
    const int answer = raiseError(ODB_ERR_ILLEGAL_ID, text.c_str(), &info);
    if (answer == ODB_ANSWER_NULL) return nullptr;
    if (answer == ODB_ANSWER_RETRY) continue;
    ODB_REQUIRE_MSG(false, "false", text.c_str());
  }
  auto* object = static_cast<OdbObject*>(objectAddress(id));
  fFacade->raiseObjectAccess(object);
  return object;
}

// Quiet counterpart of getObject: an unknown id gives null and raises no error. The access event
// is still raised for an object that is found.
OdbObject* OdbStorageImp::findObject(std::uint32_t id) {
  if (OdbIdManager::getIdKind(id) == isNotAnId || fIdManager->checkId(id) != isAllocatedId) return nullptr;
  auto* object = static_cast<OdbObject*>(objectAddress(id));
  fFacade->raiseObjectAccess(object);
  return object;
}

OdbObject* OdbStorageImp::objectOfAddress(const void* address) {
  BlockHdr* bp = fHeap->findObjectHeader(address);
  return bp ? static_cast<OdbObject*>(OdbStorageHeap::body(bp)) : nullptr;
}

const OdbClassDescriptor* OdbStorageImp::classOf(const OdbObject* object) {
  BlockHdr* bp = fHeap->findObjectHeader(object);
  ODB_REQUIRE(bp != nullptr, "bp!=0");
  return fClassTable->descriptorOf(bp->cid);
}

// ---- ids ----

std::uint32_t OdbStorageImp::reserveId() { return fIdManager->reserveId(); }
int OdbStorageImp::checkId(std::uint32_t id) { return fIdManager->checkId(id); }
std::uint32_t OdbStorageImp::getMasterId(std::uint32_t id) { return fIdManager->getMasterId(id); }

// A global id counts as having a master. A local id has one only when getMasterId returns
// something other than the id itself; other kinds answer false.
bool OdbStorageImp::hasMasterId(std::uint32_t id) {
  const int kind = OdbIdManager::getIdKind(id);
  if (kind == isGlobalId) return true;
  return kind == isLocalId && fIdManager->getMasterId(id) != id;
}

bool OdbStorageImp::isLocalOnly(std::uint32_t id) {
  return OdbIdManager::getIdKind(id) == isLocalId && fIdManager->getMasterId(id) == id;
}

// Translates an id into the one stored in the object it maps to, so different ids mapped to one
// object give the same result. An id with no offset comes back unchanged, and 0 stays 0.
std::uint32_t OdbStorageImp::toObjectId(std::uint32_t id) {
  if (!id) return 0;
  const std::uint32_t offset = fIdManager->mapId(id);
  if (!offset) return id;
  return odbIdOf(reinterpret_cast<char*>(storageHeader) + offset);
}

// The map is updated first, so the object's onAssignMaster already sees the new assignment. The
// object is looked up by localId afterwards, which must therefore still map to it.
void OdbStorageImp::assignMaster(std::uint32_t localId, std::uint32_t globalId) {
  fIdManager->assignMaster(localId, globalId);
  static_cast<OdbObject*>(objectAddress(localId))->onAssignMaster(localId, globalId);
}

// ---- roots ----

OdbObject* OdbStorageImp::systemRoot() {
  void* p = storageHeader ? storageHeader->systemRoot.get() : nullptr;
  if (!p || !ptrInHeap(p)) return nullptr;
  BlockHdr* bp = fHeap->findBlock(p);
  if (!bp || OdbStorageHeap::body(bp) != p || bp->cid < scFirstCid) return nullptr;
  return fClassTable->descriptorOf(bp->cid) == &OdbSysDatabaseRoot::classDescriptor ? static_cast<OdbObject*>(p)
                                                                                       : nullptr;
}

namespace {
OdbSysDatabaseRoot* requireRoot(OdbObject* object) {
  auto* root = static_cast<OdbSysDatabaseRoot*>(object);
  ODB_REQUIRE(root != nullptr, "root");
  return root;
}
}  // namespace

OdbObject* OdbStorageImp::getRoot() { return requireRoot(systemRoot())->applicationRoot(); }

void OdbStorageImp::setRoot(OdbObject* object) {
  requireRoot(systemRoot())->setApplicationRootId(object ? object->fid : 0);
}

// Null both for an unknown name and for a pair whose id is 0. A nonzero id goes through getObject,
// so an illegal one is reported.
OdbObject* OdbStorageImp::getNamedRoot(const char* name) {
  OdbSysDatabaseRoot* root = requireRoot(systemRoot());
  const int index = root->findPair(name);
  if (index < 0) return nullptr;
  const std::uint32_t id = root->pairAt(std::uint32_t(index))->objectId;
  return id ? getObject(id) : nullptr;
}

// Replaces the id of an existing pair or adds a pair. A null object removes an existing pair, but
// the object it named is not deleted.
void OdbStorageImp::setNamedRoot(const char* name, OdbObject* object) {
  OdbSysDatabaseRoot* root = requireRoot(systemRoot());
  const std::uint32_t id = object ? object->fid : 0;
  const int index = root->findPair(name);
  if (index < 0) {
    root->setPair(name, id);
    return;
  }
  root->pairAt(std::uint32_t(index))->objectId = id;
  if (!object) root->removePair(std::uint32_t(index));
}

// ---- transient fields ----

OdbObjectTransientFieldsBase* OdbStorageImp::getTransientFields(std::uint32_t id) {
  const auto it = fTransientFields.find(toObjectId(id));
  return it == fTransientFields.end() ? nullptr : it->second;
}

// The map owns the fields: the previous ones are deleted unless the same pointer is set again,
// which would otherwise leave a dangling entry.
void OdbStorageImp::setTransientFields(std::uint32_t id, OdbObjectTransientFieldsBase* fields) {
  OdbObjectTransientFieldsBase*& slot = fTransientFields[toObjectId(id)];
  if (slot != fields) delete slot;
  slot = fields;
}

// The key is found through toObjectId, so call this while the id still maps to its object.
// Afterwards an id that differs from the stored one no longer finds the entry.
void OdbStorageImp::removeTransientFields(std::uint32_t id) {
  if (fTransientFields.empty() || !id) return;
  const auto it = fTransientFields.find(toObjectId(id));
  if (it == fTransientFields.end()) return;
  delete it->second;
  fTransientFields.erase(it);
}

// ---- the system root ----

OdbStorage* OdbSysDatabaseRoot::holder() const { return StorageMap::findStorage(this); }

char* OdbSysDatabaseRoot::storageBase() const {
  const StorageMapEntry* entry = StorageMap::entryOf(this);
  ODB_REQUIRE(entry && entry->base, "storage!=0");
  return static_cast<char*>(entry->base);
}

OdbRootPair* OdbSysDatabaseRoot::pairAt(std::uint32_t index) const {
  ODB_REQUIRE(index < fNamedRoots.size, "index<fSize");
  return reinterpret_cast<OdbRootPair*>(storageBase() + fNamedRoots.array) + index;
}

const char* OdbSysDatabaseRoot::nameAt(std::uint32_t index) const {
  const std::uint32_t name = pairAt(index)->name;
  return name ? storageBase() + name : "";
}

// Linear search with an exact, case-sensitive comparison. A null name is treated as the empty
// string, and so is a pair whose name offset is 0.
int OdbSysDatabaseRoot::findPair(const char* name) const {
  for (std::uint32_t i = 0; i < fNamedRoots.size; ++i)
    if (std::strcmp(nameAt(i), name ? name : "") == 0) return int(i);
  return -1;
}

// Appends a pair without looking for the name, so the caller must have found that it is absent.
// Both allocations may throw; size is raised last, so a failure leaves the existing pairs intact.
void OdbSysDatabaseRoot::setPair(const char* name, std::uint32_t objectId) {
  OdbStorage* storage = holder();
  char* base = storageBase();
  if (fNamedRoots.size == fNamedRoots.capacity) {
    // The capacity doubles from 1: 1, 2, 4, 8. A full array of 4 pairs moves to a new block for 8,
    // and the old block is freed only after its pairs are copied.
    const std::uint32_t capacity = fNamedRoots.capacity ? 2 * fNamedRoots.capacity : 1;
    auto* array = static_cast<char*>(storage->allocateRawData(capacity * sizeof(OdbRootPair)));
    if (!array) throw OdbExceptionBase("Out of storage space.");
    if (fNamedRoots.array) {
      std::memcpy(array, base + fNamedRoots.array, fNamedRoots.size * sizeof(OdbRootPair));
      storage->freeRawData(base + fNamedRoots.array);
    }
    fNamedRoots.array = static_cast<std::uint32_t>(array - base);
    fNamedRoots.capacity = capacity;
  }
  // A persistent string: {length, capacity = length | 3, characters, NUL}.
  const auto length = static_cast<std::uint32_t>(std::strlen(name ? name : ""));
  // Setting the low two bits makes capacity + 9 a multiple of 4. A name of 5 characters gets
  // capacity 7 and a block of 16 bytes: 8 for the two counts, 7 for characters and 1 for the NUL.
  const std::uint32_t capacity = length | 3;
  auto* block = static_cast<char*>(storage->allocateRawData(capacity + 9));
  if (!block) throw OdbExceptionBase("Out of storage space.");
  std::memcpy(block, &length, 4);
  std::memcpy(block + 4, &capacity, 4);
  if (length) std::memcpy(block + 8, name, length);
  // Computed directly, because pairAt rejects an index equal to size.
  OdbRootPair* pair = reinterpret_cast<OdbRootPair*>(base + fNamedRoots.array) + fNamedRoots.size;
  // The offset points at the characters, 8 bytes into the block; removePair subtracts the same 8
  // to free it.
  pair->name = static_cast<std::uint32_t>(block + 8 - base);
  pair->objectId = objectId;
  ++fNamedRoots.size;
}

// Frees the name and closes the gap, keeping the order of the rest. With 5 pairs, removing index 1
// moves 3 pairs down, so pointers to pairs from that index on no longer refer to the same pair.
// Capacity stays, and the object is left alone.
void OdbSysDatabaseRoot::removePair(std::uint32_t index) {
  OdbRootPair* pair = pairAt(index);
  if (pair->name) holder()->freeRawData(storageBase() + pair->name - 8);
  const std::uint32_t after = fNamedRoots.size - index - 1;
  if (after) std::memmove(pair, pair + 1, after * sizeof(OdbRootPair));
  --fNamedRoots.size;
}

// The array and name offsets are raw-data pointers of the storage that
// holds the root: the same 4 bytes as the raw-data member.
static_assert(sizeof(OdbRawDataPtrBase) == sizeof(std::uint32_t));

// True in the transfer modes that visit references instead of copying the object's contents.
bool OdbSysDatabaseRoot::isEnumeration() {
  const std::int32_t mode = transferMode();
  return mode == tmEnumIds || mode == tmEnumRawData || mode == tmEnumBlobs;
}

// Reports the slots that fit the current mode: object ids for tmEnumIds, the array and the nonzero
// names for tmEnumRawData, nothing for tmEnumBlobs.
void OdbSysDatabaseRoot::enumNamedRoots() const {
  const std::int32_t mode = transferMode();
  // The array stays allocated when its last pair goes: it is the root's
  // block whatever the size.
  if (mode == tmEnumRawData && fNamedRoots.array)
    Transfer::noteRawSlot(reinterpret_cast<const OdbRawDataPtrBase*>(&fNamedRoots.array));
  if (mode == tmEnumBlobs) return;
  for (std::uint32_t i = 0; i < fNamedRoots.size; ++i) {
    OdbRootPair* pair = pairAt(i);
    if (mode == tmEnumIds)
      Transfer::noteIdSlot(&pair->objectId, true);
    else if (pair->name)
      Transfer::noteRawSlot(reinterpret_cast<const OdbRawDataPtrBase*>(&pair->name));
  }
}

// Outside the enumeration modes only the base class's part is done, and the roots are not carried
// over. The named roots are visited in the source, as this object's own array is not filled here.
void OdbSysDatabaseRoot::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  if (!isEnumeration()) return;
  auto* s = static_cast<OdbSysDatabaseRoot*>(source);
  fApplicationRoot = s->fApplicationRoot;
  s->enumNamedRoots();
}

void OdbSysDatabaseRoot::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  if (!isEnumeration()) return;
  static_cast<OdbSysDatabaseRoot*>(destination)->fApplicationRoot = fApplicationRoot;
  enumNamedRoots();
}

// Deletes the named objects along with the pairs, unlike removePair alone. Without a holding
// storage there is nothing to resolve offsets against, so it returns at once.
OdbSysDatabaseRoot::~OdbSysDatabaseRoot() {
  OdbStorage* storage = holder();
  if (!storage) return;
  // Pairs own their objects and names; the application root follows as
  // the owning member's destructor.
  while (fNamedRoots.size) {
    // Working from the end means removePair never has to move pairs. The id is read before the
    // pair goes.
    const std::uint32_t last = fNamedRoots.size - 1;
    const std::uint32_t id = pairAt(last)->objectId;
    if (OdbObject* object = id ? storage->getObject(id) : nullptr) delete object;
    removePair(last);
  }
  if (fNamedRoots.array) storage->freeRawData(storageBase() + fNamedRoots.array);
  // Clears the offset of the freed array along with both counts.
  fNamedRoots = OdbRootPairVector{0, 0, 0};
}

}  // namespace Vexil::Odb

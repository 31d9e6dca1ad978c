/*
 * Gives each storage its ids by routing calls to the map that holds them. The master sends
 * everything to one standard map; the slave picks the translated local map or the associated
 * global one by comparing the id with ODB_GLOBAL_FIRST_ID, and keeps the two in step for linked
 * objects. The link is stored in the local entry alone, so work that must reach both ids starts
 * from the local one. A storage opens or creates the maps first, which sets formatVer, and upgrade
 * then brings older maps to the current format. Where a link is made, the tree is changed before
 * the local entry, because only the tree may need to grow.
 */
#include "_OdbIdManager.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Platform/_platform.h"
#include "_OdbIdIterator.h"
#include "_OdbRequire.h"
#include "_OdbStorageDamagedError.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {

// Reported for calls that have no meaning in a manager's role: assigning a master id in a master,
// reserving an id in a slave.
constexpr const char* kInternalError = "Internal error. Contact developer.";

// True when the top bit is set: 0x80000001 is negative, 0x7FFFFFFF is not. Both mapId methods use
// it to tell stored values that are no object offset.
bool isNegative(std::uint32_t value) { return static_cast<std::int32_t>(value) < 0; }

// A private copy of a map file for the conversion to read from.
String::String copyToTemp(const String::String& source) {
  const String::String copy = Platforms::Win32Platform::createTempFile();
  std::error_code error;
  // The name may already exist as a file, so the copy has to be allowed to overwrite it.
  std::filesystem::copy_file(source.c_str(), copy.c_str(), std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) {
    VTRACE(1, "CopyFile failed=%s", error.message().c_str());
    ::unlink(copy.c_str());
    ODB_REQUIRE(false, "0");
  }
  // The caller owns the copy and must unlink it on each way out, as convert2ver2 does.
  return copy;
}

}  // namespace

// ---- master ----

OdbIdManagerMaster::OdbIdManagerMaster(const String::String& globalMapPath, std::uint32_t maxLockedPages,
                                       std::uint32_t maxSize)
    : idMap(new OdbIdMapStandard(globalMapPath, ODB_GLOBAL_FIRST_ID, maxLockedPages, maxSize)) {}

OdbIdManagerMaster::~OdbIdManagerMaster() { delete idMap; }

bool OdbIdManagerMaster::open() {
  if (!idMap->open()) return false;
  // A file below the minimum size has no version to read and counts as one of the current format.
  formatVer = idMap->getSize() >= OdbIdMapBase::kMinFileSize ? idMap->getFormatVer() : ODB_ID_MAP_FORMAT_VERSION;
  return true;
}

bool OdbIdManagerMaster::create() {
  if (!idMap->create()) return false;
  formatVer = idMap->getFormatVer();
  return true;
}

bool OdbIdManagerMaster::close() { return idMap->close(); }
bool OdbIdManagerMaster::validate() { return idMap->validate(); }

// The master keeps its standard layout, so no entry is converted here and the storage is not asked
// to change any object.
void OdbIdManagerMaster::upgrade(OdbIdManagerStorage*) {
  idMap->upgradeFormat();
  formatVer = ODB_ID_MAP_FORMAT_VERSION;
}

std::uint32_t OdbIdManagerMaster::assignMaster(std::uint32_t, std::uint32_t) {
  ODB_REQUIRE_MSG(false, "0", kInternalError);
  return 0;
}

std::uint32_t OdbIdManagerMaster::allocateId(std::uint32_t value) { return idMap->allocate(value); }

// A master makes its own ids: the id asked for is not honoured.
std::uint32_t OdbIdManagerMaster::allocateIdAs(std::uint32_t value, std::uint32_t) { return idMap->allocate(value); }

// A reserved id is an allocation with 0 as its offset.
std::uint32_t OdbIdManagerMaster::reserveId() { return idMap->allocate(0); }

void OdbIdManagerMaster::releaseId(std::uint32_t id) { idMap->release(id); }

// Unlike releaseId, which makes the id free, this leaves the entry in the deleted state.
void OdbIdManagerMaster::freeId(std::uint32_t id) { idMap->markDeleted(id); }

// The first id of the range is no valid object id, hence the strict comparison. A stored value
// with the top bit set comes back as 0, so the caller sees one answer for an id without an object.
std::uint32_t OdbIdManagerMaster::mapId(std::uint32_t id) {
  ODB_REQUIRE(id > ODB_GLOBAL_FIRST_ID && id <= idMap->lastId(), "_id>0x00000000 + 0x08000000 && _id<=idMap->lastId()");
  const std::uint32_t value = idMap->map(id);
  return isNegative(value) ? 0 : value;
}

void OdbIdManagerMaster::remapId(std::uint32_t id, std::uint32_t value) {
  ODB_REQUIRE(id > ODB_GLOBAL_FIRST_ID && id <= idMap->lastId(), "_id>0x00000000 + 0x08000000 && _id<=idMap->lastId()");
  idMap->setMap(id, value);
}

MapFile* OdbIdManagerMaster::getGlobalMap() { return idMap->getMapFile(); }

int OdbIdManagerMaster::checkId(std::uint32_t id) { return idMap->checkId(id); }

OdbIdIterator* OdbIdManagerMaster::newRangeIterator(const void* start, const void* end) {
  return new OdbStandartMapIdIterator(idMap, start, end);
}

// Moves an id that is not free to free or reserved. Other target states are refused, since an
// allocated id would also need an offset.
void OdbIdManagerMaster::setIdState(std::uint32_t id, int state) {
  ODB_REQUIRE(idMap->checkId(id) != isFreeId, "idMap->checkId(_id)!=isFreeId");
  if (state == isFreeId)
    idMap->release(id);
  else if (state == isReservedId)
    idMap->markReserved(id);
  else
    ODB_REQUIRE(false, "false");
}

std::uint32_t OdbIdManagerMaster::getFirstId() const { return idMap->getFirstId(); }
std::uint32_t OdbIdManagerMaster::getLastId() const { return idMap->lastId(); }

// ---- slave ----

OdbIdManagerSlave::OdbIdManagerSlave(const String::String& globalMapPath, std::uint32_t globalMaxLockedPages,
                                     std::uint32_t globalMaxSize, const String::String& localMapPath,
                                     std::uint32_t localMaxLockedPages, std::uint32_t localMaxSize)
    : globalMap(new OdbIdMapAssociated(globalMapPath, ODB_GLOBAL_FIRST_ID, globalMaxLockedPages, globalMaxSize)),
      localMap(new OdbIdMapTranslated(localMapPath, ODB_LOCAL_FIRST_ID, localMaxLockedPages, localMaxSize)) {}

OdbIdManagerSlave::~OdbIdManagerSlave() {
  delete localMap;
  delete globalMap;
}

bool OdbIdManagerSlave::open() {
  if (!localMap->open()) return false;
  if (!globalMap->open()) {
    // Both maps are open or neither is: the local one must not stay open after the global one
    // failed.
    localMap->close();
    return false;
  }
  // The two maps are written together: one that disagrees with the other
  // was cut or damaged behind the storage's back.
  const bool localWhole = localMap->getSize() >= OdbIdMapBase::kMinFileSize;
  const bool globalWhole = globalMap->getMapFile()->getSize() >= OdbIdMapBase::kMinFileSize;
  // With a whole local map the versions must agree; without one the global map must not be whole
  // either. So local 1 beside global 2 is refused, as is a cut local map beside a whole global
  // one, while two maps below the minimum size pass and count as new.
  if (localWhole ? localMap->getFormatVer() != globalMap->getFormatVer() : globalWhole) {
    String::String text;
    if (localWhole != globalWhole)
      text.format(0,
                  "The id map %s is missing, empty or cut, while the id map %s beside it is whole. Restore the "
                  "storage's folder from a backup.",
                  (localWhole ? globalMap->getFileName() : localMap->getFileName()).c_str(),
                  (localWhole ? localMap->getFileName() : globalMap->getFileName()).c_str());
    else
      text.format(0,
                  "The id maps %s and %s do not belong together (their format versions differ: one is "
                  "damaged). Restore the storage's folder from a backup.",
                  localMap->getFileName().c_str(), globalMap->getFileName().c_str());
    // The maps are closed before the throw, so a refused open leaves neither of them open. The
    // text is built earlier, while their names are at hand.
    localMap->close();
    globalMap->close();
    throw OdbStorageDamagedError(text.c_str());
  }
  formatVer = localWhole ? localMap->getFormatVer() : ODB_ID_MAP_FORMAT_VERSION;
  return true;
}

bool OdbIdManagerSlave::create() {
  if (!localMap->create() || !globalMap->create()) return false;
  formatVer = localMap->getFormatVer();
  // open refuses maps whose versions differ, so a new pair has to start out equal.
  ODB_REQUIRE(localMap->getFormatVer() == globalMap->getFormatVer(),
              "localMap->getFormatVer() == globalMap->getFormatVer()");
  return true;
}

bool OdbIdManagerSlave::close() {
  localMap->close();
  return globalMap->close();
}

bool OdbIdManagerSlave::validate() { return localMap->validate() && globalMap->validate(); }

// In an older format the empty answer means that the tree was not looked at, not that it is sound.
std::string OdbIdManagerSlave::structureFault() {
  return formatVer == ODB_ID_MAP_FORMAT_VERSION ? globalMap->structureFault() : std::string();
}

// Only format 1 can be converted. The entries are rewritten first and the maps brought to the new
// version after that, so when the conversion fails formatVer is still 1 and the error stops the
// opening.
void OdbIdManagerSlave::upgrade(OdbIdManagerStorage* storage) {
  DTRACE_SCOPE();
  DTRACE("OdbIdManagerSlave::upgrade()");
  if (formatVer == ODB_ID_MAP_FORMAT_VERSION) return;
  VTRACE(1, "Upgrade id map from ver:%d to ver:%d", int(formatVer), int(ODB_ID_MAP_FORMAT_VERSION));
  if (formatVer == 1) {
    if (!convert2ver2(storage)) {
      VTRACE(1, "Can't upgrade storage IdMap format from version 1.");
      throw OdbIdMapUpgradeError("Can't upgrade storage IdMap format from version 1.");
    }
    localMap->upgradeFormat();
    globalMap->upgradeFormat();
    formatVer = ODB_ID_MAP_FORMAT_VERSION;
    return;
  }
  ODB_REQUIRE_MSG(false, "0", "Unknown Storage Format Version");
}

// Rebuilds both maps in place while reading the old entries from temporary copies. The local map
// goes first, because the global pass compares offsets with it and writes links into it. The
// storage may be null; then objects keep the ids they carry.
bool OdbIdManagerSlave::convert2ver2(OdbIdManagerStorage* storage) {
  DTRACE_SCOPE();
  DTRACE("OdbIdManagerSlave::convert2ver2()");

  // The local map: a standard layout becomes a translated one.
  {
    const String::String copyName = copyToTemp(localMap->getFileName());
    OdbIdMapStandard copy(copyName, ODB_LOCAL_FIRST_ID, 1, 1);
    if (!copy.open()) {
      ::unlink(copyName.c_str());
      return false;
    }
    const std::uint32_t last = copy.lastId();
    localMap->resetFreeList();
    // Ids 0 to last need last + 1 entries: a last id of 5 takes 6.
    if (!localMap->ensureSize(last + 1)) {
      copy.close();
      ::unlink(copyName.c_str());
      return false;
    }
    for (std::uint32_t id = 0; id <= last; ++id) {
      const int state = copy.checkId(id);
      // Entries in other states are not copied; the free list is rebuilt after the loop, once the
      // taken entries are in place.
      if (state == isDeletedId || state == isAllocatedId || state == isReservedId) localMap->setMap(id, copy.map(id));
    }
    localMap->rebuildFreeList(false, false);
    copy.close();
    ::unlink(copyName.c_str());
  }

  // The global map: a forced layout becomes the tree; aliases become links.
  const String::String copyName = copyToTemp(globalMap->getFileName());
  OdbIdMapForced frMap(copyName, ODB_GLOBAL_FIRST_ID, 1, 1);
  if (!frMap.open()) {
    ::unlink(copyName.c_str());
    return false;
  }
  // The reset waits until the copy is open, since from here on the copy is the only source of the
  // old global entries.
  globalMap->resetForConversion();
  bool ok = true;
  const std::uint32_t last = frMap.lastId();
  for (std::uint32_t id = ODB_GLOBAL_FIRST_ID; ok && id <= last; ++id) {
    const int state = frMap.checkId(id);
    if (state != isDeletedId && state != isAllocatedId && state != isReservedId) continue;
    // False means that the tree could not grow. The loop ends, but the copy is still closed and
    // removed below before the failure is returned.
    if (!globalMap->setMap(id, frMap.map(id))) {
      ok = false;
      break;
    }
    const std::uint32_t aliasId = frMap.alias(id);
    // An alias of 0 or of the id itself names no local partner, so the global entry stands alone.
    if (aliasId == 0 || aliasId == id) continue;
    // Linked ids must lead to the same offset, so an allocated pair is checked before the link is
    // written.
    ODB_REQUIRE(state != isAllocatedId || localMap->map(aliasId) == frMap.map(id),
                "state!=isAllocatedId || localMap->map(aliasId)==frMap->map(id)");
    localMap->setMaster(aliasId, id);
    // The object now carries its local id. With global id 0x08000005 and alias 7, local entry 7
    // gets 0x08000005 as its master, and the object that had 0x08000005 takes 7.
    if (state == isAllocatedId && storage) storage->changeObjectId(id, aliasId);
  }
  frMap.close();
  ::unlink(copyName.c_str());
  return ok;
}

// Links an allocated local object to the id its master gave it: the local offset is entered in the
// tree under gid, then gid is noted in the local entry. From then on mapId gives the same offset
// for both. Returns gid, or 0 when the tree cannot grow.
std::uint32_t OdbIdManagerSlave::assignMaster(std::uint32_t lid, std::uint32_t gid) {
  ODB_REQUIRE(checkId(lid) == isAllocatedId, "checkId(_id) == isAllocatedId");
  // A deleted id names no object here: a restored server gives it again.
  const int gidState = checkId(gid);
  ODB_REQUIRE(gidState == isFreeId || gidState == isDeletedId || gidState == isReservedId,
              "gidState == isFreeId || gidState == isDeletedId || gidState == isReservedId");
  const std::uint32_t ptr = localMap->map(lid);
  const std::uint32_t oldMaster = localMap->getMaster(lid);
  if (oldMaster != 0 && oldMaster != gid)
    VTRACE(1, "AssignMaster ID=%08X to object->id=%08X that already have master ID=%08X", gid, lid, oldMaster);
  // The tree first: when it cannot grow, the local entry stays unlinked.
  if (!globalMap->associate(gid, ptr)) return 0;
  localMap->setMaster(lid, gid);
  return gid;
}

std::uint32_t OdbIdManagerSlave::allocateId(std::uint32_t value) { return localMap->allocate(value); }

// Enters an object under a global id made elsewhere. It goes into the tree only, so the object
// gets no local id here.
std::uint32_t OdbIdManagerSlave::allocateIdAs(std::uint32_t value, std::uint32_t id) {
  ODB_REQUIRE(id > ODB_GLOBAL_FIRST_ID && id < ODB_GLOBAL_FIRST_ID + ODB_ID_RANGE_SIZE,
              "_id>0x00000000 + 0x08000000 && _id<0x00000000 + 0x08000000 + 0x08000000");
  return globalMap->associate(id, value);
}

std::uint32_t OdbIdManagerSlave::reserveId() {
  ODB_REQUIRE_MSG(false, "0", kInternalError);
  return 0;
}

void OdbIdManagerSlave::releaseId(std::uint32_t id) {
  // Only a local id without a master can be released. The kind is tested first, so getMaster is
  // asked about local ids only.
  if (getIdKind(id) == isLocalId && localMap->getMaster(id) == 0) {
    localMap->release(id);
    return;
  }
  ODB_REQUIRE_MSG(false, "false", "Not implemented.");
}

void OdbIdManagerSlave::freeId(std::uint32_t id) {
  if (id < ODB_GLOBAL_FIRST_ID) {
    // The master is read before the entry is marked, so the link is in hand whatever the marking
    // does to the entry.
    const std::uint32_t master = localMap->getMaster(id);
    localMap->markDeleted(id);
    // An unlinked entry has master 0, which is no id of either kind, so the tree is left alone.
    if (getIdKind(master) == isGlobalId) globalMap->markDeleted(master);
    return;
  }
  globalMap->markDeleted(id);
}

// The id alone picks the map: 7 is looked up in the local map, 0x08000005 in the tree. Values with
// the top bit set become 0, as in the master.
std::uint32_t OdbIdManagerSlave::mapId(std::uint32_t id) {
  ODB_REQUIRE(id > 0 && id < ODB_GLOBAL_FIRST_ID + ODB_ID_RANGE_SIZE,
              "_id>0x00000000 && _id<0x00000000 + 0x08000000 + 0x08000000");
  const std::uint32_t value = id >= ODB_GLOBAL_FIRST_ID ? globalMap->map(id) : localMap->map(id);
  return isNegative(value) ? 0 : value;
}

// Records a new offset for an allocated object. Given a linked local id it updates both maps: with
// 7 linked to 0x08000005, remapId(7, 4096) makes both ids lead to 4096. A global id changes its
// tree entry alone, since the tree does not name the local partner.
void OdbIdManagerSlave::remapId(std::uint32_t id, std::uint32_t value) {
  ODB_REQUIRE(id > 0 && id < ODB_GLOBAL_FIRST_ID + ODB_ID_RANGE_SIZE,
              "_id>0x00000000 && _id<0x00000000 + 0x08000000 + 0x08000000");
  if (id >= ODB_GLOBAL_FIRST_ID) {
    ODB_REQUIRE(globalMap->checkId(id) == isAllocatedId, "globalMap->checkId(_id)==isAllocatedId");
    globalMap->setMap(id, value);  // the key exists: no node is needed
    return;
  }
  ODB_REQUIRE(localMap->checkId(id) == isAllocatedId, "localMap->checkId(_id)==isAllocatedId");
  const std::uint32_t gid = localMap->getMaster(id);
  if (gid) {
    // Both state checks come before the first write, so a refused call leaves the two maps in
    // agreement.
    ODB_REQUIRE(globalMap->checkId(gid) == isAllocatedId, "globalMap->checkId(gid)==isAllocatedId");
    globalMap->setMap(gid, value);
  }
  localMap->setMap(id, value);
}

MapFile* OdbIdManagerSlave::getGlobalMap() { return globalMap->getMapFile(); }
MapFile* OdbIdManagerSlave::getLocalMap() { return localMap->getMapFile(); }

int OdbIdManagerSlave::checkId(std::uint32_t id) {
  return id >= ODB_GLOBAL_FIRST_ID ? globalMap->checkId(id) : localMap->checkId(id);
}

// An unlinked local id comes back unchanged, so the caller can tell by getIdKind of the result
// whether a master id exists.
std::uint32_t OdbIdManagerSlave::getMasterId(std::uint32_t id) {
  if (getIdKind(id) != isLocalId) return id;
  const std::uint32_t master = localMap->getMaster(id);
  return master ? master : id;
}

// Looser than assignMaster: the local id may be in any state but free, and the state of gid is not
// examined. Whatever the local entry maps to is copied into the tree.
bool OdbIdManagerSlave::setMasterId(std::uint32_t id, std::uint32_t gid) {
  ODB_REQUIRE(id > 0 && id < ODB_GLOBAL_FIRST_ID, "_id>0x00000000 && _id<0x00000000 + 0x08000000");
  ODB_REQUIRE(localMap->checkId(id) != isFreeId, "checkId(_id)!=isFreeId");
  // The tree first: when it cannot grow, the local entry stays unlinked.
  if (!globalMap->setMap(gid, localMap->map(id))) return false;
  localMap->setMaster(id, gid);
  return true;
}

OdbIdIterator* OdbIdManagerSlave::newRangeIterator(const void* start, const void* end) {
  const char* header = localMap->headerBytes();
  const char* s = static_cast<const char*>(start);
  // The start address alone decides which map is meant. The iterator then requires both ends to
  // lie in that map, so a range must not run from one map into the other.
  if (s >= header && s <= header + localMap->getSize()) return new OdbTranslatedMapIdIterator(localMap, start, end);
  return new OdbAssociatedMapIdIterator(globalMap, start, end);
}

void OdbIdManagerSlave::setIdState(std::uint32_t, int) { ODB_REQUIRE_MSG(false, "false", "ERROR"); }

int OdbIdManagerSlave::checkGlobalTree() {
  // The tree is walked only after both files pass validation; a failure of either step gives 1.
  if (!validate()) return 1;
  return globalMap->checkTree() ? 0 : 1;
}

// This iterator and the local one read the maps in place, so they must be deleted before the
// manager.
OdbIdIterator* OdbIdManagerSlave::newGlobalIdIterator() { return new OdbGlobalIdIterator(globalMap); }
OdbIdIterator* OdbIdManagerSlave::newLocalIdIterator() { return new OdbLocalIdIterator(localMap); }

bool OdbIdManagerSlave::repairGlobalBlockList() { return globalMap->repairBlockList(); }

}  // namespace Vexil::Odb

/*
 * Matches the class records kept in a storage with the classes the program declares, and brings
 * the records up to date. mapClasses() fills the mappings between storage and application class
 * ids, then the per-open tables of records and changes, and throws where the two sides cannot be
 * reconciled. fixupClasses() writes new versions, sizes and parents into the old records, and
 * addNewClasses() adds records for classes without one. Both work from the tables mapClasses()
 * left, so they belong before releaseOpenTables().
 */
#include "_OdbMetaClass.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "_OdbException.h"
#include "_OdbRequire.h"
#include "_debug.h"
#include "_string.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {

constexpr const char* kMetaClassInternalError = "Internal error. Contact developer.";

// Filled during static initialisation, read-only afterwards.
std::map<std::string, std::string>& renameMap() {
  // A function-local static is built on first use, so declarations in other translation units can
  // register here whatever the order of static initialisation.
  static std::map<std::string, std::string> map;
  return map;
}

std::set<std::string>& parentChangeSet() {
  static std::set<std::string> set;
  return set;
}

const char* nameOrEmpty(const char* name) { return name ? name : ""; }

OdbChangedClass changedEntry(StorageClassDescriptor* record, bool postUpgrade) {
  OdbChangedClass entry;
  entry.record = record;
  // Copied now, because fixupClasses() overwrites the version in the record itself.
  entry.oldVersion = record->classVersion;
  entry.postUpgrade = postUpgrade;
  return entry;
}

}  // namespace

std::uint32_t StorageClassDescriptor::bodySizeFor(const char* name) {
  return static_cast<std::uint32_t>(sizeof(StorageClassDescriptor) + std::strlen(name) + 1);
}

// ---- program declarations ----

OdbClassRename::OdbClassRename(const char* oldName, const char* newName) { renameMap()[oldName] = newName; }

// With Old renamed to Mid and Mid to New, the walk from Old moves to the entry of Mid, finds no
// entry for New and returns "New". The pointer belongs to the map's own string, so callers must
// not free it.
const char* OdbClassRename::finalName(const char* name) {
  const auto& map = renameMap();
  auto it = map.find(name);
  if (it == map.end()) return nullptr;
  // Follow the chain; a declared cycle ends where it would repeat.
  for (std::size_t steps = 0; steps < map.size(); ++steps) {
    auto next = map.find(it->second);
    if (next == map.end()) break;
    it = next;
  }
  return it->second.c_str();
}

bool OdbClassRename::isRenamed(const char* name) { return renameMap().count(name) != 0; }

// Only the class name is kept; the former parent is not used, as parentAccepted() judges a move by
// the parents recorded in the storage.
OdbParentChange::OdbParentChange(const char* className, const char*) { parentChangeSet().insert(className); }

bool OdbParentChange::isDeclared(const char* className) { return parentChangeSet().count(className) != 0; }

// ---- the chain ----

StorageClassDescriptor* OdbStorageClassTable::head() const {
  return static_cast<StorageClassDescriptor*>(fHeap.header()->classTableHead.get());
}

StorageClassDescriptor* OdbStorageClassTable::nextOf(const StorageClassDescriptor* record) const {
  return record->next ? reinterpret_cast<StorageClassDescriptor*>(base() + record->next) : nullptr;
}

// A record does not hold its own id, which follows from its place in the chain. The head has the
// highest id: with 3 records the ids are 32 to 34, and reaching 33 takes one step from the head.
StorageClassDescriptor* OdbStorageClassTable::recordOf(std::uint32_t cid) const {
  const std::uint32_t count = fHeap.header()->classCount;
  if (cid < scFirstCid || cid >= scFirstCid + count) return nullptr;
  StorageClassDescriptor* record = head();
  for (std::uint32_t k = scFirstCid + count - 1; record && k > cid; --k) record = nextOf(record);
  return record;
}

const char* OdbStorageClassTable::recordName(std::uint32_t cid) const {
  if (cid < fRecords.size() && fRecords[cid]) return fRecords[cid]->name();
  if (const StorageClassDescriptor* record = recordOf(cid)) return record->name();
  return "";
}

StorageClassDescriptor* OdbStorageClassTable::renameRecord(StorageClassDescriptor* record,
                                                           StorageClassDescriptor* newer, const char* newName) {
  auto* block = reinterpret_cast<BlockHdr*>(reinterpret_cast<char*>(record) - sizeof(BlockHdr));
  // Reallocation may move the block, after which the old pointer serves only for the comparison
  // below; mapRecords() goes on with the returned one.
  BlockHdr* moved = fHeap.reallocateBlock(block, StorageClassDescriptor::bodySizeFor(newName));
  auto* renamed = static_cast<StorageClassDescriptor*>(OdbStorageHeap::body(moved));
  std::strcpy(renamed->name(), newName);
  if (renamed != record) {
    if (newer)
      newer->next = offsetOf(renamed);
    else
      fHeap.header()->classTableHead.set(renamed);
  }
  return renamed;
}

// ---- mapping at open ----

OdbClassDescriptor* OdbStorageClassTable::descriptorOf(std::uint32_t cid) const {
  ODB_REQUIRE(cid < fDbClassMapping.size(), "(uint32)cid<dbClassMappingCount");
  return fDbClassMapping[cid];
}

std::uint16_t OdbStorageClassTable::cidOf(std::uint16_t classAppId) const {
  return classAppId < fAppClassMapping.size() ? fAppClassMapping[classAppId] : 0;
}

// The order matters: parents are resolved first because later steps follow cd->parent,
// mapRecords() applies renames before parent names are compared, and detectChanges() must have
// filled fChanged before checkParents() spreads the changes to derived classes.
void OdbStorageClassTable::mapClasses() {
  resolveClassParents();
  checkProgramClasses();
  fClassChanged = false;
  fPostUpgradePending = false;
  const std::uint32_t recorded = scFirstCid + fHeap.header()->classCount;
  // Leaves room for every program class to be new: with 3 records and 5 registered classes the
  // table has 35 + 5 = 40 places, and addNewClasses() fills them from id 35 on.
  fDbClassMapping.assign(recorded + OdbClassDescriptor::count(), nullptr);
  fAppClassMapping.assign(OdbClassDescriptor::count(), 0);
  fRecords.assign(recorded, nullptr);
  fChanged.assign(recorded, OdbChangedClass{});
  // These two classes have fixed ids and are not taken from the chain. Being mapped here, they are
  // passed over by addNewClasses().
  for (auto [cid, descriptor] : {std::pair<std::uint16_t, OdbClassDescriptor*>{scClassRecordCid,
                                                                               &storageClassRecordDescriptor()},
                                 {scBlobMapCid, &blobMapRecordDescriptor()}}) {
    fDbClassMapping[cid] = descriptor;
    fAppClassMapping[descriptor->classAppId] = cid;
  }
  mapRecords();
  detectChanges();
  checkParents();
}

void OdbStorageClassTable::checkProgramClasses() const {
  for (const OdbClassDescriptor* cd = OdbClassDescriptor::first(); cd; cd = cd->next()) {
    ODB_REQUIRE_MSG(cd->name != nullptr, "cd->name", "MCL: Find description of app class without NAME!");
    // A program class may not bear a name declared as old, since a record of that name would match
    // it directly and the rename would never apply.
    if (OdbClassRename::isRenamed(cd->name)) {
      VTRACE(1, "MCL: Find aplication class with illegal name <%s>. What class renamed to <%s>.", cd->name,
             OdbClassRename::finalName(cd->name));
      ODB_REQUIRE_MSG(false, "false", kMetaClassInternalError);
    }
    if (cd->parentName && !findClassDescriptor(cd->parentName)) {
      VTRACE(1, "MCL: Find class with illegal parent name <%s>. ", cd->parentName);
      ODB_REQUIRE_MSG(false, "false", kMetaClassInternalError);
    }
  }
}

// Counts ids down while walking from the newest record to the oldest, so each record gets its id
// by position. A renamed block can move, so the loop carries on from the new record, both for its
// next link and as the newer neighbour of the following one.
void OdbStorageClassTable::mapRecords() {
  const std::uint32_t recorded = static_cast<std::uint32_t>(fRecords.size());
  StorageClassDescriptor* newer = nullptr;
  std::uint32_t cid = recorded - 1;
  for (StorageClassDescriptor* record = head(); record; record = nextOf(record), --cid) {
    ODB_REQUIRE(cid >= scFirstCid, "classCount matches the class chain");
    OdbClassDescriptor* cd = findClassDescriptor(record->name());
    bool renamed = false;
    if (!cd) {
      if (const char* finalName = OdbClassRename::finalName(record->name())) {
        cd = findClassDescriptor(finalName);
        renamed = cd != nullptr;
      }
    }
    // An unknown class is no error: its id keeps a null descriptor, but the record is still stored
    // below, so parent walks can pass through it.
    if (!cd) {
      VTRACE(1, "MCL: Find in storage descriptor of unknown class <%s>", record->name());
    } else {
      if (renamed) {
        VTRACE(1, "MCL: Class <%s> renamed to <%s>.", record->name(), cd->name);
        record = renameRecord(record, newer, cd->name);
      }
      const std::uint32_t version = record->classVersion;
      ODB_REQUIRE(cd->classVersion >= version, "cd->classVersion>=scd->version");
      fDbClassMapping[cid] = cd;
      fAppClassMapping[cd->classAppId] = static_cast<std::uint16_t>(cid);
    }
    fRecords[cid] = record;
    newer = record;
  }
  // The count must end one below the first id: 3 records use 34, 33 and 32 and leave 31. A storage
  // without records starts at 31 and passes too.
  ODB_REQUIRE(cid == scFirstCid - 1, "classCount matches the class chain");
}

namespace {
// A class takes part in the post-upgrade pass when it or one of its program
// ancestors has a post-upgrade hook, even when only its own level changed:
// its objects' afterUpgrade, which such a base may rely on, runs there.
bool hasPostUpgradeHookInLine(const OdbClassDescriptor* cd) {
  for (std::uint32_t steps = 0; cd && steps <= OdbClassDescriptor::count(); ++steps, cd = cd->parent)
    if (cd->postUpgradeHook) return true;
  return false;
}
}  // namespace

void OdbStorageClassTable::detectChanges() {
  for (std::uint32_t cid = scFirstCid; cid < fRecords.size(); ++cid) {
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    if (!cd) continue;
    StorageClassDescriptor* record = fRecords[cid];
    bool changed = cd->classVersion != record->classVersion || cd->size != record->size;
    if (OdbParentChange::isDeclared(cd->name)) {
      // Zero stands for no parent and also for a parent not yet in the storage. Only declared
      // classes are compared here; for the others checkParents() throws on a difference.
      const std::uint16_t programParent = cd->parent ? cidOf(cd->parent->classAppId) : 0;
      if (programParent != record->parentCid) {
        VTRACE(1, "MCL: Parent of class <%s> is changed from <%s> to <%s>.", cd->name,
               record->parentCid ? recordName(record->parentCid) : "", cd->parent ? cd->parent->name : "");
        changed = true;
      }
    }
    if (!changed) continue;
    const bool postUpgrade = hasPostUpgradeHookInLine(cd);
    fChanged[cid] = changedEntry(record, postUpgrade);
    fClassChanged = true;
    fPostUpgradePending = fPostUpgradePending || postUpgrade;
  }
}

// Accepts a move only up the recorded line: with Task under Mid under Base, a program that puts
// Task directly under Base passes, but one that puts it under a class outside that line does not.
// A change from or to a root class is refused as well.
bool OdbStorageClassTable::parentAccepted(std::uint32_t cid, const OdbClassDescriptor* programParent) const {
  std::uint32_t ancestor = fRecords[cid]->parentCid;
  if (!programParent || !ancestor) return false;
  // The limit on steps ends the walk even if the recorded parent ids form a loop.
  for (std::size_t steps = 0; ancestor && steps < fRecords.size(); ++steps) {
    if (std::strcmp(recordName(ancestor), programParent->name) == 0) return true;
    ancestor = ancestor < fRecords.size() && fRecords[ancestor] ? fRecords[ancestor]->parentCid : 0;
  }
  return false;
}

void OdbStorageClassTable::checkParents() {
  for (std::uint32_t cid = static_cast<std::uint32_t>(fRecords.size()); cid-- > scFirstCid;) {
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    if (!cd) continue;
    const StorageClassDescriptor* record = fRecords[cid];
    // Parents are compared by name, since the recorded one may be a class the program lacks and
    // then has no descriptor.
    const char* recordedParent = record->parentCid ? recordName(record->parentCid) : nullptr;
    const bool agree = (!recordedParent && !cd->parent) ||
                       (recordedParent && cd->parent && std::strcmp(recordedParent, cd->parent->name) == 0);
    if (!agree && !(OdbParentChange::isDeclared(cd->name) && parentAccepted(cid, cd->parent))) {
      String::String text;
      text.format(0, "MCL: Class:<%s> has parent in application:<%s> and in storage parent:<%s>", cd->name,
                  cd->parent ? cd->parent->name : "", nameOrEmpty(recordedParent));
      VTRACE(1, "%s", text.c_str());
      throw OdbExceptionBase(text.c_str());
    }
    propagateChanges(cid);
  }
}

// Marks a class as changed when a class above it changed. With only Base at a new version, Task
// gets an entry with its own unchanged version, and takes over the post-upgrade mark if Base has
// it. The walk starts at the recorded parent and then follows the program's parents.
void OdbStorageClassTable::propagateChanges(std::uint32_t cid) {
  if (fChanged[cid].inUse() && fChanged[cid].postUpgrade) return;
  const std::uint32_t recordedParent = fRecords[cid]->parentCid;
  const OdbClassDescriptor* ancestor =
      recordedParent && recordedParent < fRecords.size() ? fDbClassMapping[recordedParent] : nullptr;
  for (std::size_t steps = 0; ancestor && steps < fDbClassMapping.size(); ++steps, ancestor = ancestor->parent) {
    const std::uint16_t ancestorCid = cidOf(ancestor->classAppId);
    if (ancestorCid < scFirstCid || ancestorCid >= fChanged.size() || !fChanged[ancestorCid].inUse()) continue;
    if (!fChanged[cid].inUse()) fChanged[cid] = changedEntry(fRecords[cid], false);
    if (fChanged[ancestorCid].postUpgrade) {
      fChanged[cid].postUpgrade = true;
      fPostUpgradePending = true;
      break;
    }
  }
}

// ---- after conversion ----

bool OdbStorageClassTable::fixupClasses() {
  for (std::uint32_t cid = scFirstCid; cid < fRecords.size(); ++cid) {
    StorageClassDescriptor* record = fRecords[cid];
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    if (!record || !cd || !OdbParentChange::isDeclared(record->name())) continue;
    const std::uint16_t parentCid = cd->parent ? cidOf(cd->parent->classAppId) : 0;
    if (parentCid == record->parentCid) continue;
    VTRACE(1, "MCL: Class <%s> changed parent from <%s> to <%s> cid=%d", record->name(),
           record->parentCid ? recordName(record->parentCid) : "", cd->parent ? cd->parent->name : "",
           int(parentCid));
    record->parentCid = parentCid;
  }
  for (std::uint32_t cid = scFirstCid; cid < fChanged.size(); ++cid) {
    if (!fChanged[cid].inUse()) continue;
    StorageClassDescriptor* record = fChanged[cid].record;
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    // Gives up at the first entry without a matching program class; records handled before it keep
    // their new values.
    if (!cd || std::strcmp(record->name(), cd->name) != 0) return false;
    // Entries made by propagateChanges() for an ancestor's sake may have nothing of their own to
    // write.
    if (record->classVersion == cd->classVersion && record->size == cd->size) continue;
    VTRACE(1, "MCL: Changed Class <%s> (ver %d->%d, size %d->%d)", cd->name, int(fChanged[cid].oldVersion),
           int(cd->classVersion), int(record->size), int(cd->size));
    record->size = cd->size;
    record->classVersion = cd->classVersion;
  }
  return true;
}

// Works in two passes, because a class may be registered before its parent: the first creates the
// records and assigns ids, the second looks up parent ids once all are known. Returns false when
// there was nothing to add.
bool OdbStorageClassTable::addNewClasses() {
  OdbStorageHeader* header = fHeap.header();
  const std::uint32_t firstNew = scFirstCid + header->classCount;
  std::uint32_t next = firstNew;
  std::vector<StorageClassDescriptor*> added;
  for (OdbClassDescriptor* cd = OdbClassDescriptor::first(); cd; cd = cd->next()) {
    if (cidOf(cd->classAppId)) continue;
    ODB_REQUIRE(next < fDbClassMapping.size() && fDbClassMapping[next] == nullptr, "dbClassMapping[count]==0");
    BlockHdr* bp = fHeap.allocateBlock(StorageClassDescriptor::bodySizeFor(cd->name));
    if (!bp) fHeap.throwOutOfSpace();
    bp->cid = scClassRecordCid;
    auto* record = static_cast<StorageClassDescriptor*>(OdbStorageHeap::body(bp));
    std::memset(record, 0, bp->size);
    record->size = cd->size;
    record->classVersion = cd->classVersion;
    record->idShift = cd->idShift;
    std::strcpy(record->name(), cd->name);
    // Each record goes in at the head, so the class added last has the highest id, as recordOf()
    // expects.
    StorageClassDescriptor* former = head();
    record->next = former ? offsetOf(former) : 0;
    header->classTableHead.set(record);
    VTRACE(1, "MCL: New class: c:%-3d s:%-5ld v:%-2d, %-24s papa:%s", int(next), long(cd->size),
           int(cd->classVersion), cd->name, nameOrEmpty(cd->parentName));
    fDbClassMapping[next] = cd;
    fAppClassMapping[cd->classAppId] = static_cast<std::uint16_t>(next);
    added.push_back(record);
    ++next;
  }
  if (added.empty()) return false;
  fRecords.resize(next, nullptr);
  fChanged.resize(next, OdbChangedClass{});
  for (std::uint32_t cid = firstNew; cid < next; ++cid) {
    fRecords[cid] = added[cid - firstNew];
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    const OdbClassDescriptor* parent = cd->parentName ? findClassDescriptor(cd->parentName) : nullptr;
    ODB_REQUIRE(!cd->parentName || parent, "cd");
    fRecords[cid]->parentCid = parent ? cidOf(parent->classAppId) : 0;
  }
  // Stored once all records are linked; before that, recordOf() would count down from too low an
  // id.
  header->classCount = static_cast<std::uint16_t>(next - scFirstCid);
  resolveClassParents();
  // A moved class whose new parent was new to the storage gets its id now.
  for (std::uint32_t cid = scFirstCid; cid < firstNew; ++cid) {
    StorageClassDescriptor* record = fRecords[cid];
    const OdbClassDescriptor* cd = fDbClassMapping[cid];
    if (!record || !cd || !cd->parent || !OdbParentChange::isDeclared(cd->name)) continue;
    const std::uint16_t parentCid = cidOf(cd->parent->classAppId);
    if (record->parentCid != parentCid && parentCid >= firstNew) record->parentCid = parentCid;
  }
  return true;
}

// The two mappings stay, so descriptorOf() and cidOf() go on working while the storage is open.
// openRecordOf() returns null from here on, and recordName() falls back to walking the chain.
void OdbStorageClassTable::releaseOpenTables() {
  fRecords.clear();
  fChanged.clear();
  fClassChanged = false;
  fPostUpgradePending = false;
}

void OdbStorageClassTable::clear() {
  releaseOpenTables();
  fDbClassMapping.clear();
  fAppClassMapping.clear();
}

}  // namespace Vexil::Odb

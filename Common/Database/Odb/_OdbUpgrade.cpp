/*
 * Converts stored objects whose class has changed to the layout the program now uses. buildPlans
 * works out for each changed class which byte ranges carry over and which hooks run; fixupObjects
 * applies that plan to each affected heap object and records its id; postUpgradePass then lets the
 * converted objects finish their upgrade. The three steps share their state through the class
 * table's changed-class entries, so they have to run in this order. Hooks registered by class name
 * take precedence over the one in the class descriptor.
 */
#include "_OdbUpgrade.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "_OdbEvents.h"
#include "_OdbException.h"
#include "_OdbIdManager.h"
#include "_OdbMetaClass.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_debug.h"
#include "_string.h"

// Schema evolution traces ("MCL:") in the class table's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbMetaClass.cpp", 0);
}

namespace Vexil::Odb {

namespace {

// Filled during static initialisation, read-only afterwards.
std::map<std::string, OdbObjectUpgradeHook>& hookRegistry() {
  // Being local to the function, the map is built on first use, so registrations made by static
  // objects in other source files find it ready.
  static std::map<std::string, OdbObjectUpgradeHook> registry;
  return registry;
}

// convertObject calls the descriptor's hook without a null check when no registered one is found;
// this test, applied when the plan is built, guarantees that one of the two exists.
bool hasUpgradeHook(const OdbClassDescriptor* d) {
  return OdbUpgradeHookRegistration::find(d) != nullptr || d->upgradeHook != nullptr;
}

// A level's stored version and size (0 for a class the storage did not know).
struct LevelRecord {
  std::uint32_t version = 0;
  std::uint32_t size = 0;
};

LevelRecord levelRecord(OdbStorageClassTable& table, const OdbClassDescriptor* d) {
  const std::uint16_t cid = table.cidOf(d->classAppId);
  LevelRecord level;
  // A changed class reports the version and size it was stored with; an unchanged one reports
  // those of its open record.
  if (cid < table.changedClasses().size() && table.changedClasses()[cid].inUse()) {
    level.version = table.changedClasses()[cid].oldVersion;
    level.size = table.changedClasses()[cid].record->size;
  } else if (const StorageClassDescriptor* record = table.openRecordOf(cid)) {
    level.version = record->classVersion;
    level.size = record->size;
  }
  return level;
}

// Walks the program's descriptors and the stored records upwards in step, from the class to its
// ancestors. Everything is inserted at the front, so slices and hooks end up ordered from base to
// derived.
void buildPlan(OdbStorageClassTable& table, std::uint32_t cid) {
  OdbChangedClass& changed = table.changedClasses()[cid];
  const OdbClassDescriptor* c = table.descriptorOf(cid);
  const StorageClassDescriptor* d = changed.record;
  auto& slices = changed.slices;
  slices.clear();
  changed.upgradeHookClasses.clear();
  changed.postUpgradeHookClasses.clear();
  bool collectPost = true;
  const auto& all = table.changedClasses();
  auto isChanged = [&](std::uint32_t k) { return k && k < all.size() && all[k].inUse(); };
  // The step limit ends the walk even if the recorded parents should form a cycle.
  for (std::size_t steps = 0; c && d && steps <= all.size(); ++steps) {
    // Both stay 0 when the parent neither changed nor moved. The slice then starts at offset 0 and
    // covers this level with all its ancestors, and the walk ends after it.
    std::uint32_t newParent = 0, oldParent = 0;
    const bool moved = OdbParentChange::isDeclared(d->name());
    if (isChanged(d->parentCid) || moved) {
      const OdbClassDescriptor* appClassDesc = c;
      ODB_REQUIRE(appClassDesc->parent, "appClassDesc->parent");
      newParent = c->parent->size;
      const StorageClassDescriptor* recordedParent = d->parentCid ? table.openRecordOf(d->parentCid) : nullptr;
      oldParent = recordedParent ? recordedParent->size : 0;
    }
    // Keeps the unsigned subtractions below from wrapping.
    ODB_REQUIRE(c->size >= newParent && d->size >= oldParent, "parent size <= class size");
    const std::uint32_t newPart = c->size - newParent;
    const std::uint32_t oldPart = d->size - oldParent;
    // Only the part both layouts have is carried over. With a parent grown from 16 to 20 bytes and
    // a class from 32 to 40, the own parts are 16 and 20, giving the slice {16, 20, 16}; the 4
    // added bytes stay zero.
    const UpgradeStruct slice{oldParent, newParent, std::min(newPart, oldPart)};
    if (slice.length) {
      // A slice that ends where the next begins in both images is joined to it: {0, 0, 16} before
      // {16, 16, 8} becomes {0, 0, 24}. A single slice at offset 0 lets convertObject work in
      // place without a scratch copy.
      if (!slices.empty() && slices.front().oldOffset == slice.oldOffset + slice.length &&
          slices.front().newOffset == slice.newOffset + slice.length) {
        slices.front().oldOffset = slice.oldOffset;
        slices.front().newOffset = slice.newOffset;
        slices.front().length += slice.length;
      } else {
        slices.insert(slices.begin(), slice);
      }
    }
    // A new version number alone is enough to run the hooks, even when the size of the level is
    // unchanged.
    if (newPart != oldPart || c->classVersion != d->classVersion) {
      if (hasUpgradeHook(c)) changed.upgradeHookClasses.insert(changed.upgradeHookClasses.begin(), c);
      if (collectPost && c->postUpgradeHook) {
        changed.postUpgradeHookClasses.insert(changed.postUpgradeHookClasses.begin(), c);
        // The walk goes upwards, so this leaves out the post-upgrade hooks of the ancestors still
        // to come; their upgrade hooks are collected all the same.
        if (c->flags & OdbClassDescriptor::kReplacesAncestorHooks) collectPost = false;
      }
    }
    const OdbClassDescriptor* parent = c->parent;
    // For a moved class the recorded parent is no guide, so the record of the parent the program
    // declares now is used.
    if (moved)
      d = parent ? table.openRecordOf(table.cidOf(parent->classAppId)) : nullptr;
    else if (isChanged(d->parentCid))
      d = all[d->parentCid].record;
    else
      d = nullptr;
    c = parent;
  }
  if (!changed.postUpgradeHookClasses.empty()) changed.postUpgrade = true;
  VTRACE(1, "MCL: Upgrade plan of <%s>: %d slices, %d upgrade hooks, %d post-upgrade hooks",
         table.descriptorOf(cid)->name, int(slices.size()), int(changed.upgradeHookClasses.size()),
         int(changed.postUpgradeHookClasses.size()));
}

// Converts the object of one block; the body it has afterwards.
void* convertObject(OdbStorageImp& storage, BlockHdr* bp, const OdbChangedClass& changed,
                    const OdbClassDescriptor* c) {
  OdbStorageHeap& heap = storage.heap();
  OdbStorageClassTable& table = storage.classTable();
  const std::uint16_t cid = bp->cid;
  const std::uint32_t oldSize = changed.record->size;
  const std::uint32_t newSize = c->size;
  char* body = static_cast<char*>(OdbStorageHeap::body(bp));
  // Read before the body is cleared or rearranged below, and put back afterwards.
  const std::uint32_t id = odbIdOf(body);
  // Verified before any copying; the 64-bit sums cannot wrap as 32-bit ones could.
  for (const UpgradeStruct& s : changed.slices)
    ODB_REQUIRE(std::uint64_t(s.oldOffset) + s.length <= oldSize && std::uint64_t(s.newOffset) + s.length <= newSize,
                "slice inside both images");

  char* newBody = body;
  const char* oldBody = body;
  std::vector<char> scratch;
  bool moved = false;
  // A different gross block size needs a new block. If the size fits and one slice stays at the
  // front, only the tail is cleared; in the remaining cases the slices shift inside the same
  // block.
  if (OdbStorageHeap::grossSizeFor(oldSize) != OdbStorageHeap::grossSizeFor(newSize)) {
    BlockHdr* nb = heap.allocateBlock(newSize);
    if (!nb) heap.throwOutOfSpace();
    nb->cid = cid;
    newBody = static_cast<char*>(OdbStorageHeap::body(nb));
    std::memset(newBody, 0, newSize);
    for (const UpgradeStruct& s : changed.slices) std::memcpy(newBody + s.newOffset, body + s.oldOffset, s.length);
    moved = true;
  } else if (changed.slices.size() == 1 && changed.slices[0].oldOffset == 0 && changed.slices[0].newOffset == 0) {
    // With 24 bytes kept and a new size of 30, bytes 24 to 29 become zero. Here oldBody still
    // equals body, so hooks receive the converted image as the old one.
    const std::uint32_t kept = changed.slices[0].length;
    if (newSize > kept) std::memset(body + kept, 0, newSize - kept);
  } else {
    // Clearing the body would destroy the source bytes, and a shifted slice could overwrite the
    // next one's source, so both copying and hooks use this saved image.
    scratch.assign(body, body + oldSize);
    oldBody = scratch.data();
    std::memset(body, 0, newSize);
    for (const UpgradeStruct& s : changed.slices) std::memcpy(body + s.newOffset, oldBody + s.oldOffset, s.length);
  }
  // The id is no field of any level: it stays whatever the slices did.
  std::memcpy(newBody + kOdbObjectIdOffset, &id, sizeof id);
  if (!moved && bp->size != newSize) bp->size = newSize;

  // Base levels come first, so a derived level's hook finds its ancestors already converted. Each
  // hook runs with the table of its own level installed.
  for (const OdbClassDescriptor* level : changed.upgradeHookClasses) {
    level->installTable(newBody);
    const LevelRecord stored = levelRecord(table, level);
    auto* object = reinterpret_cast<OdbObject*>(newBody);
    bool ok = true;
    // Only a registered hook can report failure; after the descriptor's hook ok stays true.
    if (OdbObjectUpgradeHook hook = OdbUpgradeHookRegistration::find(level))
      ok = hook(object, oldBody, stored.version, stored.size, !moved);
    else
      level->upgradeHook(object);
    if (ok) continue;
    VTRACE(1, "MCL: Object Upgrade failed! OLD(adr=%p cid=%d size=%d ver=%d) NEW(size=%d ver=%d)",
           static_cast<void*>(bp), int(cid), int(oldSize), int(stored.version), int(newSize),
           int(level->classVersion));
    // The id has not been remapped yet, so it still leads to the old block and the new one can go.
    if (moved) heap.freeHeapBlock(newBody);
    // Going on would leave the object in a layout its class record no
    // longer describes; the open fails and recovery takes back every
    // change of this open at the next one.
    String::String text;
    text.format(0, "MCL: Can't upgrade object %X of class <%s> from version %d to %d.", unsigned(id), c->name,
                int(changed.oldVersion), int(c->classVersion));
    throw OdbExceptionBase(text.c_str());
  }
  if (moved) {
    OdbStorageHeader* header = storage.header();
    // The system root and the id table are redirected before the old block is freed, so neither is
    // left pointing at it.
    if (header->systemRoot.get() == body) header->systemRoot.set(newBody);
    storage.idManager().remapId(id, heap.offsetOf(newBody));
    heap.freeHeapBlock(body);
  }
  // The hooks may have left an ancestor's table installed, so the object's own class goes in last.
  c->installTable(newBody);
  return newBody;
}

}  // namespace

OdbUpgradeHookRegistration::OdbUpgradeHookRegistration(const char* className, OdbObjectUpgradeHook hook) {
  // A later registration under the same name replaces the earlier one.
  hookRegistry()[className] = hook;
}

OdbObjectUpgradeHook OdbUpgradeHookRegistration::find(const OdbClassDescriptor* descriptor) {
  if (!descriptor || !descriptor->name) return nullptr;
  const auto& registry = hookRegistry();
  const auto it = registry.find(descriptor->name);
  return it == registry.end() ? nullptr : it->second;
}

void OdbUpgrade::buildPlans(OdbStorageClassTable& table) {
  auto& changed = table.changedClasses();
  // A changed class without a descriptor in this program gets no plan, and fixupObjects skips its
  // objects by the same test.
  for (std::uint32_t cid = scFirstCid; cid < changed.size(); ++cid)
    if (changed[cid].inUse() && table.descriptorOf(cid)) buildPlan(table, cid);
}

std::uint32_t OdbUpgrade::fixupObjects(OdbStorageImp& storage) {
  OdbStorageClassTable& table = storage.classTable();
  OdbStorageHeap& heap = storage.heap();
  auto& changed = table.changedClasses();
  // The objects to convert, in address order, collected before any moves:
  // a moved object lands in a block this list does not hold, so no object
  // is converted twice.
  std::vector<std::uint32_t> offsets;
  for (BlockHdr* bp = heap.firstObject(); bp; bp = heap.nextObject(bp)) {
    if (bp->cid < scFirstCid || bp->cid >= changed.size() || !changed[bp->cid].inUse()) continue;
    if (!table.descriptorOf(bp->cid)) continue;
    offsets.push_back(heap.offsetOf(bp));
  }
  char* base = reinterpret_cast<char*>(storage.header());
  std::uint32_t count = 0;
  for (std::uint32_t offset : offsets) {
    auto* bp = reinterpret_cast<BlockHdr*>(base + offset);
    OdbChangedClass& entry = changed[bp->cid];
    void* body = convertObject(storage, bp, entry, table.descriptorOf(bp->cid));
    // The id is recorded rather than the address, so the later pass can look the object up even if
    // it has moved or gone by then.
    entry.postUpgradeList.push_back(odbIdOf(body));
    ++count;
  }
  VTRACE(1, "MCL: Fixuped %d changed objects", int(count));
  return count;
}

void OdbUpgrade::postUpgradePass(OdbStorageImp& storage) {
  storage.facade()->raiseStorageEvent(ODB_SEV_BEFORE_POST_UPGRADE, 0, nullptr);
  OdbStorageClassTable& table = storage.classTable();
  const auto& changed = table.changedClasses();
  struct Rank {
    std::uint32_t cid;
    std::uint8_t order;
    const char* name;
  };
  std::vector<Rank> ranks;
  for (std::uint32_t cid = scFirstCid; cid < changed.size(); ++cid) {
    if (!changed[cid].inUse() || changed[cid].postUpgradeList.empty()) continue;
    const OdbClassDescriptor* d = table.descriptorOf(cid);
    ranks.push_back(Rank{cid, d ? d->postUpgradeOrder : std::uint8_t(255), d ? d->name : ""});
  }
  // Lower order values go first and names settle equal ones, so class ids matter only when both
  // agree.
  std::stable_sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
    if (a.order != b.order) return a.order < b.order;
    return std::strcmp(a.name, b.name) < 0;
  });
  for (const Rank& rank : ranks) {
    const OdbChangedClass& entry = changed[rank.cid];
    const OdbClassDescriptor* c = table.descriptorOf(rank.cid);
    for (std::uint32_t id : entry.postUpgradeList) {
      OdbObject* object = storage.findObject(id);
      // A hook run for an earlier object may have deleted this one, so a missing object is skipped
      // and not treated as an error.
      if (!object) {
        VTRACE(1, "MCL: Can't find object:%X for post upgrade.", unsigned(id));
        continue;
      }
      VTRACE(1, "MCL: Post upgrade object:%X <%s> from ver:%d to ver:%d", unsigned(id), rank.name,
             int(entry.oldVersion), int(c->classVersion));
      bool deleted = false;
      if (entry.postUpgrade) {
        for (const OdbClassDescriptor* level : entry.postUpgradeHookClasses) {
          level->installTable(object);
          // The hook is given the stored version of its own level, which can differ from that of
          // the object's class.
          level->postUpgradeHook(object, levelRecord(table, level).version);
          // Checked after each hook, because a hook may delete its own object; further hooks, the
          // table and afterUpgrade would then touch a body that is gone.
          if (storage.checkId(id) != isAllocatedId) {
            VTRACE(1, "MCL: Object:%X deleted by postUpgrade.", unsigned(id));
            deleted = true;
            break;
          }
        }
        if (!deleted) c->installTable(object);
      }
      // Reached for classes without post-upgrade hooks too, once the object's own table is in
      // place.
      if (!deleted) object->afterUpgrade();
    }
  }
}

}  // namespace Vexil::Odb

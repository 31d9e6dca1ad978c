/*
 * Collects an object's graph and copies it by running the classes' own copyTo and copyFrom under a
 * transfer mode set for the thread. The id fields found by enumReferences become a set of ids,
 * enumObjectsSet grows that set until it is closed, and duplicateObjectSet makes one copy for each
 * id left in it. The caller's DuplicateParams steers the steps and carries idMap, which must be
 * complete before the first field is copied.
 */
#include "_OdbObjectSet.h"

#include <utility>
#include <vector>

#include "_OdbClassDef.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_debug.h"

namespace Vexil::Odb {

Debug::DbgGroupRegister& objectTraceGroup();

#define OS_TRACE(level, ...) VTRACE_GROUP(objectTraceGroup(), level, __VA_ARGS__)

void OdbObject::enumReferences(OdbIdSlotList& ids, bool ownedOnly) {
  // copyTo reads this object's members and writes its plain fields into a
  // zeroed scratch image of the class (with the class's table, so it is
  // one to the casts in copyTo) that is never used otherwise.
  const OdbClassDescriptor* descriptor = getClass();
  // Whole 64-bit words keep the image aligned for the 8-byte table pointer. The division rounds up
  // and one spare word follows: a 12-byte class gets (12 + 7) / 8 + 1 = 3 words, or 24 bytes.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  TransferModeScope scope(tmEnumIds, &ids, nullptr, nullptr, ownedOnly);
  copyTo(reinterpret_cast<OdbObject*>(scratch.data()));
}

void OdbObject::collectReferencedIds(OdbIdSet& ids, bool ownedOnly) {
  OdbIdSlotList slots;
  enumReferences(slots, ownedOnly);
  for (std::uint32_t i = slots.size(); i-- > 0;)
    if (const std::uint32_t id = slots[i]->id) ids.insert(id);
}

// Repeats passes over the set until one adds nothing. If A owns B and B owns C, the first pass
// adds B, the second adds C, and the third finds nothing new and ends the loop; visited keeps
// cycles from being walked again.
void OdbObject::enumObjectsSet(DuplicateParams& params, OdbIdSet& set) {
  OdbStorage* store = storage();
  ODB_REQUIRE(store != nullptr, "store");
  const bool follow = !params.followedClasses.empty();
  set.insert(fid);
  OdbIdSet visited;
  for (;;) {
    OdbIdSet newOwned;
    OdbIdSet newReferenced;
    // New ids wait in sets of their own, since inserting into the set being walked would disturb
    // the walk. An id whose object is not found stays in the set, and duplicateObjectSet then
    // fails its srcClass check.
    for (const auto& e : set) {
      if (!visited.insert(e.key)) continue;
      OdbObject* object = store->getObject(e.key);
      if (!object) continue;
      object->collectReferencedIds(newOwned, true);
      if (follow) object->collectReferencedIds(newReferenced, false);
    }
    if (follow)
      for (const auto& e : newReferenced) {
        OdbObject* object = store->getObject(e.key);
        if (object && params.followedClasses.contains(object->getClass()->classAppId)) newOwned.insert(e.key);
      }
    bool added = false;
    for (const auto& e : newOwned) added |= set.insert(e.key);
    if (!added) break;
  }

  if (objectTraceGroup().getLevel() > 0) {
    OS_TRACE(1, "OS: enumObjectsSet object count = %d", int(set.size()));
    for (const auto& e : set) {
      OdbObject* object = store->getObject(e.key);
      OS_TRACE(1, "OS: Enumed object %X - class %s", unsigned(e.key), object ? object->getClass()->name : "?");
    }
  }
  // Exclusion comes after the closure, so what an excluded object owns stays in the set even
  // though the object itself is dropped. The ids are listed first because the set must not shrink
  // while it is walked.
  std::vector<std::uint32_t> excluded;
  if (!params.excludedClasses.empty())
    for (const auto& e : set) {
      OdbObject* object = store->getObject(e.key);
      if (object && params.excludedClasses.contains(object->getClass()->classAppId)) excluded.push_back(e.key);
    }
  for (const std::uint32_t id : excluded) {
    OS_TRACE(1, "OS: erase object %X ", unsigned(id));
    set.remove(id);
  }
}

OdbObject* OdbObject::duplicateObjectSet(DuplicateParams& params, OdbStorage* destination) {
  DTRACE_SCOPE();
  DTRACE("%X->duplicateObjectSet()", unsigned(fid));
  ODB_REQUIRE(destination != nullptr, "destination!=0");
  OdbStorage* source = storage();
  ODB_REQUIRE(source != nullptr, "store");

  OdbIdSet set;
  enumObjectsSet(params, set);

  // Every copy exists before any field is copied, so that every internal
  // reference can be redirected.
  for (const auto& e : set) {
    OdbObject* original = source->getObject(e.key);
    const OdbClassDescriptor* srcClass = original ? original->getClass() : nullptr;
    ODB_REQUIRE(srcClass != nullptr, "srcClass");
    OdbObject* copy = destination->imp()->createObject(srcClass);
    if (!copy) throw OdbExceptionBase("Out of storage space.");
    params.idMap.insertOrAssign(e.key, copy->getId());
    OS_TRACE(1, "OS: idMap %X -> %X", unsigned(e.key), unsigned(copy->getId()));
  }

  // The pairs are listed apart because idMap loses entries in the second loop below. The list
  // takes whatever idMap holds, including pairs the caller left there.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (const auto& e : params.idMap) entries.emplace_back(e.key, e.value);
  {
    TransferModeScope scope(tmCopyMapped, &params.idMap, &params.sharedClasses);
    for (const auto& [from, to] : entries) {
      OS_TRACE(2, "OS: copying object from %X to %X", unsigned(from), unsigned(to));
      OdbObject* original = source->getObject(from);
      OdbObject* copy = destination->getObject(to);
      copy->beforeAssign(original);
      copy->copyFrom(original);
    }
    for (const auto& [from, to] : entries) {
      // An earlier copy's hook may already have deleted this one.
      if (destination->isAllocated(to)) {
        OS_TRACE(2, "OS: copyAfterAssign(%X,%X)", unsigned(from), unsigned(to));
        destination->getObject(to)->copyAfterAssign(source->getObject(from), params.context);
      }
      if (!destination->isAllocated(to)) {
        OS_TRACE(1, "OS: %X deleted itself.", unsigned(to));
        params.idMap.remove(from);
      }
    }
  }
  OS_TRACE(1, "OS: done.");
  // The starting object has no pair when it was excluded or when its copy deleted itself, and the
  // answer is then null.
  const std::uint32_t* copyId = params.idMap.lookup(fid);
  return copyId ? destination->getObject(*copyId) : nullptr;
}

}  // namespace Vexil::Odb

// The full group check of the master storage, with its repair: every
// synchronised object is counted against its group's record, every chain is
// walked, and broken groups get a new record rebuilt from their members.
#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "_OdbIdManager.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_SyncRequire.h"
#include "_SyncServerMngr.h"
#include "_SyncServerTrace.h"

namespace Vexil::Sync {

using Odb::OdbObject;
using Odb::OdbStorage;

namespace {

// What the steps gather about one group. The pointers set in step 1 are used again in steps 2 to
// 4, so the visits that store them return true and keep their read locks.
struct CheckGroupIntegrityStruct {
  std::uint32_t groupId = 0;
  ObjectGroup* objectGroup = nullptr;
  SyncGroupId* syncGroupId = nullptr;
  // Includes the group object itself, which is a member of its own chain. Step 3 sets it back to 0
  // and step 4 counts afresh.
  std::uint32_t objectsCount = 0;
  bool ok = false;
  std::vector<SyncObject*> objects;
};

// Every allocated object of a master storage, in id order. Objects only
// looked at give their read locks back.
template <class Visit>
void forEachObject(OdbStorage* storage, Visit&& visit) {
  // Only a master id manager is walked; with another kind nothing is visited, and the caller sees
  // a storage without objects.
  auto* ids = dynamic_cast<Odb::OdbIdManagerMaster*>(&storage->imp()->idManager());
  if (!ids) return;
  const std::uint32_t last = ids->getLastId();
  // The `id &&` ends the loop if the counter wraps to 0 after the highest possible id. The upper
  // bound is read once, so ids allocated beyond it during the walk are not visited.
  for (std::uint32_t id = ids->getFirstId(); id && id <= last; ++id) {
    if (storage->checkId(id) != OdbStorage::isAllocatedId) continue;
    ReadLockNote note(storage, id);
    OdbObject* object = storage->findObject(id);
    if (!object) continue;
    // True means the visitor still needs the object, having stored its pointer or locked it for
    // writing, so the note is not released.
    const bool keep = visit(object);
    if (!keep) note.release();
  }
}

const char* classNameOf(const OdbObject* object) {
  const Odb::OdbClassDescriptor* d = object->getClass();
  return d ? d->name : "?";
}

}  // namespace

// Returns true when no error was found or the repair ran to its end. Any fatal error rules out the
// repair of every group, not just the one concerned, and nothing in the storage is changed before
// that decision.
bool SyncServerManager::checkGroupsIntegrity(bool quiet, bool repair) {
  int errors = 0;
  int fatal = 0;
  if (!quiet) SSM_LOG("SSM: checkGroupsIntegrity() - begin ...");
  std::map<std::uint32_t, CheckGroupIntegrityStruct> entries;
  // The first mention of a group id makes its entry, whether it comes from a record, a group
  // object or a member. A group lacking one of its parts is therefore still judged in step 2.
  auto entryOf = [&](std::uint32_t groupId) -> CheckGroupIntegrityStruct& {
    CheckGroupIntegrityStruct& e = entries[groupId];
    e.groupId = groupId;
    return e;
  };
  const std::uint16_t syncClass = SyncObject::classDescriptor.classId();

  // Step 1: count the members of every group and find the records.
  forEachObject(fStorage, [&](OdbObject* object) {
    const Odb::OdbClassDescriptor* cls = object->getClass();
    if (cls == &ObjectGroup::classDescriptor) {
      auto* record = static_cast<ObjectGroup*>(object);
      if (record->groupId() == 0) {
        ++errors;
        SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - found ObjectGroup with groupId=%08X  addr=%p,id=%08X",
                  unsigned(record->groupId()), static_cast<void*>(record), unsigned(record->getId()));
        return false;
      }
      CheckGroupIntegrityStruct& e = entryOf(record->groupId());
      // The first record in id order stays the group's record. A second one is only counted as an
      // error here; in a repair, step 4 deletes it because the entry does not point to it.
      if (e.objectGroup) {
        ++errors;
        SSM_TRACE(1,
                  "SSM::checkGroupsIntegrity() ERROR - found another ObjectGroup for groupId=%08X  addr=%p,id=%08X "
                  "and addr=%p,id=%08X",
                  unsigned(e.groupId), static_cast<void*>(e.objectGroup), unsigned(e.objectGroup->getId()),
                  static_cast<void*>(record), unsigned(record->getId()));
        return false;
      }
      e.objectGroup = record;
      return true;
    }
    // Must come before the isKindOf test: a group object is a synchronised object too, and would
    // there be counted as a plain member without being remembered as its group's object.
    if (cls == &SyncGroupId::classDescriptor) {
      auto* group = static_cast<SyncGroupId*>(object);
      if (group->groupId() == group->getId()) {
        CheckGroupIntegrityStruct& e = entryOf(group->getId());
        e.syncGroupId = group;
        ++e.objectsCount;
        return true;
      }
      // A group object naming another group is counted in neither group. Step 2 can still find it
      // by its id when its own group has an entry.
      ++errors;
      SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - found SyncGroupId id=%08X groupId=%08X",
                unsigned(group->getId()), unsigned(group->groupId()));
      return false;
    }
    if (object->isKindOf(syncClass)) {
      auto* member = static_cast<SyncObject*>(object);
      ++entryOf(member->groupId()).objectsCount;
      if (member->groupId() == 0) {
        ++errors;
        ++fatal;
        SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR (FATAL) - found sync object %08X \"%s\" with groupId=0",
                  unsigned(member->getId()), classNameOf(member));
      }
    }
    return false;
  });

  // Step 2: judge every group.
  int groups = 0, okGroups = 0, objects = 0, okObjects = 0, emptyGroups = 0;
  for (auto& [groupId, e] : entries) {
    ++groups;
    objects += int(e.objectsCount);
    SSM_TRACE(2, "SSM::checkGroupsIntegrity() checking group=%08X - objectsCount=%d", unsigned(groupId),
              int(e.objectsCount));
    if (groupId == 0) {
      // Only plain members can have made the entry for group 0, since records with that id were
      // turned away in step 1. Each such object was already counted as an error and as fatal, so
      // nothing is added here.
      SYNC_REQUIRE(e.objectsCount && e.objectGroup == nullptr && e.syncGroupId == nullptr,
                   "cgi->objectsCount && cgi->objectGroup==0 && cgi->syncGroupId==0");
      --groups;
      SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - found %d objects with groupId 0", int(e.objectsCount));
      continue;
    }
    if (e.objectGroup && e.syncGroupId) {
      ObjectGroup* record = e.objectGroup;
      // The tests form one chain, so a group reports its first failure only, and the record's
      // chain is walked only once the link and the count agree.
      if (e.syncGroupId->groupTail().objectGroupId != record->getId()) {
        ++errors;
        SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - SyncObjectId->ObjectGroup()=%08X != ObjectGroup->id()=%08X",
                  unsigned(e.syncGroupId->groupTail().objectGroupId), unsigned(record->getId()));
      } else if (record->getTotalCount() != e.objectsCount) {
        ++errors;
        SSM_TRACE(1,
                  "SSM::checkGroupsIntegrity() ERROR - find %d objects with groupId %08X in "
                  "ObjectGroup->totalCount=%d",
                  int(e.objectsCount), unsigned(groupId), int(record->getTotalCount()));
      } else if (!record->checkIntegrity()) {
        ++errors;
        SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - in %08X group chain", unsigned(groupId));
      } else {
        e.ok = true;
        ++okGroups;
        okObjects += int(e.objectsCount);
        // A count of 1 is the group object alone. A group with three other members has a count of
        // 4.
        if (e.objectsCount == 1) ++emptyGroups;
      }
      continue;
    }
    // Not fatal by itself: step 3 creates a record for every broken group. With the group object
    // missing as well, the group adds two errors.
    if (!e.objectGroup) {
      ++errors;
      SSM_TRACE(1, "SSM::checkGroupsIntegrity() ERROR - can't find ObjectGroup for groupId=%08X what have %d objects",
                unsigned(groupId), int(e.objectsCount));
    }
    if (!e.syncGroupId) {
      ++errors;
      SSM_TRACE(1,
                "SSM::checkGroupsIntegrity() ERROR - not find SyncObjectId for groupId=%08X what have %d objects",
                unsigned(groupId), int(e.objectsCount));
      if (repair) {
        // A group's id is the id of its group object, so the object can be looked up directly. One
        // found here was passed over in step 1 for naming another group, hence the extra count.
        if (fStorage->checkId(groupId) != OdbStorage::isAllocatedId) {
          ++fatal;
          SSM_TRACE(1, "SSM: ERROR (FATAL) can't find SyncGroupId for id=%08X (not allocated)", unsigned(groupId));
        } else if (OdbObject* object = fStorage->findObject(groupId);
                   object && object->getClass() == &SyncGroupId::classDescriptor) {
          e.syncGroupId = static_cast<SyncGroupId*>(object);
          ++e.objectsCount;
          SSM_TRACE(1, "SSM: find SyncGroupId id=%08X groupId=%08X", unsigned(groupId),
                    unsigned(e.syncGroupId->groupId()));
        } else {
          ++fatal;
          SSM_TRACE(1, "SSM: ERROR (FATAL) Find Object id=%08X class <%s> CAN'T RESTORE GROUP", unsigned(groupId),
                    object ? classNameOf(object) : "?");
        }
      }
    }
  }
  if (!quiet)
    SSM_LOG("SSM: TOTAL: %d groups (%d - ok!), %d sync objects (%d -ok.), %d empty group, errors=%d (%d fatal)",
              groups, okGroups, objects, okObjects, emptyGroups, errors, fatal);
  // Past this point every entry that is not ok has its group object: a missing one was either
  // found in step 2 or counted as fatal. Step 3 uses syncGroupId without a test because of this.
  if (!repair || fatal || !errors) return errors == 0;

  // Step 3: new records for the broken groups.
  if (!quiet) SSM_LOG("SSM: trying correct incorrect groups ......");
  for (auto& [groupId, e] : entries) {
    if (groupId == 0 || e.ok) continue;
    if (!quiet) SSM_TRACE(1, "SSM: Incorrect group %08X", unsigned(groupId));
    // Takes the write lock before the group object is changed. The pointer must be the one already
    // held, as all later writes go through it.
    SYNC_REQUIRE(fStorage->getWriteableObject(e.syncGroupId->getId()) == e.syncGroupId,
                 "storage->getWriteableObject(cgi->syncGroupId->id())==cgi->syncGroupId");
    if (e.syncGroupId->groupId() != e.syncGroupId->getId()) {
      // Stores the id directly, because setGroupId would take the object out of one chain and add
      // it to another while these chains are still to be rebuilt.
      e.syncGroupId->storeGroupId(e.syncGroupId->getId());
      if (!quiet) SSM_TRACE(1, "SSM: set groupId for SyncGroupId %08X", unsigned(e.syncGroupId->getId()));
    }
    if (e.objectGroup) {
      fStorage->getWriteableObject(e.objectGroup->getId());
      if (!quiet)
        SSM_TRACE(1, "SSM: delete ObjectGroup id = %08X  groupId=%08X", unsigned(e.objectGroup->getId()),
                  unsigned(groupId));
      delete e.objectGroup;
      e.objectGroup = nullptr;
    }
    // The new record replaces the old one in the entry, which is how step 4 tells it from a stray.
    const std::uint32_t recordId = createObjectGroup(e.syncGroupId);
    e.objectGroup = static_cast<ObjectGroup*>(fStorage->findObject(recordId));
    if (!quiet) SSM_TRACE(1, "SSM: new ObjectGroup id = %08X for groupId=%08X", unsigned(recordId), unsigned(groupId));
    e.objects.reserve(e.objectsCount);
    e.objectsCount = 0;
  }

  // Step 4: stray records go; members of broken groups are collected.
  bool unknownGroup = false;
  std::vector<ObjectGroup*> strayRecords;
  forEachObject(fStorage, [&](OdbObject* object) {
    if (object->getClass() == &ObjectGroup::classDescriptor) {
      auto* record = static_cast<ObjectGroup*>(object);
      auto it = entries.find(record->groupId());
      // Kept are the records the entries point to: those of sound groups and the new ones from
      // step 3.
      if (record->groupId() == 0 || it == entries.end() || it->second.objectGroup != record) {
        // Deleted only after the walk, since the visit runs while the walk still holds its lock
        // note on the object.
        strayRecords.push_back(record);
        return true;
      }
      return false;
    }
    if (!object->isKindOf(syncClass)) return false;
    auto* member = static_cast<SyncObject*>(object);
    auto it = entries.find(member->groupId());
    // Plain members had their group entered in step 1, so what ends up here is a group object
    // naming a group that has no entry.
    if (it == entries.end() || member->groupId() == 0) {
      SSM_TRACE(1, "SSM: Found SyncObject (id=%08X) with UNKNOWN groupId %08X ", unsigned(member->getId()),
                unsigned(member->groupId()));
      unknownGroup = true;
      return false;
    }
    CheckGroupIntegrityStruct& e = it->second;
    if (e.ok) return false;
    if (!quiet)
      SSM_TRACE(1, "SSM: Found SyncObject (id=%08X) groupId %08X ", unsigned(member->getId()),
                unsigned(member->groupId()));
    // The rebuild relinks the member, so it is locked for writing now and stays locked. The group
    // object comes through here as well and joins its own new chain.
    fStorage->getWriteableObject(member->getId());
    e.objects.push_back(member);
    ++e.objectsCount;
    return true;
  });
  for (ObjectGroup* record : strayRecords) {
    SSM_TRACE(1, "SSM: Found unkap ObjectGroup (id=%08X) deleting", unsigned(record->getId()));
    fStorage->getWriteableObject(record->getId());
    delete record;
  }
  if (unknownGroup) return false;

  // Step 5: rebuild each broken chain, oldest stamp first, ids ascending.
  for (auto& [groupId, e] : entries) {
    if (groupId == 0 || e.ok || e.objects.empty()) continue;
    if (!quiet) SSM_TRACE(1, "SSM: Adding %d objects to group =%08X", int(e.objectsCount), unsigned(groupId));
    // A chain runs from older to newer stamps, and linkedBothWays refuses a member older than its
    // predecessor. Ordering equal stamps by id makes the result independent of the sort.
    std::sort(e.objects.begin(), e.objects.end(), [](const SyncObject* a, const SyncObject* b) {
      const std::uint64_t sa = lastModifiedOf(a).value(), sb = lastModifiedOf(b).value();
      return sa != sb ? sa < sb : a->getId() < b->getId();
    });
    std::size_t begin = 0;
    // Each pass adds one run of equal stamps, and members keep the stamps they had. Stamps 5, 5,
    // 7, 9 give three calls: two objects with 5, then one with 7 and one with 9.
    while (begin < e.objects.size()) {
      const std::uint64_t stamp = lastModifiedOf(e.objects[begin]).value();
      std::size_t end = begin + 1;
      while (end < e.objects.size() && lastModifiedOf(e.objects[end]).value() == stamp) ++end;
      e.objectGroup->addObjects(e.objects.data() + begin, std::uint32_t(end - begin), SyncTimeStamp::of(stamp));
      begin = end;
    }
  }
  if (!quiet) SSM_LOG("SSM: checkGroupsIntegrity() - fixup end.");
  return true;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

// Group chains of the server: adding, removing, finding and balancing.
#ifdef VEXIL_SERVER_BUILD

#include "_SyncObjectGroup.h"

#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_SyncServerTrace.h"

namespace Vexil::Sync {

using Odb::OdbObject;
using Odb::OdbStorage;

// Maintains each group's chain of objects together with the bucket index over it. Additions end in
// placeRun, which hooks a run behind a bucket's last object or opens a new bucket; removals first
// close the gap between the neighbours, then correct the buckets and finally let balanceChain
// shorten the index. Links, bucket counts and fTotalCount have to change together, because lookups
// start from a bucket's last object and checkIntegrity compares all three. The stamp counter and
// the root that refers to it are plain persistent records at the end.
ODB_REGISTER_CLASS(ObjectGroup, OdbObject, 0)
ODB_REGISTER_CLASS(SyncServerTimeStampData, OdbObject, 0)
ODB_REGISTER_CLASS(SyncServerDataRoot, OdbObject, 0)

SyncTimeStamp lastModifiedOf(const SyncObject* object) { return object->tail().lastModified; }

void setLastModified(SyncObject* object, SyncTimeStamp stamp) { object->tail().lastModified = stamp; }

// Answers null both for a missing object and for one of another class, so callers need a single
// check after a read.
SyncObject* asSyncObject(OdbObject* object) {
  if (!object || !object->isKindOf(SyncObject::classDescriptor.classId())) return nullptr;
  return static_cast<SyncObject*>(object);
}

// The lock state is sampled here, so a note must be made before the read whose lock it may later
// give back.
ReadLockNote::ReadLockNote(OdbStorage* storage, std::uint32_t id)
    : fStorage(storage), fId(id), fState(storage->getLockState(id)) {}

// A lock that was already held before the note was made stays in place.
void ReadLockNote::release() {
  // Nothing to give back when the read found no object.
  if (!heldBefore() && fStorage->getLockState(fId) == 3) fStorage->unlock(fId);
}

namespace {

bool operator<=(const SyncTimeStamp& a, const SyncTimeStamp& b) { return a.value() <= b.value(); }

SyncObject* writeable(OdbStorage* storage, std::uint32_t id) {
  return asSyncObject(storage->getWriteableObject(id));
}

}  // namespace

// ---- ObjectGroup ----

ObjectGroup::ObjectGroup(std::uint32_t groupId) : fTotalCount(0), fGroupId(groupId) {}

// The source is cast unchecked and must be an ObjectGroup. A field added to the record has to be
// added here and in copyTo.
void ObjectGroup::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ObjectGroup*>(source);
  fTimeStampVector = s->fTimeStampVector;
  fTotalCount = s->fTotalCount;
  fGroupId = s->fGroupId;
}

void ObjectGroup::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ObjectGroup*>(destination);
  d->fTimeStampVector = fTimeStampVector;
  d->fTotalCount = fTotalCount;
  d->fGroupId = fGroupId;
}

std::uint32_t ObjectGroup::lowerBound(SyncTimeStamp stamp) const { return fTimeStampVector.search(stamp); }

SyncTimeStamp ObjectGroup::newestTimeStamp() const {
  const std::uint32_t n = bucketCount();
  return n ? bucket(n - 1).timeStamp : ServerStamp::first();
}

// Starts at the last object of the bucket found and walks back until a stamp falls below the one
// asked for or the chain begins. With buckets {10, A, 1} and {20, D, 3}, where B has 12 and C has
// 15, stamp 13 picks the second bucket, passes D and C, meets B and returns C. The walk goes no
// further than the last object of the bucket before, whose stamp is below the one asked for.
SyncObject* ObjectGroup::findFirstObject(SyncTimeStamp stamp) {
  const std::uint32_t i = lowerBound(stamp);
  if (i == bucketCount()) return nullptr;
  OdbStorage* store = storage();
  std::uint32_t id = bucket(i).last;
  SYNC_REQUIRE(id != 0, "id");
  for (;;) {
    ReadLockNote note(store, id);
    OdbObject* object = store->getObject(id);
    SYNC_REQUIRE(object != nullptr, "object");
    SyncObject* current = asSyncObject(object);
    SYNC_REQUIRE(current != nullptr,
                 "(&SyncObject::SyncObjectSelfClass, object->isParent(SyncObject::SyncObjectSelfClass.classId()))");
    const bool below = lastModifiedOf(current) < stamp;
    if (!below && current->getPrevSyncId() == 0) return current;
    if (below) {
      SyncObject* next = asSyncObject(store->getObject(current->getNextSyncId()));
      SYNC_REQUIRE(next != nullptr, "object");
      // The object below the stamp is no part of the answer.
      note.release();
      return next;
    }
    id = current->getPrevSyncId();
  }
}

// Links an already chained run of n objects into the group and enters it in the index. The caller
// sets the stamps and the links inside the run; only the two outer ends are set here. fTotalCount
// is left to the caller.
void ObjectGroup::placeRun(SyncObject* head, SyncObject* tail, std::uint32_t n, SyncTimeStamp stamp) {
  OdbStorage* store = storage();
  const std::uint32_t size = bucketCount();
  const std::uint32_t i = lowerBound(stamp);
  // A stamp newer than all buckets opens a new one only if there is none or the last holds at
  // least 9 objects. With 8 in it a single object joins and makes 9; the next newer one opens a
  // bucket. A run is never split, so 8 plus a run of 5 gives one bucket of 13.
  if (i == size && (size == 0 || bucket(size - 1).count >= kBucketFill)) {
    const std::uint32_t previousLast = size ? bucket(size - 1).last : 0;
    fTimeStampVector.insert(TimeStampVectorItem{stamp, tail->getId(), n});
    head->setPrevSyncId(previousLast);
    tail->setNextSyncId(0);
    if (previousLast) {
      SyncObject* p = writeable(store, previousLast);
      SYNC_REQUIRE(p != nullptr, "prevObject");
      p->setNextSyncId(head->getId());
    }
    return;
  }
  // A newer stamp joins the last bucket, an equal one the bucket that already has it, so objects
  // placed with the same stamp share a bucket.
  const std::uint32_t j = i == size ? size - 1 : i;
  const std::uint32_t pid = bucket(j).last;
  SYNC_REQUIRE(pid != 0, "timeStampVector[index].last");
  SyncObject* p = writeable(store, pid);
  SYNC_REQUIRE(p != nullptr, "object");
  head->setPrevSyncId(pid);
  // The run takes over the old successor before p's next link is overwritten below; in the other
  // order the rest of the chain would be lost.
  tail->setNextSyncId(p->getNextSyncId());
  if (p->getNextSyncId()) {
    SyncObject* after = writeable(store, p->getNextSyncId());
    SYNC_REQUIRE(after != nullptr, "nextObject");
    after->setPrevSyncId(tail->getId());
  }
  p->setNextSyncId(head->getId());
  TimeStampVectorItem& b = at(j);
  // The run's tail now ends the bucket, so id and stamp must both move to it: removal requires the
  // two to agree.
  b.last = tail->getId();
  b.timeStamp = stamp;
  b.count += n;
}

void ObjectGroup::addObject(SyncObject* object, SyncTimeStamp stamp) {
  // Stamps below FIRST mark an object that is in no chain, and removeObject returns early on them,
  // so no member may get one.
  SYNC_REQUIRE(!(stamp < ServerStamp::first()), "!(timeStamp<SyncTimeStamp::FIRST)");
  SSM_TRACE(2, "adding object id=%08X to group =%08X, which has %d objects", unsigned(object->getId()),
            unsigned(fGroupId), int(fTotalCount));
  setLastModified(object, stamp);
  placeRun(object, object, 1, stamp);
  ++fTotalCount;
}

void ObjectGroup::addObjects(SyncObject* const* objects, std::uint32_t n, SyncTimeStamp stamp) {
  SYNC_REQUIRE(n != 0, "objectsCount");
  SYNC_REQUIRE(!(stamp < ServerStamp::first()), "!(timeStamp<SyncTimeStamp::FIRST)");
  // The whole array is checked before the first object is changed, so a foreign object is found
  // while the chain is still untouched.
  for (std::uint32_t i = 0; i < n; ++i)
    SYNC_REQUIRE(objects[i]->groupId() == fGroupId, "objects[i]->groupId() == groupId");
  SSM_TRACE(2, "adding %d objects to group %08X, which has %d objects", int(n), unsigned(fGroupId),
            int(fTotalCount));
  for (std::uint32_t i = 0; i < n; ++i) {
    setLastModified(objects[i], stamp);
    // Only links inside the run are set. For three objects a, b, c these are a-b and b-c; the prev
    // of a and the next of c are left to placeRun.
    if (i > 0) objects[i]->setPrevSyncId(objects[i - 1]->getId());
    if (i + 1 < n) objects[i]->setNextSyncId(objects[i + 1]->getId());
  }
  placeRun(objects[0], objects[n - 1], n, stamp);
  fTotalCount += n;
}

// Closes the gap in the chain first, then corrects the bucket. With A at 10 in {10, A, 1} and B at
// 15 and C at 20 in {20, C, 2}, removing C turns the second bucket into {15, B, 1}; removing B
// then drops that bucket, since A belongs to the first.
void ObjectGroup::removeObject(SyncObject* object) {
  SYNC_REQUIRE(object->groupId() == fGroupId, "syncObject->groupId() == groupId");
  SSM_TRACE(2, "removing object id=%08X from group =%08X which now has %d objects", unsigned(object->getId()),
            unsigned(fGroupId), int(fTotalCount));
  const SyncTimeStamp stamp = lastModifiedOf(object);
  // Never stamped: in no chain.
  if (stamp < ServerStamp::first()) return;
  OdbStorage* store = storage();
  // The bucket is found by the object's stamp alone, so the stamp must not be changed before the
  // object is taken out.
  const std::uint32_t i = lowerBound(stamp);
  SYNC_REQUIRE(i < bucketCount() && stamp <= bucket(i).timeStamp,
               "index<timeStampVector.size() && timeStampVector[index].timeStamp >= syncObject->lastModified()");
  const std::uint32_t id = object->getId();
  const std::uint32_t prevId = object->getPrevSyncId();
  const std::uint32_t nextId = object->getNextSyncId();
  if (nextId) {
    SyncObject* next = writeable(store, nextId);
    SYNC_REQUIRE(next != nullptr && next->getPrevSyncId() == id, "nextObject->prev == syncObject->id()");
    next->setPrevSyncId(prevId);
  }
  SyncObject* prev = nullptr;
  if (prevId) {
    prev = writeable(store, prevId);
    SYNC_REQUIRE(prev && prev->getNextSyncId() == id, "prevObject && prevObject->next == syncObject->id()");
    prev->setNextSyncId(nextId);
  }
  TimeStampVectorItem& b = at(i);
  --b.count;
  if (b.last == id) {
    SYNC_REQUIRE(b.timeStamp == stamp, "timeStampVector[index].timeStamp == syncObject->lastModified()");
    if (prev) {
      // With members left, the predecessor lies in this bucket and becomes its last. With none
      // left it belongs to the bucket before, so the entry goes instead.
      if (b.count) {
        b.last = prevId;
        b.timeStamp = lastModifiedOf(prev);
      } else {
        fTimeStampVector.removeAt(i);
      }
    } else {
      // Without a predecessor the object heads the chain, and being also its bucket's last it must
      // be the sole member of the first bucket.
      SYNC_REQUIRE(i == 0 && b.count == 0, "index==0 && timeStampVector[index].count==0");
      fTimeStampVector.removeAt(i);
    }
  } else {
    SYNC_REQUIRE(b.count != 0, "timeStampVector[index].count");
  }
  object->storeGroupId(0);
  --fTotalCount;
  balanceChain();
}

// The run may span several buckets. With A 5 and B 10 in {10, B, 2} and C 15 and D 20 in {20, D,
// 2}, taking out B to C leaves {5, A, 1} and {20, D, 1} and a total of 2. The outer neighbours are
// relinked first; links inside the run stay as they are, because the loop follows them.
void ObjectGroup::removeObjects(SyncObject* first, SyncObject* last) {
  OdbStorage* store = storage();
  const std::uint32_t beforeId = first->getPrevSyncId();
  const std::uint32_t afterId = last->getNextSyncId();
  if (afterId) {
    SyncObject* after = writeable(store, afterId);
    SYNC_REQUIRE(after != nullptr && after->getPrevSyncId() == last->getId(), "nextObject->prev == lastObject->id()");
    after->setPrevSyncId(beforeId);
  }
  SyncObject* before = nullptr;
  if (beforeId) {
    before = writeable(store, beforeId);
    SYNC_REQUIRE(before != nullptr && before->getNextSyncId() == first->getId(),
                 "prevObject->next == firstObject->id()");
    before->setNextSyncId(afterId);
  }
  SyncObject* current = first;
  SyncTimeStamp stamp = lastModifiedOf(current);
  std::uint32_t i = lowerBound(stamp);
  SYNC_REQUIRE(i < bucketCount() && stamp <= bucket(i).timeStamp,
               "index<timeStampVector.size() && timeStampVector[index].timeStamp >= currTimeStamp");
  std::uint32_t removed = 0;
  for (;;) {
    TimeStampVectorItem& b = at(i);
    --b.count;
    ++removed;
    // The end is recognised by address, so the walk must arrive at the very object passed as last.
    const bool isLast = current == last;
    if (b.last == current->getId()) {
      if (before) {
        // Members still counted here stand in front of the run, so the object before the run is
        // the bucket's new last.
        if (b.count) {
          b.last = beforeId;
          b.timeStamp = lastModifiedOf(before);
        } else {
          fTimeStampVector.removeAt(i);
        }
      } else {
        SYNC_REQUIRE(i == 0 && b.count == 0, "index==0 && timeStampVector[index].count==0");
        fTimeStampVector.removeAt(i);
      }
      if (isLast) break;
      current = asSyncObject(store->getObject(current->getNextSyncId()));
      // Past a bucket's last object the stamp must rise strictly, since equal stamps share a
      // bucket.
      SYNC_REQUIRE(current != nullptr && current->groupId() == fGroupId && stamp < lastModifiedOf(current),
                   "currObject->groupId() == groupId && currTimeStamp < currObject->lastModified()");
      stamp = lastModifiedOf(current);
      // Searched anew because removing an entry shifts the later ones: the next bucket may now
      // have the same index or the one after.
      i = lowerBound(stamp);
      SYNC_REQUIRE(i < bucketCount() && stamp <= bucket(i).timeStamp,
                   "index<timeStampVector.size() && timeStampVector[index].timeStamp >= currTimeStamp");
    } else {
      SYNC_REQUIRE(b.count != 0, "timeStampVector[index].count");
      if (isLast) break;
      // Not the bucket's last, so the next object must lie in the same bucket: the index stays and
      // its stamp may not exceed the bucket's.
      const SyncTimeStamp bucketStamp = b.timeStamp;
      current = asSyncObject(store->getObject(current->getNextSyncId()));
      SYNC_REQUIRE(current != nullptr && current->groupId() == fGroupId && lastModifiedOf(current) <= bucketStamp,
                   "currObject->groupId() == groupId && currObject->lastModified() <= timeStampVector[index].timeStamp");
    }
  }
  fTotalCount -= removed;
  balanceChain();
  SSM_TRACE(2, "Removed %d objects from group %08X, left %d objects ", int(removed), unsigned(fGroupId),
            int(fTotalCount));
}

// Merges pairs from the oldest end, with a limit that shrinks towards the newest. Sixteen buckets
// of 9 objects pass both thresholds (144 objects); the limits run 324, 256, 196 down to 16, all
// above 9, so eight buckets of 18 remain.
void ObjectGroup::balanceChain() {
  DTRACE("ObjectGroup::balanceChain(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  if (bucketCount() < kBalanceBuckets || fTotalCount < kBalanceObjects) return;
  OdbStorage* store = storage();
  // Merging is optional, so it is skipped unless the storage already answers both the group object
  // and this record as writable.
  if (!store->getObjectIfWritable(fGroupId) || !store->getObjectIfWritable(getId())) return;
  std::uint32_t s = bucketCount();
  std::uint32_t i = 0;
  // The merged bucket is not looked at again in the same pass.
  while (i + 1 < s) {
    const std::uint32_t reach = s - i + 2;
    if (!(at(i).count < reach * reach)) break;
    // The older count moves into the newer bucket, whose last object and stamp already end the
    // joined stretch. Only the index changes, no chain link.
    at(i + 1).count += at(i).count;
    fTimeStampVector.removeAt(i);
    --s;
    ++i;
  }
}

// Walks from the newest object back to the head, with k as the current bucket. For {10, A, 1} and
// {20, C, 2} with a total of 3 it visits C and B, finds A as the last of bucket 0, checks 2
// against 2, steps down and ends at A with 3 visited and 3 counted.
bool ObjectGroup::checkIntegrity() {
  const std::uint32_t size = bucketCount();
  if (size == 0) return true;
  OdbStorage* store = storage();
  const unsigned gid = fGroupId;
  auto chainError = [&] {
    SSM_TRACE(1, "ObjectGroup::checkIntegrity() error in group %08X chain ", gid);
    return false;
  };
  auto countMismatch = [&] {
    SSM_TRACE(1, "ObjectGroup::checkIntegrity() objects count mismatch in group %08X chain ", gid);
    return false;
  };

  std::uint32_t k = size - 1;
  const std::uint32_t lastId = bucket(k).last;
  ReadLockNote lastNote(store, lastId);
  SyncObject* current = asSyncObject(store->findObject(lastId));
  if (!current) {
    lastNote.release();
    SSM_TRACE(1, "ObjectGroup::checkIntegrity() found non SyncObject %08X in group %08X", unsigned(lastId), gid);
    return false;
  }
  ReadLockNote currentNote = lastNote;
  // Captures the note by reference, so it gives back the lock of whichever object is current when
  // a check fails.
  auto fail = [&] {
    currentNote.release();
    return false;
  };
  if (current->getNextSyncId() != 0) {
    SSM_TRACE(1, "ObjectGroup::checkIntegrity() last object %08X have next %08X", unsigned(lastId),
              unsigned(current->getNextSyncId()));
    return fail();
  }
  if (current->groupId() != fGroupId) {
    SSM_TRACE(1, "ObjectGroup::checkIntegrity() in group %08X found SyncObject %08X  with groupId %08X", gid,
              unsigned(lastId), unsigned(current->groupId()));
    return fail();
  }
  // A last object without a predecessor must be the only one in the index; one with a predecessor
  // needs a second bucket or a second member.
  if (current->getPrevSyncId() == 0 ? !(size == 1 && bucket(0).count == 1) : !(k > 0 || bucket(0).count > 1)) {
    chainError();
    return fail();
  }

  std::uint32_t visited = 1;
  std::uint32_t counted = 0;
  std::uint32_t inBucket = 1;
  for (;;) {
    // The head of the chain must be reached in bucket 0, with the visited objects and the summed
    // bucket counts both equal to the total.
    if (current->getPrevSyncId() == 0) {
      currentNote.release();
      if (bucket(k).count != inBucket) return countMismatch();
      counted += bucket(k).count;
      if (!(k == 0 && visited == fTotalCount && counted == fTotalCount)) return chainError();
      SSM_TRACE(2, "Checking group=%08X (%d objects) - OK!", gid, int(fTotalCount));
      return true;
    }
    // More members than the record counts: no need to walk on.
    if (visited > fTotalCount || bucket(k).timeStamp < lastModifiedOf(current)) {
      chainError();
      return fail();
    }
    const std::uint32_t prevId = current->getPrevSyncId();
    ReadLockNote prevNote(store, prevId);
    SyncObject* prev = asSyncObject(store->findObject(prevId));
    if (!prev) {
      prevNote.release();
      SSM_TRACE(1, "ObjectGroup::checkIntegrity() fount non SyncObject %08X in group %08X", unsigned(prevId), gid);
      return fail();
    }
    bool broken = false;
    if (prev->groupId() != fGroupId) {
      SSM_TRACE(1, "ObjectGroup::checkIntegrity() in group %08X found SyncObject %08X  with groupId %08X", gid,
                unsigned(prevId), unsigned(prev->groupId()));
      broken = true;
    } else if (prev->getNextSyncId() != current->getId() || lastModifiedOf(current) < lastModifiedOf(prev)) {
      chainError();
      broken = true;
    } else if (k > 0 && bucket(k - 1).last == prevId) {
      if (bucket(k).count != inBucket) {
        countMismatch();
        broken = true;
      } else {
        counted += inBucket;
        // Zero, not one: the increment at the end of the loop counts prev as the first member of
        // the older bucket.
        inBucket = 0;
        --k;
        if (!(bucket(k).timeStamp < bucket(k + 1).timeStamp)) {
          chainError();
          broken = true;
        }
      }
    }
    // The current object is given back only after its predecessor has been read and checked, so
    // the walk moves on from one lock to the next.
    currentNote.release();
    if (broken) {
      prevNote.release();
      return false;
    }
    current = prev;
    currentNote = prevNote;
    ++inBucket;
    ++visited;
  }
}

// ---- the stamp counter and the root ----

SyncServerTimeStampData::SyncServerTimeStampData() : timeStamp(ServerStamp::first()) {}

void SyncServerTimeStampData::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  timeStamp = static_cast<SyncServerTimeStampData*>(source)->timeStamp;
}

void SyncServerTimeStampData::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  static_cast<SyncServerTimeStampData*>(destination)->timeStamp = timeStamp;
}

// The counter is created in the root's own storage, so the root must already be placed in one.
SyncServerDataRoot::SyncServerDataRoot() {
  restorePointId = Platforms::Guid{};
  timeStampData = new (storage()) SyncServerTimeStampData;
}

// Takes over the source's reference to the counter; unlike the constructor, it creates none.
void SyncServerDataRoot::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<SyncServerDataRoot*>(source);
  timeStampData = s->timeStampData;
  restorePointId = s->restorePointId;
}

void SyncServerDataRoot::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<SyncServerDataRoot*>(destination);
  d->timeStampData = timeStampData;
  d->restorePointId = restorePointId;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

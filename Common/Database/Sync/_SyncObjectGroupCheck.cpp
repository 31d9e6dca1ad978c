// The commit's check of a group chain: what the transaction changed and
// what touches it. The chain as last committed passed this check (and the
// full walk at open), and every link of the chain lives in a member, which
// a transaction changes only under its write lock: so the members it holds
// write-locked, their links both ways and the record's buckets are what it
// can have broken.
#ifdef VEXIL_SERVER_BUILD

#include "_SyncObjectGroup.h"

#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncServerTrace.h"

namespace Vexil::Sync {

using Odb::OdbStorage;

namespace {

bool isChainMember(const SyncObject* object) {
  return object->groupId() != 0 && !(lastModifiedOf(object) < ServerStamp::first());
}

// Neighbours are read without a lock: only a change that holds the member
// they link to (write-locked by the checking transaction) relinks them.
SyncObject* peekMember(OdbStorage* store, std::uint32_t id) {
  return id ? dynamic_cast<SyncObject*>(store->peekObject(id)) : nullptr;
}

}  // namespace

bool linkedBothWays(OdbStorage* store, const SyncObject* object) {
  const std::uint32_t id = object->getId();
  const std::uint32_t prevId = object->getPrevSyncId();
  const std::uint32_t nextId = object->getNextSyncId();
  const SyncObject* prev = peekMember(store, prevId);
  const SyncObject* next = peekMember(store, nextId);
  if (!isChainMember(object)) {
    // Out of every chain: no member still links to it.
    const bool linked = (prev && isChainMember(prev) && prev->getNextSyncId() == id) ||
                        (next && isChainMember(next) && next->getPrevSyncId() == id);
    if (linked) SSM_TRACE(1, "ObjectGroup: object %08X left its group but is still linked", unsigned(id));
    return !linked;
  }
  const std::uint32_t group = object->groupId();
  const auto sameChain = [&](const SyncObject* other, std::uint32_t backLink) {
    return other && other->groupId() == group && backLink == id;
  };
  if ((prevId && !sameChain(prev, prev ? prev->getNextSyncId() : 0)) ||
      (nextId && !sameChain(next, next ? next->getPrevSyncId() : 0)) ||
      (prev && lastModifiedOf(object) < lastModifiedOf(prev)) ||
      (next && lastModifiedOf(next) < lastModifiedOf(object))) {
    SSM_TRACE(1, "ObjectGroup: object %08X of group %08X is not linked both ways to %08X and %08X", unsigned(id),
              unsigned(group), unsigned(prevId), unsigned(nextId));
    return false;
  }
  return true;
}

bool ObjectGroup::checkAround(const std::vector<SyncObject*>& members) {
  OdbStorage* store = storage();
  const unsigned gid = fGroupId;
  auto broken = [&](const char* what, std::uint32_t id) {
    SSM_TRACE(1, "ObjectGroup::checkAround() group %08X: %s (%08X)", gid, what, unsigned(id));
    return false;
  };

  // The buckets: stamps rising, none empty, the counts adding up.
  const std::uint32_t size = bucketCount();
  std::uint64_t counted = 0;
  for (std::uint32_t k = 0; k < size; ++k) {
    if (bucket(k).count == 0 || bucket(k).last == 0) return broken("an empty bucket", k);
    if (k > 0 && !(bucket(k - 1).timeStamp < bucket(k).timeStamp)) return broken("bucket stamps out of order", k);
    counted += bucket(k).count;
  }
  if (counted != fTotalCount) return broken("bucket counts differ from the total", fTotalCount);

  // The newest bucket's last ends the chain.
  if (size) {
    const std::uint32_t lastId = bucket(size - 1).last;
    const SyncObject* last = peekMember(store, lastId);
    if (!last || last->groupId() != fGroupId || last->getNextSyncId() != 0 ||
        !(lastModifiedOf(last) == bucket(size - 1).timeStamp))
      return broken("the last member does not end the chain", lastId);
  }

  for (const SyncObject* member : members) {
    const std::uint32_t id = member->getId();
    if (member->groupId() != fGroupId || !isChainMember(member)) continue;
    if (!linkedBothWays(store, member)) return broken("a member's links", id);
    const SyncTimeStamp stamp = lastModifiedOf(member);
    const std::uint32_t i = lowerBound(stamp);
    if (i == size) return broken("a member newer than every bucket", id);
    const std::uint32_t prevId = member->getPrevSyncId();
    const std::uint32_t nextId = member->getNextSyncId();
    if (!prevId) {
      if (i != 0) return broken("a head past the first bucket", id);
    } else if (i > 0 && !(bucket(i - 1).timeStamp < lastModifiedOf(peekMember(store, prevId))) &&
               bucket(i - 1).last != prevId) {
      return broken("a bucket's first member not after the last of the one before", id);
    }
    if (bucket(i).last == id) {
      if (!(stamp == bucket(i).timeStamp)) return broken("a bucket's last without the bucket's stamp", id);
      if (!nextId ? i + 1 != size : !(bucket(i).timeStamp < lastModifiedOf(peekMember(store, nextId))))
        return broken("a bucket's last followed by a member of its bucket", id);
    } else if (!nextId || bucket(i).timeStamp < lastModifiedOf(peekMember(store, nextId))) {
      return broken("a member past its bucket's last", id);
    }
  }
  return true;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD

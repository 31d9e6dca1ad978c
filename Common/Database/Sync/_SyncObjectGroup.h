// The server's persistent records of synchronisation groups and stamps.
//
// ObjectGroup: one per group. The members of a group form a doubly linked
// chain (SyncObject prev/next) ordered by their last change stamp; the
// record keeps a sorted index of that chain, a vector of buckets {stamp of
// the bucket's last object, its id, the bucket's object count}, so a
// changed-since lookup is a binary search plus a walk of one bucket.
// SyncServerTimeStampData: the server-wide stamp counter.
// SyncServerDataRoot: the named root holding the counter and the database's
// restore point.
//
// Server build only. Callers hold write locks on what they change: the
// record itself before any chain operation, and these operations take the
// neighbours they relink for writing.
#pragma once

#ifndef VEXIL_SERVER_BUILD
#error "object group records exist in the server build only"
#endif

#include <cstdint>
#include <vector>

#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbVector.h"
#include "_SyncTimeStamp.h"
#include "Platform/_guid.h"

namespace Vexil::Sync {

class SyncObject;

namespace ServerStamp {
inline constexpr std::uint64_t kInvalid = 0;
inline constexpr std::uint64_t kFirst = 4;
inline SyncTimeStamp invalid() { return SyncTimeStamp::of(kInvalid); }
inline SyncTimeStamp first() { return SyncTimeStamp::of(kFirst); }
}  // namespace ServerStamp

// True when the object's neighbours link back to it, in its group and in
// stamp order; for an object in no chain, when no member links to it.
bool linkedBothWays(Odb::OdbStorage* store, const SyncObject* object);

// A chain member's last change stamp (bytes 20-27 of its image).
SyncTimeStamp lastModifiedOf(const SyncObject* object);
void setLastModified(SyncObject* object, SyncTimeStamp stamp);

#pragma pack(push, 1)
class ObjectGroup : public Odb::OdbObject {
  ODB_DECLARE_CLASS(ObjectGroup)

public:
  // A new bucket opens only after the last one holds this many objects.
  static constexpr std::uint32_t kBucketFill = 9;
  // balanceChain works from this many buckets and objects on.
  static constexpr std::uint32_t kBalanceBuckets = 16;
  static constexpr std::uint32_t kBalanceObjects = 128;

  struct TimeStampVectorItem {
    SyncTimeStamp timeStamp;
    std::uint32_t last;
    std::uint32_t count;

    const SyncTimeStamp& key() const { return timeStamp; }
    int compare(const SyncTimeStamp& k) const {
      return timeStamp.value() < k.value() ? -1 : timeStamp.value() == k.value() ? 0 : 1;
    }
  };

  explicit ObjectGroup(std::uint32_t groupId);
  explicit ObjectGroup(Odb::OdbVtblTag tag) : OdbObject(tag), fTimeStampVector(tag) {}
  ~ObjectGroup() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The bucket whose stamp equals the stamp, else the first with a greater
  // one, else the bucket count.
  std::uint32_t lowerBound(SyncTimeStamp stamp) const;
  // The first member whose stamp is at or above the stamp, read-locked;
  // null when none.
  SyncObject* findFirstObject(SyncTimeStamp stamp);
  // Puts the object (write-locked) at its place with the stamp.
  void addObject(SyncObject* object, SyncTimeStamp stamp);
  // Chains the objects (write-locked, of this group) to one another in
  // array order and places the run as one object.
  void addObjects(SyncObject* const* objects, std::uint32_t n, SyncTimeStamp stamp);
  // Takes the object out; it leaves its group (prev/next keep their values).
  void removeObject(SyncObject* object);
  // Takes a consecutive run, first to last, out; the objects keep their group.
  void removeObjects(SyncObject* first, SyncObject* last);
  // Merges the oldest buckets of a long chain.
  void balanceChain();
  // True when the chain agrees with the buckets; traces the first finding.
  // Walks the whole chain.
  bool checkIntegrity();
  // The commit's check, in proportion to what changed: the buckets agree
  // with one another and with the total, the newest bucket's last ends the
  // chain, and each member given (of this group; the transaction's changed
  // ones) is linked both ways and sits in its bucket. Traces the first
  // finding.
  bool checkAround(const std::vector<SyncObject*>& members);

  std::uint32_t getTotalCount() const { return fTotalCount; }
  std::uint32_t groupId() const { return fGroupId; }
  std::uint32_t bucketCount() const { return fTimeStampVector.size(); }
  const TimeStampVectorItem& bucket(std::uint32_t index) const { return fTimeStampVector.data()[index]; }
  // The last bucket's stamp; FIRST for an empty group.
  SyncTimeStamp newestTimeStamp() const;

private:
  friend struct ObjectGroupLayout;
  TimeStampVectorItem& at(std::uint32_t index) { return fTimeStampVector.data()[index]; }
  void placeRun(SyncObject* head, SyncObject* tail, std::uint32_t n, SyncTimeStamp stamp);

  Odb::OdbSortedVectorOld<TimeStampVectorItem, SyncTimeStamp, 0> fTimeStampVector;
  std::uint32_t fTotalCount;
  std::uint32_t fGroupId;
};

class SyncServerTimeStampData : public Odb::OdbObject {
  ODB_DECLARE_CLASS(SyncServerTimeStampData)

public:
  SyncServerTimeStampData();
  explicit SyncServerTimeStampData(Odb::OdbVtblTag tag) : OdbObject(tag) {}

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  SyncTimeStamp timeStamp;
};

class SyncServerDataRoot : public Odb::OdbObject {
  ODB_DECLARE_CLASS(SyncServerDataRoot)

public:
  // Creates the counter at FIRST.
  SyncServerDataRoot();
  explicit SyncServerDataRoot(Odb::OdbVtblTag tag) : OdbObject(tag), timeStampData(tag) {}
  ~SyncServerDataRoot() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Odb::OdbObjPtr<SyncServerTimeStampData, 1> timeStampData;
  Platforms::Guid restorePointId;
};
#pragma pack(pop)

struct ObjectGroupLayout {
  static constexpr std::size_t kItem = sizeof(ObjectGroup::TimeStampVectorItem);
};
static_assert(ObjectGroupLayout::kItem == 16, "bucket: stamp 8, last 4, count 4");
static_assert(sizeof(ObjectGroup) == 32, "28-byte image + 4 for the 64-bit table pointer");
static_assert(sizeof(SyncServerTimeStampData) == 20);
static_assert(sizeof(SyncServerDataRoot) == 32);

}  // namespace Vexil::Sync

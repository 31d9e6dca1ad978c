// The storage class table: each storage records the classes whose objects it
// holds (one StorageClassDescriptor record per class, a chain from the newest
// record to the oldest), and every heap block names its class by a storage
// class id, 32 + its position in that table. At open the table is matched by
// name against the program's descriptors: this gives the two mappings
// (storage class id <-> application class id), detects changed classes,
// refuses what cannot be reconciled and records new classes.
//
// Renames and parent changes are declared next to the classes:
//   static OdbClassRename renameTask("OldTask", "Task");
//   static OdbParentChange taskParent("Task", "FormerBase");
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "_OdbClassDef.h"
#include "_OdbStorageHeap.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
// The fixed part of a class record (heap block of class id 1); the
// NUL-terminated name follows at byte 34.
struct StorageClassDescriptor {
  std::uint32_t next;          // older record, offset from the storage base; 0 ends
  std::uint32_t size;          // persistent size when the objects were last converted
  std::uint32_t classVersion;  // class version at that time
  std::uint32_t idShift;       // 8 (4 in records of the 32-bit layout)
  std::uint16_t parentCid;     // 0 for a root class
  std::uint8_t reserved[16];

  char* name() { return reinterpret_cast<char*>(this + 1); }
  const char* name() const { return reinterpret_cast<const char*>(this + 1); }
  static std::uint32_t bodySizeFor(const char* name);
};
#pragma pack(pop)
static_assert(sizeof(StorageClassDescriptor) == 34);
static_assert(offsetof(StorageClassDescriptor, size) == 4);
static_assert(offsetof(StorageClassDescriptor, classVersion) == 8);
static_assert(offsetof(StorageClassDescriptor, idShift) == 12);
static_assert(offsetof(StorageClassDescriptor, parentCid) == 16);
static_assert(offsetof(StorageClassDescriptor, reserved) == 18);

// Program-wide rename and parent-change declarations (static initialisation).
class OdbClassRename {
public:
  OdbClassRename(const char* oldName, const char* newName);
  // The final name of an old name (following the chain), or null when the
  // name is not renamed.
  static const char* finalName(const char* name);
  static bool isRenamed(const char* name);
};

class OdbParentChange {
public:
  OdbParentChange(const char* className, const char* formerParentName);
  static bool isDeclared(const char* className);
};

// One piece of an upgrade plan: `length` bytes move from `oldOffset` of the
// old image to `newOffset` of the new one (offsets from the object's start).
struct UpgradeStruct {
  std::uint32_t oldOffset;
  std::uint32_t newOffset;
  std::uint32_t length;
};
static_assert(sizeof(UpgradeStruct) == 12);

// The per-open record of one changed class: its record as the storage knew
// it and, once the conversion has planned it, how its objects are converted
// and which of them the post-upgrade pass visits.
struct OdbChangedClass {
  StorageClassDescriptor* record = nullptr;
  std::uint32_t oldVersion = 0;
  bool postUpgrade = false;
  // Ascending offsets.
  std::vector<UpgradeStruct> slices;
  // The class levels whose hooks run, root-most first.
  std::vector<const OdbClassDescriptor*> upgradeHookClasses;
  std::vector<const OdbClassDescriptor*> postUpgradeHookClasses;
  // Ids of the converted objects, in the order of conversion.
  std::vector<std::uint32_t> postUpgradeList;
  bool inUse() const { return record != nullptr; }
};

class OdbStorageClassTable {
public:
  explicit OdbStorageClassTable(OdbStorageHeap& heap) : fHeap(heap) {}
  OdbStorageClassTable(const OdbStorageClassTable&) = delete;
  OdbStorageClassTable& operator=(const OdbStorageClassTable&) = delete;

  // Open: checks the program's classes, maps the recorded ones, detects
  // changes and checks parents. Refusals throw (assertions, or
  // OdbExceptionBase for an unreconciled parent).
  void mapClasses();
  // After conversion: rewrites the records of changed classes and parents.
  bool fixupClasses();
  // Records every registered class the storage does not know yet.
  bool addNewClasses();
  // The tables used only during open.
  void releaseOpenTables();
  // Close: the mappings too.
  void clear();

  bool classChanged() const { return fClassChanged; }
  bool postUpgradePending() const { return fPostUpgradePending; }
  const std::vector<OdbChangedClass>& changedClasses() const { return fChanged; }
  std::vector<OdbChangedClass>& changedClasses() { return fChanged; }
  // The record of a storage class id as mapped by this open (renames
  // applied); null for an unknown id or outside an open.
  StorageClassDescriptor* openRecordOf(std::uint32_t cid) const {
    return cid < fRecords.size() ? fRecords[cid] : nullptr;
  }

  // Storage class id -> descriptor (null: unknown to the program).
  OdbClassDescriptor* descriptorOf(std::uint32_t cid) const;
  // Application class id -> storage class id (0: not in this storage).
  std::uint16_t cidOf(std::uint16_t classAppId) const;
  std::uint32_t mappingCount() const { return static_cast<std::uint32_t>(fDbClassMapping.size()); }
  bool isMapped() const { return !fDbClassMapping.empty(); }

  // Record access over the chain (newest first).
  StorageClassDescriptor* head() const;
  StorageClassDescriptor* nextOf(const StorageClassDescriptor* record) const;
  // The record of a storage class id (walks the chain); null when none.
  StorageClassDescriptor* recordOf(std::uint32_t cid) const;
  // Gives a record a new name (its block grows or shrinks) and relinks the
  // chain to the new block; `newer` is the record whose `next` led to it,
  // null for the newest. Returns the new record.
  StorageClassDescriptor* renameRecord(StorageClassDescriptor* record, StorageClassDescriptor* newer,
                                       const char* newName);

private:
  void checkProgramClasses() const;
  void mapRecords();
  void detectChanges();
  void checkParents();
  bool parentAccepted(std::uint32_t cid, const OdbClassDescriptor* programParent) const;
  void propagateChanges(std::uint32_t cid);
  const char* recordName(std::uint32_t cid) const;
  char* base() const { return reinterpret_cast<char*>(fHeap.header()); }
  std::uint32_t offsetOf(const void* p) const { return static_cast<std::uint32_t>(static_cast<const char*>(p) - base()); }

  OdbStorageHeap& fHeap;
  std::vector<OdbClassDescriptor*> fDbClassMapping;
  std::vector<std::uint16_t> fAppClassMapping;
  // Per open.
  std::vector<StorageClassDescriptor*> fRecords;
  std::vector<OdbChangedClass> fChanged;
  bool fClassChanged = false;
  bool fPostUpgradePending = false;
};

}  // namespace Vexil::Odb

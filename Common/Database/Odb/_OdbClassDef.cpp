#include "_OdbClassDef.h"

#include <cstring>

#include "_OdbException.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_Arena.h"
#ifdef VEXIL_SERVER_BUILD
#include "_OdbLock.h"
#endif

namespace Vexil::Odb {

namespace {

// The registry: filled during static initialisation, read-only afterwards.
constinit OdbClassDescriptor* gBuckets[OdbClassDescriptor::kBucketCount] = {};

// The storage's own records carry no id and have no dispatch table.
OdbClassDescriptor gStorageClassRecord(OdbClassDescriptor::RecordTag{}, "StorageClassDescriptor", 35);
OdbClassDescriptor gBlobMapRecord(OdbClassDescriptor::RecordTag{}, "BlobMapDescriptor", 16);

}  // namespace

unsigned OdbClassDescriptor::bucketOf(const char* name) {
  // The System V symbol-table hash over signed characters.
  std::uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    h = (h << 4) + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(*p)));
    const std::uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h % kBucketCount;
}

OdbClassDescriptor::OdbClassDescriptor(const char* className, std::uint32_t classSize, TableInstaller tableInstaller,
                                       std::uint32_t version, const char* parentClassName, UpgradeHook upgrade,
                                       PostUpgradeHook postUpgrade, std::uint8_t order, std::uint32_t classFlags)
    : name(className),
      parentName(parentClassName),
      size(classSize),
      idShift(kIdShift),
      classVersion(version),
      installer(tableInstaller),
      classAppId(0),
      upgradeHook(upgrade),
      postUpgradeHook(postUpgrade),
      postUpgradeOrder(order),
      flags(classFlags) {
  enter();
}

OdbClassDescriptor::OdbClassDescriptor(RecordTag, const char* className, std::uint32_t classSize)
    : name(className),
      parentName(nullptr),
      size(classSize),
      idShift(0),
      classVersion(0),
      installer(nullptr),
      classAppId(0),
      upgradeHook(nullptr),
      postUpgradeHook(nullptr),
      postUpgradeOrder(0),
      flags(0) {
  enter();
}

void OdbClassDescriptor::enter() {
  const char* _className = name;
  ODB_REQUIRE(_className && !findClassDescriptor(_className), "!findClassDescriptor(_className)");
  classAppId = sCount++;
  const unsigned bucket = bucketOf(name);
  bucketNext = gBuckets[bucket];
  gBuckets[bucket] = this;
  listNext = sAll;
  sAll = this;
}

OdbClassDescriptor* findClassDescriptor(const char* name) {
  if (!name) return nullptr;
  for (OdbClassDescriptor* d = gBuckets[OdbClassDescriptor::bucketOf(name)]; d; d = d->bucketNext)
    if (std::strcmp(d->name, name) == 0) return d;
  return nullptr;
}

void resolveClassParents() {
  for (OdbClassDescriptor* d = OdbClassDescriptor::first(); d; d = d->next())
    d->parent = d->parentName ? findClassDescriptor(d->parentName) : nullptr;
}

std::uint32_t OdbClassDescriptor::largestSize() {
  std::uint32_t largest = 0;
  for (const OdbClassDescriptor* d = sAll; d; d = d->listNext)
    if (d->size > largest) largest = d->size;
  return largest;
}

void OdbClassDescriptor::installTable(void* body) const {
  ODB_REQUIRE_MSG(installer != nullptr, "VirtualTablePointer!=0",
                  (std::string(name) + " is virtual, but registered as non-virtual.").c_str());
  installer(body);
}

bool OdbClassDescriptor::isKindOf(const OdbClassDescriptor* ancestor) const {
  for (const OdbClassDescriptor* d = this; d; d = d->parent)
    if (d == ancestor) return true;
  return false;
}

OdbClassDescriptor& storageClassRecordDescriptor() { return gStorageClassRecord; }
OdbClassDescriptor& blobMapRecordDescriptor() { return gBlobMapRecord; }

void odbInstallVptr(void* body, const void* vptr) {
  ODB_REQUIRE(vptr != nullptr, "VirtualTablePointer!=0");
  if (std::memcmp(body, &vptr, sizeof vptr) != 0) std::memcpy(body, &vptr, sizeof vptr);
}

void* odbAllocateObject(const OdbClassDescriptor& descriptor, std::size_t size, OdbStorage* storage) {
  ODB_REQUIRE_MSG(descriptor.size == size, "desc->size==size",
                  "Invalid class size in new operator! Check compiler options...");
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  OdbObject* object = storage->allocateObject(descriptor.classAppId, static_cast<std::uint32_t>(size));
  // A non-throwing answer would let the constructor run on null.
  if (!object) throw OdbExceptionBase("Out of storage space.");
  return object;
}

void odbFreeUnconstructed(void* body) noexcept {
  OdbObjectDetail::dropPendingObject(body);
  odbFreeObject(body);
}

void odbFreeObject(void* body) noexcept {
  if (!body) return;
  OdbStorage* storage = StorageMap::findStorage(body);
  if (storage) storage->freeObject(static_cast<OdbObject*>(body));
}

namespace {

// Destructors of persistent classes are not noexcept (see OdbObject), but
// one that throws still ends the process, as it would in any delete.
void destroyObject(OdbObject* object) noexcept { object->~OdbObject(); }

}  // namespace

void odbDeleteObject(OdbObject* object) {
  if (!object) return;
  // The block holds the most-derived object.
  void* body = dynamic_cast<void*>(object);
#ifdef VEXIL_SERVER_BUILD
  // Destructors free the object's texts and lists: its undo image must be
  // taken before they run, as a write takes it. The client build's image is
  // the page's, taken on its first write.
  if (const std::uint32_t id = object->getId())
    if (OdbStorage* storage = StorageMap::findStorage(body)) storage->writeLock(id);
  // A wait inside the destructor is not given up for another transaction:
  // the destructor cannot fail midway.
  const KeptWaits kept;
#endif
  destroyObject(object);
  odbFreeObject(body);
}

}  // namespace Vexil::Odb

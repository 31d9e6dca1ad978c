/*
 * Keeps the id tables of the flat layouts inside a mapped file: after a 68-byte header come
 * equal-sized entries, and an id is the map's first id plus its entry's index. Free entries form a
 * linked list whose head is in the header; allocating pops the head, growing the file when the
 * list is empty, and releasing pushes onto it. Deleted and reserved entries stay off the list, so
 * their ids are not handed out again until something links them back. Entries are reached through
 * the header pointer, so the map must be open first.
 */
#include "_OdbIdMap.h"

#include <cstring>

#include "_OdbRequire.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {
constexpr char kSignature[16] = "ODB ID MAP FILE";
static_assert(sizeof(kSignature) == 16);
}  // namespace

// ---- OdbIdMapBase ----

OdbIdMapBase::OdbIdMapBase(const String::String& fileName, std::uint32_t firstId_, std::uint32_t maxLockedPages,
                           std::uint32_t maxSize)
    : file(fileName, maxLockedPages, maxSize), firstId(firstId_) {}

OdbIdMapBase::~OdbIdMapBase() { close(); }

bool OdbIdMapBase::open() {
  if (!file.open()) return false;
  // Growing the file does not refresh this pointer, so the code relies on the mapping staying at
  // the same address.
  fileHeader = static_cast<OdbIdMapHeader*>(file.getBase());
  return true;
}

bool OdbIdMapBase::close() {
  fileHeader = nullptr;
  return file.close();
}

bool OdbIdMapBase::growFile(std::uint32_t bytes) {
  // The mapping grows with the file, up to its size limit.
  return file.grow(bytes);
}

bool OdbIdMapBase::createHeader(std::uint32_t mapType) {
  // This reaches the base class's open, which is not virtual; a derived class that sets up more on
  // opening must do so after createHeader returns.
  if (!isOpen() && !open()) return false;
  if (!file.setSize(kMinFileSize)) {
    VTRACE(1, "Can't set file size %d", int(kMinFileSize));
    return false;
  }
  // The prefix words belong to the mapped-file layer.
  std::memset(headerBytes() + sizeof(MapFilePrefix), 0, kHeaderSize - sizeof(MapFilePrefix));
  std::memcpy(fileHeader->signature, kSignature, sizeof kSignature);
  fileHeader->formatVersion = ODB_ID_MAP_FORMAT_VERSION;
  fileHeader->firstAvailId = 0;
  fileHeader->mapType = mapType;
  VTRACE(1, "Create id map file. Size %d", int(kMinFileSize));
  return true;
}

bool OdbIdMapBase::validate() {
  const char* name = getFileName().c_str();
  if (!fileHeader || !file.isValidHeader()) {
    VTRACE(1, "Invalid header of Id Map file %s ", name);
    return false;
  }
  if (getSize() < kMinFileSize) {
    VTRACE(1, "Invalid size of Id Map %s ", name);
    return false;
  }
  if (std::strncmp(fileHeader->signature, kSignature, sizeof kSignature) != 0) {
    VTRACE(1, "Invalid signature of Id Map %s ", name);
    return false;
  }
  // Version 1 passes as well, so that a file of the earlier format can be opened and converted.
  if (fileHeader->formatVersion >= 3) {
    VTRACE(1, "Invalid version of Id Map %s ", name);
    return false;
  }
  return true;
}

// ---- OdbIdMapFlat ----

int OdbIdMapFlat::checkFlat(std::uint32_t id) const {
  // Index 0 is never an id, because 0 ends the free list. Testing against firstId first also keeps
  // the subtraction from wrapping.
  if (id <= firstId || id - firstId >= entryCount()) return isInvalidId;
  return IdMapEntry::stateOf(word(id - firstId));
}

// With from 1, to 47 and tail 0, entry 1 gets 0x80000002 and entry 46 gets 0x80000000, the end of
// the list. An empty range writes nothing.
void OdbIdMapFlat::linkFree(std::uint32_t from, std::uint32_t to, std::uint32_t tail) {
  for (std::uint32_t i = from; i < to; ++i) {
    word(i) = IdMapEntry::kFree + (i + 1 < to ? i + 1 : tail);
    if (fEntrySize == 8) (&word(i))[1] = 0;  // free entries carry no master id
  }
}

bool OdbIdMapFlat::growAndLink(std::uint32_t bytes) {
  // Read before growing, since it is both the first new index and the new head. A 256-byte
  // standard file holds (256 - 68) / 4 = 47 entries; 4096 bytes more make 1071, so 47 to 1070 are
  // linked and the last points at the former head.
  const std::uint32_t oldCount = entryCount();
  if (!growFile(bytes)) return false;
  const std::uint32_t newCount = entryCount();
  if (newCount > oldCount) {
    linkFree(oldCount, newCount, fileHeader->firstAvailId);
    fileHeader->firstAvailId = oldCount;
  }
  return true;
}

std::uint32_t OdbIdMapFlat::takeFree() {
  // Zero can mean both an empty list and failure because entry 0 is never linked.
  if (fileHeader->firstAvailId == 0 && !growAndLink(kGrowStep)) {
    VTRACE(1, "Can't grow base file %ld", long(kGrowStep));
    return 0;
  }
  const std::uint32_t index = fileHeader->firstAvailId;
  // The head entry must still hold a free link before the head moves on; another value means the
  // list is damaged. A link of 0x80000005 makes 5 the next head.
  const std::uint32_t link = word(index);
  const bool isFree = link >= IdMapEntry::kFree && link < IdMapEntry::kDeleted;
  if (fEntrySize == 8)
    ODB_REQUIRE(isFree,
                "fileHeader->map[fileHeader->firstAvailId].ptr >= 0x80000000 && "
                "fileHeader->map[fileHeader->firstAvailId].ptr < (0x80000000+0x08000000)");
  else
    ODB_REQUIRE(isFree,
                "fileHeader->map[fileHeader->firstAvailId] >= 0x80000000 && "
                "fileHeader->map[fileHeader->firstAvailId] < (0x80000000+0x08000000)");
  fileHeader->firstAvailId = link - IdMapEntry::kFree;
  return index;
}

// The index becomes the head, so the next takeFree returns it. It must not be on the list already,
// or the links would form a circle.
void OdbIdMapFlat::releaseIndex(std::uint32_t index) {
  word(index) = IdMapEntry::kFree + fileHeader->firstAvailId;
  fileHeader->firstAvailId = index;
}

// ---- OdbIdMapStandard ----

bool OdbIdMapStandard::create() {
  if (!createHeader(ODB_MAP_STANDARD)) return false;
  const std::uint32_t count = entryCount();
  word(0) = 0;
  linkFree(1, count, 0);
  fileHeader->firstAvailId = 1;
  return true;
}

std::uint32_t OdbIdMapStandard::allocate(std::uint32_t value) {
  const std::uint32_t index = takeFree();
  if (!index) return 0;
  word(index) = value;
  return firstId + index;
}

void OdbIdMapStandard::release(std::uint32_t id) { releaseIndex(id - firstId); }

void OdbIdMapStandard::markDeleted(std::uint32_t id) {
  ODB_REQUIRE(checkId(id) == isAllocatedId, "checkId(_id) == isAllocatedId");
  // Index 5 becomes 0x88000005. The entry is not linked, so the id stays out of use until it is
  // released.
  word(id - firstId) = IdMapEntry::kDeleted + (id - firstId);
}

void OdbIdMapStandard::markReserved(std::uint32_t id) {
  const int state = checkId(id);
  ODB_REQUIRE(state == isDeletedId || state == isReservedId, "state==isDeletedId || state==isReservedId");
  word(id - firstId) = 0;
}

// Makes no state check and returns the index, not the id.
std::uint32_t OdbIdMapStandard::setMap(std::uint32_t id, std::uint32_t value) {
  word(id - firstId) = value;
  return id - firstId;
}

void OdbIdMapStandard::upgradeFormat() {
  setCurrentFormatVer();
  fileHeader->mapType = ODB_MAP_STANDARD;
}

// ---- OdbIdMapTranslated ----

bool OdbIdMapTranslated::create() {
  if (!createHeader(ODB_MAP_TRANSLATED)) return false;
  resetFreeList();
  return true;
}

void OdbIdMapTranslated::resetFreeList() {
  entry(0) = OdbTranslatedEntry{0, 0};
  linkFree(1, entryCount(), 0);
  fileHeader->firstAvailId = 1;
}

std::uint32_t OdbIdMapTranslated::allocate(std::uint32_t value) {
  const std::uint32_t index = takeFree();
  if (!index) return 0;
  entry(index) = OdbTranslatedEntry{value, 0};
  return firstId + index;
}

void OdbIdMapTranslated::release(std::uint32_t id) {
  const std::uint32_t index = id - firstId;
  // releaseIndex writes the pointer word alone, so the master has to be cleared here.
  entry(index).master = 0;
  releaseIndex(index);
}

void OdbIdMapTranslated::markDeleted(std::uint32_t id) {
  ODB_REQUIRE(checkId(id) == isAllocatedId, "checkId(_id) == isAllocatedId");
  entry(id - firstId).ptr = IdMapEntry::kDeleted + (id - firstId);
}

std::uint32_t OdbIdMapTranslated::map(std::uint32_t id) const {
  ODB_REQUIRE(id > firstId && id <= lastId(), "_id>firstId && _id<=lastId()");
  return entry(id - firstId).ptr;
}

std::uint32_t OdbIdMapTranslated::getMaster(std::uint32_t id) const {
  // Outside the map the answer is 0, where map requires a valid id instead.
  if (id < firstId || id > lastId()) return 0;
  return entry(id - firstId).master;
}

void OdbIdMapTranslated::setMaster(std::uint32_t id, std::uint32_t gid) {
  ODB_REQUIRE(checkId(id) != isFreeId, "checkId(_id)!=isFreeId");
  entry(id - firstId).master = gid;
}

bool OdbIdMapTranslated::ensureSize(std::uint32_t n) {
  // Rounds the space for n + 1 entries up to whole steps. For n = 100, 68 + 808 = 876 bytes become
  // 4096, so a 256-byte file grows by 3840. The 64-bit arithmetic keeps a large n from wrapping.
  const std::uint64_t needed = (std::uint64_t(kHeaderSize) + 8 * (std::uint64_t(n) + 1) + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (getSize() >= needed) return true;
  const std::uint64_t missing = needed - getSize();
  if (missing > 0xFFFFFFFFu || !growAndLink(static_cast<std::uint32_t>(missing))) {
    VTRACE(1, "Can't grow base file %ld", long(missing));
    return false;
  }
  return true;
}

// Relinks the free entries in ascending order and, when asked, the deleted or reserved ones too.
// In a larger map with 1 free, 2 allocated, 3 deleted and freeDeleted set, the list starts at 1,
// entry 1 becomes 0x80000003, and entry 3 links to the next entry that qualifies.
bool OdbIdMapTranslated::rebuildFreeList(bool freeDeleted, bool freeReserved) {
  fileHeader->firstAvailId = 0;
  std::uint32_t previous = 0;
  const std::uint32_t count = entryCount();
  // The last entry is left as it is.
  for (std::uint32_t i = 1; i + 1 < count; ++i) {
    OdbTranslatedEntry& e = entry(i);
    if (e.ptr >= IdMapEntry::kInvalid) {
      VTRACE(1, "Found invalid entry in translated id map file id=%X ptr=%X", i, e.ptr);
      continue;
    }
    const int state = IdMapEntry::stateOf(e.ptr);
    const bool qualifies = state == isFreeId || (state == isReservedId && freeReserved) ||
                           (state == isDeletedId && freeDeleted);
    if (!qualifies) continue;
    e.master = 0;
    e.ptr = IdMapEntry::kFree;  // ends the list until a successor links in
    if (previous)
      entry(previous).ptr = IdMapEntry::kFree + i;
    else
      fileHeader->firstAvailId = i;
    previous = i;
  }
  return true;
}

void OdbIdMapTranslated::upgradeFormat() {
  setCurrentFormatVer();
  fileHeader->mapType = ODB_MAP_TRANSLATED;
}

// ---- OdbIdMapForced ----

int OdbIdMapForced::checkId(std::uint32_t id) const {
  if (id <= firstId || id - firstId >= entryCount()) return isInvalidId;
  const std::uint32_t v = word(id - firstId);
  // Free is exactly 0x88000000 in this layout, with no index added: 0x88000005 is deleted, while
  // 0x80000005, a free link elsewhere, is invalid.
  if (v == IdMapEntry::kDeleted) return isFreeId;
  if (v == 0) return isReservedId;
  if (v < IdMapEntry::kFree) return isAllocatedId;
  if (v > IdMapEntry::kDeleted && v < IdMapEntry::kInvalid) return isDeletedId;
  return isInvalidId;
}

std::uint32_t OdbIdMapForced::alias(std::uint32_t id) const {
  if (id < firstId || id > lastId()) return id;
  return *(&word(id - firstId) + 1);
}

}  // namespace Vexil::Odb

/*
 * Edits and transfers the id arrays behind both persistent vector families. Entries are object
 * ids, resolved to pointers when an object is asked for; the arrays are raw storage blocks, and a
 * change of capacity replaces the whole block. In both families a zero capacity must go with a
 * null array, and the resizing methods check this. Assignment ends in one switch over the thread's
 * transfer mode, so the same call may enumerate slots, write ids out, read them in or copy them
 * through a map. Incoming vectors need two passes in order: apply-body sizes the array, then
 * stream-in fills it.
 */
#include "_OdbContainers.h"

#include <cstring>

#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbTransfer.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

// Lets other units trace into this unit's group, as the object-pointer family's messages below go
// to the vector unit's group.
Debug::DbgGroupRegister& Transfer::containersTraceGroup() { return vexilDbgGroup; }

namespace {

// Cannot collide with a real index: sizes are 32-bit, so the highest possible index is 0xFFFFFFFE.
constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

// A fresh zeroed id array of n slots in the storage that holds `owner`.
std::uint32_t* freshIdArray(const void* owner, std::uint32_t n) {
  return static_cast<std::uint32_t*>(Transfer::allocateRaw(owner, std::size_t(n) * 4));
}

// The same for an array that may stay where it is instead (n within the
// capacity): null in place of the storage's full error then.
std::uint32_t* freshIdArrayFor(const void* owner, std::uint32_t n, std::uint32_t capacity) {
  if (n <= capacity) return static_cast<std::uint32_t*>(Transfer::allocateRawIfRoom(owner, std::size_t(n) * 4));
  return freshIdArray(owner, n);
}

// An id does not say which storage it belongs to, so the lookup also takes an address; callers
// pass that of the slot holding the id.
OdbObject* resolve(const void* where, std::uint32_t id) { return id ? OdbStorage::getObject(where, id) : nullptr; }

// Copies the entries that fit into a new array of exactly n slots and frees
// the old one. False, with nothing changed, when the storage cannot give it.
template <class Entry, class Ptr, class Count>
bool reallocateIds(const void* owner, Ptr& objects, Count& capacity, Count& size, std::uint32_t n) {
  // An equal capacity is a no-op, so slots beyond the size keep whatever they held; callers that
  // need zeros there must write them.
  if (capacity == n) return true;
  Entry* fresh = nullptr;
  if (n) {
    fresh = reinterpret_cast<Entry*>(freshIdArray(owner, n));
    if (!fresh) return false;
  }
  Entry* old = objects.get();
  // Shrinking truncates: with size 10 and n 4, four ids are kept and the other six are dropped
  // without deleting their targets. With n 0 nothing is copied and the array pointer becomes null.
  const std::uint32_t keep = std::uint32_t(size) < n ? std::uint32_t(size) : n;
  if (old && keep) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(old), std::size_t(keep) * 4);
  // The old block is freed only after the new one exists and holds the ids, so a failed allocation
  // loses nothing.
  Transfer::freeRaw(old);
  objects.set(fresh);
  capacity = n;
  size = keep;
  return true;
}

}  // namespace

// ---- object-pointer vectors ----

void OdbObjPtrVectorBase::checkInvariant() const {
  ODB_REQUIRE((fCapacity == 0) == fObjects.isNull(), "(capacity==0)==(objects==0)");
}

OdbObjPtrVectorBase::~OdbObjPtrVectorBase() {
  // Must come before the array is freed, since an owning vector finds its targets through the ids
  // stored there.
  clear();
  Transfer::freeRaw(array());
  fObjects.set(nullptr);
  fCapacity = 0;
}

OdbObject* OdbObjPtrVectorBase::at(std::uint32_t index) const { return idAt(index).get(); }

// The reference points into the current array, so any call that reallocates leaves it dangling.
OdbObjPtrVectorBase::Entry& OdbObjPtrVectorBase::idAt(std::uint32_t index) const {
  VEXIL_ASSERT(index<fSize, "object pointer vector index out of range");
  return array()[index];
}

void OdbObjPtrVectorBase::append(OdbObject* object) {
  if (fSize >= fCapacity) grow();
  // A null object is stored as id 0 and still takes up an entry. The array is fetched again here
  // because grow() may have replaced it.
  array()[fSize].setId(object ? object->getId() : 0);
  ++fSize;
}

// An index equal to the size is allowed and appends. With size 5 and index 2, the three ids at 2
// to 4 move to 3 to 5 before slot 2 is written.
void OdbObjPtrVectorBase::insertAt(std::uint32_t index, OdbObject* object) {
  VEXIL_ASSERT(index<=fSize, "object pointer vector index out of range");
  if (fSize >= fCapacity) grow();
  Entry* a = array();
  std::memmove(static_cast<void*>(a + index + 1), static_cast<const void*>(a + index), std::size_t(fSize - index) * 4);
  a[index].setId(object ? object->getId() : 0);
  ++fSize;
}

void OdbObjPtrVectorBase::remove(std::uint32_t index, bool deleteTarget) {
  VEXIL_ASSERT(index<fSize, "object pointer vector index out of range");
  if (deleteTarget)
    if (OdbObject* target = array()[index].get()) delete target;
  // With size 5 and index 1, the three ids at 2 to 4 move down to 1 to 3. Slot 4 keeps its old id
  // beyond the new size, and the capacity does not shrink.
  Entry* a = array();
  std::memmove(static_cast<void*>(a + index), static_cast<const void*>(a + index + 1),
               std::size_t(fSize - index - 1) * 4);
  --fSize;
}

// Removes the first match only; further entries for the same object stay.
bool OdbObjPtrVectorBase::remove(OdbObject* object, bool deleteTarget) {
  const std::uint32_t index = indexOf(object);
  if (index == kNotFound) return false;
  remove(index, deleteTarget);
  return true;
}

// Compares resolved pointers, not ids, so each entry passed over costs a lookup. A null argument
// finds the first entry that resolves to nothing, such as one with id 0.
std::uint32_t OdbObjPtrVectorBase::indexOf(const OdbObject* object) const {
  for (std::uint32_t i = 0; i < fSize; ++i)
    if (array()[i].get() == object) return i;
  return kNotFound;
}

void OdbObjPtrVectorBase::clear() {
  if (fOwner) {
    for (std::uint32_t i = 0; i < fSize; ++i)
      if (OdbObject* target = array()[i].get()) delete target;
  }
  fSize = 0;
}

void OdbObjPtrVectorBase::grow() { reallocate(fCapacity ? 2 * fCapacity : 16); }

void OdbObjPtrVectorBase::reallocate(std::uint32_t n) {
  checkInvariant();
  // The helper updates these copies by reference; the fields are written back only once it has
  // succeeded.
  std::uint32_t capacity = fCapacity, size = fSize;
  if (!reallocateIds<Entry>(this, fObjects, capacity, size, n)) throw OdbVectorError("Could not reallocate vector.");
  fCapacity = capacity;
  fSize = size;
  checkInvariant();
}

void OdbObjPtrVectorBase::setSizeDiscard(std::uint32_t n) {
  checkInvariant();
  // The new block is requested while the old one is still held, so a failure leaves the old array
  // usable.
  Entry* fresh = n ? reinterpret_cast<Entry*>(freshIdArrayFor(this, n, fCapacity)) : nullptr;
  if (n && !fresh) {
    if (n > fCapacity) throw OdbVectorError("Could not grow vector");
    // No room for a second block, but the old one is large enough, so it is reused. With capacity
    // 16 and n 10, the first ten slots are zeroed and the capacity stays 16; had there been room,
    // it would have become 10.
    std::memset(static_cast<void*>(array()), 0, std::size_t(n) * 4);
    fSize = n;
    return;
  }
  Transfer::freeRaw(array());
  fObjects.set(fresh);
  fCapacity = n;
  fSize = n;
  checkInvariant();
}

// ---- pointer vectors ----

OdbPtrVectorBase::~OdbPtrVectorBase() {
  // The owning subclass's destructor has already run and deleted the targets through this array.
  // An array held with capacity 0 is let go without being freed.
  if (fCapacity) Transfer::freeRaw(array());
  fCapacity = 0;
  fSize = 0;
  fObjects.setOffset(0);
}

OdbObject* OdbPtrVectorBase::at(std::uint32_t index) const {
  VEXIL_ASSERT(index<fSize, "pointer vector index out of range");
  return resolve(array() + index, array()[index]);
}

std::uint32_t OdbPtrVectorBase::idAt(std::uint32_t index) const {
  VEXIL_ASSERT(index<fSize, "pointer vector index out of range");
  return array()[index];
}

void OdbPtrVectorBase::append(OdbObject* object) {
  if (fSize >= fCapacity) reserve(fCapacity ? 2 * fCapacity : 4);
  array()[fSize] = object ? object->getId() : 0;
  ++fSize;
}

void OdbPtrVectorBase::remove(std::uint32_t index, bool deleteTarget) {
  VEXIL_ASSERT(index<fSize, "pointer vector index out of range");
  if (deleteTarget)
    if (OdbObject* target = resolve(array() + index, array()[index])) delete target;
  std::uint32_t* a = array();
  std::memmove(a + index, a + index + 1, std::size_t(fSize - index - 1) * 4);
  --fSize;
}

bool OdbPtrVectorBase::remove(OdbObject* object, bool deleteTarget) {
  const std::uint32_t index = indexOf(object);
  if (index == kNotFound) return false;
  remove(index, deleteTarget);
  return true;
}

// As in the other family, this matches on resolved pointers, and null finds the first entry that
// resolves to nothing.
std::uint32_t OdbPtrVectorBase::indexOf(const OdbObject* object) const {
  for (std::uint32_t i = 0; i < fSize; ++i)
    if (resolve(array() + i, array()[i]) == object) return i;
  return kNotFound;
}

void OdbPtrVectorBase::resize(std::uint32_t n, bool deleteTargets) {
  if (n < fSize) {
    if (deleteTargets)
      for (std::uint32_t i = n; i < fSize; ++i)
        if (OdbObject* target = resolve(array() + i, array()[i])) delete target;
    // Shrinking only lowers the size; the array, its capacity and the dropped ids stay in place.
    fSize = n;
    return;
  }
  // This sets the capacity to exactly n, which can also reduce it: with capacity 8 and size 3,
  // resizing to 5 moves the ids into a five-slot array.
  reserve(n);
  // Needed when the capacity already equals n and no fresh array was made. With capacity 8,
  // shrinking from 8 to 3 leaves old ids in slots 3 to 7, and growing back to 8 would revive them.
  for (std::uint32_t i = fSize; i < n; ++i) array()[i] = 0;
  fSize = n;
}

void OdbPtrVectorBase::swap(std::uint32_t i, std::uint32_t j) {
  VEXIL_ASSERT(i<fSize && j<fSize, "pointer vector index out of range");
  // Both objects are resolved before either slot is written. Because the ids are taken back from
  // the objects, an entry that resolves to null comes out as 0.
  OdbObject* a = at(i);
  OdbObject* b = at(j);
  array()[i] = b ? b->getId() : 0;
  array()[j] = a ? a->getId() : 0;
}

void OdbPtrVectorBase::repairZeroCapacity() {
  if (fCapacity == 0 && !fObjects.isNull()) {
    VTRACE(1, "VEC: !fCapacity && fObjects");
    fObjects.setOffset(0);
  }
}

// An n below the size cuts entries off without deleting their targets; resize() is the call that
// can delete them.
void OdbPtrVectorBase::reserve(std::uint32_t n) {
  repairZeroCapacity();
  // The ids are gone with the array, so the size has to be dropped too, or the helper would carry
  // it over to a fresh array of zeros.
  if (fCapacity != 0 && fObjects.isNull()) {
    VTRACE(1, "VEC: fCapacity && !fObjects");
    fCapacity = 0;
    fSize = 0;
  }
  ODB_REQUIRE((fCapacity == 0) == fObjects.isNull(), "(fCapacity==0)==(fObjects==0)");
  std::uint32_t capacity = fCapacity, size = fSize;
  if (!reallocateIds<std::uint32_t>(this, fObjects, capacity, size, n))
    throw OdbPtrVectorError("Could not reallocate vector.");
  fCapacity = capacity;
  fSize = size;
  ODB_REQUIRE((fCapacity == 0) == fObjects.isNull(), "(fCapacity==0)==(fObjects==0)");
}

void OdbPtrVectorBase::setSizeDiscard(std::uint32_t n) {
  repairZeroCapacity();
  ODB_REQUIRE((fCapacity == 0) == fObjects.isNull(), "(fCapacity==0)==(fObjects==0)");
  std::uint32_t* fresh = n ? freshIdArrayFor(this, n, fCapacity) : nullptr;
  if (n && !fresh) {
    if (n > fCapacity) throw OdbPtrVectorError("Could not grow vector");
    std::memset(array(), 0, std::size_t(n) * 4);
    fSize = n;
    return;
  }
  Transfer::freeRaw(array());
  fObjects.set(fresh);
  fCapacity = n;
  fSize = n;
  ODB_REQUIRE((fCapacity == 0) == fObjects.isNull(), "(fCapacity==0)==(fObjects==0)");
}

void OdbPtrVectorBase::deleteTargets() {
  for (std::uint32_t i = 0; i < fSize; ++i)
    if (OdbObject* target = resolve(array() + i, array()[i])) delete target;
  fSize = 0;
}

void OdbPtrVectorBase::fixup() {
  // A vector with neither capacity nor array goes on to the reset as well, which clears a leftover
  // size without a trace message.
  if (fCapacity != 0 && !fObjects.isNull()) return;
  if ((fCapacity == 0) != fObjects.isNull())
    VTRACE(1, "CONT: fixing OdbPtrVector at %p. fCapacity=%d, fObjects.shift=%08Xh", static_cast<void*>(this),
           int(fCapacity), unsigned(fObjects.offset()));
  fCapacity = 0;
  fSize = 0;
  fObjects.setOffset(0);
}

void OdbPtrVectorBase::convertFromObjPtrVector() {
  // Old layout: u32 capacity, u32 size, u8 owner, u32 array offset.
  unsigned char old[13];
  // Copied out first because the layouts overlap: the new array offset takes bytes 8 to 11, over
  // the old owner byte and the first three bytes of the old offset at 9 to 12. Thirteen bytes are
  // read although this type has twelve, so the caller must provide the whole old image.
  std::memcpy(old, static_cast<const void*>(this), sizeof old);
  std::uint32_t capacity, size, offset;
  std::memcpy(&capacity, old, 4);
  std::memcpy(&size, old + 4, 4);
  std::memcpy(&offset, old + 9, 4);
  if (capacity == 0 || offset == 0) capacity = size = offset = 0;
  fCapacity = capacity;
  fSize = size;
  // The offset is carried over as it stands: the array itself is not moved, since both families
  // store 4-byte ids.
  fObjects.setOffset(offset);
}

// ---- transfers ----

namespace {

// The two families trace their remapping in their own units' groups.
enum class IdVectorKind { objPtr, ptr };

void traceRemap(IdVectorKind kind, std::uint32_t oldId, std::uint32_t newId) {
  if (kind == IdVectorKind::objPtr)
    VTRACE_GROUP(Transfer::vectorTraceGroup(), 2, "VEC: remap id %X -> %X", unsigned(oldId), unsigned(newId));
  else
    VTRACE(2, "CON: remap id %X -> %X", unsigned(oldId), unsigned(newId));
}

void traceNotCopied(IdVectorKind kind, std::uint32_t id) {
  if (kind == IdVectorKind::objPtr)
    VTRACE_GROUP(Transfer::vectorTraceGroup(), 2, "VEC: Not copied object %X", unsigned(id));
  else
    VTRACE(2, "CON: Not copied object %X", unsigned(id));
}

// The source's id array. A received image (the apply-body mode) lives
// outside every storage: only its size counts, its array offset belongs to
// the sender and is never resolved.
const void* sourceIds(const OdbRawDataPtrBase& array) {
  return transferMode() == tmApplyBody ? nullptr : array.getRaw();
}

// The id-vector transfer over the ids as u32 slots; `owner` is the
// destination member. `setSizeDiscard` resizes the destination and answers
// its array.
template <class SizeDiscard>
void transferIds(IdVectorKind kind, const void* owner, std::uint32_t* destination, std::uint32_t& destinationSize,
                 const std::uint32_t* source, std::uint32_t sourceSize, const OdbRawDataPtrBase& sourceArray,
                 bool owning, SizeDiscard setSizeDiscard) {
  switch (transferMode()) {
    case tmEnumIds:
      for (std::uint32_t i = 0; i < sourceSize; ++i) Transfer::noteIdSlot(source + i, owning);
      return;
    case tmEnumRawData:
      // Reports the member that refers to the array, not the ids in it.
      Transfer::noteRawSlot(&sourceArray);
      return;
    case tmEnumBlobs:
      return;
    case tmStreamOut:
    case tmStreamOutNoBlobs:
      for (std::uint32_t i = 0; i < sourceSize; ++i) Transfer::writeId(source + i, source[i]);
      return;
    case tmApplyBody:
      // The size comes from a peer's image.
      Transfer::requireStreamVectorSize(owner, sourceSize, 4);
      try {
        setSizeDiscard(sourceSize);
      } catch (...) {
        Transfer::rethrowStreamResizeFailure();
      }
      return;
    case tmStreamIn:
    case tmStreamInNoBlobs:
      // The source is not used here. The destination must already have its final size, as that
      // alone decides how many bytes are taken from the stream; the ids are then translated in
      // place.
      Transfer::readBytes(destination, destinationSize * 4);
      for (std::uint32_t i = 0; i < destinationSize; ++i)
        destination[i] = Transfer::incomingId(destination + i, destination[i]);
      return;
    case tmCopyMapped: {
      if (!sourceSize) return;
      std::uint32_t* a = setSizeDiscard(sourceSize);
      // This is the caller's size variable, which the resize callback has just set to the full
      // source size, so the reset must follow the resize. It then counts the ids kept.
      destinationSize = 0;
      for (std::uint32_t i = 0; i < sourceSize; ++i) {
        std::uint32_t id = 0;
        const bool kept = Transfer::mappedId(source + i, source[i], id);
        traceRemap(kind, source[i], id);
        if (!kept) {
          traceNotCopied(kind, source[i]);
          continue;
        }
        // Unmapped ids leave no gap: for source ids 5, 7 and 9 with 7 unmapped, slots 0 and 1 are
        // filled and the size ends at 2, with three slots allocated.
        a[destinationSize++] = id;
      }
      return;
    }
    default:  // the plain copy included: ids need a map
      Transfer::failMode(__FILE__, __LINE__);
  }
}

}  // namespace

void OdbObjPtrVectorBase::transfer(OdbObjPtrVectorBase& destination, const OdbObjPtrVectorBase& source) {
  const std::int32_t mode = transferMode();
  // Ownership is stored per vector, so it must travel in the two modes that build a destination
  // from a source; in the others the flag is left alone.
  if (mode == tmApplyBody || mode == tmCopyMapped) destination.fOwner = source.fOwner;
  std::uint32_t size = destination.fSize;
  transferIds(IdVectorKind::objPtr, &destination, reinterpret_cast<std::uint32_t*>(destination.array()), size,
              reinterpret_cast<const std::uint32_t*>(sourceIds(source.fObjects)), source.fSize, source.fObjects,
              source.fOwner != 0, [&](std::uint32_t n) {
                destination.setSizeDiscard(n);
                size = destination.fSize;
                return reinterpret_cast<std::uint32_t*>(destination.array());
              });
  destination.fSize = size;
}

void OdbPtrVectorBase::transfer(OdbPtrVectorBase& destination, const OdbPtrVectorBase& source, bool owned) {
  std::uint32_t size = destination.fSize;
  transferIds(IdVectorKind::ptr, &destination, destination.array(), size,
              static_cast<const std::uint32_t*>(sourceIds(source.fObjects)), source.fSize,
              source.fObjects, owned, [&](std::uint32_t n) {
                destination.setSizeDiscard(n);
                size = destination.fSize;
                return destination.array();
              });
  destination.fSize = size;
}

}  // namespace Vexil::Odb

// The transfers of single members (object pointers, raw-data pointers) and
// the pieces every id-holding member shares: enumeration lists, the stream
// side, incoming and mapped id translation.
#include "_OdbTransfer.h"

#include <cstring>

#include "_Arena.h"
#include "_OdbAllocators.h"
#include "_OdbIdManager.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbTransferStream.h"

namespace Vexil::Odb {

namespace {

constexpr const char* kTransferInternalError = "Internal error. Contact developer.";

// A thread without a context fails here, whereas transferMode() falls back to tmCopy for it, so
// plain copies run on such a thread but nothing that calls this function does.
OdbThreadContext& requireContext() {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  return *context;
}

// The direction is asked for through the virtual asOut(), so a stream serving both directions
// yields its output side, and one that only reads returns null and fails the same assertion as a
// missing stream.
OdbObjectOutStream& outStream() {
  OdbObjectStream* stream = requireContext().fStream;
  ODB_REQUIRE(stream != nullptr, "stream!=0");
  OdbObjectOutStream* out = stream->asOut();
  ODB_REQUIRE(out != nullptr, "stream!=0");
  return *out;
}

OdbObjectInStream& inStream() {
  OdbObjectStream* stream = requireContext().fStream;
  ODB_REQUIRE(stream != nullptr, "stream!=0");
  OdbObjectInStream* in = stream->asIn();
  ODB_REQUIRE(in != nullptr, "stream!=0");
  return *in;
}

// The storage is derived from the address alone, so callers pass the place where the member itself
// lives; an address that belongs to no storage fails the assertion.
OdbStorage& storageOf(const void* where) {
  OdbStorage* storage = StorageMap::findStorage(where);
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  return *storage;
}

// The raw-data block holding p: its body and recorded size.
void* rawBlockOf(const void* p, std::uint32_t& size) {
  void* body = nullptr;
  storageOf(p).imp()->getRawDataBlock(p, body, size);
  return body;
}

// The member may point into the middle of its block, so the start of the block is looked up first
// and that is what gets freed.
void freeBlockOf(const OdbRawDataPtrBase& member) {
  if (member.isNull()) return;
  std::uint32_t size = 0;
  Transfer::freeRaw(rawBlockOf(member.getRaw(), size));
}

}  // namespace

// ---- the mode scope ----

TransferModeScope::TransferModeScope(std::int32_t mode, void* modeData, void* modeData2, OdbObjectStream* stream,
                                     bool ownedOnly)
    : fContext(&requireContext()) {
  // All five values are saved before the first is overwritten. The checked context pointer is kept
  // too, so the destructor needs no lookup that could fail while an exception unwinds.
  fMode = fContext->fMode;
  fModeData = fContext->fModeData;
  fModeData2 = fContext->fModeData2;
  fStream = fContext->fStream;
  fOwnedOnly = fContext->fOwnedOnly;
  fContext->fMode = mode;
  fContext->fModeData = modeData;
  fContext->fModeData2 = modeData2;
  fContext->fStream = stream;
  fContext->fOwnedOnly = ownedOnly ? 1 : 0;
}

TransferModeScope::~TransferModeScope() {
  fContext->fMode = fMode;
  fContext->fModeData = fModeData;
  fContext->fModeData2 = fModeData2;
  fContext->fStream = fStream;
  fContext->fOwnedOnly = fOwnedOnly;
}

// ---- shared pieces ----

void Transfer::failMode(const char* file, int line) { Debug::failAssertion(file, line, "0", kTransferInternalError); }

void Transfer::noteIdSlot(const void* slot, bool owning) {
  OdbThreadContext& context = requireContext();
  if (context.fOwnedOnly && !owning) return;
  auto* list = static_cast<OdbIdSlotList*>(context.fModeData);
  ODB_REQUIRE(list != nullptr, "ids!=0");
  // The entries are addresses inside the object, not copies of the ids, so they hold only while
  // the object stays where it is.
  list->pushBack(reinterpret_cast<OdbIdSlot*>(const_cast<void*>(slot)));
}

void Transfer::noteRawSlot(const OdbRawDataPtrBase* slot) {
  auto* list = static_cast<OdbRawSlotList*>(requireContext().fModeData);
  ODB_REQUIRE(list != nullptr, "list!=0");
  list->pushBack(const_cast<OdbRawDataPtrBase*>(slot));
}

void Transfer::writeBytes(const void* data, std::uint32_t n) {
  OdbObjectOutStream& out = outStream();
  // The stream is fetched even when n is 0, so a wrong thread state still shows up, while write()
  // is spared empty requests.
  if (n) out.write(data, n);
}

void Transfer::readBytes(void* data, std::uint32_t n) {
  OdbObjectInStream& in = inStream();
  if (n) in.read(data, n);
}

std::uint32_t Transfer::outgoingId(const void* where, std::uint32_t id) {
  OdbObjectOutStream& out = outStream();
  // Id 0 needs no storage lookup. A result of 0 is returned, and written by writeId, but is not
  // noted as a reference.
  const std::uint32_t master = id ? storageOf(where).getMasterId(id) : 0;
  if (master) out.referencedIds.insert(master);
  return master;
}

void Transfer::writeId(const void* where, std::uint32_t id) { outStream().writeU32(outgoingId(where, id)); }

std::uint32_t Transfer::incomingId(const void* where, std::uint32_t id) {
  OdbObjectInStream& in = inStream();
  OdbStorage& storage = storageOf(where);
  std::uint32_t result = id;
  // Local ids are handled before the allocation check because they belong to the sender's
  // numbering. The first sight of one reserves an id here and maps it; a second reference finds
  // that entry, so both end up at the same object.
  if (id && storage.getIdKind(id) == isLocalId) {
    // A local id of the sender: the object gets an id here when it arrives.
    if (const std::uint32_t* known = in.incomingIdMap.lookup(id)) {
      result = *known;
    } else {
      // Only a master storage hands out ids for the sender's objects.
      if (storage.imp()->isSlave()) throw OdbStreamError("Local object id in stream.");
      result = storage.reserveId();
      // Thrown before the insert, so the map never records 0 as the id for an object.
      if (!result) throw OdbStreamError("Out of storage space.");
      in.incomingIdMap.insert(id, result);
    }
  } else if (id && storage.checkId(id) == OdbStorage::isAllocatedId) {
    result = storage.toObjectId(id);
  }
  // Anything else (0, an id unknown here) stays as it is.
  if (result) in.referencedIds.insert(result);
  return result;
}

bool Transfer::mappedId(const void* sourceWhere, std::uint32_t id, std::uint32_t& out) {
  // Preset so that each path that finds no copy, including the false return, leaves a null id with
  // the caller.
  out = 0;
  if (!id) return true;
  OdbThreadContext& context = requireContext();
  auto* idMap = static_cast<OdbIdPairMap*>(context.fModeData);
  ODB_REQUIRE(idMap != nullptr, "idMap!=0");
  // The map is asked before the shared classes: an object that was copied is referred to by its
  // copy even if its class is shared.
  if (const std::uint32_t* copy = idMap->lookup(id)) {
    out = *copy;
    return true;
  }
  // Unlike the id map this set is optional; without it, each id missing from the map is dropped.
  const auto* shared = static_cast<const OdbClassIdSet*>(context.fModeData2);
  OdbObject* target = storageOf(sourceWhere).getObject(id);
  if (target && shared && shared->contains(target->getClass()->classAppId)) {
    out = id;
    return true;
  }
  return false;
}

// ---- object pointers ----

void OdbObjPtrBase::transfer(OdbObjPtrBase& destination, const OdbObjPtrBase& source, bool owned) {
  // Enumeration and stream output use only the source, stream input only the destination, so a
  // driver can pass the same object as both sides in those modes.
  switch (transferMode()) {
    case tmEnumIds:
      Transfer::noteIdSlot(&source, owned);
      return;
    case tmEnumRawData:
    case tmEnumBlobs:
    case tmApplyBody:
      return;
    case tmStreamOut:
    case tmStreamOutNoBlobs:
      Transfer::writeId(&source, source.fid);
      return;
    case tmStreamIn:
    case tmStreamInNoBlobs: {
      const std::uint32_t id = inStream().readU32();
      // The assignment happens after the translation has succeeded, so an exception leaves the
      // previous id in place.
      destination.fid = Transfer::incomingId(&destination, id);
      return;
    }
    case tmCopy:
      // The number is taken over untranslated, so it must mean the same object on both sides.
      destination.fid = source.fid;
      return;
    case tmCopyMapped: {
      // A duplicate starts zeroed: nothing to do for a null source.
      if (!source.fid) return;
      std::uint32_t copy = 0;
      // A dropped reference is traced, not raised: mappedId has set copy to 0, and the destination
      // becomes null instead of keeping an id that leads back to the source's objects.
      if (!Transfer::mappedId(&source, source.fid, copy))
        VTRACE_GROUP(Transfer::allocatorsTraceGroup(), 3, "ALL: Not copied object %X", unsigned(source.fid));
      destination.fid = copy;
      return;
    }
    default:
      Transfer::failMode(__FILE__, __LINE__);
  }
}

// ---- raw data ----

void OdbRawDataPtrBase::transfer(OdbRawDataPtrBase& destination, const OdbRawDataPtrBase& source) {
  const std::int32_t mode = transferMode();
  switch (mode) {
    case tmEnumIds:
    case tmEnumBlobs:
    case tmApplyBody:
      return;
    case tmEnumRawData:
      Transfer::noteRawSlot(&source);
      return;
    case tmStreamOut:
    case tmStreamOutNoBlobs: {
      // A null pointer travels as a single size of 0, and the reader stops after that number.
      // Otherwise size, offset and the whole block follow: a pointer 8 bytes into a 32-byte block
      // sends 32, 8 and then 32 bytes.
      if (source.isNull()) {
        outStream().writeU32(0);
        return;
      }
      const char* p = static_cast<const char*>(source.getRaw());
      std::uint32_t size = 0;
      const char* body = static_cast<const char*>(rawBlockOf(p, size));
      OdbObjectOutStream& out = outStream();
      out.writeU32(size);
      out.writeU32(static_cast<std::uint32_t>(p - body));
      out.write(body, size);
      return;
    }
    case tmStreamIn:
    case tmStreamInNoBlobs: {
      OdbObjectInStream& in = inStream();
      char* current = nullptr;
      std::uint32_t currentSize = 0;
      if (!destination.isNull()) current = static_cast<char*>(rawBlockOf(destination.getRaw(), currentSize));
      const std::uint32_t n = in.readU32();
      if (n == 0) {
        Transfer::freeRaw(current);
        destination.fOffset = 0;
        return;
      }
      // The peer's size is bounded before anything is read or allocated for
      // it; the member never keeps a block it was about to replace.
      if (!Transfer::streamRawBlockFits(&destination, n)) {
        Transfer::freeRaw(current);
        destination.fOffset = 0;
        throw OdbStreamError("Data block too large in stream.");
      }
      const std::uint32_t offset = in.readU32();
      char* block = current;
      // The present block is reused unless it is too small or more than about twice too large: 100
      // bytes serve n from 50 to 100, while 49 or 101 force a new block. Without a block
      // currentSize is 0, so a nonzero n always allocates.
      if (n > currentSize || n < (currentSize >> 1) || offset >= n) {
        Transfer::freeRaw(current);
        // Cleared before anything below can throw, so the member never refers to the freed block.
        destination.fOffset = 0;
        // The pointer must land inside its block.
        if (offset >= n) throw OdbStreamError("Invalid data block in stream.");
        block = static_cast<char*>(Transfer::allocateRaw(&destination, n));
        if (!block) throw OdbStreamError("Out of storage space.");
      }
      try {
        in.read(block, n);
      } catch (const OdbStreamError&) {
        // A failed read may have overwritten part of the block, even a reused one, so the block is
        // given up and the member left null before the error goes on.
        Transfer::freeRaw(block);
        destination.fOffset = 0;
        throw;
      }
      destination.setRaw(block + offset);
      return;
    }
    case tmCopy:
    case tmCopyMapped: {
      // On a self-copy the reset of destination.fOffset below would clear the source as well and
      // lose its block.
      if (&destination == &source) return;
      // Equal offsets: the destination's bytes were copied from the source
      // (an element of a copied array), so the block is not its own.
      if (destination.fOffset != source.fOffset) freeBlockOf(destination);
      // Reset before the allocation, so running out of space leaves a null member and not one that
      // refers to a freed block or to the source's.
      destination.fOffset = 0;
      if (source.isNull()) return;
      const char* p = static_cast<const char*>(source.getRaw());
      std::uint32_t size = 0;
      const char* body = static_cast<const char*>(rawBlockOf(p, size));
      char* fresh = static_cast<char*>(Transfer::allocateRaw(&destination, size));
      if (!fresh) throw OdbExceptionBase("Out of storage space.");
      std::memcpy(fresh, body, size);
      // Keeps the position inside the block: a source pointing 8 bytes past its body yields fresh
      // + 8.
      destination.setRaw(fresh + (p - body));
      return;
    }
    default:
      Transfer::failMode(__FILE__, __LINE__);
  }
}

// ---- the stream side ----

void OdbObjectOutStream::writeU32(std::uint32_t value) {
  // Shifts make the byte order independent of the machine: 0x01020304 goes out as 04 03 02 01.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  write(bytes, 4);
}

void OdbObjectOutStream::writeString(const char* text, std::uint32_t length) {
  writeU32(length);
  if (length) write(text, length);
}

std::uint32_t OdbObjectInStream::readU32() {
  unsigned char bytes[4];
  read(bytes, 4);
  // Each byte is widened before its shift; as a promoted signed int, a top byte of 0x80 or more
  // would not fit after the shift by 24.
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

String::String OdbObjectInStream::readString(std::uint32_t maxLength) {
  const std::uint32_t length = readU32();
  // Checked before the buffer is allocated, so an excessive length costs no memory. A length equal
  // to maxLength is accepted.
  if (length > maxLength) throw OdbStreamError("Invalid text in stream.");
  if (!length) return String::String();
  std::string buffer(length, '\0');
  read(buffer.data(), length);
  return String::String(buffer);
}

}  // namespace Vexil::Odb

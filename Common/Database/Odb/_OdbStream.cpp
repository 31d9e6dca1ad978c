// Object streams: the common encoding of plain values, writing an object
// with its member payloads, and reading one into a destination storage with
// id translation. Everything read is bounded before it is used: a peer can
// end the exchange with OdbStreamError, never reach an assertion.
#include "_OdbStream.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "Platform/_guid.h"
#include "_OdbClassDef.h"
#include "_OdbContext.h"
#include "_OdbIdManager.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_OdbTransfer.h"
#include "_ThreadScratch.h"
#include "_datetime.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace StreamDetail {
Debug::DbgGroupRegister& traceGroup() { return vexilDbgGroup; }
}  // namespace StreamDetail

namespace {

// The server build serialises every storage entry point; the parts of the
// implementation used here directly take the same lock.
#ifdef VEXIL_SERVER_BUILD
#define STRM_STORAGE_GUARD(storage) Synchro::CondCriticalSectionBlock<1> strmGuard_((storage)->lock())
#else
#define STRM_STORAGE_GUARD(storage) static_cast<void>(storage)
#endif

constexpr char kOutOfSpace[] = "Out of storage space.";

std::mutex& limitsLock() {
  static std::mutex lock;
  return lock;
}
OdbStreamLimits& currentLimits() {
  static OdbStreamLimits limits;
  return limits;
}

[[noreturn]] void broken(const String::String& text) { throw OdbStreamError(text.c_str()); }

// A peer's class name as it may appear in a message: printable characters
// only, so a log line cannot be forged or garbled by it.
String::String printable(const String::String& name) {
  std::string text(name.c_str(), name.length());
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return String::String(text);
}

// Zeroed, 16-byte aligned scratch memory for one object image.
struct ScratchBuffer {
  explicit ScratchBuffer(std::uint32_t size) : words(new std::uint64_t[(size + 15) / 8 + 1]()) {}
  void* data() const { return words.get(); }
  std::unique_ptr<std::uint64_t[]> words;
};

// The destination of copyTo while writing: it only absorbs the plain
// fields, but copyTo may treat it as what it is, an object of the class. So
// it is the class's prototype (a zero image with the class's dispatch table),
// never bare bytes. One buffer per thread, as large as the largest class
// written so far; each write clears only as much as its class takes.
class WriteScratch {
public:
  OdbObject* prototype(const OdbClassDescriptor& descriptor) {
    const std::uint32_t needed = descriptor.size;
    if (!fBuffer || fSize < needed) {
      fBuffer.reset(new std::uint64_t[(needed + 15) / 8 + 1]);
      fSize = needed;
    }
    std::memset(fBuffer.get(), 0, (needed + 15) / 8 * 8 + 8);
    descriptor.installTable(fBuffer.get());
    return static_cast<OdbObject*>(static_cast<void*>(fBuffer.get()));
  }

private:
  std::unique_ptr<std::uint64_t[]> fBuffer;
  std::uint32_t fSize = 0;
};

void putLE(std::uint8_t* out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t getLE(const std::uint8_t* in, unsigned bytes) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t(in[i]) << (8 * i);
  return value;
}

}  // namespace

// ---- limits ----

OdbStreamLimits OdbStreamLimits::current() {
  std::lock_guard<std::mutex> hold(limitsLock());
  return currentLimits();
}

void OdbStreamLimits::set(const OdbStreamLimits& limits) {
  std::lock_guard<std::mutex> hold(limitsLock());
  currentLimits() = limits;
}

void checkStreamLimit(std::uint64_t value, std::uint64_t limit, const char* what) {
  if (value <= limit) return;
  String::String text;
  text.format(0, "Broken stream: %s %llu is above the limit of %llu", what, static_cast<unsigned long long>(value),
              static_cast<unsigned long long>(limit));
  broken(text);
}

// ---- plain values out ----

void writeByte(OdbObjectOutStream& stream, std::uint8_t value) { stream.write(&value, 1); }

void writeWord(OdbObjectOutStream& stream, std::uint16_t value) {
  std::uint8_t bytes[2];
  putLE(bytes, value, 2);
  stream.write(bytes, 2);
}

void writeUInt32(OdbObjectOutStream& stream, std::uint32_t value) {
  std::uint8_t bytes[4];
  putLE(bytes, value, 4);
  stream.write(bytes, 4);
}

void writeStamp(OdbObjectOutStream& stream, std::uint64_t value) {
  std::uint8_t bytes[8];
  putLE(bytes, value, 8);  // the low u32 first, each little-endian
  stream.write(bytes, 8);
}

void writeGuid(OdbObjectOutStream& stream, const Platforms::Guid& value) {
  std::uint8_t bytes[16];
  putLE(bytes, value.data1, 4);
  putLE(bytes + 4, value.data2, 2);
  putLE(bytes + 6, value.data3, 2);
  std::memcpy(bytes + 8, value.data4, 8);
  stream.write(bytes, 16);
}

void writeDate(OdbObjectOutStream& stream, const DateTime::GDateTime& value) {
  std::uint8_t bytes[8];
  putLE(bytes, static_cast<std::uint32_t>(value.dayNumber()), 4);
  putLE(bytes + 4, static_cast<std::uint32_t>(value.msOfDay()), 4);
  stream.write(bytes, 8);
}

void writeString(OdbObjectOutStream& stream, const String::String& value) {
  writeString(stream, value.c_str(), value.length());
}

void writeString(OdbObjectOutStream& stream, const char* text, std::uint32_t length) {
  writeUInt32(stream, length);
  if (length) stream.write(text, length);
}

// ---- plain values in ----

std::uint8_t readByte(OdbObjectInStream& stream) {
  std::uint8_t value = 0;
  stream.read(&value, 1);
  return value;
}

std::uint16_t readWord(OdbObjectInStream& stream) {
  std::uint8_t bytes[2];
  stream.read(bytes, 2);
  return static_cast<std::uint16_t>(getLE(bytes, 2));
}

std::uint32_t readUInt32(OdbObjectInStream& stream) {
  std::uint8_t bytes[4];
  stream.read(bytes, 4);
  return static_cast<std::uint32_t>(getLE(bytes, 4));
}

std::uint64_t readStamp(OdbObjectInStream& stream) {
  std::uint8_t bytes[8];
  stream.read(bytes, 8);
  return getLE(bytes, 8);
}

Platforms::Guid readGuid(OdbObjectInStream& stream) {
  std::uint8_t bytes[16];
  stream.read(bytes, 16);
  Platforms::Guid value;
  value.data1 = static_cast<std::uint32_t>(getLE(bytes, 4));
  value.data2 = static_cast<std::uint16_t>(getLE(bytes + 4, 2));
  value.data3 = static_cast<std::uint16_t>(getLE(bytes + 6, 2));
  std::memcpy(value.data4, bytes + 8, 8);
  return value;
}

DateTime::GDateTime readDate(OdbObjectInStream& stream) {
  std::uint8_t bytes[8];
  stream.read(bytes, 8);
  return DateTime::GDateTime::fromParts(static_cast<std::int32_t>(getLE(bytes, 4)),
                                        static_cast<std::int32_t>(getLE(bytes + 4, 4)));
}

namespace {
String::String readBoundedString(OdbObjectInStream& stream, std::uint32_t limit, const char* what) {
  const std::uint32_t length = readUInt32(stream);
  checkStreamLimit(length, limit, what);
  if (!length) return String::String();
  std::unique_ptr<char[]> text(new char[length]);
  stream.read(text.get(), length);
  return String::String(text.get(), static_cast<int>(length));
}
}  // namespace

String::String readString(OdbObjectInStream& stream) {
  return readBoundedString(stream, OdbStreamLimits::current().maxStringLength, "string length");
}

String::String readString(OdbObjectInStream& stream, std::uint32_t maxLength) {
  return readBoundedString(stream, maxLength, "string length");
}

// ---- objects out ----

void writeObject(OdbObjectOutStream& stream, OdbObject* object, bool withBlobs) {
  ODB_REQUIRE(object != nullptr, "object!=0");
  OdbStorage* storage = object->storage();
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  const OdbClassDescriptor* descriptor = storage->classOf(object);
  ODB_REQUIRE(descriptor != nullptr, "classDesc!=0");
  std::uint32_t blockSize;
  {
    STRM_STORAGE_GUARD(storage);
    BlockHdr* bp = storage->imp()->heap().findObjectHeader(object);
    ODB_REQUIRE(bp && OdbStorageHeap::body(bp) == object, "bp!=0");
    blockSize = bp->size;
  }
  ODB_REQUIRE(blockSize >= kOdbObjectImageOffset, "size>=sizeof(OdbObject)");

  writeString(stream, descriptor->name, static_cast<std::uint32_t>(std::strlen(descriptor->name)));
  const std::uint32_t masterId = storage->getMasterId(object->fid);
  writeUInt32(stream, masterId);
  VTRACE(2, "STRM: out class %s, id=%x, size=%d", descriptor->name, unsigned(masterId), int(descriptor->size));

  // The mode, and the stream the member transfers write to, until the end.
  TransferModeScope scope(withBlobs ? tmStreamOut : tmStreamOutNoBlobs, nullptr, nullptr, &stream);
  stream.write(reinterpret_cast<const char*>(object) + kOdbObjectImageOffset, blockSize - kOdbObjectImageOffset);
  const ScratchLease<WriteScratch> scratch;
  object->copyTo(scratch->prototype(*descriptor));
  object->afterWrite(stream);
}

// ---- objects in ----

namespace {

[[noreturn]] void brokenId(const char* what, std::uint32_t id) {
  String::String text;
  text.format(0, "Broken stream: %s %X", what, unsigned(id));
  broken(text);
}

}  // namespace

OdbObject* readObject(OdbObjectInStream& stream, OdbStorage* destination, bool& isNew, bool withBlobs) {
  isNew = false;
  ODB_REQUIRE(destination != nullptr, "destinationStorage!=0");
  OdbStorageImp* imp = destination->imp();

  const String::String className =
      readBoundedString(stream, OdbStreamLimits::current().maxClassNameLength, "class name length");
  const std::uint32_t idRead = readUInt32(stream);
  std::uint32_t id = idRead;
  if (stream.incomingIdMap.find(idRead, id))
    VTRACE(2, "STRM: in class %s, id=%X (was %X)", printable(className).c_str(), unsigned(id), unsigned(idRead));
  else
    VTRACE(2, "STRM: in class %s, id=%X", printable(className).c_str(), unsigned(id));

  const OdbClassDescriptor* descriptor = findClassDescriptor(className.c_str());
  {
    STRM_STORAGE_GUARD(destination);
    // The abstract base has a descriptor but no objects of its own.
    if (!descriptor || !descriptor->haveId() || descriptor->size < kOdbObjectImageOffset ||
        !descriptor->installer || descriptor == &OdbObject::classDescriptor ||
        className.length() != std::strlen(className.c_str()) || !imp->classTable().cidOf(descriptor->classAppId)) {
      String::String text;
      text.format(0, "Broken stream: unknown class %s", printable(className).c_str());
      broken(text);
    }
  }
  // A slave's map leads to its local object; once that is gone the object
  // comes back under the global id it was sent with.
  if (imp->isSlave() && id != idRead && OdbIdManager::getIdKind(id) == isLocalId &&
      destination->checkId(id) != isAllocatedId)
    id = idRead;
  if (OdbIdManager::getIdKind(id) == isNotAnId) brokenId("invalid object id", idRead);
  // Only a master gives ids to objects the sender made; a client storage
  // takes objects under their global ids.
  if (imp->isSlave() && OdbIdManager::getIdKind(idRead) == isLocalId)
    brokenId("client storage refuses local id", idRead);

  OdbObject* object;
  bool created = false;
  {
    STRM_STORAGE_GUARD(destination);
    object = imp->getOrCreateObject(className.c_str(), id, created);
    if (object && created && object->fid == 0) {
      // The id map could not grow: the block has no id to be found by.
      imp->freeObject(object);
      object = nullptr;
    }
  }
  if (!object) throw OdbStreamError(kOutOfSpace);
  isNew = created;

  try {
    std::uint32_t blockSize;
    {
      STRM_STORAGE_GUARD(destination);
      const OdbClassDescriptor* held = imp->classOf(object);
      if (held != descriptor) {
        String::String text;
        text.format(0, "Broken stream: class %s received for object %X of class %s", printable(className).c_str(),
                    unsigned(object->fid), held ? held->name : "?");
        broken(text);
      }
      blockSize = imp->heap().findObjectHeader(object)->size;
    }
    // An object whose block is smaller than its class cannot take the image.
    if (blockSize < descriptor->size) {
      String::String text;
      text.format(0, "Broken stream: object %X of class %s is smaller than its class", unsigned(object->fid),
                  descriptor->name);
      broken(text);
    }
    if (object->fid != id) stream.incomingIdMap.insertOrAssign(id, object->fid);

    ScratchBuffer scratch(descriptor->size);
    descriptor->installTable(scratch.data());
    VTRACE(2, "STRM: in body size=%d", int(descriptor->size));
    TransferModeScope scope(tmApplyBody, nullptr, nullptr, &stream);
    stream.read(static_cast<char*>(scratch.data()) + kOdbObjectImageOffset, descriptor->size - kOdbObjectImageOffset);
    object->copyFrom(static_cast<OdbObject*>(scratch.data()));
    odbThreadContext()->fMode = withBlobs ? tmStreamIn : tmStreamInNoBlobs;
    object->copyFrom(object);
    object->afterRead(stream);
  } catch (...) {
    if (created) destination->freeObject(object);
    isNew = false;
    throw;
  }
  return object;
}

}  // namespace Vexil::Odb

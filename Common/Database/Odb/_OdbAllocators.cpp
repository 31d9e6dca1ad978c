#include "_OdbAllocators.h"

#include <algorithm>
#include <cstring>

#include "_Arena.h"
#include "_MapFile.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageImp.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransferStream.h"
#include "_assert.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

Debug::DbgGroupRegister& Transfer::allocatorsTraceGroup() { return vexilDbgGroup; }

// ---- raw-data pointers ----

char* OdbRawDataPtrBase::storageBase() const {
  const StorageMapEntry* entry = StorageMap::entryOf(this);
  ODB_REQUIRE(entry && entry->base, "storage!=0");
  return static_cast<char*>(entry->base);
}

void OdbRawDataPtrBase::setRaw(const void* p) {
  if (!p) {
    fOffset = 0;
    return;
  }
  const char* base = storageBase();
  const char* c = static_cast<const char*>(p);
  ODB_REQUIRE(c > base && std::uint64_t(c - base) <= 0xFFFFFFFFu, "ptr in storage");
  fOffset = static_cast<std::uint32_t>(c - base);
}

// ---- the raw allocator ----

void* Transfer::allocateRaw(const void* owner, std::size_t bytes) {
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
  OdbStorage* storage = StorageMap::findStorage(owner);
  if (!storage) return nullptr;
  return storage->allocateRawData(static_cast<std::uint32_t>(bytes));
}

void* Transfer::allocateRawIfRoom(const void* owner, std::size_t bytes) noexcept {
  try {
    return allocateRaw(owner, bytes);
  } catch (const OdbStorageFullError&) {
    return nullptr;
  }
}

// ---- sizes from a stream ----

namespace {

// The largest block the storage holding `owner` could ever hold: every block
// lies inside its data file, which grows up to its size limit.
std::uint64_t storageCapacity(const void* owner) {
  OdbStorage* storage = StorageMap::findStorage(owner);
  if (!storage) return 0xFFFFFFFFu;
  return storage->imp()->baseFile().getSizeLimit();
}

}  // namespace

bool Transfer::streamRawBlockFits(const void* owner, std::uint32_t n) {
  return n <= OdbStreamLimits::current().maxRawBlockSize && n <= storageCapacity(owner);
}

void Transfer::requireStreamVectorSize(const void* owner, std::uint32_t count, std::size_t elementSize) {
  // A 32-bit count times a member-sized element cannot wrap 64 bits.
  const std::uint64_t bytes = count * std::uint64_t(elementSize);
  if (bytes > OdbStreamLimits::current().maxVectorBytes || bytes > storageCapacity(owner))
    throw OdbStreamError("Vector too large in stream.");
}

void Transfer::rethrowStreamResizeFailure() {
  try {
    throw;
  } catch (const OdbStreamError&) {
    throw;
  } catch (const OdbStorageFullError&) {
    throw;
  } catch (const Debug::ExAssertFailed&) {
    throw;
  } catch (const Exceptions::ExceptionBase&) {
    throw OdbStreamError("Out of storage space.");
  }
}

void Transfer::freeRaw(void* body) {
  if (!body) return;
  OdbStorage* storage = StorageMap::findStorage(body);
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  storage->freeRawData(body);
}

// ---- persistent strings ----

namespace {

// A received string block must describe itself: the text starts 8 bytes into
// the block, length <= capacity, header + capacity + NUL fit the block and
// the NUL is where the length says. Otherwise the block is dropped.
void requireSoundStringBlock(OdbRawDataPtrBase& member) {
  const char* text = static_cast<const char*>(member.getRaw());
  if (!text) return;
  void* body = nullptr;
  std::uint32_t size = 0;
  StorageMap::findStorage(text)->imp()->getRawDataBlock(text, body, size);
  bool sound = text == static_cast<const char*>(body) + 8 && size >= 9;
  if (sound) {
    std::uint32_t length, capacity;
    std::memcpy(&length, text - 8, 4);
    std::memcpy(&capacity, text - 4, 4);
    sound = length <= capacity && std::uint64_t(capacity) + 9 <= size && text[length] == 0;
  }
  if (sound) return;
  Transfer::freeRaw(body);
  member.setOffset(0);
  throw OdbStreamError("Invalid text in stream.");
}

}  // namespace

}  // namespace Vexil::Odb

namespace Vexil::String {

template <>
Odb::OdbString& Odb::OdbString::operator=(const Odb::OdbString& source) {
  using namespace Odb;
  const std::int32_t mode = transferMode();
  // A plain self-copy would drop the text before reading it.
  if (this == &source && isCopyMode(mode)) return *this;
  OdbRawDataPtrBase& member = rawDataOf(*this);
  OdbRawDataPtrBase::transfer(member, rawDataOf(source));
  if (isStreamInMode(mode)) requireSoundStringBlock(member);
  return *this;
}

}  // namespace Vexil::String

// Raw data inside a storage: variable-length data of persistent objects
// (texts, element arrays, id arrays) lives in raw-data blocks of the heap of
// the storage that holds the referring member.
//
// OdbRawDataPtrBase: 4 bytes, the distance from the base of the storage that
// holds the pointer itself (found through the storage map by the pointer's
// own address) to the referenced byte; 0 is null. Offsets survive mapping
// the file elsewhere. It does not own its block.
// OdbRawAllocator: the allocator of the library's containers and strings
// whose holder is such an offset: blocks land in the owner's storage, and
// resizing in place is never offered (containers allocate, copy and free).
// OdbString: the library's unshared string over that allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_OdbClassDef.h"
#include "_OdbTransfer.h"
#include "_movable.h"
#include "_string.h"

namespace Vexil::Odb {

namespace Transfer {
// Sizes a peer sends are checked before anything is allocated for them
// (_OdbStreamLimits.h); a refusal is OdbStreamError, never an assertion.
// A raw-data block of n bytes for a member held at `owner` is within
// maxRawBlockSize and what the owner's storage could ever hold.
bool streamRawBlockFits(const void* owner, std::uint32_t n);
// A vector of `count` elements of `elementSize` bytes held at `owner`:
// "Vector too large in stream." when its bytes exceed maxVectorBytes or what
// the owner's storage could ever hold (no 32-bit wrap of the product).
void requireStreamVectorSize(const void* owner, std::uint32_t count, std::size_t elementSize);
// Called inside a catch block around resizing a vector to a peer's count:
// a storage without room for it ends the exchange with OdbStreamError "Out
// of storage space." (as for any other block a peer asks for), not with the
// vector's own error. Assertions and stream errors pass unchanged.
[[noreturn]] void rethrowStreamResizeFailure();
}  // namespace Transfer

#pragma pack(push, 1)
class OdbRawDataPtrBase {
public:
  OdbRawDataPtrBase() : fOffset(0) {}
  explicit OdbRawDataPtrBase(OdbVtblTag) {}
  // A member made from another runs the raw-data transfer, as assignment does.
  OdbRawDataPtrBase(const OdbRawDataPtrBase& source) : fOffset(0) { transfer(*this, source); }
  OdbRawDataPtrBase& operator=(const OdbRawDataPtrBase& source) {
    transfer(*this, source);
    return *this;
  }
  ~OdbRawDataPtrBase() = default;  // the block belongs to the member's holder

  // Null for offset 0, else the base of this pointer's storage + offset.
  void* getRaw() const { return fOffset ? storageBase() + fOffset : nullptr; }
  // p must lie in the storage that holds this pointer (or be null).
  void setRaw(const void* p);
  std::uint32_t offset() const { return fOffset; }
  void setOffset(std::uint32_t offset) { fOffset = offset; }
  bool isNull() const { return fOffset == 0; }

  // The raw-data transfer of the current mode.
  static void transfer(OdbRawDataPtrBase& destination, const OdbRawDataPtrBase& source);

private:
  char* storageBase() const;

  std::uint32_t fOffset;
};

template <class T, int Unused = 0>
class OdbRawDataPtr : public OdbRawDataPtrBase {
public:
  OdbRawDataPtr() = default;
  explicit OdbRawDataPtr(T* p) { set(p); }
  explicit OdbRawDataPtr(OdbVtblTag tag) : OdbRawDataPtrBase(tag) {}
  OdbRawDataPtr(const OdbRawDataPtr&) = default;
  OdbRawDataPtr& operator=(const OdbRawDataPtr&) = default;

  T* get() const { return static_cast<T*>(getRaw()); }
  void set(T* p) { setRaw(p); }
  T* operator->() const { return get(); }
};
#pragma pack(pop)

static_assert(sizeof(OdbRawDataPtrBase) == 4);
static_assert(sizeof(OdbRawDataPtr<char>) == 4);

template <class T>
class OdbRawAllocator {
public:
  using value_type = T;
  using pointer = OdbRawDataPtr<T, 0>;
  // Blocks are placed by their owner's address: they never change owners.
  static constexpr bool kOwnerIndependent = false;

  // A zero-filled block in the storage that holds `owner`; null for 0
  // bytes or when the storage cannot give one.
  void* allocate(const void* owner, std::size_t bytes) { return Transfer::allocateRaw(owner, bytes); }
  void deallocate(void* p) { Transfer::freeRaw(p); }
  void* reallocate(void*, std::size_t) { return nullptr; }
};

// The persistent string: {u32 length, u32 capacity = length | 3, text, NUL}
// in a raw-data block, the member holding the offset of the first character.
using OdbStrScheme = String::SimpleStrScheme<char, OdbRawAllocator<char>>;
using OdbString = String::BasicStringT<char, OdbStrScheme>;
static_assert(sizeof(OdbString) == 4);

// The raw-data pointer member inside a persistent string.
inline OdbRawDataPtrBase& rawDataOf(OdbString& s) { return reinterpret_cast<OdbRawDataPtrBase&>(s); }
inline const OdbRawDataPtrBase& rawDataOf(const OdbString& s) {
  return reinterpret_cast<const OdbRawDataPtrBase&>(s);
}

}  // namespace Vexil::Odb

namespace Vexil::String {
// Assigning one persistent string to another is the raw-data transfer of the
// current mode (in the default mode a copy of the block in the destination's
// storage).
template <>
Odb::OdbString& Odb::OdbString::operator=(const Odb::OdbString& source);
}  // namespace Vexil::String

namespace Vexil {
template <class T, int Unused>
struct is_bitwise_movable<Odb::OdbRawDataPtr<T, Unused>> : std::true_type {};
template <>
struct is_bitwise_movable<Odb::OdbRawDataPtrBase> : std::true_type {};
}  // namespace Vexil
